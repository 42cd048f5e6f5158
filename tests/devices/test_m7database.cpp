// M7 devices with the real database: punches collected into ONETIM and
// marked collected on the device once stored, enrolment rows in the Finger
// table carrying the family of the device that read them, and templates
// moving between devices of one family byte for byte but never to a device
// of the other family (M6 <-> M7), while the M7 cards still go.

#include "dbfixture.h"
#include "m7fixture.h"

#include "data/upgrade.h"
#include "devicejobs/devicestore.h"
#include "devices/logline.h"
#include "devices/m6/tmacoperfp.h"

using namespace horalog;
using namespace horalog::devices;
using horalog::clock::EmulatedM6;
using horalog::clock::EmulatedM7;

namespace {

class M7Database : public data::test::DbTest {
protected:
    // Every device row, every TMacInfo built by info() and the serial path mapping share this one
    // port number. This puts all three devices on the one pseudo-terminal line.
    static constexpr int kPort = 27;

    std::shared_ptr<clock::ClockEmulator> emulator = std::make_shared<clock::ClockEmulator>();
    std::unique_ptr<clock::PtyClock> pty;
    std::unique_ptr<devicejobs::DeviceServices> services;
    MemoryOperationLog log;

    void SetUp() override
    {
        DbTest::SetUp();
        if (!db)
            return;
        // The schema has to exist before the department, employee and device rows below can be
        // inserted.
        data::PrepareDatabase(*db);
        db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部')");
        db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA) VALUES "
                    "('E1','00000101','周一','01','2020-01-01','001','001'),"
                    "('E2','00000102','吴二','01','2020-01-01','001','001'),"
                    "('E3','00000103','郑三','01','2020-01-01','001','001'),"
                    "('E4','00000104','王四','01','2020-01-01','001','001')");
        // The machine numbers and models here match the emulated devices added next. Rows 1 and 2
        // become M7 devices and row 4 becomes the M6 device.
        for (const auto& [machine, model] : {std::pair{1, "M7"}, {2, "M7"}, {4, "M6"}}) {
            devicejobs::DeviceRow row;
            row.machineNumber = machine;
            row.model = QString::fromLatin1(model);
            row.port = kPort;
            devicejobs::addDevice(*db, row);
        }
        emulator->addDevice(Family::M7, 1);
        emulator->addDevice(Family::M7, 2);
        // This device is added without a family and is reached below as an EmulatedM6.
        emulator->addDevice(4);
        // Four users from 101, two days, two punches a day: 4 × 2 × 2 = 16, the punch count the
        // collection test expects.
        m7(1, [](EmulatedM7& d) {
            d.addUsers(4, 1, 101);
            d.generatePunches(QDate(2024, 1, 2), QDate(2024, 1, 3), 2);
        });
        emulator->withDevice(4, [](EmulatedM6& d) { d.addUsers(2, 0, 101); });
        // The pty is started only after every emulated device exists. Its path must be mapped to
        // kPort before any operation object connects.
        pty = std::make_unique<clock::PtyClock>(emulator);
        QString error;
        ASSERT_TRUE(pty->start(&error)) << error.toStdString();
        PortNames::setSerialPortPath(kPort, pty->path());
        // Period 202401 is created if needed, so that it covers the January 2024 punches.
        services = std::make_unique<devicejobs::DeviceServices>(
            *db, data::Period::ensure(*db, "202401"), QStringLiteral("admin"));
    }

    void TearDown() override
    {
        // The line is stopped before services and the database go, so no reply arrives for a
        // torn-down fixture.
        if (pty)
            pty->stop();
        services.reset();
        DbTest::TearDown();
    }

    DeviceContext context()
    {
        // Operations log into the in-memory log, so tests can search it for the messages they
        // expect.
        DeviceContext c = services->context();
        c.log = &log;
        return c;
    }

    TMacInfo info(int machine, const char* model)
    {
        TMacInfo i;
        i.MachineNumber = machine;
        i.Model = QString::fromLatin1(model);
        i.ConnectionKind = kSerialLine;
        i.Port = kPort;
        i.BaudRate = 38400;
        return i;
    }

    std::unique_ptr<m7::TMacOperSB100> m7op(int machine)
    {
        // EXPECT rather than ASSERT: a failed connect still hands back the object, and the test
        // goes on to fail on its own checks.
        auto op = std::make_unique<m7::TMacOperSB100>(info(machine, "M7"), context());
        EXPECT_TRUE(op->Connect());
        return op;
    }

    void m7(int machine, const std::function<void(EmulatedM7&)>& fn)
    {
        // The device is looked up by family and number, then cast to the M7 type the caller works
        // on.
        emulator->withDevice(Family::M7, machine, [&](clock::EmulatedDevice& d) { fn(static_cast<EmulatedM7&>(d)); });
    }

    QMap<EmulatedM7::Key, EmulatedM7::Record> recordsOf(int machine)
    {
        QMap<EmulatedM7::Key, EmulatedM7::Record> r;
        // Returns a copy, so later changes on the device do not alter a snapshot already taken.
        m7(machine, [&](EmulatedM7& d) { r = d.records(); });
        return r;
    }
};

} // namespace

TEST_P(M7Database, NewPunchesAreStoredOnceAndThenMarkedCollected)
{
    auto op = m7op(1);
    // With new data only, a stored punch is marked collected on the device. The next such read
    // then finds nothing.
    op->setNewData(true);
    // The returned count is one more than the 16 punches read.
    EXPECT_EQ(op->ReadAllLogs(), 1 + 16);
    EXPECT_EQ(count("ONETIM"), 16);
    EXPECT_GT(count("MULTIM"), 0);
    int fresh = -1;
    m7(1, [&](EmulatedM7& d) { fresh = d.newPunchCount(); });
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(op->ReadAllLogs(), 0) << "nothing new";
    // Reading all logs again sends the same 16 punches to the store. ONETIM staying at 16 shows
    // that duplicates are not stored twice.
    op->setNewData(false);
    EXPECT_EQ(op->ReadAllLogs(), 1 + 16) << "all logs again";
    EXPECT_EQ(count("ONETIM"), 16) << "the punch store keeps each punch once";
}

TEST_P(M7Database, TemplatesStayWithinTheirFamilyCardsGoAnywhere)
{
    // Machine 1 (M7): 101 manager {0}, 102 {0, 1, card}, 103 {0}, 104 {0, 1}.
    ASSERT_TRUE(m7op(1)->ReadEnrollments());
    // From the enrolment comment above: 1 + 3 + 1 + 2 = 7 rows.
    EXPECT_EQ(count("Finger"), 7);
    m6::TMacOperFP m6op(info(4, "M6"), context());
    ASSERT_TRUE(m6op.Connect());
    ASSERT_TRUE(m6op.ReadEnrollments());
    // The M6 device adds one row for each of its two users: 7 + 2 = 9.
    EXPECT_EQ(count("Finger"), 9);
    // User 101 now has rows from machine 1 and machine 4. Each row is tagged with the family of
    // the device it came from.
    for (const FingerRow& r : services->fingers.rowsOf(101))
        EXPECT_EQ(r.Family, r.EMachineNumber == 4 ? QStringLiteral("M6") : QStringLiteral("M7"));

    // To the second M7: every M7 record, byte for byte, and the names; the
    // M6 templates of 101 and 102 stay out.
    auto second = m7op(2);
    second->setUploadList({enrollText(101), enrollText(102), enrollText(103), enrollText(104)});
    ASSERT_TRUE(second->WriteEnrollments());
    // Comparing whole record maps checks templates, privileges, passwords and cards at once.
    EXPECT_EQ(recordsOf(2), recordsOf(1));
    m7(2, [](EmulatedM7& d) { EXPECT_EQ(d.nameOf(103), QStringLiteral("郑三")); });
    ASSERT_TRUE(second->ReadEnrollments());
    for (int e = 101; e <= 104; ++e) {
        QMap<int, QByteArray> one, two;
        for (const FingerRow& r : services->fingers.rowsOf(e)) {
            // Rows read back from machine 2 are set against those of machine 1, grouped per backup
            // number.
            if (r.EMachineNumber == 1)
                one.insert(*r.FingerNumber, r.FPdata);
            if (r.EMachineNumber == 2)
                two.insert(*r.FingerNumber, r.FPdata);
        }
        EXPECT_EQ(two, one) << e;
    }

    // To the M6 device: its own templates go back unchanged, never an M7
    // template in their place.
    QByteArray before;
    // The M6 template of 102 is captured, so that it can be compared after the upload.
    emulator->withDevice(4, [&](EmulatedM6& d) { before = d.users().value(102).fingerprint; });
    m6op.setUploadList({enrollText(102), enrollText(103)});
    // The result is not checked; only the device's contents afterwards matter here.
    m6op.WriteEnrollments();
    emulator->withDevice(4, [&](EmulatedM6& d) {
        EXPECT_EQ(d.users().value(102).fingerprint, before);
        EXPECT_FALSE(d.users().contains(103)) << "103 has M7 templates only";
    });
}

HORALOG_DB_TEST_SUITE(M7Database);
