/*
 * Provides the byte links the protocol runs on: SerialLink over a POSIX terminal device in raw
 * mode, and TcpLink over a non-blocking socket. Both use the same helpers, which poll until bytes
 * can be written or read and report a peer that has gone, so callers see whole writes, partial
 * reads and a lost flag. LinkManager hands out one shared link per serial path or host and port
 * and keeps only weak references, so a link lives as long as some caller holds it. PortNames keeps
 * process-wide paths for COM numbers and the USB clock under one mutex.
 */
#include "link.h"

#include "driverinst/usbdevice.h"

#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace horalog::devices {

Link::~Link() = default;

namespace {

// Maps the supported rates to termios constants; any other rate gives 0, which
// PortSettings::parse() and SerialLink::open() both treat as unsupported.
speed_t speedFor(int baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return 0;
    }
}

// Must be called right after the failing call, before anything else can change errno.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writing and reading a file descriptor, shared by the serial line and the
// network link. `socket` picks send/recv (no SIGPIPE on a closed peer).
enum class FdIo { Ok, Failed, TimedOut };

// Loops until every byte is written. A short write, EAGAIN or EINTR waits in poll for the
// descriptor to become writable, but only until a deadline fixed at the start, so timeoutMs covers
// the whole write rather than each chunk. Any other error is a failure.
FdIo writeAllFd(int fd, const QByteArray& bytes, int timeoutMs, bool socket)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const size_t want = size_t(bytes.size() - done);
        const ssize_t n = socket ? ::send(fd, bytes.constData() + done, want, MSG_NOSIGNAL)
                                 : ::write(fd, bytes.constData() + done, want);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return FdIo::Failed;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0)
            return FdIo::TimedOut;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, int(left));
    }
    return FdIo::Ok;
}

// What arrived within the time-out; `gone` is set when the other end has
// gone for good.
QByteArray readSomeFd(int fd, int timeoutMs, bool socket, bool& gone)
{
    gone = false;
    pollfd p{fd, POLLIN, 0};
    int r;
    // A single poll, retried only on EINTR; a time-out or poll error returns an empty array with
    // gone left false. At most 4096 bytes are read per call.
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return {};
    char buf[4096];
    const ssize_t n = socket ? ::recv(fd, buf, sizeof buf, 0) : ::read(fd, buf, sizeof buf);
    if (n > 0)
        return QByteArray(buf, n);
    // A read of 0 is end of file, meaning the other end closed; EAGAIN or EINTR after poll is only
    // a transient empty read.
    gone = n == 0 || (errno != EAGAIN && errno != EINTR);
    return {};
}

} // namespace

// Expects four comma-separated fields (baud, parity, data bits, stop bits), e.g. "9600,n,8,1",
// with parity n, e or o in either case. Any other field count, a rate speedFor() does not know,
// data bits outside 5 to 8, or stop bits other than 1 or 2 give nullopt.
std::optional<PortSettings> PortSettings::parse(QStringView text)
{
    const auto parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    PortSettings s;
    bool ok[3] = {};
    s.baudRate = parts[0].trimmed().toInt(&ok[0]);
    const QString parity = parts[1].trimmed().toString().toLower();
    s.dataBits = parts[2].trimmed().toInt(&ok[1]);
    s.stopBits = parts[3].trimmed().toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || speedFor(s.baudRate) == 0 || parity.size() != 1
        || !QStringLiteral("neo").contains(parity) || s.dataBits < 5 || s.dataBits > 8
        || (s.stopBits != 1 && s.stopBits != 2))
        return std::nullopt;
    s.parity = char(parity[0].unicode());
    return s;
}

QString PortSettings::toString() const
{
    // Writes the same form that parse() reads.
    return QStringLiteral("%1,%2,%3,%4").arg(baudRate).arg(QLatin1Char(parity)).arg(dataBits).arg(stopBits);
}

SerialLink::SerialLink(QString path, int baudRate)
    : m_path(std::move(path))
{
    m_settings.baudRate = baudRate;
}

SerialLink::SerialLink(QString path, const PortSettings& settings)
    : m_path(std::move(path))
    , m_settings(settings)
{
}

SerialLink::~SerialLink()
{
    close();
}

// Opening an open link does nothing. The port is opened non-blocking in raw mode with VMIN and
// VTIME at 0, so read() never waits and all waiting happens in poll(); hardware flow control is
// off and CLOCAL ignores the modem lines.
bool SerialLink::open()
{
    if (m_fd >= 0)
        return true;
    const speed_t speed = speedFor(m_settings.baudRate);
    if (speed == 0) {
        m_lastError = QStringLiteral("unsupported baud rate %1").arg(m_settings.baudRate);
        return false;
    }
    tcflag_t size = CS8;
    switch (m_settings.dataBits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        break;
    default:
        m_lastError = QStringLiteral("unsupported data bits %1").arg(m_settings.dataBits);
        return false;
    }
    const QByteArray native = m_path.toLocal8Bit();
    int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = QStringLiteral("%1: %2").arg(m_path, errnoText());
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        m_lastError = QStringLiteral("%1 is not a serial port: %2").arg(m_path, errnoText());
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    tio.c_cflag |= size;
    // Any parity other than 'n' enables it; 'o' picks odd, everything else even.
    if (m_settings.parity != 'n')
        tio.c_cflag |= PARENB | (m_settings.parity == 'o' ? PARODD : 0);
    if (m_settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        m_lastError = QStringLiteral("%1: %2").arg(m_path, errnoText());
        ::close(fd);
        return false;
    }
    ::tcflush(fd, TCIOFLUSH);
    m_fd = fd;
    return true;
}

void SerialLink::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool SerialLink::write(const QByteArray& bytes, int timeoutMs)
{
    if (m_fd < 0) {
        m_lastError = QStringLiteral("%1 is not open").arg(m_path);
        return false;
    }
    switch (writeAllFd(m_fd, bytes, timeoutMs, false)) {
    case FdIo::Ok:
        return true;
    case FdIo::Failed:
        m_lastError = QStringLiteral("%1: %2").arg(m_path, errnoText());
        return false;
    case FdIo::TimedOut:
        m_lastError = QStringLiteral("%1: write timed out").arg(m_path);
        return false;
    }
    return false;
}

// lost is set when the port is closed or its other end has gone. A serial link stays open after a
// loss, unlike TcpLink; only its error text changes.
QByteArray SerialLink::read(int timeoutMs, bool* lost)
{
    if (lost)
        *lost = m_fd < 0;
    if (m_fd < 0)
        return {};
    bool gone = false;
    QByteArray bytes = readSomeFd(m_fd, timeoutMs, false, gone);
    if (gone) {
        // A pseudo-terminal whose other end has gone, or an unplugged USB
        // port: the line is dead until it is opened again.
        m_lastError = QStringLiteral("%1: line lost").arg(m_path);
        if (lost)
            *lost = true;
    }
    return bytes;
}

void SerialLink::discardInput()
{
    if (m_fd < 0)
        return;
    ::tcflush(m_fd, TCIFLUSH);
    // A pseudo-terminal may still hold bytes the flush did not reach.
    char buf[4096];
    // Non-blocking, so the loop stops as soon as nothing is left to read.
    while (::read(m_fd, buf, sizeof buf) > 0) { }
}

// For example, 9600 baud with 8N1 takes 10 bits per byte and gives 960 bytes per second; 8E2 takes
// 12 bits and gives 800.
int SerialLink::bytesPerSecond() const
{
    // Start bit, data bits, parity bit, stop bits (ten bit times for 8N1).
    const int bits = 1 + m_settings.dataBits + (m_settings.parity != 'n' ? 1 : 0) + m_settings.stopBits;
    return m_settings.baudRate / bits;
}

QString SerialLink::description() const
{
    return QStringLiteral("%1@%2").arg(m_path, m_settings.toString());
}

TcpLink::TcpLink(QString host, int port, int connectTimeoutMs)
    : m_host(std::move(host))
    , m_port(port)
    , m_connectTimeoutMs(connectTimeoutMs)
{
}

TcpLink::~TcpLink()
{
    close();
}

// Resolves the host for IPv4 and IPv6 and tries each address in turn with a non-blocking connect
// bounded by the connect time-out. m_lastError is set first so that an empty address list still
// explains the failure; each failed address overwrites it, and success clears it.
bool TcpLink::open()
{
    if (m_fd >= 0)
        return true;
    if (m_port <= 0 || m_port > 65535) {
        m_lastError = QStringLiteral("bad TCP port %1").arg(m_port);
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = m_host.toUtf8();
    const QByteArray port = QByteArray::number(m_port);
    if (const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found); rc != 0) {
        m_lastError = QStringLiteral("%1: %2").arg(m_host, QString::fromLocal8Bit(::gai_strerror(rc)));
        return false;
    }
    m_lastError = QStringLiteral("%1:%2: no address").arg(m_host).arg(m_port);
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // A connect in progress has finished once the socket becomes writable, and SO_ERROR then
        // tells whether it succeeded; no answer within the time-out counts as ETIMEDOUT.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, m_connectTimeoutMs) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                errno = err;
                rc = err == 0 ? 0 : -1;
            } else {
                errno = ETIMEDOUT;
            }
        }
        if (rc == 0) {
            // TCP_NODELAY sends small frames at once instead of holding them back to coalesce with
            // later data.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_fd = fd;
            break;
        }
        m_lastError = QStringLiteral("%1:%2: %3").arg(m_host).arg(m_port).arg(errnoText());
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (m_fd >= 0)
        m_lastError.clear();
    return m_fd >= 0;
}

void TcpLink::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool TcpLink::write(const QByteArray& bytes, int timeoutMs)
{
    if (m_fd < 0) {
        m_lastError = QStringLiteral("%1 is not open").arg(description());
        return false;
    }
    switch (writeAllFd(m_fd, bytes, timeoutMs, true)) {
    case FdIo::Ok:
        return true;
    // A failed write closes the socket, while a time-out leaves it open.
    case FdIo::Failed:
        m_lastError = QStringLiteral("%1: %2").arg(description(), errnoText());
        close();
        return false;
    case FdIo::TimedOut:
        m_lastError = QStringLiteral("%1: write timed out").arg(description());
        return false;
    }
    return false;
}

QByteArray TcpLink::read(int timeoutMs, bool* lost)
{
    if (lost)
        *lost = m_fd < 0;
    if (m_fd < 0)
        return {};
    bool gone = false;
    QByteArray bytes = readSomeFd(m_fd, timeoutMs, true, gone);
    // The socket is closed, so later calls find the link not open and report it lost.
    if (gone) {
        m_lastError = QStringLiteral("%1: connection closed").arg(description());
        close();
        if (lost)
            *lost = true;
    }
    return bytes;
}

void TcpLink::discardInput()
{
    if (m_fd < 0)
        return;
    char buf[4096];
    // Reads and throws away whatever is already queued, without waiting for more.
    while (::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT) > 0) { }
}

QString TcpLink::description() const
{
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

LinkManager& LinkManager::instance()
{
    static LinkManager manager;
    return manager;
}

// If a caller still holds the link for key, it is returned, reopened first if it was closed; a
// failed reopen returns null and passes on the error. Otherwise make() builds a new link, which is
// stored only after it has opened. The mutex keeps two callers from creating two links for one
// key.
std::shared_ptr<Link> LinkManager::shared(
    const QString& key, const std::function<std::shared_ptr<Link>()>& make, QString* error)
{
    std::lock_guard guard(m_mutex);
    auto it = m_links.find(key);
    if (it != m_links.end()) {
        if (auto existing = it->second.lock()) {
            if (existing->isOpen() || existing->open())
                return existing;
            if (error)
                *error = existing->lastError();
            return nullptr;
        }
    }
    auto link = make();
    if (!link->open()) {
        if (error)
            *error = link->lastError();
        return nullptr;
    }
    m_links[key] = link;
    return link;
}

std::shared_ptr<Link> LinkManager::serial(const QString& path, int baudRate, QString* error)
{
    PortSettings settings;
    settings.baudRate = baudRate;
    return serial(path, settings, error);
}

std::shared_ptr<Link> LinkManager::serial(const QString& path, const PortSettings& settings, QString* error)
{
    // The path alone is the key, so a later call with other settings on the same path gets the
    // existing link with its first settings.
    return shared(
        path, [&] { return std::make_shared<SerialLink>(path, settings); }, error);
}

std::shared_ptr<Link> LinkManager::tcp(const QString& host, int port, QString* error)
{
    return shared(
        QStringLiteral("tcp://%1:%2").arg(host).arg(port), [&] { return std::make_shared<TcpLink>(host, port); },
        error);
}

namespace {
std::mutex g_portMutex;
QHash<int, QString>& portMap()
{
    static QHash<int, QString> map;
    return map;
}
} // namespace

QString PortNames::serialPortPath(int portNumber)
{
    std::lock_guard guard(g_portMutex);
    const auto it = portMap().constFind(portNumber);
    if (it != portMap().constEnd())
        return *it;
    // COM numbers count from 1 and ttyS numbers from 0, so port 3 gives /dev/ttyS2; 0 or below
    // falls back to ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(portNumber > 0 ? portNumber - 1 : 0);
}

void PortNames::setSerialPortPath(int portNumber, const QString& path)
{
    std::lock_guard guard(g_portMutex);
    portMap().insert(portNumber, path);
}

void PortNames::clearSerialPortPaths()
{
    std::lock_guard guard(g_portMutex);
    portMap().clear();
}

namespace {
QString fromView(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}
// Initialised once from the driverinst default path; setUsbDevicePath() overwrites it.
QString& usbPath()
{
    static QString path = fromView(driverinst::kUsbDevicePath);
    return path;
}
} // namespace

QString PortNames::usbDevicePath()
{
    std::lock_guard guard(g_portMutex);
    return usbPath();
}

void PortNames::setUsbDevicePath(const QString& path)
{
    std::lock_guard guard(g_portMutex);
    // An empty path restores that default.
    usbPath() = path.isEmpty() ? fromView(driverinst::kUsbDevicePath) : path;
}

PortSettings PortNames::usbPortSettings()
{
    // The settings the udev rule gives the port when the clock is plugged
    // in; the program opens it with the same ones.
    static const PortSettings settings
        = PortSettings::parse(fromView(driverinst::kUsbPortSettings)).value_or(PortSettings{});
    return settings;
}

} // namespace horalog::devices
