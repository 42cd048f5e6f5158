#pragma once
// The SQL of the employee record that is not a stored statement: reading and
// writing one EMPLOYEE row by its row number, the duplicate checks of a save,
// the lookup lists of the editors, the five code lists of table `Table`, the
// codes of table BASE, and the batch change of one column.
//
// Rows travel as column -> text maps: dates as "YYYY-MM-DD", an empty text is
// null. Every value is bound; column names are checked against the EMPLOYEE
// columns before they reach SQL. Failures throw DbError.

#include "data/connection.h"
#include "data/statements.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace horalog::data {

// The columns of EMPLOYEE after EMPNTD, in table order.
const std::vector<std::string>& employeeColumns();
bool isEmployeeColumn(const std::string& column);
// EMPBIR, EMPENT, EMPLEA, EMPHIR, EMPEFF, EMPEXP.
bool isEmployeeDateColumn(const std::string& column);

struct EmployeeRow {
    int64_t ntd = 0; // EMPNTD; 0 for a row not stored yet
    std::map<std::string, std::string> fields; // column -> text, "" = null
};

std::optional<EmployeeRow> employeeByNtd(Connection& db, int64_t ntd);
// Inserts the row (columns not in fields stay null); answers its EMPNTD.
int64_t insertEmployee(Connection& db, const EmployeeRow& row);
// Writes the given fields of the row with that EMPNTD; false when none.
bool updateEmployee(Connection& db, const EmployeeRow& row);
// Deletes the EMPLOYEE row only: punches, schedules, leaves and results of
// its work number stay.
bool deleteEmployee(Connection& db, int64_t ntd);

// An employee of the period [begin, endBound) other than `except` has this
// work number, compared as stored.
bool workNumberInPeriod(Connection& db, const std::string& workNumber, Date begin, Date endBound,
    std::optional<int64_t> except = std::nullopt);
// Any employee at all has this work number, letter case ignored.
bool workNumberExistsIgnoringCase(Connection& db, const std::string& workNumber);
// An employee other than `except` holds this enrol number and is active
// (no leave date) or left on or after `periodBegin`.
bool enrolNumberHeld(
    Connection& db, const std::string& enrolNumber, Date periodBegin, std::optional<int64_t> except = std::nullopt);

// The number of employees of the period [begin, endBound) that the list of
// stored statement 12 shows under the filter.
int64_t countPeriodEmployees(Connection& db, Date begin, Date endBound, const Condition& filter = {});

// The columns of employeeListing, in order.
const std::vector<std::string>& employeeListingColumns();
// Employees for listings, by work number: with a period range only its
// population, else every row; with a department code that department and the
// ones below it. Dates as "YYYY-MM-DD", nulls as "".
std::vector<std::vector<std::string>> employeeListing(
    Connection& db, std::optional<std::pair<Date, Date>> period, const std::string& departmentPrefix = {});

// (key, shown name) pairs ordered by key.
using KeyNames = std::vector<std::pair<std::string, std::string>>;
KeyNames departmentNames(Connection& db); // DEPTID, DEPNAM
KeyNames shiftNames(Connection& db); // CLASID, CLANAM
KeyNames ruleNames(Connection& db); // RULEID, RULNAM
// DEPFIL of a department, trimmed; empty when none or no such department.
std::string departmentFolder(Connection& db, const std::string& departmentId);

// A row of one of the five code lists.
struct CodeListRow {
    std::string key; // "01".."99"
    std::string data;
};
// The rows of a list ("JOB", "EDUC", "POS", "NATIVE", "PLACE"), by key.
std::vector<CodeListRow> codeListRows(Connection& db, const std::string& list);
// Replaces every row of the list with `rows` in one transaction.
void replaceCodeListRows(Connection& db, const std::string& list, const std::vector<CodeListRow>& rows);

// A base code (table BASE) of a family ("SEX", "MARR", "SALA"): BASEID and
// its names in the three languages.
struct BaseCodeRow {
    std::string id, chs, cht, eng;
};
std::vector<BaseCodeRow> baseCodes(Connection& db, const std::string& family);

// Sets one column of the employees of the period [begin, endBound) with these
// work numbers, in one transaction; answers the number of rows changed.
int64_t setEmployeeColumn(Connection& db, const std::vector<std::string>& workNumbers, const std::string& column,
    const Value& value, Date begin, Date endBound);

} // namespace horalog::data
