// The family layer over the command channel against the clock emulator and
// against hand-played peers: devices addressed by family and machine number,
// network links opened with the communication password, events pushed by a
// device and acknowledged by the host.

#include "clockemulator.h"

#include "devices/corecommands.h"
#include "devices/familychannel.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace horalog::devices;
using horalog::clock::ClockEmulator;
using horalog::clock::EmulatedDevice;
using horalog::clock::PtyClock;
using horalog::clock::TcpClock;

namespace {

constexpr int kPort = 17;

// A short reply timeout and one retry keep the cases that expect a timeout fast.
Timing fast()
{
    Timing t;
    t.replyTimeoutMs = 300;
    t.retries = 1;
    return t;
}

// Waits (without a time limit that decides the test) until pred holds or a
// generous bound passes.
bool eventually(const std::function<bool()>& pred)
{
    QElapsedTimer t;
    t.start();
    // The predicate is polled every 10 ms for up to 5 s.
    while (!pred()) {
        if (t.elapsed() > 5000)
            return false;
        ::usleep(10000);
    }
    return true;
}

// One TCP connection played by the test: every frame the host sends is
// passed to answer(), whose bytes go back.
class TcpPeer {
public:
    // Listens on the loopback address on a port the system chooses and serves one connection on a
    // background thread, so port() is ready as soon as construction returns.
    explicit TcpPeer(std::function<QByteArray(const Frame&)> answer)
        : m_answer(std::move(answer))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 1);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        // addr asked for port 0; getsockname() reads back the port the system assigned.
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~TcpPeer()
    {
        // Setting m_stop ends the read loop at its next 20 ms poll; the join waits for that before
        // the listening socket is closed.
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    std::vector<Frame> received() const
    {
        // The copy is taken under the lock because run() appends from the peer thread.
        std::lock_guard g(m_mutex);
        return m_received;
    }

private:
    void run()
    {
        pollfd p{m_listen, POLLIN, 0};
        // If no host connects within 5 s, the peer ends without serving anything.
        if (::poll(&p, 1, 5000) <= 0)
            return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        FrameDecoder decoder;
        char buf[4096];
        while (!m_stop) {
            pollfd q{fd, POLLIN, 0};
            // The short poll timeout lets the loop notice m_stop between reads.
            if (::poll(&q, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // Zero means the host closed the connection and a negative value an error; either ends
            // the loop.
            if (n <= 0)
                break;
            // A read may hold part of a frame or several frames, so the decoder gets whatever
            // arrived and yields only whole frames; malformed ones are neither recorded nor
            // answered.
            for (auto& e : decoder.feed(buf, n)) {
                if (e.problem != FrameDecoder::Problem::None)
                    continue;
                {
                    std::lock_guard g(m_mutex);
                    // Every good frame is recorded before it is answered, acknowledgements from
                    // the host included.
                    m_received.push_back(e.frame);
                }
                // An empty answer means nothing is written back for that frame.
                const QByteArray out = m_answer(e.frame);
                if (!out.isEmpty()) [[maybe_unused]]
                    auto w = ::write(fd, out.constData(), size_t(out.size()));
            }
        }
        ::close(fd);
    }

    std::function<QByteArray(const Frame&)> m_answer;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Frame> m_received;
};

// Keeps the request's addressing, session and sequence so the host matches the reply, swaps the
// kind to Reply and replaces the payload with text.
Frame replyTo(const Frame& request, const QString& text)
{
    Frame r = request;
    r.kind = FrameKind::Reply;
    r.text = text.toUtf8();
    r.block.clear();
    return r;
}

// One M9, machine 5, with three users and a communication password, served over loopback TCP on a
// free port.
class NetworkDevice : public ::testing::Test {
protected:
    static constexpr int kMachine = 5;
    static constexpr std::int32_t kPassword = 4321;
    std::shared_ptr<ClockEmulator> emulator = std::make_shared<ClockEmulator>();
    std::unique_ptr<TcpClock> server;

    void SetUp() override
    {
        emulator->addDevice(Family::M9, kMachine);
        emulator->withDevice(Family::M9, kMachine, [](EmulatedDevice& d) {
            d.addUsers(3, 0, 1);
            d.setCommPassword(kPassword);
        });
        server = std::make_unique<TcpClock>(emulator);
        QString error;
        ASSERT_TRUE(server->start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
    }
};

} // namespace

TEST(FamilyChannel, DevicesAreAddressedByFamilyAndMachineNumber)
{
    auto emulator = std::make_shared<ClockEmulator>();
    emulator->addDevice(1); // an M6 and an M9 with the same machine number
    emulator->addDevice(Family::M9, 1);
    // Only the M6 has users and only the M9 has a punch, so each reply shows which device
    // answered.
    emulator->withDevice(1, [](EmulatedDevice& d) { d.addUsers(4, 0); });
    emulator->withDevice(
        Family::M9, 1, [](EmulatedDevice& d) { d.addPunch(7, QDateTime(QDate(2026, 3, 1), QTime(8, 0, 5))); });
    PtyClock pty(emulator);
    ASSERT_TRUE(pty.start());
    PortNames::setSerialPortPath(kPort, pty.path());

    FamilyChannel m6(Family::M6, fast());
    FamilyChannel m9(Family::M9, fast());
    FamilyChannel m7(Family::M7, fast());
    ASSERT_TRUE(m6.openSerial(kPort, 38400)) << m6.lastError().toStdString();
    ASSERT_TRUE(m9.openSerial(kPort, 38400));
    ASSERT_TRUE(m7.openSerial(kPort, 38400));
    // Channels on the same serial port share one link but each opens a session of its own.
    EXPECT_EQ(m6.link(), m9.link()) << "one line, one shared link";
    EXPECT_NE(m6.session(), m9.session()) << "each channel is a session of its own";

    // Each case names a channel, a command, and the expected status, device error code and reply
    // text; an empty text matches any reply.
    const struct {
        const char* what;
        FamilyChannel& channel;
        int command;
        Exchange::Status status;
        int errorCode;
        const char* text;
    } cases[] = {
        {"the M6 status command", m6, 1, Exchange::Status::Ok, 0, "实际注册总人数=4"},
        {"a core command to the M9", m9, core::kSelectLogs, Exchange::Status::Ok, 0, "记录数=1"},
        {"the M6 command set is not the M9's", m9, 1, Exchange::Status::Refused, int(DeviceError::UnknownCommand), ""},
        {"no M7 on the line", m7, 1, Exchange::Status::TimedOut, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the select command carries an argument text; the others are sent empty.
        const QByteArray text = c.command == core::kSelectLogs ? QByteArrayLiteral("新记录=0") : QByteArray();
        const Exchange ex = c.channel.command(1, c.command, text);
        EXPECT_EQ(ex.status, c.status);
        EXPECT_EQ(c.channel.lastStatus(), c.status);
        EXPECT_EQ(ex.errorCode, c.errorCode);
        EXPECT_TRUE(QString::fromUtf8(ex.reply.text).contains(QString::fromUtf8(c.text)));
        // Only a timeout counts as a line failure; a refusal is still an answer from the device.
        EXPECT_EQ(c.channel.lastLineFailed(), c.status == Exchange::Status::TimedOut);
    }
    m6.close();
    // After close() the channel reports NotOpen instead of using the line.
    EXPECT_EQ(m6.command(1, 1).status, Exchange::Status::NotOpen);
}

TEST_F(NetworkDevice, ANetworkLinkOpensOnlyWithTheCommunicationPassword)
{
    const struct {
        const char* what;
        std::int32_t password;
        bool opens;
    } cases[] = {{"right password", kPassword, true}, {"wrong password", 1234, false}, {"no password", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyChannel channel(Family::M9, fast());
        EXPECT_EQ(channel.openNetwork(QStringLiteral("127.0.0.1"), server->port(), kMachine, c.password), c.opens)
            << channel.lastError().toStdString();
        // A failed open must also leave the channel closed, not half-open.
        EXPECT_EQ(channel.isOpen(), c.opens) << "a link that did not authenticate is not left open";
        if (c.opens) {
            EXPECT_TRUE(channel.command(kMachine, core::kSelectLogs, QByteArrayLiteral("新记录=0")).ok());
        } else {
            EXPECT_EQ(channel.lastStatus(), Exchange::Status::Refused);
            EXPECT_EQ(channel.lastErrorCode(), int(DeviceError::AuthenticationFailed));
        }
    }
}

TEST_F(NetworkDevice, AnAuthenticationIsGoodForItsOwnSessionOnly)
{
    FamilyChannel opened(Family::M9, fast());
    ASSERT_TRUE(opened.openNetwork(QStringLiteral("127.0.0.1"), server->port(), kMachine, kPassword));
    // Another session on the very same connection has not proved anything.
    CommandChannel stranger(LinkManager::instance().tcp(QStringLiteral("127.0.0.1"), server->port()), fast());
    Frame select;
    select.family = Family::M9;
    select.machine = kMachine;
    select.command = core::kSelectLogs;
    select.text = QByteArrayLiteral("新记录=0");
    const Exchange ex = stranger.transact(select);
    EXPECT_EQ(ex.status, Exchange::Status::Refused);
    EXPECT_EQ(ex.errorCode, int(DeviceError::NotAuthenticated));
    EXPECT_TRUE(opened.command(kMachine, core::kSelectLogs, QByteArrayLiteral("新记录=0")).ok());
}

TEST(FamilyChannelAuthentication, ThePasswordNeverTravelsAndAStrangerIsNotTrusted)
{
    // A peer that hands out a challenge and accepts whatever comes back,
    // without knowing the password.
    TcpPeer peer([](const Frame& req) {
        // A fixed challenge answers the session-open request and a fixed status and device
        // response answer everything else, whatever the host sent.
        if (req.command == core::kOpenSession)
            return encodeFrame(replyTo(req, QStringLiteral("挑战=%1").arg(QString(32, QLatin1Char('a')))));
        return encodeFrame(replyTo(req, QStringLiteral("状态=0,设备应答=%1").arg(QString(64, QLatin1Char('0')))));
    });
    FamilyChannel channel(Family::M7, fast());
    // The peer's fixed response cannot prove knowledge of this password, so the host must refuse
    // to open.
    EXPECT_FALSE(channel.openNetwork(QStringLiteral("127.0.0.1"), peer.port(), 3, 987654));
    EXPECT_EQ(channel.lastErrorCode(), int(DeviceError::AuthenticationFailed));
    EXPECT_FALSE(channel.isOpen());
    const auto frames = peer.received();
    // Exactly two frames reach the peer, the open request and the answer to the challenge, and
    // neither may carry the password digits.
    ASSERT_EQ(frames.size(), 2u);
    for (const Frame& f : frames)
        EXPECT_FALSE(f.text.contains("987654")) << f.text.toStdString();
}

TEST_F(NetworkDevice, PushedPunchesArriveOnceAndAreAcknowledged)
{
    FamilyChannel channel(Family::M9, fast());
    ASSERT_TRUE(channel.openNetwork(QStringLiteral("127.0.0.1"), server->port(), kMachine, kPassword));
    const QDateTime first(QDate(2026, 3, 9), QTime(8, 1, 7));
    const QDateTime second(QDate(2026, 3, 9), QTime(8, 2, 0));
    // Two punches pushed as events, with different verify and in/out modes, so the parsed fields
    // can be told apart.
    emulator->withDevice(Family::M9, kMachine, [&](EmulatedDevice& d) {
        d.pushPunch(2, first, 1, 0);
        d.pushPunch(3, second, 2, 1);
    });
    std::vector<Frame> events;
    // Events may arrive across several takeEvents() calls, so they are gathered until two are in.
    ASSERT_TRUE(eventually([&] {
        for (Frame& f : channel.takeEvents(100))
            events.push_back(f);
        return events.size() >= 2;
    }));
    ASSERT_EQ(events.size(), 2u);
    const auto a = core::parsePunchEvent(events[0]);
    const auto b = core::parsePunchEvent(events[1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->enrollNumber, 2u);
    EXPECT_EQ(a->time, first);
    EXPECT_EQ(a->machine, kMachine);
    EXPECT_EQ(b->enrollNumber, 3u);
    EXPECT_EQ(b->inOutMode, 1);
    EXPECT_EQ(b->verifyMode, 2);
    // The device's pending count drops to zero only once the host has acknowledged both events.
    EXPECT_TRUE(eventually([&] {
        int pending = -1;
        emulator->withDevice(Family::M9, kMachine, [&](EmulatedDevice& d) { pending = d.pendingEvents(); });
        return pending == 0;
    })) << "the device stops sending what was acknowledged";
    // A command still works, and nothing is delivered twice.
    EXPECT_TRUE(channel.command(kMachine, core::kSelectLogs, QByteArrayLiteral("新记录=1")).ok());
    // A short wait yields nothing more, so neither event was delivered twice.
    EXPECT_TRUE(channel.takeEvents(50).empty());
}

TEST(CommandChannelEvents, EventsAmongRepliesAreKeptOnceAndEachAcknowledged)
{
    Frame event;
    event.family = Family::M9;
    event.machine = 2;
    event.kind = FrameKind::Event;
    event.session = 0xabcdef01;
    event.sequence = 1;
    event.command = core::kPunchEvent;
    core::PunchEvent punch{2, 77, QDateTime(QDate(2026, 3, 9), QTime(9, 0)), 1, 0, QStringLiteral("X1")};
    event.text = core::punchEventText(punch);
    Frame later = event;
    later.sequence = 2;
    // The device repeats an event it has no acknowledgement for yet, and
    // pushes a second one, all before the reply the host waits for.
    TcpPeer peer([&](const Frame& req) {
        if (req.kind != FrameKind::Request)
            return QByteArray();
        // Every request is answered by the first event twice, then a second event, then the reply,
        // all in a single write.
        return encodeFrame(event) + encodeFrame(event) + encodeFrame(later)
            + encodeFrame(replyTo(req, QStringLiteral("记录数=0")));
    });
    auto link = LinkManager::instance().tcp(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_TRUE(link);
    CommandChannel channel(link, fast());
    Frame select;
    select.family = Family::M9;
    select.machine = 2;
    select.command = core::kSelectLogs;
    const Exchange ex = channel.transact(select);
    ASSERT_TRUE(ex.ok()) << ex.error.toStdString();
    const auto events = channel.takeEvents();
    // The repeated copy is dropped, so three event frames give two events.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(core::parsePunchEvent(events[0]), punch);
    EXPECT_EQ(events[1].sequence, 2);
    // The request plus three acknowledgements make four frames at the peer.
    ASSERT_TRUE(eventually([&] { return peer.received().size() >= 4; }));
    const auto frames = peer.received();
    int acks = 0;
    for (const Frame& f : frames) {
        if (f.kind != FrameKind::EventAck)
            continue;
        ++acks;
        EXPECT_EQ(f.session, event.session);
        EXPECT_TRUE(f.text.isEmpty());
    }
    EXPECT_EQ(acks, 3) << "every copy is acknowledged, so the device stops repeating";
}

TEST(CoreCommands, LogRecordsAndPunchEventsRoundTrip)
{
    const std::vector<core::DeviceLog> logs = {
        {1, QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)), 0},
        {99999999, QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)), 5},
    };
    QByteArray block;
    for (const auto& l : logs)
        core::appendLogRecord(block, l);
    // Each record takes kLogRecordSize bytes, so two records take twice that.
    ASSERT_EQ(block.size(), 2 * core::kLogRecordSize);
    EXPECT_EQ(core::parseLogRecords(block), logs);
    EXPECT_FALSE(core::parseLogRecords(block.left(13))) << "not a whole number of records";
    QByteArray badMonth = block;
    // The value 13 at byte 6 of the first record must make the whole block fail to parse.
    badMonth[6] = 13;
    EXPECT_FALSE(core::parseLogRecords(badMonth));

    Frame f;
    f.family = Family::M9;
    f.machine = 4;
    f.kind = FrameKind::Event;
    f.command = core::kPunchEvent;
    const core::PunchEvent e{4, 456, QDateTime(QDate(2026, 3, 9), QTime(7, 59, 30)), 1, 1, QStringLiteral("SN9")};
    f.text = core::punchEventText(e);
    EXPECT_EQ(core::parsePunchEvent(f), e);
    // Each text breaks one rule: a non-numeric user, month 13, and machine 5 where the frame says
    // machine 4.
    for (const char* bad : {"机号=4,用户ID=x,时间=2026-03-09 07:59:30,验证=1,进出=1",
             "机号=4,用户ID=456,时间=2026-13-09 07:59:30,验证=1,进出=1",
             "机号=5,用户ID=456,时间=2026-03-09 07:59:30,验证=1,进出=1"}) {
        f.text = QByteArray(bad);
        EXPECT_FALSE(core::parsePunchEvent(f)) << bad;
    }
}
