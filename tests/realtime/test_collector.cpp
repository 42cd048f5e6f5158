// horalog-collector as a child process, on a home folder with a real SQLite
// file or a PostgreSQL database: emulated M9 devices push to it, it stores
// and refuses as the server does, rebuilds the received days when it stops,
// and "horalog-cli collector status" tells what it received. The kill test
// kills it at random moments while devices push: every punch a device saw
// acknowledged is stored exactly once.

#include "dbfixture.h"

#include "clockemulator.h"
#include "pushclock.h"

#include "data/database.h"
#include "data/devicetables.h"
#include "data/upgrade.h"
#include "settings/appconfig.h"
#include "settings/filelog.h"
#include "settings/inifile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

using namespace horalog;
using devices::Family;

namespace {

// Written both into the registered device rows and into each emulated device, so the devices pass
// the collector's push handshake.
constexpr std::int32_t kPassword = 2468;

// Waits longer and sleeps longer than the shared fixture's helper, because the collector is a
// separate process started and stopped during the wait.
bool waitFor(const std::function<bool()>& condition, int deadlineMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > deadlineMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Picks one key=value field out of a space-separated libpq string and returns the text after the
// first '='. For example, 'host=db port=5433' with key "port" gives "5433". A missing key gives an
// empty string, which the port's toInt turns into 0.
QString pgValue(const std::string& conninfo, const char* key)
{
    for (const QString& part : QString::fromStdString(conninfo).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (part.startsWith(QString::fromLatin1(key) + QLatin1Char('=')))
            return part.section(QLatin1Char('='), 1);
    return {};
}

// Parameterised by backend name, "sqlite" or "pg". Each instance gets its own home folder, its own
// database and a port chosen when the fixture is built, and starts a push clock before any device
// is added.
class CollectorTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // Counts SetUp calls in this process, so home folders and PostgreSQL database names differ
        // across tests and parameters.
        static int serial = 0;
        ++serial;
        const bool pg = GetParam() == "pg";
        if (pg && data::test::testServer().empty())
            GTEST_SKIP() << "HORALOG_TEST_PG names no PostgreSQL server";
        home = QString::fromStdString(data::test::testFolder())
            + QStringLiteral("/collector-%1-%2/").arg(QString::fromStdString(GetParam())).arg(serial);
        QDir(home).removeRecursively();
        ASSERT_TRUE(settings::ensureHomeFolder(home));
        settings::AppConfig config(home);
        settings::IniFile sys(config.filePath(QString::fromLatin1(settings::kSysIni)));
        // The Login/DB entry is written as 2 for PostgreSQL and 1 for SQLite, so the collector and
        // the CLI open the same backend as the test.
        sys.writeString(QStringLiteral("Login"), QStringLiteral("DB"), pg ? QStringLiteral("2") : QStringLiteral("1"));
        if (pg) {
            // The name joins the process id and the serial, so concurrent test processes do not
            // share a database; any leftover one with that name is dropped first.
            dbName = "rtc_" + std::to_string(QCoreApplication::applicationPid()) + "_" + std::to_string(serial);
            auto admin = data::openPostgres(data::test::testServer());
            admin->exec("DROP DATABASE IF EXISTS " + dbName);
            admin->exec("CREATE DATABASE " + dbName);
            settings::PgConnectionSettings s;
            s.server = pgValue(data::test::testServer(), "host");
            s.port = pgValue(data::test::testServer(), "port").toInt();
            s.userId = pgValue(data::test::testServer(), "user");
            s.database = QString::fromStdString(dbName);
            ASSERT_TRUE(config.writePgConnection(s));
        }
        // The test opens the very target the home folder describes, so its counts see the rows the
        // collector writes there.
        db = data::openDatabase(data::databaseTarget(config));
        data::CreateDatabase(*db);
        pusher = std::make_unique<clock::PushClock>(emulator);
        pusher->start();
    }
    void TearDown() override
    {
        // The collector is killed before db is reset and the database dropped; PostgreSQL refuses
        // to drop a database that still has open connections.
        stopCollector(true);
        if (pusher)
            pusher->stop();
        db.reset();
        if (!dbName.empty()) {
            // Errors while dropping are swallowed so teardown never throws.
            try {
                data::openPostgres(data::test::testServer())->exec("DROP DATABASE IF EXISTS " + dbName);
            } catch (...) {
            }
        }
    }

    void registerDevice(int machine)
    {
        data::NewDevice d;
        d.machineNumber = machine;
        d.model = "M9";
        d.kind = "T";
        d.port = 5005;
        d.address = "127.0.0.1";
        d.password = kPassword;
        data::insertDevice(*db, d);
    }
    // Devices push to this fixture's port whether or not a collector is listening yet; users sets
    // how many enrolled users the device has.
    void addDevice(int machine, int users = 5)
    {
        emulator->addDevice(Family::M9, machine);
        emulator->withDevice(Family::M9, machine, [&](clock::EmulatedDevice& d) {
            d.addUsers(users, 0, 1);
            d.setCommPassword(kPassword);
            d.setPushTarget(QStringLiteral("127.0.0.1"), port);
        });
    }
    // Runs fn on the device under withDevice and carries its result out; T must be
    // default-constructible because v starts as T{}.
    template <typename T> T onDevice(int machine, const std::function<T(clock::EmulatedDevice&)>& fn)
    {
        T v{};
        emulator->withDevice(Family::M9, machine, [&](clock::EmulatedDevice& d) { v = fn(d); });
        return v;
    }
    int pending(int machine)
    {
        return onDevice<int>(machine, [](clock::EmulatedDevice& d) { return d.pendingEvents(); });
    }

    // rebuildSeconds becomes --rebuild-interval; the kill test passes 1 so rebuilds happen while
    // it kills.
    void startCollector(int rebuildSeconds = 180)
    {
        collector = std::make_unique<QProcess>();
        collector->setProgram(QStringLiteral(HORALOG_COLLECTOR_EXE));
        collector->setArguments({QStringLiteral("--home"), home, QStringLiteral("--port"), QString::number(port),
            QStringLiteral("--rebuild-interval"), QString::number(rebuildSeconds)});
        collector->setProcessChannelMode(QProcess::SeparateChannels);
        collector->start();
        ASSERT_TRUE(collector->waitForStarted(10000));
        // It prints its port once it listens.
        ASSERT_TRUE(waitFor([&] { return collector->canReadLine() || collector->state() == QProcess::NotRunning; }))
            << "the collector does not start";
        // The first stdout line must be the port number. If the process exited instead, the read
        // line is not the port and the assertion fails with its stderr shown.
        ASSERT_EQ(collector->readLine().trimmed().toInt(), port) << collector->readAllStandardError().toStdString();
    }
    // kill ends the process abruptly (crash exit); terminate lets it shut down normally, which is
    // when the first test sees the waiting days rebuilt.
    void stopCollector(bool kill)
    {
        if (!collector || collector->state() == QProcess::NotRunning)
            return;
        if (kill)
            collector->kill();
        else
            collector->terminate();
        collector->waitForFinished(60000);
    }
    int64_t count(const std::string& table, const std::string& where = {})
    {
        auto st = db->query("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where));
        st->next();
        return st->toInt(0);
    }
    // Runs horalog-cli on this home and returns its exit code; output, when given, gets stdout
    // followed by stderr.
    int cli(const QStringList& args, QString* output = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(HORALOG_CLI_EXE), QStringList{QStringLiteral("--home"), home} + args);
        p.waitForFinished(120000);
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }
    // Only stdout is returned, and exitCode is always set.
    QString cliStatus(int* exitCode)
    {
        QProcess cli;
        cli.start(QStringLiteral(HORALOG_CLI_EXE),
            {QStringLiteral("--home"), home, QStringLiteral("collector"), QStringLiteral("status")});
        cli.waitForFinished(60000);
        *exitCode = cli.exitCode();
        return QString::fromUtf8(cli.readAllStandardOutput());
    }

    QString home;
    std::string dbName;
    std::unique_ptr<data::Connection> db;
    std::shared_ptr<clock::ClockEmulator> emulator = std::make_shared<clock::ClockEmulator>();
    std::unique_ptr<clock::PushClock> pusher;
    std::unique_ptr<QProcess> collector;
    // Chosen once per fixture, so every collector started in the kill test listens on the same
    // port the devices push to.
    int port = freePort();
};

} // namespace

TEST_P(CollectorTest, ReceivesRefusesAndRebuildsWhenItStops)
{
    db->execute(
        "INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPATT,EMPCLA) VALUES ('E01','00000001','张三','001','001')");
    registerDevice(7);
    startCollector();
    addDevice(7);
    addDevice(10); // not registered
    const QDate day(2026, 4, 1);
    emulator->withDevice(Family::M9, 7, [&](clock::EmulatedDevice& d) {
        d.pushPunch(1, QDateTime(day, QTime(8, 0)));
        d.pushPunch(1, QDateTime(day, QTime(17, 30)));
        d.pushPunch(2, QDateTime(day, QTime(8, 10)));
        // User 1's two punches map to employee E01 and user 2's punch is stored under its padded
        // enrol number, while user 0's punch is not stored: 3 rows in all.
        d.pushPunch(0, QDateTime(day, QTime(8, 11)));
    });
    emulator->withDevice(
        Family::M9, 10, [&](clock::EmulatedDevice& d) { d.pushPunch(1, QDateTime(day, QTime(9, 0))); });
    // Device 7 has nothing pending only once every punch was acknowledged, so the counts below
    // follow the collector's writes.
    ASSERT_TRUE(waitFor([&] { return pending(7) == 0; }));
    EXPECT_EQ(count("ONETIM"), 3);
    EXPECT_EQ(count("ONETIM", "ONEEMP='E01'"), 2);
    EXPECT_EQ(count("ONETIM", "ONEEMP='00000002'"), 1);
    // Device 10 is not registered, so its punch stays pending on the device.
    EXPECT_EQ(pending(10), 1);
    EXPECT_EQ(count("MULTIM"), 0) << "the days wait for the rebuild";

    // The status file is rewritten every second.
    int exitCode = -1;
    QString status;
    // The status is polled until it reports all 3 received, since the file is only rewritten once
    // a second.
    ASSERT_TRUE(waitFor([&] {
        status = cliStatus(&exitCode);
        return status.contains(QStringLiteral("received: 3"));
    })) << status.toStdString();
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(status.contains(QStringLiteral("listening on port %1").arg(port))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("stored: 3")));
    EXPECT_TRUE(status.contains(QStringLiteral("ignored: 1")));
    EXPECT_TRUE(status.contains(QStringLiteral("2026-04-01 17:30:00 7 00000001 E01 127.0.0.1")))
        << status.toStdString();
    // Two employees (E01 and 00000002) on one date make 2 days waiting: days are counted per
    // employee and date.
    EXPECT_TRUE(status.contains(QStringLiteral("days waiting for their rebuild: 2")));

    // A second receiver on the same port is refused.
    QProcess second;
    // A second collector on the same home and port must exit with code 1 and the port-in-use
    // message on stderr.
    second.start(QStringLiteral(HORALOG_COLLECTOR_EXE),
        {QStringLiteral("--home"), home, QStringLiteral("--port"), QString::number(port)});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("已被占用")));

    // terminate rather than kill, so the normal shutdown rebuilds the waiting days: MULTIM gains
    // E01's 08:00–17:30 day and one row for 00000002, and REALDAY is emptied.
    stopCollector(false);
    EXPECT_EQ(collector->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(collector->exitCode(), 0);
    EXPECT_EQ(count("MULTIM", "MULEMP='E01' AND MULT01='08:00' AND MULT02='17:30'"), 1);
    EXPECT_EQ(count("MULTIM", "MULEMP='00000002'"), 1);
    EXPECT_EQ(count("REALDAY"), 0);

    status = cliStatus(&exitCode);
    // With no collector running, the status command exits with 1 and says so.
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(status.contains(QStringLiteral("not running"))) << status.toStdString();

    // Today's operation log must hold both the unregistered-machine message for device 10 and the
    // service-stop message.
    QFile log(settings::TFileLog::logFileName(home, QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("10号考勤机未登记")));
    EXPECT_TRUE(text.contains(QStringLiteral("实时采集服务停止")));
}

TEST_P(CollectorTest, StepsAsideForARestoreAndReceivesAgainAfterIt)
{
    db->execute(
        "INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPATT,EMPCLA) VALUES ('E01','00000001','张三','001','001')");
    registerDevice(7);
    startCollector();
    addDevice(7);
    const QDate day(2026, 4, 1);
    // Pushes one punch of user 1 at time t on device 7 and returns false if the device still has
    // it pending when waitFor's deadline passes.
    auto push = [&](const QTime& t) {
        emulator->withDevice(
            Family::M9, 7, [&](clock::EmulatedDevice& d) { d.pushPunch(1, QDateTime(day, t)); });
        return waitFor([&] { return pending(7) == 0; });
    };
    ASSERT_TRUE(push(QTime(8, 0)));
    // A PostgreSQL backup goes to a .bak file and a SQLite one to a .db copy.
    const QString file = home + (GetParam() == "pg" ? QStringLiteral("copy.bak") : QStringLiteral("copy.db"));
    QString out;
    ASSERT_EQ(cli({QStringLiteral("backup"), file}, &out), 0) << out.toStdString();
    ASSERT_TRUE(push(QTime(12, 0)));
    ASSERT_EQ(count("ONETIM"), 2);
    // The test's connection is closed before the restore and reopened only after the collector
    // receives again.
    db.reset();

    // The collector runs and holds the home folder; the restore asks it to
    // step aside instead of being refused.
    ASSERT_EQ(cli({QStringLiteral("restore"), file}, &out), 0) << out.toStdString();
    // The restore succeeds while the collector keeps running, instead of making it exit.
    EXPECT_EQ(collector->state(), QProcess::Running);

    // Back on the restored database: the noon punch is gone with the
    // restore, a new one is received and stored there.
    int exitCode = -1;
    // Pushing resumes only once the status says the collector listens again.
    ASSERT_TRUE(waitFor([&] { return cliStatus(&exitCode).contains(QStringLiteral("listening on port")); }));
    ASSERT_TRUE(push(QTime(17, 30)));
    db = data::openDatabase(data::databaseTarget(settings::AppConfig(home)));
    // 2 rows: the 08:00 punch from the backup plus the new 17:30 one, while the noon punch taken
    // after the backup is gone.
    EXPECT_EQ(count("ONETIM"), 2);
    EXPECT_EQ(count("ONETIM", "ONEEMP='E01' AND ONETIM='12:00'"), 0);
    EXPECT_EQ(count("ONETIM", "ONEEMP='E01' AND ONETIM='17:30'"), 1);

    QFile log(settings::TFileLog::logFileName(home, QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The log records the pause for the restore and the resume after it.
    EXPECT_TRUE(text.contains(QStringLiteral("实时采集服务暂停")));
    EXPECT_TRUE(text.contains(QStringLiteral("实时采集服务继续")));
}

TEST_P(CollectorTest, KilledAtRandomMomentsStoresEveryAcknowledgedPunchOnce)
{
    // Three registered devices, each with 40 users and a push rate of 40, keep producing punches
    // during the whole kill loop.
    const int machines[] = {7, 8, 9};
    for (int m : machines) {
        registerDevice(m);
        addDevice(m, 40);
        emulator->withDevice(Family::M9, m, [](clock::EmulatedDevice& d) { d.setPushRate(40); });
    }
    // A rebuild every second, so kills land in rebuilds as well.
    QRandomGenerator random(20260314);
    // 22 rounds: each starts a collector with 1-second rebuilds, lets it run 100 to 699 ms, then
    // kills it; CrashExit confirms it was killed rather than having exited.
    for (int round = 0; round < 22; ++round) {
        startCollector(1);
        QThread::msleep(100 + random.bounded(600));
        stopCollector(true);
        ASSERT_EQ(collector->exitStatus(), QProcess::CrashExit);
    }
    // The devices stop making punches; a last collector takes what waits.
    for (int m : machines)
        emulator->withDevice(Family::M9, m, [](clock::EmulatedDevice& d) { d.setPushRate(0); });
    startCollector(1);
    for (int m : machines)
        ASSERT_TRUE(waitFor([&] { return pending(m) == 0; })) << "machine " << m << " has " << pending(m);
    // A normal stop, so the last rebuild covers every received day.
    stopCollector(false);
    ASSERT_EQ(collector->exitCode(), 0);

    int64_t acknowledged = 0;
    for (int m : machines) {
        const auto acked = onDevice<QList<devices::core::PunchEvent>>(
            m, [](clock::EmulatedDevice& d) { return d.acknowledgedPunches(); });
        // The keys match the stored row format: the enrol number padded to 8 digits (enrol 12
        // gives "00000012"), the ISO date and the HH:mm time. This test adds no employees, so
        // ONEEMP carries the padded enrol number.
        std::set<std::tuple<std::string, std::string, std::string>> keys;
        for (const auto& p : acked)
            keys.insert({QStringLiteral("%1").arg(p.enrollNumber, 8, 10, QLatin1Char('0')).toStdString(),
                p.time.date().toString(Qt::ISODate).toStdString(),
                p.time.toString(QStringLiteral("HH:mm")).toStdString()});
        // If two acknowledged punches shared a key, the set would be smaller than the list.
        ASSERT_EQ(keys.size(), std::size_t(acked.size())) << "every punch of the device is a punch of its own";
        acknowledged += acked.size();
        std::map<std::tuple<std::string, std::string, std::string>, int> stored;
        // Counts this machine's stored rows by employee, day and time.
        auto st = db->query("SELECT ONEEMP, ONEDAT, ONETIM FROM ONETIM WHERE ONEDEV=?", {data::integer(m)});
        while (st->next())
            ++stored[{st->text(0), st->toDate(1).toString(), st->text(2)}];
        for (const auto& k : keys)
            EXPECT_EQ(stored[k], 1) << "machine " << m << " " << std::get<0>(k) << " " << std::get<1>(k) << " "
                                    << std::get<2>(k);
        EXPECT_EQ(stored.size(), keys.size()) << "nothing stored that was not pushed";
    }
    // More than 300 acknowledged punches across three devices show that the kills happened while
    // punches were flowing.
    EXPECT_GT(acknowledged, 300);
    // REALDAY keeps days waiting for a rebuild, so an empty table means every received day was
    // rebuilt.
    EXPECT_EQ(count("REALDAY"), 0) << "every received day rebuilt";
    // One MULTIM row is expected for each distinct employee and date found in ONETIM.
    auto pairs = db->query("SELECT COUNT(*) FROM (SELECT DISTINCT ONEEMP, ONEDAT FROM ONETIM) d");
    pairs->next();
    EXPECT_EQ(count("MULTIM"), pairs->toInt(0)) << "one row per employee and day received";
}

// The parameter value names each instance; the "pg" ones skip in SetUp when no PostgreSQL server
// is configured.
INSTANTIATE_TEST_SUITE_P(Backends, CollectorTest, ::testing::Values(std::string("sqlite"), std::string("pg")),
    [](const auto& info) { return info.param; });
