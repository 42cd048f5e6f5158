// Injected line faults: every operation answers false, the operation log says
// what happened, and nothing is half-stored.

#include "m6fixture.h"

using namespace horalog::devices;
using horalog::clock::EmulatedM6;
using horalog::clock::Fault;

namespace {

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
        auto op = connect(machine);
        op->setTiming(quick());
        return op;
    }

    void inject(const char* faultText)
    {
        QString error;
        const auto f = Fault::parse(QString::fromLatin1(faultText), &error);
        ASSERT_TRUE(f) << error.toStdString();
        emulator->addFault(*f);
    }

    int executed(int command)
    {
        int n = 0;
        withDevice(1, [&](EmulatedM6& d) { n = d.commandCounts().value(command); });
        return n;
    }

    static QDateTime at(int d, int h, int m) { return QDateTime(QDate(2026, 3, d), QTime(h, m)); }
};

} // namespace

TEST_F(M6Faults, ADeviceThatNeverAnswersProperlyGivesFalse)
{
    const char* faults[] = {"silence:command=1", "garbage:command=1", "checksum:command=1"};
    for (const char* faultText : faults) {
        SCOPED_TRACE(faultText);
        emulator->clearFaults();
        inject(faultText);
        auto op = connectFast();
        QStringList lines;
        EXPECT_FALSE(op->GetDeviceStatus(lines));
        EXPECT_TRUE(lines.isEmpty());
        EXPECT_FALSE(op->GetDeviceTime().isValid());
        EXPECT_TRUE(op->LockDevice()) << "other commands are not affected";
    }
}

TEST_F(M6Faults, ATooSlowReplyFailsAndItsLateArrivalIsIgnored)
{
    // One attempt of 100 ms against a device that needs 400 ms.
    inject("slow:command=1,delay=400");
    auto op = connect(1);
    op->setTiming(quick(100, 0));
    QStringList lines;
    EXPECT_FALSE(op->GetDeviceStatus(lines));
    emulator->clearFaults();
    op->setTiming(Timing{});
    // The late reply reaches the next commands, which must not take it for
    // their own.
    EXPECT_TRUE(op->LockDevice());
    QStringList later;
    EXPECT_TRUE(op->GetDeviceStatus(later));
    EXPECT_EQ(later.size(), 3);
}

TEST_F(M6Faults, ADamagedReplyIsRepeatedWithoutDoingTheWorkTwice)
{
    const char* faults[] = {"checksum:command=13,count=1", "garbage:command=13,count=2", "silence:command=13,count=1",
        "slow:command=13,delay=60"};
    for (const char* faultText : faults) {
        SCOPED_TRACE(faultText);
        emulator->clearFaults();
        inject(faultText);
        const int before = executed(13);
        auto op = connectFast();
        EXPECT_TRUE(op->ClearLogs());
        EXPECT_EQ(executed(13), before + 1) << "the repetition is answered from the device's memory";
    }
}

TEST_F(M6Faults, ALineDroppedDuringCollectionStoresNothingAndStopsSoon)
{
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
    EXPECT_EQ(log.find(QStringLiteral("连续 3 次读取失败")).size(), 1);
    EXPECT_EQ(log.find(QStringLiteral("采集未完成")).size(), 1);
    EXPECT_FALSE(op->lastReadComplete());
}

TEST_F(M6Faults, OneLostDayMakesTheCollectionIncomplete)
{
    // Every attempt of the fourth read gets silence; the line itself is fine.
    inject("silence:command=8,after=3,count=3");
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
    inject("drop:command=6,after=4");
    auto op = connectFast();
    EXPECT_FALSE(op->ReadEnrollments());
    EXPECT_TRUE(fingers.rows.isEmpty()) << "the four templates read before the drop are not kept either";
    EXPECT_EQ(log.find(QStringLiteral("读取指纹未完成")).size(), 1);
}

TEST_F(M6Faults, AFingerStoreThatCannotWriteGivesFalse)
{
    fingers.failNext = true;
    auto op = connectFast();
    EXPECT_FALSE(op->ReadEnrollments());
    EXPECT_EQ(log.find(QStringLiteral("指纹未能保存")).size(), 1);
}

TEST_F(M6Faults, ALineDroppedDuringAnEnrolmentWriteGivesFalse)
{
    fingers.rows.append({201, 1, std::nullopt, std::nullopt, std::nullopt, EmulatedM6::templateFor(201)});
    fingers.rows.append({202, 1, std::nullopt, std::nullopt, std::nullopt, EmulatedM6::templateFor(202)});
    inject("drop:command=20,after=1");
    auto op = connectFast();
    op->setMaxConsecutiveFailures(1);
    op->setUploadList({QStringLiteral("00000201"), QStringLiteral("00000202")});
    EXPECT_FALSE(op->WriteEnrollments());
    EXPECT_FALSE(log.find(QStringLiteral("写指纹失败")).isEmpty());
}

TEST_F(M6Faults, ARefusalIsAnAnswerNotALineFault)
{
    auto op = connectFast();
    EXPECT_FALSE(op->WriteUserName(999, QStringLiteral("nobody")));
    EXPECT_EQ(op->lib().lib().lastStatus(), Exchange::Status::Refused);
    EXPECT_EQ(op->ReadLogsInRange(at(1, 0, 0), at(1, 23, 59)), 8 * 4 + 1);
}

TEST_F(M6Faults, FaultTextsAreParsedOrRefused)
{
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
