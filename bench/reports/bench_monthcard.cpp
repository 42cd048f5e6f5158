// The month punch card of a company of 10,000 employees over a month of 31
// days (four punches a day from two devices: about 1.24 million punches; half
// of the employees under a rule that shows device numbers), built in ONEDAY
// on SQLite, beside two floors measured in the same run, each writing the
// same number of ONEDAY rows in one transaction after its reads:
//   statement 151   the punches read day by day through stored statement 151
//                   (a day-of-month test on every punch of the day)
//   range read      the punches of the range read once in the order of the
//                   punch key, as the card reads them
//
//   scripts/bench bench_monthcard      (HORALOG_BENCH_EMPLOYEES=2000 for a quick run)
#include "data/connection.h"
#include "data/statements.h"
#include "data/upgrade.h"
#include "jobs/monthcard.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace horalog;
using namespace horalog::data;
using engine::Date;
using Clock = std::chrono::steady_clock;

namespace {

int kEmployees = 10000;
const Date kFirst = Date::fromYmd(2024, 1, 1);
constexpr int kDays = 31;
const char* const kTimes[] = {"07:52", "12:01", "13:24", "17:38"};

double seconds(Clock::time_point a)
{
    return std::chrono::duration<double>(Clock::now() - a).count();
}

std::string emp(int i)
{
    char b[16];
    std::snprintf(b, sizeof b, "E%05d", i);
    return b;
}

void seed(Connection& db)
{
    Transaction tx(db);
    const std::string rule = db.dialect().ident("RULE");
    db.exec("CREATE TEMPORARY TABLE rule_copy AS SELECT * FROM " + rule + " WHERE RULEID='001'");
    db.exec("UPDATE rule_copy SET RULEID='002'");
    db.exec("INSERT INTO " + rule + " SELECT * FROM rule_copy");
    db.exec("DROP TABLE rule_copy");
    db.execute("UPDATE " + rule + " SET IsWithMacNo=? WHERE RULEID='002'", {true});
    for (int d = 1; d <= 50; ++d) {
        char id[8];
        std::snprintf(id, sizeof id, "%02d", d);
        db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES (?,?)", {text(id), text(std::string("部门") + id)});
    }
    {
        auto w = db.bulkWriter("EMPLOYEE", {"EMPLID", "EMPCAR", "EMPNAM", "EMPDEP", "EMPENT", "EMPATT", "EMPCLA"});
        for (int i = 0; i < kEmployees; ++i) {
            char card[16], dept[8];
            std::snprintf(card, sizeof card, "%08d", i + 1);
            std::snprintf(dept, sizeof dept, "%02d", i % 50 + 1);
            w->setText(0, emp(i));
            w->setText(1, card);
            w->setText(2, "员工" + emp(i));
            w->setText(3, dept);
            w->setDate(4, Date::fromYmd(2020, 1, 1));
            w->setText(5, i % 2 ? "002" : "001");
            w->setText(6, "001");
            w->endRow();
        }
        w->finish();
    }
    {
        auto w = db.bulkWriter("ONETIM", {"ONEEMP", "ONEDAT", "ONETIM", "ONESTA", "ONEDEV"});
        for (int i = 0; i < kEmployees; ++i)
            for (int d = 0; d < kDays; ++d)
                for (int p = 0; p < 4; ++p) {
                    w->setText(0, emp(i));
                    w->setDate(1, kFirst + d);
                    w->setText(2, kTimes[p]);
                    w->setText(3, "0");
                    w->setInt(4, (i + p) % 3 == 0 ? 0 : 1 + p % 2);
                    w->endRow();
                }
        w->finish();
    }
    tx.commit();
    db.exec("ANALYZE");
}

void writeRows(Connection& db, int cardRows)
{
    Transaction tx(db);
    db.execute("DELETE FROM ONEDAY");
    std::vector<std::string> cols{"ONEEMP"};
    for (int n = 1; n <= kDays; ++n)
        cols.push_back((n < 10 ? "D0" : "D") + std::to_string(n));
    auto w = db.bulkWriter("ONEDAY", cols);
    for (int i = 0; i < cardRows; ++i) {
        w->setText(0, emp(i));
        for (int n = 1; n <= kDays; ++n)
            w->setText(n, "07:52(1)\r\n12:01(2)\r\n13:24(1)\r\n17:38(2)");
        w->endRow();
    }
    w->finish();
    tx.commit();
}

double rangeFloor(Connection& db, Date from, Date to, int cardRows)
{
    const auto t0 = Clock::now();
    long long rows = 0;
    {
        auto st = db.query("SELECT ONEEMP,ONEDAT,ONETIM,ONEDEV FROM ONETIM WHERE ONEDAT BETWEEN ? AND ? ORDER BY "
                           "ONEEMP,ONEDAT,ONETIM,ONEDEV",
            {from, to});
        while (st->next())
            rows += st->textView(2).size() > 0;
    }
    writeRows(db, cardRows);
    if (rows == 0)
        std::fprintf(stderr, "no punches read\n");
    return seconds(t0);
}

double statementFloor(Connection& db, Date from, Date to, int cardRows)
{
    const auto t0 = Clock::now();
    StoredStatements statements(db);
    long long rows = 0;
    {
        auto st = statements.prepare(Stmt::PunchesOnDayOfMonth, {text("1"), from, from});
        for (Date d = from; d <= to; d = d + 1) {
            st->bind(0, text(std::to_string(d.day())));
            st->bind(1, d);
            st->bind(2, d);
            st->query();
            while (st->next())
                rows += st->textView(1).size() > 0;
        }
    }
    writeRows(db, cardRows);
    if (rows == 0)
        std::fprintf(stderr, "no punches read\n");
    return seconds(t0);
}

} // namespace

int main()
{
    if (const char* n = std::getenv("HORALOG_BENCH_EMPLOYEES"))
        kEmployees = std::max(1, std::atoi(n));
    const char* d = std::getenv("HORALOG_BENCH_DIR");
    const std::string dir = d ? d : "/tmp/horalog-bench";
    QDir().mkpath(QString::fromStdString(dir));
    const std::string path = dir + "/monthcard.db";
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(QString::fromStdString(path + suffix));

    auto db = openSqlite(path);
    PrepareDatabase(*db);
    auto t0 = Clock::now();
    seed(*db);
    std::printf("seeded %d employees x %d days x 4 punches in %.1f s\n", kEmployees, kDays, seconds(t0));

    const Date from = kFirst, to = kFirst + (kDays - 1);
    // Warm the file cache once so that every run reads from memory.
    rangeFloor(*db, from, to, kEmployees);
    const double floor151 = statementFloor(*db, from, to, kEmployees);
    const double floorRange = rangeFloor(*db, from, to, kEmployees);
    t0 = Clock::now();
    const auto r = jobs::BuildMonthCard(*db, from, to);
    const double card = seconds(t0);
    std::printf("month punch card (SQLite): %.2f s for %d employees, %d punches (target < 5 s)\n", card, r.employees,
        r.punches);
    std::printf("floor, statement 151 day by day + %d ONEDAY rows: %.2f s\n", kEmployees, floor151);
    std::printf("floor, range read in key order + %d ONEDAY rows: %.2f s (card / floor %.2f)\n", kEmployees, floorRange,
        card / floorRange);
    return card < 5.0 ? 0 : 1;
}
