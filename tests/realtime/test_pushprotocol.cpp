// The push protocol's two sides talking to each other in memory: the
// exchange that opens a session, what the server refuses before and after,
// and that the device trusts only a server that knows its password.

#include "realtime/pushprotocol.h"

#include <gtest/gtest.h>

using namespace horalog;
using namespace horalog::realtime;
using devices::Family;
using devices::Frame;
using devices::FrameKind;

namespace {

constexpr int kMachine = 7;
constexpr std::int32_t kPassword = 4321;

// Knows only M9 machine 7, answering with password; passing another password stands for a server
// holding a different one. Any other machine is refused with a reason that carries its number.
PushServerSession::Lookup registry(std::int32_t password = kPassword)
{
    return [password](Family f, int machine, QString* why) -> std::optional<std::int32_t> {
        if (f == Family::M9 && machine == kMachine)
            return password;
        *why = QStringLiteral("%1号考勤机未登记").arg(machine);
        return std::nullopt;
    };
}

// Builds an Event frame whose punch text names the same machine as its header, so another
// machine's punch differs in both places.
Frame punchEvent(int machine, std::uint32_t enroll, std::uint16_t sequence, Family family = Family::M9)
{
    devices::core::PunchEvent e;
    e.machine = machine;
    e.enrollNumber = enroll;
    e.time = QDateTime(QDate(2026, 3, 5), QTime(8, 7, 9));
    e.verifyMode = 1;
    Frame f;
    f.family = family;
    f.machine = std::uint16_t(machine);
    f.kind = FrameKind::Event;
    f.session = 99;
    f.sequence = sequence;
    f.command = devices::core::kPunchEvent;
    f.text = devices::core::punchEventText(e);
    return f;
}

// Runs the exchange until neither side has anything to say.
struct Pair {
    PushServerSession server;
    PushClientSession client;
    PushServerSession::Output last;
    PushClientSession::Output lastClient;
    bool ready = false;
    bool clientFailed = false;

    // The lookup goes to the server and devicePassword to the device, so each test can make the
    // two disagree.
    Pair(PushServerSession::Lookup lookup, std::int32_t devicePassword, int machine = kMachine)
        : server(std::move(lookup))
        , client(Family::M9, machine, devicePassword)
    {
    }
    // Feeds each client message to the server whole (piece 0) or in chunks: piece 7 on a 20-byte
    // message feeds 7, 7 and 6 bytes. The chunks' outputs are merged, ready and clientFailed stay
    // set once true, and there are at most 10 rounds.
    void run(int piece = 0)
    {
        QByteArray toServer = client.start();
        for (int round = 0; round < 10 && !toServer.isEmpty(); ++round) {
            // Reset every round, so after run, last holds only the final round's server output.
            last = PushServerSession::Output();
            for (qsizetype at = 0; at < toServer.size();) {
                const qsizetype n = piece > 0 ? std::min<qsizetype>(piece, toServer.size() - at) : toServer.size();
                auto o = server.feed(toServer.constData() + at, n);
                last.send += o.send;
                last.refusals += o.refusals;
                last.close = last.close || o.close;
                at += n;
            }
            lastClient = client.feed(last.send);
            ready = ready || lastClient.ready;
            clientFailed = clientFailed || lastClient.failed;
            toServer = lastClient.send;
        }
    }
};

} // namespace

TEST(PushProtocol, OpensWithTheRightPasswordAndDeliversEvents)
{
    // The handshake must succeed whether the bytes arrive whole, one at a time or in 7-byte
    // chunks.
    for (int piece : {0, 1, 7}) {
        Pair p(registry(), kPassword);
        p.run(piece);
        ASSERT_TRUE(p.ready) << "piece " << piece;
        EXPECT_TRUE(p.server.authenticated());
        EXPECT_EQ(p.server.machine(), kMachine);

        const Frame e = punchEvent(kMachine, 4567, 1);
        auto out = p.server.feed(devices::encodeFrame(e));
        ASSERT_EQ(out.events.size(), 1u);
        ASSERT_TRUE(out.events[0].punch);
        EXPECT_EQ(out.events[0].punch->enrollNumber, 4567u);
        EXPECT_TRUE(out.send.isEmpty()) << "an event is acknowledged only after it is stored";

        // The acknowledgement reaches the device as such.
        auto back = p.client.feed(PushServerSession::acknowledgement(e));
        ASSERT_EQ(back.acks.size(), 1u);
        EXPECT_EQ(back.acks[0].sequence, 1);
    }
}

TEST(PushProtocol, RefusesWhatMayNotPush)
{
    struct Case {
        const char* name;
        std::int32_t serverPassword;
        std::int32_t devicePassword;
        int machine;
        const char* reason;
    };
    // The first case has the device with a password other than the registered one; the second has
    // an unregistered machine 8 with the right password.
    const Case cases[] = {
        {"wrong password", kPassword, 1234, kMachine, "通讯密码错误"},
        {"unregistered machine", kPassword, kPassword, 8, "未登记"},
    };
    for (const Case& c : cases) {
        Pair p(registry(c.serverPassword), c.devicePassword, c.machine);
        p.run();
        EXPECT_FALSE(p.ready) << c.name;
        EXPECT_TRUE(p.clientFailed) << c.name;
        EXPECT_TRUE(p.last.close) << c.name;
        // Exactly one refusal in the final round, with a reason naming the cause.
        ASSERT_EQ(p.last.refusals.size(), 1) << c.name;
        EXPECT_TRUE(p.last.refusals[0].contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << p.last.refusals[0].toStdString();
        EXPECT_FALSE(p.server.authenticated());
        // Nothing more is taken from that connection.
        EXPECT_TRUE(p.server.feed(devices::encodeFrame(punchEvent(c.machine, 1, 1))).events.empty());
    }
}

TEST(PushProtocol, BeforeTheSessionIsOpenAnythingElseClosesTheConnection)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    Frame status;
    status.family = Family::M9;
    status.machine = kMachine;
    status.session = 5;
    status.sequence = 1;
    status.command = 1;
    // Plain text, an event before opening, a non-opening command frame, and a long run of one
    // repeated byte with no frame end: each must close the connection with one refusal.
    const Case cases[] = {
        {"garbage", QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n")},
        {"an event before opening", devices::encodeFrame(punchEvent(kMachine, 4567, 1))},
        {"another command", devices::encodeFrame(status)},
        {"an endless frame start", QByteArray(1, '\x02') + QByteArray(2000, '\x02')},
    };
    for (const Case& c : cases) {
        PushServerSession s(registry());
        auto out = s.feed(c.bytes);
        EXPECT_TRUE(out.close) << c.name;
        EXPECT_EQ(out.refusals.size(), 1) << c.name;
        EXPECT_TRUE(out.events.empty()) << c.name;
        EXPECT_TRUE(s.closed()) << c.name;
    }
}

TEST(PushProtocol, AnOpenSessionTakesOnlyItsOwnDevicesPunchesAndSurvivesNoise)
{
    Pair p(registry(), kPassword);
    p.run();
    ASSERT_TRUE(p.ready);

    // Line noise between two events is skipped; both events arrive.
    QByteArray bytes = devices::encodeFrame(punchEvent(kMachine, 1, 1));
    // The noise repeats the byte that starts the long run in the previous test, so the decoder
    // must skip it: it is reported under problems but does not close.
    bytes += QByteArray("\x02\x02\xff noise", 9);
    bytes += devices::encodeFrame(punchEvent(kMachine, 2, 2));
    auto out = p.server.feed(bytes);
    EXPECT_EQ(out.events.size(), 2u);
    EXPECT_FALSE(out.problems.isEmpty());
    EXPECT_FALSE(out.close);

    // A punch of another machine on this session is refused.
    out = p.server.feed(devices::encodeFrame(punchEvent(kMachine + 1, 3, 3)));
    EXPECT_TRUE(out.events.empty());
    EXPECT_TRUE(out.close);
    EXPECT_EQ(out.refusals.size(), 1);
}

TEST(PushProtocol, AnEventWhoseTextIsNoPunchIsDeliveredWithoutAPunch)
{
    Pair p(registry(), kPassword);
    p.run();
    ASSERT_TRUE(p.ready);
    Frame bad = punchEvent(kMachine, 1, 9);
    // The user ID is not a number, so no punch can be parsed, yet the event is still delivered.
    bad.text = "机号=7,用户ID=abc";
    auto out = p.server.feed(devices::encodeFrame(bad));
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_FALSE(out.events[0].punch);
}

TEST(PushProtocol, TheDeviceTrustsOnlyAServerThatKnowsItsPassword)
{
    // A server that lets anyone in but does not know the password cannot
    // prove it back: the device hands nothing over.
    PushServerSession fake(registry(1111));
    PushClientSession device(Family::M9, kMachine, kPassword);
    auto s1 = fake.feed(device.start());
    auto c1 = device.feed(s1.send);
    // The device answers even the fake server's challenge; it is the server's proof that must
    // fail.
    ASSERT_FALSE(c1.send.isEmpty());
    // The fake server refuses the device's proof (other password), so the
    // device fails either way; and a forged acceptance is refused as well.
    auto s2 = fake.feed(c1.send);
    auto c2 = device.feed(s2.send);
    EXPECT_TRUE(c2.failed);
    EXPECT_FALSE(device.ready());

    PushClientSession device2(Family::M9, kMachine, kPassword);
    PushServerSession server(registry());
    auto a = server.feed(device2.start());
    auto b = device2.feed(a.send);
    auto c = server.feed(b.send);
    ASSERT_TRUE(server.authenticated());
    // Tamper with the server's proof in its reply.
    devices::FrameDecoder d;
    auto evs = d.feed(c.send);
    ASSERT_EQ(evs.size(), 1u);
    Frame f = evs[0].frame;
    f.text.replace(QByteArray("服务器应答="), QByteArray("服务器应答=00"));
    // Two digits are inserted after the label and the last two bytes dropped, so the text keeps
    // its length but the proof no longer matches.
    f.text.chop(2);
    auto r = device2.feed(devices::encodeFrame(f));
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(device2.ready());
}
