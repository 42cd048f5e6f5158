// The family of an enrolment row: the model of the device family that read
// it, so a template never goes to a device of another family. Stored rows
// take the DEVTYP of their machine number; the upgrade gives the rows of an
// older database theirs, once.
#include "dbfixture.h"

#include "data/devicetables.h"
#include "data/schema.h"
#include "data/upgrade.h"

using namespace horalog::data;
using horalog::data::test::DbTest;

namespace {

class FingerFamilyTest : public DbTest {
protected:
    std::string familyOf(int enroll, int machine)
    {
        for (const auto& r : fingerRecordsOf(*db, enroll))
            if (r.machineNumber == machine)
                return r.family;
        ADD_FAILURE() << "no row " << enroll << "/" << machine;
        return "?";
    }
    void addDevice(int machine, const char* model)
    {
        db->execute("INSERT INTO DEVICE (DEVIID, DEVTYP) VALUES (?,?)", {integer(machine), text(model)});
    }
};

} // namespace

TEST_P(FingerFamilyTest, ARowStoredTakesItsReadersFamily)
{
    CreateDatabase(*db);
    addDevice(1, "M6");
    addDevice(2, "M9");
    const std::string block(1024, '\x11');
    const struct {
        FingerRecord row;
        const char* family;
    } cases[] = {
        {{5, 1, std::nullopt, std::nullopt, std::nullopt, block, ""}, "M6"}, // the DEVTYP of machine 1
        {{5, 2, 0, 0, std::nullopt, "ABCD", ""}, "M9"},
        {{5, 0, 0, 0, std::nullopt, "EF01", "M9"}, "M9"}, // an enrolment file: the importing family says
        {{5, 99, 0, 0, std::nullopt, "2345", ""}, ""}, // no device of that number: unknown
    };
    for (const auto& c : cases)
        storeFingerRecords(*db, {c.row}, c.row.fingerNumber.has_value());
    for (const auto& c : cases)
        EXPECT_EQ(familyOf(5, c.row.machineNumber), c.family) << c.row.machineNumber;

    // Machine 2 becomes an M7 and its row is read again: the row now holds
    // an M7 template.
    db->execute("UPDATE DEVICE SET DEVTYP='M7' WHERE DEVIID=2");
    storeFingerRecords(*db, {{5, 2, 0, 0, std::nullopt, "00000001 00000002", ""}}, true);
    EXPECT_EQ(familyOf(5, 2), "M7");
    EXPECT_EQ(fingerRecordsOf(*db, 5).size(), 4u) << "updated, not added";
}

TEST_P(FingerFamilyTest, TheUpgradeGivesStoredRowsTheFamilyOfTheirMachineOnce)
{
    // An older database: Finger without the family column.
    createBaseSchema(*db);
    db->execute("INSERT INTO USERS (USENAM) VALUES ('admin')");
    addDevice(1, "M6");
    addDevice(2, "M9  "); // a fixed-width text as older databases kept it
    addDevice(3, "M7");
    ASSERT_FALSE(db->columnExists("Finger", "DeviceFamily"));
    for (int machine : {1, 2, 3, 4})
        db->execute("INSERT INTO Finger (EnrollNumber, EMachineNumber, FingerNumber, FPdata) VALUES (7, ?, 0, ?)",
            {integer(machine), bytes(std::string("T") + std::to_string(machine))});

    EXPECT_EQ(PrepareDatabase(*db), "upgraded");
    EXPECT_EQ(familyOf(7, 1), "M6");
    EXPECT_EQ(familyOf(7, 2), "M9");
    EXPECT_EQ(familyOf(7, 3), "M7");
    EXPECT_EQ(familyOf(7, 4), "") << "no device 4: unknown, its template goes nowhere";

    // A device registered later under number 4 does not claim the old row,
    // and a second upgrade changes nothing.
    addDevice(4, "M9");
    RunUpgrade(*db);
    RunUpgrade(*db);
    EXPECT_EQ(familyOf(7, 4), "");
    EXPECT_EQ(familyOf(7, 2), "M9");
    EXPECT_EQ(fingerRecordsOf(*db, 7).at(0).data, "T1") << "the templates themselves untouched";
}

HORALOG_DB_TEST_SUITE(FingerFamilyTest);
