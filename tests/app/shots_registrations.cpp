// Screenshots of the registration windows: 请假登记 with its leaves of the
// period and the employee panel in adding mode, 公休设定 with a row's rest
// days in the boxes, 人工补卡 with the punches filled in.
#include "app/mainwindow.h"
#include "data/connection.h"
#include "data/qtdate.h"
#include "registrations/handpunches.h"
#include "registrations/leaves.h"
#include "registrations/restdays.h"
#include "screenshots.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/registrations/handpunchwindow.h"
#include "ui/registrations/leavewindow.h"
#include "ui/registrations/restdaywindow.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

using namespace horalog;

// Work number, enrol number and name of every employee.
QList<QStringList> staff(data::Connection& c)
{
    QList<QStringList> rows;
    auto st = c.query("SELECT EMPLID,EMPCAR,EMPNAM FROM EMPLOYEE ORDER BY EMPLID");
    while (st->next())
        rows << QStringList{QString::fromStdString(st->text(0)), QString::fromStdString(st->text(1)),
            QString::fromStdString(st->text(2))};
    return rows;
}

// Writes the demo registrations of the period as the admin, counted from its first day: day(n, h,
// m) is day n of the period (day 1 is p.begin) at h:m as seconds after midnight, so day(3, 17, 30)
// is p.begin + 2 at 63000.
void addDemoRegistrations(data::Connection& c, const data::Period& p, const QStringList& ids)
{
    const QDate first = data::toQDate(p.begin);
    const auto day = [&](int n, int h, int m) { return data::DateTime{p.begin + (n - 1), h * 3600 + m * 60}; };
    // Every employee gets lv01 on day 3, the first employee alone lv03 over days 7 to 9, and the
    // second alone lv13 on the evening of day 12; mid(0, 1) and mid(1, 1) are one-element lists,
    // empty when the staff is that short.
    registrations::RegisterLeave(c, p,
        {ids, day(3, 8, 0), day(3, 17, 30), QStringLiteral("lv01"), QStringLiteral("家中有事")},
        QStringLiteral("admin"), first);
    registrations::RegisterLeave(c, p,
        {ids.mid(0, 1), day(7, 0, 0), day(9, 23, 59), QStringLiteral("lv03"), QStringLiteral("年假")},
        QStringLiteral("admin"), first);
    registrations::RegisterLeave(c, p,
        {ids.mid(1, 1), day(12, 18, 0), day(12, 21, 0), QStringLiteral("lv13"), QStringLiteral("赶货")},
        QStringLiteral("admin"), first);
    // Punches at 08:00 for everyone from the fifth to the seventh day (first + 4 to first + 6).
    registrations::AddHandPunches(c, p,
        {ids, first.addDays(4), first.addDays(6), QStringLiteral("08:00"), QStringLiteral("忘打卡")},
        QStringLiteral("admin"), first);
    // The first employee and all the others get different rest codes, so the 公休设定 shot shows two
    // kinds of rows.
    registrations::AssignRestCode(c, p, ids.mid(0, 1), QStringLiteral("6273"));
    registrations::AssignRestCode(c, p, ids.mid(1), QStringLiteral("73"));
}

// Undoes addDemoRegistrations: ONETIM rows with ONESTA '0', which the other scenes insert as
// device punches, are kept; MEMO is passed through the dialect's identifier quoting; every
// employee's rest code goes back to NULL.
void removeDemoRegistrations(data::Connection& c)
{
    c.execute("DELETE FROM LEAVE");
    c.execute("DELETE FROM ONETIM WHERE ONESTA='1'");
    c.execute("DELETE FROM MULTIM");
    c.execute("DELETE FROM " + c.dialect().ident("MEMO"));
    c.execute("UPDATE EMPLOYEE SET EMPRES=NULL");
}

// Opens the window through the main window by its registered class name, lets pending events run,
// and returns the first child of type W, or null when none opened; each screenshot block below is
// skipped on null.
template <typename W> W* openWindow(shots::Scene& s, const char* className)
{
    s.main->OpenChildWindow(QString::fromLatin1(className));
    shots::settle();
    return s.main->findChild<W*>();
}

// Reads the staff, writes the demo registrations, takes the three windows' screenshots in turn and
// removes the registrations again, so the database ends the scene without them.
void run(shots::Scene& s)
{
    data::Connection& db = s.factory->connection();
    const QList<QStringList> rows = staff(db);
    QStringList ids;
    for (const QStringList& r : rows)
        ids << r.front();
    // ids holds the first column of each staff row, the work numbers, in EMPLID order.
    addDemoRegistrations(db, s.factory->context().Period, ids);

    if (auto* w = openWindow<ui::TFormQJ>(s, "TFormQJ")) {
        // Marks the list's second row before the first shot.
        w->list()->setMarked(1, true);
        shots::settle();
        shots::shootWidget("leaves-" + s.lang, s.main);
        // Enters adding mode and fills in every employee, leave type lv02 and a remark; cancel()
        // then leaves adding mode, so nothing of it is registered.
        w->add();
        w->setSelectedEmployees(rows);
        w->setLeaveType(QStringLiteral("lv02"));
        w->remarkBox()->setText(QStringLiteral("发烧"));
        shots::settle();
        shots::shootWidget("leaves-add-" + s.lang, s.main);
        w->cancel();
        w->closeWindow();
        shots::settle();
    }
    if (auto* w = openWindow<ui::TFormGX>(s, "TFormGX")) {
        // Puts the grid on column 1 of the first row so that row's rest days appear in the boxes.
        w->grid()->setCurrentIndex(w->list()->index(0, 1));
        shots::settle();
        shots::shootWidget("restdays-" + s.lang, s.main);
        w->closeWindow();
        shots::settle();
    }
    if (auto* w = openWindow<ui::TFormBK>(s, "TFormBK")) {
        // The first row is marked and the grid's current cell is column 1 of the second row before
        // the shot.
        w->list()->setMarked(0, true);
        w->grid()->setCurrentIndex(w->list()->index(1, 1));
        shots::settle();
        shots::shootWidget("handpunches-" + s.lang, s.main);
        w->closeWindow();
        shots::settle();
    }
    // Runs after all three windows, whether or not they opened, so later scenes see no demo
    // registrations.
    removeDemoRegistrations(db);
}

} // namespace

// Registers the scene during static initialisation; the stored value is not used.
static const int registered = horalog::shots::registerScene("registrations", &run);
