// Screenshots of the month punch card window (汇总导出) with a card of the
// period built from a few weeks of punches, and of the monthly charts: the
// department page and one employee's strip.
#include "app/mainwindow.h"
#include "data/connection.h"
#include "data/qtdate.h"
#include "jobs/monthcard.h"
#include "screenshots.h"
#include "ui/base/factory.h"
#include "ui/reports/daycardwindow.h"
#include "ui/reports/monthcharts.h"

#include <QComboBox>
#include <QTabWidget>

namespace {

using namespace horalog;

QStringList staff(data::Connection& c)
{
    QStringList ids;
    auto st = c.query("SELECT EMPLID FROM EMPLOYEE ORDER BY EMPLID");
    while (st->next())
        ids << QString::fromStdString(st->text(0));
    return ids;
}

// The device punches and daily results of the period (demo data of this
// scene; another scene's leftovers there would collide with it).
void removeDemoMonth(data::Connection& c, const data::Period& p)
{
    c.execute("DELETE FROM ONETIM WHERE ONESTA='0' AND ONEDAT BETWEEN ? AND ?", {p.begin, p.end});
    c.execute("DELETE FROM DAYREP WHERE DAYDAT BETWEEN ? AND ?", {p.begin, p.end});
    c.execute("DELETE FROM ONEDAY");
}

// Punches and daily results of the period's working days: the first
// employee punches four times a day, the second twice, on some days late,
// absent, on leave or at rest.
void addDemoMonth(data::Connection& c, const data::Period& p, const QStringList& ids)
{
    data::Transaction tx(c);
    removeDemoMonth(c, p);
    const char* const times[] = {"07:56", "12:02", "13:25", "17:41"};
    for (int e = 0; e < ids.size(); ++e) {
        const std::string emp = ids[e].toStdString();
        for (data::Date d = p.begin; d <= p.end; d = d + 1) {
            const int n = d - p.begin;
            const bool weekend = d.isoWeekday() >= 6;
            if (!weekend && n % 9 != 4 + e) {
                for (int k = 0; k < (e == 0 ? 4 : 2); ++k)
                    c.execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',?)",
                        {data::text(emp), d, data::text(e == 0 ? times[k] : times[k * 3]), data::integer(k % 2 + 1)});
            }
            const double worked = weekend ? 0 : n % 9 == 4 + e ? 0 : 8;
            const double late = !weekend && n % 5 == e + 1 ? 12 : 0;
            const double absent = !weekend && n % 9 == 4 + e && e == 0 ? 8 : 0;
            const double leave = !weekend && n % 9 == 4 + e && e != 0 ? 8 : 0;
            c.execute(
                "INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYCLA,DAYWOR,DAYYCQ,DAYLAT,DAYEAR,DAYABS,DAYRES,DAYCOM,"
                "DAYC01) VALUES (?,?,?,'001',?,?,?,?,?,?,?,?)",
                {data::text(emp), d, data::text(p.month), worked, weekend ? 0.0 : 8.0, late, n % 7 == 3 ? 5.0 : 0.0,
                    absent, weekend ? 1.0 : 0.0, n % 6 == 2 ? 1.5 : 0.0, leave});
        }
    }
    tx.commit();
}

void run(shots::Scene& s)
{
    data::Connection& db = s.factory->connection();
    const data::Period& period = s.factory->context().Period;
    addDemoMonth(db, period, staff(db));
    const data::Date last = period.end - period.begin >= 31 ? period.begin + 30 : period.end;
    jobs::BuildMonthCard(db, period.begin, last);

    {
        ui::TFormDayCard w(s.main);
        w.setRange(data::toQDate(period.begin), data::toQDate(last));
        w.openCard();
        w.resize(1100, 420);
        w.show();
        shots::settle();
        shots::shootWidget(QStringLiteral("monthcard-") + s.lang, &w);
        w.close();
    }
    {
        ui::TFormMonthCharts w(data::toQDate(period.begin), data::toQDate(last), {}, s.main);
        w.resize(1100, 760);
        w.show();
        shots::settle(800);
        shots::shootWidget(QStringLiteral("monthcharts-departments-") + s.lang, &w);
        w.pages()->setCurrentIndex(1);
        w.employeeCombo()->setCurrentIndex(w.employeeCombo()->count() > 1 ? 1 : 0);
        shots::settle(800);
        shots::shootWidget(QStringLiteral("monthcharts-strip-") + s.lang, &w);
        w.close();
    }
    removeDemoMonth(db, period);
}

} // namespace

static const int registered = horalog::shots::registerScene("reportextras", &run);
