// Every M9 operation against the clock emulator, over the serial line (a
// pseudo-terminal) and over the network (loopback TCP with the
// communication password); the two-serial-device line, the USB port, and
// the log and enrolment files the device writes.

#include "test_m9line.h"

#include "devices/logline.h"
#include "devices/macoperfactory.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace horalog::devices;
using horalog::clock::EmulatedM9;

namespace {

// Exercises each operation of the M9 operation object against emulated clocks, and each
// parameterised test runs once over a pseudo-terminal serial line and once over loopback TCP. The
// M9Line base does the setup: addM9 puts an emulated device on the line and startLinks opens the
// links, connectM9 gives a connected operation object, and m9 runs a lambda on one emulated device
// to seed or inspect its state. Results come back through the fixture's shared sink, fingers, log
// and directory members, and executed counts the commands a device served. The later tests cover
// two devices sharing one serial line, the USB path, the control's open key, log and enrolment
// file imports, and the standalone emulator program. day(d) gives day d of one fixed month, so
// expected records can be written as literal digits.
QDate day(int d)
{
    return QDate(2026, 3, d);
}

// Users 101-106 on machine 1: 101 and 102 managers; fingerprint 0 for all,
// fingerprint 1 for 102 and 105, a password for 102, a card for 104; 105
// has no name.
class M9Operations : public M9Line, public ::testing::WithParamInterface<int> {
protected:
    // Machine 1 gets six users, two of them managers, numbered from 101, as the class comment
    // lists, and the links start once the device exists.
    void SetUp() override
    {
        addM9(1, 6, 2, 101);
        startLinks();
    }
    int kind() const { return GetParam(); }
    // Connects to machine 1 over the link kind given by the test parameter, so each test body runs
    // unchanged over serial and network.
    std::unique_ptr<m9::TMacOperHmAttend> connect1() { return connectM9(1, kind()); }
    // Copies the user out of the emulator inside m9's callback, so the copy can be checked after
    // the callback returns.
    EmulatedM9::User userOf(int machine, std::uint32_t enroll)
    {
        EmulatedM9::User u;
        m9(machine, [&](EmulatedM9& d) { u = d.m9Users().value(enroll); });
        return u;
    }
    bool hasUser(int machine, std::uint32_t enroll)
    {
        bool has = false;
        m9(machine, [&](EmulatedM9& d) { has = d.m9Users().contains(enroll); });
        return has;
    }
};

} // namespace

TEST_P(M9Operations, StatusClockAndKeypad)
{
    m9(1, [](EmulatedM9& d) {
        // Six users × two days × three punches give the 36 logs reported as 6=36, and the device
        // clock is moved far from now so the later sync is visible.
        d.generatePunches(day(1), day(2), 3);
        d.setNow(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    });
    auto op = connect1();
    QStringList lines{QStringLiteral("kept")};
    // GetDeviceStatus appends its key=value lines after what the list already holds, so "kept"
    // stays first.
    ASSERT_TRUE(op->GetDeviceStatus(lines));
    EXPECT_EQ(lines,
        (QStringList{QStringLiteral("kept"), QStringLiteral("1=2"), QStringLiteral("2=6"), QStringLiteral("3=8"),
            QStringLiteral("4=1"), QStringLiteral("5=0"), QStringLiteral("6=36")}));

    const QDateTime before = op->GetDeviceTime();
    EXPECT_EQ(before.date(), QDate(2020, 1, 2));
    EXPECT_EQ(before.time().hour(), 3);
    // The sync sets the device to the host clock, and the two-second margin allows for the round
    // trip.
    ASSERT_TRUE(op->SyncDeviceTime());
    EXPECT_LE(std::abs(op->GetDeviceTime().secsTo(QDateTime::currentDateTime())), 2) << "seconds are kept";

    // LockDevice disables the emulated device and UnlockDevice enables it again.
    ASSERT_TRUE(op->LockDevice());
    m9(1, [](EmulatedM9& d) { EXPECT_FALSE(d.enabled()); });
    ASSERT_TRUE(op->UnlockDevice());
    m9(1, [](EmulatedM9& d) { EXPECT_TRUE(d.enabled()); });
}

TEST_P(M9Operations, LogsAreReadInBatchesAndNewOnesMarkedOnlyOnceStored)
{
    m9(1, [](EmulatedM9& d) {
        // Six users × three days × four punches = 72, plus one late punch on day 3, gives the 73
        // logs held in total.
        d.generatePunches(day(1), day(3), 4);
        d.addPunch(103, QDateTime(day(3), QTime(23, 59, 41)));
    });
    const int total = 6 * 3 * 4 + 1;
    auto op = connect1();
    // With batches of ten, 73 logs need at least 7 next-logs round trips, which is checked after
    // the full read.
    op->ocx().logCursor().setBatchSize(10);

    // All logs, with a date filter that keeps the ends.
    EXPECT_EQ(
        op->ReadLogsInRange(QDateTime(day(2), QTime(0, 0)), QDateTime(day(3), QTime(23, 59, 41))), 6 * 2 * 4 + 1 + 1);
    // The range from day 2 at midnight to 23:59:41 on day 3 keeps 6 × 2 × 4 = 48 generated punches
    // and the late punch that lies exactly at its end. The count adds one for the placeholder
    // entry, 50 in all, and the stored record keeps its 41 seconds.
    EXPECT_TRUE(sink.stored.contains(QStringLiteral("00120260303235941000000103"))) << "seconds kept";

    // New logs: a store that fails leaves them new on the device.
    op->setNewData(true);
    // A failed store makes the read return 0 and leaves all 73 logs flagged new, so the flags are
    // cleared only after the sink accepts the records.
    sink.failNext = true;
    EXPECT_EQ(op->ReadAllLogs(), 0);
    m9(1, [&](EmulatedM9& d) { EXPECT_EQ(d.newPunchCount(), total); });

    sink.stored.clear();
    // The retry stores 73 records and returns 74 because the count includes the placeholder, and
    // every new flag is then cleared.
    EXPECT_EQ(op->ReadAllLogs(), total + 1);
    EXPECT_EQ(sink.stored.size(), total);
    m9(1, [](EmulatedM9& d) { EXPECT_EQ(d.newPunchCount(), 0); });
    EXPECT_GE(executed(1, core::kNextLogs), total / 10) << "ten logs a round trip";

    // Nothing new: nothing read, nothing stored.
    sink.calls = 0;
    // With no new logs left, the sink is never called, not even with an empty batch.
    EXPECT_EQ(op->ReadAllLogs(), 0);
    EXPECT_EQ(sink.calls, 0);

    ASSERT_TRUE(op->ClearLogs());
    m9(1, [](EmulatedM9& d) { EXPECT_EQ(d.punchCount(), 0); });
}

TEST_P(M9Operations, EnrolmentsGoToAnotherM9ByteForByteWithNamesCardsAndPasswords)
{
    auto op = connect1();
    // The rows are six fingerprint 0 rows, two fingerprint 1 rows (102 and 105), one password row
    // (102) and one card row (104), all for machine 1.
    ASSERT_TRUE(op->ReadEnrollments());
    ASSERT_EQ(fingers.rows.size(), 6 + 2 + 1 + 1);
    for (const FingerRow& row : std::as_const(fingers.rows)) {
        EXPECT_EQ(row.EMachineNumber, 1);
        EXPECT_EQ(row.Family, QStringLiteral("M9"));
        const int backup = row.FingerNumber.value_or(-1);
        const auto e = std::uint32_t(row.EnrollNumber);
        // Backup numbers below 10 carry templates as uppercase hex. Number 10 is the password and
        // 11 the card, and both are stored as decimal text in FPdata and as the number in the
        // Password column.
        if (backup < 10) {
            EXPECT_EQ(row.FPdata, EmulatedM9::templateFor(e, backup).toHex().toUpper());
            EXPECT_FALSE(row.Password);
        } else {
            const qint64 number = backup == 10 ? EmulatedM9::passwordFor(e) : EmulatedM9::cardFor(e);
            EXPECT_EQ(row.FPdata, QByteArray::number(number));
            EXPECT_EQ(row.Password, int(number)) << "the number for the families that read the column";
        }
        // Only 101 and 102 are managers, so privilege is 1 exactly for enroll numbers up to 102.
        EXPECT_EQ(row.Privilige, e <= 102 ? 1 : 0);
    }
    // Reading again updates the rows instead of adding new ones.
    ASSERT_TRUE(op->ReadEnrollments());
    EXPECT_EQ(fingers.rows.size(), 10);
    op.reset();

    // A second M9 gets them: on the serial line beside the first, over the
    // network on its own connection.
    addM9(2);
    // The directory name has padding spaces, and the test expects the trimmed name on the device.
    directory.names.insert(QStringLiteral("00000102"), QStringLiteral("  欧阳娜娜  "));
    auto target = connectM9(2, kind());
    // 999 has no rows, so it is passed over without failing the write.
    target->setUploadList({QStringLiteral("00000102"), QStringLiteral("00000104"), QStringLiteral("00000999")});
    ASSERT_TRUE(target->WriteEnrollments());
    const auto u102 = userOf(2, 102);
    // User 102 arrives on machine 2 under the same backup numbers it had on machine 1: both
    // templates and the password.
    ASSERT_EQ(u102.records.keys(), (QList<int>{0, 1, 10}));
    EXPECT_EQ(u102.records.value(0).templ, EmulatedM9::templateFor(102, 0)) << "byte for byte";
    EXPECT_EQ(u102.records.value(1).templ, EmulatedM9::templateFor(102, 1));
    EXPECT_EQ(u102.records.value(10).number, EmulatedM9::passwordFor(102));
    EXPECT_EQ(u102.records.value(0).privilege, 1);
    EXPECT_EQ(u102.name, QStringLiteral("欧阳娜娜"));
    EXPECT_EQ(userOf(2, 104).records.value(11).number, EmulatedM9::cardFor(104));
    EXPECT_FALSE(hasUser(2, 999));
    // All uploaded users end in one finishing write on the device.
    m9(2, [](EmulatedM9& d) { EXPECT_EQ(d.finishedWrites(), 1); });
}

TEST_P(M9Operations, TemplatesOfOtherFamiliesAreRefusedCardsAndPasswordsMove)
{
    // The template data is shaped like the rows of those families: a 1024-byte block for M6, and
    // 459 space-separated eight-digit uppercase hex words for M7.
    const QByteArray m6Block(1024, '\x5a');
    QString m7Words;
    for (int i = 0; i < 459; ++i)
        m7Words += QStringLiteral("%1 ").arg(i, 8, 16, QLatin1Char('0')).toUpper();
    // Read by an M6, an M7 and an M7 again (its card in the Password column).
    fingers.rows.append({301, 6, std::nullopt, std::nullopt, std::nullopt, m6Block, QStringLiteral("M6")});
    fingers.rows.append({301, 7, 0, 0, std::nullopt, m7Words.trimmed().toLatin1(), QStringLiteral("M7")});
    fingers.rows.append({301, 7, 11, 0, 4455667, {}, QStringLiteral("M7")});
    fingers.rows.append({301, 7, 10, 0, 8080, {}, QStringLiteral("M7")});
    // A row of unknown family: its template is not sent either.
    fingers.rows.append({301, 42, 2, 0, std::nullopt, EmulatedM9::templateFor(1, 1).toHex(), QString()});
    auto op = connect1();
    op->setUploadList({QStringLiteral("00000301")});
    // Three templates are held back and counted together in one log entry: the M6 row, the M7
    // template row and the unknown-family row. The M7 card and password rows move because they
    // carry only numbers.
    ASSERT_TRUE(op->WriteEnrollments());
    const auto u = userOf(1, 301);
    EXPECT_EQ(u.records.keys(), (QList<int>{10, 11})) << "no template of another family reached the device";
    EXPECT_EQ(u.records.value(11).number, 4455667);
    EXPECT_EQ(u.records.value(10).number, 8080);
    EXPECT_EQ(log.find(QStringLiteral("3 条其他型号考勤机的指纹模板未写入")).size(), 1);

    // Only foreign templates: nothing is written and the answer says so.
    fingers.rows.clear();
    fingers.rows.append({302, 6, std::nullopt, std::nullopt, std::nullopt, m6Block, QStringLiteral("M6")});
    op->setUploadList({QStringLiteral("00000302")});
    // When every row is a held-back template, nothing reaches the device and WriteEnrollments
    // returns false.
    EXPECT_FALSE(op->WriteEnrollments());
    EXPECT_FALSE(hasUser(1, 302));
}

TEST_P(M9Operations, UsersAreListedWithFingerprintZeroAndCards)
{
    auto op = connect1();
    // The name is trimmed before it is written, but the begin log entry records the enroll number
    // and the name as passed, spaces included.
    ASSERT_TRUE(op->WriteUserName(103, QStringLiteral("  王小明 ")));
    EXPECT_EQ(userOf(1, 103).name, QStringLiteral("王小明"));
    EXPECT_FALSE(op->WriteUserName(555, QStringLiteral("无人"))) << "no such user";
    EXPECT_EQ(log.find(QStringLiteral("103-  王小明 ")).size(), 1) << "the begin entry";

    QStringList lines{QStringLiteral("old")};
    // Unlike GetDeviceStatus, ReadUsers replaces the list, so "old" does not survive, and the read
    // is marked complete.
    op->ReadUsers(lines);
    EXPECT_TRUE(op->lastReadComplete());
    // Each line is machine, eight-digit enroll number, backup number, number and name. Each user
    // has a fingerprint 0 line, 104's card adds a line with backup 11 and its number, and 105 has
    // no name, so its line ends in an empty field.
    EXPECT_EQ(lines,
        (QStringList{QStringLiteral("1,00000101,0,0,张伟"), QStringLiteral("1,00000102,0,0,王芳"),
            QStringLiteral("1,00000103,0,0,王小明"), QStringLiteral("1,00000104,0,0,刘洋"),
            QStringLiteral("1,00000104,11,7000104,刘洋"), QStringLiteral("1,00000105,0,0,"),
            QStringLiteral("1,00000106,0,0,杨磊")}));
}

TEST_P(M9Operations, DeleteUserRemovesEveryBackupNumberAndClearManagersOnlyDemotes)
{
    auto op = connect1();
    // Before deletion, 102 holds fingerprints 0 and 1 and the password under 10.
    ASSERT_EQ(userOf(1, 102).records.keys(), (QList<int>{0, 1, 10}));
    EXPECT_TRUE(op->DeleteUser(102));
    EXPECT_FALSE(hasUser(1, 102)) << "fingerprints, password and card all gone";
    EXPECT_TRUE(op->DeleteUser(102)) << "a user already gone is no failure";
    // A card written with WriteCard sits under backup number 11 and goes when its user is deleted.
    ASSERT_TRUE(op->WriteCard(103, 998877));
    EXPECT_EQ(userOf(1, 103).records.value(11).number, 998877);
    EXPECT_TRUE(op->DeleteUser(103));
    EXPECT_FALSE(hasUser(1, 103));

    // ClearManagers sets privilege to 0 and keeps the template. The command-28 count is pinned so
    // that demoting is seen to delete no record.
    EXPECT_TRUE(op->ClearManagers());
    const auto u101 = userOf(1, 101);
    ASSERT_EQ(u101.records.keys(), (QList<int>{0})) << "the manager keeps his records";
    EXPECT_EQ(u101.records.value(0).privilege, 0);
    EXPECT_EQ(u101.records.value(0).templ, EmulatedM9::templateFor(101, 0));
    EXPECT_EQ(executed(1, 28), 3 * 12 + 1) << "no record deleted by clearing managers";

    // Fresh punches make it visible that InitializeDevice clears the logs.
    m9(1, [](EmulatedM9& d) { d.generatePunches(day(1), day(1), 2); });
    // Initialising empties users and logs and then sets the device clock to the host clock.
    EXPECT_TRUE(op->InitializeDevice());
    m9(1, [](EmulatedM9& d) {
        EXPECT_TRUE(d.m9Users().isEmpty());
        EXPECT_EQ(d.punchCount(), 0);
        EXPECT_LE(std::abs(d.now().secsTo(QDateTime::currentDateTime())), 2) << "the clock set after clearing";
    });
    EXPECT_TRUE(op->PowerOffDevice());
    m9(1, [](EmulatedM9& d) { EXPECT_TRUE(d.poweredOff()); });
}

TEST_P(M9Operations, TheMachineNumberChangesOnlyWhenTheDeviceDidIt)
{
    auto op = connect1();
    // A refused change leaves the object's machine number as it was. Only an accepted change moves
    // it, and the emulator's device moves with it.
    EXPECT_FALSE(op->ChangeMachineNumber(0)) << "refused by the device";
    EXPECT_EQ(op->machineNumber(), 1);
    ASSERT_TRUE(op->ChangeMachineNumber(7));
    EXPECT_EQ(op->machineNumber(), 7);
    EXPECT_TRUE(emulator->hasDevice(Family::M9, 7));
    EXPECT_FALSE(emulator->hasDevice(Family::M9, 1));
    QStringList lines;
    EXPECT_TRUE(op->GetDeviceStatus(lines)) << "the control now talks to the new number";
}

TEST_P(M9Operations, BellsAreAlwaysTwentyFourLinesAndWrittenAsGiven)
{
    // A fresh device has no bells, yet 24 lines still come back, each 0,0,0 when unused.
    auto op = connect1();
    int count = -1;
    QStringList lines;
    ASSERT_TRUE(op->GetBellTimes(count, lines));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lines.size(), 24);
    EXPECT_EQ(lines.front(), QStringLiteral("0,0,0"));

    // The device's bell count follows the number of lines, three here, and the lines read back in
    // order ahead of the unused 0,0,0 ones.
    ASSERT_TRUE(op->SetBellTimes(0, {QStringLiteral("1,8,30"), QStringLiteral("0,12,0"), QStringLiteral("1,17,45")}));
    m9(1, [](EmulatedM9& d) { EXPECT_EQ(d.bellCount(), 3) << "as many bells as lines"; });
    ASSERT_TRUE(op->GetBellTimes(count, lines));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lines.mid(0, 4),
        (QStringList{
            QStringLiteral("1,8,30"), QStringLiteral("0,12,0"), QStringLiteral("1,17,45"), QStringLiteral("0,0,0")}));
    // Hour 25 makes the whole write fail, and the three earlier bells stay.
    EXPECT_FALSE(op->SetBellTimes(1, {QStringLiteral("1,25,0")})) << "an hour no clock has";
    m9(1, [](EmulatedM9& d) { EXPECT_EQ(d.bellCount(), 3); });
}

TEST_P(M9Operations, DoorPeriodsStateGroupsAndServerAddress)
{
    auto op = connect1();
    // The 28 bytes are four per day for seven days. Day d gets 7 + d, 30, 18 and 5 × d, so day 2
    // is 9, 30, 18, 10.
    QByteArray periods(28, '\0');
    for (int d = 0; d < 7; ++d) {
        periods[4 * d] = char(7 + d);
        periods[4 * d + 1] = char(30);
        periods[4 * d + 2] = char(18);
        periods[4 * d + 3] = char(d * 5);
    }
    op->SetDoorTimeZones(1, periods);
    QByteArray read;
    ASSERT_EQ(op->GetDoorTimeZones(1, read), 1);
    EXPECT_EQ(read, periods);
    QByteArray other;
    // Zone 2 was never set, so its read gives 28 zero bytes.
    ASSERT_EQ(op->GetDoorTimeZones(2, other), 1);
    EXPECT_EQ(other, QByteArray(28, '\0')) << "another zone untouched";
    // Putting 24 into byte 2 of the first day is refused. SetDoorTimeZones returns no result here,
    // so the check is the unchanged read.
    QByteArray badPeriods = periods;
    badPeriods[2] = char(24);
    op->SetDoorTimeZones(1, badPeriods);
    ASSERT_EQ(op->GetDoorTimeZones(1, read), 1);
    EXPECT_EQ(read, periods) << "a period the device refused leaves the old ones";

    int state = 0;
    // Setting state 1 then 3 reads back as 2, with two openings counted on the emulator.
    op->SetDoorState(1);
    ASSERT_EQ(op->GetDoorState(state), 1);
    EXPECT_EQ(state, 1);
    op->SetDoorState(3);
    ASSERT_EQ(op->GetDoorState(state), 1);
    EXPECT_EQ(state, 2) << "open then close leaves it closed";
    m9(1, [](EmulatedM9& d) { EXPECT_EQ(d.doorOpenings(), 2); });

    // The window's group 1 of zone 1, and a user in it.
    const QByteArray zones("\x01\x00\x00", 3);
    // Group 1 holds three zone bytes with only zone 1 set. User 104 is put in group 1 with the
    // same zones, and both read back unchanged.
    op->SetDoorGroup(1, zones);
    op->SetUserDoorAccess(104, 1, zones);
    QByteArray group;
    op->GetDoorGroup(1, group);
    EXPECT_EQ(group, zones);
    int userGroup = 0;
    QByteArray userZones;
    op->GetUserDoorAccess(104, userGroup, userZones);
    EXPECT_EQ(userGroup, 1);
    EXPECT_EQ(userZones, zones);

    // Success returns 1, and the device also takes the address as its push target. An empty
    // address, or port 70000 (above 65535), returns 0.
    EXPECT_EQ(op->SetServerAddress(QStringLiteral("192.168.1.20"), 7005), 1);
    m9(1, [](EmulatedM9& d) {
        EXPECT_EQ(d.serverAddress(), QStringLiteral("192.168.1.20"));
        EXPECT_EQ(d.serverPort(), 7005);
        EXPECT_EQ(d.pushHost(), QStringLiteral("192.168.1.20")) << "the device pushes there";
    });
    EXPECT_EQ(op->SetServerAddress(QString(), 7005), 0);
    EXPECT_EQ(op->SetServerAddress(QStringLiteral("10.0.0.1"), 70000), 0);
}

// Each parameterised test runs twice, named Serial and Network after the link kind.
INSTANTIATE_TEST_SUITE_P(Links, M9Operations, ::testing::Values(kSerialLine, kNetwork),
    [](const auto& info) { return info.param == kSerialLine ? std::string("Serial") : std::string("Network"); });

namespace {

// Two M9 devices share one serial line: machine 1 has four users numbered from 11 and machine 2
// has three numbered from 21, so an enroll number below 20 tells which machine a log came from.
class M9Line2 : public M9Line {
protected:
    void SetUp() override
    {
        addM9(1, 4, 1, 11);
        addM9(2, 3, 0, 21);
        // Machine 1 gets 4 users × 1 day × 2 = 8 logs, and machine 2 gets 3 users × 2 days × 1 = 6
        // logs.
        m9(1, [](EmulatedM9& d) { d.generatePunches(day(1), day(1), 2); });
        m9(2, [](EmulatedM9& d) { d.generatePunches(day(1), day(2), 1); });
        startLinks();
    }
};

} // namespace

TEST_F(M9Line2, TwoSerialDevicesWorkSideBySideEachWithItsOwnControl)
{
    auto first = connectM9(1);
    auto second = connectM9(2);
    EXPECT_NE(first->control(), second->control());
    // Alternating three rounds checks that replies on the shared line reach the right control each
    // time.
    for (int round = 0; round < 3; ++round) {
        QStringList a, b;
        ASSERT_TRUE(first->GetDeviceStatus(a));
        ASSERT_TRUE(second->GetDeviceStatus(b));
        EXPECT_EQ(a.at(1), QStringLiteral("2=4"));
        EXPECT_EQ(b.at(1), QStringLiteral("2=3"));
    }
    // Each count is the machine's logs plus the placeholder: 8 + 1 and 6 + 1.
    EXPECT_EQ(first->ReadAllLogs(), 4 * 2 + 1);
    EXPECT_EQ(second->ReadAllLogs(), 3 * 2 + 1);
    for (const QString& line : std::as_const(sink.stored)) {
        const auto rec = parseLogLine(line);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->machine, rec->enrollNumber < 20 ? 1 : 2) << line.toStdString();
    }
    // The line stays open for the other while one goes away; a control a
    // caller still holds outlives its operation object.
    const auto held = first->control();
    first.reset();
    QStringList c;
    EXPECT_TRUE(second->GetDeviceStatus(c));
    EXPECT_FALSE(held->isOpen());
}

TEST_F(M9Line2, TheUsbClockIsASerialPortAndTheFactoryKnowsTheModel)
{
    // The USB device path points at the pseudo-terminal, so opening the USB link opens the same
    // serial line. The path is cleared again at the end.
    PortNames::setUsbDevicePath(pty->path());
    // Registering the family lets the factory build an M9 object from the model text.
    m9::RegisterFamily();
    auto op = MacOperFactory::create(m9Info(2, kUsb), context());
    ASSERT_TRUE(dynamic_cast<m9::TMacOperHmAttend*>(op.get()));
    ASSERT_TRUE(op->Connect());
    QStringList lines;
    EXPECT_TRUE(op->GetDeviceStatus(lines));
    PortNames::setUsbDevicePath(QString());
}

TEST_F(M9Line2, NetworkLinksNeedThePasswordAndResolveDomainNames)
{
    TMacInfo wrong = m9Info(1, kNetwork);
    // A wrong communication password makes the network connect fail, and one failure entry is
    // written to the log.
    wrong.Password = 1234;
    m9::TMacOperHmAttend refused(wrong, context());
    EXPECT_FALSE(refused.Connect());
    EXPECT_EQ(log.find(QStringLiteral("网络连接失败")).size(), 1);
    refused.Disconnect();

    TMacInfo named = m9Info(1, kNetwork);
    named.Address = QStringLiteral("localhost");
    named.AddressIsDomain = true;
    m9::TMacOperHmAttend op(named, context());
    // ResolveHostName returns the IPv4 text for a name that resolves and returns the name itself
    // when lookup fails.
    EXPECT_EQ(op.ResolveHostName(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(op.ResolveHostName(QStringLiteral("no-such-host.invalid")), QStringLiteral("no-such-host.invalid"))
        << "a name that cannot be resolved is passed on";
    ASSERT_TRUE(op.Connect());
    QStringList lines;
    EXPECT_TRUE(op.GetDeviceStatus(lines));
}

TEST_F(M9Line2, TheControlOpensOnlyWithTheProtocolsOpeningValue)
{
    m9::THMAttendOcx ocx(1);
    // With 12345 as the open key the port stays closed and 0 comes back. kOpenKey opens it and
    // gives 1.
    EXPECT_EQ(ocx.OpenCommPort(1, kPort, 38400, QString(), 500, 12345, 500), 0);
    EXPECT_FALSE(ocx.isOpen());
    EXPECT_EQ(ocx.OpenCommPort(1, kPort, 38400, QString(), 500, m9::kOpenKey, 500), 1);
    int users = 0;
    EXPECT_EQ(ocx.GetDeviceStatus(m9::kStatusUsers, users), 1);
    EXPECT_EQ(users, 4);
    // After CloseLink, a status query returns -1 rather than 0.
    ocx.CloseLink();
    EXPECT_EQ(ocx.GetDeviceStatus(m9::kStatusUsers, users), -1) << "nothing open is a line failure";
}

TEST_F(M9Line2, LogFilesAreImportedForTheirMachineWithBadLinesCounted)
{
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("GLog_002.txt"));
    // Machine 2's file holds its six logs, all still flagged new on the device.
    m9(2, [&](EmulatedM9& d) { ASSERT_TRUE(d.writeLogFile(written)); });
    // Lines another program added: an impossible date, a time without
    // seconds, another machine's punch and a line that is no log at all.
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Of the four added lines, the bad date and the garbage line go unrecognised and the machine-1
    // line counts as foreign. The time without seconds is accepted with seconds 00.
    file.write("999999\t2\t00000021\tX\t0\t2026/02/30 08:00:00\r\n"
               "999998\t2\t00000021\tX\t0\t2026/03/05 08:07\r\n"
               "999997\t1\t00000011\tY\t0\t2026/03/05 09:00:00\r\n"
               "garbage\r\n");
    file.close();

    auto op = std::make_unique<m9::TMacOperHmAttend>(m9Info(2), context());
    // A file import reads the file instead of the device. With no file set, it returns 0 and logs
    // the fact once.
    op->setFileImport(true);
    EXPECT_EQ(op->ReadAllLogs(), 0) << "no file given";
    EXPECT_EQ(log.find(QStringLiteral("未指定导入文件")).size(), 1);
    op->setImportFile(written);
    // Six device logs, one accepted added line and the placeholder make 8.
    EXPECT_EQ(op->ReadAllLogs(), 3 * 2 + 1 + 1) << "read without the device";
    EXPECT_TRUE(sink.stored.contains(QStringLiteral("00220260305080700000000021")));
    EXPECT_EQ(log.find(QStringLiteral("2 行无法识别, 1 条属于其他考勤机")).size(), 1);
    m9(2, [](EmulatedM9& d) { EXPECT_EQ(d.newPunchCount(), 3 * 2) << "a file import marks nothing"; });

    // A missing file returns 0 and logs that the file cannot be read.
    op->setImportFile(dir.filePath(QStringLiteral("missing.txt")));
    EXPECT_EQ(op->ReadAllLogs(), 0);
    EXPECT_EQ(log.find(QStringLiteral("导入文件无法读取")).size(), 1);
}

TEST_F(M9Line2, EnrolmentFilesAreImportedWithoutADeviceEachUserWholeOrNot)
{
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("Enroll_001.dat"));
    // Machine 1's enrolment file holds the records of users 11 to 14.
    m9(1, [&](EmulatedM9& d) { ASSERT_TRUE(d.writeEnrollFile(written)); });
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("00000012\t0\t0\tNOT-HEX\t1\t1\r\n" // damages user 12
               "00000077\t11\t0\t12345\t1\t1\r\n"
               "00000078\t4\t0\t\t1\t1\r\n" // an empty template damages user 78
               "junk line\r\n");
    file.close();

    // The manager's import object: empty connection values, machine 0.
    TMacInfo none;
    none.Model = QStringLiteral("M9");
    m9::TMacOperHmAttend op(none, context());
    // Without an import file, ImportEnrollments fails.
    EXPECT_FALSE(op.ImportEnrollments());
    op.setImportFile(written);
    ASSERT_TRUE(op.ImportEnrollments());
    QSet<int> enrolls;
    for (const FingerRow& row : std::as_const(fingers.rows)) {
        enrolls.insert(row.EnrollNumber);
        EXPECT_EQ(row.EMachineNumber, 0);
        EXPECT_EQ(row.Family, QStringLiteral("M9"));
        // The imported templates come out as uppercase hex, as when read from a device.
        if (row.EnrollNumber == 11 && row.FingerNumber == 0)
            EXPECT_EQ(row.FPdata, EmulatedM9::templateFor(11, 0).toHex().toUpper());
    }
    EXPECT_EQ(enrolls, (QSet<int>{11, 13, 14, 77})) << "12 and 78 left out whole";
    // Three lines go unrecognised (the bad hex, the empty template and the junk), and users 12 and
    // 78 lose all their rows, not only the bad one.
    EXPECT_EQ(log.find(QStringLiteral("3 行无法识别, 2 个用户的记录未导入")).size(), 1);
}

TEST_F(M9Line2, BellLinesAndTheBellArea)
{
    const QByteArray area = m9::bellAreaOf({QStringLiteral("1,06,05"), QStringLiteral("x"), QStringLiteral("1,23,59")});
    ASSERT_EQ(area.size(), 72);
    EXPECT_EQ(area[0], 1);
    EXPECT_EQ(area[24], 6);
    EXPECT_EQ(area[48], 5);
    EXPECT_EQ(area[1], 0) << "a line that is no bell gives zeros";
    EXPECT_EQ(area[26], 23);
    EXPECT_EQ(area[50], 59);
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QStringLiteral("1,1,%1").arg(i);
    // Thirty lines give an area with only the first 24, and those read back as the same lines.
    EXPECT_EQ(m9::bellLinesOf(m9::bellAreaOf(many)), many.mid(0, 24)) << "24 bells at most";
}

TEST(M9ClockProcess, TheEmulatorProgramServesM9DevicesAndWritesTheirFiles)
{
    QTemporaryDir dir;
    QProcess clock;
    // The emulator program prints the path of its pseudo-terminal as its first output line, and
    // serial port 43 is mapped to that path.
    clock.setProgram(QStringLiteral(HORALOG_CLOCK_EXE));
    clock.setArguments({QStringLiteral("--machines"), QStringLiteral("M9:3"), QStringLiteral("--users"),
        QStringLiteral("4"), QStringLiteral("--logs-from"), QStringLiteral("2026-03-01"), QStringLiteral("--logs-to"),
        QStringLiteral("2026-03-02"), QStringLiteral("--punches-per-day"), QStringLiteral("2"),
        QStringLiteral("--m9-files"), dir.path()});
    clock.start();
    ASSERT_TRUE(clock.waitForStarted(5000) && clock.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(clock.readLine()).trimmed();
    ASSERT_TRUE(path.startsWith(QLatin1String("/dev/"))) << path.toStdString();
    PortNames::setSerialPortPath(43, path);

    MemoryPunchSink sink;
    MemoryFingerStore fingers;
    TMacInfo info;
    info.MachineNumber = 3;
    info.Model = QStringLiteral("M9");
    info.ConnectionKind = kSerialLine;
    info.Port = 43;
    info.BaudRate = 38400;
    {
        // This context has no operation log and carries only the sink and the finger store.
        m9::TMacOperHmAttend op(info, {nullptr, &sink, &fingers, nullptr, nullptr});
        ASSERT_TRUE(op.Connect());
        QStringList lines;
        ASSERT_TRUE(op.GetDeviceStatus(lines));
        EXPECT_EQ(lines.at(1), QStringLiteral("2=4"));
        // Four users × two days × two punches = 16 logs, plus the placeholder.
        EXPECT_EQ(op.ReadAllLogs(), 4 * 2 * 2 + 1);
        // The files the device wrote hold what it holds.
        const QStringList fromDevice = sink.stored;
        sink.stored.clear();
        op.setFileImport(true);
        // The log file the device wrote for machine 3 must import to exactly the records read over
        // the line, in the same order.
        op.setImportFile(dir.filePath(QStringLiteral("GLog_003.txt")));
        EXPECT_EQ(op.ReadAllLogs(), 4 * 2 * 2 + 1);
        EXPECT_EQ(sink.stored, fromDevice);
    }
    TMacInfo none;
    none.Model = QStringLiteral("M9");
    // A machine-0 object with no connection values imports the enrolment file the emulator wrote.
    m9::TMacOperHmAttend import(none, {nullptr, &sink, &fingers, nullptr, nullptr});
    import.setImportFile(dir.filePath(QStringLiteral("Enroll_003.dat")));
    ASSERT_TRUE(import.ImportEnrollments());
    EXPECT_EQ(fingers.rows.size(), 4 + 1 + 1) << "fingerprint 0 of four users, 3's second, 4's card";
    // The emulator is stopped and waited for so that no process outlives the test.
    clock.terminate();
    clock.waitForFinished(5000);
}
