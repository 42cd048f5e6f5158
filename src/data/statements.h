#pragma once
// Stored statements: the SQL texts of table `sql`, fetched by number and run
// with their arguments, as every window and batch job of Horalog does.
//
// A stored text marks where its arguments go:
//   %S  a text argument        %F  a date or number argument
//   %I  a table or column name (one the schema knows, nothing else)
//   %C  the list filter: a Condition built by the program
//   %%  a percent sign
//   %2:S, %2:I, ...  the argument of that index (from 0) again; the marks
//       after it take the arguments that follow it
// Every %S and %F argument is bound as a parameter; nothing an operator types
// or a file holds ever becomes SQL text. Arguments are passed in the order the
// statement number's callers have always used.

#include "data/connection.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace horalog::data {

// The statements of the catalogue by what they do. The number is the row of
// table `sql` that holds the text, and never changes.
enum class Stmt : int {
    Departments = 1,
    NextDepartmentCode = 2,
    DepartmentByName = 3,
    InsertDepartment = 4,
    RenameDepartment = 5,
    EmployeesOfDepartment = 6,
    DeleteDepartment = 7,
    CountShifts = 10,
    PeriodEmployees = 12,
    ShiftPickList = 13,
    BaseCodesOfFamily = 14,
    OtherEmployeeWithWorkNumber = 16,
    EmployeeWithWorkNumber = 17,
    OtherEmployeeWithCard = 18,
    EmployeeWithCard = 19,
    ImportFieldMap = 22,
    NextRemarkNumber = 24,
    InsertRemark = 25,
    InsertHandPunch = 26,
    PunchAppendSet = 27,
    PeriodSchedules = 28,
    ShiftTimes = 29,
    LeaveTypePickList = 36,
    Rules = 37,
    ShiftsForEdit = 38,
    SectionsOfShift = 39,
    Holidays = 40,
    MonthSchedules = 41,
    EmployeeRules = 42,
    DailyResultAppendSet = 43,
    HolidaySpans = 44,
    EmployeePunchesInRange = 45,
    EmployeeLeavesIntoDay = 46,
    DailyResults = 47,
    DayPunches = 52,
    DeleteDayPunchesInRange = 53,
    PunchesInRange = 54,
    DayPunchAppendSet = 55,
    DeleteDailyResultsOfSelection = 61,
    CurrentEmployeesByCard = 62,
    LeaversByCard = 63,
    Users = 64,
    Periods = 72,
    PeriodBounds = 73,
    Company = 75,
    StatisticItems = 79,
    ChangePunchTime = 80,
    SetScheduleDay = 81,
    DeleteAllRows = 82,
    DeleteRowsInDateRange = 83,
    DeleteDailyResultsInRange = 84,
    LeaveTypes = 85,
    RestDayEmployees = 88,
    HandPunches = 91,
    Leaves = 92,
    DeleteSectionsOfShift = 104,
    EmployeeByName = 105,
    SetShiftTimeString = 111,
    DeletePunch = 140,
    SetUserPassword = 143,
    MonthTotals = 146,
    DeleteFingersOfEnrolNumber = 149,
    PunchCardAppendSet = 150,
    PunchesOnDayOfMonth = 151,
    PunchCardRowCount = 152,
    PunchCardRowsPerEmployee = 153,
    PunchCard = 154,
    ShiftsWithSections = 155,
    DeleteDayPunchesOfSelection = 156,
    PunchesInRangeFiltered = 157,
    WeeklySchedules = 160,
};

constexpr int number(Stmt s)
{
    return static_cast<int>(s);
}

// A list filter: terms joined by AND, each a known column, an operator and
// bound values. Rendered at the statement's %C slot as " AND ...".
class Condition {
public:
    // EqualsIgnoreCase and ContainsIgnoreCase compare texts whatever their
    // letter case, the same on both databases.
    enum class Op {
        Eq,
        Ne,
        Lt,
        Le,
        Gt,
        Ge,
        StartsWith,
        Contains,
        Like,
        In,
        Between,
        IsNull,
        IsNotNull,
        EqualsIgnoreCase,
        ContainsIgnoreCase,
    };
    struct Term {
        std::string column; // "EMPLID" or with a one-letter alias "A.DAYDAT"
        Op op;
        Values values;
    };

    Condition() = default;
    Condition& add(std::string column, Op op, Values values = {});
    Condition& eq(std::string column, Value v) { return add(std::move(column), Op::Eq, {std::move(v)}); }
    Condition& startsWith(std::string column, std::string prefix)
    {
        return add(std::move(column), Op::StartsWith, {text(prefix)});
    }

    bool empty() const { return m_terms.empty(); }
    const std::vector<Term>& terms() const { return m_terms; }

    // Appends the SQL of the terms and their values; throws DbError for an
    // unknown column or a wrong number of values.
    void render(const Dialect& d, std::string& sql, Values& bound) const;

private:
    std::vector<Term> m_terms;
};

// Escapes LIKE wildcards in a text with '!' (every stored LIKE uses ESCAPE '!').
std::string likeEscape(std::string_view text);

// One entry of the statement catalogue: its number and its text, written with
// [bracketed] names and {DOW:..}/{DAY:..} macros that the dialect translates.
struct CatalogueEntry {
    int number;
    const char* text;
};
const std::vector<CatalogueEntry>& statementCatalogue();
const char* catalogueText(int number); // nullptr when the number is not in the catalogue

// Runs stored statements on one connection (the role of TadoMethod for the
// shared connection and of TMyADO for a batch job's own connection). Texts are
// fetched once per object and kept.
class StoredStatements {
public:
    explicit StoredStatements(Connection& c)
        : m_connection(c)
    {
    }

    Connection& connection() { return m_connection; }

    // The stored text; throws DbError when table `sql` has no row for it.
    const std::string& fetchText(Stmt statement);

    // Prepares the statement with its arguments bound; the caller may rebind
    // the %S/%F parameters (numbered in order from 0) and run it again.
    std::unique_ptr<Statement> prepare(Stmt statement, const Values& args = {}, const Condition& filter = {});
    std::unique_ptr<Statement> open(Stmt statement, const Values& args = {}, const Condition& filter = {});
    int64_t execute(Stmt statement, const Values& args = {}, const Condition& filter = {});

    // Builds the SQL and the bound values from a stored text (exposed for tests).
    static void expand(const Dialect& d, int number, const std::string& storedText, const Values& args,
        const Condition& filter, std::string& sql, Values& bound);

private:
    Connection& m_connection;
    std::map<int, std::string> m_texts;
};

// Writes every catalogue statement into table `sql` in the connection's
// dialect; with onlyMissing, rows that exist keep their text.
void writeStatementCatalogue(Connection& c, bool onlyMissing);

} // namespace horalog::data
