// The device layer's services over both databases: enrolment rows, the end of
// the last collection, employee names, the punch sink and the DEVICE rows.
#include "dbfixture.h"

#include "data/upgrade.h"
#include "devicejobs/devicestore.h"

#include <QRandomGenerator>

using namespace horalog;
using namespace horalog::devicejobs;
using devices::FingerRow;
using Match = devices::IFingerStore::Match;

namespace {

class DeviceStoreTest : public data::test::DbTest {
protected:
    // PrepareDatabase runs only when the fixture opened a database; a skipped parameter leaves db
    // null.
    void SetUp() override
    {
        DbTest::SetUp();
        if (db)
            data::PrepareDatabase(*db);
    }
};

// An unset finger or privilege stays std::nullopt, which storeRows treats as "leave the stored
// column alone".
FingerRow row(
    int enroll, int machine, std::optional<int> finger, const char* data, std::optional<int> priv = std::nullopt)
{
    FingerRow r;
    r.EnrollNumber = enroll;
    r.EMachineNumber = machine;
    r.FingerNumber = finger;
    r.Privilige = priv;
    r.FPdata = data;
    return r;
}

TEST_P(DeviceStoreTest, FingerRowsInsertedThenUpdated)
{
    DbFingerStore store(*db);
    ASSERT_TRUE(store.storeRows({row(1, 1, 0, "AAAA", 1), row(2, 1, 0, "BBBB")}, Match::EnrollAndMachine));
    // Matches the existing (1,1) row and updates it, so the table still holds two rows.
    // FingerNumber and Privilige are nullopt here, so the 0 and 1 stored earlier survive.
    ASSERT_TRUE(store.storeRows({row(1, 1, std::nullopt, "CCCC")}, Match::EnrollAndMachine));
    EXPECT_EQ(count("Finger"), 2);
    const auto first = store.firstRowOf(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FPdata, QByteArray("CCCC"));
    EXPECT_EQ(first->Privilige, 1) << "a column the family left alone keeps its value";
    EXPECT_EQ(first->FingerNumber, 0);
    // Per backup number for the control families.
    ASSERT_TRUE(store.storeRows(
        {row(3, 2, 0, "F0"), row(3, 2, 1, "F1"), row(3, 2, 1, "F1b")}, Match::EnrollMachineAndFingerNumber));
    const auto rows = store.rowsOf(3);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].FPdata, QByteArray("F1b"));
    // An enrol number with no rows yields an empty optional, not a default row.
    EXPECT_FALSE(store.firstRowOf(99));
}

TEST_P(DeviceStoreTest, TemplatesKeepEveryByte)
{
    // An M6 template is a 1024-byte block: any byte value, zeros included,
    // and no text encoding.
    QRandomGenerator random(20240102);
    // A fixed seed makes the blocks repeatable. Each block gets a chosen first byte (NUL, high-bit
    // 0x80 or ASCII), a NUL at index 1 and 0xff at index 512, so a text encoding or a
    // NUL-terminated copy would change or cut the data.
    auto block = [&](char first) {
        QByteArray b(1024, '\0');
        for (auto& c : b)
            c = static_cast<char>(random.bounded(256));
        b[0] = first;
        b[1] = '\0';
        b[512] = '\xff';
        return b;
    };
    const QByteArray a = block('\0'), b = block('\x80'), c = block('A');
    DbFingerStore store(*db);
    // Empty rows are stored first so that the next call goes through the update path; the fresh
    // row below exercises the insert path.
    ASSERT_TRUE(store.storeRows({row(1, 1, std::nullopt, ""), row(2, 1, std::nullopt, "")}, Match::EnrollAndMachine));
    QList<FingerRow> rows{row(1, 1, std::nullopt, ""), row(2, 1, std::nullopt, "")};
    rows[0].FPdata = a;
    rows[1].FPdata = b;
    ASSERT_TRUE(store.storeRows(rows, Match::EnrollAndMachine)) << "written into existing rows";
    QList<FingerRow> fresh{row(3, 2, 0, "")};
    fresh[0].FPdata = c;
    ASSERT_TRUE(store.storeRows(fresh, Match::EnrollMachineAndFingerNumber)) << "a new row";
    const QByteArray expected[] = {a, b, c};
    for (int n = 1; n <= 3; ++n) {
        const auto got = store.firstRowOf(n);
        ASSERT_TRUE(got) << n;
        EXPECT_EQ(got->FPdata.size(), 1024) << n;
        // Compared with == so that a failure reports a mismatch without printing two 1024-byte
        // blocks.
        EXPECT_TRUE(got->FPdata == expected[n - 1]) << n;
    }
}

TEST_P(DeviceStoreTest, DeviceRowsAndTheLastCollection)
{
    // The DeviceRow fields are: machine number, model, connection text, port, host, enabled flag,
    // baud rate, password and location, as the column check further down shows.
    addDevice(*db, {7, QStringLiteral("M6"), QStringLiteral("USB"), 0, {}, false, 38400, 0, QStringLiteral("仓库")});
    addDevice(*db,
        {3, QStringLiteral("M6"), QStringLiteral("T"), 5005, QStringLiteral("clock.example"), true, 38400, 1234, {}});
    // Adding machine number 3 a second time throws DbError instead of adding a row.
    EXPECT_THROW(addDevice(*db, {3}), data::DbError) << "a machine number is registered once";
    const auto list = listDevices(*db);
    ASSERT_EQ(list.size(), 2u);
    // Device 3 comes first although it was added second, so the list is ordered by machine number.
    // The connection text "T" is stored as COMTYP "2" and "USB" as "3".
    EXPECT_EQ(list[0].DEVIID, QStringLiteral("3"));
    EXPECT_EQ(list[0].COMTYP, QStringLiteral("2"));
    EXPECT_EQ(list[0].FLAG, QStringLiteral("1"));
    EXPECT_EQ(list[1].COMTYP, QStringLiteral("3"));
    EXPECT_EQ(list[1].DEVLOC, QStringLiteral("仓库"));

    DbDeviceDirectory dir(*db);
    // A device with no recorded collection has an empty optional. Setting the end on an unknown
    // machine number returns false, and a second removal does too.
    EXPECT_FALSE(dir.lastCollectionEnd(7));
    EXPECT_TRUE(dir.setLastCollectionEnd(7, QDate(2024, 3, 9)));
    EXPECT_EQ(dir.lastCollectionEnd(7), QDate(2024, 3, 9));
    EXPECT_FALSE(dir.setLastCollectionEnd(8, QDate(2024, 3, 9))) << "no such device";
    EXPECT_TRUE(removeDevice(*db, 7));
    EXPECT_FALSE(removeDevice(*db, 7));
}

TEST_P(DeviceStoreTest, AnM7OnUsbIsStoredAsASerialPortAndReadBackSo)
{
    devices::TMacInfo info;
    info.MachineNumber = 4;
    info.Model = QStringLiteral("M7");
    info.KindText = QStringLiteral("USB");
    info.ConnectionKind = devices::kSerialLine;
    info.Port = 101;
    info.BaudRate = 38400;
    // deviceRowOf keeps the kind text "USB" but stores the serial connection kind as COMTYP "1";
    // makeDeviceEntry then restores the kind, the text and port 101 from that row.
    addDevice(*db, deviceRowOf(info));
    const auto row = findDevice(*db, 4);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->COMTYP, QStringLiteral("1"));
    EXPECT_EQ(row->DEVCOM, QStringLiteral("USB"));
    const auto entry = devices::makeDeviceEntry(*row);
    EXPECT_EQ(entry.ConnectionKind, devices::kSerialLine);
    EXPECT_EQ(entry.KindText, QStringLiteral("USB"));
    EXPECT_EQ(entry.Port, 101);
}

TEST_P(DeviceStoreTest, UpdateWritesEveryColumnOfTheOneRowAndKeepsTheCollectionEnd)
{
    addDevice(*db, {1, QStringLiteral("M6"), QStringLiteral("R"), 2, {}, false, 9600, 0, QStringLiteral("大门")});
    addDevice(*db, {2, QStringLiteral("M6"), QStringLiteral("R"), 3, {}, false, 9600, 0, QStringLiteral("后门")});
    DbDeviceDirectory dir(*db);
    ASSERT_TRUE(dir.setLastCollectionEnd(1, QDate(2024, 5, 1)));

    DeviceRow changed{1, QStringLiteral("M9"), QStringLiteral("T"), 5005, QStringLiteral("clock.example"), true, 38400,
        77, QStringLiteral("仓库")};
    // Every column of machine 1 is rewritten, while its last collection end and the row of machine
    // 2 stay as they were.
    ASSERT_TRUE(updateDevice(*db, changed));
    const auto one = findDevice(*db, 1);
    ASSERT_TRUE(one);
    const QStringList got{one->DEVTYP, one->DEVCOM, one->COMTYP, one->DEVPK2, one->DEVIIP, one->FLAG, one->DEVBAU,
        one->DEVPAS, one->DEVLOC};
    EXPECT_EQ(got, QStringList({"M9", "T", "2", "5005", "clock.example", "1", "38400", "77", QStringLiteral("仓库")}));
    EXPECT_EQ(dir.lastCollectionEnd(1), QDate(2024, 5, 1)) << "an edit is no collection";
    EXPECT_EQ(findDevice(*db, 2)->DEVLOC, QStringLiteral("后门")) << "the other row stays";

    changed.machineNumber = 9;
    // An update of an absent machine number returns false and inserts nothing, so the list keeps
    // two rows.
    EXPECT_FALSE(updateDevice(*db, changed)) << "no such device";
    EXPECT_EQ(listDevices(*db).size(), 2u) << "an update never adds a row";
}

TEST_P(DeviceStoreTest, RenumberingMovesTheRowOnlyToAFreeNumber)
{
    addDevice(*db, {1, QStringLiteral("M7"), QStringLiteral("R"), 2, {}, false, 9600, 0, QStringLiteral("大门")});
    addDevice(*db, {2, QStringLiteral("M6"), QStringLiteral("R"), 3, {}, false, 9600, 0, QStringLiteral("后门")});
    DbDeviceDirectory dir(*db);
    ASSERT_TRUE(dir.setLastCollectionEnd(1, QDate(2024, 5, 1)));

    // Moving onto a number in use is refused and both rows stay untouched. An unknown source
    // number gives NoSuchDevice and creates nothing under the target.
    EXPECT_EQ(renumberDevice(*db, 1, 2), Renumbering::NumberTaken);
    EXPECT_EQ(findDevice(*db, 1)->DEVLOC, QStringLiteral("大门")) << "a refused renumbering changes nothing";
    EXPECT_EQ(findDevice(*db, 2)->DEVLOC, QStringLiteral("后门"));

    EXPECT_EQ(renumberDevice(*db, 5, 6), Renumbering::NoSuchDevice);
    EXPECT_FALSE(findDevice(*db, 6));

    // A successful renumbering moves the row's columns and its last collection end to the new
    // number; nothing is left under the old one.
    ASSERT_EQ(renumberDevice(*db, 1, 12), Renumbering::Done);
    EXPECT_FALSE(findDevice(*db, 1));
    const auto moved = findDevice(*db, 12);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->DEVTYP, QStringLiteral("M7"));
    EXPECT_EQ(moved->DEVLOC, QStringLiteral("大门"));
    EXPECT_EQ(dir.lastCollectionEnd(12), QDate(2024, 5, 1)) << "the device keeps its last collection";

    // The write right is given back: the next write goes through.
    EXPECT_TRUE(removeDevice(*db, 2));
}

TEST_P(DeviceStoreTest, PunchSinkStoresThroughThePunchStore)
{
    // Raw inserts give one department and one employee; employeeName looks the name up by the card
    // number in EMPCAR, not by EMPLID.
    db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部')");
    db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA) VALUES "
                "('E1','00000001','张三','01','2020-01-01','001','001')");
    DbDeviceDirectory dir(*db);
    EXPECT_EQ(dir.employeeName(QStringLiteral("00000001")), QStringLiteral("张三"));
    EXPECT_FALSE(dir.employeeName(QStringLiteral("00000002")));
    const auto period = data::Period::ensure(*db, "202401");
    // The sink writes into the period ensured just above and records the user name passed to it.
    DbPunchSink sink(*db, period, QStringLiteral("admin"));
    // The list's first entry is the empty placeholder of the device layer.
    EXPECT_TRUE(sink.SavePunchRecords(
        {QString(), QStringLiteral("00120240102080000000000001"), QStringLiteral("00120240102173000000000001")}));
    // The second call repeats the first record of the first call, so it is counted as a duplicate
    // and not stored again: 2 stored, 1 duplicate. ONETIM then holds 2 rows and MULTIM 1.
    EXPECT_TRUE(sink.SavePunchRecords({QString(), QStringLiteral("00120240102080000000000001")}));
    EXPECT_EQ(sink.stored(), 2);
    EXPECT_EQ(sink.duplicates(), 1);
    EXPECT_EQ(count("ONETIM"), 2);
    EXPECT_EQ(count("MULTIM"), 1);
}

HORALOG_DB_TEST_SUITE(DeviceStoreTest);

} // namespace
