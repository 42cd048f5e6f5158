/*
 * Emulates time clocks for testing. ClockEmulator keeps emulated devices keyed by family and
 * machine number behind one mutex, decodes incoming bytes into frames, lets the addressed device
 * answer each request and alters replies through injected faults. PtyClock and TcpClock expose it
 * on a pseudo-terminal or a TCP port. Each runs a background thread in serve(), which polls its
 * descriptor, feeds what it reads to receive() and writes the replies and, on network connections,
 * the devices' due events. loadPunchFile fills devices with users and punches from a log file.
 */
#include "clockemulator.h"

#include "emulatedm7.h"
#include "emulatedm9.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace horalog::clock {

using devices::Frame;
using devices::FrameDecoder;

// Accepts "kind" or "kind:key=value,...". For example, "slow:machine=3,delay=500" gives Slow for
// machine 3 with a 500 ms delay. The kind is trimmed and lower-cased, keys must match exactly
// after trimming, and options left out keep Fault's defaults. On failure, error (when given) gets
// the reason and the result is empty.
std::optional<Fault> Fault::parse(const QString& text, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<Fault> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Fault f;
    const QString kind = text.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    if (kind == QLatin1String("silence"))
        f.kind = Kind::Silence;
    else if (kind == QLatin1String("garbage"))
        f.kind = Kind::Garbage;
    else if (kind == QLatin1String("checksum"))
        f.kind = Kind::BadChecksum;
    else if (kind == QLatin1String("drop"))
        f.kind = Kind::DropLine;
    else if (kind == QLatin1String("slow"))
        f.kind = Kind::Slow;
    else
        return fail(QStringLiteral("unknown fault \"%1\"").arg(kind));
    // Everything after the first colon; empty pieces between commas are ignored.
    const QString rest = text.section(QLatin1Char(':'), 1);
    if (!rest.isEmpty()) {
        for (const QString& pair : rest.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed();
            bool ok = false;
            const int value = pair.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
            if (!ok)
                return fail(QStringLiteral("fault option \"%1\" needs a number").arg(pair));
            if (key == QLatin1String("machine"))
                f.machine = value;
            else if (key == QLatin1String("command"))
                f.command = value;
            else if (key == QLatin1String("after"))
                f.after = value;
            else if (key == QLatin1String("count"))
                f.count = value;
            else if (key == QLatin1String("delay"))
                f.delayMs = value;
            else
                return fail(QStringLiteral("unknown fault option \"%1\"").arg(key));
        }
    }
    return f;
}

ClockEmulator::ClockEmulator() = default;

void ClockEmulator::addDevice(int machineNumber)
{
    std::lock_guard g(m_mutex);
    // Assigning through operator[] replaces any device already filed under this key. M6 keys
    // therefore always hold an EmulatedM6, which the static_cast in withDevice(int) relies on.
    m_devices[{int(devices::Family::M6), machineNumber}] = std::make_unique<EmulatedM6>(machineNumber);
}

void ClockEmulator::addDevice(devices::Family family, int machineNumber)
{
    if (family == devices::Family::M6) {
        addDevice(machineNumber);
        return;
    }
    if (family == devices::Family::M7) {
        std::lock_guard g(m_mutex);
        m_devices[{int(family), machineNumber}] = std::make_unique<EmulatedM7>(machineNumber);
        return;
    }
    if (family == devices::Family::M9) {
        std::lock_guard g(m_mutex);
        m_devices[{int(family), machineNumber}] = std::make_unique<EmulatedM9>(machineNumber);
        return;
    }
    std::lock_guard g(m_mutex);
    // Families without a dedicated emulation get the generic device.
    m_devices[{int(family), machineNumber}] = std::make_unique<EmulatedDevice>(family, machineNumber, true);
}

void ClockEmulator::renumber(devices::Family family, int oldNumber, EmulatedDevice& device)
{
    // Filed under its new number; a number already taken on the line is
    // kept by its device, and the renumbered one keeps its old number.
    const Key wanted{int(family), device.machineNumber()};
    if (m_devices.count(wanted) > 0) {
        device.setMachineNumber(oldNumber);
        return;
    }
    // Called from receive with m_mutex held. extract moves the map node and rekeys it, so the
    // device object is neither destroyed nor rebuilt.
    auto node = m_devices.extract({int(family), oldNumber});
    node.key() = wanted;
    m_devices.insert(std::move(node));
}

// Takes no lock, so every caller must hold m_mutex.
EmulatedDevice* ClockEmulator::find(devices::Family family, int machine) const
{
    const auto it = m_devices.find({int(family), machine});
    return it == m_devices.end() ? nullptr : it->second.get();
}

// Matches the number in any family.
bool ClockEmulator::hasDevice(int machineNumber) const
{
    std::lock_guard g(m_mutex);
    for (const auto& [key, device] : m_devices)
        if (key.second == machineNumber)
            return true;
    return false;
}

bool ClockEmulator::hasDevice(devices::Family family, int machineNumber) const
{
    std::lock_guard g(m_mutex);
    return find(family, machineNumber) != nullptr;
}

// fn runs while m_mutex is held, and is not called when no M6 device has that number.
void ClockEmulator::withDevice(int machineNumber, const std::function<void(EmulatedM6&)>& fn)
{
    std::lock_guard g(m_mutex);
    if (EmulatedDevice* d = find(devices::Family::M6, machineNumber))
        fn(static_cast<EmulatedM6&>(*d));
}

void ClockEmulator::withDevice(
    devices::Family family, int machineNumber, const std::function<void(EmulatedDevice&)>& fn)
{
    std::lock_guard g(m_mutex);
    if (EmulatedDevice* d = find(family, machineNumber))
        fn(*d);
}

// Runs fn on the first device found with this number, whatever its family, and reports whether one
// was found.
bool ClockEmulator::withMachine(int machineNumber, const std::function<void(EmulatedDevice&)>& fn)
{
    std::lock_guard g(m_mutex);
    for (const auto& [key, device] : m_devices) {
        if (key.second == machineNumber) {
            fn(*device);
            return true;
        }
    }
    return false;
}

void ClockEmulator::forEachDevice(const std::function<void(EmulatedDevice&)>& fn)
{
    std::lock_guard g(m_mutex);
    for (const auto& [key, device] : m_devices)
        fn(*device);
}

void ClockEmulator::addFault(const Fault& fault)
{
    std::lock_guard g(m_mutex);
    // The seen and hit counters both start at zero.
    m_faults.push_back({fault, 0, 0});
}

void ClockEmulator::clearFaults()
{
    std::lock_guard g(m_mutex);
    m_faults.clear();
    // Clearing the faults also brings a dropped line back to life.
    m_dead = false;
}

bool ClockEmulator::lineDead() const
{
    std::lock_guard g(m_mutex);
    return m_dead;
}

int ClockEmulator::framesReceived() const
{
    std::lock_guard g(m_mutex);
    return m_frames;
}

int ClockEmulator::badFramesReceived() const
{
    std::lock_guard g(m_mutex);
    return m_badFrames;
}

std::vector<LineAction> ClockEmulator::receive(const QByteArray& bytes)
{
    return receive(m_serial, bytes);
}

// The decoder may yield several events per call. Damaged frames are counted and dropped, event
// acknowledgements go to the device without a reply, and only well-formed requests to a known
// device on a live line are answered. Each answer becomes one LineAction for serve to write.
std::vector<LineAction> ClockEmulator::receive(EmulatorConnection& connection, const QByteArray& bytes)
{
    std::lock_guard g(m_mutex);
    std::vector<LineAction> out;
    for (const auto& ev : connection.decoder.feed(bytes)) {
        if (ev.problem != FrameDecoder::Problem::None) {
            ++m_badFrames;
            continue;
        }
        ++m_frames;
        EmulatedDevice* device = find(ev.frame.family, ev.frame.machine);
        if (device && ev.frame.kind == devices::FrameKind::EventAck) {
            device->acknowledge(ev.frame);
            continue;
        }
        // A damaged request is never answered: on a shared line nobody can
        // be sure it was meant for them. The host times out and repeats.
        if (ev.frame.kind != devices::FrameKind::Request || m_dead || !device)
            continue;

        // The first fault whose machine and command match (a negative value matches any) and whose
        // skip count has passed wins. With after=2 and count=1, the first two matching requests
        // pass, the third is hit and later ones pass again. Faults listed after the winner do not
        // count this request.
        ActiveFault* hit = nullptr;
        for (auto& af : m_faults) {
            if ((af.fault.machine >= 0 && af.fault.machine != ev.frame.machine)
                || (af.fault.command >= 0 && af.fault.command != ev.frame.command))
                continue;
            if (af.seen++ < af.fault.after)
                continue;
            if (af.fault.count >= 0 && af.hits >= af.fault.count)
                continue;
            ++af.hits;
            hit = &af;
            break;
        }
        // Silence returns before handle is called, so the device's state does not change for that
        // request.
        if (hit && hit->fault.kind == Fault::Kind::Silence)
            continue;
        const Frame reply = device->handle(ev.frame, connection.state);
        // handle can change the device's number, so its map key is moved to follow it.
        if (device->machineNumber() != ev.frame.machine)
            renumber(ev.frame.family, ev.frame.machine, *device);
        QByteArray wire = devices::encodeFrame(reply);
        LineAction action;
        if (hit) {
            switch (hit->fault.kind) {
            case Fault::Kind::Silence:
                break;
            case Fault::Kind::Garbage: {
                QByteArray noise(wire.size(), '\0');
                for (auto& c : noise) {
                    // A linear congruential step carried in m_noise, so each garbage reply differs
                    // from the previous one; the noise keeps the reply's original length.
                    m_noise = m_noise * 1103515245u + 12345u;
                    c = char((m_noise >> 16) & 0xff);
                }
                wire = noise;
                break;
            }
            case Fault::Kind::BadChecksum:
                // Flips bits in the byte before the last while keeping the frame's length.
                wire[wire.size() - 2] = char(wire[wire.size() - 2] ^ 0x5a);
                break;
            case Fault::Kind::DropLine:
                // Only half of the reply goes out, and the line then stays dead until clearFaults.
                wire.truncate(wire.size() / 2);
                m_dead = true;
                break;
            case Fault::Kind::Slow:
                // serve waits this long before writing the reply.
                action.delayMs = hit->fault.delayMs;
                break;
            }
        }
        action.bytes = wire;
        out.push_back(std::move(action));
    }
    return out;
}

QByteArray ClockEmulator::dueEvents(EmulatorConnection& connection)
{
    std::lock_guard g(m_mutex);
    QByteArray out;
    // Events are sent only on network connections, and never on a dead line.
    if (!connection.state.network || m_dead)
        return out;
    for (const auto& [key, device] : m_devices) {
        // A device with a push target sends its events there (PushClock).
        if (device->pushes())
            continue;
        for (const Frame& f : device->dueEvents())
            out += devices::encodeFrame(f);
    }
    return out;
}

PtyClock::PtyClock(std::shared_ptr<ClockEmulator> emulator)
    : m_emulator(std::move(emulator))
{
}

PtyClock::~PtyClock()
{
    stop();
}

// Opens a pseudo-terminal whose slave path, m_path, the host opens as a serial port. On any
// failure, error gets the failing step and the errno text, and the master is closed.
bool PtyClock::start(QString* error)
{
    auto fail = [&](const QString& what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(strerror(errno)));
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
        return false;
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return fail(QStringLiteral("posix_openpt"));
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(QStringLiteral("grantpt/unlockpt"));
    const char* name = ::ptsname(m_master);
    if (!name)
        return fail(QStringLiteral("ptsname"));
    m_path = QString::fromLocal8Bit(name);
    // Holding the other end open keeps the line up between two host
    // sessions; raw mode from the start so nothing is echoed or translated.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeep < 0)
        return fail(QStringLiteral("open %1").arg(m_path));
    termios tio{};
    ::tcgetattr(m_slaveKeep, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slaveKeep, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_stop = false;
    // The thread starts only after every descriptor is ready.
    m_thread = std::thread([this] { run(); });
    return true;
}

// Joins the thread before closing the descriptors it uses. Calls after the first, or without a
// start, close only descriptors that are still open.
void PtyClock::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    if (m_master >= 0)
        ::close(m_master);
    m_slaveKeep = m_master = -1;
}

namespace {

// Answers what arrives on fd until stop is set or, for a stream that can
// end, the peer goes away, and sends the devices' events on network
// connections. Returns false when the peer has gone.
bool serve(
    int fd, ClockEmulator& emulator, EmulatorConnection& connection, const std::atomic<bool>& stop, bool endsWithPeer)
{
    char buf[4096];
    while (!stop) {
        std::vector<LineAction> actions;
        if (const QByteArray events = emulator.dueEvents(connection); !events.isEmpty())
            actions.push_back({events, 0});
        pollfd p{fd, POLLIN, 0};
        // Due events are collected first. When there are any, poll is skipped so they go out at
        // once, and input is read on the next pass; otherwise poll waits up to 20 ms for input.
        const int r = actions.empty() ? ::poll(&p, 1, 20) : 0;
        if (r > 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                // On a pty, an empty or failed read is retried after 10 ms. On TCP, end of file or
                // a real error means the peer has left.
                if (endsWithPeer && (n == 0 || (errno != EAGAIN && errno != EINTR)))
                    return false;
                ::usleep(10000);
                continue;
            }
            for (LineAction& a : emulator.receive(connection, QByteArray(buf, n)))
                actions.push_back(std::move(a));
        }
        // Events are written first, then replies, in the order they were received.
        for (const LineAction& a : actions) {
            // A slow device: wait in small steps so stop() is not held up.
            for (int waited = 0; waited < a.delayMs && !stop; waited += 10)
                ::usleep(10000);
            // done tracks partial writes on the non-blocking descriptor, and stalls resets
            // whenever a write makes progress.
            qsizetype done = 0;
            int stalls = 0;
            while (done < a.bytes.size() && !stop) {
                const ssize_t w = ::write(fd, a.bytes.constData() + done, size_t(a.bytes.size() - done));
                if (w > 0) {
                    done += w;
                    stalls = 0;
                    continue;
                }
                // A real write error drops only this reply; serving goes on.
                if (w < 0 && errno != EAGAIN && errno != EINTR)
                    break;
                // Nobody reads the line: give up on this reply after a second.
                if (++stalls > 100)
                    break;
                pollfd o{fd, POLLOUT, 0};
                ::poll(&o, 1, 10);
            }
        }
    }
    return true;
}

} // namespace

void PtyClock::run()
{
    // A pty connection is not a network one, so no events are sent, and serve never ends because a
    // peer went away.
    EmulatorConnection line(false);
    serve(m_master, *m_emulator, line, m_stop, false);
}

TcpClock::TcpClock(std::shared_ptr<ClockEmulator> emulator)
    : m_emulator(std::move(emulator))
{
}

TcpClock::~TcpClock()
{
    stop();
}

// Binds an IPv4 listening socket. The address must be numeric because inet_pton takes no host
// names; errno is set to EINVAL so that the error text fits.
bool TcpClock::start(const QString& address, int port, QString* error)
{
    auto fail = [&](const QString& what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(strerror(errno)));
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    };
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &addr.sin_addr) != 1) {
        errno = EINVAL;
        return fail(QStringLiteral("address %1").arg(address));
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return fail(QStringLiteral("socket"));
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 4) != 0)
        return fail(QStringLiteral("listen on %1:%2").arg(address).arg(port));
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    // Read back so that a requested port of 0 reports the one the system chose.
    m_port = ntohs(addr.sin_port);
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void TcpClock::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

void TcpClock::run()
{
    // Serves one client at a time: serve holds the thread until the peer leaves or stop is set,
    // while other clients wait in the backlog of 4. Each client gets a fresh EmulatorConnection.
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        EmulatorConnection connection(true);
        serve(client, *m_emulator, connection, m_stop, true);
        ::close(client);
    }
}

} // namespace horalog::clock

#include "devices/logline.h"

#include <QFile>

namespace horalog::clock {

// Adds each parsed log line as a punch, first creating the user with a fingerprint template when
// the device lacks it. Returns false only when the file cannot be opened; loaded and skipped are
// optional.
bool loadPunchFile(ClockEmulator& emulator, const QString& path, int* loaded, int* skipped, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    int ok = 0, bad = 0;
    int single = -1;
    int devices = 0;
    // Only needs to know whether exactly one device exists among numbers 0 to 999, so the scan
    // stops at the second one.
    for (int m = 0; m <= 999 && devices < 2; ++m)
        if (emulator.hasDevice(m)) {
            single = m;
            ++devices;
        }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        const auto rec = devices::parseLogLine(line);
        if (!rec) {
            ++bad;
            continue;
        }
        // A line for an unknown machine goes to the single device when there is exactly one. For
        // example, with only machine 7 present, a line for machine 1 lands on machine 7; otherwise
        // the line is skipped.
        const int machine = emulator.hasDevice(rec->machine) ? rec->machine : (devices == 1 ? single : -1);
        if (machine < 0) {
            ++bad;
            continue;
        }
        emulator.withMachine(machine, [&](EmulatedDevice& d) {
            const auto e = std::uint32_t(rec->enrollNumber);
            if (!d.users().contains(e)) {
                EmulatedUser u;
                u.enroll = e;
                u.fingerprint = EmulatedM6::templateFor(e);
                d.addUser(u);
            }
            d.addPunch(e, rec->dateTime());
        });
        ++ok;
    }
    if (loaded)
        *loaded = ok;
    if (skipped)
        *skipped = bad;
    return true;
}

} // namespace horalog::clock
