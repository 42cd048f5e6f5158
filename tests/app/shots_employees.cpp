// Screenshots of the employees window (人事档案) with a leaver on aqua and the
// detail editor (人事档案编辑) open over it, and of the code lists (基础设定)
// and the batch change (人事批量修改).
#include "app/mainwindow.h"
#include "data/connection.h"
#include "screenshots.h"
#include "ui/base/factory.h"
#include "ui/personnel/batchmodifywindow.h"
#include "ui/personnel/codelistwindow.h"
#include "ui/personnel/departmenttree.h"
#include "ui/personnel/employeeeditor.h"
#include "ui/personnel/employeewindow.h"
#include "ui/personnel/persontreeview.h"

#include <QDate>
#include <QTabWidget>

namespace {

using namespace horalog;

// The ids addDemoStaff inserts; removeDemoStaff deletes exactly these.
const char* const kIds[] = {"2001", "2002", "2003", "2004"};

void addDemoStaff(data::Connection& c)
{
    const QDate today = QDate::currentDate();
    // Today's date in ISO form is the leave date bound to the single placeholder, so only employee
    // 2002 (陈二) is a leaver.
    const std::string left = today.toString(Qt::ISODate).toStdString();
    // All four employees are in department 0101. Only 2001 has card, ID number, age and telephone
    // filled in.
    c.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPSPA,EMPNAM,EMPDEP,EMPENT,EMPLEA,EMPATT,EMPCLA,EMPSEX,EMPIDC,"
              "EMPBIR,EMPAGE,EMPEDU,EMPTEL) VALUES "
              "('2001','00002001','0000004096','刘一','0101','2019-04-01',NULL,'001','001','01',"
              "'110101198504120012','1985-04-12','41','本科','13800138001'),"
              "('2002','00002002','','陈二','0101','2021-09-13',?,'001','001','02','','2000-01-01',NULL,'大专',''),"
              "('2003','00002003','','Maria Lopez','0101','2024-02-19',NULL,'001','001','02','',NULL,NULL,'',''),"
              "('2004','00002004','','黄四','0101','2026-01-05',NULL,'001','001','01','',NULL,NULL,'高中','')",
        {data::text(left)});
}

void removeDemoStaff(data::Connection& c)
{
    for (const char* id : kIds)
        c.execute("DELETE FROM EMPLOYEE WHERE EMPLID=?", {data::text(id)});
}

void run(shots::Scene& s)
{
    data::Connection& db = s.factory->connection();
    addDemoStaff(db);

    s.main->OpenChildWindow(QStringLiteral("TFormEmployee"));
    shots::settle();
    if (auto* w = s.main->findChild<ui::TFormEmployee*>()) {
        w->tree()->expandAll();
        w->tree()->selectDepartment(QStringLiteral("0101"));
        // Makes 2001, the employee with full details, the current row before the first shot.
        w->selectWorkNumber(QStringLiteral("2001"));
        shots::settle();
        shots::shootWidget("employees-" + s.lang, s.main);

        // The editor is a child of the employees window and is given that window's grid as its
        // data source. It lives only until the end of this block.
        ui::TFormEmplChild editor(w);
        editor.SetDataSource(w->grid());
        editor.adjustSize();
        editor.move(s.main->frameGeometry().center() - QPoint(editor.width() / 2, editor.height() / 2));
        editor.show();
        shots::settle();
        // Shoots the editor twice: over the main window, and alone.
        shots::shootWidget("employees-editor-" + s.lang, s.main);
        shots::shootWidget("employeeeditor-" + s.lang, &editor);
        editor.pages()->setCurrentIndex(1);
        shots::settle();
        shots::shootWidget("employeeeditor-related-" + s.lang, &editor);
        // Only hidden here; it is destroyed with the block after the batch window.
        editor.hide();

        ui::TFEmplBatchModify batch(w);
        batch.tree()->expandAll();
        // Ticks department 0101 as a whole in the batch window's own tree.
        batch.tree()->personModel()->setChecked(batch.tree()->tree().findDepartment(QStringLiteral("0101")), true);
        batch.show();
        shots::settle();
        shots::shootWidget("batchmodify-" + s.lang, &batch);
        batch.hide();
        // The employees window is closed before the code lists open, so each shot shows one child
        // window.
        w->closeWindow();
        shots::settle();
    }

    s.main->OpenChildWindow(QStringLiteral("TFormTable"));
    shots::settle();
    if (auto* t = s.main->findChild<ui::TFormTable*>()) {
        // Shows the second page of the code lists.
        t->pages()->setCurrentIndex(1);
        shots::settle();
        shots::shootWidget("codelists-" + s.lang, s.main);
        t->closeWindow();
        shots::settle();
    }
    // The staff are removed only after every window that showed them has closed.
    removeDemoStaff(db);
}

const int registered = shots::registerScene("employees", &run);

} // namespace
