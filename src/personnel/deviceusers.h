#pragma once
// The users a time clock knows, turned into proposed employees: the review
// of the users of a device (TFMacEnrollInfo) and its save as EMPLOYEE and
// DEPT rows.
//
// A device user line reads "machine,enrol,backup,card,name" (the name is the
// rest of the line and may be empty); backup 0 stands for a fingerprint user,
// 11 for a card. Enrol numbers are compared as 8-digit texts with leading
// zeros: a user whose number no active employee holds in that form is
// proposed as a new employee under the new-users department.
//
// The save is all or nothing: every missing department of the rows being
// saved is created, duplicate work or enrol numbers are refused before
// anything is written, and each employee passes the employee save rules
// (personnel/employees.h); one refusal leaves the database as it was.

#include "data/connection.h"
#include "data/departmenttables.h"
#include "data/period.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace horalog::personnel {

// One row of the review (the in-memory table Cds).
struct DeviceUserRow {
    int machineNumber = 0; // MachineNumber
    QString emplId; // EmplID: the employee's, or "A" + the number as the device gave it
    QString enrollNumber; // EnrollNumber: 8 digits
    QString card; // EmplCard
    QString name; // EmplName
    QString deptId; // DeptID
    QString deptName; // DeptName
    QDate enterDate; // EmplEnterDate
    bool isNew = false; // status: no active employee holds the enrol number

    bool operator==(const DeviceUserRow&) const = default;
};

// The department new users go to: the department named "新增部门" when there
// is one, else the next free top-level code ("01" when there is none).
struct NewUsersDepartment {
    QString id; // empty when no top-level code is left
    QString name; // "新增部门" in the operator's language
    QString error; // why there is no code (every top-level code up to "99" used)
    bool exists = false; // the department is stored already
};
NewUsersDepartment newUsersDepartment(const std::vector<data::DepartmentRow>& departments);

// Builds the review from the device user lines, the active employees
// (EMPLEA null) and the departments. Lines that do not parse are skipped;
// other backup numbers and a second fingerprint line of a number change
// nothing; a card line fills the card of the number's row or adds the row.
std::vector<DeviceUserRow> reviewDeviceUsers(const QStringList& lines,
    const std::vector<data::TreeEmployeeRow>& activeEmployees, const std::vector<data::DepartmentRow>& departments,
    const QDate& today);

// Gives every new row the department (cbDeptEh) or the entry date (dtEnter).
void setNewRowsDepartment(std::vector<DeviceUserRow>& rows, const QString& deptId, const QString& deptName);
void setNewRowsEnterDate(std::vector<DeviceUserRow>& rows, const QDate& day);

struct DeviceUserSave {
    bool ok = false;
    int employeesAdded = 0;
    int departmentsAdded = 0;
    QString message; // why nothing was saved
};

// Saves the rows whose enrol number no active employee holds (read again
// from the database) as employees: EMPLID, EMPCAR, EMPSPA, EMPNAM, EMPDEP,
// EMPATT "001", EMPENT (today when missing), after creating their missing
// departments. All in one transaction: ok only when every row was stored;
// otherwise nothing was and the message names the first problem. Database
// failures come back as a message too.
DeviceUserSave saveDeviceUsers(
    data::Connection& db, const data::Period& period, const std::vector<DeviceUserRow>& rows, const QDate& today);

} // namespace horalog::personnel
