// The schedule window (排班登记) with 10,000 employees of the period, opened
// until its first screen is painted (goal: under 1 s), beside its floor: the
// bare list statement (stored statement 28) reading its first 256 rows.
// Assigning one shift to the 10,000 employees for the 31 days of a month
// (goal: under 2 s on SQLite), beside writing the same 10,000 rows with the
// bulk writer into an empty table. Each figure is the median of several runs
// in the same process.
//
//   build/bench/policy/bench_schedule   (HORALOG_BENCH_EMPLOYEES=2000 for a quick run;
//                                        HORALOG_TEST_PG names a server to run on PostgreSQL too)
#include "../windowbench.h"
#include "data/connection.h"
#include "data/policytables.h"
#include "data/statements.h"
#include "data/upgrade.h"
#include "policy/schedule.h"
#include "settings/appconfig.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/policy/schedulewindow.h"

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

// The period is March 2024: its month string fills SHIMON in the bulk rows and the list filter,
// and its bounds feed both the assignment request and the list statement's parameters.
const data::Period kPeriod{"202403", data::Date::fromYmd(2024, 3, 1), data::Date::fromYmd(2024, 3, 31)};

// Inserts one department '01' and the given number of employees through the bulk writer in one
// transaction, and returns their ids in insertion order (E00000, E00001, ...), so the bulk floor
// and the assignment write rows for the same employees.
std::vector<std::string> fill(data::Connection& db, int employees)
{
    std::vector<std::string> ids;
    data::Transaction tx(db);
    db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部')");
    auto w = db.bulkWriter("EMPLOYEE", {"EMPLID", "EMPCAR", "EMPNAM", "EMPDEP", "EMPENT", "EMPATT", "EMPCLA"});
    for (int i = 0; i < employees; ++i) {
        char id[16], car[16];
        std::snprintf(id, sizeof id, "E%05d", i);
        std::snprintf(car, sizeof car, "%08d", i + 1);
        w->setText(0, id);
        w->setText(1, car);
        w->setText(2, std::string("员工") + std::to_string(i));
        w->setText(3, "01");
        w->setDate(4, data::Date::fromYmd(2020, 1, 1));
        w->setText(5, "001");
        w->setText(6, "001");
        w->endRow();
        ids.push_back(id);
    }
    w->finish();
    tx.commit();
    return ids;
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
    const auto ids = fill(*db, employees);
    // The table name is quoted through the dialect because it goes into raw DELETE text, while the
    // bulk writer below is given the bare name.
    const std::string shift = db->dialect().ident("SHIFT");

    // Assigning "001" for the whole month, beside the bulk writer.
    std::vector<double> assign, bulk;
    // Three rounds, so each median is the middle of three sorted figures.
    for (int round = 0; round < 3; ++round) {
        // Empties SHIFT so the bulk floor writes into an empty table; the DELETE after it does the
        // same for AssignShift, so both timed writes start from no rows.
        db->execute("DELETE FROM " + shift);
        QElapsedTimer t;
        t.start();
        {
            data::Transaction tx(*db);
            // Columns are SHIEMP, SHIMON and then one column per day 1..31, 33 in all, so
            // setText(1 + d) fills day d; for example d = 31 writes index 32.
            auto w = db->bulkWriter("SHIFT", [] {
                std::vector<std::string> cols{"SHIEMP", "SHIMON"};
                for (int d = 1; d <= 31; ++d)
                    cols.push_back(data::scheduleDayColumn(d));
                return cols;
            }());
            for (const auto& id : ids) {
                w->setText(0, id);
                w->setText(1, kPeriod.month);
                for (int d = 1; d <= 31; ++d)
                    w->setText(1 + d, "001");
                w->endRow();
            }
            w->finish();
            tx.commit();
        }
        // The bulk figure includes the transaction's commit.
        bulk.push_back(t.nsecsElapsed() / 1e6);
        db->execute("DELETE FROM " + shift);

        policy::ScheduleRequest req;
        req.employees = ids;
        req.code = QStringLiteral("001");
        req.from = kPeriod.begin;
        req.to = kPeriod.end;
        // The clock restarts only after the request is built, so copying the id list is not timed.
        t.restart();
        const auto out = policy::AssignShift(*db, req);
        assign.push_back(t.nsecsElapsed() / 1e6);
        // A round counts as failed unless the result is truthy and exactly one row was written per
        // employee; its time still enters the median.
        if (!out.result || out.rowsWritten != employees)
            std::printf("assignment failed: %s\n", out.result.error.toUtf8().constData());
        // Once more over existing rows: every row is an update.
        if (round == 0) {
            // Only in the first round is a second assignment over the rows just written timed; it
            // is printed alone and not part of any median, and the next round's DELETE removes
            // those rows.
            t.restart();
            policy::AssignShift(*db, req);
            std::printf("%-10s assign again over existing rows          %8.1f ms\n", kind, t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("%-10s assign 001 to %d employees x 31 days  %8.1f ms   (goal < 2000 ms on SQLite)\n", kind, employees,
        median(assign));
    std::printf("%-10s floor: bulk writer, the same rows         %8.1f ms\n", kind, median(bulk));

    // The factory takes its own connection from reopen(), opened after all the writes; the context
    // gives an admin user 240 '1' rights and the same period, so the window reads the month just
    // filled.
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
            data::Condition filter;
            // Restricts statement 28 to the period's month; the three values are the end bound,
            // the beginning and the end bound again.
            filter.eq("SHIMON", data::text(kPeriod.month));
            auto q = st.open(data::Stmt::PeriodSchedules,
                {data::Value(kPeriod.endBound()), data::Value(kPeriod.begin), data::Value(kPeriod.endBound())}, filter);
            int rows = 0;
            // Reads at most 256 rows and takes the text of every column, so fetching values is
            // counted and not only stepping through rows.
            while (rows < 256 && q->next()) {
                for (int c = 0; c < q->columnCount(); ++c)
                    (void)q->textView(c);
                ++rows;
            }
        }
        floor.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        {
            ui::TFormPB w;
            w.resize(1280, 800);
            w.show();
            // Forces a synchronous paint of the grid and then runs pending events, so the timed
            // span ends once the first screen is painted.
            w.grid()->viewport()->repaint();
            QApplication::processEvents();
            window.push_back(t.nsecsElapsed() / 1e6);
            if (round == 0)
                std::printf("%s: window holds %d rows on its first read\n", kind, w.list()->rowCount());
        }
        // Runs events left by the closed window outside the timed span, before the next round
        // starts.
        QApplication::processEvents();
    }
    std::printf("%-10s first screen of the schedule window       %8.1f ms   (goal < 1000 ms)\n", kind, median(window));
    std::printf("%-10s floor: statement 28, first 256 rows       %8.1f ms\n", kind, median(floor));
}

} // namespace

int main(int argc, char** argv)
{
    return horalog::bench::runWindowBench(argc, argv, "schedule", &run);
}
