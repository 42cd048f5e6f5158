#pragma once
// Department codes: numbering, levels, adding, renaming and deleting, and the
// repair of employees whose department code names no department.
//
// A department's code is the concatenation of one two-digit code per level,
// from the top down: "01" is a top-level department, "0103" its third child,
// at most six levels (12 characters). A code of odd length or longer than 12
// characters has no level and is shown in no tree. Names are unique over the
// whole table. Each parent holds at most 99 children ("01" to "99"); a 100th
// child or a seventh level is refused with a message, never stored under a
// code that would read as another department's.
//
// The routines refuse bad input with a message in the operator's language
// (DepartmentResult::error) and change nothing then; database failures throw
// data::DbError. Every name and code reaches the database as a bound value.

#include "data/connection.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace horalog::personnel {

// Digit i: the characters that level i adds to a code.
inline constexpr std::string_view kLevelPattern = "222222";
inline constexpr int kMaxDepartmentLevels = 6;
inline constexpr int kMaxChildDepartments = 99;
inline constexpr int kMaxDepartmentNameLength = 50; // DEPNAM's width

// The smallest i (from 1) for which the first i digits of the pattern add up
// to the code's length; -1 when none does or either text is empty.
int LevelOf(std::string_view pattern, std::string_view code);
// LevelOf(kLevelPattern, code).
int departmentLevel(std::string_view code);
// Whether a tree shows the code (its level is at least 1).
bool isShownDepartmentCode(std::string_view code);
// The code without its last level ("" for a top-level code).
std::string parentDepartmentCode(std::string_view code);

// The outcome of a department change: ok with the department's code, or
// refused with the message the operator reads.
struct DepartmentResult {
    bool ok = false;
    std::string code;
    QString error;

    explicit operator bool() const { return ok; }
    static DepartmentResult success(std::string code) { return {true, std::move(code), {}}; }
    static DepartmentResult refused(QString error) { return {false, {}, std::move(error)}; }
};

// The code of the next child of `parent` ("" for the top level) from the
// number the database answers for it (the highest child code plus one, its
// leading zeros lost; nullopt when the parent has no children): "01" for the
// first child, "10" after "09", "0103" after "0101" and "0102". Refused when
// the parent has 99 children already or is at the sixth level.
DepartmentResult childCodeFromNumber(const std::string& parent, const std::optional<std::string>& number);
// The same, asking the database.
DepartmentResult NextDepartmentCode(data::Connection& db, const std::string& parent);

// Adds a department named `name` (trimmed) under `parent` ("" for the top
// level). Refused: an empty or too long name, a name any department has, a
// parent that does not exist or is not shown, a full parent, a seventh level.
DepartmentResult AddDepartment(data::Connection& db, const std::string& parent, const QString& name);

// Renames a department; renaming it to its own name is allowed. Refused: the
// root ("" code), an empty or too long name, a name another department has.
DepartmentResult RenameDepartment(data::Connection& db, const std::string& code, const QString& name);

// Deletes a department. Refused for the root, for a department with
// sub-departments and for one that employees (also former ones) belong to;
// nothing cascades.
DepartmentResult DeleteDepartment(data::Connection& db, const std::string& code);

// The department of a name, created under `parent` ("" for the top level)
// when no department has that name; since names are unique, an existing name
// answers that department wherever it stands. Used by the employee import.
DepartmentResult FindOrCreateDepartment(data::Connection& db, const QString& name, const std::string& parent = {});

// What RepairDepartments did.
struct RepairReport {
    int departmentsCreated = 0;
    int64_t employeesMoved = 0;
    QStringList lines; // one line per change, as written to the operation log
    bool changed() const { return departmentsCreated > 0 || employeesMoved > 0; }
};

// Gives every employee a department that the trees show, in one transaction,
// and writes what it did to the operation log (type "部门设定"):
// - an employee without a department code goes to "01";
// - a code that names no department gets a department named "新增部门"
//   followed by the code, and so do its missing parent codes, so that no
//   department hangs under a wrong parent;
// - a code padded with spaces that names a department once trimmed moves
//   its employees to that department;
// - a code that cannot be shown (odd length, longer than 12 characters, not
//   digits) gets a new top-level department named "新增部门" followed by the
//   old code, and its employees move there; its code follows every
//   top-level code in use, so no department comes to hang under it.
// A name the table has already gets "-2", "-3", ... appended.
// Only the windows that edit departments and employees run it; a window that
// only reads never writes. Throws data::DbError (nothing is changed then).
RepairReport RepairDepartments(data::Connection& db);

} // namespace horalog::personnel
