// Screenshots of the report windows over a week of punches and daily results: 原始数据报表
// with the day punches of the week, 考勤日报表 with its two-level titles and
// the late and absence figures in colour, 考勤月报表 with the period's totals,
// the expected attendance and the rate.
#include "app/mainwindow.h"
#include "data/connection.h"
#include "data/qtdate.h"
#include "jobs/punchstore.h"
#include "screenshots.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/reports/dailyreportwindow.h"
#include "ui/reports/monthlyreportwindow.h"
#include "ui/reports/rawdatawindow.h"

#include <QDateEdit>

namespace {

using namespace horalog;

// The window of exactly this class (the correction window is a daily report too).
template <typename W> W* openWindow(shots::Scene& s, const char* className)
{
    s.main->OpenChildWindow(QString::fromLatin1(className));
    shots::settle();
    for (W* w : s.main->findChildren<W*>())
        if (w->metaObject() == &W::staticMetaObject)
            return w;
    return nullptr;
}

void run(shots::Scene& s)
{
    data::Connection& db = s.factory->connection();
    const data::Period p = s.factory->context().Period;
    std::vector<std::string> ids;
    {
        auto st = db.query("SELECT EMPLID FROM EMPLOYEE ORDER BY EMPLID");
        while (st->next())
            ids.push_back(st->text(0));
    }
    if (ids.empty() || !p.hasDays())
        return;
    // The second week of the period: a late morning, a day without the
    // afternoon and a forgotten out-punch.
    const data::Date first = p.begin + 7, last = p.begin + 13;
    for (size_t e = 0; e < ids.size(); ++e)
        for (int d = 0; d < 7; ++d) {
            const bool late = d == 1 && e == 0, away = d == 3, forgot = d == 4 && e == 1;
            for (const char* t :
                {late ? "08:21" : "07:55", "12:01", away ? "" : "13:28", forgot || away ? "" : "17:36"})
                if (*t)
                    db.execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',1)",
                        {data::text(ids[e]), first + d, data::text(t)});
        }
    jobs::RebuildDayPunches(db, ids, first, last);
    // The daily results of the week as an analysis with shift 001 gives them.
    for (size_t e = 0; e < ids.size(); ++e)
        for (int d = 0; d < 7; ++d) {
            const bool late = d == 1 && e == 0, away = d == 3, forgot = d == 4 && e == 1;
            db.execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYCLA,DAYIN1,DAYOU1,DAYIN2,DAYOU2,DAYWOR,DAYLAT,"
                       "DAYLTI,DAYABS,DAYYCQ,DAYC01,DAYLEK) VALUES (?,?,?,'001',?,'12:01',?,?,?,?,?,?,8,?,?)",
                {data::text(ids[e]), first + d, data::text(p.month), data::text(late ? "08:21" : "07:55"),
                    data::text(away ? "" : "13:28"), data::text(forgot || away ? "" : "17:36"),
                    data::Value(away ? 4.0
                            : forgot ? 7.0
                            : late   ? 7.65
                                     : 8.0),
                    data::Value(late ? 21.0 : 0.0), data::Value(late ? 1.0 : 0.0), data::Value(forgot ? 1.0 : 0.0),
                    data::Value(away ? 4.0 : 0.0), data::Value(forgot ? 1.0 : 0.0)});
        }

    if (auto* w = openWindow<ui::TFormOrgData>(s, "TFormOrgData")) {
        w->dateBegin()->setDate(data::toQDate(first));
        w->dateEnd()->setDate(data::toQDate(last));
        w->quickFind();
        shots::settle();
        shots::shootWidget("report-raw-" + s.lang, s.main);
        w->closeWindow();
        shots::settle();
    }
    if (auto* w = openWindow<ui::TFormDayRep>(s, "TFormDayRep")) {
        w->dateBegin()->setDate(data::toQDate(first));
        w->dateEnd()->setDate(data::toQDate(last));
        w->quickFind();
        shots::settle();
        shots::shootWidget("report-daily-" + s.lang, s.main);
        w->closeWindow();
        shots::settle();
    }
    if (auto* w = openWindow<ui::TFormMonRep>(s, "TFormMonRep")) {
        shots::settle();
        shots::shootWidget("report-monthly-" + s.lang, s.main);
        w->closeWindow();
        shots::settle();
    }

    // Leave the database as the other scenes expect it.
    db.execute("DELETE FROM ONETIM WHERE ONEDAT BETWEEN ? AND ?", {first, last});
    db.execute("DELETE FROM MULTIM WHERE MULDAT BETWEEN ? AND ?", {first, last});
    db.execute("DELETE FROM DAYREP WHERE DAYDAT BETWEEN ? AND ?", {first, last});
}

} // namespace

static const int registered = horalog::shots::registerScene("reports", &run);
