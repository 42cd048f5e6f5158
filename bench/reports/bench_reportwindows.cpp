// The report windows on a large company: 10,000 employees with a daily
// result and a day's punches for each of the 31 days of the period
// (310,000 DAYREP and MULTIM rows each).
//
//   daily report    the window opened, the whole period queried (the quick
//                   filter with nothing typed) and its first screen painted
//                   (goal: under 300 ms), beside statement 47 alone reading
//                   its first screenful of 256 rows
//   monthly report  the window opened on the whole period's totals and its
//                   first screen painted (goal: under 1 s), beside statement
//                   146 alone reading every total
//   raw data        as the daily report, beside statement 52
//
// Both windows' figures include the personnel tree and the filter combos of
// 10,000 employees. Each figure is the median of several runs in the same
// process.
//
//   build/bench/reports/bench_reportwindows   (HORALOG_BENCH_EMPLOYEES=1000 for a quick run;
//                                              HORALOG_TEST_PG names a server to run on PostgreSQL too)
#include "../windowbench.h"
#include "data/connection.h"
#include "data/statements.h"
#include "data/upgrade.h"
#include "settings/appconfig.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/personnel/persontreeview.h"
#include "ui/reports/dailyreportwindow.h"
#include "ui/reports/monthlyreportwindow.h"
#include "ui/reports/rawdatawindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace horalog;

namespace {

const data::Period kPeriod{"202403", data::Date::fromYmd(2024, 3, 1), data::Date::fromYmd(2024, 3, 31)};

void fill(data::Connection& db, int employees)
{
    data::Transaction tx(db);
    for (int d = 1; d <= 20; ++d) {
        char code[8];
        std::snprintf(code, sizeof code, "%02d", d);
        db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES (?,?)",
            {data::text(code), data::text(std::string("部门") + code)});
    }
    {
        auto w = db.bulkWriter("EMPLOYEE", {"EMPLID", "EMPCAR", "EMPNAM", "EMPDEP", "EMPENT", "EMPATT", "EMPCLA"});
        for (int i = 0; i < employees; ++i) {
            char id[16], car[16], dep[8];
            std::snprintf(id, sizeof id, "E%05d", i);
            std::snprintf(car, sizeof car, "%08d", i + 1);
            std::snprintf(dep, sizeof dep, "%02d", i % 20 + 1);
            w->setText(0, id);
            w->setText(1, car);
            w->setText(2, std::string("员工") + std::to_string(i));
            w->setText(3, dep);
            w->setDate(4, data::Date::fromYmd(2020, 1, 1));
            w->setText(5, "001");
            w->setText(6, "001");
            w->endRow();
        }
        w->finish();
    }
    {
        auto w = db.bulkWriter("DAYREP",
            {"DAYEMP", "DAYDAT", "DAYMON", "DAYCLA", "DAYIN1", "DAYOU1", "DAYWOR", "DAYLAT", "DAYLTI", "DAYABS",
                "DAYYCQ", "DAYC01"});
        for (int i = 0; i < employees; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "E%05d", i);
            for (int d = 0; d < 31; ++d) {
                w->setText(0, id);
                w->setDate(1, kPeriod.begin + d);
                w->setText(2, kPeriod.month);
                w->setText(3, "001");
                w->setText(4, (i + d) % 7 ? "08:00" : "08:12");
                w->setText(5, "17:00");
                w->setDouble(6, (i + d) % 11 ? 8 : 4);
                w->setDouble(7, (i + d) % 7 ? 0 : 12);
                w->setDouble(8, (i + d) % 7 ? 0 : 1);
                w->setDouble(9, (i + d) % 11 ? 0 : 4);
                w->setDouble(10, 8);
                w->setDouble(11, (i + d) % 13 ? 0 : 1);
                w->endRow();
            }
        }
        w->finish();
    }
    {
        auto w = db.bulkWriter("MULTIM", {"MULEMP", "MULDAT", "MULT01", "MULT02", "MULT03", "MULT04"});
        for (int i = 0; i < employees; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "E%05d", i);
            for (int d = 0; d < 31; ++d) {
                w->setText(0, id);
                w->setDate(1, kPeriod.begin + d);
                w->setText(2, "07:58");
                w->setText(3, "12:01");
                w->setText(4, "13:00");
                w->setText(5, "17:03");
                w->endRow();
            }
        }
        w->finish();
    }
    tx.commit();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The bare statement: its first `rows` rows (every row when 0) read.
double bareQuery(data::Connection& c, data::Stmt stmt, bool weekdays, int rows)
{
    QElapsedTimer t;
    t.start();
    data::StoredStatements st(c);
    data::Values args;
    if (weekdays)
        for (int d : {7, 1, 2, 3, 4, 5, 6})
            args.push_back(data::text(texts::weekdayName(d).toStdString()));
    for (const data::Value& v : {data::Value(kPeriod.endBound()), data::Value(kPeriod.begin),
             data::Value(kPeriod.endBound()), data::Value(kPeriod.begin), data::Value(kPeriod.end)})
        args.push_back(v);
    auto q = st.open(stmt, args);
    int n = 0;
    while ((rows == 0 || n < rows) && q->next()) {
        for (int col = 0; col < q->columnCount(); ++col)
            (void)q->textView(col);
        ++n;
    }
    return t.nsecsElapsed() / 1e6;
}

// A window opened, queried by `query` and painted up to its first screen.
template <typename W> double firstScreen(const std::function<void(W&)>& query, long long* rows)
{
    QElapsedTimer t;
    t.start();
    double ms = 0;
    {
        W w;
        w.resize(1280, 800);
        w.show();
        query(w);
        w.grid()->viewport()->repaint();
        QApplication::processEvents();
        ms = t.nsecsElapsed() / 1e6;
        if (rows) {
            w.list()->fetchAll();
            *rows = w.list()->rowCount();
        }
    }
    QApplication::processEvents();
    return ms;
}

void run(const char* kind, std::unique_ptr<data::Connection> db,
    const std::function<std::unique_ptr<data::Connection>()>& reopen, const QString& home, int employees)
{
    QElapsedTimer seed;
    seed.start();
    data::PrepareDatabase(*db);
    fill(*db, employees);
    std::printf("%-10s seeded %d employees x 31 days in %.1f s\n", kind, employees, seed.nsecsElapsed() / 1e9);
    ui::TFactoryEx factory(home);
    factory.setConnection(reopen());
    auto& ctx = factory.context();
    ctx.UserName = QStringLiteral("admin");
    ctx.UserRights = QString(240, QLatin1Char('1'));
    ctx.AppFolder = home;
    ctx.Period = kPeriod;

    const auto wholePeriod = [](ui::TFReportBase& w) { w.quickFind(); };
    long long dailyRows = 0, monthlyRows = 0, rawRows = 0;
    std::vector<double> daily, daily47, monthly, monthly146, raw, raw52;
    for (int round = 0; round < 3; ++round) {
        daily47.push_back(bareQuery(factory.connection(), data::Stmt::DailyResults, true, 256));
        daily.push_back(firstScreen<ui::TFormDayRep>(
            [&](ui::TFormDayRep& w) { wholePeriod(w); }, round == 0 ? &dailyRows : nullptr));
        monthly146.push_back(bareQuery(factory.connection(), data::Stmt::MonthTotals, false, 0));
        monthly.push_back(firstScreen<ui::TFormMonRep>([](ui::TFormMonRep&) {}, round == 0 ? &monthlyRows : nullptr));
        raw52.push_back(bareQuery(factory.connection(), data::Stmt::DayPunches, true, 256));
        raw.push_back(firstScreen<ui::TFormOrgData>(
            [&](ui::TFormOrgData& w) { wholePeriod(w); }, round == 0 ? &rawRows : nullptr));
    }
    // Where the windows' time goes besides their query: the personnel tree
    // and the employees of the combos (statement 12, every row).
    std::vector<double> tree, combos;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        {
            ui::PersonTreeView view;
            view.load(factory.connection(), kPeriod);
        }
        tree.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        data::StoredStatements st(factory.connection());
        auto q = st.open(data::Stmt::PeriodEmployees,
            {data::Value(kPeriod.endBound()), data::Value(kPeriod.begin), data::Value(kPeriod.endBound())});
        while (q->next())
            (void)q->textView(0);
        combos.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%-10s parts: personnel tree %.1f ms, statement 12 for the combos %.1f ms\n", kind, median(tree),
        median(combos));
    std::printf("%-10s daily report, whole period (%lld rows): first screen %8.1f ms   (goal < 300 ms)\n", kind,
        dailyRows, median(daily));
    std::printf("%-10s   floor: statement 47 alone, first 256 rows          %8.1f ms\n", kind, median(daily47));
    std::printf("%-10s monthly report, whole period (%lld rows): first screen %8.1f ms   (goal < 1000 ms)\n", kind,
        monthlyRows, median(monthly));
    std::printf("%-10s   floor: statement 146 alone, every total             %8.1f ms\n", kind, median(monthly146));
    std::printf("%-10s raw data, whole period (%lld rows): first screen     %8.1f ms\n", kind, rawRows, median(raw));
    std::printf("%-10s   floor: statement 52 alone, first 256 rows          %8.1f ms\n", kind, median(raw52));
}

} // namespace

int main(int argc, char** argv)
{
    return horalog::bench::runWindowBench(argc, argv, "reportwindows", &run);
}
