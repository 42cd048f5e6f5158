#pragma once
// 人事档案 (TFormEmployee): the period's employees by department.
//
// Left the department tree ("DeptTreeView"); a node shows its department and
// the ones below it, the root every employee of the period: everyone still
// employed who entered before the period's end and everyone who left on or
// after its first day. Leavers are drawn on an aqua background. Add and edit
// open the detail editor (TFormEmplChild); delete removes the employee row
// only (punches, schedules, leaves and results stay); leave and re-entry set
// and clear the leave date; "计算年龄" recomputes birth dates and ages from
// the identity numbers; "批量修改" opens TFEmplBatchModify; "导入" opens the
// spreadsheet import (TFormOpenExcel). Leave, re-entry, ages and the batch
// change need the change right of the employees' rights group (11).
// Opening the window first repairs employees whose department code names no
// department (personnel::RepairDepartments).

#include "data/statements.h"
#include "personnel/employees.h"
#include "ui/base/basewindows.h"

#include <QDate>

class QProgressBar;
class QSplitter;

namespace horalog::ui {

class DepartmentTreeView;
class GridActions;
class GridView;
class ListModel;

// The department the employee window works in (the node chosen in its tree
// or the department of the row last double-clicked): the detail editor puts
// new employees there, and the import offers it.
struct CurrentDepartment {
    QString code;
    QString name;
};
CurrentDepartment& currentDepartment();

class TFormEmployee : public TSenBasic {
    Q_OBJECT
public:
    explicit TFormEmployee(QWidget* parent = nullptr);
    ~TFormEmployee() override;

    GridView* grid() const { return m_grid; }
    ListModel* list() const { return m_list; }
    DepartmentTreeView* tree() const { return m_tree; }
    GridActions* actions() const { return m_actions; }
    QAction* action(const QString& name) const;

    // Reloads the list with the department filter (a code; "" every
    // department), or with the search's condition.
    void showDepartment(const QString& code);
    void reload();
    // The number the status bar shows after "共有记录数".
    qint64 shownCount() const { return m_count; }

    // The actions (also what the buttons run).
    void addEmployee();
    void editEmployee();
    void deleteEmployee();
    void leaveEmployee();
    void reenterEmployee();
    void computeAges();
    void batchModify();
    void importEmployees();
    void refreshAll();

    // The editor while it is shown (tests drive it), else null.
    class TFormEmplChild* openEditor() const { return m_editor; }
    // Selects the row of a work number; false when the list has none.
    bool selectWorkNumber(const QString& workNumber);
    // Today for leave dates and ages (tests fix it).
    void setToday(const QDate& d) { m_today = d; }

private:
    void openList();
    void openEditor(bool inserting);
    // Leave or re-entry of the current employee after the question; the
    // list is reread and the employee stays current.
    using LeaveChange = personnel::SaveCheck (*)(data::Connection&, const data::Period&, qint64, const QDate&);
    void changeLeaveState(const QString& question, LeaveChange change);
    qint64 currentNtd() const;
    void showCount();
    void enableActions();
    QDate today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }

    DepartmentTreeView* m_tree = nullptr;
    GridView* m_grid = nullptr;
    ListModel* m_list = nullptr;
    GridActions* m_actions = nullptr;
    QProgressBar* m_gauge = nullptr;
    class TStatusBarEx* m_status = nullptr;
    data::Condition m_filter;
    qint64 m_count = 0;
    class TFormEmplChild* m_editor = nullptr;
    QDate m_today;
};

} // namespace horalog::ui
