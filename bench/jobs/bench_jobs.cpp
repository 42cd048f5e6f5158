// The batch jobs on a company of 10,000 employees in 50 departments over a
// month of 31 days (four punches a day: about 1.24 million punches, leaves on
// 5% of the days, two holidays, weekly rest days), each beside its floor
// measured in the same run:
//
//   analysis run      horalog-cli analyse of the whole month, against reading
//                     the range's punches in order and writing the 310,000
//                     result rows with the bare C API (SQLite) or COPY
//                     (PostgreSQL) in one transaction; peak memory of the run
//   punch store       horalog-cli import-punches of 1,000,000 records with the
//                     day punches rebuilt, against bare inserts plus the
//                     rebuild's read and write (SQLite)
//   recompute         one corrected employee-day in a database of 10 million
//                     punches (SQLite)
//
//   scripts/bench bench_jobs            (HORALOG_BENCH_EMPLOYEES=2000 for a quick run)
#include "data/connection.h"
#include "data/period.h"
#include "data/upgrade.h"
#include "jobs/recompute.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace horalog;
using namespace horalog::data;
using engine::Date;
using Clock = std::chrono::steady_clock;

namespace {

// Not const: main overrides it from HORALOG_BENCH_EMPLOYEES, and every seeding and floor loop
// below sizes its rows from it.
int kEmployees = 10000;
const Date kFirst = Date::fromYmd(2024, 1, 1);
// The month's 31 days from kFirst. With four punches a day, 10,000 employees give 1,240,000
// punches.
constexpr int kDays = 31;
const char* const kTimes[] = {"07:52", "12:01", "13:24", "17:38"};

// Answers the wall-clock seconds elapsed since a, measured on the steady clock.
double seconds(Clock::time_point a)
{
    return std::chrono::duration<double>(Clock::now() - a).count();
}

// E plus five zero-padded digits, e.g. 42 gives E00042. The seed and the floors use the same ids,
// so their rows refer to the same employees.
std::string emp(int i)
{
    char b[16];
    std::snprintf(b, sizeof b, "E%05d", i);
    return b;
}

// Answers HORALOG_BENCH_DIR or /tmp/horalog-bench, creating the directory if it is missing.
std::string folder()
{
    const char* d = std::getenv("HORALOG_BENCH_DIR");
    std::string dir = d ? d : "/tmp/horalog-bench";
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

// Runs horalog-cli; answers wall seconds and the child's peak memory (MB).
std::pair<double, double> runCli(const QString& home, const QStringList& args)
{
    // argv is built as owned strings first, so the char pointers handed to execv stay valid in the
    // child.
    std::vector<std::string> argv{HORALOG_CLI, "--home", home.toStdString()};
    for (const auto& a : args)
        argv.push_back(a.toStdString());
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // Flushing before fork keeps stdout's pending buffer from being written twice, once by each
    // process.
    std::fflush(stdout);
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child discards the CLI's output. _exit(127) is reached only when execv fails, and it
        // leaves without running the parent's exit handlers.
        freopen("/dev/null", "w", stdout);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    // wait4 fills in the child's resource usage, so ru_maxrss is the CLI's peak rather than this
    // process's. On Linux it is in kilobytes, so dividing by 1024 gives MB.
    wait4(pid, &status, 0, &ru);
    const double wall = seconds(t0);
    // Exit statuses 0 and 5 both pass here. Anything else, or a signal, is printed to stderr, but
    // the timing is still returned.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 5))
        std::fprintf(stderr, "horalog-cli %s failed (%d)\n", args.join(QLatin1Char(' ')).toUtf8().constData(),
            WEXITSTATUS(status));
    return {wall, ru.ru_maxrss / 1024.0};
}

// The company: departments, employees, holidays, leaves, punches.
void seedCompany(Connection& db, int punchDays = kDays)
{
    // Everything is seeded inside one transaction, committed at the end.
    Transaction tx(db);
    // Department ids run from 01 to 50, and employee i joins department i % 50 + 1.
    for (int d = 1; d <= 50; ++d) {
        char id[8];
        std::snprintf(id, sizeof id, "%02d", d);
        db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES (?,?)", {text(id), text(std::string("部门") + id)});
    }
    {
        auto w = db.bulkWriter(
            "EMPLOYEE", {"EMPLID", "EMPCAR", "EMPNAM", "EMPDEP", "EMPENT", "EMPATT", "EMPCLA", "EMPRES"});
        for (int i = 0; i < kEmployees; ++i) {
            char card[16], dept[8];
            // The card number is i + 1 in eight digits, e.g. E00000 gets card 00000001. The punch
            // file in main writes the same cards.
            std::snprintf(card, sizeof card, "%08d", i + 1);
            std::snprintf(dept, sizeof dept, "%02d", i % 50 + 1);
            w->setText(0, emp(i));
            w->setText(1, card);
            w->setText(2, "员工" + emp(i));
            w->setText(3, dept);
            w->setDate(4, Date::fromYmd(2020, 1, 1));
            w->setText(5, "001");
            w->setText(6, "001");
            w->setText(7, "73");
            w->endRow();
        }
        w->finish();
    }
    db.execute("INSERT INTO HOLIDAY (HOLDAT,HOLEND,HOLMEM) VALUES "
               "('2024-01-01','2024-01-01','元旦'),('2024-01-22','2024-01-22','节日')");
    {
        auto w = db.bulkWriter("LEAVE", {"LEAEMP", "LEABEG", "LEAEND", "LEATYP", "LEASTA"});
        for (int i = 0; i < kEmployees; ++i)
            for (int d = 0; d < kDays; ++d)
                if ((i * 31 + d) % 20 == 7) {
                    const Date day = kFirst + d;
                    w->setText(0, emp(i));
                    w->setText(1, day.toString() + " 08:00:00");
                    w->setText(2, day.toString() + " 12:00:00");
                    w->setText(3, "lv01");
                    w->setText(4, "0");
                    w->endRow();
                }
        w->finish();
    }
    {
        auto w = db.bulkWriter("ONETIM", {"ONEEMP", "ONEDAT", "ONETIM", "ONESTA", "ONEDEV"});
        // A punchDays of 0 seeds the company without punches, as the punch store case needs.
        // Otherwise each day gets four punches, with devices 1 and 2 alternating.
        for (int i = 0; i < kEmployees; ++i)
            for (int d = 0; d < punchDays; ++d)
                for (int k = 0; k < 4; ++k) {
                    w->setText(0, emp(i));
                    w->setDate(1, kFirst + d);
                    w->setText(2, kTimes[k]);
                    w->setText(3, "0");
                    w->setInt(4, 1 + k % 2);
                    w->endRow();
                }
        w->finish();
    }
    tx.commit();
}

// The home is wiped and recreated. A sys.ini, when given, is written before init runs, so init
// finds it in place.
QString makeHome(const std::string& name, const std::string& sysIni = {})
{
    const QString home = QString::fromStdString(folder() + "/" + name);
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    if (!sysIni.empty()) {
        QFile f(home + QStringLiteral("/sys.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(sysIni.c_str());
    }
    runCli(home, {QStringLiteral("init")});
    return home;
}

// ---- floors --------------------------------------------------------------

// The columns the run writes, in its order.
const char* const kDayColumns = "DAYEMP,DAYDAT,DAYMON,DAYCLA,DAYIN1,DAYOU1,DAYIN2,DAYOU2,DAYIN3,DAYOU3,DAYYCQ,DAYWOR,"
                                "DAYCOM,DAYABS,DAYRES,DAYOVE,DAYHOL,"
                                "DAYYCJ,DAYLBJ,DAYKYJ,DAYLAT,DAYLTI,DAYEAR,DAYETI,DAYATI,DAYLEK,DAYC01,DAYC02,DAYC03,"
                                "DAYC04,DAYC05,DAYC06,DAYC07,DAYC08,"
                                "DAYC09,DAYC10,DAYC11,DAYC12,DAYC13,DAYC14,DAYC15";
// Must equal the 41 names in kDayColumns: the INSERT gets one placeholder per column from it, and
// each COPY row one field per column.
constexpr int kDayColumnCount = 41;

// Reads the range's punches in order and writes the month's result rows,
// as wide as the run writes them, in one committed transaction. replacing:
// the range's rows are deleted first, as a re-run does; otherwise the rows
// are taken out again afterwards (not timed), so that the run finds the
// table as the floor did.
double sqliteAnalysisFloor(const std::string& path, bool replacing)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The floor opens its own handle with WAL, NORMAL sync and a 64 MB page cache.
    sqlite3_exec(
        db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    const auto t0 = Clock::now();
    sqlite3_stmt* rd = nullptr;
    // The upper bound 2024-02-01 lies one day past the month.
    sqlite3_prepare_v2(db,
        "SELECT ONEEMP,ONEDAT,ONETIM,ONEDEV FROM ONETIM WHERE ONEDAT BETWEEN '2024-01-01' AND '2024-02-01' "
        "ORDER BY ONEEMP,ONEDAT,ONETIM",
        -1, &rd, nullptr);
    long long n = 0;
    // Summing the time column's byte lengths makes each row's value be fetched rather than just
    // stepped over.
    while (sqlite3_step(rd) == SQLITE_ROW)
        n += sqlite3_column_bytes(rd, 2);
    sqlite3_finalize(rd);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (replacing)
        sqlite3_exec(
            db, "DELETE FROM DAYREP WHERE DAYDAT BETWEEN '2024-01-01' AND '2024-01-31'", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string sql = std::string("INSERT INTO DAYREP (") + kDayColumns + ") VALUES (?";
    for (int i = 1; i < kDayColumnCount; ++i)
        sql += ",?";
    sql += ")";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    for (int i = 0; i < kEmployees; ++i)
        for (int d = 0; d < kDays; ++d) {
            // Parameters follow kDayColumns: 5 to 8 are the four in/out times, 9 and 10 empty text
            // for the third pair, 11 and 12 the value 8, and 13 to 41 NULL.
            const std::string e = emp(i), day = (kFirst + d).toString();
            sqlite3_bind_text(st, 1, e.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, day.c_str(), 10, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, "202401", 6, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, "001", 3, SQLITE_STATIC);
            for (int k = 0; k < 4; ++k)
                sqlite3_bind_text(st, 5 + k, kTimes[k], 5, SQLITE_STATIC);
            sqlite3_bind_text(st, 9, "", 0, SQLITE_STATIC);
            sqlite3_bind_text(st, 10, "", 0, SQLITE_STATIC);
            sqlite3_bind_double(st, 11, 8);
            sqlite3_bind_double(st, 12, 8);
            for (int c = 13; c <= kDayColumnCount; ++c)
                sqlite3_bind_null(st, c);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double t = seconds(t0);
    // After a first-run floor, its rows are deleted and the WAL truncated outside the timing, so
    // the CLI's first run finds DAYREP empty.
    if (!replacing)
        sqlite3_exec(db, "DELETE FROM DAYREP; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // n is a sum of byte counts and is not negative, so this adds nothing; it only ties the read
    // loop's sum to the returned value.
    return t + (n < 0 ? 1 : 0);
}

double pgAnalysisFloor(const std::string& conninfo, bool replacing)
{
    PGconn* c = PQconnectdb(conninfo.c_str());
    const auto t0 = Clock::now();
    PQsendQuery(c,
        "SELECT oneemp,onedat,onetim,onedev FROM onetim WHERE onedat BETWEEN '2024-01-01' AND '2024-02-01' "
        "ORDER BY oneemp,onedat,onetim");
    // Single-row mode delivers the rows one by one instead of as one whole result in client
    // memory; each is simply cleared.
    PQsetSingleRowMode(c);
    while (PGresult* r = PQgetResult(c))
        PQclear(r);
    PQclear(PQexec(c, "BEGIN"));
    if (replacing)
        PQclear(PQexec(c, "DELETE FROM dayrep WHERE daydat BETWEEN '2024-01-01' AND '2024-01-31'"));
    PQclear(PQexec(c, (std::string("COPY dayrep (") + kDayColumns + ") FROM STDIN").c_str()));
    std::string buf;
    for (int i = 0; i < kEmployees; ++i)
        for (int d = 0; d < kDays; ++d) {
            // Twelve fields are written here: id, day, period, shift, four times, two empty fields
            // (empty text in COPY, not NULL), then 8 and 8. The loop then adds 29 \N fields to
            // reach 41.
            buf += emp(i) + '\t' + (kFirst + d).toString() + "\t202401\t001\t07:52\t12:01\t13:24\t17:38\t\t\t8\t8";
            for (int k = 13; k <= kDayColumnCount; ++k)
                buf += "\t\\N";
            buf += '\n';
            // The buffer is handed to the server once it passes 256 KiB.
            if (buf.size() > (1u << 18)) {
                PQputCopyData(c, buf.data(), static_cast<int>(buf.size()));
                buf.clear();
            }
        }
    PQputCopyData(c, buf.data(), static_cast<int>(buf.size()));
    PQputCopyEnd(c, nullptr);
    while (PGresult* r = PQgetResult(c))
        PQclear(r);
    PQclear(PQexec(c, "COMMIT"));
    const double t = seconds(t0);
    if (!replacing)
        PQclear(PQexec(c, "TRUNCATE dayrep; CHECKPOINT"));
    PQfinish(c);
    return t;
}

void report(const char* what, double run, double floor, double memory = -1)
{
    // The ratio is run over floor, so 1.00 means the CLI matched the bare code. Peak memory is
    // printed only when a value is passed.
    std::printf("%-44s %8.2f s   floor %8.2f s   ratio %5.2f", what, run, floor, run / floor);
    if (memory >= 0)
        std::printf("   peak %6.0f MB", memory);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main()
{
    if (const char* n = std::getenv("HORALOG_BENCH_EMPLOYEES"))
        kEmployees = std::max(10, std::atoi(n));
    std::printf("Company: %d employees, %d days, %d punches\n", kEmployees, kDays, kEmployees * kDays * 4);
    const QStringList month{QStringLiteral("analyse"), QStringLiteral("--from"), QStringLiteral("2024-01-01"),
        QStringLiteral("--to"), QStringLiteral("2024-01-31"), QStringLiteral("--period"), QStringLiteral("202401")};

    // ---- SQLite analysis
    {
        const QString home = makeHome("analysis-sqlite");
        const std::string path = (home + QStringLiteral("/data.db")).toStdString();
        {
            // Leaving this scope closes the seeding connection before the floor opens its own
            // handle on the file.
            auto db = openSqlite(path, false);
            seedCompany(*db);
        }
        // The order matters. The first floor leaves DAYREP empty for the CLI's first run. The
        // replacing floor then deletes the CLI's rows and writes its own, which the second run
        // replaces in turn.
        const double floor = sqliteAnalysisFloor(path, false);
        const auto [run, mem] = runCli(home, month);
        report("analysis run, SQLite (first run)", run, floor, mem);
        const double floor2 = sqliteAnalysisFloor(path, true);
        const auto [run2, mem2] = runCli(home, month);
        report("analysis run, SQLite (replacing)", run2, floor2, mem2);
    }

    // ---- PostgreSQL analysis
    if (const char* pg = std::getenv("HORALOG_TEST_PG")) {
        {
            auto admin = openPostgres(pg);
            // A fresh database for each run, created through an admin connection that is closed
            // before anything connects to the new one.
            admin->exec("DROP DATABASE IF EXISTS bench_jobs");
            admin->exec("CREATE DATABASE bench_jobs");
        }
        std::string conninfo = std::string(pg);
        const auto at = conninfo.find("dbname=");
        // The text from dbname= onward is cut off and dbname=bench_jobs appended, so the seed and
        // the floors reach the new database.
        conninfo = conninfo.substr(0, at) + "dbname=bench_jobs";
        // Reads one key's value up to the next space, e.g. host=db port=5432 gives 5432 for port.
        // These values fill the sys.ini that points the CLI at the same server.
        auto value = [&](const char* key) {
            const std::string k = std::string(key) + "=";
            const auto p = conninfo.find(k);
            const auto e = conninfo.find(' ', p);
            return conninfo.substr(p + k.size(), e == std::string::npos ? std::string::npos : e - p - k.size());
        };
        const QString home = makeHome("analysis-pg",
            "[Login]\nDB=2\n[PostgreSQL]\nServer=" + value("host") + "\nPort=" + value("port")
                + "\nUserID=" + value("user") + "\nDatabase=bench_jobs\n");
        {
            auto db = openPostgres(conninfo);
            seedCompany(*db);
            // ANALYZE gives the planner statistics on the freshly seeded tables before either the
            // floor or the CLI reads them.
            db->exec("ANALYZE");
        }
        const double floor = pgAnalysisFloor(conninfo, false);
        const auto [run, mem] = runCli(home, month);
        report("analysis run, PostgreSQL (first run)", run, floor, mem);
        const double floor2 = pgAnalysisFloor(conninfo, true);
        const auto [run2, mem2] = runCli(home, month);
        report("analysis run, PostgreSQL (replacing)", run2, floor2, mem2);
    } else {
        std::printf("analysis run, PostgreSQL: skipped (HORALOG_TEST_PG names no server)\n");
    }

    // ---- punch store: 1,000,000 records
    {
        const int records = 1000000;
        const QString home = makeHome("store-sqlite");
        const std::string path = (home + QStringLiteral("/data.db")).toStdString();
        {
            auto db = openSqlite(path, false);
            // Employees, holidays and leaves without punches; the punch file written below
            // supplies the punches.
            seedCompany(*db, 0);
        }
        const QString file = home + QStringLiteral("/punches.txt");
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            std::string buf;
            for (int n = 0; n < records; ++n) {
                // Record n is employee n % kEmployees, day (n / kEmployees) % kDays and punch k =
                // n / (kEmployees * kDays). With 10,000 employees k runs from 0 to 3 and the hour
                // is 7 + 3k, so record 315,000 is employee 5000 on the first day at 10:00 from
                // device 2.
                const int e = n % kEmployees, d = (n / kEmployees) % kDays, k = n / (kEmployees * kDays);
                const Date day = kFirst + d;
                char line[40];
                // A fixed-width line: the three-digit device, the date as yyyymmdd, hour and
                // minute, the literal 000, then the eight-digit card matching the seeded i + 1.
                std::snprintf(line, sizeof line, "%03d%04d%02u%02u%02d%02d000%08d\n", 1 + k % 2, day.year(),
                    day.month(), day.day(), 7 + k * 3, (n * 7) % 60, e + 1);
                buf += line;
            }
            f.write(buf.data(), static_cast<qint64>(buf.size()));
        }
        // Floor: the same rows inserted bare, then the rebuild's ordered read
        // and its day rows written.
        double floor = 0;
        {
            sqlite3* db = nullptr;
            const std::string fpath = folder() + "/store-floor.db";
            // The floor works on a copy of the seeded file, so the CLI later imports into an
            // untouched database.
            std::remove(fpath.c_str());
            QFile::copy(QString::fromStdString(path), QString::fromStdString(fpath));
            sqlite3_open(fpath.c_str(), &db);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536", nullptr,
                nullptr, nullptr);
            const auto t0 = Clock::now();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                db, "INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',?)", -1, &st, nullptr);
            for (int n = 0; n < records; ++n) {
                const int e = n % kEmployees, d = (n / kEmployees) % kDays, k = n / (kEmployees * kDays);
                const std::string id = emp(e), day = (kFirst + d).toString();
                char t[8];
                // The same hour and minute the file line carries, so the bare inserts store the
                // rows the import reads.
                std::snprintf(t, sizeof t, "%02d:%02d", 7 + k * 3, (n * 7) % 60);
                sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, day.c_str(), 10, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 3, t, 5, SQLITE_TRANSIENT);
                sqlite3_bind_int(st, 4, 1 + k % 2);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_stmt* rd = nullptr;
            // The rebuild part of the floor reads all punches in employee, day and time order, and
            // writes the first punch of each employee-day to MULTIM.
            sqlite3_prepare_v2(
                db, "SELECT ONEEMP,ONEDAT,ONETIM FROM ONETIM ORDER BY ONEEMP,ONEDAT,ONETIM", -1, &rd, nullptr);
            sqlite3_stmt* wr = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO MULTIM (MULEMP,MULDAT,MULT01) VALUES (?,?,?)", -1, &wr, nullptr);
            std::string last;
            while (sqlite3_step(rd) == SQLITE_ROW) {
                std::string key = reinterpret_cast<const char*>(sqlite3_column_text(rd, 0));
                key += reinterpret_cast<const char*>(sqlite3_column_text(rd, 1));
                // The ORDER BY makes rows of one employee-day adjacent, so comparing the
                // concatenated id and date with the previous row keeps only the earliest punch.
                if (key == last)
                    continue;
                last = key;
                sqlite3_bind_text(
                    wr, 1, reinterpret_cast<const char*>(sqlite3_column_text(rd, 0)), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(
                    wr, 2, reinterpret_cast<const char*>(sqlite3_column_text(rd, 1)), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(
                    wr, 3, reinterpret_cast<const char*>(sqlite3_column_text(rd, 2)), -1, SQLITE_TRANSIENT);
                sqlite3_step(wr);
                sqlite3_reset(wr);
            }
            sqlite3_finalize(rd);
            sqlite3_finalize(wr);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            floor = seconds(t0);
            sqlite3_close(db);
            // The floor's copy is deleted; only its time is kept.
            std::remove(fpath.c_str());
        }
        const auto [run, mem] = runCli(
            home, {QStringLiteral("import-punches"), file, QStringLiteral("--period"), QStringLiteral("202401")});
        report("punch store, 1,000,000 records, SQLite", run, floor, mem);
    }

    // ---- recompute one day among 10 million punches
    {
        // Reuses the SQLite analysis home, which already holds the seeded month, its punches and
        // the CLI's results.
        const QString home = QString::fromStdString(folder() + "/analysis-sqlite");
        const std::string path = (home + QStringLiteral("/data.db")).toStdString();
        auto db = openSqlite(path, false);
        const long long have = [&] {
            auto st = db->query("SELECT COUNT(*) FROM ONETIM");
            st->next();
            return st->toInt(0);
        }();
        const long long want = 10000000;
        // Only the shortfall is written, on days before kFirst: each pass goes one day further
        // back and adds four punches per employee. With 10,000 employees and 1,240,000 punches
        // already present, that is exactly 219 passes of 40,000.
        if (have < want) {
            Transaction tx(*db);
            auto w = db->bulkWriter("ONETIM", {"ONEEMP", "ONEDAT", "ONETIM", "ONESTA", "ONEDEV"});
            long long n = have;
            for (int back = 1; n < want; ++back)
                for (int i = 0; i < kEmployees && n < want; ++i)
                    for (int k = 0; k < 4 && n < want; ++k, ++n) {
                        w->setText(0, emp(i));
                        w->setDate(1, kFirst - back);
                        w->setText(2, kTimes[k]);
                        w->setText(3, "0");
                        w->setInt(4, 1);
                        w->endRow();
                    }
            w->finish();
            tx.commit();
        }
        // The period 202401 is ensured once before the timed corrections use it.
        const auto period = data::Period::ensure(*db, "202401");
        jobs::RecomputeOptions o{period, QStringLiteral("bench"), nullptr};
        double best = 1e9;
        // Twenty different employees (i * 37) each get a time correction on kFirst + 9, with the
        // two values swapping by parity of i. The best single time is kept, so a slow pass does
        // not count.
        for (int i = 0; i < 20; ++i) {
            const auto t0 = Clock::now();
            jobs::ApplyCorrections(*db,
                {{jobs::Correction::Kind::Time, emp(i * 37), kFirst + 9, i % 2 ? "0755" : "0752",
                    i % 2 ? "07:52" : "07:55"}},
                o);
            best = std::min(best, seconds(t0));
        }
        std::printf(
            "%-44s %8.1f ms (best of 20; goal under 20 ms)\n", "recompute one corrected day, 10M punches", best * 1000);
    }
    return 0;
}
