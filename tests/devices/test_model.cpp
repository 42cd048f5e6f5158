// Punch records, device rows, the factory and the common operations of the
// operation interface (driven through a scripted family).

#include "devices/logline.h"
#include "devices/m6/tmacoperfp.h"
#include "devices/macinfo.h"
#include "devices/macoperbase.h"
#include "devices/macoperfactory.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using namespace horalog::devices;

// Checks the 26-character punch record, the conversion of device list rows into connection values,
// the factory's lookup by model text and the M6 reply helpers. It then checks the log collection
// that TMacOperBase shares with the families. ScriptedOper replays a queue of enroll number and
// time pairs, throwing for an entry with an invalid time, or for every fetch when endless is set.
// The base class's range filter, failure limit, unlocking and storing can then be watched through
// the sink and the operation log. The counts returned by a collection include one empty
// placeholder entry along with the punches.
TEST(LogLine, FormatsTheTwentySixCharacterRecord)
{
    struct Case {
        int machine;
        QDateTime time;
        int enroll;
        QString expected;
    } cases[] = {
        {1, QDateTime(QDate(2009, 3, 5), QTime(8, 7)), 456, QStringLiteral("00120090305080700000000456")},
        {999, QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), 99999999,
            QStringLiteral("99920261231235959099999999")},
        {0, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 0, QStringLiteral("00020260101000000000000000")},
        // What cannot be written in 26 characters is not written at all.
        {1000, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 1, QString()},
        {1, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 100000000, QString()},
        {1, QDateTime(), 1, QString()},
    };
    // Each record is three machine digits, fourteen date-time digits and nine enroll digits, as in
    // 001 + 20090305080700 + 000000456. Parsing the result must give the inputs back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Machine 1000, enroll number 100000000 and an invalid time each give an empty string
        // rather than a cut record.
        EXPECT_EQ(formatLogLine(c.machine, c.time, c.enroll), c.expected);
        if (!c.expected.isEmpty()) {
            const auto rec = parseLogLine(c.expected);
            ASSERT_TRUE(rec);
            EXPECT_EQ(rec->machine, c.machine);
            EXPECT_EQ(rec->dateTime(), c.time);
            EXPECT_EQ(rec->enrollNumber, c.enroll);
        }
    }
}

TEST(LogLine, RejectsWhatIsNotARecord)
{
    const QString bad[] = {
        QString(),
        QStringLiteral("0012009030508070000000045"), // 25 characters
        QStringLiteral("001200903050807000000004567"), // 27
        QStringLiteral("00120090305080700000000x56"),
        QStringLiteral("00120091305080700000000456"), // month 13
        QStringLiteral("00120090305250700000000456"), // hour 25
        QStringLiteral("-0120090305080700000000456"),
    };
    for (const QString& line : bad) {
        QString error;
        // Each bad line must fail and must also fill the error text.
        EXPECT_FALSE(parseLogLine(line, &error)) << line.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DeviceRow, NumbersThatAreNotNumbersGetTheirDefaults)
{
    // Text that is not a number falls back to 38400 baud, port 0 and password 0. Spaces around a
    // number are accepted.
    EXPECT_EQ(deviceBaudFromText(QStringLiteral("abc")), 38400);
    EXPECT_EQ(deviceBaudFromText(QStringLiteral("9600")), 9600);
    EXPECT_EQ(devicePortFromText(QStringLiteral("COM3")), 0);
    EXPECT_EQ(devicePortFromText(QStringLiteral(" 3 ")), 3);
    EXPECT_EQ(devicePasswordFromText(QString()), 0);
}

TEST(DeviceRow, ConnectionValuesTravelFromTheListEntry)
{
    TMacRec rec;
    rec.MachineNumber = 7;
    rec.Model = QStringLiteral("M6");
    rec.KindText = QStringLiteral("R");
    rec.ConnectionKind = kSerialLine;
    rec.Port = 2;
    rec.Address = QStringLiteral("clock.example");
    rec.BaudRate = 9600;
    rec.Password = 55;
    rec.AddressIsDomain = true;
    rec.Location = QStringLiteral("大门");
    // macInfoFromRec copies the connection values but not KindText, Location or Name.
    const TMacInfo info = macInfoFromRec(rec);
    EXPECT_EQ(info.MachineNumber, 7);
    EXPECT_EQ(info.Model, QStringLiteral("M6"));
    EXPECT_EQ(info.ConnectionKind, kSerialLine);
    EXPECT_EQ(info.Port, 2);
    EXPECT_EQ(info.Address, QStringLiteral("clock.example"));
    EXPECT_TRUE(info.AddressIsDomain);
    EXPECT_EQ(info.BaudRate, 9600);
    EXPECT_EQ(info.Password, 55);
    EXPECT_TRUE(info.KindText.isEmpty()) << "kind text travels only through the current device";
    EXPECT_TRUE(info.Location.isEmpty());
    EXPECT_TRUE(info.Name.isEmpty());
    // The list's root entry is not a device and carries its label in Address.
    EXPECT_EQ(makeRootEntry().Address, QStringLiteral("所有设备"));
    EXPECT_FALSE(makeRootEntry().IsDevice);
}

TEST(DeviceRow, LoadsIntoAListEntryWithItsOperationObject)
{
    // Registering M6 lets loadEntry build an operation object for the row.
    m6::RegisterFamily();
    DeviceRowTexts row;
    row.DEVIID = QStringLiteral("12");
    row.DEVTYP = QStringLiteral("M6");
    row.DEVCOM = QStringLiteral("R");
    row.COMTYP = QStringLiteral("1");
    row.DEVPK2 = QStringLiteral("x");
    row.DEVIIP = QStringLiteral("clock.example");
    row.FLAG = QStringLiteral("-1");
    row.DEVBAU = QString();
    row.DEVPAS = QStringLiteral("77");
    row.DEVLOC = QStringLiteral("仓库");
    // DEVPK2 "x" gives port 0, an empty DEVBAU gives 38400, and FLAG -1 marks the address as a
    // domain name. The entry starts offline.
    const TMacRec rec = MacOperFactory::loadEntry(row);
    EXPECT_EQ(rec.MachineNumber, 12);
    EXPECT_EQ(rec.ConnectionKind, kSerialLine);
    EXPECT_EQ(rec.Port, 0);
    EXPECT_EQ(rec.BaudRate, 38400);
    EXPECT_EQ(rec.Password, 77);
    EXPECT_TRUE(rec.AddressIsDomain);
    EXPECT_TRUE(rec.IsDevice);
    EXPECT_FALSE(rec.Online);
    EXPECT_EQ(rec.Location, QStringLiteral("仓库"));
    ASSERT_TRUE(rec.Oper);
    EXPECT_EQ(rec.Oper->machineNumber(), 12);

    // An unregistered model still gives an entry but no operation object, and FLAG 0 clears the
    // domain mark.
    row.DEVTYP = QStringLiteral("Z1");
    row.FLAG = QStringLiteral("0");
    const TMacRec unknown = MacOperFactory::loadEntry(row);
    EXPECT_FALSE(unknown.Oper) << "listed, but never connectable";
    EXPECT_FALSE(unknown.AddressIsDomain);
}

TEST(MacOperFactory, ChoosesTheFamilyByExactModelText)
{
    m6::RegisterFamily();
    const struct {
        const char* model;
        bool made;
    } cases[] = {{"M6", true}, {"m6", false}, {"M6 ", false}, {"X1", false}, {"", false}};
    // Only the exact text M6 makes an object: another case, a trailing space and empty text all
    // give none.
    for (const auto& c : cases) {
        TMacInfo info;
        info.Model = QString::fromLatin1(c.model);
        info.ConnectionKind = kSerialLine;
        EXPECT_EQ(MacOperFactory::create(info) != nullptr, c.made) << c.model;
    }
}

TEST(M6Reply, ValueOfAKey)
{
    const QString status
        = QStringLiteral("实际注册管理员人数=2,实际注册总人数=10,考勤记录件数=300,日期=261213,时间=193005");
    const struct {
        QString key;
        QString text;
        QString value;
    } cases[] = {
        {QStringLiteral("实际注册管理员人数"), status, QStringLiteral("2")},
        {QStringLiteral("实际注册总人数"), status, QStringLiteral("10")},
        {QStringLiteral("时间"), status, QStringLiteral("193005")},
        {QStringLiteral("缺少"), status, QStringLiteral("2")}, // a missing key gives the first value
        {QStringLiteral("a"), QStringLiteral("x,a=1"), QStringLiteral("1")},
        {QStringLiteral("a"), QStringLiteral("a=1"), QStringLiteral("1")},
        {QStringLiteral("a"), QStringLiteral("a,b=2,c=3"), QStringLiteral("2,c=3")}, // comma before "=": to the end
        {QStringLiteral("a"), QStringLiteral("no pairs"), QString()},
        // "姓名" inside "是否有姓名" is found first.
        {QStringLiteral("姓名"), QStringLiteral("是否有姓名=1,姓名=张三"), QStringLiteral("1")},
    };
    // The table pins the helper's behaviour as it is: a key that is absent yields the first value,
    // and a key that appears inside a longer key matches there first.
    for (const auto& c : cases)
        EXPECT_EQ(m6::replyValue(c.key, c.text), c.value) << c.key.toStdString() << " in " << c.text.toStdString();
}

TEST(M6Reply, NamesArePaddedAndCutToEightCharacters)
{
    // Names are padded with spaces to eight characters or cut to eight, and empty text gives eight
    // spaces.
    EXPECT_EQ(m6::nameField(QStringLiteral("张三")), QStringLiteral("张三      "));
    EXPECT_EQ(m6::nameField(QStringLiteral("ABCDEFGHIJ")), QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(m6::nameField(QString()), QStringLiteral("        "));
}

namespace {

// A family whose device delivers a scripted list of logs; an entry without a
// time stands for a fetch that raises.
class ScriptedOper : public TMacOperBase {
public:
    using TMacOperBase::TMacOperBase;
    // The pairs are enroll number and time, handed out front first. An entry with an invalid time
    // makes its fetch throw.
    std::deque<std::pair<int, QDateTime>> script;
    bool prepareResult = true;
    bool endless = false; // every fetch raises, for ever
    int fetches = 0;
    int unlocks = 0;
    QString opened;

    bool LockDevice() override { return true; }
    bool OpenSerial() override
    {
        opened = QStringLiteral("serial");
        return true;
    }
    bool OpenNetwork() override
    {
        opened = QStringLiteral("network");
        return true;
    }
    bool OpenUsb() override
    {
        opened = QStringLiteral("usb");
        return true;
    }
    bool PrepareLogRead() override
    {
        // Sets the base class's expected count to the number of queued entries, whatever
        // prepareResult says.
        m_expectedCount = int(script.size());
        return prepareResult;
    }
    // Returns false once the script is empty, which ends the collection normally. A throw stands
    // for a failed fetch.
    bool ReadNextLog(int& enroll, QDateTime& time) override
    {
        ++fetches;
        if (endless)
            throw std::runtime_error("line noise");
        if (script.empty())
            return false;
        auto [e, t] = script.front();
        script.pop_front();
        if (!t.isValid())
            throw std::runtime_error("bad log");
        enroll = e;
        time = t;
        return true;
    }
    void Disconnect() override { }
    bool UnlockDevice() override
    {
        ++unlocks;
        return true;
    }
    // The remaining overrides are not used by these tests and report failure or nothing.
    QDateTime GetDeviceTime() override { return {}; }
    bool SyncDeviceTime() override { return false; }
    bool ChangeMachineNumber(int) override { return false; }
    bool GetDeviceStatus(QStringList&) override { return false; }
    bool PowerOffDevice() override { return false; }
    bool WriteUserName(int, const QString&) override { return false; }
    bool DeleteUser(int) override { return false; }
    bool WriteCard(int, int) override { return false; }
    bool ClearManagers() override { return false; }
    bool InitializeDevice() override { return false; }
    bool ReadEnrollments() override { return false; }
    bool WriteEnrollments() override { return false; }
    bool ImportEnrollments() override { return false; }
    bool GetBellTimes(int&, QStringList&) override { return false; }
    bool SetBellTimes(int, const QStringList&) override { return false; }
    void ReadUsers(QStringList&) override { }
    bool ClearLogs() override { return false; }
    QString ResolveHostName(const QString&) override { return {}; }
};

class CommonOperations : public ::testing::Test {
protected:
    MemoryOperationLog log;
    MemoryPunchSink sink;
    // Only the log and the sink are set, and the other context slots are null.
    DeviceContext ctx{&log, &sink, nullptr, nullptr, nullptr};
    TMacInfo info = [] {
        TMacInfo i;
        i.MachineNumber = 1;
        i.Model = QStringLiteral("M9");
        i.ConnectionKind = kSerialLine;
        return i;
    }();
    // Builds times to the minute, with seconds zero.
    static QDateTime at(int day, int h, int m) { return QDateTime(QDate(2026, 3, day), QTime(h, m)); }
};

} // namespace

TEST_F(CommonOperations, RangeKeepsPunchesExactlyAtItsEnds)
{
    ScriptedOper op(info, ctx);
    op.script = {{1, at(4, 23, 59)}, {2, at(5, 0, 0)}, {3, at(6, 12, 0)}, {4, at(7, 23, 59)}, {5, at(8, 0, 0)}};
    // The range from day 5 00:00 to day 7 23:59 keeps punches 2, 3 and 4, including both ends. It
    // drops the punch one minute before and the one at the next midnight, so 3 punches plus the
    // placeholder give 4.
    const int n = op.ReadLogsInRange(at(5, 0, 0), at(7, 23, 59));
    EXPECT_EQ(n, 4) << "three punches plus the placeholder";
    EXPECT_EQ(sink.stored,
        (QStringList{
            formatLogLine(1, at(5, 0, 0), 2), formatLogLine(1, at(6, 12, 0), 3), formatLogLine(1, at(7, 23, 59), 4)}));
    EXPECT_EQ(op.logLines().first(), QString()) << "the list starts with the empty placeholder";
    ASSERT_EQ(log.entries.size(), 1);
    // One data entry of the collection type is written to the operation log.
    EXPECT_TRUE(log.entries[0].data);
    EXPECT_EQ(log.entries[0].type, QStringLiteral("数据采集"));
}

TEST_F(CommonOperations, CollectionWithoutPunchesSavesNothing)
{
    ScriptedOper op(info, ctx);
    // An empty script returns 0 and never calls the sink, and a failed PrepareLogRead also returns
    // 0.
    EXPECT_EQ(op.ReadAllLogs(), 0);
    EXPECT_EQ(sink.calls, 0);
    op.prepareResult = false;
    EXPECT_EQ(op.ReadAllLogs(), 0);
    EXPECT_EQ(op.unlocks, 2) << "the device is given back in every case";
}

TEST_F(CommonOperations, OnePunchGivesTwoEntries)
{
    ScriptedOper op(info, ctx);
    op.script = {{9, at(5, 8, 0)}};
    // One stored punch plus the placeholder makes 2, while punchCount counts only the punch.
    EXPECT_EQ(op.ReadAllLogs(), 2);
    EXPECT_EQ(op.punchCount(), 1);
}

TEST_F(CommonOperations, AnUnreadableLogIsSkippedAndReadingGoesOn)
{
    ScriptedOper op(info, ctx);
    // The throwing middle entry is skipped, leaving two punches plus the placeholder.
    op.script = {{1, at(5, 8, 0)}, {2, QDateTime()}, {3, at(5, 9, 0)}};
    EXPECT_EQ(op.ReadAllLogs(), 3);
}

TEST_F(CommonOperations, ADeadLineEndsTheCollectionAfterBoundedFailures)
{
    ScriptedOper op(info, ctx);
    op.endless = true;
    // Four failures in a row stop the collection after exactly four fetches, leave it marked
    // incomplete and log the limit.
    op.setMaxConsecutiveFailures(4);
    EXPECT_EQ(op.ReadAllLogs(), 0);
    EXPECT_EQ(op.fetches, 4);
    EXPECT_FALSE(op.lastReadComplete());
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(log.find(QStringLiteral("连续 4 次读取失败")).size(), 1);
}

TEST_F(CommonOperations, AStoreThatCannotWriteGivesZero)
{
    ScriptedOper op(info, ctx);
    op.script = {{1, at(5, 8, 0)}};
    // A failed store turns the whole result into 0 and logs the failure.
    sink.failNext = true;
    EXPECT_EQ(op.ReadAllLogs(), 0);
    EXPECT_EQ(log.find(QStringLiteral("未能保存")).size(), 1);
}

TEST_F(CommonOperations, ConnectOpensTheLinkOfItsKind)
{
    const struct {
        int kind;
        bool ok;
        const char* opened;
    } cases[] = {{kSerialLine, true, "serial"}, {kNetwork, true, "network"}, {kUsb, true, "usb"}, {0, false, ""},
        {4, false, ""}};
    // Kinds 0 and 4 are none of serial, network or USB, so Connect returns false and opens
    // nothing.
    for (const auto& c : cases) {
        TMacInfo i = info;
        i.ConnectionKind = c.kind;
        ScriptedOper op(i, ctx);
        EXPECT_EQ(op.Connect(), c.ok) << c.kind;
        EXPECT_EQ(op.opened, QString::fromLatin1(c.opened));
        EXPECT_TRUE(op.IsConnected());
    }
}
