// libFuzzer target over the device frame decoder: whatever arrives on a line
// must never crash the decoder, and every frame it accepts must survive a
// round trip through the encoder. The same bytes fed in one piece and in
// pieces give the same frames. What accepted frames carry reaches the
// parsers of log records and pushed punches.

#include "devices/corecommands.h"
#include "devices/frame.h"
#include "devices/logline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace horalog::devices;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the piece size, so splits inside headers,
    // lengths and checksums are all explored.
    const std::size_t piece = 1 + data[0] % 32;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = qsizetype(size - 1);

    FrameDecoder whole;
    std::vector<Frame> a;
    for (auto& e : whole.feed(bytes, n))
        if (e.problem == FrameDecoder::Problem::None)
            a.push_back(e.frame);

    FrameDecoder pieces;
    std::vector<Frame> b;
    for (qsizetype at = 0; at < n; at += qsizetype(piece)) {
        const qsizetype len = std::min<qsizetype>(qsizetype(piece), n - at);
        for (auto& e : pieces.feed(bytes + at, len))
            if (e.problem == FrameDecoder::Problem::None)
                b.push_back(e.frame);
    }
    if (a != b)
        std::abort();
    if (whole.bufferedBytes() > kMaxFrameSize + 65536)
        std::abort();

    for (const Frame& f : a) {
        const QByteArray again = encodeFrame(f);
        FrameDecoder check;
        const auto evs = check.feed(again);
        if (evs.size() != 1 || evs[0].problem != FrameDecoder::Problem::None || !(evs[0].frame == f))
            std::abort();
        (void)errorCodeOf(f);
        // Reply texts reach the punch-record parser as well, blocks the log
        // records' parser, event texts the punch-event parser.
        (void)parseLogLine(QString::fromUtf8(f.text.left(64)));
        (void)core::parseLogRecords(f.block);
        (void)core::parsePunchEvent(f);
        if (f.kind == FrameKind::Event) {
            const Frame ack = makeEventAck(f);
            if (ack.session != f.session || ack.sequence != f.sequence || !ack.text.isEmpty())
                std::abort();
        }
    }
    return 0;
}
