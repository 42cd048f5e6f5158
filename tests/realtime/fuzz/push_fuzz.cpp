// libFuzzer target over the server's side of the push protocol: whatever a
// peer sends must never crash it, nothing is taken before a device has
// proved its password, and an open session takes only its own device's
// events. The first byte chooses the piece size and whether the input runs
// on a session that a real device has opened first.

#include "realtime/pushprotocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace horalog;
using namespace horalog::realtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool opened = data[0] & 1;
    const std::size_t piece = 1 + (data[0] >> 1) % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = qsizetype(size - 1);

    PushServerSession server(
        [](devices::Family f, int machine, QString* why) -> std::optional<std::int32_t> {
            if (f == devices::Family::M9 && machine == 7)
                return 4321;
            *why = QStringLiteral("not registered");
            return std::nullopt;
        },
        [] { return QByteArray(16, '\x5a'); });

    if (opened) {
        PushClientSession device(devices::Family::M9, 7, 4321);
        QByteArray toServer = device.start();
        for (int round = 0; round < 4 && !toServer.isEmpty(); ++round) {
            auto out = server.feed(toServer);
            toServer = device.feed(out.send).send;
        }
        if (!server.authenticated() || !device.ready())
            std::abort();
    }

    bool wasOpen = server.authenticated();
    for (qsizetype at = 0; at < n; at += qsizetype(piece)) {
        const qsizetype len = std::min<qsizetype>(qsizetype(piece), n - at);
        const bool closedBefore = server.closed();
        auto out = server.feed(bytes + at, len);
        if (closedBefore && (!out.events.empty() || !out.send.isEmpty()))
            std::abort(); // a closed connection takes nothing more
        for (const PushedEvent& e : out.events) {
            // Events only on a session opened with the password, and only
            // the opening device's.
            if (!wasOpen || e.frame.machine != 7 || e.frame.family != devices::Family::M9)
                std::abort();
            if (e.punch && e.punch->machine != 7)
                std::abort();
            (void)PushServerSession::acknowledgement(e.frame);
        }
        if (out.close != server.closed() && out.close)
            std::abort();
        if (!opened && server.authenticated())
            std::abort(); // nobody guesses the proof
        wasOpen = server.authenticated();
    }
    return 0;
}
