// Injected line faults on M9 devices: every operation answers false, the
// operation log says what happened, nothing is half-stored, and a reply that
// is not for this device is never taken for one.

#include "test_m9line.h"

#include "devices/logline.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace horalog::devices;
using horalog::clock::EmulatedM9;
using horalog::clock::Fault;

namespace {

// Fixture with machine 1 holding eight users (two of them managers, enroll numbers from 201) and
// generated punches that the tests count as 8 × 10 × 4 = 320 (eight users, 1 to 10 March
// inclusive, 4 each). Each test gets a fresh device and links from SetUp.
class M9Faults : public M9Line {
protected:
    void SetUp() override
    {
        addM9(1, 8, 2, 201);
        m9(1, [](EmulatedM9& d) { d.generatePunches(QDate(2026, 3, 1), QDate(2026, 3, 10), 4); });
        startLinks();
    }

    // The defaults give three attempts per request (one plus two retries) with a 300 ms wait each.
    // The frame bounds below multiply failed requests by 3 for this reason.
    static Timing quick(int timeoutMs = 300, int retries = 2)
    {
        Timing t;
        t.replyTimeoutMs = timeoutMs;
        t.retries = retries;
        return t;
    }

    std::unique_ptr<m9::TMacOperHmAttend> connectFast(int machine = 1, int kind = kSerialLine)
    {
        auto op = connectM9(machine, kind);
        op->setTiming(quick());
        return op;
    }

    // A fault text that does not parse fails the test, and ASSERT_TRUE returns from this helper
    // before anything reaches the emulator.
    void inject(const QString& text)
    {
        QString error;
        const auto f = Fault::parse(text, &error);
        ASSERT_TRUE(f) << error.toStdString();
        emulator->addFault(*f);
    }

    // Enroll numbers only, so a user stored with two fingerprint rows counts once.
    QSet<int> storedUsers() const
    {
        QSet<int> out;
        for (const FingerRow& r : fingers.rows)
            out.insert(r.EnrollNumber);
        return out;
    }
};

} // namespace

TEST_F(M9Faults, ADeviceThatNeverAnswersProperlyGivesFalseAndTheInvalidTime)
{
    // Faults are cleared and a new operation is made on each pass, so one kind's faults never
    // reach the next.
    for (const char* kind : {"silence", "garbage", "checksum"}) {
        SCOPED_TRACE(kind);
        emulator->clearFaults();
        // Per the message below, the status read's first two command-8 requests pass and the third
        // is damaged.
        inject(QStringLiteral("%1:command=8,after=2").arg(QLatin1String(kind)));
        inject(QStringLiteral("%1:command=9").arg(QLatin1String(kind)));
        auto op = connectFast();
        // The list starts non-empty so the test can see that a failed status read leaves it as it
        // was, not cleared or half-filled.
        QStringList lines{QStringLiteral("kept")};
        EXPECT_FALSE(op->GetDeviceStatus(lines)) << "two counters read, the third not: no answer";
        EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});
        EXPECT_FALSE(op->GetDeviceTime().isValid());
        EXPECT_TRUE(op->LockDevice()) << "other commands are not affected";
        EXPECT_TRUE(op->UnlockDevice());
    }
}

TEST_F(M9Faults, ADamagedReplyIsRepeatedWithoutClearingTwice)
{
    // Each fault costs at most two of the three attempts (garbage twice, the others once). The 60
    // ms delay stays under the 300 ms timeout. The executed count must still rise by exactly one.
    for (const char* fault : {"checksum:command=22,count=1", "garbage:command=22,count=2", "silence:command=22,count=1",
             "slow:command=22,delay=60"}) {
        SCOPED_TRACE(fault);
        emulator->clearFaults();
        inject(QString::fromLatin1(fault));
        const int before = executed(1, 22);
        auto op = connectFast();
        EXPECT_TRUE(op->ClearLogs());
        EXPECT_EQ(executed(1, 22), before + 1);
    }
}

TEST_F(M9Faults, ALineDroppedDuringCollectionStoresNothingAndKeepsTheLogsNew)
{
    // 8 users × 10 days × 4 punches = 320.
    const int all = 8 * 10 * 4;
    for (int kind : {kSerialLine, kNetwork}) {
        SCOPED_TRACE(kind);
        emulator->clearFaults();
        // Clearing the log makes the find count below refer to this pass only.
        log.entries.clear();
        inject(QStringLiteral("drop:command=%1,after=3").arg(core::kNextLogs));
        auto op = connectFast(1, kind);
        // With batches of 20, three batches (60 punches) arrive before the line drops on the
        // fourth. The limit of 3 matches the failure count the logged message names.
        op->ocx().logCursor().setBatchSize(20);
        op->setMaxConsecutiveFailures(3);
        op->setNewData(true);
        EXPECT_EQ(op->ReadAllLogs(), 0);
        EXPECT_EQ(sink.calls, 0) << "nothing half-stored";
        EXPECT_FALSE(op->lastReadComplete());
        EXPECT_EQ(log.find(QStringLiteral("连续 3 次读取失败")).size(), 1);
        // 320 still new shows the device was never told any punch was collected.
        m9(1, [&](EmulatedM9& d) { EXPECT_EQ(d.newPunchCount(), all) << "still new on the device"; });
    }
}

TEST_F(M9Faults, ACollectionMarkedCollectedOnlyAfterTheStoreAndAFailedMarkIsSaid)
{
    // Only the mark-as-collected request is silenced, so reading and storing succeed and only the
    // mark fails.
    inject(QStringLiteral("silence:command=%1").arg(core::kLogsCollected));
    auto op = connectFast();
    op->setNewData(true);
    EXPECT_EQ(op->ReadAllLogs(), 8 * 10 * 4 + 1) << "the punches are stored";
    EXPECT_EQ(log.find(QStringLiteral("未能在设备上标记为已采集")).size(), 1);
    m9(1, [](EmulatedM9& d) { EXPECT_EQ(d.newPunchCount(), 8 * 10 * 4) << "read again next time"; });
}

TEST_F(M9Faults, AFailedRecordReadLeavesOutThatUserWhole)
{
    // Records 201/0, 201/1, 202/0, 203/0, 204/0, 204/1, ...: every attempt
    // at the sixth record read (204's second fingerprint) is lost.
    inject(QStringLiteral("silence:command=47,after=5,count=3"));
    auto op = connectFast();
    // 204's first record did arrive, so it must be discarded with the failed one. That leaves the
    // other seven of 201 to 208.
    EXPECT_FALSE(op->ReadEnrollments());
    const QSet<int> users = storedUsers();
    EXPECT_FALSE(users.contains(204)) << "neither the record that failed nor the one read before it";
    EXPECT_TRUE(users.contains(201));
    EXPECT_TRUE(users.contains(208));
    EXPECT_EQ(users.size(), 7);
    EXPECT_EQ(log.find(QStringLiteral("1 个用户的记录未保存")).size(), 1);
}

TEST_F(M9Faults, ADeadLineDuringAnEnrolmentReadKeepsOnlyWholeUsers)
{
    inject(QStringLiteral("drop:command=47,after=5"));
    auto op = connectFast();
    op->setMaxConsecutiveFailures(2);
    // Counting from here excludes the frames that Connect sent.
    const int before = emulator->framesReceived();
    EXPECT_FALSE(op->ReadEnrollments());
    // 201 (two fingerprints), 202 and 203 were read whole before the line
    // went; 204's first record came, its second did not: none of 204 is kept.
    EXPECT_EQ(storedUsers(), (QSet<int>{201, 202, 203}));
    // Lock, counter, listing (two), five reads, two failed reads and the
    // unlock of three attempts each.
    EXPECT_LE(emulator->framesReceived() - before, 4 + 5 + 2 * 3 + 3) << "gives up within the bound";
}

TEST_F(M9Faults, AFingerStoreThatCannotWriteGivesFalse)
{
    // The store's next write fails while the line works, so the only failure is on the store side.
    fingers.failNext = true;
    auto op = connectFast();
    EXPECT_FALSE(op->ReadEnrollments());
    EXPECT_EQ(log.find(QStringLiteral("指纹未能保存")).size(), 1);
}

TEST_F(M9Faults, ALineDroppedDuringAnEnrolmentWriteGivesFalseSoon)
{
    QStringList upload;
    // Users 301 to 310 have rows and emulator templates in the store, so each listed upload has a
    // template to send.
    for (int e = 301; e <= 310; ++e) {
        fingers.rows.append(
            {e, 1, 0, 0, std::nullopt, EmulatedM9::templateFor(std::uint32_t(e), 0).toHex(), QStringLiteral("M9")});
        upload << enrollText(e);
    }
    // Two writes pass and the line then drops. With a limit of 2, the bound is 1 + 2 + 6 + 3 + 3 =
    // 15 frames.
    inject(QStringLiteral("drop:command=48,after=2"));
    auto op = connectFast();
    op->setMaxConsecutiveFailures(2);
    op->setUploadList(upload);
    const int before = emulator->framesReceived();
    EXPECT_FALSE(op->WriteEnrollments());
    EXPECT_EQ(log.find(QStringLiteral("写指纹失败, 写入中止")).size(), 1);
    // Lock, two writes, two failed ones, the closing 27 and the unlock.
    EXPECT_LE(emulator->framesReceived() - before, 1 + 2 + 2 * 3 + 3 + 3);
}

TEST_F(M9Faults, ARefusalIsAnAnswerNotALineFault)
{
    auto op = connectFast();
    // User 999 does not exist. The device answers with a refusal, so the line is not marked failed
    // and the error code says NoSuchUser.
    EXPECT_FALSE(op->WriteUserName(999, QStringLiteral("nobody")));
    EXPECT_FALSE(op->ocx().lastLineFailed());
    int code = 0;
    op->ocx().GetLastError(code);
    EXPECT_EQ(code, int(DeviceError::NoSuchUser));
    EXPECT_TRUE(op->DeleteUser(999)) << "nothing to delete is no failure";
    // From the fourth command-28 request on, nothing answers. A delete that needs more requests
    // than that is cut off part-way.
    inject(QStringLiteral("silence:command=28,after=3"));
    EXPECT_FALSE(op->DeleteUser(201)) << "a line that fails part-way is";
}

namespace {

// A rogue device on its own pseudo-terminal: it answers every request
// correctly, except that its replies carry another machine number.
class WrongMachineLine {
public:
    // Serial port number that PortNames maps to this pseudo-terminal's slave path.
    static constexpr int kPort = 41;
    WrongMachineLine()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(m_master);
        ::unlockpt(m_master);
        m_path = QString::fromLocal8Bit(::ptsname(m_master));
        // The slave stays open for the object's life, so reads on the master keep working between
        // client opens. Raw mode passes frame bytes through with no echo or translation.
        m_keep = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(m_keep, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_keep, TCSANOW, &tio);
        PortNames::setSerialPortPath(kPort, m_path);
        m_thread = std::thread([this] { run(); });
    }
    // The 20 ms poll limits how long join waits. The descriptors close only after the thread has
    // stopped using them.
    ~WrongMachineLine()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_keep);
        ::close(m_master);
    }

private:
    void run()
    {
        // A real emulated device builds each reply, so only the machine number is wrong.
        EmulatedM9 device(1);
        device.addUsers(2, 0, 1);
        FrameDecoder decoder;
        char buf[4096];
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                continue;
            for (const auto& ev : decoder.feed(buf, n)) {
                // Frames that fail to decode get no reply, as a silent device would behave.
                if (ev.problem != FrameDecoder::Problem::None)
                    continue;
                Frame reply = device.handle(ev.frame);
                // A request for machine 1 gets a reply marked 2.
                reply.machine = std::uint16_t(ev.frame.machine + 1);
                const QByteArray wire = encodeFrame(reply);
                if (::write(m_master, wire.constData(), size_t(wire.size())) < 0)
                    return;
            }
        }
    }
    int m_master = -1;
    int m_keep = -1;
    QString m_path;
    // Written by the test thread and read by the server thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST_F(M9Faults, AReplyForAnotherMachineNumberIsIgnored)
{
    WrongMachineLine rogue;
    TMacInfo info = m9Info(1);
    info.Port = WrongMachineLine::kPort;
    m9::TMacOperHmAttend op(info, context());
    // 150 ms and one retry gives two attempts per request, which keeps the mismatched replies
    // quick to reject.
    op.setTiming(quick(150, 1));
    ASSERT_TRUE(op.Connect());
    QStringList lines;
    EXPECT_FALSE(op.GetDeviceStatus(lines));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(op.GetDeviceTime().isValid());
    EXPECT_FALSE(op.ChangeMachineNumber(5));
    // A reply's number never overwrites the object's own number, even when the change command
    // itself fails.
    EXPECT_EQ(op.machineNumber(), 1) << "the object's number is never taken from a reply";
}

TEST_F(M9Faults, PerRecordCommandsGiveUpOnADeadLineWithinTheBound)
{
    const struct {
        const char* what;
        const char* fault; // the line goes dead after the loop's first commands
        int frames; // every request the operation sends, attempts included
        std::function<bool(m9::TMacOperHmAttend&)> run;
        const char* logged;
    } cases[] = {
        // Lock, three counters, the listing (two), two names, two failed
        // names of three attempts each, the unlock's three attempts.
        {"read users", "drop:command=40,after=2", 1 + 3 + 2 + 2 + 2 * 3 + 3,
            [](m9::TMacOperHmAttend& op) {
                QStringList lines;
                op.ReadUsers(lines);
                EXPECT_EQ(lines.size(), 2) << "the users read before the line went dead";
                return op.lastReadComplete();
            },
            "读取用户未完成"},
        // The listing (two), one demotion, two failed ones.
        {"clear managers", "drop:command=35,after=1", 2 + 1 + 2 * 3,
            [](m9::TMacOperHmAttend& op) { return op.ClearManagers(); }, "未能取消管理员"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emulator->clearFaults();
        log.entries.clear();
        inject(QString::fromLatin1(c.fault));
        auto op = connectFast();
        op->setMaxConsecutiveFailures(2);
        const int before = emulator->framesReceived();
        EXPECT_FALSE(c.run(*op));
        // Here the frame count must match exactly, not just stay within a bound.
        EXPECT_EQ(emulator->framesReceived() - before, c.frames);
        EXPECT_EQ(log.find(QString::fromUtf8(c.logged)).size(), 1);
    }
}
