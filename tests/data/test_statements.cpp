// Every stored statement of the catalogue, run on a small company on both
// databases: the columns its callers read, the rows it finds, the rows it
// changes, and what a hostile argument or filter can do (nothing).
#include "dbfixture.h"

#include "data/jobtables.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/upgrade.h"

#include <algorithm>
#include <map>
#include <set>

using namespace horalog::data;
using horalog::data::test::DbTest;
using Op = Condition::Op;

namespace {

// The period runs from 2024-01-01 up to, but not including, 2024-02-01.
const Date B = Date::fromYmd(2024, 1, 1); // period begin
const Date E = Date::fromYmd(2024, 2, 1); // day after the period's end
const Date D1 = Date::fromYmd(2024, 1, 1); // chosen range
const Date D2 = Date::fromYmd(2024, 1, 31);

// The three period arguments in the order the period statements bind them: exclusive end, begin,
// exclusive end.
Values pop()
{
    return {E, B, E};
}
Values concat(Values a, const Values& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Seven weekday names starting with Sunday, which the list statements use as the DAYWEK text;
// ComputedValues shows 2024-01-01 getting the second name.
Values weekdays()
{
    return {
        text("星期日"), text("星期一"), text("星期二"), text("星期三"), text("星期四"), text("星期五"), text("星期六")};
}

// Values containing quotes, comment and statement separators, LIKE wildcards, brackets and a
// multi-byte character; each must be treated as plain data by every statement and filter.
const std::vector<std::string> kHostile = {
    "'",
    "''",
    "' OR '1'='1",
    "'; DROP TABLE EMPLOYEE; --",
    "E001' --",
    "%",
    "_",
    "%_%",
    "\\",
    "\"",
    "/* */",
    "张三'); DELETE FROM DEPT; --",
    "\xF0\x9F\x98\x80",
    "[Table]",
    "NULL",
    "1;2",
};

class StatementTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the backend is skipped there is no connection, so nothing is prepared or seeded.
        if (!db)
            return;
        UpgradeOptions fast;
        PrepareDatabase(*db, fast);
        seed();
        // The StoredStatements instance is built last, once the catalogue and the company are in
        // place.
        statements = std::make_unique<StoredStatements>(*db);
    }

    // The departments include 1001, which contains "01" without starting with it. E001, E002 and
    // E003 work in January 2024 (E003 leaves on the 15th), while E004 only joins in March, so the
    // period statements find three employees.
    void seed()
    {
        const Dialect& d = db->dialect();
        db->execute(
            "INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部'),('0101','生产部'),('10','其他'),('1001','仓库')");
        auto emp = db->prepare(
            "INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPSPA,EMPNAM,EMPDEP,EMPENT,EMPLEA,EMPATT,EMPCLA,EMPRES,EMPSTA) "
            "VALUES (?,?,?,?,?,?,?,'001','001','73','0')");
        emp->bindAll({text("E001"), text("00000001"), text("0000000101"), text("张三"), text("01"),
            Date::fromYmd(2020, 1, 1), Null{}});
        emp->execute();
        emp->bindAll(
            {text("E002"), text("00000002"), Null{}, text("李四"), text("0101"), Date::fromYmd(2023, 6, 1), Null{}});
        emp->execute();
        emp->bindAll({text("E003"), text("00000003"), Null{}, text("王五"), text("1001"), Date::fromYmd(2021, 1, 1),
            Date::fromYmd(2024, 1, 15)});
        emp->execute();
        emp->bindAll(
            {text("E004"), text("00000004"), Null{}, text("赵六"), text("01"), Date::fromYmd(2024, 3, 1), Null{}});
        emp->execute();
        db->execute("INSERT INTO PERIOD (PERMON,PERBEG,PEREND) VALUES ('202401','2024-01-01','2024-01-31')");
        auto punch = db->prepare("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV,ONEMEM) VALUES (?,?,?,?,?,?)");
        // Three employees, three days and four punches each make 36 ordinary punches.
        for (const char* emp_ : {"E001", "E002", "E003"})
            for (int day = 1; day <= 3; ++day)
                for (const char* t : {"07:55", "12:01", "13:20", "17:35"}) {
                    punch->bindAll({text(emp_), Date::fromYmd(2024, 1, day), text(t), text("0"), integer(1), Null{}});
                    punch->execute();
                }
        // The extra punch for E001 on January 2 has state 1, no device and memo 1, which raises
        // the day's total to five and the range total to 37.
        punch->bindAll({text("E001"), Date::fromYmd(2024, 1, 2), text("20:00"), text("1"), Null{}, integer(1)});
        punch->execute();
        db->execute("INSERT INTO " + d.ident("MEMO")
            + " (MEMNTD,MEMTXT,MEMTIM,MEMUSE) VALUES (1,'忘打卡','2024-01-02','admin')");
        db->execute("INSERT INTO MULTIM (MULEMP,MULDAT,MULT01,MULT02) VALUES ('E001','2024-01-01','07:55','17:35'),"
                    "('E002','2024-01-01','07:55','17:35')");
        // Two daily results for each of the three employees: E001's sum to DAYWOR 15.5 and DAYYCQ
        // 16.
        for (const char* emp_ : {"E001", "E002", "E003"})
            db->execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYCLA,DAYWOR,DAYYCQ) VALUES (?, "
                        "'2024-01-01','202401','001',8,8),"
                        "(?, '2024-01-02','202401','001',7.5,8)",
                {text(emp_), text(emp_)});
        db->execute("INSERT INTO LEAVE (LEAEMP,LEABEG,LEAEND,LEATYP,LEASTA,LEAMEM) VALUES "
                    "('E001','2024-01-03 08:00:00','2024-01-03 12:00:00','lv01','0',1)");
        db->execute("INSERT INTO HOLIDAY (HOLDAT,HOLEND,HOLMEM) VALUES ('2024-01-01','2024-01-01','元旦')");
        db->execute(
            "INSERT INTO " + d.ident("SHIFT") + " (SHIEMP,SHIMON,SHID01,SHID02) VALUES ('E001','202401','001','000')");
        db->execute("INSERT INTO WeekShift (WEEEMP,WEEMON,WEESUN) VALUES ('E002','001','000')");
        db->execute("INSERT INTO ONEDAY (ONEEMP,D01) VALUES ('E001','07:55')");
        db->execute("INSERT INTO DEVICE (DEVIID,DEVCOM,DEVTYP) VALUES (1,'R','M6')");
        db->execute("INSERT INTO Finger (EnrollNumber,EMachineNumber,FingerNumber,FPdata) VALUES "
                    "(1,1,0,'AAAA'),(2,1,0,'BBBB')");
    }

    // All rows of all tables: two equal snapshots mean nothing was changed.
    std::map<std::string, std::string> snapshot()
    {
        std::map<std::string, std::string> out;
        std::vector<std::string> tables;
        for (const auto& t : baseTables())
            tables.push_back(t.name);
        tables.insert(tables.end(), {"WeekShift", "VerRecord"});
        for (const auto& t : tables) {
            std::vector<std::string> rows;
            auto st = db->query("SELECT * FROM " + db->dialect().ident(t));
            while (st->next()) {
                std::string row;
                for (int i = 0; i < st->columnCount(); ++i)
                    row += (st->isNull(i) ? std::string("<null>") : st->text(i)) + "|";
                rows.push_back(row);
            }
            std::sort(rows.begin(), rows.end());
            std::string s;
            for (const auto& r : rows)
                s += r + "\n";
            out[t] = s;
        }
        return out;
    }

    std::unique_ptr<StoredStatements> statements;
};

// A query to open: its catalogue number, arguments and optional filter, the columns its callers
// read, and the row count the seed should give.
struct OpenCase {
    int number;
    Values args;
    std::vector<std::string> columns;
    int rows; // -1: not checked
    Condition filter = {};
};

// The counts follow from the seed: statement 12 finds E001 to E003 but not E004, who joins after
// E; statement 19 looks for card 00000004, whose owner has not yet joined, and finds nothing;
// statements 54 and 157 see all 37 punches; statement 47 returns the six daily results.
std::vector<OpenCase> openCases()
{
    return {
        {1, {text("Nil")}, {"DEPTID", "DEPNAM"}, 4},
        {2, {text("4"), text("01%")}, {"NUM"}, 1},
        {3, {text("生产部")}, {"DEPTID"}, 1},
        {6, {text("01")}, {"EMPLID"}, 2},
        {10, {}, {"CNT"}, 1},
        {12, pop(), {"EMPLID", "EMPCAR", "EMPNAM", "EMPNTD", "EMPLEA", "DEPNAM", "DEPTID"}, 3},
        {13, {text("Nil")}, {"CLASID", "CLANAM"}, 1},
        {14, {text("SALA")}, {"BASEID", "BASCHS"}, 4},
        {16, concat({integer(-1), text("E001")}, pop()), {"EMPLID"}, 1},
        {17, concat({text("E001")}, pop()), {"EMPLID"}, 1},
        {18, {integer(-1), text("00000002"), E}, {"EMPLID"}, 1},
        {19, {text("00000004"), E}, {"EMPLID"}, 0},
        {22, {text("Employee")}, {"FIENUM", "FIENAM"}, 28},
        {24, {}, {"MEMNTD"}, 1},
        {27, {E}, {"ONEEMP", "ONEDAT", "ONETIM", "ONESTA", "ONEDEV"}, 0},
        {28, pop(), {"SHIEMP", "SHIMON", "SHID01", "SHID31", "EMPNAM", "DEPNAM"}, 1,
            Condition().eq("SHIMON", text("202401"))},
        {29, {}, {"CLASID", "CLANAM", "CLATIM"}, 1},
        {36, {text("LEAV")}, {"BASEID", "BASCHS"}, 15},
        {37, {}, {"RULEID", "RULREP", "RULPSJ", "RULCZC", "RULREC", "RULEA1", "IsWithMacNo", "RULPRA"}, 1},
        {38, {}, {"CLASID", "CLANAM", "CLAPSJ", "CLATIM"}, 1},
        {39, {text("001")}, {"SECTID", "SECTYP", "SECBEG", "SECOND", "SECOFF", "SECEND", "SECRES", "SECTIN"}, 2},
        {40, {}, {"HOLDAT", "HOLEND", "HOLMEM"}, 1},
        {41, {text("202401")}, {"SHIEMP", "SHID01", "SHID31"}, 1},
        {42, pop(), {"EMPLID", "EMPENT", "EMPLEA", "EMPCLA", "EMPRES", "RULPSJ", "RULCZC", "RULREC"}, 3},
        {43, {}, {"DAYEMP", "DAYDAT", "DAYWOR", "DAYC15", "DAYYCQ", "DAYCQR"}, 0},
        {44, {}, {"HOLDAT", "HOLEND"}, 1},
        {45, {text("E001"), Date::fromYmd(2024, 1, 2), Date::fromYmd(2024, 1, 3)}, {"ONEDAT", "ONETIM", "ONEDEV"}, 9},
        {46, {text("E001"), Date::fromYmd(2024, 1, 5), Date::fromYmd(2024, 1, 3)}, {"LEATYP", "LEABEG", "LEAEND"}, 1},
        {47, concat(concat(weekdays(), pop()), {D1, D2}),
            {"EMPCAR", "EMPNAM", "DEPNAM", "DAYWEK", "DAYEMP", "DAYWOR", "DAYYCQ"}, 6},
        {52, concat(concat(weekdays(), pop()), {D1, D2}),
            {"MULEMP", "MULDAT", "MULT01", "MULT18", "MULWEK", "EMPCAR", "EMPNAM", "DEPNAM"}, 2},
        {54, {D1, D2}, {"ONEEMP", "ONEDAT", "ONETIM"}, 37},
        {55, {D1, D2}, {"MULEMP", "MULDAT", "MULT01"}, 0},
        {62, {E}, {"EMPCAR", "EMPSPA", "EMPLID"}, 2},
        {63, {B, E}, {"EMPCAR", "EMPSPA", "EMPLID", "EMPLEA"}, 1},
        {64, {}, {"USENAM", "USEPAS", "USEPOW"}, 1},
        {72, {}, {"PERMON", "PERBEG", "PEREND"}, 1},
        {73, {text("202401")}, {"PERBEG", "PEREND"}, 1},
        {75, {}, {"COMNAM"}, 1},
        {79, {}, {"DEFNAM", "DEFTE1", "DEFTE2", "DEFVA1", "DEFVA2", "DEFVA3", "DEFMIN", "DEFMET"}, 22},
        {85, {}, {"BASEID", "BASCHS", "BASENG"}, 15},
        {88, pop(), {"EMPSTA", "EMPLID", "EMPCAR", "EMPNAM", "DEPNAM", "EMPRES"}, 3},
        {91, pop(), {"ONENTD", "ONEEMP", "ONEDAT", "ONETIM", "EMPNAM", "ONEFLG", "MEMTXT"}, 1},
        {92, pop(), {"LEANTD", "LEAEMP", "LEABEG", "LEAEND", "LEATYP", "BASCHS", "LEASTA", "MEMTXT"}, 1},
        {105, concat(pop(), {text("张三")}), {"EMPLID"}, 1},
        {146, concat(pop(), {D1, D2}),
            {"DAYEMP", "EMPCAR", "EMPNAM", "DEPTID", "DEPNAM", "DAYWOR", "DAYC15", "DAYYCJ", "DAYCQR", "DAYYCQ"}, 3},
        {151, {text("2"), D1, D2}, {"ONEEMP", "ONETIM", "ONEDEV"}, 13},
        {152, {D1, D2}, {"TotalRowCount"}, 1},
        {153, {D1, D2}, {"ONEEMP", "MaxNum"}, 3},
        {154, pop(), {"ONEEMP", "D01", "D31", "EMPNAM", "DEPNAM"}, 1},
        {155, {}, {"CLASID", "CLANAM", "SECTID", "SECOND"}, 2},
        {157, {D1, D2}, {"ONENTD", "ONEEMP", "ONEDAT", "ONETIM"}, 37},
        {160, pop(), {"WEEEMP", "WEEMON", "WEESUN", "EMPNAM", "EMPCAR", "DEPNAM"}, 1},
    };
}

TEST_P(StatementTest, EveryQueryGivesItsCallersColumns)
{
    for (const auto& c : openCases()) {
        SCOPED_TRACE("statement " + std::to_string(c.number));
        auto st = statements->open(static_cast<Stmt>(c.number), c.args, c.filter);
        for (const auto& col : c.columns)
            EXPECT_GE(st->columnIndex(col), 0) << col;
        int rows = 0;
        // Every row is read, so a statement that fails only while fetching still fails the test.
        while (st->next())
            ++rows;
        // A row count of -1 means only the columns are checked.
        if (c.rows >= 0)
            EXPECT_EQ(rows, c.rows);
    }
}

TEST_P(StatementTest, ComputedValues)
{
    EXPECT_EQ(statements->open(Stmt::NextDepartmentCode, {text("4"), text("01%")})->scalarText(), "102");
    // One remark is seeded with MEMNTD 1, so the next number is 2.
    EXPECT_EQ(statements->open(Stmt::NextRemarkNumber)->scalarText(), "2");
    EXPECT_EQ(statements->open(Stmt::PunchCardRowCount, {D1, D2})->scalarText(), "13")
        << "E001 has five punches on one day, the others four";
    auto week = statements->open(Stmt::DailyResults, concat(concat(weekdays(), pop()), {D1, D2}));
    ASSERT_TRUE(week->next());
    // 2024-01-01 is a Monday, the second entry of weekdays(), so the weekday names are indexed
    // from Sunday.
    EXPECT_EQ(week->text(week->columnIndex("DAYWEK")), "星期一") << "2024-01-01 was a Monday";
    ASSERT_TRUE(week->next());
    EXPECT_EQ(week->text(week->columnIndex("DAYWEK")), "星期二");
    auto totals = statements->open(Stmt::MonthTotals, concat(pop(), {D1, D2}));
    ASSERT_TRUE(totals->next());
    EXPECT_EQ(totals->text(totals->columnIndex("DAYEMP")), "E001");
    // E001's totals come first: 8 + 7.5 = 15.5 worked hours and 8 + 8 = 16 required hours.
    EXPECT_DOUBLE_EQ(totals->toDouble(totals->columnIndex("DAYWOR")), 15.5);
    EXPECT_DOUBLE_EQ(totals->toDouble(totals->columnIndex("DAYYCQ")), 16);
}

// The daily results and day punches of a range come employee by employee and
// day by day, whatever order the rows were written in; on SQLite without
// sorting the whole range first, so that a list of a large company shows its
// first rows at once.
TEST_P(StatementTest, RangeListsComeInEmployeeThenDayOrder)
{
    // The seeded rows are cleared and then rewritten in a scrambled order, so any correct order
    // must come from the statement itself.
    db->execute("DELETE FROM DAYREP");
    db->execute("DELETE FROM MULTIM");
    for (const auto& [emp, day] : std::vector<std::pair<const char*, int>>{
             {"E003", 2}, {"E001", 3}, {"E002", 1}, {"E001", 1}, {"E003", 1}, {"E002", 3}, {"E001", 2}}) {
        db->execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYCLA) VALUES (?,?,'202401','001')",
            {text(emp), Date::fromYmd(2024, 1, day)});
        db->execute("INSERT INTO MULTIM (MULEMP,MULDAT) VALUES (?,?)", {text(emp), Date::fromYmd(2024, 1, day)});
    }
    const std::vector<std::string> expected{"E001 1", "E001 2", "E001 3", "E002 1", "E002 3", "E003 1", "E003 2"};
    const struct {
        Stmt statement;
        const char* employee;
        const char* day;
    } lists[] = {{Stmt::DailyResults, "DAYEMP", "DAYDAT"}, {Stmt::DayPunches, "MULEMP", "MULDAT"}};
    for (const auto& l : lists) {
        const Values args = concat(concat(weekdays(), pop()), {D1, D2});
        std::vector<std::string> got;
        auto st = statements->open(l.statement, args);
        while (st->next())
            got.push_back(st->text(st->requireColumn(l.employee)) + " "
                + std::to_string(st->toDate(st->requireColumn(l.day)).days - D1.days + 1));
        EXPECT_EQ(got, expected) << number(l.statement);
        // The plan check uses SQLite's EXPLAIN QUERY PLAN, so it is skipped on PostgreSQL.
        if (isPg())
            continue;
        std::string sql;
        Values bound;
        // expand produces the same SQL text and bound values that open would run for these
        // arguments.
        StoredStatements::expand(
            db->dialect(), number(l.statement), statements->fetchText(l.statement), args, {}, sql, bound);
        std::string plan;
        auto explain = db->query("EXPLAIN QUERY PLAN " + sql, bound);
        while (explain->next())
            plan += explain->text(explain->columnCount() - 1) + "\n";
        // SQLite reports "USE TEMP B-TREE FOR ORDER BY" when it has to sort the result, so the
        // phrase being absent means an index already supplies the order.
        EXPECT_EQ(plan.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;
    }
}

TEST_P(StatementTest, ChangesTouchOnlyTheIntendedRows)
{
    struct ExecCase {
        int number;
        Values args;
        std::string table;
        std::string check; // condition that must hold for `expected` rows afterwards
        int64_t expected;
        int64_t changed;
    };
    // Traced changes: 83 deletes January 3's 12 punches (3 employees × 4); 84 removes the three
    // daily results of January 2 and leaves three; 140 deletes one of E003's 12 punches and leaves
    // 11; 82 empties the table named by its argument; 53 and 156 delete the two day-punch rows of
    // January 1.
    const ExecCase cases[] = {
        {4, {text("新部门"), text("02")}, "DEPT", "DEPTID='02' AND DEPNAM='新部门'", 1, 1},
        {5, {text("总公司"), text("01")}, "DEPT", "DEPNAM='总公司'", 1, 1},
        {7, {text("10")}, "DEPT", "DEPTID='10'", 0, 1},
        {25, {text("2"), text("admin"), text("2024-01-05"), text("说明")}, "MEMO", "MEMNTD=2", 1, 1},
        {26, {text("E002"), text("2024-01-10"), text("09:00"), text("1"), text("0")}, "ONETIM",
            "ONEEMP='E002' AND ONESTA='1'", 1, 1},
        {80, {text("08:01"), text("E002"), Date::fromYmd(2024, 1, 1), text("07:55")}, "ONETIM",
            "ONEEMP='E002' AND ONETIM='08:01'", 1, 1},
        {81, {text("SHID05"), text("002"), text("E001"), text("202401")}, "SHIFT", "SHID05='002'", 1, 1},
        {82, {text("[ONEDAY]")}, "ONEDAY", "1=1", 0, 1},
        {83, {text("ONETIM"), text("ONEDAT"), Date::fromYmd(2024, 1, 3), Date::fromYmd(2024, 1, 3)}, "ONETIM",
            "ONEDAT='2024-01-03'", 0, 12},
        {84, {Date::fromYmd(2024, 1, 2), Date::fromYmd(2024, 1, 2)}, "DAYREP", "1=1", 3, 3},
        {53, {D1, D1}, "MULTIM", "1=1", 0, 2},
        {104, {text("001")}, "SECTION", "1=1", 0, 2},
        {111, {text("0"), text("001")}, "CLASS", "CLATIM='0'", 1, 1},
        {140, {text("E003"), Date::fromYmd(2024, 1, 1), text("07:55")}, "ONETIM", "ONEEMP='E003'", 11, 1},
        {143, {text("new-hash"), text("admin")}, "USERS", "USEPAS='new-hash'", 1, 1},
        {149, {text("1")}, "Finger", "1=1", 1, 1},
        {156, {D1, D1}, "MULTIM", "1=1", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("statement " + std::to_string(c.number));
        Transaction tx(*db); // each case starts from the seeded company
        const int64_t before = count(c.table);
        EXPECT_EQ(statements->execute(static_cast<Stmt>(c.number), c.args), c.changed);
        EXPECT_EQ(count(c.table, c.check), c.expected);
        // Cases 4, 25 and 26 are the inserts, so each must grow its table by exactly one row.
        if (c.number == 4 || c.number == 25 || c.number == 26)
            EXPECT_EQ(count(c.table), before + 1);
    }
}

TEST_P(StatementTest, DepartmentSelectionTakesSubDepartmentsOnly)
{
    // Department 01 with its sub-department 0101, not 1001 that merely
    // contains the digits.
    const int64_t deleted
        = statements->execute(Stmt::DeleteDailyResultsOfSelection, concat({D1, D2, text("EMPDEP"), text("01")}, pop()));
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(count("DAYREP", "DAYEMP='E003'"), 2);
    EXPECT_EQ(count("DAYREP"), 2);
}

TEST_P(StatementTest, EmployeeSelectionComparesExactly)
{
    // Another letter case, or a value that is only part of a work number or
    // name, selects nobody.
    for (auto [column, value] :
        {std::pair{"EMPLID", "e001"}, {"EMPLID", "E00"}, {"EMPNAM", "张"}, {"EMPCAR", "0000000"}}) {
        SCOPED_TRACE(std::string(column) + "=" + value);
        EXPECT_EQ(statements->execute(
                      Stmt::DeleteDailyResultsOfSelection, concat({D1, D2, text(column), text(value)}, pop())),
            0);
    }
    // None of the inexact values deleted anything, so all six daily results remain, and then the
    // exact work number deletes E001's two rows.
    EXPECT_EQ(count("DAYREP"), 6);
    EXPECT_EQ(
        statements->execute(Stmt::DeleteDailyResultsOfSelection, concat({D1, D2, text("EMPLID"), text("E001")}, pop())),
        2);
}

TEST_P(StatementTest, HostileArgumentsChangeNothing)
{
    const auto before = snapshot();
    // Each text argument of each query is replaced in turn by every hostile value; dates and
    // integers are left as they are.
    for (const auto& c : openCases()) {
        for (size_t i = 0; i < c.args.size(); ++i) {
            if (!std::holds_alternative<std::string>(c.args[i]))
                continue;
            for (const auto& h : kHostile) {
                SCOPED_TRACE("statement " + std::to_string(c.number) + " argument " + std::to_string(i) + ": " + h);
                Values args = c.args;
                args[i] = text(h);
                try {
                    auto st = statements->open(static_cast<Stmt>(c.number), args, c.filter);
                    // The rows are read to the end so that the whole statement actually runs.
                    while (st->next()) { }
                } catch (const DbError&) {
                    // A value of the wrong kind may be refused; it never runs as SQL.
                }
            }
        }
    }
    // Keys that match nothing: the change statements leave everything alone.
    for (const auto& h : kHostile) {
        SCOPED_TRACE(h);
        // Each change statement is given a key that matches no row, so any change to the snapshot
        // would mean the value had been run as SQL.
        statements->execute(Stmt::RenameDepartment, {text("x"), text(h)});
        statements->execute(Stmt::DeleteDepartment, {text(h)});
        statements->execute(Stmt::ChangePunchTime, {text("08:00"), text(h), Date::fromYmd(2024, 1, 1), text(h)});
        statements->execute(Stmt::DeleteSectionsOfShift, {text(h)});
        statements->execute(Stmt::DeletePunch, {text(h), Date::fromYmd(2024, 1, 1), text(h)});
        statements->execute(Stmt::SetUserPassword, {text("x"), text(h)});
        statements->execute(Stmt::DeleteDailyResultsOfSelection, concat({D1, D2, text("EMPLID"), text(h)}, pop()));
        statements->execute(Stmt::DeleteDailyResultsOfSelection, concat({D1, D2, text("EMPDEP"), text(h)}, pop()));
        try {
            statements->execute(Stmt::DeleteFingersOfEnrolNumber, {text(h)});
        } catch (const DbError&) {
        }
    }
    // The snapshot compares every table's rows after sorting them, so equality means no statement
    // changed anything.
    EXPECT_EQ(snapshot(), before);

    // A hostile value written by an insert is stored as the literal text.
    for (const auto& h : kHostile) {
        // Each insert is rolled back at the end of its iteration, so exactly one department 99
        // exists when its name is read back.
        Transaction tx(*db);
        statements->execute(Stmt::InsertDepartment, {text(h), text("99")});
        auto st = db->query("SELECT DEPNAM FROM DEPT WHERE DEPTID='99'");
        ASSERT_TRUE(st->next());
        EXPECT_EQ(st->text(0), h);
    }
}

TEST_P(StatementTest, HostileFiltersChangeNothing)
{
    const auto before = snapshot();
    for (const auto& h : kHostile) {
        SCOPED_TRACE(h);
        for (Op op : {Op::Eq, Op::StartsWith, Op::Contains, Op::Like, Op::Ne}) {
            auto st = statements->open(Stmt::PeriodEmployees, pop(), Condition().add("EMPNAM", op, {text(h)}));
            int rows = 0;
            while (st->next())
                ++rows;
            // Ne matches all three names. Like keeps its wildcards, so "%" and "%_%" match all
            // three, while "_" matches only a one-character name and there are none; Eq,
            // StartsWith and Contains compare literally and find nothing.
            EXPECT_EQ(rows, op == Op::Ne ? 3 : (op == Op::Like && (h == "%" || h == "%_%") ? 3 : 0));
        }
        statements->execute(Stmt::DeleteDayPunchesOfSelection, {D2, D2}, Condition().eq("MULEMP", text(h)));
        // A name that is not a column of this database is refused, never pasted.
        EXPECT_THROW(statements->open(Stmt::PeriodEmployees, pop(), Condition().eq(h, text("x"))), DbError);
        if (h != "[Table]") // a real table: emptying it is what 82 is for
            EXPECT_THROW(statements->execute(Stmt::DeleteAllRows, {text(h)}), DbError);
        // The first argument of SetScheduleDay is a column name (SHID05 in the change cases), so a
        // hostile name must be refused.
        EXPECT_THROW(
            statements->execute(Stmt::SetScheduleDay, {text(h), text("001"), text("E001"), text("202401")}), DbError);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_P(StatementTest, FiltersNarrowTheList)
{
    struct Case {
        Condition filter;
        std::set<std::string> employees;
    };
    // StartsWith "01" takes 01 and 0101 but not 1001; Between is inclusive, so E003's start of
    // 2021-01-01 counts; an empty In list matches nobody.
    const Case cases[] = {
        {Condition(), {"E001", "E002", "E003"}},
        {Condition().startsWith("EMPDEP", "01"), {"E001", "E002"}},
        {Condition().eq("A.EMPLID", text("E002")), {"E002"}},
        {Condition().add("EMPCAR", Op::In, {text("00000001"), text("00000003")}), {"E001", "E003"}},
        {Condition().add("EMPLEA", Op::IsNotNull), {"E003"}},
        {Condition().add("EMPENT", Op::Between, {Date::fromYmd(2021, 1, 1), Date::fromYmd(2023, 12, 31)}),
            {"E002", "E003"}},
        {Condition().add("EMPNAM", Op::Contains, {text("四")}).add("EMPDEP", Op::Eq, {text("0101")}), {"E002"}},
        {Condition().add("EMPCAR", Op::In, {}), {}},
    };
    for (const auto& c : cases) {
        auto st = statements->open(Stmt::PeriodEmployees, pop(), c.filter);
        std::set<std::string> got;
        while (st->next())
            got.insert(st->text(st->columnIndex("EMPLID")));
        EXPECT_EQ(got, c.employees);
    }
    // Between needs two values, so a single value is refused.
    EXPECT_THROW(
        statements->open(Stmt::PeriodEmployees, pop(), Condition().add("EMPLID", Op::Between, {text("a")})), DbError);
}

TEST_P(StatementTest, LeavesOfADayComeInBeginThenKeyOrder)
{
    // Two leaves that begin at the same minute come in the order they were
    // registered, however the database happens to keep the rows.
    db->execute("DELETE FROM LEAVE");
    auto leave = db->prepare("INSERT INTO LEAVE (LEAEMP,LEABEG,LEAEND,LEATYP,LEASTA) VALUES ('E001',?,?,?,'0')");
    // Inserted as lv02, lv03, lv01, lv04: lv01 begins at 07:00 and comes first, and the three that
    // begin at 08:00 follow in the order they were inserted.
    for (auto [begin, type] : {std::pair{"2024-01-05 08:00:00", "lv02"}, {"2024-01-05 08:00:00", "lv03"},
             {"2024-01-05 07:00:00", "lv01"}, {"2024-01-05 08:00:00", "lv04"}}) {
        leave->bindAll({text(begin), text("2024-01-05 10:00:00"), text(type)});
        leave->execute();
    }
    // On PostgreSQL an UPDATE writes new row versions, which can change the order in which rows
    // are stored, so only an explicit ORDER BY keeps the expected sequence.
    db->execute("UPDATE LEAVE SET LEASTA='1' WHERE LEATYP IN ('lv02','lv03')");
    const std::vector<std::string> expected{"lv01", "lv02", "lv03", "lv04"};
    std::vector<std::string> stored, bulk;
    auto st = statements->open(
        Stmt::EmployeeLeavesIntoDay, {text("E001"), Date::fromYmd(2024, 1, 7), Date::fromYmd(2024, 1, 5)});
    while (st->next())
        stored.push_back(st->text(st->requireColumn("LEATYP")));
    EXPECT_EQ(stored, expected);
    // The bulk leave query must produce the same order as the stored statement.
    auto all = queryLeaves(*db, Date::fromYmd(2024, 1, 7), Date::fromYmd(2024, 1, 5));
    while (all->next())
        bulk.push_back(all->text(all->requireColumn("LEATYP")));
    EXPECT_EQ(bulk, expected);
}

TEST_P(StatementTest, MissingStatementsAndArgumentsAreClearErrors)
{
    try {
        // An unknown number is refused, and the error carries the number and says that the
        // statement does not exist.
        statements->open(static_cast<Stmt>(9999));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.statementNumber(), 9999);
        EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos);
    }
    // PeriodBounds needs a month argument, so opening it without one is refused.
    EXPECT_THROW(statements->open(Stmt::PeriodBounds), DbError) << "an argument is missing";
    // Statement 1 has no place for a filter, so a filter is refused rather than ignored.
    EXPECT_THROW(statements->open(Stmt::Departments, {}, Condition().eq("DEPTID", text("01"))), DbError)
        << "1 takes no filter";
}

TEST_P(StatementTest, SecretsStayOutOfErrors)
{
    // Statement 143 is pointed at a table that does not exist, so it fails after its arguments
    // have been bound.
    db->execute(
        "UPDATE " + db->dialect().ident("sql") + " SET SQLSEN='UPDATE NOSUCH SET A=%S WHERE B=%S' WHERE SQLNUM=143");
    // A new instance is used so that the changed text is the one that runs.
    StoredStatements fresh(*db);
    try {
        fresh.execute(Stmt::SetUserPassword, {text("secret-hash-value"), text("admin")});
        FAIL();
    } catch (const DbError& e) {
        // The bound hash must not appear in the error message, although the statement number does.
        EXPECT_EQ(std::string(e.what()).find("secret-hash-value"), std::string::npos);
        EXPECT_EQ(e.statementNumber(), 143);
    }
}

TEST_P(StatementTest, TextFiltersIgnoreLetterCaseOnBothDatabases)
{
    // The search window compares texts and leave-type codes whatever their
    // letter case; wildcards and quotes in the value are plain characters.
    db->execute("UPDATE EMPLOYEE SET EMPREM='Night Shift' WHERE EMPLID='E001'");
    // The doubled quote stores a single one, so E002's remark holds a percent sign, an underscore
    // and an apostrophe.
    db->execute("UPDATE EMPLOYEE SET EMPREM='50%_off''s' WHERE EMPLID='E002'");
    struct Case {
        Condition filter;
        std::set<std::string> employees;
    };
    // EqualsIgnoreCase compares the whole value, so "E00" matches nobody. In ContainsIgnoreCase,
    // "%_" and "_" match only E002's literal characters, and "!" matches nobody, which shows that
    // the escape character likeEscape adds is not part of the comparison.
    const Case cases[] = {
        {Condition().add("A.EMPLID", Op::EqualsIgnoreCase, {text("e002")}), {"E002"}},
        {Condition().add("EMPLID", Op::EqualsIgnoreCase, {text("E00")}), {}},
        {Condition().add("EMPREM", Op::ContainsIgnoreCase, {text("night")}), {"E001"}},
        {Condition().add("EMPREM", Op::ContainsIgnoreCase, {text("SHIFT")}), {"E001"}},
        {Condition().add("EMPREM", Op::ContainsIgnoreCase, {text("%_")}), {"E002"}},
        {Condition().add("EMPREM", Op::ContainsIgnoreCase, {text("'s")}), {"E002"}},
        {Condition().add("EMPREM", Op::ContainsIgnoreCase, {text("_")}), {"E002"}},
        {Condition().add("EMPREM", Op::ContainsIgnoreCase, {text("!")}), {}},
    };
    for (const auto& c : cases) {
        auto st = statements->open(Stmt::PeriodEmployees, pop(), c.filter);
        std::set<std::string> got;
        while (st->next())
            got.insert(st->text(st->columnIndex("EMPLID")));
        EXPECT_EQ(got, c.employees);
    }
    auto leaves
        = statements->open(Stmt::Leaves, pop(), Condition().add("LEATYP", Op::EqualsIgnoreCase, {text("LV01")}));
    int rows = 0;
    while (leaves->next())
        ++rows;
    EXPECT_EQ(rows, 1);
}

HORALOG_DB_TEST_SUITE(StatementTest);

TEST(StatementText, PlaceholdersBecomeParameters)
{
    const Dialect d(DbKind::Sqlite);
    std::string sql;
    Values bound;
    // Traced: "%%" becomes "%", the "%S" inside quotes stays as text, the bare %S and %F become
    // parameters bound to x and 2, and %C appends the filter as " AND EMPLID=?" bound to y, which
    // gives the two spaces before AND.
    StoredStatements::expand(d, 1, "SELECT 7 %% 3, '%S' FROM T WHERE A=%S AND B=%F %C", {text("x"), integer(2)},
        Condition().eq("EMPLID", text("y")), sql, bound);
    EXPECT_EQ(sql, "SELECT 7 % 3, '%S' FROM T WHERE A=? AND B=?  AND EMPLID=?");
    ASSERT_EQ(bound.size(), 3u);
    EXPECT_EQ(std::get<std::string>(bound[2]), "y");
}

TEST(StatementText, IndexedMarksTakeAnArgumentAgain)
{
    const Dialect d(DbKind::Sqlite);
    std::string sql;
    Values bound;
    StoredStatements::expand(d, 1, "A=%S AND %1:I=%0:S AND B=%S AND C=%F AND D='%2:S'",
        {text("x"), text("EMPLID"), integer(3)}, {}, sql, bound);
    EXPECT_EQ(sql, "A=? AND EMPLID=? AND B=? AND C=? AND D='%2:S'");
    EXPECT_EQ(bound, (Values{text("x"), text("x"), text("EMPLID"), integer(3)}));
    // An index past the last argument is refused.
    EXPECT_THROW(StoredStatements::expand(d, 1, "A=%5:S", {text("x")}, {}, sql, bound), DbError);
    // A number without a colon and a mark is plain text.
    StoredStatements::expand(d, 1, "SELECT 10 %% 3, '%' || %S", {text("y")}, {}, sql, bound);
    EXPECT_EQ(sql, "SELECT 10 % 3, '%' || ?");
}

TEST(StatementText, DialectsTranslateNamesAndWeekdays)
{
    const Dialect lite(DbKind::Sqlite), pg(DbKind::Postgres);
    // SQLite turns brackets into double quotes but leaves brackets inside a quoted literal alone;
    // PostgreSQL lower-cases the names and writes RULE without quotes.
    EXPECT_EQ(lite.translate("SELECT [KEY] FROM [Table] WHERE X='[a]'"), "SELECT \"KEY\" FROM \"Table\" WHERE X='[a]'");
    EXPECT_EQ(pg.translate("SELECT [KEY] FROM [Table], [RULE]"), "SELECT \"key\" FROM \"table\", rule");
    // Macros in braces become each engine's own weekday, day-of-month and prefix tests.
    EXPECT_NE(pg.translate("{DOW:A.D}").find("EXTRACT(DOW FROM A.D)"), std::string::npos);
    EXPECT_NE(lite.translate("{DAY:X}").find("strftime('%d',X)"), std::string::npos);
    EXPECT_EQ(lite.translate("{STARTS:EMPDEP,%3:S}"), "instr(EMPDEP,%3:S)=1");
    EXPECT_EQ(pg.translate("{STARTS:EMPDEP,?}"), "strpos(EMPDEP,?)=1");
    // likeEscape uses '!' as its escape character, so "_" becomes "!_", "%" becomes "!%" and "!"
    // becomes "!!".
    EXPECT_EQ(likeEscape("1_0%!"), "1!_0!%!!");
}

} // namespace
