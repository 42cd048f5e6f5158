// Screenshots of the department window (部门设置) with its tree, in adding
// mode, and of the employee picker (员工选择) with a department ticked and
// its employees chosen.
#include "app/mainwindow.h"
#include "data/connection.h"
#include "screenshots.h"
#include "ui/base/buttonframes.h"
#include "ui/base/factory.h"
#include "ui/personnel/departmenttree.h"
#include "ui/personnel/departmentwindow.h"
#include "ui/personnel/employeeselect.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

namespace {

using namespace horalog;

// The employees addDemoStaff inserts; removeDemoStaff deletes them by these ids.
const char* const kExtraEmployees[] = {"1003", "1004", "1005", "1006", "1007"};

void addDemoStaff(data::Connection& c)
{
    // Only the department 0101 used below is not inserted here.
    c.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('0102','二车间'),('03','财务部'),('0301','会计组')");
    c.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT) VALUES "
              "('1003','00000003','王五','0101','2020-03-01'),('1004','00000004','赵六','0102','2021-07-15'),"
              "('1005','00000005','钱七','0301','2019-11-20'),('1006','00000006','孙八','0101','2022-02-01'),"
              // A department code that names no department: the window repairs it.
              "('1007','00000007','周九','0401','2023-05-08')");
}

void removeDemoStaff(data::Connection& c)
{
    for (const char* id : kExtraEmployees)
        c.execute("DELETE FROM EMPLOYEE WHERE EMPLID=?", {data::text(id)});
    // Besides the three inserted codes, the list also removes 04 and 0401. addDemoStaff inserts
    // neither, so rows for them made while the scene runs are deleted too.
    for (const char* code : {"0102", "03", "0301", "04", "0401"})
        c.execute("DELETE FROM DEPT WHERE DEPTID=?", {data::text(code)});
}

void run(shots::Scene& s)
{
    data::Connection& db = s.factory->connection();
    addDemoStaff(db);

    s.main->OpenChildWindow(QStringLiteral("TFormDept"));
    shots::settle();
    if (auto* w = s.main->findChild<ui::TFormDept*>()) {
        w->tree()->expandAll();
        // Selects 0101 in the expanded tree, which is where employees 1003 and 1006 are placed.
        w->tree()->selectDepartment(QStringLiteral("0101"));
        shots::settle();
        shots::shootWidget("departments-" + s.lang, s.main);

        w->tree()->selectDepartment(QStringLiteral("03"));
        // The new department is added under 03, whose name is then typed. The cancel below leaves
        // nothing saved.
        w->add();
        w->nameBox()->setText(QStringLiteral("出纳组"));
        shots::settle();
        shots::shootWidget("departments-add-" + s.lang, s.main);
        w->cancel();
        w->closeWindow();
        shots::settle();
    }

    {
        // The picker lives only in this block, so it is destroyed before the demo staff are
        // removed.
        ui::TFEmployeeSelect picker(s.main);
        picker.tree()->expandAll();
        const auto& tree = picker.tree()->tree();
        // Ticks department 0101 as a whole, and addChecked then takes its employees into the
        // chosen list. Employee 1005, in 0301, is selected in the tree afterwards.
        picker.tree()->personModel()->setChecked(tree.findDepartment(QStringLiteral("0101")), true);
        picker.addChecked();
        picker.tree()->selectNode(tree.findEmployee(QStringLiteral("1005")));
        // Centres the picker on the main window's frame using the picker's current size.
        picker.move(s.main->frameGeometry().center() - QPoint(picker.width() / 2, picker.height() / 2));
        picker.show();
        shots::settle();
        shots::shootWidget("employeeselect-" + s.lang, &picker);
    }

    removeDemoStaff(db);
}

const int registered = shots::registerScene("departments", &run);

} // namespace
