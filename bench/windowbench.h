#pragma once
// The frame of a window benchmark: an offscreen application, a fresh folder
// with a home folder, the number of employees (HORALOG_BENCH_EMPLOYEES,
// default 10,000), and the run on a SQLite file and, when HORALOG_TEST_PG
// names a server, on PostgreSQL in a schema of its own. Results go to
// $HORALOG_BENCH_DIR/NAME (default /tmp/horalog-bench).

#include "data/connection.h"
#include "settings/appconfig.h"

#include <QApplication>
#include <QDir>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace horalog::bench {

using Reopen = std::function<std::unique_ptr<data::Connection>()>;
using WindowBenchRun = void (*)(
    const char* kind, std::unique_ptr<data::Connection> db, const Reopen& reopen, const QString& home, int employees);

inline int runWindowBench(int argc, char** argv, const char* name, WindowBenchRun run)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* n = std::getenv("HORALOG_BENCH_EMPLOYEES");
    const int employees = n ? std::max(1, std::atoi(n)) : 10000;
    const char* d = std::getenv("HORALOG_BENCH_DIR");
    const QString dir
        = QString::fromLocal8Bit(d ? d : "/tmp/horalog-bench") + QLatin1Char('/') + QString::fromLatin1(name);
    QDir(dir).removeRecursively();
    const QString home = dir + QStringLiteral("/home/");
    settings::ensureHomeFolder(home);
    std::printf("%d employees\n", employees);

    const std::string file = (dir + QStringLiteral("/bench.db")).toStdString();
    run(
        "sqlite", data::openSqlite(file), [&] { return data::openSqlite(file); }, home, employees);

    if (const char* pg = std::getenv("HORALOG_TEST_PG"); pg && *pg) {
        const std::string schema = std::string("bench_") + name;
        data::openPostgres(pg)->exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema);
        const Reopen open = [&] {
            auto c = data::openPostgres(pg);
            c->exec("SET search_path TO " + schema);
            return c;
        };
        run("postgresql", open(), open, home, employees);
        data::openPostgres(pg)->exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    }
    return 0;
}

} // namespace horalog::bench
