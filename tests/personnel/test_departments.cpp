// Departments on both databases: the code rules (first code, "09" -> "10",
// lost leading zeros, 99 children, six levels), unique names, rename,
// delete refusals, find-or-create for the import, hidden codes, the repair
// of employees whose department code names no department, and the personnel
// tree of the period's population with its search.
#include "dbfixture.h"

#include "data/departmenttables.h"
#include "data/period.h"
#include "data/upgrade.h"
#include "personnel/departments.h"
#include "personnel/persontree.h"
#include "settings/filelog.h"
#include "texts/language.h"

#include <QDir>
#include <QFile>

#include <map>

using namespace horalog;
using namespace horalog::personnel;
using data::Date;
using data::test::DbTest;

namespace {

// Expected messages are built through the same text lookup the code under test uses, so each check
// compares the exact message in the loaded language.
QString tx(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

Date ymd(int y, unsigned m, unsigned d)
{
    return Date::fromYmd(y, m, d);
}

// Parameterised over the databases by the suite at the end; GetParam() names the database in use,
// as the repair test's log folder shows.
class DepartmentTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the fixture skips this database there is no usable connection, so the schema
        // preparation must not run.
        if (IsSkipped())
            return;
        // The counts below take it that the prepared schema starts without departments; each test
        // builds its own rows on top.
        data::PrepareDatabase(*db);
    }

    // Inserts straight into the table, past the code rules, so tests can plant odd-length,
    // orphaned or full sets of codes that AddDepartment would never make.
    void dept(const std::string& code, const std::string& name) { data::insertDepartment(*db, code, name); }

    // Defaults keep rows distinct: the card becomes "000" plus the id and the name "N" plus the
    // id. An empty department and an invalid leave date are stored as NULL, the latter meaning the
    // person has not left.
    void employee(const std::string& id, const std::string& dep, Date entered = ymd(2020, 1, 1), Date left = {},
        const std::string& name = {}, const std::string& card = {})
    {
        db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPLEA) VALUES (?,?,?,?,?,?)",
            {data::text(id), data::text(card.empty() ? "000" + id : card), data::text(name.empty() ? "N" + id : name),
                dep.empty() ? data::Value(data::Null{}) : data::text(dep), entered,
                left.valid() ? data::Value(left) : data::Value(data::Null{})});
    }

    // Keyed by code, so the size is the number of departments and at() on a missing code throws.
    std::map<std::string, std::string> departments()
    {
        std::map<std::string, std::string> m;
        for (const auto& r : data::departmentRows(*db))
            m[r.DEPTID] = r.DEPNAM;
        return m;
    }

    std::string departmentOf(const std::string& employeeId)
    {
        auto st = db->query("SELECT EMPDEP FROM EMPLOYEE WHERE EMPLID=?", {data::text(employeeId)});
        // "?" for an unknown employee makes the comparison fail visibly instead of reading from an
        // empty result.
        return st->next() ? st->text(0) : "?";
    }
};

// Each digit of the pattern is the width of one level, so the level is the position where the
// running width equals the code's length. With "2323" the widths add up to 2, 5, 7, 10, so "01234"
// is level 2 and "0123" (length 4) matches none and gives -1, as do an empty pattern or code.
TEST(DepartmentCodes, LevelsFollowThePattern)
{
    struct Case {
        const char* pattern;
        const char* code;
        int level;
    };
    const Case cases[] = {
        {"222222", "01", 1},
        {"222222", "0102", 2},
        {"222222", "010203040506", 6},
        {"222222", "0", -1},
        {"222222", "011", -1},
        {"222222", "01020304050607", -1},
        {"222222", "", -1},
        {"", "01", -1},
        {"2323", "01", 1},
        {"2323", "01234", 2},
        {"2323", "0123", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelOf(c.pattern, c.code), c.level) << c.pattern << " " << c.code;
    // In these cases the parent is the code without its last two digits, and a top-level code has
    // the empty parent.
    EXPECT_EQ(parentDepartmentCode("0103"), "01");
    EXPECT_EQ(parentDepartmentCode("01"), "");
}

// The number stands for the highest child code read as a number plus one, so its leading zeros are
// lost; nullopt means no child exists yet. The expected codes are the number padded with zeros to
// the parent's length plus two, kept only while it still starts with the parent: "01" with "103"
// gives "0103", while "200" gives "0200", no child of "01".
TEST(DepartmentCodes, ChildCodeFromTheDatabaseNumber)
{
    struct Case {
        const char* parent;
        std::optional<std::string> number;
        const char* code; // nullptr: refused
    };
    const Case cases[] = {
        {"", std::nullopt, "01"}, {"", "2", "02"}, {"", "10", "10"}, // after "09"
        {"", "99", "99"}, {"", "100", nullptr}, // after "99" would read as "0100", a child of "01"
        {"01", std::nullopt, "0101"}, {"01", "103", "0103"}, // 0102 + 1 lost its leading zero
        {"01", "200", nullptr}, // 0199 + 1 would be "0200", a child of "02"
        {"0101", "10102", "010102"}, {"00", "2", "0002"}, // the old rule made "02" of it: a top-level code
        {"0102030405", "10203040506", "010203040506"}, {"010203040506", std::nullopt, nullptr}, // a seventh level
    };
    for (const Case& c : cases) {
        const DepartmentResult r = childCodeFromNumber(c.parent, c.number);
        if (c.code) {
            EXPECT_TRUE(r.ok) << c.parent << " " << c.number.value_or("null") << ": " << r.error.toStdString();
            EXPECT_EQ(r.code, c.code);
        } else {
            EXPECT_FALSE(r.ok) << c.parent << " " << c.number.value_or("null") << " gave " << r.code;
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
    // The messages carry the limits as arguments: 99 children per parent and 6 levels.
    EXPECT_EQ(childCodeFromNumber("", "100").error, tx("TooManyTopDepts").arg(99));
    EXPECT_EQ(childCodeFromNumber("01", "200").error, tx("TooManySubDepts").arg(99));
    EXPECT_EQ(childCodeFromNumber("010203040506", std::nullopt).error, tx("TooManyDeptLevels").arg(6));
}

TEST_P(DepartmentTest, CodesAreNumberedUnderTheirParent)
{
    // Nine top-level codes "01" to "09" use up the single-digit range, so the next one tests the
    // carry to "10".
    for (int i = 1; i <= 9; ++i)
        ASSERT_TRUE(AddDepartment(*db, "", QStringLiteral("D%1").arg(i)).ok);
    const DepartmentResult tenth = AddDepartment(*db, "", QStringLiteral("D10"));
    ASSERT_TRUE(tenth.ok) << tenth.error.toStdString();
    EXPECT_EQ(tenth.code, "10");

    EXPECT_EQ(AddDepartment(*db, "01", QStringLiteral("A")).code, "0101");
    EXPECT_EQ(AddDepartment(*db, "01", QStringLiteral("B")).code, "0102");
    EXPECT_EQ(AddDepartment(*db, "01", QStringLiteral("C")).code, "0103");
    // A child of a second-level department gets the same two-digit numbering one level deeper.
    EXPECT_EQ(AddDepartment(*db, "0103", QStringLiteral("C1")).code, "010301");
    // A code of odd length under the parent is no child and takes no number.
    dept("011", "odd");
    // "0104" follows "0103", which shows "011" was not taken as the highest child.
    EXPECT_EQ(AddDepartment(*db, "01", QStringLiteral("E")).code, "0104");
}

TEST_P(DepartmentTest, ANinetyNinthChildIsTheLastAndASeventhLevelIsRefused)
{
    // With "99" present no top-level code is left, which the refusals for new top-level
    // departments below rely on.
    dept("01", "top");
    dept("99", "last top");
    for (int i = 1; i <= 98; ++i)
        dept("01" + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), "c" + std::to_string(i));
    const DepartmentResult last = AddDepartment(*db, "01", QStringLiteral("c99"));
    ASSERT_TRUE(last.ok) << last.error.toStdString();
    EXPECT_EQ(last.code, "0199");

    // Taken after "0199" so the final size check proves the three refusals inserted nothing.
    const auto before = departments();
    const DepartmentResult full = AddDepartment(*db, "01", QStringLiteral("c100"));
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.error, tx("TooManySubDepts").arg(99));
    const DepartmentResult top = AddDepartment(*db, "", QStringLiteral("after 99"));
    EXPECT_FALSE(top.ok);
    EXPECT_EQ(top.error, tx("TooManyTopDepts").arg(99));
    // A name not yet in the table makes the import create a top-level department, so it meets the
    // same limit as AddDepartment with an empty parent.
    const DepartmentResult imported = FindOrCreateDepartment(*db, QStringLiteral("imported"));
    EXPECT_FALSE(imported.ok);
    EXPECT_EQ(imported.error, tx("TooManyTopDepts").arg(99));

    std::string code = "02";
    dept(code, "L1");
    // Each pass adds the first child of the previous code, so five passes append "01" five times
    // and reach the sixth level.
    for (int level = 2; level <= 6; ++level) {
        const DepartmentResult r = AddDepartment(*db, code, QStringLiteral("L%1").arg(level));
        ASSERT_TRUE(r.ok) << level << ": " << r.error.toStdString();
        code = r.code;
    }
    EXPECT_EQ(code, "020101010101");
    const DepartmentResult seventh = AddDepartment(*db, code, QStringLiteral("L7"));
    EXPECT_FALSE(seventh.ok);
    EXPECT_EQ(seventh.error, tx("TooManyDeptLevels").arg(6));
    EXPECT_EQ(departments().size(), before.size() + 6); // the two "02" chains only
}

TEST_P(DepartmentTest, NamesAreUniqueOverTheWholeTable)
{
    // These get "01", "02" and "0101"; the cases below refer to them by those codes.
    ASSERT_TRUE(AddDepartment(*db, "", QStringLiteral("生产部")).ok);
    ASSERT_TRUE(AddDepartment(*db, "", QStringLiteral("行政部")).ok);
    ASSERT_TRUE(AddDepartment(*db, "01", QStringLiteral("一车间")).ok);
    // The literal pins the joined text: the two texts run together with nothing between them in
    // the loaded language.
    const QString duplicate = texts::joinTexts(tx("DEPNAM"), tx("Repeated"));
    EXPECT_EQ(duplicate, QStringLiteral("部门重复"));

    struct Case {
        const char* parent;
        const char* name;
        QString error; // empty: accepted
    };
    const Case adds[] = {
        {"02", "一车间", duplicate}, // under another parent too
        {"", " 生产部 ", duplicate}, // spaces around a name are not kept
        {"01", "", tx("InputDeptNameAwoke")}, {"01", "   ", tx("InputDeptNameAwoke")},
        {"03", "无上级", tx("SelectParentDeptAwoke")}, {"011", "隐藏上级", tx("SelectParentDeptAwoke")},
        {"02", "O'Brien'); DELETE FROM DEPT; --", {}}, {"02", "Sales", {}},
        {"02", "sales", {}}, // another letter case is another name
    };
    for (const Case& c : adds) {
        const DepartmentResult r = AddDepartment(*db, c.parent, QString::fromUtf8(c.name));
        EXPECT_EQ(r.ok, c.error.isEmpty()) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    // 51 characters are refused and 50 accepted; the accepted name takes the next top-level code,
    // "03".
    EXPECT_FALSE(AddDepartment(*db, "", QString(51, QLatin1Char('x'))).ok);
    EXPECT_TRUE(AddDepartment(*db, "", QString(50, QLatin1Char('x'))).ok);
    // The statement-like name comes back unchanged as "0201", the first child of "02", so it was
    // stored as plain text.
    const auto d = departments();
    EXPECT_EQ(d.at("0201"), "O'Brien'); DELETE FROM DEPT; --");
    // Seven: the three above, the three accepted cases and the 50-character name.
    EXPECT_EQ(d.size(), 7u);

    // Renaming: to its own name is allowed, to another's is not.
    EXPECT_TRUE(RenameDepartment(*db, "0101", QStringLiteral("一车间")).ok);
    EXPECT_EQ(RenameDepartment(*db, "0101", QStringLiteral("行政部")).error, duplicate);
    // The empty code is the root, which cannot be renamed.
    EXPECT_EQ(RenameDepartment(*db, "", QStringLiteral("根")).error, tx("SelectParentDeptAwoke"));
    EXPECT_EQ(RenameDepartment(*db, "0101", QString()).error, tx("InputDeptNameAwoke"));
    EXPECT_TRUE(RenameDepartment(*db, "0101", QStringLiteral(" 装配车间 ")).ok);
    EXPECT_EQ(departments().at("0101"), "装配车间");
    EXPECT_EQ(departments().at("02"), "行政部");

    // The import finds a department by its name wherever it stands.
    EXPECT_EQ(FindOrCreateDepartment(*db, QStringLiteral("装配车间")).code, "0101");
    // "01" to "03" are taken, so the new name gets "04"; the second call finds it instead of
    // adding another.
    EXPECT_EQ(FindOrCreateDepartment(*db, QStringLiteral("新部门")).code, "04");
    EXPECT_EQ(FindOrCreateDepartment(*db, QStringLiteral("新部门")).code, "04");
    // With a parent given, a missing name is created as the first child of that parent.
    EXPECT_EQ(FindOrCreateDepartment(*db, QStringLiteral("新车间"), "04").code, "0401");
    EXPECT_FALSE(FindOrCreateDepartment(*db, QStringLiteral(" ")).ok);
}

TEST_P(DepartmentTest, DeletingNeverCascades)
{
    dept("01", "A");
    dept("0101", "A1");
    dept("02", "B");
    dept("03", "C");
    // Five characters fit no level, so it neither counts as a child of "03" nor blocks its
    // deletion, and it survives.
    dept("03011", "hidden below C, no child of it");
    dept("04", "D");
    employee("1", "02");
    // Any employee row blocks deletion, even one whose leave date is long past.
    employee("2", "04", ymd(2019, 1, 1), ymd(2020, 6, 30)); // left long ago

    struct Case {
        const char* code;
        QString error;
    };
    // Order matters: "01" is refused while "0101" exists and accepted once "0101" has been deleted
    // two cases later.
    const Case cases[] = {
        {"", tx("RootNodeCannotDeleteAwoke")},
        {"01", tx("NextNodeCannotDeleteAwoke")},
        {"02", tx("HaveEmployeeCannotDeleteAwoke")},
        {"04", tx("HaveEmployeeCannotDeleteAwoke")},
        {"0101", {}},
        {"01", {}},
        {"03", {}},
    };
    for (const Case& c : cases) {
        const DepartmentResult r = DeleteDepartment(*db, c.code);
        EXPECT_EQ(r.ok, c.error.isEmpty()) << c.code;
        EXPECT_EQ(r.error, c.error) << c.code;
    }
    const auto d = departments();
    // The departments with employees stay, with the hidden "03011"; only "0101", "01" and "03"
    // were removed.
    EXPECT_EQ(d.size(), 3u);
    EXPECT_TRUE(d.count("02") && d.count("04") && d.count("03011"));
}

TEST_P(DepartmentTest, RepairGivesEveryEmployeeAShownDepartment)
{
    const QString logFolder
        = QString::fromStdString(data::test::testFolder()) + "/repairlog_" + GetParam().c_str() + "/";
    // Removes any log from an earlier run so the heading count at the end sees this run only; the
    // folder is per database so the runs of the suite do not mix.
    QDir(logFolder).removeRecursively();
    settings::setLogger(std::make_shared<settings::TFileLog>(logFolder));

    dept("02", "行政部");
    dept("03", "新增部门0305"); // takes the name the repair would give 0305
    // "0601" keeps "06" in use, so new top-level codes for unshowable employees must come after
    // it.
    dept("0601", "无上级"); // its parent 06 is missing
    employee("1", "02");
    employee("2", ""); // no department
    employee("3", "0305"); // neither 0305 nor its parent 03 ... 03 exists
    employee("4", "0305");
    employee("5", "040102"); // three levels missing
    employee("6", "02  "); // padded
    employee("7", "ABC"); // no tree can show it
    employee("8", "011"); // odd length
    employee("9", "A1"); // the length of a level, but no digits
    // Blanks cannot come from the helper, which turns an empty department into NULL, so they are
    // written directly.
    db->execute("UPDATE EMPLOYEE SET EMPDEP='  ' WHERE EMPLID='2'");
    employee("10", ""); // null

    const RepairReport report = RepairDepartments(*db);
    EXPECT_TRUE(report.changed());

    const auto d = departments();
    // Blank and NULL departments both go to a new "01" named after its code.
    EXPECT_EQ(d.at("01"), "新增部门01");
    // The parent "03" exists, so only "0305" is created, and since "03" already holds the name the
    // repair would give, a "-2" suffix keeps names unique.
    EXPECT_EQ(d.at("0305"), "新增部门0305-2");
    // Each missing level above "040102" is created, so one employee accounts for three new
    // departments.
    EXPECT_EQ(d.at("04"), "新增部门04");
    EXPECT_EQ(d.at("0401"), "新增部门0401");
    EXPECT_EQ(d.at("040102"), "新增部门040102");
    EXPECT_EQ(d.at("03"), "新增部门0305");
    EXPECT_EQ(departmentOf("2"), "01");
    EXPECT_EQ(departmentOf("10"), "01");
    EXPECT_EQ(departmentOf("3"), "0305");
    EXPECT_EQ(departmentOf("4"), "0305");
    // A padded code is trimmed to the existing department and creates nothing.
    EXPECT_EQ(departmentOf("6"), "02");
    // The unshowable codes each got a new top-level department named after them.
    std::map<std::string, std::string> byName;
    for (const auto& [code, name] : d)
        byName[name] = code;
    for (const char* old : {"ABC", "011", "A1"}) {
        const auto it = byName.find(std::string("新增部门") + old);
        ASSERT_NE(it, byName.end()) << old;
        EXPECT_EQ(it->second.size(), 2u);
        // A new top-level code never becomes the parent of a code in use.
        EXPECT_GT(it->second, "06") << old;
    }
    EXPECT_EQ(departmentOf("7"), byName.at("新增部门ABC"));
    EXPECT_EQ(departmentOf("8"), byName.at("新增部门011"));
    EXPECT_EQ(departmentOf("9"), byName.at("新增部门A1"));
    // Eight: "01", "0305", "04", "0401", "040102" and one each for "ABC", "011" and "A1"; nothing
    // is created for the missing "06" above "0601".
    EXPECT_EQ(report.departmentsCreated, 8);

    // Everybody now has a place in the tree.
    const PersonTree tree = PersonTree::load(*db, ymd(2026, 1, 1), ymd(2026, 2, 1));
    EXPECT_EQ(tree.employeeCount(), 10);
    EXPECT_EQ(tree.unplacedEmployees(), 0);
    EXPECT_TRUE(data::orphanDepartmentCodes(*db).empty());

    // A second run finds nothing and writes nothing.
    EXPECT_FALSE(RepairDepartments(*db).changed());
    EXPECT_EQ(departments().size(), d.size());

    // The file name follows today's date, the date the repair wrote under.
    QFile log(settings::TFileLog::logFileName(logFolder, QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // A single heading means the second run added no entry; each created department is logged as
    // its code and name.
    EXPECT_EQ(text.count(QStringLiteral("日志类型")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("040102 新增部门040102"))) << text.toStdString();
    settings::setLogger(nullptr);
}

// Only employees whose employment overlaps the period are taken, with endBound the first day after
// it.
TEST_P(DepartmentTest, TheTreeHoldsThePeriodsPopulation)
{
    dept("01", "生产部");
    dept("0101", "一车间");
    // "0201" exists without "02"; "011" and "01010" have lengths that fit no level.
    dept("0201", "no 02 above it");
    dept("011", "hidden odd");
    dept("01010", "hidden odd too");
    const Date begin = ymd(2026, 3, 1);
    const Date endBound = ymd(2026, 4, 1);
    struct Case {
        const char* id;
        Date entered;
        Date left;
        bool listed;
    };
    // Listed means entered before endBound and not left before begin: a leave date equal to begin
    // still counts, an entry date equal to endBound does not.
    const Case cases[] = {
        {"A01", ymd(2020, 5, 1), {}, true}, // employed throughout
        {"A02", ymd(2026, 3, 31), {}, true}, // hired on the last day
        {"A03", ymd(2026, 4, 1), {}, false}, // hired after the period
        {"A04", ymd(2020, 5, 1), ymd(2026, 3, 1), true}, // left on the first day
        {"A05", ymd(2020, 5, 1), ymd(2026, 3, 20), true}, // left during the period
        {"A06", ymd(2020, 5, 1), ymd(2026, 2, 28), false}, // left before it
        {"A07", ymd(2026, 3, 10), ymd(2026, 3, 20), true}, // came and went within it
        {"A08", ymd(2026, 4, 2), ymd(2026, 5, 1), false}, // came and went after it
    };
    for (const Case& c : cases)
        employee(c.id, "0101", c.entered, c.left);
    employee("B01", "0201");
    // With the five listed "A" rows these two make the seven employees the tree should hold.
    employee("B02", "99"); // a department that does not exist

    const PersonTree tree = PersonTree::load(*db, begin, endBound);
    for (const Case& c : cases)
        EXPECT_EQ(tree.findEmployee(QString::fromLatin1(c.id)) >= 0, c.listed) << c.id;

    // Node 0 is the root with code "0"; departments and employees are indexes into the same node
    // list.
    ASSERT_EQ(tree.node(0).code, QStringLiteral("0"));
    EXPECT_EQ(tree.node(0).caption, tx("AllPersonnel"));
    const int top = tree.findDepartment(QStringLiteral("01"));
    const int shop = tree.findDepartment(QStringLiteral("0101"));
    const int lone = tree.findDepartment(QStringLiteral("0201"));
    ASSERT_GE(top, 0);
    ASSERT_GE(shop, 0);
    ASSERT_GE(lone, 0);
    EXPECT_EQ(tree.node(shop).parent, top);
    // Without its parent "02" it hangs under the root, not under "01".
    EXPECT_EQ(tree.node(lone).parent, 0);
    // Codes that fit no level never become nodes, so searching for them gives -1.
    EXPECT_EQ(tree.findDepartment(QStringLiteral("011")), -1);
    EXPECT_EQ(tree.findDepartment(QStringLiteral("01010")), -1);
    EXPECT_EQ(tree.node(tree.findEmployee(QStringLiteral("A05"))).parent, shop);
    EXPECT_EQ(tree.node(tree.findEmployee(QStringLiteral("B01"))).parent, lone);
    // Reading never repairs: the employee of a missing department is under the root.
    EXPECT_EQ(tree.node(tree.findEmployee(QStringLiteral("B02"))).parent, 0);
    // B02 is the only employee whose code names no department, and the department table still has
    // its five rows.
    EXPECT_EQ(tree.unplacedEmployees(), 1);
    EXPECT_EQ(tree.employeeCount(), 7);
    EXPECT_EQ(departments().size(), 5u);
    EXPECT_TRUE(tree.node(tree.findEmployee(QStringLiteral("A05"))).leaveDate.isValid());
    // Dates in nodes are text in year-month-day form.
    EXPECT_EQ(tree.node(tree.findEmployee(QStringLiteral("A07"))).entryDate, QStringLiteral("2026-03-10"));

    // A period whose days are unknown reads this month's population.
    const PersonTree unknown = PersonTree::load(*db, data::Period{"209912", {}, {}});
    EXPECT_GE(unknown.findEmployee(QStringLiteral("A01")), 0);
    EXPECT_LT(unknown.findEmployee(QStringLiteral("A05")), 0);
}

// Built from rows without a database; the departments are given out of order and the tree still
// places "01" before "02".
TEST(PersonTreeSearch, FindsEmployeesInTreeOrderAndWrapsAround)
{
    std::vector<data::DepartmentRow> depts = {{"02", "Zhang Department"}, {"01", "Office"}};
    auto emp = [](const char* id, const char* card, const char* dep, const char* name) {
        data::TreeEmployeeRow r;
        r.EMPLID = id;
        r.EMPCAR = card;
        r.EMPDEP = dep;
        r.EMPNAM = name;
        return r;
    };
    // Wang's name contains "A100", Zhang San's work number, so the chosen field decides which of
    // the two a search finds.
    const PersonTree tree = PersonTree::build(depts,
        {emp("A100", "00000001", "02", "Zhang San"), emp("A200", "00000002", "01", "Li Si"),
            emp("B300", "00000100", "02", "zhang wei"), emp("C400", "00000003", "01", "Wang A100")});
    const int zhangSan = tree.findEmployee(QStringLiteral("A100"));
    const int liSi = tree.findEmployee(QStringLiteral("A200"));
    const int zhangWei = tree.findEmployee(QStringLiteral("B300"));
    const int wang = tree.findEmployee(QStringLiteral("C400"));
    // Tree order: 01 (Li Si, Wang A100), then 02 (Zhang San, zhang wei).
    struct Case {
        const char* text;
        PersonSearchField field;
        bool mixed;
        int after;
        int found;
    };
    // findNext starts after the node index in after (-1 starts from the top), ignores letter case
    // and wraps to the beginning, giving -1 when no employee matches. Mixed matches the name or
    // the work number, so the first hit is whichever comes first in tree order; the enrol search
    // matches part of the card field, "0100" in "00000100".
    const Case cases[] = {
        {"zhang", PersonSearchField::Name, false, -1, zhangSan},
        {"ZHANG", PersonSearchField::Name, false, zhangSan, zhangWei},
        {"zhang", PersonSearchField::Name, false, zhangWei, zhangSan}, // around again
        {"a100", PersonSearchField::Name, false, -1, wang},
        {"a100", PersonSearchField::WorkNumber, false, -1, zhangSan},
        {"a100", PersonSearchField::Name, true, -1, wang}, // mixed: Wang's name comes first in the tree
        {"a100", PersonSearchField::Name, true, wang, zhangSan},
        {"0100", PersonSearchField::EnrolNumber, false, -1, zhangWei},
        {"0100", PersonSearchField::Name, false, -1, -1},
        {"Department", PersonSearchField::Name, true, -1, -1}, // departments never match
        {"", PersonSearchField::Name, true, -1, -1},
        {"nobody", PersonSearchField::Name, true, liSi, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.findNext(QString::fromLatin1(c.text), c.field, c.mixed, c.after), c.found)
            << c.text << " after " << c.after;
}

// Instantiates the fixture's tests over the databases the suite covers.
HORALOG_DB_TEST_SUITE(DepartmentTest);

} // namespace
