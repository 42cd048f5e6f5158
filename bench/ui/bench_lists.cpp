// The list windows on a month of daily results: 10,000 employees over 31
// days, 310,000 DAYREP rows, shown in the daily report's 36 columns. Each
// figure beside its floor, measured in the same run, each case in a process
// of its own so that its peak memory is its own:
//
//   export      the grid's export of every row (the list opened lazily, the
//               rest read straight from the database, constant memory)
//               against bare libxlsxwriter writing the same cells read
//               through the same statement, and against bare libxlsxwriter
//               writing the same values from memory; time and peak memory
//   first screen opening the list in a shown grid until its first screen is
//               painted, against reading the statement's first 256 rows
//
//   scripts/bench bench_lists          (HORALOG_BENCH_EMPLOYEES=2000 for a quick run)
#include "data/connection.h"
#include "data/statements.h"
#include "data/upgrade.h"
#include "spreadsheet/workbookwriter.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>

#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace horalog;
using Clock = std::chrono::steady_clock;

namespace {

// Read by main from HORALOG_BENCH_EMPLOYEES before any seeding or fork, so every child process
// inherits the same count. Each result row count is kEmployees × kDays, e.g. 10,000 × 31 =
// 310,000.
int kEmployees = 10000;
constexpr int kDays = 31;
const data::Date kBegin = data::Date::fromYmd(2024, 1, 1);
// The first day after the 31-day month; dailyArgs binds it alongside kBegin.
const data::Date kBound = data::Date::fromYmd(2024, 2, 1);
// Fills DAYIN1 to DAYOU3 of every row in this order, both in the seed and in the in-memory export
// floor.
const char* const kTimes[] = {"07:52", "12:01", "13:24", "17:38", "18:30", "21:05"};

// Creates the directory on every call. The SQLite file and every workbook are written here.
std::string folder()
{
    const char* d = std::getenv("HORALOG_BENCH_DIR");
    const std::string dir = d ? d : "/tmp/horalog-bench";
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

// An empty result means no PostgreSQL run; main skips that database.
std::string pgServer()
{
    const char* s = std::getenv("HORALOG_TEST_PG");
    return s ? s : "";
}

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

// The daily report's columns.
struct Col {
    const char* field;
    const char* title;
    ui::FieldType type;
};
// Built once. The order is relied on elsewhere: 7 text or date columns at indices 0–6, six times
// at 7–12, 22 floats at 13–34 and DAYLEK last, 36 in all.
const std::vector<Col>& columns()
{
    using T = ui::FieldType;
    static const std::vector<Col> c = [] {
        std::vector<Col> v = {{"DAYEMP", "员工资料|工号", T::Text}, {"EMPNAM", "员工资料|姓名", T::Text},
            {"EMPCAR", "员工资料|卡号", T::Text}, {"DEPNAM", "员工资料|部门", T::Text},
            {"DAYDAT", "工作时间|日期", T::Date}, {"DAYWEK", "工作时间|星期", T::Text},
            {"DAYCLA", "工作时间|班次", T::Text}};
        for (const char* f : {"DAYIN1", "DAYOU1", "DAYIN2", "DAYOU2", "DAYIN3", "DAYOU3"})
            v.push_back({f, f, T::Time});
        for (const char* f : {"DAYWOR", "DAYLAT", "DAYLTI", "DAYEAR", "DAYETI", "DAYABS", "DAYRES", "DAYCOM", "DAYYCJ",
                 "DAYOVE", "DAYHOL", "DAYC01", "DAYC02", "DAYC03", "DAYC04", "DAYC05", "DAYC06", "DAYC07", "DAYC08",
                 "DAYC09", "DAYC10", "DAYC11"})
            v.push_back({f, f, T::Float});
        v.push_back({"DAYLEK", "漏卡次数", T::Integer});
        return v;
    }();
    return c;
}

QVector<ui::ListColumn> listColumns()
{
    QVector<ui::ListColumn> out;
    for (const Col& c : columns()) {
        // Every column is 60 wide; only floats get a display format, matching the "0.00" number
        // format the bare export gives them.
        ui::ListColumn s(QString::fromLatin1(c.field), QString::fromUtf8(c.title), 60);
        s.type = c.type;
        if (c.type == ui::FieldType::Float)
            s.displayFormat = QStringLiteral("0.00");
        out << s;
    }
    return out;
}

// Seven weekday names, Sunday first, then five dates. Every floor and kit case binds these same
// values, so all of them read the same rows.
data::Values dailyArgs()
{
    data::Values v;
    for (const char* d : {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"})
        v.push_back(data::text(d));
    for (const data::Value& x : {data::Value(kBound), data::Value(kBegin), data::Value(kBound), data::Value(kBegin),
             data::Value(data::Date::fromYmd(2024, 1, 31))})
        v.push_back(x);
    return v;
}

// The values of result row i, column by name (the seed and the in-memory floor agree).
double number(int i, int k)
{
    // Yields quarters from 0 to 4: for i=5 and k=10, 15 % 17 / 4 = 3.75. k is the seed's column
    // index, not the index in columns().
    return ((i + k) % 17) / 4.0;
}

void seed(data::Connection& db)
{
    // Runs in the parent only, once per database, before any measured child opens it.
    data::PrepareDatabase(db);
    data::Transaction tx(db);
    db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','生产部')");
    {
        auto w = db.bulkWriter("EMPLOYEE", {"EMPLID", "EMPCAR", "EMPNAM", "EMPDEP", "EMPENT"});
        for (int e = 0; e < kEmployees; ++e) {
            w->setText(0, emp(e));
            char car[16];
            std::snprintf(car, sizeof car, "%08d", e + 1);
            w->setText(1, car);
            w->setText(2, "员工" + std::to_string(e));
            w->setText(3, "01");
            w->setDate(4, data::Date::fromYmd(2020, 1, 1));
            w->endRow();
        }
        w->finish();
    }
    // The first seven display columns come from joins or are written explicitly, so the writer's
    // columns are four keys plus columns()[7..]. That is 33 in all: times at 4–9, floats at 10–31
    // and DAYLEK at 32.
    std::vector<std::string> cols = {"DAYEMP", "DAYDAT", "DAYMON", "DAYCLA"};
    for (size_t c = 7; c < columns().size(); ++c)
        cols.push_back(columns()[c].field);
    auto w = db.bulkWriter("DAYREP", cols);
    // Row i belongs to employee i / kDays on day i % kDays. For example, i=40 gives E00001 on
    // 2024-01-10.
    for (int i = 0; i < kEmployees * kDays; ++i) {
        w->setText(0, emp(i / kDays));
        w->setDate(1, kBegin + i % kDays);
        w->setText(2, "202401");
        w->setText(3, "001");
        for (int k = 0; k < 6; ++k)
            w->setText(4 + k, kTimes[k]);
        // Stops before the last column, which holds the integer DAYLEK written next.
        for (int k = 10; k < static_cast<int>(cols.size()) - 1; ++k)
            w->setDouble(k, number(i, k));
        w->setInt(static_cast<int>(cols.size()) - 1, i % 3);
        w->endRow();
    }
    w->finish();
    tx.commit();
}

// A PostgreSQL connection must point at the schema that prepare created. Each child calls this for
// a connection of its own.
std::unique_ptr<data::Connection> open(bool pg)
{
    if (pg) {
        auto c = data::openPostgres(pgServer());
        c->exec("SET search_path TO benchlists");
        return c;
    }
    return data::openSqlite(folder() + "/lists.db", false);
}

void prepare(bool pg)
{
    if (pg) {
        auto c = data::openPostgres(pgServer());
        // Drops and recreates the schema so that every run seeds from empty.
        c->exec("DROP SCHEMA IF EXISTS benchlists CASCADE; CREATE SCHEMA benchlists; SET search_path TO benchlists");
        seed(*c);
        c->exec("ANALYZE");
        return;
    }
    const std::string path = folder() + "/lists.db";
    // Removes the database together with its WAL and shared-memory files, so that no stale journal
    // is replayed into the fresh file.
    for (const char* s : {"", "-wal", "-shm"})
        std::remove((path + s).c_str());
    auto c = data::openSqlite(path);
    seed(*c);
    c->exec("ANALYZE");
}

struct Run {
    // Each field keeps -1 when the pipe cannot be made or the child writes nothing.
    double seconds = -1; // wall time of the measured part
    double cpu = -1; // processor time of the whole process
    double megabytes = -1; // peak resident memory of the whole process
};

// Runs `work` in a process of its own: its seconds, its processor time and
// its peak memory. The processor time is the steadier figure on a machine
// that other work shares.
Run inChild(const std::function<double()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // Parent and child share the pipe. The child runs the work, and the parent only reads and
    // reaps it.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // QApplication is only ever created inside such a child, never in the parent before fork.
        const double s = work();
        (void)!write(fds[1], &s, sizeof s);
        // _exit skips atexit handlers and stdio flushing, so buffered parent output is not printed
        // twice.
        _exit(0);
    }
    // The parent closes its write end before reading, so read sees end of file if the child dies
    // without writing, and s stays -1.
    close(fds[1]);
    double s = -1;
    (void)!read(fds[0], &s, sizeof s);
    close(fds[0]);
    int status = 0;
    struct rusage ru { };
    // Reaps this child and takes its own resource usage. ru_maxrss is in kilobytes on Linux, hence
    // the division by 1024 for megabytes.
    wait4(pid, &status, 0, &ru);
    const double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    return {s, cpu, ru.ru_maxrss / 1024.0};
}

QApplication* makeApp()
{
    // Static, because QApplication keeps references to argc and argv for its whole life. The
    // caller deletes the application.
    static int argc = 1;
    static char name[] = "bench_lists";
    static char* argv[] = {name, nullptr};
    // Runs without a display unless a platform was already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
}

// ---- floors

// Bare libxlsxwriter: a constant-memory workbook, one format per column as
// the export makes them, the cells read through the same statement.
double bareExport(bool pg, bool fromMemory)
{
    const auto t0 = Clock::now();
    lxw_workbook_options o{};
    // Constant-memory mode streams rows to disk, so rows must be written in ascending order, as
    // both branches do.
    o.constant_memory = LXW_TRUE;
    const std::string file = folder() + (fromMemory ? "/floor-memory.xlsx" : "/floor.xlsx");
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    const auto& cols = columns();
    std::vector<lxw_format*> fmt;
    lxw_format* header = workbook_add_format(wb);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_bold(header);
    for (const Col& c : cols) {
        lxw_format* f = workbook_add_format(wb);
        format_set_font_name(f, "Noto Sans CJK SC");
        format_set_border(f, LXW_BORDER_THIN);
        if (c.type == ui::FieldType::Float)
            format_set_num_format(f, "0.00");
        if (c.type == ui::FieldType::Date)
            format_set_num_format(f, "yyyy-mm-dd");
        fmt.push_back(f);
    }
    lxw_row_t row = 0;
    int onSheet = 0;
    int sheets = 1;
    auto writeHeader = [&] {
        for (size_t c = 0; c < cols.size(); ++c)
            worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), cols[c].title, header);
        ++row;
        ++onSheet;
    };
    // Starts a new sheet once one holds 65535 rows, header included, i.e. 65534 data rows. 310,000
    // rows thus fill 5 sheets.
    auto nextRow = [&] {
        if (onSheet >= 65535) {
            ws = workbook_add_worksheet(wb, ("Sheet" + std::to_string(++sheets)).c_str());
            row = 0;
            onSheet = 0;
            writeHeader();
        }
    };
    writeHeader();
    if (fromMemory) {
        std::string name, car;
        for (int i = 0; i < kEmployees * kDays; ++i) {
            nextRow();
            name = "员工" + std::to_string(i / kDays);
            const std::string e = emp(i / kDays);
            char c8[16];
            std::snprintf(c8, sizeof c8, "%08d", i / kDays + 1);
            worksheet_write_string(ws, row, 0, e.c_str(), fmt[0]);
            worksheet_write_string(ws, row, 1, name.c_str(), fmt[1]);
            worksheet_write_string(ws, row, 2, c8, fmt[2]);
            worksheet_write_string(ws, row, 3, "生产部", fmt[3]);
            // Uses the same date-to-number conversion as the database branch, so both floors write
            // equal cells.
            worksheet_write_number(ws, row, 4, (kBegin + i % kDays).days + 25569.0, fmt[4]);
            worksheet_write_string(ws, row, 5, "星期一", fmt[5]);
            worksheet_write_string(ws, row, 6, "001", fmt[6]);
            for (int k = 0; k < 6; ++k)
                worksheet_write_string(ws, row, static_cast<lxw_col_t>(7 + k), kTimes[k], fmt[7 + k]);
            // Display column c matches seed column c − 3 (DAYWOR is columns()[13] and seed column
            // 10), so these numbers equal what the database holds.
            for (size_t c = 13; c + 1 < cols.size(); ++c)
                worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), number(i, static_cast<int>(c) - 3), fmt[c]);
            worksheet_write_number(ws, row, static_cast<lxw_col_t>(cols.size() - 1), i % 3, fmt.back());
            ++row;
            ++onSheet;
        }
    } else {
        auto db = open(pg);
        data::StoredStatements st(*db);
        auto q = st.open(data::Stmt::DailyResults, dailyArgs());
        std::vector<int> at;
        // Resolves each column's index in the statement once, not per row.
        for (const Col& c : cols)
            at.push_back(q->requireColumn(c.field));
        std::string text;
        while (q->next()) {
            nextRow();
            for (size_t c = 0; c < cols.size(); ++c) {
                const auto col = static_cast<lxw_col_t>(c);
                const int i = at[c];
                if (q->isNull(i)) {
                    worksheet_write_blank(ws, row, col, fmt[c]);
                } else if (cols[c].type == ui::FieldType::Float || cols[c].type == ui::FieldType::Integer) {
                    worksheet_write_number(ws, row, col, q->toDouble(i), fmt[c]);
                } else if (cols[c].type == ui::FieldType::Date) {
                    worksheet_write_number(ws, row, col, q->toDate(i).days + 25569.0, fmt[c]);
                } else {
                    // Reuses one string buffer across cells.
                    text = q->text(i);
                    worksheet_write_string(ws, row, col, text.c_str(), fmt[c]);
                }
            }
            ++row;
            ++onSheet;
        }
    }
    workbook_close(wb);
    return seconds(t0);
}

// The statement's first 256 rows through the data layer.
double firstRowsFloor(bool pg)
{
    // Opened before the timer starts, so connecting is not counted; preparing the statement and
    // reading the rows are.
    auto db = open(pg);
    const auto t0 = Clock::now();
    data::StoredStatements st(*db);
    auto q = st.open(data::Stmt::DailyResults, dailyArgs());
    for (int i = 0; i < 256 && q->next(); ++i)
        for (int c = 0; c < q->columnCount(); ++c)
            (void)q->textView(c);
    return seconds(t0);
}

// ---- the kit

double gridExport(bool pg)
{
    QApplication* app = makeApp();
    auto db = open(pg);
    data::StoredStatements st(*db);
    double s = -1;
    {
        // The timer covers building the model, opening the query and the whole export. The grid is
        // never shown.
        const auto t0 = Clock::now();
        ui::GridView grid;
        ui::ListModel* m = grid.setColumns(listColumns());
        m->openQuery([&] { return st.open(data::Stmt::DailyResults, dailyArgs()); });
        ui::TDBGrid2Excel w;
        w.Title = QStringLiteral("考勤日报表");
        w.Subtitle = QStringLiteral("日期:从2024-01-01至2024-01-31");
        // s stays -1 when the export fails, and the report shows that.
        if (w.SaveToFile(&grid, QString::fromStdString(folder() + "/grid.xlsx")))
            s = seconds(t0);
        else
            std::fprintf(stderr, "export failed: %s\n", qPrintable(w.error()));
    }
    delete app;
    return s;
}

double firstScreen(bool pg)
{
    QApplication* app = makeApp();
    auto db = open(pg);
    data::StoredStatements st(*db);
    (void)st.fetchText(data::Stmt::DailyResults);
    double s = -1;
    {
        ui::GridView grid;
        grid.resize(1200, 700);
        ui::ListModel* m = grid.setColumns(listColumns());
        // Showing the grid and handling its events before the timer starts leaves window creation
        // out of the figure.
        grid.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        m->openQuery([&] { return st.open(data::Stmt::DailyResults, dailyArgs()); });
        // The first screen, painted.
        const QPixmap shot = grid.grab();
        s = t.nsecsElapsed() / 1e9;
        if (shot.isNull() || m->rowCount() == 0)
            std::fprintf(stderr, "nothing shown\n");
        // The model reads lazily; a complete model means opening it read every row.
        if (m->isComplete())
            std::fprintf(stderr, "the whole list was read\n");
    }
    delete app;
    return s;
}

void report(const char* what, const Run& run, const Run& floor, const char* floorName)
{
    // The ratios divide kit by floor, for both wall time and processor time.
    std::printf(
        "%-28s %7.2f s (cpu %7.2f s) %6.1f MB | %-32s %7.2f s (cpu %7.2f s) %6.1f MB | ratio %5.2f (cpu %5.2f)\n", what,
        run.seconds, run.cpu, run.megabytes, floorName, floor.seconds, floor.cpu, floor.megabytes,
        run.seconds / floor.seconds, run.cpu / floor.cpu);
    // Flushed so each line appears as soon as its case is measured, even when stdout is a pipe.
    std::fflush(stdout);
}

// Every row read through the list model (the export's visit) or through
// the statement, nothing written.
double readAll(bool pg, bool model)
{
    // Only the model path needs a QApplication.
    QApplication* app = model ? makeApp() : nullptr;
    auto db = open(pg);
    data::StoredStatements st(*db);
    const auto t0 = Clock::now();
    double sum = 0;
    if (model) {
        ui::ListModel m(listColumns());
        m.openQuery([&] { return st.open(data::Stmt::DailyResults, dailyArgs()); });
        m.visitRows([&](const std::vector<ui::CellValue>& cells, bool) {
            // The sum keeps the reads from being optimised away. cells[13] is DAYWOR in columns()
            // order, matching wor in the other branch.
            sum += cells[13].number + static_cast<double>(cells[0].text.size());
            return true;
        });
    } else {
        auto q = st.open(data::Stmt::DailyResults, dailyArgs());
        const int wor = q->requireColumn("DAYWOR"), e = q->requireColumn("DAYEMP");
        while (q->next()) {
            // Every column's text is touched, as the model visits every cell.
            for (int c = 0; c < q->columnCount(); ++c)
                (void)q->textView(c);
            sum += q->toDouble(wor) + static_cast<double>(q->textView(e).size());
        }
    }
    const double s = seconds(t0);
    // The sum is never negative, so nothing prints; the test only keeps sum in use.
    if (sum < 0)
        std::printf("?");
    delete app;
    return s;
}

} // namespace

int main()
{
    if (const char* n = std::getenv("HORALOG_BENCH_EMPLOYEES"))
        kEmployees = std::max(10, std::atoi(n));
    std::printf("Daily results: %d employees x %d days = %d rows, %zu columns\n", kEmployees, kDays, kEmployees * kDays,
        columns().size());
    // SQLite always runs, and PostgreSQL only when a server is named.
    for (const bool pg : {false, true}) {
        if (pg && pgServer().empty()) {
            std::printf("PostgreSQL: HORALOG_TEST_PG names no server, skipped\n");
            continue;
        }
        const char* db = pg ? "PostgreSQL" : "SQLite";
        const auto t0 = Clock::now();
        // Seeding is timed in the parent; each measurement below then runs in a fresh child, so
        // its peak memory is its own.
        prepare(pg);
        std::printf("-- %s (seeded in %.1f s)\n", db, seconds(t0));
        report("read every row", inChild([pg] { return readAll(pg, true); }),
            inChild([pg] { return readAll(pg, false); }), "the statement alone");
        const auto floorDb = inChild([pg] { return bareExport(pg, false); });
        const auto floorMem = inChild([pg] { return bareExport(pg, true); });
        // One export run is compared with both floors, so both lines show the same kit figures.
        const auto run = inChild([pg] { return gridExport(pg); });
        report("export of every row", run, floorDb, "bare libxlsxwriter, same statement");
        report("export of every row", run, floorMem, "bare libxlsxwriter, from memory");
        // The floor size given is the database-read floor's workbook, not the in-memory one.
        const double size = QFileInfo(QString::fromStdString(folder() + "/grid.xlsx")).size() / 1048576.0;
        std::printf("   workbook %.1f MB (floor %.1f MB)\n", size,
            QFileInfo(QString::fromStdString(folder() + "/floor.xlsx")).size() / 1048576.0);
        // Three separate rounds are printed, each with its own pair of children, rather than one
        // combined figure.
        for (int i = 0; i < 3; ++i) {
            const auto screen = inChild([pg] { return firstScreen(pg); });
            const auto rows = inChild([pg] { return firstRowsFloor(pg); });
            report("open to the first screen", screen, rows, "first 256 rows of the statement");
        }
    }
    return 0;
}
