#pragma once
// The department table DEPT and what the department rules read of the
// employees: the stored statements of the department window (the tree, the
// next code under a parent, a name's owner, insert, rename, delete, whether
// employees belong to a department), the employees whose department code
// matches no department, and the period's employees for the personnel tree.
//
// Every name and code is bound; failures throw DbError.

#include "data/connection.h"

#include <optional>
#include <string>
#include <vector>

namespace horalog::data {

struct DepartmentRow {
    std::string DEPTID;
    std::string DEPNAM;
};

// Every department ordered by DEPTID (a parent before its children); codes
// and names as stored (not trimmed).
std::vector<DepartmentRow> departmentRows(Connection& db);

// The highest code of the parent's children (codes of the parent's length + 2
// that begin with it) taken as a number, plus one, as decimal text; nullopt
// when the parent has no children. The leading zeros of the code are lost in
// the number.
std::optional<std::string> nextDepartmentNumber(Connection& db, const std::string& parent);

// The code of the department with exactly this name; nullopt when none.
std::optional<std::string> departmentCodeByName(Connection& db, const std::string& name);

void insertDepartment(Connection& db, const std::string& code, const std::string& name);
void renameDepartment(Connection& db, const std::string& code, const std::string& name);
void deleteDepartmentRow(Connection& db, const std::string& code);

// Whether any employee (left or not) belongs to the department.
bool departmentHasEmployees(Connection& db, const std::string& code);

// The distinct EMPDEP values of the employees whose code matches no
// department, as stored; an employee without a code gives "" (null and blank
// codes alike).
std::vector<std::string> orphanDepartmentCodes(Connection& db);

// Moves every employee whose EMPDEP is `from` to `to`; `from` empty moves
// the employees without a code (null or blank). Answers the employees moved.
int64_t moveEmployeesToDepartment(Connection& db, const std::string& from, const std::string& to);

// An employee of the personnel tree.
struct TreeEmployeeRow {
    std::string EMPLID;
    std::string EMPCAR;
    std::string EMPDEP;
    std::string EMPNAM;
    std::string EMPSPA;
    Date EMPENT;
    Date EMPLEA;
    std::string EMPCLA;
};

// The employees of the period (entered before endBound and not left before
// begin), ordered by EMPLID.
std::vector<TreeEmployeeRow> periodTreeEmployees(Connection& db, Date begin, Date endBound);

} // namespace horalog::data
