// The bulk writer against its floor, in the same run: storing a month of
// daily results (310,000 DAYREP rows) and a month of punches (1,000,000 ONETIM
// rows) on SQLite (floor: the bare C API, one prepared INSERT, one
// transaction) and on PostgreSQL (floor: bare COPY of the same rows through
// libpq). PostgreSQL runs when HORALOG_TEST_PG names a server.
//
//   scripts/bench bench_bulkwriter
#include "data/connection.h"
#include "data/schema.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace horalog::data;

namespace {

// 310,000 day rows are 10,000 employees times 31 days. The loops below take employee i / 31 and
// day i % 31, so row 32 is employee E00001 on the second day.
constexpr int kDayRows = 310000;
// The punch loops give each employee 124 rows: 31 days of four punches, with time i % 4 and day (i
// / 4) % 31. So 1,000,000 rows cover employees E00000 to E08064.
constexpr int kPunchRows = 1000000;
// The four punch times shared by every row: the day rows' four in/out columns and the punch rows'
// time column all take their text from here.
const char* const kTimes[] = {"07:52", "12:01", "13:24", "17:38"};

// Answers the bench directory, from HORALOG_BENCH_DIR or else /tmp/horalog-bench, creating it on
// every call so callers can build paths in it at once.
std::string folder()
{
    const char* d = std::getenv("HORALOG_BENCH_DIR");
    std::string dir = d ? d : "/tmp/horalog-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

// Answers the libpq connection string from HORALOG_TEST_PG, or an empty string when unset, which
// the PostgreSQL benchmarks take as the sign to skip.
std::string pgServer()
{
    const char* s = std::getenv("HORALOG_TEST_PG");
    return s ? s : "";
}

// A fresh database with the Horalog tables.
std::unique_ptr<Connection> freshDatabase(bool pg)
{
    // The bench schema is dropped with CASCADE and recreated, and search_path points at it so
    // createBaseSchema builds the tables there. Only this connection keeps that setting, so later
    // connections must set it again.
    if (pg) {
        auto c = openPostgres(pgServer());
        c->exec("DROP SCHEMA IF EXISTS bench CASCADE; CREATE SCHEMA bench; SET search_path TO bench");
        createBaseSchema(*c);
        return c;
    }
    const std::string path = folder() + "/bench.db";
    // The WAL and shared-memory files are removed along with the database, so no earlier run's
    // journal meets the fresh file.
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    auto c = openSqlite(path);
    createBaseSchema(*c);
    return c;
}

// The writer addresses columns by their index in this list, so setText(0, ...) fills DAYEMP and
// setNull(13) fills DAYATI. Reordering the list changes what each setter writes.
const std::vector<std::string> kDayColumns = {"DAYEMP", "DAYDAT", "DAYMON", "DAYCLA", "DAYIN1", "DAYOU1", "DAYIN2",
    "DAYOU2", "DAYWOR", "DAYLAT", "DAYLTI", "DAYCOM", "DAYC01", "DAYATI"};
const std::vector<std::string> kPunchColumns = {"ONEEMP", "ONEDAT", "ONETIM", "ONESTA", "ONEDEV"};

// Formats an employee id as E plus five zero-padded digits, e.g. 42 gives E00042.
std::string emp(int i)
{
    char b[16];
    std::snprintf(b, sizeof b, "E%05d", i);
    return b;
}

// ---------------------------------------------------------------- SQLite

void sqliteFloor(benchmark::State& state, bool days)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The schema is built through Connection, which is closed at once so the bare C API below
        // opens the same file alone. All of this happens while timing is paused.
        auto keep = freshDatabase(false);
        keep.reset();
        sqlite3* db = nullptr;
        sqlite3_open((folder() + "/bench.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536", nullptr,
            nullptr, nullptr);
        state.ResumeTiming();
        // One transaction wraps all rows, and the statement is prepared once and reset after each
        // step, so the timed loop is binding and stepping only.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        if (days) {
            sqlite3_prepare_v2(db,
                "INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYCLA,DAYIN1,DAYOU1,DAYIN2,DAYOU2,DAYWOR,DAYLAT,"
                "DAYLTI,DAYCOM,DAYC01,DAYATI) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                -1, &st, nullptr);
            for (int i = 0; i < kDayRows; ++i) {
                const std::string e = emp(i / 31);
                const Date d = Date::fromYmd(2024, 1, 1) + i % 31;
                const std::string ds = d.toString();
                // SQLITE_TRANSIENT makes SQLite copy the text, because e and ds die at the end of
                // the iteration. The literals bound below live for the whole program and can be
                // bound SQLITE_STATIC.
                sqlite3_bind_text(st, 1, e.data(), static_cast<int>(e.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, ds.data(), 10, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 3, "202401", 6, SQLITE_STATIC);
                sqlite3_bind_text(st, 4, "001", 3, SQLITE_STATIC);
                for (int k = 0; k < 4; ++k)
                    sqlite3_bind_text(st, 5 + k, kTimes[k], 5, SQLITE_STATIC);
                // Parameters 9 to 14 follow the column list: DAYWOR 8.0, DAYLAT i % 7 (0 to 6),
                // DAYLTI 1, DAYCOM 0.5, and DAYC01 and DAYATI NULL. This matches what bulkWriter
                // sets for the same row.
                sqlite3_bind_double(st, 9, 8.0);
                sqlite3_bind_int64(st, 10, i % 7);
                sqlite3_bind_int64(st, 11, 1);
                sqlite3_bind_double(st, 12, 0.5);
                sqlite3_bind_null(st, 13);
                sqlite3_bind_null(st, 14);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        } else {
            sqlite3_prepare_v2(
                db, "INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,?,?)", -1, &st, nullptr);
            for (int i = 0; i < kPunchRows; ++i) {
                const std::string e = emp(i / 124);
                const std::string ds = (Date::fromYmd(2024, 1, 1) + (i / 4) % 31).toString();
                sqlite3_bind_text(st, 1, e.data(), static_cast<int>(e.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, ds.data(), 10, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 3, kTimes[i % 4], 5, SQLITE_STATIC);
                sqlite3_bind_text(st, 4, "0", 1, SQLITE_STATIC);
                sqlite3_bind_int64(st, 5, 1 + i % 3);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Items are rows, so the reported rate is rows per second over all timed iterations.
    state.SetItemsProcessed(state.iterations() * (days ? kDayRows : kPunchRows));
}

// ------------------------------------------------------------ PostgreSQL

void pgFloor(benchmark::State& state, bool days)
{
    // Without a server the benchmark is reported as skipped instead of running.
    if (pgServer().empty()) {
        state.SkipWithError("HORALOG_TEST_PG names no server");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The returned connection is dropped at once and only the recreated bench schema remains,
        // so the fresh libpq connection must set search_path to reach it.
        freshDatabase(true).reset();
        PGconn* c = PQconnectdb(pgServer().c_str());
        PQclear(PQexec(c, "SET search_path TO bench"));
        state.ResumeTiming();
        PQclear(PQexec(c, "BEGIN"));
        // COPY FROM STDIN puts the connection into copy mode. Rows are then sent as tab-separated
        // text lines in which \N stands for NULL.
        PQclear(PQexec(c,
            days ? "COPY dayrep (dayemp,daydat,daymon,daycla,dayin1,dayou1,dayin2,dayou2,daywor,daylat,daylti,"
                   "daycom,dayc01,dayati) FROM STDIN"
                 : "COPY onetim (oneemp,onedat,onetim,onesta,onedev) FROM STDIN"));
        std::string buf;
        // The buffer is reserved at 512 KiB and sent whenever it reaches 256 KiB, so it does not
        // grow and each PQputCopyData carries a large block.
        buf.reserve(1 << 19);
        const int rows = days ? kDayRows : kPunchRows;
        for (int i = 0; i < rows; ++i) {
            if (days) {
                buf += emp(i / 31) + '\t' + (Date::fromYmd(2024, 1, 1) + i % 31).toString() + "\t202401\t001";
                for (const char* t : kTimes)
                    (buf += '\t') += t;
                buf += "\t8\t" + std::to_string(i % 7) + "\t1\t0.5\t\\N\t\\N\n";
            } else {
                buf += emp(i / 124) + '\t' + (Date::fromYmd(2024, 1, 1) + (i / 4) % 31).toString() + '\t'
                    + kTimes[i % 4] + "\t0\t" + std::to_string(1 + i % 3) + '\n';
            }
            if (buf.size() >= (1u << 18)) {
                PQputCopyData(c, buf.data(), static_cast<int>(buf.size()));
                buf.clear();
            }
        }
        // The remainder below 256 KiB is sent before PQputCopyEnd. Every PGresult of the COPY is
        // then drained so the connection is free to run COMMIT.
        PQputCopyData(c, buf.data(), static_cast<int>(buf.size()));
        PQputCopyEnd(c, nullptr);
        while (PGresult* r = PQgetResult(c))
            PQclear(r);
        PQclear(PQexec(c, "COMMIT"));
        PQfinish(c);
    }
    state.SetItemsProcessed(state.iterations() * (days ? kDayRows : kPunchRows));
}

// ------------------------------------------------------------ the writer

void bulkWriter(benchmark::State& state, bool pg, bool days)
{
    if (pg && pgServer().empty()) {
        state.SkipWithError("HORALOG_TEST_PG names no server");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto db = freshDatabase(pg);
        state.ResumeTiming();
        // The writer runs inside a Transaction committed after finish(), the same single
        // transaction the two floors use.
        Transaction tx(*db);
        if (days) {
            auto w = db->bulkWriter("DAYREP", kDayColumns);
            for (int i = 0; i < kDayRows; ++i) {
                w->setText(0, emp(i / 31));
                w->setDate(1, Date::fromYmd(2024, 1, 1) + i % 31);
                w->setText(2, "202401");
                w->setText(3, "001");
                for (int k = 0; k < 4; ++k)
                    w->setText(4 + k, kTimes[k]);
                w->setDouble(8, 8.0);
                w->setInt(9, i % 7);
                w->setInt(10, 1);
                w->setDouble(11, 0.5);
                w->setNull(12);
                w->setNull(13);
                w->endRow();
            }
            w->finish();
        } else {
            auto w = db->bulkWriter("ONETIM", kPunchColumns);
            for (int i = 0; i < kPunchRows; ++i) {
                w->setText(0, emp(i / 124));
                w->setDate(1, Date::fromYmd(2024, 1, 1) + (i / 4) % 31);
                w->setText(2, kTimes[i % 4]);
                w->setText(3, "0");
                w->setInt(4, 1 + i % 3);
                w->endRow();
            }
            w->finish();
        }
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations() * (days ? kDayRows : kPunchRows));
}

} // namespace

// Each floor is registered right before its writer benchmark, with three real-time iterations
// each, so both figures of a pair come from the same run.
BENCHMARK_CAPTURE(sqliteFloor, dayrep_310k, true)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(bulkWriter, sqlite_dayrep_310k, false, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(sqliteFloor, onetim_1m, false)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(bulkWriter, sqlite_onetim_1m, false, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(pgFloor, dayrep_310k, true)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(bulkWriter, pg_dayrep_310k, true, true)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(pgFloor, onetim_1m, false)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(bulkWriter, pg_onetim_1m, true, false)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
