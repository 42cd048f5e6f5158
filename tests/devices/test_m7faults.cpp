// Injected line faults on M7 devices: operations answer false (or the
// invalid time), the operation log says what happened, nothing is
// half-stored, and logs stay new until they are stored.

#include "m7fixture.h"

#include "devices/logline.h"
#include "devices/m7/sb100protocol.h"

using namespace horalog::devices;
using horalog::clock::EmulatedM7;
using horalog::clock::Fault;

namespace {

// Machine 1 holds six users from 101 with two managers, and four punches a day over five days.
// That is 6 × 5 × 4 = 120 new punches, the figure the collection tests rely on.
class M7Faults : public M7Line {
protected:
    void SetUp() override
    {
        addM7(1, 6, 2, 101);
        m7(1, [](EmulatedM7& d) { d.generatePunches(QDate(2026, 3, 1), QDate(2026, 3, 5), 4); });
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

    std::unique_ptr<m7::TMacOperSB100> connectFast(int kind = kSerialLine)
    {
        // Connects like the fixture does, then shortens reply timeouts and retries for that object
        // only.
        auto op = connect(1, kind);
        op->setTiming(quick());
        return op;
    }

    void inject(const QString& text)
    {
        QString error;
        const auto f = Fault::parse(text, &error);
        // A spec that does not parse fails the test here and returns early. No fault is then
        // added.
        ASSERT_TRUE(f) << error.toStdString();
        emulator->addFault(*f);
    }

    int newOnDevice()
    {
        int n = 0;
        m7(1, [&](EmulatedM7& d) { n = d.newPunchCount(); });
        return n;
    }
};

// Builds a fault spec such as "slow:command=<number>,delay=400". The rest text is appended after
// the command number unchanged.
QString command(const char* kind, int cmd, const char* rest = "")
{
    return QStringLiteral("%1:command=%2%3").arg(QLatin1String(kind)).arg(cmd).arg(QLatin1String(rest));
}

} // namespace

TEST_F(M7Faults, ADeviceThatNeverAnswersProperlyGivesFalseOrTheInvalidTime)
{
    for (const char* kind : {"silence", "garbage", "checksum"}) {
        for (int kindOfLink : {int(kSerialLine), int(kNetwork)}) {
            SCOPED_TRACE(std::string(kind) + (kindOfLink == kNetwork ? " network" : " serial"));
            // Faults from the previous kind and link are cleared before the next three are
            // injected.
            emulator->clearFaults();
            // Only get-time, status and bells are faulted. Lock and unlock below stay healthy.
            inject(command(kind, m7::cmd::kGetTime));
            inject(command(kind, m7::cmd::kStatus));
            inject(command(kind, m7::cmd::kGetBells));
            auto op = connectFast(kindOfLink);
            EXPECT_FALSE(op->GetDeviceTime().isValid());
            QStringList lines{QStringLiteral("kept")};
            EXPECT_FALSE(op->GetDeviceStatus(lines));
            // A failed status read leaves the caller's list exactly as it was. Nothing is
            // appended.
            EXPECT_EQ(lines, QStringList{QStringLiteral("kept")}) << "no half status";
            int count = -1;
            QStringList bells{QStringLiteral("kept")};
            EXPECT_FALSE(op->GetBellTimes(count, bells));
            EXPECT_EQ(bells, QStringList{QStringLiteral("kept")});
            EXPECT_TRUE(op->LockDevice()) << "other commands are not affected";
            EXPECT_TRUE(op->UnlockDevice());
            int code = 0;
            // After the successful unlock the last error is back to 0. It reflects the latest
            // call, not the earlier failures.
            op->control().GetLastError(code);
            EXPECT_EQ(code, 0);
        }
    }
}

TEST_F(M7Faults, ARepliesForAnotherMachineNumberAreIgnored)
{
    // Answering as machine 5 makes every reply look addressed to another machine. The object keeps
    // waiting until it times out.
    m7(1, [](EmulatedM7& d) { d.setAnswerAs(5); });
    auto op = connectFast();
    // 200 ms with one retry keeps the three expected time-outs short.
    op->setTiming(quick(200, 1));
    EXPECT_FALSE(op->GetDeviceTime().isValid());
    QStringList lines;
    EXPECT_FALSE(op->GetDeviceStatus(lines));
    EXPECT_FALSE(op->ClearLogs());
    EXPECT_EQ(op->machineNumber(), 1) << "the object keeps its own machine number";
    int code = 0;
    op->control().GetLastError(code);
    EXPECT_EQ(code, -1) << "no reply";

    // -1 turns the impersonation off, and the next request is answered normally.
    m7(1, [](EmulatedM7& d) { d.setAnswerAs(-1); });
    EXPECT_TRUE(op->GetDeviceTime().isValid());
    EXPECT_EQ(op->machineNumber(), 1);
}

TEST_F(M7Faults, ATooSlowReplyFailsAndItsLateArrivalIsIgnored)
{
    // The 400 ms delay is far beyond the 100 ms timeout with no retries, so the first status read
    // fails. Its reply arrives late on the line.
    inject(command("slow", m7::cmd::kStatus, ",delay=400"));
    auto op = connect(1);
    op->setTiming(quick(100, 0));
    int value = 0;
    EXPECT_FALSE(op->control().GetDeviceStatus(1, 2, value));
    emulator->clearFaults();
    // With default timing, the next read must match its own reply and not take the stale one.
    // "2=6" is the status line that equals the fixture's six users.
    op->setTiming(Timing{});
    QStringList later;
    EXPECT_TRUE(op->GetDeviceStatus(later));
    EXPECT_EQ(later.value(1), QStringLiteral("2=6"));
}

TEST_F(M7Faults, ADamagedReplyIsRepeatedWithoutDoingTheWorkTwice)
{
    const char* faults[] = {"checksum", "garbage", "silence", "slow"};
    for (const char* kind : faults) {
        SCOPED_TRACE(kind);
        emulator->clearFaults();
        // For the damaging kinds, count=1 spoils only the first reply, so the retry succeeds. The
        // slow delay of 60 ms stays under the 400 ms timeout.
        inject(command(kind, m7::cmd::kWriteEnrollment, std::string_view(kind) == "slow" ? ",delay=60" : ",count=1"));
        const int before = executed(1, m7::cmd::kWriteEnrollment);
        int managementBefore = 0, managementAfter = 0;
        auto op = connectFast();
        op->control().GetDeviceStatus(1, 5, managementBefore);
        EXPECT_TRUE(op->WriteCard(101, 777));
        op->control().GetDeviceStatus(1, 5, managementAfter);
        // However the first reply went, the device performed the write once.
        EXPECT_EQ(executed(1, m7::cmd::kWriteEnrollment), before + 1) << "the repetition is answered from memory";
    }
}

TEST_F(M7Faults, ALineDroppedDuringCollectionStoresNothingAndKeepsTheLogsNew)
{
    // With batches of 10 and three failures allowed in a row, the read gives up. It stores nothing
    // and leaves all 120 punches new.
    inject(QStringLiteral("drop:command=%1,after=3").arg(core::kNextLogs));
    auto op = connectFast();
    op->logCursor().setBatchSize(10);
    op->setMaxConsecutiveFailures(3);
    op->setNewData(true);
    EXPECT_EQ(op->ReadAllLogs(), 0);
    EXPECT_FALSE(op->lastReadComplete());
    EXPECT_TRUE(sink.stored.isEmpty());
    EXPECT_EQ(newOnDevice(), 120);
    EXPECT_FALSE(log.find(QStringLiteral("连续 3 次读取失败")).isEmpty());

    // Healed, the next collection gets every log and then marks them.
    emulator->clearFaults();
    auto again = connectFast();
    again->setNewData(true);
    // 121 is one more than the 120 punches, now all marked collected.
    EXPECT_EQ(again->ReadAllLogs(), 121);
    EXPECT_EQ(newOnDevice(), 0);
}

TEST_F(M7Faults, AFailedRecordReadStoresNoneOfThatUsersRecords)
{
    // The listing is in enrol order: 101/0, 102/0, 102/1, 102/11, 103/0, ...
    // Its fourth read (102's card) goes unanswered in all three attempts.
    inject(command("silence", m7::cmd::kReadEnrollment, ",after=3,count=3"));
    auto op = connectFast();
    EXPECT_FALSE(op->ReadEnrollments());
    QSet<int> users;
    for (const FingerRow& r : std::as_const(fingers.rows))
        users.insert(r.EnrollNumber);
    // User 102 is missing entirely: all three of its records (backups 0, 1 and 11) are dropped, 12
    // − 3 = 9 rows.
    EXPECT_EQ(users, (QSet<int>{101, 103, 104, 105, 106}));
    EXPECT_EQ(fingers.rows.size(), 12 - 3);
    EXPECT_FALSE(log.find(QStringLiteral("1 个用户的登记数据读取失败")).isEmpty());
}

TEST_F(M7Faults, AnEnrolmentReadThatLosesTheLineStoresNothing)
{
    const QString faults[] = {
        QStringLiteral("drop:command=%1,after=5").arg(m7::cmd::kReadEnrollment),
        QStringLiteral("drop:command=%1").arg(m7::cmd::kListEnrollments),
    };
    for (const QString& f : faults) {
        SCOPED_TRACE(f.toStdString());
        emulator->clearFaults();
        inject(f);
        auto op = connectFast();
        // The first of these faults drops the line during the record reads and the second during
        // the listing. Either way, no row at all may reach the store.
        op->setMaxConsecutiveFailures(2);
        EXPECT_FALSE(op->ReadEnrollments());
        EXPECT_TRUE(fingers.rows.isEmpty());
        EXPECT_FALSE(log.find(QStringLiteral("读取指纹未完成")).isEmpty());
    }
}

TEST_F(M7Faults, WritesAndListingsStopOnADeadLine)
{
    auto reader = connectFast();
    // The first read fills the rows that the upload list below refers to.
    ASSERT_TRUE(reader->ReadEnrollments());
    inject(QStringLiteral("drop:command=%1,after=2").arg(m7::cmd::kWriteEnrollment));
    // The frame count before the write is kept, so that only the frames of the write are counted.
    const int framesBefore = emulator->framesReceived();
    auto op = connectFast();
    op->setMaxConsecutiveFailures(2);
    QStringList all;
    for (int e = 101; e <= 106; ++e)
        all.append(enrollText(e));
    op->setUploadList(all);
    EXPECT_FALSE(op->WriteEnrollments());
    // Lock, two writes, then two failed writes of three attempts each, and
    // the unlock's attempts: not one round of attempts per record.
    EXPECT_LE(emulator->framesReceived() - framesBefore, 1 + 2 + 2 * 3 + 3);
    EXPECT_FALSE(log.find(QStringLiteral("写入中止")).isEmpty());

    QStringList lines;
    // Once the line is dead, later calls fail at once as well: the user listing stays incomplete
    // and the maintenance calls answer false.
    op->ReadUsers(lines);
    EXPECT_FALSE(op->lastReadComplete());
    EXPECT_FALSE(op->ClearManagers());
    EXPECT_FALSE(op->DeleteUser(101));
}
