/*
 * Runs every emulated device's push connection from one background thread that calls step() until
 * stop() is set. Each step first walks the emulator's devices, keeping one Link per family byte
 * and machine number: it makes punches due at the device's rate, opens a non-blocking TCP
 * connection when the backoff allows, and queues frames once the session is ready. It then polls
 * the open sockets for up to 5 ms, completes pending connects, flushes queued bytes and feeds
 * received bytes to the session, whose acknowledgements and readiness are applied back to the
 * device. stop() joins the thread before it closes sockets and clears the links, and the two
 * counters are atomics so other threads can read them.
 */
#include "pushclock.h"

#include "realtime/pushprotocol.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace horalog::clock {

using devices::Family;

namespace {

// Time before a device tries again after a lost or refused connection.
constexpr int kRetryFirstMs = 100;
// Link::close() grows the wait from 100 ms by doubling, giving 100, 200, 400, 800, 1600, then 2000
// ms from then on.
constexpr int kRetryLongestMs = 2000;

// Resolves IPv4 only, uses the first address and starts a non-blocking connect; the returned
// descriptor may still be connecting (EINPROGRESS), and step() checks the result later through
// SO_ERROR. Returns -1 on any failure.
int connectTo(const QString& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &res) != 0 || !res)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, res->ai_addr, res->ai_addrlen) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            ::freeaddrinfo(res);
            return -1;
        }
    }
    ::freeaddrinfo(res);
    return fd;
}

} // namespace

struct PushClock::Link {
    std::pair<int, int> key; // family byte, machine number
    int fd = -1;
    bool connecting = false;
    QString host;
    int port = 0;
    std::unique_ptr<realtime::PushClientSession> session;
    QByteArray out;
    QElapsedTimer idleSince; // since the last connection ended
    int retryMs = 0;
    // Punches made at the push rate.
    QElapsedTimer rateClock;
    double rate = 0;
    qint64 made = 0;
    QDateTime base;

    // Besides dropping the socket, session and queued bytes, this starts the idle timer and
    // lengthens the backoff, so a failed connect attempt also counts as one retry step.
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        connecting = false;
        session.reset();
        out.clear();
        idleSince.start();
        retryMs = retryMs == 0 ? kRetryFirstMs : std::min(retryMs * 2, kRetryLongestMs);
    }
};

PushClock::PushClock(std::shared_ptr<ClockEmulator> emulator)
    : m_emulator(std::move(emulator))
{
}

PushClock::~PushClock()
{
    stop();
}

void PushClock::start()
{
    // A second start() while the thread runs does nothing.
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void PushClock::stop()
{
    m_stop = true;
    // Joining first guarantees step() no longer uses any Link when the sockets are closed below.
    if (m_thread.joinable())
        m_thread.join();
    for (auto& [key, link] : m_links)
        if (link->fd >= 0)
            ::close(link->fd);
    m_links.clear();
}

void PushClock::run()
{
    while (!m_stop)
        step();
}

void PushClock::step()
{
    // What each device wants: its target, its password, new punches at its
    // rate, and its events due on an open session.
    m_emulator->forEachDevice([&](EmulatedDevice& d) {
        const std::pair<int, int> key{int(d.family()), d.machineNumber()};
        auto& slot = m_links[key];
        if (!slot) {
            slot = std::make_unique<Link>();
            slot->key = key;
        }
        Link& l = *slot;
        // A changed target or push turned off drops the connection and forgets the backoff, so the
        // next attempt is immediate because idleSince is invalid.
        if (!d.pushes() || d.pushHost() != l.host || d.pushPort() != l.port) {
            if (l.fd >= 0)
                l.close();
            l.host = d.pushHost();
            l.port = d.pushPort();
            l.retryMs = 0;
            l.idleSince.invalidate();
        }
        // A new rate restarts counting at zero, with the base time set to the device's current
        // minute, seconds cut off.
        if (d.pushRate() != l.rate) {
            l.rate = d.pushRate();
            l.made = 0;
            l.rateClock.start();
            l.base = QDateTime(d.now().date(), QTime(d.now().time().hour(), d.now().time().minute()));
        }
        // With rate 2 and 3.7 s elapsed, due is floor(7.4) = 7; with rate 0, due equals made and
        // no punch is made.
        const qint64 due = l.rate > 0 ? qint64(std::floor(double(l.rateClock.nsecsElapsed()) / 1e9 * l.rate)) : l.made;
        if (l.made < due && !d.users().isEmpty()) {
            const auto users = d.users().keys();
            const qint64 n = users.size();
            // With 3 users and made = 4, this punches user index 1 at base plus 60 s, last
            // argument 0; punches held back while there are no users all come out once users
            // exist.
            for (; l.made < due; ++l.made)
                d.pushPunch(users[int(l.made % n)], l.base.addSecs(60 * (l.made / n)), 1, int(l.made % 2));
        }
        if (!d.pushes())
            return;
        if (l.fd < 0 && (!l.idleSince.isValid() || l.idleSince.elapsed() >= l.retryMs)) {
            l.fd = connectTo(l.host, l.port);
            if (l.fd < 0) {
                l.close();
                return;
            }
            ++m_opened;
            l.connecting = true;
            l.session = std::make_unique<realtime::PushClientSession>(d.family(), d.machineNumber(), d.commPassword());
            // The session's opening bytes are queued before any event frame.
            l.out = l.session->start();
        }
        if (l.session && l.session->ready())
            for (const devices::Frame& f : d.dueEvents())
                l.out += devices::encodeFrame(f);
    });

    std::vector<pollfd> fds;
    std::vector<Link*> links;
    for (auto& [key, link] : m_links) {
        if (link->fd < 0)
            continue;
        // POLLOUT is asked for while connecting, to learn when the connect completes, or while
        // bytes wait to be sent.
        fds.push_back({link->fd, short(POLLIN | (link->connecting || !link->out.isEmpty() ? POLLOUT : 0)), 0});
        links.push_back(link.get());
    }
    if (fds.empty()) {
        ::usleep(20000);
        return;
    }
    if (::poll(fds.data(), nfds_t(fds.size()), 5) <= 0)
        return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        Link& l = *links[i];
        const short ev = fds[i].revents;
        if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
            // An error or hangup that still has input is read first, so the last bytes or end of
            // stream reach the session.
            if (!(ev & POLLIN)) {
                l.close();
                continue;
            }
        }
        if (l.connecting && (ev & POLLOUT)) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(l.fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                l.close();
                continue;
            }
            l.connecting = false;
        }
        if (!l.connecting && !l.out.isEmpty() && (ev & POLLOUT)) {
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; after a partial write the
            // unsent rest stays queued.
            const ssize_t w = ::send(l.fd, l.out.constData(), size_t(l.out.size()), MSG_NOSIGNAL);
            if (w > 0)
                l.out.remove(0, w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                l.close();
                continue;
            }
        }
        if (ev & POLLIN) {
            char buf[8192];
            const ssize_t n = ::read(l.fd, buf, sizeof buf);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    l.close();
                continue;
            }
            auto out = l.session->feed(buf, n);
            l.out += out.send;
            const auto key = l.key;
            if (out.failed) {
                ++m_refusals;
                l.close();
                continue;
            }
            // Acknowledgements go back to the device found by the link's key; a newly ready
            // session resends the device's waiting events and resets the backoff to the first
            // step.
            if (out.ready || !out.acks.empty())
                m_emulator->withDevice(Family(key.first), key.second, [&](EmulatedDevice& d) {
                    for (const devices::Frame& a : out.acks)
                        d.acknowledge(a);
                    if (out.ready) {
                        // A new session: what is waiting goes out now.
                        d.resendEvents();
                        l.retryMs = 0;
                    }
                });
        }
    }
}

} // namespace horalog::clock
