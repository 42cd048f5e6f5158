#pragma once
// The personnel tree: departments and the period's employees, one node per
// employee under its department, below a root "所有人员" (code "0"). The
// employee picker, the batch change, the report windows and the device
// manager show it with check boxes; this is the data under those widgets.
//
// The employees are the period's population: everyone still employed who
// entered before the period's end, and everyone who left on or after its
// first day (a leaver of the period can still be picked, a new hire of the
// period is listed). Building reads only; it never repairs departments.
// An employee whose department no tree shows hangs directly under the root,
// so that nobody of the period is missing from a picker.

#include "data/departmenttables.h"
#include "data/period.h"

#include <QDate>
#include <QString>

#include <vector>

namespace horalog::personnel {

struct PersonNode {
    enum class Kind { Root, Department, Employee };
    Kind kind = Kind::Root;
    QString id; // EMPLID (employees), empty otherwise
    QString code; // EMPCAR (employees), DEPTID (departments), "0" (root)
    QString caption; // EMPNAM / DEPNAM trimmed, "所有人员" for the root
    QString card; // EMPSPA (employees)
    QString entryDate; // EMPENT "yyyy-MM-dd" (employees)
    QString department; // EMPDEP (employees), DEPTID (departments)
    QString shift; // EMPCLA (employees)
    QDate leaveDate; // EMPLEA (employees); invalid while employed
    int parent = -1;
    std::vector<int> children;

    bool isEmployee() const { return kind == Kind::Employee; }
    bool isDepartment() const { return kind == Kind::Department; }
};

// Which field the search compares when it is not mixed.
enum class PersonSearchField { Name, WorkNumber, EnrolNumber };

class PersonTree {
public:
    // Node 0 is the root. Departments are placed in code order under their
    // parent (the code without its last two characters; when that parent
    // does not exist, under the nearest ancestor that does, else the root);
    // codes no tree shows are left out. Employees follow in the given order
    // under the department whose code equals their EMPDEP.
    static PersonTree build(
        std::vector<data::DepartmentRow> departments, const std::vector<data::TreeEmployeeRow>& employees);
    // Reads the departments and the period's employees (of the calendar
    // month of today when the period's days are unknown). Throws
    // data::DbError.
    static PersonTree load(data::Connection& db, const data::Period& period);
    static PersonTree load(data::Connection& db, data::Date begin, data::Date endBound);

    const std::vector<PersonNode>& nodes() const { return m_nodes; }
    const PersonNode& node(int i) const { return m_nodes.at(static_cast<size_t>(i)); }
    int size() const { return static_cast<int>(m_nodes.size()); }
    // The nodes in the order a fully expanded tree shows them, root first.
    const std::vector<int>& order() const { return m_order; }
    int employeeCount() const { return m_employees; }
    // Employees placed under the root because no shown department has their code.
    int unplacedEmployees() const { return m_unplaced; }
    // The node of an employee or department; -1 when absent.
    int findEmployee(const QString& id) const;
    int findDepartment(const QString& code) const;

    // The next employee node after `after` in tree order (from the first
    // node when `after` is -1) whose fields contain `text`, letter case
    // ignored: with `mixed` its name, work number or enrol number, otherwise
    // the chosen field. Searching past the end starts again at the first
    // node. -1 when none matches or the text is empty; departments never match.
    int findNext(const QString& text, PersonSearchField field, bool mixed, int after) const;

private:
    std::vector<PersonNode> m_nodes;
    std::vector<int> m_order;
    std::vector<int> m_position; // index in m_order of each node
    int m_employees = 0;
    int m_unplaced = 0;
};

} // namespace horalog::personnel
