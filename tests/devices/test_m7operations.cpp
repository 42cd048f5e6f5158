// Every M7 operation against the clock emulator, over the serial line (a
// pseudo-terminal) and over the network link with its password; the shared
// line; templates between devices and families; bells; the export-file import.

#include "m7fixture.h"

#include "devices/logline.h"
#include "devices/m6/tmacoperfp.h"
#include "devices/m7/sb100protocol.h"
#include "devices/macoperfactory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

using namespace horalog::devices;
using horalog::clock::EmulatedM7;

namespace {

QDateTime at(int d, int h, int m)
{
    return QDateTime(QDate(2026, 3, d), QTime(h, m));
}

// Users 101-106, managers 101 and 102; 105 has no name. Their records
// (see EmulatedM7): fingerprints of all (backup 0) and of 102, 104, 106
// (backup 1); the password of 105; the cards of 102 and 105.
constexpr int kUsers = 6;
// From the comment above: six backup-0 fingerprints, three backup-1 fingerprints, one password and
// two cards: 6 + 3 + 1 + 2 = 12.
constexpr int kRecords = 12;

// Each test runs once over the serial pty and once over the network link. Machine 1 has six users
// over two days at four punches a day, 6 × 2 × 4 = 48 punches; machine 2 starts empty.
class M7Operations : public M7Line, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        addM7(1, kUsers, 2, 101);
        addM7(2);
        m7(1, [](EmulatedM7& d) { d.generatePunches(QDate(2026, 3, 1), QDate(2026, 3, 2), 4); });
        startLine();
    }

    // The test parameter picks the link kind for every connection a test opens.
    std::unique_ptr<m7::TMacOperSB100> open(int machine) { return connect(machine, GetParam()); }

    QMap<EmulatedM7::Key, EmulatedM7::Record> recordsOf(int machine)
    {
        QMap<EmulatedM7::Key, EmulatedM7::Record> r;
        m7(machine, [&](EmulatedM7& d) { r = d.records(); });
        return r;
    }
};

// The link kind is what names each instance, Serial or Network, in test output.
std::string kindName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == kNetwork ? "Network" : "Serial";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Links, M7Operations, ::testing::Values(int(kSerialLine), int(kNetwork)), kindName);

TEST_P(M7Operations, StatusCountsWhatTheDeviceHoldsAndGivesTheKeypadBack)
{
    auto op = open(1);
    QStringList lines{QStringLiteral("kept")};
    ASSERT_TRUE(op->GetDeviceStatus(lines));
    // Status lines are appended after the caller's own entries. The values match the fixture: two
    // managers, six users, nine fingerprints, one password and 48 punches.
    EXPECT_EQ(lines,
        QStringList({QStringLiteral("kept"), QStringLiteral("1=2"), QStringLiteral("2=6"), QStringLiteral("3=9"),
            QStringLiteral("4=1"), QStringLiteral("5=0"), QStringLiteral("6=48")}));
    bool enabled = false;
    m7(1, [&](EmulatedM7& d) { enabled = d.keypadEnabled(); });
    EXPECT_TRUE(enabled);
}

TEST_P(M7Operations, DeviceTimeIsReadWithoutSecondsAndSetToTheComputerClock)
{
    // The seconds set here (4) must not come back from the device time.
    m7(1, [](EmulatedM7& d) { d.setNow(QDateTime(QDate(2031, 7, 9), QTime(6, 5, 4))); });
    auto op = open(1);
    const QDateTime t = op->GetDeviceTime();
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.date(), QDate(2031, 7, 9));
    EXPECT_EQ(t.time().second(), 0);
    EXPECT_EQ(t.time().hour(), 6);
    ASSERT_TRUE(op->SyncDeviceTime());
    QDateTime device;
    m7(1, [&](EmulatedM7& d) { device = d.now(); });
    // Setting the time uses the computer clock, so only closeness within a minute is checked.
    EXPECT_LT(std::abs(device.secsTo(QDateTime::currentDateTime())), 60);
    bool enabled = false;
    m7(1, [&](EmulatedM7& d) { enabled = d.keypadEnabled(); });
    EXPECT_TRUE(enabled) << "GetDeviceTime gives the keypad back";
}

TEST_P(M7Operations, NewLogsAreMarkedCollectedOnlyOnceTheyAreStored)
{
    auto op = open(1);
    op->logCursor().setBatchSize(10);
    op->setNewData(true);
    // The sink refuses the next store. This shows the device's new marks are only set after a
    // successful store.
    sink.failNext = true;
    EXPECT_EQ(op->ReadAllLogs(), 0) << "the store failed";
    int fresh = 0;
    m7(1, [&](EmulatedM7& d) { fresh = d.newPunchCount(); });
    EXPECT_EQ(fresh, 48) << "nothing is lost from the new logs";

    // 49 is one more than the 48 punches, and expectedCount reports the 48 the device announced.
    EXPECT_EQ(op->ReadAllLogs(), 49);
    EXPECT_EQ(op->expectedCount(), 48);
    EXPECT_EQ(sink.stored.size(), 48);
    for (const QString& r : std::as_const(sink.stored)) {
        const auto rec = parseLogLine(r);
        ASSERT_TRUE(rec) << r.toStdString();
        EXPECT_EQ(rec->machine, 1);
        EXPECT_EQ(rec->time.second(), 0);
    }
    m7(1, [&](EmulatedM7& d) { fresh = d.newPunchCount(); });
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(op->ReadAllLogs(), 0) << "no new logs left";

    op->setNewData(false);
    sink.stored.clear();
    // Only all-logs mode reads punches that are already collected. One day of six users at four
    // punches gives 24, returned as 25.
    EXPECT_EQ(op->ReadLogsInRange(at(2, 0, 0), at(2, 23, 59)), 25) << "all logs, one day of them";
    EXPECT_EQ(op->machineNumber(), 1);
}

TEST_P(M7Operations, EnrolmentsGoByteForByteToASecondDeviceWithTheirNames)
{
    auto first = open(1);
    ASSERT_TRUE(first->ReadEnrollments());
    ASSERT_EQ(fingers.rows.size(), kRecords);
    const auto deviceRecords = recordsOf(1);
    for (const FingerRow& row : std::as_const(fingers.rows)) {
        // The trace key puts the backup number after the enrol number, so user 102's card (backup
        // 11) shows as 10211 and a row without a number ends in −1.
        SCOPED_TRACE(row.EnrollNumber * 100 + row.FingerNumber.value_or(-1));
        EXPECT_EQ(row.EMachineNumber, 1);
        EXPECT_EQ(row.Family, QStringLiteral("M7"));
        // Device records are keyed by enrol number and backup number, the same pair every finger
        // row carries.
        const auto& rec = deviceRecords.value({std::uint32_t(row.EnrollNumber), *row.FingerNumber});
        EXPECT_EQ(row.Privilige, rec.privilege);
        // Backups from kPasswordBackup up carry a password or card number in Password and have no
        // template text.
        if (*row.FingerNumber >= m7::kPasswordBackup) {
            EXPECT_EQ(row.Password, rec.password);
            EXPECT_TRUE(row.FPdata.isEmpty());
        } else {
            // A fingerprint row holds fixed-size template text that must decode back to the
            // device's exact words.
            ASSERT_EQ(row.FPdata.size(), m7::kTemplateTextSize);
            EXPECT_TRUE(m7::isTemplateText(row.FPdata));
            const auto words = m7::templateFromText(QString::fromLatin1(row.FPdata));
            EXPECT_TRUE(std::equal(rec.words.begin(), rec.words.end(), words.begin()));
        }
    }
    // The listing starts with user 101, so the first stored row is 101's.
    EXPECT_EQ(fingers.rows[0].Privilige, 1) << "101 is a manager";

    // Names for the upload come from the directory, keyed by the eight-digit card text. They
    // replace names that device 1 held, and give 105 a name it lacked.
    directory.names.insert(QStringLiteral("00000101"), QStringLiteral("周杰"));
    directory.names.insert(QStringLiteral("00000105"), QStringLiteral("Maria Lopez, Jr."));
    auto second = open(2);
    QStringList all;
    for (int e = 101; e <= 106; ++e)
        all.append(enrollText(e));
    second->setUploadList(all);
    ASSERT_TRUE(second->WriteEnrollments());
    EXPECT_EQ(recordsOf(2), deviceRecords) << "templates, privileges, passwords and cards alike";
    m7(2, [](EmulatedM7& d) {
        EXPECT_EQ(d.nameOf(101), QStringLiteral("周杰"));
        EXPECT_EQ(d.nameOf(105), QStringLiteral("Maria Lopez, Jr."));
        EXPECT_TRUE(d.keypadEnabled());
    });

    // Read back from the second device: the same text, byte for byte.
    ASSERT_TRUE(second->ReadEnrollments());
    // Reading the second device appends 12 more rows after the first 12 instead of replacing them.
    ASSERT_EQ(fingers.rows.size(), 2 * kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const FingerRow& a = fingers.rows[i];
        // Each row of the first device is matched in the second half by enrol and backup number,
        // since the order need not be the same.
        const auto b = std::find_if(fingers.rows.cbegin() + kRecords, fingers.rows.cend(),
            [&](const FingerRow& r) { return r.EnrollNumber == a.EnrollNumber && r.FingerNumber == a.FingerNumber; });
        ASSERT_NE(b, fingers.rows.cend());
        EXPECT_EQ(b->EMachineNumber, 2);
        EXPECT_EQ(b->FPdata, a.FPdata);
        EXPECT_EQ(b->Password, a.Password);
    }

    QStringList users;
    second->ReadUsers(users);
    // The name is the last field of a user line, so its comma stays as it is.
    EXPECT_TRUE(users.contains(QStringLiteral("2,105,0,0,Maria Lopez, Jr.")));
}

TEST_P(M7Operations, TemplatesOfOtherFamiliesAreRefusedCardsAndPasswordsGo)
{
    // The block is 1024 bytes and is not in the M7 template text form.
    QByteArray m6Block(1024, '\0');
    for (int i = 0; i < m6Block.size(); ++i)
        m6Block[i] = char(i * 7 + 3);
    const QByteArray m7Text = m7::templateToText(EmulatedM7::templateWordsFor(301, 0)).toLatin1();
    // A damaged text of this family: the groups before the damage, zeros after.
    QByteArray damaged = m7Text;
    // The damage lands at offset 29. The checks below expect the three words before it to survive
    // and the rest to be zeros.
    damaged[9 * 3 + 2] = 'x';
    fingers.rows = {
        {300, 5, 0, 0, std::nullopt, m6Block, QStringLiteral("M6")}, // an M6 template
        {300, 5, 11, 0, 4711, {}, QStringLiteral("M6")}, // its card
        {301, 5, 0, 0, std::nullopt, m6Block, QString()}, // of unknown origin, not this form
        {301, 1, 1, 0, std::nullopt, m7Text, QString()}, // of unknown origin, this form
        {302, 1, 0, 1, std::nullopt, damaged, QStringLiteral("M7")},
        {303, 9, 0, 0, std::nullopt, m7Text, QStringLiteral("M9")}, // another family's row
        {303, 9, 10, 0, 8080, {}, QStringLiteral("M9")}, // its password
    };
    auto op = open(2);
    op->setUploadList({enrollText(300), enrollText(301), enrollText(302), enrollText(303)});
    // The call succeeds because some records were written. When nothing at all can be written, it
    // answers false.
    EXPECT_TRUE(op->WriteEnrollments());
    const auto r = recordsOf(2);
    QList<EmulatedM7::Key> keys = r.keys();
    // Refused are 300/0 (an M6 row), 301/0 (no family and not this form) and 303/0 (family M9,
    // even though its text has this form). That makes the three logged below; cards, passwords and
    // valid M7 text all go.
    EXPECT_EQ(keys, (QList<EmulatedM7::Key>{{300, 11}, {301, 1}, {302, 0}, {303, 10}}));
    EXPECT_EQ(r.value({300, 11}).password, 4711);
    EXPECT_EQ(r.value({303, 10}).password, 8080);
    const auto expectedWords = EmulatedM7::templateWordsFor(301, 0);
    EXPECT_EQ(r.value({301, 1}).words, expectedWords);
    const auto& d = r.value({302, 0}).words;
    ASSERT_EQ(d.size(), std::size_t(m7::kTemplateWords));
    EXPECT_TRUE(std::equal(d.begin(), d.begin() + 3, expectedWords.begin()));
    EXPECT_TRUE(std::all_of(d.begin() + 3, d.end(), [](std::int32_t w) { return w == 0; }));
    EXPECT_EQ(r.value({302, 0}).privilege, 1);
    EXPECT_FALSE(log.find(QStringLiteral("3 个指纹模板由其他型号的考勤机读取")).isEmpty());
}

TEST_P(M7Operations, UsersAreListedWithTheirCardsAndNames)
{
    auto op = open(1);
    // Unlike the status read, the user listing replaces what the list held.
    QStringList lines{QStringLiteral("old")};
    op->ReadUsers(lines);
    EXPECT_TRUE(op->lastReadComplete());
    // Each line gives machine, enrol number, backup, card number and name. There is one line per
    // user at backup 0 and one per card, 6 + 2 = 8; backup-1 fingerprints and passwords are not
    // listed.
    EXPECT_EQ(lines,
        QStringList({QStringLiteral("1,101,0,0,张伟"), QStringLiteral("1,102,0,0,王芳"),
            QStringLiteral("1,102,11,9000102,王芳"), QStringLiteral("1,103,0,0,李娜"), QStringLiteral("1,104,0,0,刘洋"),
            QStringLiteral("1,105,0,0,"), QStringLiteral("1,105,11,9000105,"), QStringLiteral("1,106,0,0,杨磊")}));
}

TEST_P(M7Operations, UserAndDeviceMaintenance)
{
    auto op = open(1);
    // DeleteUser takes every backup number: fingerprints, password, card.
    ASSERT_TRUE(op->DeleteUser(105));
    auto r = recordsOf(1);
    // User 105 had backups 0, 10 and 11, so 12 − 3 = 9 records remain.
    EXPECT_EQ(r.size(), kRecords - 3);
    for (auto it = r.cbegin(); it != r.cend(); ++it)
        EXPECT_NE(it.key().first, 105u);
    EXPECT_TRUE(op->DeleteUser(999)) << "a user who is not there is gone already";

    ASSERT_TRUE(op->WriteCard(101, 4242));
    r = recordsOf(1);
    // The card is stored as the password of backup 11.
    EXPECT_EQ(r.value({101, 11}).password, 4242);

    // ClearManagers demotes and keeps every record.
    const int before = int(recordsOf(1).size());
    ASSERT_TRUE(op->ClearManagers());
    r = recordsOf(1);
    EXPECT_EQ(r.size(), before);
    for (const auto& rec : r)
        EXPECT_EQ(rec.privilege, 0);

    ASSERT_TRUE(op->WriteUserName(102, QStringLiteral("新名字")));
    m7(1, [](EmulatedM7& d) { EXPECT_EQ(d.nameOf(102), QStringLiteral("新名字")); });

    ASSERT_TRUE(op->ClearLogs());
    int punches = -1;
    m7(1, [&](EmulatedM7& d) { punches = d.punchCount(); });
    EXPECT_EQ(punches, 0);
    EXPECT_FALSE(recordsOf(1).isEmpty()) << "clearing logs keeps the users";

    // Initialising the device empties its records, whereas clearing logs above kept them.
    ASSERT_TRUE(op->InitializeDevice());
    EXPECT_TRUE(recordsOf(1).isEmpty());

    ASSERT_TRUE(op->PowerOffDevice());
    bool off = false;
    m7(1, [&](EmulatedM7& d) { off = d.poweredOff(); });
    EXPECT_TRUE(off);

    EXPECT_FALSE(op->OpenUsb()) << "a USB-attached M7 is registered as a serial port";
    EXPECT_FALSE(op->ImportEnrollments());
}

TEST_P(M7Operations, ANewMachineNumberIsTheDevicesAndTheObjectsFromThenOn)
{
    auto op = open(1);
    // After the change, both the emulator and the object use number 9. That is why the reconnect
    // below still reaches the same device.
    ASSERT_TRUE(op->ChangeMachineNumber(9));
    EXPECT_EQ(op->machineNumber(), 9);
    EXPECT_TRUE(emulator->hasDevice(Family::M7, 9));
    EXPECT_FALSE(emulator->hasDevice(Family::M7, 1));
    EXPECT_FALSE(op->ChangeMachineNumber(1000)) << "a punch record holds three digits";
    op->Disconnect();
    ASSERT_TRUE(op->Connect());
    QStringList lines;
    EXPECT_TRUE(op->GetDeviceStatus(lines));
    EXPECT_EQ(lines.value(1), QStringLiteral("2=6"));
}

TEST_P(M7Operations, BellTimesRoundTripAndBadLinesAreRefused)
{
    auto op = open(1);
    // Each line is three numeric fields: a first field of 0 or 1, then hour and minute. Hour 24,
    // minute 60, a first field of 2, two fields, a non-digit, and a list of 25 lines are all
    // refused.
    const QStringList bells{QStringLiteral("1,8,0"), QStringLiteral("0,12,30"), QStringLiteral("1,17,45")};
    ASSERT_TRUE(op->SetBellTimes(3, bells));
    int count = 0;
    QStringList lines{QStringLiteral("old")};
    ASSERT_TRUE(op->GetBellTimes(count, lines));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lines, bells);

    const QStringList bad[] = {
        {QStringLiteral("1,24,0")},
        {QStringLiteral("1,8,60")},
        {QStringLiteral("2,8,0")},
        {QStringLiteral("1,8")},
        {QStringLiteral("x,8,0")},
        QStringList(25, QStringLiteral("1,8,0")),
    };
    for (const QStringList& b : bad) {
        SCOPED_TRACE(b.join(QLatin1Char('|')).toStdString());
        EXPECT_FALSE(op->SetBellTimes(int(b.size()), b));
    }
    // A refused schedule is checked whole before anything is sent, so the earlier three bells stay
    // on the device.
    ASSERT_TRUE(op->GetBellTimes(count, lines));
    EXPECT_EQ(lines, bells) << "nothing of a refused schedule reached the device";
    // An empty schedule is accepted and clears every bell.
    ASSERT_TRUE(op->SetBellTimes(0, {}));
    ASSERT_TRUE(op->GetBellTimes(count, lines));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_P(M7Operations, AWrongPasswordOrAClosedLinkNeverConnects)
{
    if (GetParam() != kNetwork) {
        TMacInfo info = infoFor(1);
        // An unmapped port fails to open. Later calls on the unconnected object fail rather than
        // reach any device.
        info.Port = 99; // no such port mapped
        m7::TMacOperSB100 op(info, context());
        EXPECT_FALSE(op.Connect());
        EXPECT_FALSE(op.GetDeviceTime().isValid());
        return;
    }
    TMacInfo info = infoFor(1, kNetwork);
    // Over the network, a wrong password alone keeps the link from opening.
    info.Password = kPassword + 1;
    m7::TMacOperSB100 op(info, context());
    EXPECT_FALSE(op.Connect());
    EXPECT_FALSE(log.find(QStringLiteral("网络连接失败")).isEmpty());
    QStringList lines;
    EXPECT_FALSE(op.GetDeviceStatus(lines));
}

namespace {

// Machine 1 has three users from 11 and machine 2 two users from 21, with no managers and only the
// punches added below. That is two new punches on machine 1 and one on machine 2.
class M7Import : public M7Line {
protected:
    QTemporaryDir dir;

    void SetUp() override
    {
        addM7(1, 3, 0, 11);
        addM7(2, 2, 0, 21);
        m7(1, [](EmulatedM7& d) {
            d.addPunch(11, at(4, 8, 1));
            d.addPunch(12, at(4, 17, 59));
        });
        m7(2, [](EmulatedM7& d) { d.addPunch(21, at(5, 7, 30)); });
        startLine();
    }

    QString exportOf(std::initializer_list<int> machines, const QByteArray& extra = {})
    {
        const QString path = dir.filePath(QStringLiteral("export.txt"));
        // The old file goes first, because each device then writes into the same path. The
        // expected result holds the punches of both devices, so the second write does not replace
        // the first.
        QFile::remove(path);
        for (int m : machines)
            m7(m, [&](EmulatedM7& d) { EXPECT_TRUE(d.writeExportFile(path, true)); });
        // The extra text is appended raw, after the devices' own lines.
        if (!extra.isEmpty()) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::Append));
            f.write(extra);
        }
        return path;
    }
};

} // namespace

TEST_F(M7Import, TheExportFileOfSeveralDevicesIsImportedLinesWithInvalidDatesSkipped)
{
    const QString path = exportOf({1, 2},
        "4\t1\t11\tx\t0\t2026-02-30  08:00\r\n" // no such day
        "5\t1\t11\tx\t0\t2026-03-04  24:00\r\n" // no such hour
        "6\t1\t11\tx\t0\t2026-03-04 08:00\r\n" // one blank: the hour is not where it belongs
        "7\t1\t11\tx\t0\r\n" // five fields
        "8\tone\t11\tx\t0\t2026-03-04  08:00\r\n" // no machine number
        "9\t1\t123456789\tx\t0\t2026-03-04  08:00\r\n" // nine digits
        "\r\n"
        "10\t7\t77\t\t1\t2026-03-06  23:59\r\n");
    auto op = connect(1);
    op->setFileImport(true);
    op->setNewData(true);
    op->setImportFile(path);
    const int before = executed(1, m7::cmd::kEnableDevice);
    // Three device punches plus the one valid extra line for machine 7 give 4 punches, returned as
    // 5. The six damaged lines are skipped and counted in the log; the blank line is not counted
    // among them.
    EXPECT_EQ(op->ReadAllLogs(), 1 + 4);
    // Each stored line starts with the three-digit machine number, then date and time, and ends
    // with the enrol number.
    EXPECT_EQ(sink.stored,
        QStringList({QStringLiteral("00120260304080100000000011"), QStringLiteral("00120260304175900000000012"),
            QStringLiteral("00220260305073000000000021"), QStringLiteral("00720260306235900000000077")}));
    EXPECT_FALSE(log.find(QStringLiteral("6 行机号、登记号码、日期或时间无效")).isEmpty());
    int fresh = 0;
    m7(1, [&](EmulatedM7& d) { fresh = d.newPunchCount(); });
    EXPECT_EQ(fresh, 2) << "the device's own new logs are not marked by an import";
    // An import reads the file instead of the device. The device sees at most the one command that
    // gives the keypad back.
    EXPECT_LE(executed(1, m7::cmd::kEnableDevice) - before, 1) << "only the keypad is given back";
}

TEST_F(M7Import, NoFileOrAnEmptyFileImportsNothing)
{
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    // The temporary QFile is closed at the end of the statement, which leaves an empty file
    // behind.
    QFile(empty).open(QIODevice::WriteOnly);
    const struct {
        QString file;
        const char* logged;
    } cases[] = {
        {QString(), "未指定导入文件"},
        {empty, "导入文件无法读取"},
        {dir.filePath(QStringLiteral("missing.txt")), "导入文件无法读取"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        auto op = connect(1);
        op->setFileImport(true);
        op->setImportFile(c.file);
        // Each case logs why nothing was imported and counts no punch.
        EXPECT_LE(op->ReadAllLogs(), 1);
        EXPECT_EQ(op->punchCount(), 0);
        EXPECT_FALSE(log.find(QString::fromUtf8(c.logged)).isEmpty());
    }
    EXPECT_TRUE(sink.stored.isEmpty());
}

TEST_F(M7Import, AHeadingOnlyFileHoldsNoPunch)
{
    auto op = connect(1);
    // With no machines listed, exportOf only removes the file and returns its path. The heading is
    // then written alone.
    const QString path = exportOf({});
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("No\tMchn\tEnNo\tName\tMode\tDateTime\r\n");
    }
    op->setFileImport(true);
    op->setImportFile(path);
    // A file with just the heading reads successfully with zero punches, unlike the empty file
    // above, which cannot be read.
    EXPECT_TRUE(op->ReadLogs());
    EXPECT_EQ(op->punchCount(), 0);
}

// Several machines on one serial line: two M7 devices, and an M6 device with
// the same machine number as one of them; each answers its own requests only.
TEST_F(M7Line, SeveralMachinesShareOneLine)
{
    addM7(1, 4, 1, 1);
    addM7(3, 2, 0, 50);
    // This M6 device shares number 1 with the first M7 device. Requests are told apart by family
    // as well as number.
    emulator->addDevice(1); // M6 number 1
    emulator->withDevice(1, [](horalog::clock::EmulatedM6& d) { d.addUsers(5, 0, 500); });
    startLine();
    auto a = connect(1);
    auto b = connect(3);
    QStringList la, lb;
    ASSERT_TRUE(a->GetDeviceStatus(la));
    ASSERT_TRUE(b->GetDeviceStatus(lb));
    EXPECT_EQ(la.value(1), QStringLiteral("2=4"));
    EXPECT_EQ(lb.value(1), QStringLiteral("2=2"));
    QStringList ua, ub;
    a->ReadUsers(ua);
    b->ReadUsers(ub);
    EXPECT_EQ(ua.size(), 4 + 1) << "users 1-4, the card of 3";
    EXPECT_EQ(ub.size(), 2 + 1) << "users 50, 51, the card of 51";
    ASSERT_TRUE(a->ReadEnrollments());
    // These rows come from machine 1's read just above, and are written to machine 3 over the same
    // line.
    b->setUploadList({enrollText(1), enrollText(2)});
    ASSERT_TRUE(b->WriteEnrollments());
    QMap<EmulatedM7::Key, EmulatedM7::Record> onA, onB;
    m7(1, [&](EmulatedM7& d) { onA = d.records(); });
    m7(3, [&](EmulatedM7& d) { onB = d.records(); });
    EXPECT_EQ(onB.value({1, 0}), onA.value({1, 0}));
    EXPECT_EQ(onB.value({2, 1}), onA.value({2, 1}));
    int m6Users = 0;
    emulator->withDevice(1, [&](horalog::clock::EmulatedM6& d) { m6Users = int(d.users().size()); });
    EXPECT_EQ(m6Users, 5) << "the M6 device with the same number was not touched";
}

// Templates never cross between the M6 and M7 families: an M6 device's
// templates are not sent to an M7 device, while the M7 rows are.
TEST_F(M7Line, TemplatesReadByAnM6DeviceAreNotWrittenToAnM7Device)
{
    addM7(2);
    emulator->addDevice(4); // M6
    emulator->withDevice(4, [](horalog::clock::EmulatedM6& d) { d.addUsers(2, 0, 101); });
    startLine();
    TMacInfo m6info = infoFor(4);
    m6info.Model = QStringLiteral("M6");
    m6::TMacOperFP m6op(m6info, context());
    ASSERT_TRUE(m6op.Connect());
    ASSERT_TRUE(m6op.ReadEnrollments());
    ASSERT_EQ(fingers.rows.size(), 2);
    // Rows read here carry no family, so the test sets the one the database would give.
    for (FingerRow& r : fingers.rows)
        if (r.Family.isEmpty())
            r.Family = QStringLiteral("M6"); // as the data layer gives it from DEVTYP
    auto op = connect(2);
    op->setUploadList({enrollText(101), enrollText(102)});
    EXPECT_FALSE(op->WriteEnrollments()) << "nothing to write";
    int records = -1;
    m7(2, [&](EmulatedM7& d) { records = int(d.records().size()); });
    EXPECT_EQ(records, 0);
    EXPECT_FALSE(log.find(QStringLiteral("由其他型号的考勤机读取")).isEmpty());
    // Also without the family: an M6 block is not an M7 template text.
    for (FingerRow& r : fingers.rows)
        r.Family.clear();
    EXPECT_FALSE(op->WriteEnrollments());
    m7(2, [&](EmulatedM7& d) { records = int(d.records().size()); });
    EXPECT_EQ(records, 0);
}

// The horalog-clock program: M7 devices from its command line, served on its
// pseudo-terminal and TCP port, and the export file it writes.
TEST(M7ClockProcess, TheProgramServesM7DevicesAndWritesTheirExportFile)
{
    QTemporaryDir dir;
    const QString exportFile = dir.filePath(QStringLiteral("export.txt"));
    QProcess clock;
    clock.setProgram(QStringLiteral(HORALOG_CLOCK_EXE));
    // With --tcp 0, the port actually served is learned from the program's output.
    clock.setArguments({QStringLiteral("--machines"), QStringLiteral("M7:3,M7:4"), QStringLiteral("--users"),
        QStringLiteral("4"), QStringLiteral("--managers"), QStringLiteral("1"), QStringLiteral("--logs-from"),
        QStringLiteral("2026-03-01"), QStringLiteral("--logs-to"), QStringLiteral("2026-03-02"),
        QStringLiteral("--punches-per-day"), QStringLiteral("2"), QStringLiteral("--tcp"), QStringLiteral("0"),
        QStringLiteral("--password"), QStringLiteral("55"), QStringLiteral("--export"), exportFile});
    clock.start();
    ASSERT_TRUE(clock.waitForStarted(5000));
    QByteArray out;
    // Reading stops once two lines have arrived, or when five seconds pass with no new output.
    while (out.count('\n') < 2 && clock.waitForReadyRead(5000))
        out += clock.readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_GE(lines.size(), 2) << out.toStdString();
    // The first line is the pty path. The second carries the TCP port after its first colon.
    const QString pty = QString::fromLocal8Bit(lines[0]).trimmed();
    const int tcpPort = QString::fromLocal8Bit(lines[1]).section(QLatin1Char(':'), 1).toInt();
    ASSERT_GT(tcpPort, 0);
    // Port 17 is mapped to the program's pty, so the serial operation below opens it.
    PortNames::setSerialPortPath(17, pty);

    MemoryOperationLog log;
    MemoryPunchSink sink;
    TMacInfo net;
    net.MachineNumber = 3;
    net.Model = QStringLiteral("M7");
    net.ConnectionKind = kNetwork;
    net.Address = QStringLiteral("localhost"); // a name, resolved by the link
    net.Port = tcpPort;
    net.Password = 55;
    // Only the log and the punch sink are given; the other three context members stay null.
    m7::TMacOperSB100 overNetwork(net, {&log, &sink, nullptr, nullptr, nullptr});
    ASSERT_TRUE(overNetwork.Connect());
    QStringList users;
    overNetwork.ReadUsers(users);
    EXPECT_EQ(users.size(), 4 + 1) << users.join(QLatin1Char('|')).toStdString();
    // Four users over two days at two punches a day give 16 punches, returned as 17.
    EXPECT_EQ(overNetwork.ReadAllLogs(), 1 + 16);

    TMacInfo serial;
    serial.MachineNumber = 4;
    serial.Model = QStringLiteral("M7");
    serial.ConnectionKind = kSerialLine;
    serial.Port = 17;
    serial.BaudRate = 38400;
    m7::TMacOperSB100 overSerial(serial, {&log, &sink, nullptr, nullptr, nullptr});
    ASSERT_TRUE(overSerial.Connect());
    EXPECT_EQ(overSerial.ReadAllLogs(), 1 + 16);
    QStringList collected = sink.stored;

    // The export file holds the same punches of both devices.
    sink.stored.clear();
    overSerial.setFileImport(true);
    overSerial.setImportFile(exportFile);
    // The export holds both devices' 16 punches each, 32 in all. Both lists are sorted first,
    // because the file and the two collections need not list them in the same order.
    EXPECT_EQ(overSerial.ReadAllLogs(), 1 + 32);
    QStringList imported = sink.stored;
    collected.sort();
    imported.sort();
    EXPECT_EQ(imported, collected);

    clock.terminate();
    clock.waitForFinished(5000);
}

TEST(M7Factory, TheModelM7MakesTheSB100OperationsOverTheM7Family)
{
    // The family must be registered before the factory can build anything for model "M7".
    m7::RegisterFamily();
    TMacInfo info;
    info.MachineNumber = 3;
    info.Model = QStringLiteral("M7");
    const auto op = MacOperFactory::create(info);
    const auto* sb100 = dynamic_cast<m7::TMacOperSB100*>(op.get());
    ASSERT_NE(sb100, nullptr);
    // channel() is called through a non-const pointer, hence the cast.
    EXPECT_EQ(const_cast<m7::TMacOperSB100*>(sb100)->channel().family(), Family::M7);
    info.Model = QStringLiteral("m7");
    // Model names are matched exactly, so lowercase "m7" builds nothing.
    EXPECT_EQ(MacOperFactory::create(info), nullptr);
}

// The control on its own, with its own link: the success convention, the
// last error, and the template array of 460 elements.
TEST_F(M7Line, TheControlAnswersTrueOnSuccessAndKeepsTheLastError)
{
    addM7(1, 2, 0, 30);
    startLine();
    m7::TSB100BPC control;
    int code = -99;
    int value = 0;
    // Before any port is open, the call fails and the last error reads −4. GetLastError itself
    // still answers true.
    EXPECT_FALSE(control.GetDeviceStatus(1, 2, value)) << "not open";
    ASSERT_TRUE(control.GetLastError(code));
    EXPECT_EQ(code, -4);
    ASSERT_TRUE(control.OpenCommPort(1, kPort, 38400));
    // Status item 2 is 2 here, the number of users added for machine 1.
    ASSERT_TRUE(control.GetDeviceStatus(1, 2, value));
    EXPECT_EQ(value, 2);

    int privilege = -1, password = -1;
    std::vector<std::int32_t> words;
    // The array is longer than the template. Only its first kTemplateWords words carry data, and
    // the last element stays 0.
    ASSERT_TRUE(control.GetEnrollData(1, 30, 1, 0, privilege, words, password));
    EXPECT_EQ(words.size(), std::size_t(m7::kTemplateArraySize));
    EXPECT_EQ(std::vector<std::int32_t>(words.begin(), words.begin() + m7::kTemplateWords),
        EmulatedM7::templateWordsFor(30, 0));
    EXPECT_EQ(words.back(), 0);
    EXPECT_FALSE(control.GetEnrollData(1, 31, 1, 5, privilege, words, password)) << "no fifth finger";
    control.GetLastError(code);
    EXPECT_EQ(code, int(DeviceError::NoSuchUser));
    EXPECT_FALSE(control.GetDeviceStatus(1, 9, value));
    control.GetLastError(code);
    EXPECT_EQ(code, int(DeviceError::BadArgument));
    QString tooLong(m7::kMaxNameLength + 1, QLatin1Char('x'));
    EXPECT_FALSE(control.SetUserName(0, 1, 30, 1, tooLong));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ASSERT_TRUE(control.GetDeviceTime(1, year, month, day, hour, minute, second));
    control.GetLastError(code);
    EXPECT_EQ(code, 0);
    // Asking for a machine that is not on the line ends in no reply, the same −1 as a reply
    // addressed elsewhere.
    EXPECT_FALSE(control.GetDeviceTime(8, year, month, day, hour, minute, second)) << "no machine 8 on the line";
    control.GetLastError(code);
    EXPECT_EQ(code, -1);
    control.CloseCommPort();
    EXPECT_FALSE(control.isOpen());
}
