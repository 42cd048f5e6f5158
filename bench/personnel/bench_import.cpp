// Importing 10,000 employees from an .xlsx workbook beside its floor: reading
// the same workbook alone (goal: the import within twice the reading). The
// import figure covers the whole run: reading the file, the map, the checks
// of every row, the departments it creates and the rows stored in one
// transaction into a fresh SQLite database. Each figure is the median of
// several runs in the same process.
//
//   build/bench/personnel/bench_import     (HORALOG_BENCH_ROWS=2000 for a quick run)
#include "data/connection.h"
#include "data/upgrade.h"
#include "personnel/employeeimport.h"
#include "sheetreader/sheetreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

using namespace horalog;

namespace {

// The workbook a personnel office would fill in: the template's titles, work
// and enrol numbers, names, 20 departments, dates typed as dates, sex,
// card and mobile numbers; written with shared strings as spreadsheet
// programs write them.
void writeWorkbook(const std::string& path, int rows)
{
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "员工");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const char* titles[] = {"工号", "登记号码", "姓名", "部门", "入职日期", "性别", "ID卡号", "手机", "备注"};
    for (int c = 0; c < 9; ++c)
        worksheet_write_string(ws, 0, c, titles[c], nullptr);
    const char* sexes[] = {"男", "女"};
    for (int r = 1; r <= rows; ++r) {
        const std::string id = "E" + std::to_string(100000 + r);
        worksheet_write_string(ws, r, 0, id.c_str(), nullptr);
        worksheet_write_number(ws, r, 1, 1000 + r, nullptr);
        worksheet_write_string(ws, r, 2, ("员工" + std::to_string(r)).c_str(), nullptr);
        worksheet_write_string(ws, r, 3, ("部门" + std::to_string(r % 20)).c_str(), nullptr);
        lxw_datetime dt{2000 + r % 20, 1 + r % 12, 1 + r % 28, 0, 0, 0};
        worksheet_write_datetime(ws, r, 4, &dt, date);
        worksheet_write_string(ws, r, 5, sexes[r % 2], nullptr);
        worksheet_write_number(ws, r, 6, 5000000 + r, nullptr);
        worksheet_write_string(ws, r, 7, ("139" + std::to_string(10000000 + r)).c_str(), nullptr);
        worksheet_write_string(ws, r, 8, r % 3 ? "" : "住厂", nullptr);
    }
    workbook_close(wb);
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Median wall-clock and processor milliseconds of the runs; on a shared
// machine the processor time is the steadier figure.
struct Figure {
    double wall;
    double cpu;
};

Figure median(int runs, const std::function<void()>& f)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        f();
        cpu.push_back(cpuMs() - c0);
        wall.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

} // namespace

int main()
{
    const int rows = std::getenv("HORALOG_BENCH_ROWS") ? std::atoi(std::getenv("HORALOG_BENCH_ROWS")) : 10000;
    const QString dir = QDir::tempPath() + QStringLiteral("/horalog-bench-import");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const std::string book = (dir + QStringLiteral("/employees.xlsx")).toStdString();
    writeWorkbook(book, rows);
    std::printf(
        "workbook: %d rows, %lld bytes\n", rows, static_cast<long long>(QFile(QString::fromStdString(book)).size()));

    const int runs = 5;
    int counted = 0;
    const Figure read = median(runs, [&] {
        const auto r = sheetreader::readSheetFile(QString::fromStdString(book));
        counted = r.ok ? static_cast<int>(r.sheet.rows.size()) : -1;
    });
    if (counted != rows) {
        std::fprintf(stderr, "the workbook read back %d rows\n", counted);
        return 1;
    }

    int serial = 0;
    int stored = 0;
    // The database is made before the clock starts: the figure is the
    // import's own.
    std::vector<std::unique_ptr<data::Connection>> dbs;
    for (int i = 0; i < runs; ++i) {
        const std::string path = (dir + QStringLiteral("/data%1.db").arg(i)).toStdString();
        auto db = data::openSqlite(path);
        data::PrepareDatabase(*db);
        dbs.push_back(std::move(db));
    }
    const Figure import = median(runs, [&] {
        data::Connection& db = *dbs[serial++];
        const auto r = sheetreader::readSheetFile(QString::fromStdString(book));
        const auto map = personnel::automaticMap(personnel::importFields(db), r.sheet.columns);
        personnel::ImportOptions o;
        o.period = *data::Period::calendarMonth("202403");
        o.today = QDate(2024, 3, 15);
        const auto result = personnel::importEmployees(db, r.sheet, map, o);
        stored = result.ok ? result.stored : -1;
    });
    if (stored != rows) {
        std::fprintf(stderr, "the import stored %d rows\n", stored);
        return 1;
    }
    std::printf("read the workbook alone:      %8.1f ms wall  %8.1f ms processor\n", read.wall, read.cpu);
    std::printf("import (read, check, store):  %8.1f ms wall  %8.1f ms processor\n", import.wall, import.cpu);
    std::printf("import / reading: %.2fx wall, %.2fx processor (goal: within 2x)\n", import.wall / read.wall,
        import.cpu / read.cpu);
    QDir(dir).removeRecursively();
    return 0;
}
