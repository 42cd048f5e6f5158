// Every M6 operation against the clock emulator over a pseudo-terminal.

#include "m6fixture.h"

#include "devices/logline.h"

#include "driverinst/usbdevice.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace horalog::devices;
using horalog::clock::EmulatedM6;

namespace {

// Runs each M6 operation of TMacOperFP over a pseudo-terminal against a clock emulator. Machine 1
// starts with six users numbered from 101, the first two managers. The M6Line fixture supplies the
// line and the stores the operations write to: sink for punch lines, fingers for templates,
// directory for names and collection ends, and log for the operation log. Tests seed the device
// through withDevice, run an operation through connect or a directly built TMacOperFP, and compare
// the result with what the device and the stores then hold.
class M6Operations : public M6Line {
protected:
    void SetUp() override
    {
        emulator->addDevice(1);
        withDevice(1, [](EmulatedM6& d) { d.addUsers(6, 2, 101); });
        startLine();
    }
};

QDate day(int d)
{
    return QDate(2026, 3, d);
}

} // namespace

TEST_F(M6Operations, LockAndStatusGiveKeysOneTwoAndSix)
{
    // Two days of four punches for six users make 48 records, reported under key 6; key 1 carries
    // the 2 managers and key 2 the 6 users.
    withDevice(1, [](EmulatedM6& d) { d.generatePunches(day(1), day(2), 4); });
    auto op = connect(1);
    EXPECT_TRUE(op->LockDevice());
    EXPECT_TRUE(op->UnlockDevice());
    // GetDeviceStatus appends to the list, so the existing entry stays first.
    QStringList lines{QStringLiteral("kept")};
    ASSERT_TRUE(op->GetDeviceStatus(lines));
    EXPECT_EQ(lines,
        (QStringList{QStringLiteral("kept"), QStringLiteral("1=2"), QStringLiteral("2=6"), QStringLiteral("6=48")}));
}

TEST_F(M6Operations, DeviceTimeIsReadAndSetToTheComputerClock)
{
    // The device clock is set years away from now, so the read and the later sync are easy to tell
    // apart.
    withDevice(1, [](EmulatedM6& d) { d.setNow(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))); });
    auto op = connect(1);
    const QDateTime before = op->GetDeviceTime();
    // The emulated clock may have ticked past the minute; seconds are never given.
    EXPECT_EQ(before.date(), QDate(2020, 1, 2));
    EXPECT_EQ(before.time().hour(), 3);
    EXPECT_EQ(before.time().second(), 0);

    ASSERT_TRUE(op->SyncDeviceTime());
    QDateTime deviceNow;
    withDevice(1, [&](EmulatedM6& d) { deviceNow = d.now(); });
    EXPECT_LE(std::abs(deviceNow.secsTo(QDateTime::currentDateTime())), 2);
    // 61 seconds allow for the dropped seconds plus a tick of the clock.
    EXPECT_LE(std::abs(op->GetDeviceTime().secsTo(QDateTime::currentDateTime())), 61);
}

TEST_F(M6Operations, UserListMarksManagers)
{
    auto op = connect(1);
    ASSERT_TRUE(op->ListUsers());
    // Enrol numbers come back as eight-digit, zero-padded texts, and the managers are the first
    // two, as SetUp made them.
    EXPECT_EQ(op->userList(),
        (QStringList{QStringLiteral("00000101"), QStringLiteral("00000102"), QStringLiteral("00000103"),
            QStringLiteral("00000104"), QStringLiteral("00000105"), QStringLiteral("00000106")}));
    EXPECT_EQ(op->managerList(), (QStringList{QStringLiteral("00000101"), QStringLiteral("00000102")}));
}

TEST_F(M6Operations, LogsAreReadPerUserAndDayIntoThePunchStore)
{
    withDevice(1, [](EmulatedM6& d) {
        // Four punches per user and day for days 1 to 4, plus one at 23:59:40 on day 3 that must
        // still fall inside a range ending at 23:59, because seconds are dropped.
        d.generatePunches(day(1), day(4), 4);
        d.addPunch(103, QDateTime(day(3), QTime(23, 59, 40)));
    });
    auto op = connect(1);
    const int n = op->ReadLogsInRange(QDateTime(day(2), QTime(0, 0)), QDateTime(day(3), QTime(23, 59)));
    // 6 users x 2 days x 4 punches, plus the extra punch, plus one: the returned count is one
    // above the lines stored.
    EXPECT_EQ(n, 6 * 2 * 4 + 1 + 1);
    EXPECT_EQ(sink.stored.size(), n - 1);
    EXPECT_TRUE(sink.stored.contains(QStringLiteral("00120260303235900000000103")))
        << "minutes only, seconds and flag written as 000";
    QHash<int, int> counts;
    withDevice(1, [&](EmulatedM6& d) { counts = d.commandCounts(); });
    EXPECT_EQ(counts.value(8), 6 * 2) << "one command per user and day";
    for (const QString& line : std::as_const(sink.stored)) {
        const auto rec = parseLogLine(line);
        ASSERT_TRUE(rec) << line.toStdString();
        EXPECT_GE(rec->day, day(2));
        EXPECT_LE(rec->day, day(3));
    }
    // One data-log entry is expected for the whole read, not one per command.
    ASSERT_EQ(log.find(QString(), true).size(), 1) << "the raw records went to the data log";
}

namespace {
// Records what the progress window would show; cancels after a number of steps.
class RecordingProgress : public IProgress {
public:
    QStringList shown;
    int steps = 0;
    int cancelAfter = -1;
    void begin(const QString& title, int maximum) override { shown << QStringLiteral("%1/%2").arg(title).arg(maximum); }
    void step(int by) override { steps += by; }
    void end() override { shown << QStringLiteral("end"); }
    void busy(const QString& text) override { shown << text; }
    void information(const QString& text) override { shown << text; }
    // Cancels once the counted steps reach cancelAfter; the default of -1 never cancels.
    bool cancelled() override { return cancelAfter >= 0 && steps >= cancelAfter; }
};
} // namespace

TEST_F(M6Operations, ProgressShowsUsersTimesDaysAndCanStopTheCollection)
{
    withDevice(1, [](EmulatedM6& d) { d.generatePunches(day(1), day(3), 2); });
    RecordingProgress progress;
    DeviceContext ctx = context();
    ctx.progress = &progress;
    m6::TMacOperFP op(infoFor(1), ctx);
    ASSERT_TRUE(op.Connect());
    // 6 users x 3 days x 2 punches, plus one; progress counts one step per user and day, 18 in
    // all.
    EXPECT_EQ(op.ReadLogsInRange(QDateTime(day(1), QTime(0, 0)), QDateTime(day(3), QTime(23, 59))), 6 * 3 * 2 + 1);
    EXPECT_EQ(progress.shown,
        (QStringList{QStringLiteral("正在连接1号考勤机,请稍候"), QStringLiteral("正在读取考勤数据.../18"),
            QStringLiteral("end")}));
    EXPECT_EQ(progress.steps, 18);

    // The operator stops a collection half-way: nothing of it is stored.
    sink.stored.clear();
    progress.steps = 0;
    // Cancels after seven of the 18 user-days, so the records already read are discarded and the
    // read returns 0.
    progress.cancelAfter = 7;
    EXPECT_EQ(op.ReadLogsInRange(QDateTime(day(1), QTime(0, 0)), QDateTime(day(3), QTime(23, 59))), 0);
    EXPECT_TRUE(sink.stored.isEmpty());
    EXPECT_EQ(log.find(QStringLiteral("采集已取消")).size(), 1);
}

TEST_F(M6Operations, NewDataStartsAtTheLastCollectionAndMovesIt)
{
    const QDate today = QDate::currentDate();
    withDevice(1, [&](EmulatedM6& d) { d.generatePunches(today.addDays(-5), today, 2); });
    // With yesterday as the last collection end, new data covers yesterday and today and moves the
    // end to today.
    directory.collectionEnds.insert(1, today.addDays(-1));
    auto op = connect(1);
    op->setNewData(true);
    EXPECT_EQ(op->ReadAllLogs(), 6 * 2 * 2 + 1) << "yesterday and today";
    EXPECT_EQ(directory.collectionEnds.value(1), today);

    // No earlier collection: today only.
    directory.collectionEnds.clear();
    sink.stored.clear();
    EXPECT_EQ(op->ReadAllLogs(), 6 * 2 + 1);
}

TEST_F(M6Operations, WithoutRangeOrNewDataNothingIsRead)
{
    withDevice(1, [](EmulatedM6& d) { d.generatePunches(day(1), day(2), 4); });
    auto op = connect(1);
    // Neither a range nor setNewData was given, so ReadAllLogs reads nothing and the sink is never
    // called.
    EXPECT_EQ(op->ReadAllLogs(), 0);
    EXPECT_EQ(sink.calls, 0);
    // A range that ends before it begins reads no day (and does not loop).
    EXPECT_EQ(op->ReadLogsInRange(QDateTime(day(2), QTime(0, 0)), QDateTime(day(1), QTime(0, 0))), 0);
}

TEST_F(M6Operations, EnrolmentsAreReadAndWrittenToASecondDeviceOnTheSameLine)
{
    // Machine 2 is added empty on the same line, so every user it ends up with came from the
    // upload.
    emulator->addDevice(2);
    auto source = connect(1);
    ASSERT_TRUE(source->ReadEnrollments());
    ASSERT_EQ(fingers.rows.size(), 6);
    for (const FingerRow& row : std::as_const(fingers.rows)) {
        EXPECT_EQ(row.EMachineNumber, 1);
        EXPECT_EQ(row.FPdata, EmulatedM6::templateFor(std::uint32_t(row.EnrollNumber)));
        EXPECT_FALSE(row.FingerNumber) << "left as it is";
    }
    // Reading again updates the rows instead of adding new ones.
    ASSERT_TRUE(source->ReadEnrollments());
    EXPECT_EQ(fingers.rows.size(), 6);

    // A nine-character name, which the device must cut to eight, and a short one kept as it is.
    directory.names.insert(QStringLiteral("00000101"), QStringLiteral("欧阳娜娜长名字测试"));
    directory.names.insert(QStringLiteral("00000102"), QStringLiteral("Li"));
    auto target = connect(2);
    // 00000999 has no Finger row; it is skipped without failing the write.
    target->setUploadList({QStringLiteral("00000101"), QStringLiteral("00000102"), QStringLiteral("00000999")});
    ASSERT_TRUE(target->WriteEnrollments());
    withDevice(2, [](EmulatedM6& d) {
        ASSERT_EQ(d.users().size(), 2) << "an enrol number without a Finger row is skipped";
        EXPECT_EQ(d.users().value(101).fingerprint, EmulatedM6::templateFor(101));
        EXPECT_EQ(d.users().value(101).name, QStringLiteral("欧阳娜娜长名字测"));
        EXPECT_EQ(d.users().value(102).name, QStringLiteral("Li"));
    });
}

TEST_F(M6Operations, NamesAreEightCharactersAndReadBackWithTheUsers)
{
    auto op = connect(1);
    // Names are cut to eight characters, not bytes: ten Latin letters become eight, and twelve
    // Chinese characters become eight.
    const struct {
        int enroll;
        QString written;
        QString stored;
    } cases[] = {
        {101, QStringLiteral("ABCDEFGHIJ"), QStringLiteral("ABCDEFGH")},
        {102, QStringLiteral("张三"), QStringLiteral("张三")},
        {103, QStringLiteral("十二个字的名字也要截断的"), QStringLiteral("十二个字的名字也")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(op->WriteUserName(c.enroll, c.written));
        withDevice(1, [&](EmulatedM6& d) { EXPECT_EQ(d.users().value(std::uint32_t(c.enroll)).name, c.stored); });
    }
    EXPECT_FALSE(op->WriteUserName(555, QStringLiteral("无人"))) << "no such user on the device";

    QStringList lines{QStringLiteral("old")};
    // ReadUsers replaces the list's previous contents; the fifth user's line ends with an empty
    // name.
    op->ReadUsers(lines);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("1,00000101,0,0,ABCDEFGH"));
    EXPECT_EQ(lines[2], QStringLiteral("1,00000103,0,0,十二个字的名字也"));
    EXPECT_EQ(lines[4], QStringLiteral("1,00000105,0,0,")) << "the fifth user has no name";
}

TEST_F(M6Operations, DeleteUserClearManagersInitialiseAndClearLogs)
{
    withDevice(1, [](EmulatedM6& d) { d.generatePunches(day(1), day(1), 2); });
    auto op = connect(1);

    EXPECT_TRUE(op->DeleteUser(103));
    EXPECT_TRUE(op->DeleteUser(999)) << "deleting twice is answered by the second command";
    withDevice(1, [](EmulatedM6& d) { EXPECT_FALSE(d.users().contains(103)); });

    EXPECT_TRUE(op->ClearManagers());
    withDevice(1, [](EmulatedM6& d) {
        for (const auto& u : d.users())
            EXPECT_FALSE(u.manager) << u.enroll;
    });

    EXPECT_TRUE(op->ClearLogs());
    withDevice(1, [](EmulatedM6& d) {
        EXPECT_EQ(d.punchCount(), 0);
        // Clearing logs removes the punches only; the five users left after the delete stay.
        EXPECT_EQ(d.users().size(), 5);
    });

    // Initialising removes the users as well.
    EXPECT_TRUE(op->InitializeDevice());
    withDevice(1, [](EmulatedM6& d) { EXPECT_TRUE(d.users().isEmpty()); });
}

TEST_F(M6Operations, AUserListLongerThanItsBlockIsReadAsFarAsItGoes)
{
    // wordLimit caps the emulated device's list reply: with a limit of 3 only 3 of 6 users arrive,
    // and with 3001 the reply holds 750, so 800 leaves 50 unread. A shortfall is logged once with
    // both counts.
    const struct {
        int users;
        int wordLimit;
        int read;
        QString logged;
    } cases[] = {
        {6, 3, 3, QStringLiteral("用户列表宣布 6 个用户, 只收到 3 个; 其余 3 个未读取")},
        {750, 3001, 750, QString()},
        {800, 3001, 750, QStringLiteral("用户列表宣布 800 个用户, 只收到 750 个; 其余 50 个未读取")},
    };
    for (const auto& c : cases) {
        withDevice(1, [&](EmulatedM6& d) {
            d.setListWordLimit(c.wordLimit);
            // Users are added from 1000 up until the device holds the case's count, so the count
            // carries over and only grows from case to case.
            while (d.users().size() < c.users)
                d.addUsers(1, 0, 1000 + std::uint32_t(d.users().size()));
        });
        log.entries.clear();
        auto op = connect(1);
        ASSERT_TRUE(op->ListUsers());
        EXPECT_EQ(op->userList().size(), c.read) << c.users;
        if (c.logged.isEmpty())
            EXPECT_TRUE(log.entries.isEmpty());
        else
            EXPECT_EQ(log.find(c.logged).size(), 1) << c.users;
    }
}

TEST_F(M6Operations, UnsupportedOperationsAndTheNetworkKindAnswerFalse)
{
    // The network kind does not connect, and without a connection even LockDevice answers false.
    TMacInfo net = infoFor(1, kNetwork);
    m6::TMacOperFP viaNetwork(net, context());
    EXPECT_FALSE(viaNetwork.Connect());
    EXPECT_FALSE(viaNetwork.LockDevice()) << "nothing is open";

    // The operations below are expected to answer false or empty for M6.
    auto op = std::make_unique<m6::TMacOperFP>(infoFor(1), context());
    int count = 0;
    QStringList lines;
    EXPECT_FALSE(op->ChangeMachineNumber(2));
    EXPECT_FALSE(op->PowerOffDevice());
    EXPECT_FALSE(op->WriteCard(1, 1));
    EXPECT_FALSE(op->ImportEnrollments());
    EXPECT_FALSE(op->GetBellTimes(count, lines));
    EXPECT_FALSE(op->SetBellTimes(0, lines));
    EXPECT_TRUE(op->ResolveHostName(QStringLiteral("x")).isEmpty());
}

TEST_F(M6Operations, TheUsbLinkIsTheConfiguredDevicePath)
{
    // The USB kind opens whatever path setUsbDevicePath configures, here the fixture's
    // pseudo-terminal.
    m6::FpLib::setUsbDevicePath(pty->path());
    m6::TMacOperFP op(infoFor(1, kUsb), context());
    ASSERT_TRUE(op.Connect());
    QStringList lines;
    EXPECT_TRUE(op.GetDeviceStatus(lines));
    // A path that does not exist makes Connect fail.
    m6::FpLib::setUsbDevicePath(QStringLiteral("/nonexistent/horalog-usb"));
    m6::TMacOperFP absent(infoFor(1, kUsb), context());
    EXPECT_FALSE(absent.Connect());
}

TEST_F(M6Operations, TheUsbLinkRunsWithTheUsbDeviceSettings)
{
    // An empty path falls back to the stable device name that driverinst defines.
    m6::FpLib::setUsbDevicePath(QString());
    EXPECT_EQ(m6::FpLib::usbDevicePath().toStdString(), horalog::driverinst::kUsbDevicePath)
        << "an empty path gives back the device's stable name";

    m6::FpLib::setUsbDevicePath(pty->path());
    m6::TMacOperFP op(infoFor(1, kUsb), context());
    ASSERT_TRUE(op.Connect());
    // What the line really runs at, read from the port itself: the values
    // the udev rule sets when the clock is plugged in.
    const int fd = ::open(pty->path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    const auto settings = PortSettings::parse(QString::fromLatin1(
        horalog::driverinst::kUsbPortSettings.data(), qsizetype(horalog::driverinst::kUsbPortSettings.size())));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->baudRate, 9600);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0)) << "no parity, one stop bit, no flow control";
    QStringList lines;
    EXPECT_TRUE(op.GetDeviceStatus(lines));
    // Restores the default, so later tests do not use this pseudo-terminal.
    m6::FpLib::setUsbDevicePath(QString());
}
