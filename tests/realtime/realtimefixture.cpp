/*
 * Prepares each real-time test on a freshly created database and an emptied home folder named
 * after the test, whose Log/ receives the file logger. It then starts a push clock over the
 * fixture's emulator, so the pushing devices added later have a running clock. TearDown stops that
 * clock and detaches the logger before the database fixture tears down. The free helpers poll with
 * event processing, pick a loopback port and read today's operation log.
 */
#include "realtimefixture.h"

#include "data/devicetables.h"
#include "data/upgrade.h"
#include "settings/filelog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>

namespace horalog::realtime::test {

void RealtimeTest::SetUp()
{
    DbTest::SetUp();
    // When DbTest::SetUp left no connection, the rest is skipped; TearDown still copes because
    // pusher then stays null.
    if (!db)
        return;
    data::CreateDatabase(*db);
    // Each test gets its own home named after it, and it is wiped first so a rerun starts from an
    // empty Log folder.
    home = QString::fromStdString(data::test::testFolder())
        + QStringLiteral("/home-%1/")
              .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    QDir(home).removeRecursively();
    QDir().mkpath(home + QStringLiteral("Log"));
    settings::setLogger(std::make_shared<settings::TFileLog>(home));
    pusher = std::make_unique<clock::PushClock>(emulator);
    pusher->start();
}

void RealtimeTest::TearDown()
{
    // Null when SetUp returned before creating the clock.
    if (pusher)
        pusher->stop();
    // The logger is detached before the base fixture's teardown runs.
    settings::setLogger(nullptr);
    DbTest::TearDown();
}

void RealtimeTest::addEmployee(const std::string& id, const std::string& enrol, const std::string& name)
{
    db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPATT,EMPCLA) VALUES (?,?,?,'001','001')",
        {data::text(id), data::text(enrol), data::text(name)});
}

void RealtimeTest::registerDevice(
    int machine, const std::string& address, std::int32_t password, const std::string& model)
{
    data::NewDevice d;
    d.machineNumber = machine;
    d.model = model;
    d.kind = "T";
    d.port = 5005;
    d.address = address;
    d.password = password;
    data::insertDevice(*db, d);
}

void RealtimeTest::addPushingDevice(int machine, int port, std::int32_t password, int users)
{
    emulator->addDevice(devices::Family::M9, machine);
    emulator->withDevice(devices::Family::M9, machine, [&](clock::EmulatedDevice& d) {
        d.addUsers(users, 0, 1);
        d.setCommPassword(password);
        d.setPushTarget(QStringLiteral("127.0.0.1"), port);
    });
}

std::string RealtimeTest::conninfo() const
{
    return data::test::testServer() + " options='-c search_path=" + m_schema + "'";
}

bool waitFor(const std::function<bool()>& condition, int deadlineMs)
{
    QElapsedTimer t;
    t.start();
    // Each pass lets queued Qt events run for up to 10 ms and then sleeps 2 ms. The condition is
    // tested before the deadline, so one that turns true late still counts.
    while (!condition()) {
        if (t.elapsed() > deadlineMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

int freePort()
{
    // Port 0 lets the system pick an unused port; the listener closes when s goes out of scope, so
    // the port is only known to be free at that moment.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

QString operationLog(const QString& home)
{
    QFile f(settings::TFileLog::logFileName(home, QDate::currentDate()));
    // Gives an empty string when today's log does not exist or cannot be opened.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace horalog::realtime::test
