// Injected line faults: every operation answers false, the operation log says
// what happened, and nothing is half-stored.

#include "m6fixture.h"

#include "devices/logline.h"

using namespace horalog::devices;
using horalog::clock::EmulatedM6;
using horalog::clock::Fault;

namespace {

// Runs the M6 operations of TMacOperFP against an emulated device into which line faults are
// injected as text. The faults are silence, garbage, checksum, slow and drop, each narrowed by
// command, after and count. SetUp gives machine 1 eight users numbered from 201, two of them
// managers, and four punches per user and day for 1 to 10 March 2026, before the line starts. The
// tests check that each operation answers false or zero and that the operation log names the
// failure once. They also check that the punch and finger stores receive nothing partial, and use
// the emulator's frame and command counters to measure how many requests a failure costs.
class M6Faults : public M6Line {
protected:
    void SetUp() override
    {
        emulator->addDevice(1);
        withDevice(1, [](EmulatedM6& d) {
            d.addUsers(8, 2, 201);
            d.generatePunches(QDate(2026, 3, 1), QDate(2026, 3, 10), 4);
        });
        startLine();
    }

    // Short enough to keep the tests quick, long enough that a busy machine
    // does not turn a healthy reply into a time-out.
    static Timing quick(int timeoutMs = 400, int retries = 2)
    {
        Timing t;
        t.replyTimeoutMs = timeoutMs;
        t.retries = retries;
        return t;
    }

    std::unique_ptr<m6::TMacOperFP> connectFast(int machine = 1)
    {
        // connect comes from the M6Line fixture; the shorter timing is set before any command is
        // sent.
        auto op = connect(machine);
        op->setTiming(quick());
        return op;
    }

    void inject(const char* faultText)
    {
        QString error;
        // A fault text that does not parse fails the test with the parser's reason, instead of
        // silently injecting nothing.
        const auto f = Fault::parse(QString::fromLatin1(faultText), &error);
        ASSERT_TRUE(f) << error.toStdString();
        emulator->addFault(*f);
    }

    int executed(int command)
    {
        int n = 0;
        // The count is read under withDevice; a command that never ran counts as 0 through
        // QHash::value.
        withDevice(1, [&](EmulatedM6& d) { n = d.commandCounts().value(command); });
        return n;
    }

    static QDateTime at(int d, int h, int m) { return QDateTime(QDate(2026, 3, d), QTime(h, m)); }
};

} // namespace

TEST_F(M6Faults, ADeviceThatNeverAnswersProperlyGivesFalse)
{
    // Silence, garbage and a bad checksum on every status reply; faults are cleared before each
    // case, so only one is active at a time.
    const char* faults[] = {"silence:command=1", "garbage:command=1", "checksum:command=1"};
    for (const char* faultText : faults) {
        SCOPED_TRACE(faultText);
        emulator->clearFaults();
        inject(faultText);
        auto op = connectFast();
        QStringList lines;
        EXPECT_FALSE(op->GetDeviceStatus(lines));
        EXPECT_TRUE(lines.isEmpty());
        // The device time fails under a command-1 fault too, so it is read with the status
        // command.
        EXPECT_FALSE(op->GetDeviceTime().isValid());
        EXPECT_TRUE(op->LockDevice()) << "other commands are not affected";
    }
}

TEST_F(M6Faults, ATooSlowReplyFailsAndItsLateArrivalIsIgnored)
{
    // One attempt of 100 ms against a device that needs 400 ms.
    inject("slow:command=1,delay=400");
    auto op = connect(1);
    // quick(100, 0) allows a single 100 ms attempt, so the 400 ms reply arrives after the channel
    // has given up.
    op->setTiming(quick(100, 0));
    QStringList lines;
    EXPECT_FALSE(op->GetDeviceStatus(lines));
    emulator->clearFaults();
    // Default timing from here on, so the following commands are not cut short.
    op->setTiming(Timing{});
    // The late reply reaches the next commands, which must not take it for
    // their own.
    EXPECT_TRUE(op->LockDevice());
    QStringList later;
    EXPECT_TRUE(op->GetDeviceStatus(later));
    // Three lines, one for each of the keys 1, 2 and 6 that status reports.
    EXPECT_EQ(later.size(), 3);
}

TEST_F(M6Faults, ADamagedReplyIsRepeatedWithoutDoingTheWorkTwice)
{
    // Each fault spoils at most two deliveries of the clear-logs reply, or delays one by 60 ms,
    // which stays within quick's three attempts of 400 ms.
    const char* faults[] = {"checksum:command=13,count=1", "garbage:command=13,count=2", "silence:command=13,count=1",
        "slow:command=13,delay=60"};
    for (const char* faultText : faults) {
        SCOPED_TRACE(faultText);
        emulator->clearFaults();
        inject(faultText);
        // Counted before connecting, so the difference covers only this case's clear-logs.
        const int before = executed(13);
        auto op = connectFast();
        EXPECT_TRUE(op->ClearLogs());
        EXPECT_EQ(executed(13), before + 1) << "the repetition is answered from the device's memory";
    }
}

TEST_F(M6Faults, ALineDroppedDuringCollectionStoresNothingAndStopsSoon)
{
    // The line drops after twenty log reads; a limit of three consecutive failures then bounds how
    // many more reads are tried.
    inject("drop:command=8,after=20");
    auto op = connectFast();
    op->setMaxConsecutiveFailures(3);
    const int before = emulator->framesReceived();
    EXPECT_EQ(op->ReadLogsInRange(at(1, 0, 0), at(10, 23, 59)), 0);
    // Lock, list, the 20 log commands before the drop, then three failed
    // reads of three attempts each (the first cut off mid-reply); not
    // 8 users x 10 days of them.
    EXPECT_EQ(emulator->framesReceived() - before, 2 + 20 + 3 * 3);
    EXPECT_EQ(sink.calls, 0) << "nothing half-stored";
    // Each message appears exactly once: the stop after three failures and the incomplete
    // collection.
    EXPECT_EQ(log.find(QStringLiteral("连续 3 次读取失败")).size(), 1);
    EXPECT_EQ(log.find(QStringLiteral("采集未完成")).size(), 1);
    EXPECT_FALSE(op->lastReadComplete());
}

TEST_F(M6Faults, OneLostDayMakesTheCollectionIncomplete)
{
    // Every attempt of the fourth read gets silence; the line itself is fine.
    inject("silence:command=8,after=3,count=3");
    // A last collection end two days back makes setNewData read from then to today; the fault's
    // count of 3 covers all three attempts of the fourth read.
    directory.collectionEnds.insert(1, QDate::currentDate().addDays(-2));
    auto op = connectFast();
    op->setNewData(true);
    EXPECT_EQ(op->ReadAllLogs(), 0);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(directory.collectionEnds.value(1), QDate::currentDate().addDays(-2))
        << "the last collection's end does not move past a hole";
    EXPECT_EQ(log.find(QStringLiteral("采集未完成 (1 次读取失败)")).size(), 1);
}

TEST_F(M6Faults, AFailedUserListReadsAndTouchesNothing)
{
    // Garbage on every user-list reply: collection, enrolment reading and clearing managers all
    // start from the list, so none reaches its per-user commands and command 17 never runs.
    inject("garbage:command=21");
    auto op = connectFast();
    EXPECT_EQ(op->ReadLogsInRange(at(1, 0, 0), at(2, 23, 59)), 0);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_FALSE(op->ReadEnrollments());
    EXPECT_TRUE(fingers.rows.isEmpty());
    EXPECT_FALSE(op->ClearManagers());
    EXPECT_EQ(executed(17), 0);
    EXPECT_FALSE(log.find(QStringLiteral("读取用户列表失败")).isEmpty());
}

TEST_F(M6Faults, ALineDroppedDuringAnEnrolmentReadStoresNoTemplate)
{
    // The line goes dead after four template reads (command 6), yet the finger store must still
    // hold no row.
    inject("drop:command=6,after=4");
    auto op = connectFast();
    EXPECT_FALSE(op->ReadEnrollments());
    EXPECT_TRUE(fingers.rows.isEmpty()) << "the four templates read before the drop are not kept either";
    EXPECT_EQ(log.find(QStringLiteral("读取指纹未完成")).size(), 1);
}

TEST_F(M6Faults, AFingerStoreThatCannotWriteGivesFalse)
{
    // The finger store fails its next write while the line stays healthy, so the failure comes
    // from storage alone.
    fingers.failNext = true;
    auto op = connectFast();
    EXPECT_FALSE(op->ReadEnrollments());
    EXPECT_EQ(log.find(QStringLiteral("指纹未能保存")).size(), 1);
}

TEST_F(M6Faults, ALineDroppedDuringAnEnrolmentWriteGivesFalse)
{
    // Finger rows for 201 and 202, so both entries of the upload list have a template to write.
    fingers.rows.append({201, 1, std::nullopt, std::nullopt, std::nullopt, EmulatedM6::templateFor(201)});
    fingers.rows.append({202, 1, std::nullopt, std::nullopt, std::nullopt, EmulatedM6::templateFor(202)});
    inject("drop:command=20,after=1");
    auto op = connectFast();
    // A single failed write is enough to stop the upload.
    op->setMaxConsecutiveFailures(1);
    op->setUploadList({QStringLiteral("00000201"), QStringLiteral("00000202")});
    EXPECT_FALSE(op->WriteEnrollments());
    EXPECT_FALSE(log.find(QStringLiteral("写指纹失败")).isEmpty());
}

TEST_F(M6Faults, ARefusalIsAnAnswerNotALineFault)
{
    auto op = connectFast();
    // Enrol number 999 is not on the device: the write fails, the channel records Refused, and the
    // line still carries a full day's read afterwards.
    EXPECT_FALSE(op->WriteUserName(999, QStringLiteral("nobody")));
    EXPECT_EQ(op->lib().lib().lastStatus(), Exchange::Status::Refused);
    // 8 users x 4 punches on 1 March, plus one, as every read's count here is one above the
    // records stored.
    EXPECT_EQ(op->ReadLogsInRange(at(1, 0, 0), at(1, 23, 59)), 8 * 4 + 1);
}

TEST_F(M6Faults, FaultTextsAreParsedOrRefused)
{
    // All six keys are set in one text; the bad texts cover an empty text, an unknown kind, a key
    // without a value, a non-numeric value and an unknown key.
    const auto f = Fault::parse(QStringLiteral("slow:machine=3,command=8,after=2,count=5,delay=250"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, Fault::Kind::Slow);
    EXPECT_EQ(f->machine, 3);
    EXPECT_EQ(f->command, 8);
    EXPECT_EQ(f->after, 2);
    EXPECT_EQ(f->count, 5);
    EXPECT_EQ(f->delayMs, 250);
    for (const char* bad : {"", "thunder", "slow:delay", "slow:delay=x", "drop:colour=1"}) {
        QString error;
        EXPECT_FALSE(Fault::parse(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(M6Faults, ANewSessionThatStartsWithTheLastNumberGetsAFreshReply)
{
    // Machine 2 only supplies traffic between the two sessions on the shared line.
    emulator->addDevice(2);
    auto first = connectFast();
    ASSERT_TRUE(first->ClearLogs());
    ASSERT_EQ(executed(13), 1);
    const auto firstSession = first->lib().lib().session();
    const auto firstLast = first->lib().lib().lastSequence();
    withDevice(1, [](EmulatedM6& d) { d.generatePunches(QDate(2026, 3, 11), QDate(2026, 3, 11), 2); });

    // Other traffic on the line in between, as on a busy line.
    auto other = connectFast(2);
    // After 255 locks to machine 2, the test expects the second session's clear-logs to reuse the
    // first session's last sequence number.
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(other->LockDevice());

    // Only the session number differs, so the device must treat it as a new request rather than
    // replay its remembered reply.
    first.reset();
    auto second = connectFast();
    EXPECT_TRUE(second->ClearLogs());
    EXPECT_EQ(second->lib().lib().lastSequence(), firstLast) << "the same number as the first session's last";
    EXPECT_NE(second->lib().lib().session(), firstSession);
    EXPECT_EQ(executed(13), 2) << "the second clear-logs is carried out, not answered from memory";
    // The punches added after the first clear are gone, so the second clear really ran.
    withDevice(1, [](EmulatedM6& d) { EXPECT_EQ(d.punchCount(), 0); });
}

TEST_F(M6Faults, TheDeviceAnswersFromMemoryOnlyWithinTheSessionAndTheWindow)
{
    // Drives an EmulatedM6 directly, without a line. A repetition in the same session within
    // kReplyMemoryMs is answered from memory; a new session, or a memory window of 0, makes the
    // device carry the command out again.
    EmulatedM6 device(1);
    device.addUsers(1, 0, 1);
    Frame clear;
    clear.machine = 1;
    clear.command = 13;
    clear.session = 7;
    clear.sequence = 1;
    const struct {
        const char* what;
        std::uint32_t session;
        int memoryMs;
        int executed; // clear-logs carried out so far
    } steps[] = {
        {"first request", 7, EmulatedM6::kReplyMemoryMs, 1},
        {"repetition", 7, EmulatedM6::kReplyMemoryMs, 1},
        {"same number, another session", 8, EmulatedM6::kReplyMemoryMs, 2},
        {"repetition after the device forgot", 8, 0, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        device.setReplyMemoryMs(step.memoryMs);
        clear.session = step.session;
        const Frame reply = device.handle(clear);
        EXPECT_EQ(reply.kind, FrameKind::Reply);
        EXPECT_EQ(reply.session, step.session);
        EXPECT_EQ(device.commandCounts().value(13), step.executed);
    }
}

TEST_F(M6Faults, PerUserCommandsGiveUpOnADeadLineWithinTheBound)
{
    // Every user is a manager, has a template in Finger and a name to write.
    withDevice(1, [](EmulatedM6& d) {
        // Each of 201 to 208 is passed back to addUser with manager set.
        for (std::uint32_t e = 201; e <= 208; ++e) {
            auto u = d.users().value(e);
            u.manager = true;
            d.addUser(u);
        }
    });
    QStringList upload;
    // Each user gets a Finger row and a directory name and joins the upload list, so every
    // per-user loop has eight users to work through.
    for (int e = 201; e <= 208; ++e) {
        fingers.rows.append(
            {e, 1, std::nullopt, std::nullopt, std::nullopt, EmulatedM6::templateFor(std::uint32_t(e))});
        directory.names.insert(enrollText(e), QStringLiteral("员工%1").arg(e));
        upload << enrollText(e);
    }
    const struct {
        const char* what;
        const char* fault; // the line goes dead after two commands of the loop
        int requestsBefore; // requests of the operation before its per-user loop
        std::function<bool(m6::TMacOperFP&)> run;
        const char* logged;
    } cases[] = {
        {"read users", "drop:command=6,after=2", 1,
            [](m6::TMacOperFP& op) {
                QStringList lines;
                op.ReadUsers(lines);
                EXPECT_EQ(lines.size(), 2) << "the users read before the line went dead";
                return op.lastReadComplete();
            },
            "读取用户未完成"},
        {"write names", "drop:command=14,after=2", 8, [](m6::TMacOperFP& op) { return op.WriteEnrollments(); },
            "写姓名失败"},
        {"clear managers", "drop:command=17,after=2", 1, [](m6::TMacOperFP& op) { return op.ClearManagers(); },
            "取消管理员失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emulator->clearFaults();
        log.entries.clear();
        inject(c.fault);
        auto op = connectFast();
        // 200 ms per attempt keeps three failures of three attempts each short.
        op->setTiming(quick(200));
        op->setMaxConsecutiveFailures(3);
        op->setUploadList(upload);
        const int before = emulator->framesReceived();
        EXPECT_FALSE(c.run(*op));
        // Two good commands, then three failed ones of three attempts each;
        // not 6 x 3 attempts for the users left.
        EXPECT_EQ(emulator->framesReceived() - before, c.requestsBefore + 2 + 3 * 3);
        EXPECT_EQ(log.find(QString::fromUtf8(c.logged)).size(), 1);
    }
}
