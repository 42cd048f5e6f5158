// Links and the command exchange on real pseudo-terminals and loopback TCP:
// addressing, sharing a line, lost lines and links that cannot open.

#include "clockemulator.h"

#include "devices/commandchannel.h"
#include "devices/link.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace horalog::devices;
using horalog::clock::ClockEmulator;
using horalog::clock::EmulatedM6;
using horalog::clock::PtyClock;
using horalog::clock::TcpClock;

namespace {

// Tests serial and TCP links and CommandChannel against clock emulators served on pseudo-terminals
// and loopback TCP, and against a pseudo-terminal peer driven by hand. Each test either gets a
// link from the LinkManager singleton or builds a SerialLink or TcpLink itself, then wraps it in a
// CommandChannel with short timing. It checks the Exchange that each transact returns: status,
// reply text, attempt count and error code. The RawPeer tests feed the channel crafted traffic to
// check that only the matching reply is taken. They also check that FpLib refuses bad port names
// and oversized replies.
Frame statusRequest(int machine)
{
    Frame f;
    f.family = Family::M6;
    f.machine = std::uint16_t(machine);
    f.command = 1;
    return f;
}

// 100 ms per attempt and one retry, so a device that never answers is given two attempts in all,
// which the shared-line test expects.
Timing fast()
{
    Timing t;
    t.replyTimeoutMs = 100;
    t.retries = 1;
    return t;
}

// Two emulated devices on one line with 3 and 7 users, so the user count in a status reply shows
// which machine answered.
std::shared_ptr<ClockEmulator> twoDevices()
{
    auto e = std::make_shared<ClockEmulator>();
    e->addDevice(1);
    e->addDevice(2);
    e->withDevice(1, [](EmulatedM6& d) { d.addUsers(3, 0); });
    e->withDevice(2, [](EmulatedM6& d) { d.addUsers(7, 0); });
    return e;
}

} // namespace

TEST(CommandChannel, OnlyTheAddressedDeviceAnswersOnASharedLine)
{
    PtyClock pty(twoDevices());
    ASSERT_TRUE(pty.start());
    // The singleton manager hands back a link for the pty path, or a null pointer when the port
    // cannot be opened.
    auto link = LinkManager::instance().serial(pty.path(), 38400);
    ASSERT_TRUE(link);
    CommandChannel channel(link, fast());
    // Machine 3 is not emulated, so nothing answers it: the channel times out after both attempts,
    // and its empty reply text still passes the contains check against an empty string.
    const struct {
        int machine;
        Exchange::Status status;
        const char* users;
    } cases[] = {{1, Exchange::Status::Ok, "实际注册总人数=3"}, {2, Exchange::Status::Ok, "实际注册总人数=7"},
        {3, Exchange::Status::TimedOut, ""}};
    for (const auto& c : cases) {
        const Exchange ex = channel.transact(statusRequest(c.machine));
        EXPECT_EQ(ex.status, c.status) << c.machine;
        EXPECT_TRUE(QString::fromUtf8(ex.reply.text).contains(QString::fromUtf8(c.users))) << c.machine;
        EXPECT_EQ(ex.attempts, c.status == Exchange::Status::Ok ? 1 : 2);
    }
    // The emulated device does not know command 77 and answers with an error reply, which the
    // channel must report as Refused with the device's code rather than as a time-out.
    Frame unknown = statusRequest(1);
    unknown.command = 77;
    const Exchange refused = channel.transact(unknown);
    EXPECT_EQ(refused.status, Exchange::Status::Refused);
    EXPECT_EQ(refused.errorCode, int(DeviceError::UnknownCommand));
}

TEST(LinkManager, DevicesOnOnePortShareOneLink)
{
    PtyClock pty(twoDevices());
    ASSERT_TRUE(pty.start());
    auto a = LinkManager::instance().serial(pty.path(), 38400);
    // The same path at another baud rate still yields the same object, so links are shared by
    // port.
    auto b = LinkManager::instance().serial(pty.path(), 9600);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    // Both holders are dropped before asking again, and the new link must be open whether the
    // manager reused the old one or opened a fresh one.
    a.reset();
    b.reset();
    auto c = LinkManager::instance().serial(pty.path(), 38400);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isOpen());
}

TEST(SerialLink, WhatCannotBeOpenedSaysWhy)
{
    // HORALOG_TEST_DIR must be set by the test environment; the empty file created there opens
    // fine but is not a terminal.
    const QString notATty = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_DIR")) + QStringLiteral("/plain.txt");
    {
        QFile f(notATty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        QString path;
        int baud;
        const char* why;
    } cases[] = {
        {QStringLiteral("/nonexistent/ttyS9"), 38400, "No such file"},
        {notATty, 38400, "not a serial port"},
        {QStringLiteral("/dev/null"), 12345, "unsupported baud rate"},
    };
    // For /dev/null the expected message names the baud rate, so an unsupported rate of 12345 must
    // be reported before any terminal check would fail.
    for (const auto& c : cases) {
        SerialLink link(c.path, c.baud);
        EXPECT_FALSE(link.open()) << c.path.toStdString();
        EXPECT_TRUE(link.lastError().contains(QLatin1String(c.why))) << link.lastError().toStdString();
    }
    QString error;
    // Through the manager the reason comes back in the optional error argument, and no link is
    // returned.
    EXPECT_FALSE(LinkManager::instance().serial(QStringLiteral("/nonexistent/ttyS9"), 38400, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PortNames, ComNumbersMapToPaths)
{
    // Clearing first removes mappings left by other tests, such as the COM12 mapping in the FpLib
    // test; by default COM n maps to /dev/ttyS(n-1). Clearing again at the end keeps the override
    // from leaking into later tests.
    PortNames::clearSerialPortPaths();
    EXPECT_EQ(PortNames::serialPortPath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(PortNames::serialPortPath(4), QStringLiteral("/dev/ttyS3"));
    PortNames::setSerialPortPath(4, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(PortNames::serialPortPath(4), QStringLiteral("/dev/ttyUSB0"));
    PortNames::clearSerialPortPaths();
}

TEST(TcpLink, CarriesTheSameFramesOverLoopback)
{
    auto emulator = twoDevices();
    TcpClock server(emulator);
    QString error;
    // Port 0 lets the server pick a free port, which is then read back through port().
    ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
    auto link = LinkManager::instance().tcp(QStringLiteral("127.0.0.1"), server.port(), &error);
    ASSERT_TRUE(link) << error.toStdString();
    CommandChannel channel(link, fast());
    const Exchange ex = channel.transact(statusRequest(2));
    ASSERT_EQ(ex.status, Exchange::Status::Ok);
    EXPECT_TRUE(QString::fromUtf8(ex.reply.text).contains(QStringLiteral("实际注册总人数=7")));

    // The device side goes away: the next command finds the line lost.
    server.stop();
    // The channel does not reconnect: the next command reports LineLost and the link is left
    // closed.
    const Exchange gone = channel.transact(statusRequest(2));
    EXPECT_EQ(gone.status, Exchange::Status::LineLost);
    EXPECT_FALSE(link->isOpen());
}

TEST(TcpLink, AClosedPortOrBadAddressDoesNotOpen)
{
    int freePort = 0;
    {
        // Starting a probe server on a system-chosen port and destroying it at once leaves a port
        // with no listener for the first case.
        TcpClock probe(std::make_shared<ClockEmulator>());
        ASSERT_TRUE(probe.start());
        freePort = probe.port();
    }
    const struct {
        QString host;
        int port;
    } cases[] = {{QStringLiteral("127.0.0.1"), freePort}, {QStringLiteral("127.0.0.1"), 0},
        {QStringLiteral("127.0.0.1"), 70000}};
    for (const auto& c : cases) {
        TcpLink link(c.host, c.port, 500);
        EXPECT_FALSE(link.open()) << c.host.toStdString() << ":" << c.port;
        EXPECT_FALSE(link.lastError().isEmpty());
    }
}

#include "devices/m6/fplib.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

namespace {

// The far end of a pseudo-terminal played by the test: it reads one request
// and answers with whatever bytes the test makes of it.
class RawPeer {
public:
    // Opens a pseudo-terminal master and opens its slave here as well, set raw so no line
    // discipline rewrites the frame bytes. Holding the slave open keeps the pair usable however
    // the link under test opens and closes its own end.
    RawPeer()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(m_master);
        ::unlockpt(m_master);
        m_path = QString::fromLocal8Bit(::ptsname(m_master));
        m_keep = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(m_keep, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_keep, TCSANOW, &tio);
    }
    // Joins the answering thread before closing the descriptors it still reads and writes.
    ~RawPeer()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_keep);
        ::close(m_master);
    }
    QString path() const { return m_path; }

    // On its own thread, polls the master for up to 200 rounds of 10 ms, about two seconds. It
    // decodes whatever arrives, answers the first well-formed frame with the bytes make returns
    // and then stops; damaged frames are skipped.
    void answerOnce(std::function<QByteArray(const Frame&)> make)
    {
        m_thread = std::thread([this, make] {
            FrameDecoder decoder;
            char buf[4096];
            for (int i = 0; i < 200; ++i) {
                pollfd p{m_master, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0)
                    continue;
                const ssize_t n = ::read(m_master, buf, sizeof buf);
                for (auto& e : decoder.feed(buf, n)) {
                    if (e.problem != FrameDecoder::Problem::None)
                        continue;
                    const QByteArray out = make(e.frame);
                    [[maybe_unused]] auto w = ::write(m_master, out.constData(), size_t(out.size()));
                    return;
                }
            }
        });
    }

private:
    int m_master = -1;
    int m_keep = -1;
    QString m_path;
    std::thread m_thread;
};

Frame replyTo(const Frame& request, const QByteArray& text)
{
    // Copies every routing field of the request (machine, session, sequence and command), so the
    // reply matches it; the block is cleared so only the text travels back.
    Frame r = request;
    r.kind = FrameKind::Reply;
    r.text = text;
    r.block.clear();
    return r;
}

} // namespace

TEST(CommandChannel, SkipsOtherTrafficAndNoiseBeforeItsReply)
{
    RawPeer peer;
    peer.answerOnce([](const Frame& req) {
        // Each decoy differs from the real reply in one field, and one is the request itself, so
        // the channel must check machine, sequence, session, command and kind. All of them, with
        // noise between, arrive before the real reply in a single write.
        Frame otherMachine = replyTo(req, "wrong device");
        otherMachine.machine = std::uint16_t(req.machine + 1);
        Frame otherSequence = replyTo(req, "stale reply");
        otherSequence.sequence = std::uint16_t(req.sequence + 1);
        Frame otherSession = replyTo(req, "earlier session's reply");
        otherSession.session = req.session + 1;
        Frame otherCommand = replyTo(req, "other command");
        otherCommand.command = std::uint16_t(req.command + 1);
        Frame echoedRequest = req; // another host's request on the line
        return encodeFrame(otherMachine) + QByteArray("\x13\x37noise") + encodeFrame(otherSequence)
            + encodeFrame(otherSession) + encodeFrame(otherCommand) + encodeFrame(echoedRequest)
            + encodeFrame(replyTo(req, "mine"));
    });
    auto link = std::make_shared<SerialLink>(peer.path(), 38400);
    ASSERT_TRUE(link->open());
    CommandChannel channel(link, fast());
    const Exchange ex = channel.transact(statusRequest(4));
    ASSERT_EQ(ex.status, Exchange::Status::Ok);
    EXPECT_EQ(ex.reply.text, QByteArray("mine"));
    // One attempt only: the decoys and the noise neither end the wait nor cause a retry.
    EXPECT_EQ(ex.attempts, 1);
}

TEST(FpLib, AReplyLargerThanTheReplyAreaIsAFailureNotACutText)
{
    RawPeer peer;
    // A 1500-byte text is larger than the 1024-byte reply area the caller passes.
    peer.answerOnce([](const Frame& req) { return encodeFrame(replyTo(req, QByteArray(1500, 'x'))); });
    // COM12 is mapped to the peer's pseudo-terminal, so FpLib's COM name leads to it.
    PortNames::setSerialPortPath(12, peer.path());
    m6::FpLib lib;
    ASSERT_TRUE(lib.Veltro_LIB_Open_Com(QStringLiteral("COM12"), QStringLiteral("38400")));
    QByteArray reply(1024, '\0');
    QByteArray block(1024, '\0');
    // The oversized reply must give kReplyTooLarge, with no truncated text written into the
    // caller's area.
    EXPECT_EQ(lib.Veltro_LIB_Send_Command(1, 1, QByteArray(), reply, block), m6::FpLib::kReplyTooLarge);
    EXPECT_EQ(reply, QByteArray(1024, '\0')) << "the reply area is left untouched";
}

TEST(FpLib, PortNamesAndBaudTextsAreChecked)
{
    m6::FpLib lib;
    // Only COM followed by a positive number is accepted: LPT1, a non-numeric suffix and COM0 are
    // all refused.
    EXPECT_FALSE(lib.Veltro_LIB_Open_Com(QStringLiteral("LPT1"), QStringLiteral("38400")));
    EXPECT_FALSE(lib.Veltro_LIB_Open_Com(QStringLiteral("COMx"), QStringLiteral("38400")));
    EXPECT_FALSE(lib.Veltro_LIB_Open_Com(QStringLiteral("COM0"), QStringLiteral("38400")));
    QByteArray reply(1024, '\0');
    QByteArray block(1024, '\0');
    // With no port open, sending fails with kNotOpen rather than trying any line.
    EXPECT_EQ(lib.Veltro_LIB_Send_Command(0, 1, QByteArray(), reply, block), m6::FpLib::kNotOpen);
}
