// The users of a time clock turned into employees: the review built from the
// device user lines (matching by 8-digit enrol numbers, card lines, the
// department for new users) and its save on both databases, all rows or none.
#include "dbfixture.h"

#include "data/departmenttables.h"
#include "data/enrolmenttables.h"
#include "data/period.h"
#include "data/upgrade.h"
#include "personnel/deviceusers.h"
#include "texts/language.h"

#include <functional>
#include <map>

using namespace horalog;
using namespace horalog::personnel;
using data::Date;
using data::test::DbTest;

namespace {

// A fixed day so the enter dates proposed for new users can be compared exactly.
const QDate kToday(2026, 3, 15);

QString tx(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// The default entry date is the one the review copies into an existing user's row.
data::TreeEmployeeRow active(const std::string& id, const std::string& car, const std::string& dep,
    const std::string& name = {}, Date entered = Date::fromYmd(2020, 5, 1))
{
    data::TreeEmployeeRow e;
    e.EMPLID = id;
    e.EMPCAR = car;
    e.EMPDEP = dep;
    e.EMPNAM = name;
    e.EMPENT = entered;
    return e;
}

// Returns a pointer into rows, valid only while that vector lives; nullptr when no row has the
// enrol number.
const DeviceUserRow* rowOf(const std::vector<DeviceUserRow>& rows, const QString& enrol)
{
    for (const auto& r : rows)
        if (r.enrollNumber == enrol)
            return &r;
    return nullptr;
}

} // namespace

// A line is machine, enrol number, type, value and name. Type 0 and type 11 lines list a user, 11
// also giving the card as the value, while type 10 lists no one. Enrol numbers are padded to eight
// digits before matching, and malformed, short or over-long lines are dropped, leaving users 1, 7,
// 9, 12 and 30.
TEST(DeviceUserReview, MatchesEmployeesByEightDigitEnrolNumbers)
{
    const std::vector<data::DepartmentRow> depts = {{"01", "Office"}, {"02", "Works"}};
    const std::vector<data::TreeEmployeeRow> staff = {
        active("E1", "00000001", "02", "Ann"), active("E7", "7", "01", "Bob"), // stored without leading zeros
        active("E9", "00000009", "77", "Cid"), // department gone
    };
    const QStringList lines = {
        QStringLiteral("5,1,0,0,Ann"), QStringLiteral("5,7,0,0,"), QStringLiteral("5,9,0,0,Cid"),
        QStringLiteral("5,12,0,0,Dan, jr."), // the name is the rest of the line
        QStringLiteral("5,12,0,0,Again"), // a second fingerprint line changes nothing
        QStringLiteral("5,12,11,4096,"), // the card of a listed user
        QStringLiteral("5,30,11,777,"), // only a card
        QStringLiteral("5,31,10,1234,Pwd"), // a password line lists nobody
        QStringLiteral("5,x,0,0,Bad"), // no number
        QStringLiteral("5,40"), // too short
        QStringLiteral("5,123456789,0,0,Long"), // more than eight digits
    };
    const auto rows = reviewDeviceUsers(lines, staff, depts, kToday);
    ASSERT_EQ(rows.size(), 5u);

    const auto* ann = rowOf(rows, QStringLiteral("00000001"));
    ASSERT_TRUE(ann);
    EXPECT_FALSE(ann->isNew);
    EXPECT_EQ(ann->emplId, QStringLiteral("E1"));
    EXPECT_EQ(ann->deptId, QStringLiteral("02"));
    EXPECT_EQ(ann->deptName, QStringLiteral("Works"));
    EXPECT_EQ(ann->enterDate, QDate(2020, 5, 1));
    EXPECT_EQ(ann->machineNumber, 5);

    // "7" is not "00000007": the device user is proposed as someone new.
    const auto* seven = rowOf(rows, QStringLiteral("00000007"));
    ASSERT_TRUE(seven);
    EXPECT_TRUE(seven->isNew);
    // A new user's work number is "A" plus the unpadded enrol number, and an empty name falls back
    // to that work number.
    EXPECT_EQ(seven->emplId, QStringLiteral("A7"));
    EXPECT_EQ(seven->name, QStringLiteral("A7"));
    // "01" and "02" exist and neither carries the new-users name, so the new-users department is
    // the next top-level code, "03".
    EXPECT_EQ(seven->deptId, QStringLiteral("03"));
    EXPECT_EQ(seven->deptName, tx("AddedDeptName"));
    EXPECT_EQ(seven->enterDate, kToday);

    const auto* cid = rowOf(rows, QStringLiteral("00000009"));
    ASSERT_TRUE(cid);
    EXPECT_FALSE(cid->isNew);
    // An existing employee whose department is gone also gets the new-users department, while
    // staying not new.
    EXPECT_EQ(cid->deptId, QStringLiteral("03"));

    const auto* dan = rowOf(rows, QStringLiteral("00000012"));
    ASSERT_TRUE(dan);
    // The comma stays because the name is the rest of the line, and the first line's name is kept
    // over "Again".
    EXPECT_EQ(dan->name, QStringLiteral("Dan, jr."));
    EXPECT_EQ(dan->card, QStringLiteral("4096"));

    const auto* cardOnly = rowOf(rows, QStringLiteral("00000030"));
    ASSERT_TRUE(cardOnly);
    EXPECT_TRUE(cardOnly->isNew);
    EXPECT_EQ(cardOnly->card, QStringLiteral("777"));
}

TEST(DeviceUserReview, DepartmentForNewUsers)
{
    struct Case {
        const char* what;
        std::vector<data::DepartmentRow> depts;
        QString id;
        bool exists;
        bool refused;
    };
    std::vector<data::DepartmentRow> full;
    // Fills "01" to "99" so no top-level code is left.
    for (int i = 1; i <= 99; ++i)
        full.push_back({QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), "D" + std::to_string(i)});
    // Only top-level codes count: "0105" is skipped and "07" is the highest, giving "08". A
    // department already named for new users is reused with exists set, and with all 99 taken the
    // id is empty and an error is set.
    const std::vector<Case> cases = {
        {"no departments", {}, QStringLiteral("01"), false, false},
        {"after the highest top-level code", {{"01", "A"}, {"0105", "B"}, {"07", "C"}}, QStringLiteral("08"), false,
            false},
        {"the one named for new users", {{"01", "A"}, {"04", "新增部门"}, {"07", "C"}}, QStringLiteral("04"), true,
            false},
        {"no code after 99", full, QString(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NewUsersDepartment d = newUsersDepartment(c.depts);
        EXPECT_EQ(d.id, c.id);
        EXPECT_EQ(d.exists, c.exists);
        EXPECT_EQ(!d.error.isEmpty(), c.refused);
    }
}

TEST(DeviceUserReview, ChoosingDepartmentAndDateChangesOnlyNewRows)
{
    const auto rows0 = reviewDeviceUsers({QStringLiteral("1,1,0,0,Ann"), QStringLiteral("1,2,0,0,New")},
        {active("E1", "00000001", "01")}, {{"01", "Office"}, {"02", "Works"}}, kToday);
    auto rows = rows0;
    setNewRowsDepartment(rows, QStringLiteral("02"), QStringLiteral("Works"));
    setNewRowsEnterDate(rows, QDate(2026, 1, 2));
    // The existing user's row is compared whole, so neither setter may touch any of its fields.
    EXPECT_EQ(rows[0], rows0[0]);
    EXPECT_EQ(rows[1].deptId, QStringLiteral("02"));
    EXPECT_EQ(rows[1].deptName, QStringLiteral("Works"));
    EXPECT_EQ(rows[1].enterDate, QDate(2026, 1, 2));
}

class DeviceUserSaveTest : public DbTest {
protected:
    // Clears both tables after preparing them so each count starts from one department, "01", and
    // no employees.
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped())
            return;
        data::PrepareDatabase(*db);
        db->execute("DELETE FROM DEPT");
        db->execute("DELETE FROM EMPLOYEE");
        // The optional month is dereferenced directly, which needs "202603" to be a valid calendar
        // month.
        period = *data::Period::calendarMonth("202603");
        data::insertDepartment(*db, "01", "Office");
    }

    void employee(const std::string& id, const std::string& car, const std::string& dep = "01")
    {
        db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT) VALUES (?,?,?,?,?)",
            {data::text(id), data::text(car), data::text("N" + id), data::text(dep), Date::fromYmd(2020, 1, 1)});
    }

    std::vector<DeviceUserRow> review(const QStringList& lines)
    {
        // Reads employees and departments back from the database, so a second review sees what an
        // earlier save stored.
        return reviewDeviceUsers(lines, data::activeEmployeeRows(*db), data::departmentRows(*db), kToday);
    }

    std::map<std::string, std::string> employeeColumns(const std::string& id)
    {
        // Gives an empty map when there is no such employee, so a following at() throws instead of
        // comparing empty text.
        auto st = db->query(
            "SELECT EMPCAR,EMPSPA,EMPNAM,EMPDEP,EMPATT,EMPENT FROM EMPLOYEE WHERE EMPLID=?", {data::text(id)});
        std::map<std::string, std::string> m;
        if (st->next()) {
            m["EMPCAR"] = st->text(0);
            m["EMPSPA"] = st->text(1);
            m["EMPNAM"] = st->text(2);
            m["EMPDEP"] = st->text(3);
            m["EMPATT"] = st->text(4);
            m["EMPENT"] = st->toDate(5).toString();
        }
        return m;
    }

    data::Period period;
};

TEST_P(DeviceUserSaveTest, StoresNewUsersWithTheirDepartmentAndReadingAgainProposesNobody)
{
    employee("E1", "00000001");
    // User 1 is already employee E1, 25 has a card line and 26 has only a card: three rows, two of
    // them new.
    const QStringList lines = {QStringLiteral("3,1,0,0,Ann"), QStringLiteral("3,25,0,0,Eve"),
        QStringLiteral("3,25,11,4096,"), QStringLiteral("3,26,11,77,")};
    auto rows = review(lines);
    ASSERT_EQ(rows.size(), 3u);

    const DeviceUserSave saved = saveDeviceUsers(*db, period, rows, kToday);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_EQ(saved.employeesAdded, 2);
    // Both new users share one new department, "02", since "01" is the existing "Office".
    EXPECT_EQ(saved.departmentsAdded, 1);
    EXPECT_EQ(count("EMPLOYEE"), 3);
    EXPECT_EQ(count("DEPT", "DEPTID='02'"), 1);

    const auto eve = employeeColumns("A25");
    // The enrol number padded to eight digits goes into EMPCAR and the card padded to ten into
    // EMPSPA.
    EXPECT_EQ(eve.at("EMPCAR"), "00000025");
    EXPECT_EQ(eve.at("EMPSPA"), "0000004096");
    EXPECT_EQ(eve.at("EMPNAM"), "Eve");
    EXPECT_EQ(eve.at("EMPDEP"), "02");
    EXPECT_EQ(eve.at("EMPATT"), "001");
    EXPECT_EQ(eve.at("EMPENT"), "2026-03-15");
    // With no name on its lines the new employee is named after its work number.
    EXPECT_EQ(employeeColumns("A26").at("EMPNAM"), "A26");

    // Every enrol number belongs to someone now, and the department for new
    // users is the one just created.
    rows = review(lines);
    for (const auto& r : rows)
        EXPECT_FALSE(r.isNew) << r.enrollNumber.toStdString();
    // Rows that are all existing add nothing, and the department count stays at two.
    const DeviceUserSave again = saveDeviceUsers(*db, period, rows, kToday);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.employeesAdded, 0);
    EXPECT_EQ(count("EMPLOYEE"), 3);
    EXPECT_EQ(count("DEPT"), 2);
}

TEST_P(DeviceUserSaveTest, ChosenDepartmentTakesTheNewRowsAndCreatesNothingElse)
{
    data::insertDepartment(*db, "0101", "Sales");
    auto rows = review({QStringLiteral("3,5,0,0,Fay")});
    // Choosing an existing department for the new rows means the save must not create the
    // new-users one.
    setNewRowsDepartment(rows, QStringLiteral("0101"), QStringLiteral("Sales"));
    const DeviceUserSave saved = saveDeviceUsers(*db, period, rows, kToday);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_EQ(saved.departmentsAdded, 0);
    EXPECT_EQ(employeeColumns("A5").at("EMPDEP"), "0101");
    EXPECT_EQ(count("DEPT"), 2);
}

// Each refusal leaves the tables exactly as they were: the good rows before
// the bad one and the department they would have created are not stored.
TEST_P(DeviceUserSaveTest, RefusalStoresNothing)
{
    // Holds work number TAKEN and enrol 00000500; it is the one employee each case must leave in
    // place.
    employee("TAKEN", "00000500");
    struct Case {
        const char* what;
        std::function<std::vector<DeviceUserRow>()> rows;
        QString messagePart;
    };
    // Each case calls review again, so its rows are built against the unchanged tables.
    const auto good = [this] { return review({QStringLiteral("3,1,0,0,Ok")}); };
    const std::vector<Case> cases = {
        {"work number twice among the rows",
            [&] {
                auto rows = review({QStringLiteral("3,1,0,0,Ok"), QStringLiteral("3,2,0,0,Twin")});
                // A duplicate within the batch is refused, and the message names the work number,
                // "A1".
                rows[1].emplId = rows[0].emplId;
                return rows;
            },
            QStringLiteral("A1")},
        {"work number held by an employee",
            [&] {
                auto rows = review({QStringLiteral("3,1,0,0,Ok"), QStringLiteral("3,2,0,0,Clash")});
                // The clash is with a stored employee, and the message names the row by its enrol
                // number.
                rows[1].emplId = QStringLiteral("TAKEN");
                return rows;
            },
            QStringLiteral("00000002")},
        {"card that is no number",
            [&] {
                auto rows = review({QStringLiteral("3,1,0,0,Ok"), QStringLiteral("3,2,11,12ab,")});
                return rows;
            },
            QStringLiteral("00000002")},
        {"department whose parent is missing",
            [&] {
                auto rows = good();
                // "0901" needs a parent "09" that does not exist.
                rows[0].deptId = QStringLiteral("0901");
                rows[0].deptName = QStringLiteral("Orphan");
                return rows;
            },
            QStringLiteral("Orphan")},
        {"department name another department has",
            [&] {
                auto rows = good();
                // The new department would take a name that "01" already uses.
                rows[0].deptName = QStringLiteral("Office");
                return rows;
            },
            QStringLiteral("Office")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counts of one employee and one department after each case prove that no earlier good row
        // and no new department were kept.
        const DeviceUserSave saved = saveDeviceUsers(*db, period, c.rows(), kToday);
        EXPECT_FALSE(saved.ok);
        EXPECT_TRUE(saved.message.contains(c.messagePart)) << saved.message.toStdString();
        EXPECT_EQ(count("EMPLOYEE"), 1);
        EXPECT_EQ(count("DEPT"), 1);
    }
}

TEST_P(DeviceUserSaveTest, NoTopLevelCodeAfter99)
{
    // With "01" from SetUp these fill every top-level code.
    for (int i = 2; i <= 99; ++i)
        data::insertDepartment(
            *db, QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), "D" + std::to_string(i));
    auto rows = review({QStringLiteral("3,8,0,0,Gus")});
    ASSERT_EQ(rows.size(), 1u);
    // No code is left for the new-users department, so the review proposes none and the save
    // refuses the row.
    EXPECT_TRUE(rows[0].deptId.isEmpty());
    DeviceUserSave saved = saveDeviceUsers(*db, period, rows, kToday);
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.message.contains(tx("TooManyTopDepts").arg(99))) << saved.message.toStdString();
    EXPECT_EQ(count("EMPLOYEE"), 0);

    // A code past 99 typed in by hand is refused the same way.
    rows[0].deptId = QStringLiteral("100");
    // "100" is past the two-digit top level and is refused with the same message; the DEPT count
    // shows nothing was created.
    saved = saveDeviceUsers(*db, period, rows, kToday);
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.message.contains(tx("TooManyTopDepts").arg(99))) << saved.message.toStdString();
    EXPECT_EQ(count("DEPT"), 99);

    // An existing department chosen for them saves.
    setNewRowsDepartment(rows, QStringLiteral("42"), QStringLiteral("D42"));
    // An existing department needs no new code, so the same row now saves.
    saved = saveDeviceUsers(*db, period, rows, kToday);
    EXPECT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_EQ(count("EMPLOYEE", "EMPDEP='42'"), 1);
}

// Instantiates the save tests over the databases the suite covers.
HORALOG_DB_TEST_SUITE(DeviceUserSaveTest);
