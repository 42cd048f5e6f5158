// Real-time collection under load: 50 emulated M9 devices, each making 20
// punches a second for 60 seconds, push them into horalog-collector on
// SQLite (a child process, as a site runs it). Reported: the punches
// acknowledged per second, the acknowledgement latency from a punch's first
// sending to its acknowledgement (p50, p99, max), and whether every punch is
// stored exactly once. Beside it, the floor in the same run: the bare cost of
// committing the same rows on an SQLite file with synchronous=FULL, one row a
// transaction and all of one second's rows in one transaction.
//
//   bench_realtime [--devices N] [--rate R] [--seconds S]

#include "clockemulator.h"
#include "pushclock.h"

#include "data/connection.h"
#include "data/devicetables.h"
#include "data/jobtables.h"
#include "data/upgrade.h"
#include "settings/appconfig.h"
#include "settings/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace horalog;
using devices::Family;

namespace {

// Sorts a copy of microsecond samples and returns milliseconds at index floor(p * n), clamped to n
// - 1, so p = 1.0 gives the maximum; with 200 samples p = 0.99 picks index 198. No samples gives
// 0.
double percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, std::size_t(p * double(v.size())))]) / 1000.0;
}

// The floor: committing rows of the same shape with synchronous=FULL.
void floor(const QString& folder, int rows, int perBatch, const char* what)
{
    // Removes floor.db first, so each floor call starts from empty tables.
    const std::string path = (folder + QStringLiteral("/floor.db")).toStdString();
    QFile::remove(QString::fromStdString(path));
    auto db = data::openSqlite(path);
    // P has the shape of a punch row, unique over all four columns, and R one row per employee and
    // day; synchronous=FULL makes each commit wait for the disk.
    db->exec("CREATE TABLE P (E TEXT, D TEXT, T TEXT, V INTEGER, UNIQUE (E, D, T, V)); "
             "CREATE TABLE R (E TEXT, D TEXT, PRIMARY KEY (E, D)); PRAGMA synchronous=FULL");
    std::vector<qint64> commits;
    QElapsedTimer all;
    all.start();
    int k = 0;
    // Rows go in batches of perBatch, one transaction each, the last batch possibly shorter; both
    // statements are prepared inside each batch, so preparing is part of every timed commit.
    while (k < rows) {
        QElapsedTimer t;
        t.start();
        db->begin();
        auto ins = db->prepare("INSERT INTO P VALUES (?,?,?,?) ON CONFLICT DO NOTHING");
        auto pend = db->prepare("INSERT INTO R VALUES (?,?) ON CONFLICT DO NOTHING");
        for (int i = 0; i < perBatch && k < rows; ++i, ++k) {
            // Employee keys cycle through 0..999 on one date, so R holds at most 1000 rows and
            // later inserts into it hit ON CONFLICT, while T is k so every P row is new.
            const std::string e = std::to_string(k % 1000);
            ins->bindAll(
                {data::text(e), data::text("2026-03-05"), data::text(std::to_string(k)), data::integer(k % 50)});
            ins->execute();
            pend->bindAll({data::text(e), data::text("2026-03-05")});
            pend->execute();
        }
        db->commit();
        // Commit times are kept in microseconds, the unit percentile expects.
        commits.push_back(t.nsecsElapsed() / 1000);
    }
    const double secs = double(all.nsecsElapsed()) / 1e9;
    std::printf("floor %-34s rows %6d  %8.0f rows/s  commit p50 %7.2f ms  p99 %7.2f ms\n", what, rows,
        double(rows) / secs, percentile(commits, 0.5), percentile(commits, 0.99));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int devicesCount = 50;
    double rate = 20;
    int seconds = 60;
    const QStringList args = app.arguments();
    // Arguments are read as flag and value pairs; an unknown flag is skipped with its value and a
    // last flag without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--devices"))
            devicesCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rate"))
            rate = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
    }
    // The home folder carries the process id so runs at the same time do not share it.
    const QString home = QDir::tempPath() + QStringLiteral("/horalog-bench-realtime-%1/").arg(app.applicationPid());
    QDir(home).removeRecursively();
    settings::ensureHomeFolder(home);
    {
        auto db = data::openSqlite((home + QStringLiteral("data.db")).toStdString());
        data::CreateDatabase(*db);
        // One device row per emulated device, numbered from 1, with password 1000 + m to match
        // setCommPassword below.
        for (int m = 1; m <= devicesCount; ++m) {
            data::NewDevice d;
            d.machineNumber = m;
            d.model = "M9";
            d.kind = "T";
            d.port = 5005;
            d.address = "127.0.0.1";
            d.password = 1000 + m;
            data::insertDevice(*db, d);
        }
    }
    // Listening on port 0 lets the system choose a free port; it is closed again so the collector
    // can listen on it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();

    QProcess collector;
    collector.start(QStringLiteral(HORALOG_COLLECTOR_EXE),
        {QStringLiteral("--home"), home, QStringLiteral("--port"), QString::number(port)});
    // Up to 30 s is allowed for the collector's first output, taken as the sign that it has
    // started.
    if (!collector.waitForReadyRead(30000)) {
        std::fprintf(stderr, "collector did not start: %s\n", collector.readAllStandardError().constData());
        return 1;
    }

    auto emulator = std::make_shared<clock::ClockEmulator>();
    for (int m = 1; m <= devicesCount; ++m) {
        emulator->addDevice(Family::M9, m);
        emulator->withDevice(Family::M9, m, [&](clock::EmulatedDevice& d) {
            d.addUsers(200, 0, std::uint32_t(m) * 1000);
            d.setCommPassword(1000 + m);
            d.setPushTarget(QStringLiteral("127.0.0.1"), port);
        });
    }
    clock::PushClock pusher(emulator);
    pusher.start();
    QThread::msleep(500); // every device connected and opened
    QElapsedTimer run;
    run.start();
    // The clock starts before the rates are switched on, so pushSecs covers the whole push period
    // including the sleep.
    emulator->forEachDevice([&](clock::EmulatedDevice& d) { d.setPushRate(rate); });
    QThread::msleep(qint64(seconds) * 1000);
    emulator->forEachDevice([&](clock::EmulatedDevice& d) { d.setPushRate(0); });
    const double pushSecs = double(run.nsecsElapsed()) / 1e9;
    // What waits is acknowledged.
    QElapsedTimer drain;
    drain.start();
    int waiting = 1;
    // Polls every 20 ms, for at most 60 s, until no device has pending events; waiting starts at 1
    // only to enter the loop, and if time runs out it stays above zero and the exit code is 1.
    while (waiting > 0 && drain.elapsed() < 60000) {
        waiting = 0;
        emulator->forEachDevice([&](clock::EmulatedDevice& d) { waiting += d.pendingEvents(); });
        QThread::msleep(20);
    }
    // allSecs includes the drain, so the throughput below divides by the full time until
    // acknowledgement.
    const double allSecs = double(run.nsecsElapsed()) / 1e9;
    std::vector<qint64> latencies;
    qint64 acked = 0;
    emulator->forEachDevice([&](clock::EmulatedDevice& d) {
        acked += d.acknowledgedPunches().size();
        latencies.insert(latencies.end(), d.acknowledgementLatenciesUs().begin(), d.acknowledgementLatenciesUs().end());
    });
    // The pusher and the collector are stopped, waiting up to 120 s, before the database is opened
    // for counting.
    pusher.stop();
    collector.terminate();
    collector.waitForFinished(120000);

    auto db = data::openSqlite((home + QStringLiteral("data.db")).toStdString(), false);
    const int64_t stored = data::rowCount(*db, "ONETIM");
    const int64_t multim = data::rowCount(*db, "MULTIM");
    const int64_t pending = data::rowCount(*db, "REALDAY");

    std::printf("devices %d, %.0f punches/s each, %d s (pushing %.1f s, all acknowledged after %.1f s)\n", devicesCount,
        rate, seconds, pushSecs, allSecs);
    // The ONETIM rows are compared with the acknowledged punches: equal counts are reported as
    // every punch stored once.
    std::printf("acknowledged %lld, waiting %d, stored %lld rows (%s), MULTIM %lld rows, days left to rebuild %lld\n",
        (long long)acked, waiting, (long long)stored, stored == acked ? "every punch once" : "MISMATCH",
        (long long)multim, (long long)pending);
    std::printf("throughput %.0f punches/s acknowledged\n", double(acked) / allSecs);
    std::printf("acknowledgement latency p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", percentile(latencies, 0.5),
        percentile(latencies, 0.99), percentile(latencies, 1.0));
    // The floors reuse up to 20,000 rows; one row a transaction is further capped at 2000, and the
    // batched run commits devicesCount * rate rows at a time, 50 * 20 = 1000 with the defaults.
    const int rows = int(std::min<qint64>(acked, 20000));
    floor(home, std::min(rows, 2000), 1, "one row a transaction");
    floor(home, rows, int(devicesCount * rate), "one second's rows a transaction");
    QDir(home).removeRecursively();
    // Exits 0 only when the stored rows equal the acknowledged punches and nothing still waits.
    return stored == acked && waiting == 0 ? 0 : 1;
}
