// The employees window (人事档案) with 10,000 employees of the period, opened
// until its first screen is painted (goal: under 300 ms), beside its floor:
// the bare list statement (stored statement 12) reading its first screenful
// of 256 rows. The window's figure includes repairing departments, reading
// the department tree, the lookup names and the count of the status bar.
// Each figure is the median of several runs in the same process.
//
//   build/bench/personnel/bench_employees        (HORALOG_BENCH_EMPLOYEES=2000 for a quick run;
//                                                 HORALOG_TEST_PG names a server to run on PostgreSQL too)
#include "../windowbench.h"
#include "data/connection.h"
#include "data/departmenttables.h"
#include "data/employeetables.h"
#include "data/statements.h"
#include "data/upgrade.h"
#include "personnel/departments.h"
#include "settings/appconfig.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/personnel/employeewindow.h"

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
    auto w = db.bulkWriter("EMPLOYEE",
        {"EMPLID", "EMPCAR", "EMPNAM", "EMPDEP", "EMPENT", "EMPLEA", "EMPATT", "EMPCLA", "EMPSEX", "EMPIDC", "EMPTEL",
            "EMPADD"});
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
        if (i % 50 == 0)
            w->setDate(5, data::Date::fromYmd(2024, 3, 10)); // left in the period
        else
            w->setNull(5);
        w->setText(6, "001");
        w->setText(7, "001");
        w->setText(8, "01");
        w->setText(9, "110101198001011234");
        w->setText(10, "13800000000");
        w->setText(11, "某市某区某街某号");
        w->endRow();
    }
    w->finish();
    tx.commit();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(const char* kind, std::unique_ptr<data::Connection> db,
    const std::function<std::unique_ptr<data::Connection>()>& reopen, const QString& home, int employees)
{
    data::PrepareDatabase(*db);
    fill(*db, employees);
    ui::TFactoryEx factory(home);
    factory.setConnection(reopen());
    auto& ctx = factory.context();
    ctx.UserName = QStringLiteral("admin");
    ctx.UserRights = QString(240, QLatin1Char('1'));
    ctx.AppFolder = home;
    ctx.Period = kPeriod;

    std::vector<double> floor, window;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        {
            data::StoredStatements st(factory.connection());
            auto q = st.open(data::Stmt::PeriodEmployees,
                {data::Value(kPeriod.endBound()), data::Value(kPeriod.begin), data::Value(kPeriod.endBound())});
            int rows = 0;
            while (rows < 256 && q->next()) {
                for (int c = 0; c < q->columnCount(); ++c)
                    (void)q->textView(c);
                ++rows;
            }
        }
        floor.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        {
            ui::TFormEmployee w;
            w.resize(1280, 800);
            w.show();
            // Until the first screen is painted.
            w.grid()->viewport()->repaint();
            QApplication::processEvents();
            window.push_back(t.nsecsElapsed() / 1e6);
            if (round == 0)
                std::printf("%s: window lists %lld employees\n", kind, static_cast<long long>(w.shownCount()));
        }
        QApplication::processEvents();
    }
    // Where the window's time goes: the parts it runs before its first paint.
    std::vector<double> repair, count, tree;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        personnel::RepairDepartments(factory.connection());
        repair.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        data::countPeriodEmployees(factory.connection(), kPeriod.begin, kPeriod.endBound());
        count.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        data::departmentRows(factory.connection());
        tree.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%-10s   parts: department repair check %.1f ms, count %.1f ms, departments %.1f ms\n", kind,
        median(repair), median(count), median(tree));
    std::printf("%-10s first screen of the employees window  %8.1f ms   (goal < 300 ms)\n", kind, median(window));
    std::printf("%-10s floor: statement 12, first 256 rows    %8.1f ms\n", kind, median(floor));
}

} // namespace

int main(int argc, char** argv)
{
    return horalog::bench::runWindowBench(argc, argv, "employees", &run);
}
