// horalog-collector: real-time collection as a service, without windows.
// Network devices push their punches to it while no desktop is open; it
// stores them, rebuilds the received days every 180 seconds, and once more
// when it stops (SIGTERM or SIGINT). It reads the home folder's settings
// (sys.ini [Collector] Port, default 7005; ListenAddress, default any),
// writes the home folder's operation log and keeps collector.status up to
// date for "horalog-cli collector status". A restore of the database asks it
// to step aside: it stores what it holds, lets go of the database and the
// home folder's lock, and comes back on the restored database once the
// restore is over. See docs/collector.md.

#include "data/database.h"
#include "data/upgrade.h"
#include "maintenance/programlock.h"
#include "realtime/collectorstatus.h"
#include "realtime/dayrebuilder.h"
#include "realtime/thmrealsvr.h"
#include "settings/appconfig.h"
#include "settings/filelog.h"
#include "settings/homefolder.h"
#include "settings/inifile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace horalog;

namespace {

constexpr int kDefaultPort = 7005;
constexpr int kRecentPunches = 20;
const QString kLogType = QStringLiteral("实时采集");

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

void say(const QString& text)
{
    std::fprintf(stderr, "horalog-collector: %s\n", text.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("horalog-collector"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Receives the punches that network time clocks push, without windows."));
    p.addHelpOption();
    p.addOption({QStringLiteral("home"), QStringLiteral("The home folder."), QStringLiteral("dir")});
    p.addOption({QStringLiteral("port"),
        QStringLiteral("TCP port to listen on (default: sys.ini [Collector] Port, 7005)."), QStringLiteral("port")});
    p.addOption({QStringLiteral("rebuild-interval"),
        QStringLiteral("Seconds between two rebuilds of the received days (default 180)."), QStringLiteral("seconds")});
    p.process(app);

    const QString appFolder = settings::resolveAppFolder(p.value(QStringLiteral("home")));
    QString error;
    if (!settings::ensureHomeFolder(appFolder, &error)) {
        say(error);
        return 1;
    }
    auto log = std::make_shared<settings::TFileLog>(appFolder);
    log->setUserName(QStringLiteral("horalog-collector"));
    settings::setLogger(log);

    settings::AppConfig config(appFolder);
    settings::IniFile sys(config.filePath(QString::fromLatin1(settings::kSysIni)));
    int port = sys.readInt(QStringLiteral("Collector"), QStringLiteral("Port"), kDefaultPort);
    if (p.isSet(QStringLiteral("port")))
        port = p.value(QStringLiteral("port")).toInt();
    const QString listenAddress = sys.readString(QStringLiteral("Collector"), QStringLiteral("ListenAddress"));
    int rebuildSecs = realtime::DayRebuilder::kDefaultIntervalMs / 1000;
    if (p.isSet(QStringLiteral("rebuild-interval")))
        rebuildSecs = std::max(1, p.value(QStringLiteral("rebuild-interval")).toInt());

    // The home folder's lock, as every Horalog program holds it; while a
    // restore runs, the collector waits for it to end.
    bool waitedForRestore = false;
    while (!maintenance::holdSharedLock(appFolder, &error)) {
        if (!waitedForRestore)
            say(error);
        waitedForRestore = true;
        QThread::msleep(500);
    }

    // The database as the desktop program opens it, created or upgraded
    // when needed, before anything is received.
    const data::DatabaseTarget target = data::databaseTarget(config);
    bool reportedOpenFailure = false;
    auto prepare = [&]() -> bool {
        try {
            auto db = data::openDatabase(target);
            data::UpgradeOptions options;
            options.versionWritten = [&](const std::string& v) { config.saveSysUpdatedVer(QString::fromStdString(v)); };
            data::PrepareDatabase(*db, options);
            return true;
        } catch (const std::exception& e) {
            // Said once, not at every try after a restore.
            if (!reportedOpenFailure) {
                const QString why = QString::fromUtf8(e.what());
                log->WriteLog(kLogType, QStringLiteral("实时采集服务无法打开数据库: ") + why);
                say(why);
            }
            reportedOpenFailure = true;
            return false;
        }
    };
    if (!prepare())
        return 3;
    auto open = [target] { return data::openDatabase(target); };

    std::unique_ptr<realtime::THMRealSvr> server;
    std::unique_ptr<realtime::DayRebuilder> rebuilder;

    realtime::CollectorStatus status;
    status.pid = QCoreApplication::applicationPid();
    status.port = port;
    status.started = QDateTime::currentDateTime();
    realtime::THMRealSvr::Counters before; // of the servers before a restore
    auto writeStatus = [&] {
        const auto c = server ? server->counters() : realtime::THMRealSvr::Counters{};
        status.listening = server && server->isListening();
        status.updated = QDateTime::currentDateTime();
        status.received = before.received + c.received;
        status.stored = before.stored + c.stored;
        status.ignored = before.ignored + c.ignored;
        status.refused = before.refused + c.refused;
        status.failedStores = before.failedStores + c.failedStores;
        status.waiting = server ? server->waitingPunches() : 0;
        status.connections = server ? server->connections() : 0;
        status.write(appFolder);
    };

    // Receiving: a server on the port and the rebuilder of the received
    // days, made at the start and again after a restore.
    auto startReceiving = [&]() -> bool {
        server = std::make_unique<realtime::THMRealSvr>(open);
        if (!listenAddress.isEmpty())
            server->setListenAddress(QHostAddress(listenAddress));
        rebuilder = std::make_unique<realtime::DayRebuilder>(open);
        rebuilder->setInterval(rebuildSecs * 1000);
        QObject::connect(server.get(), &realtime::THMRealSvr::punchReceived, [&](const realtime::ReceivedPunch& r) {
            status.recent << QStringLiteral("%1 %2 %3 %4 %5")
                                 .arg(r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                 .arg(r.machine)
                                 .arg(r.enrollNumber, 8, 10, QLatin1Char('0'))
                                 .arg(r.employee, r.address);
            while (status.recent.size() > kRecentPunches)
                status.recent.removeFirst();
        });
        QObject::connect(
            server.get(), &realtime::THMRealSvr::storeFailed, [&](const QString& why) { status.lastError = why; });
        QObject::connect(rebuilder.get(), &realtime::DayRebuilder::rebuilt,
            [&](int, int) { status.lastRebuild = QDateTime::currentDateTime(); });
        QObject::connect(
            rebuilder.get(), &realtime::DayRebuilder::failed, [&](const QString& why) { status.lastError = why; });

        // Punches that a collector killed earlier received are rebuilt first.
        rebuilder->start();
        if (server->open(port) != 1) {
            const QString why = server->portInUse()
                ? QStringLiteral("端口 %1 已被占用 (另一个实时采集程序在运行?)").arg(port)
                : QStringLiteral("打开端口%1失败! %2").arg(port).arg(server->errorString());
            log->WriteLog(kLogType, why);
            say(why);
            rebuilder->stop();
            return false;
        }
        return true;
    };
    // What arrived is stored and acknowledged, the received days rebuilt
    // once more; then the connections are closed.
    auto stopReceiving = [&] {
        if (!server)
            return;
        server->close(port);
        rebuilder->stop(true);
        status.lastRebuild = QDateTime::currentDateTime();
        const auto c = server->counters();
        before.received += c.received;
        before.stored += c.stored;
        before.ignored += c.ignored;
        before.refused += c.refused;
        before.failedStores += c.failedStores;
        server.reset();
        rebuilder.reset();
    };

    if (!startReceiving())
        return 1;
    writeStatus();
    std::printf("%d\n", port);
    std::fflush(stdout);

    // SIGTERM and SIGINT end the event loop through a pipe.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        say(QStringLiteral("socketpair failed"));
        return 1;
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        app.quit();
    });
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    QTimer statusTimer;
    QObject::connect(&statusTimer, &QTimer::timeout, writeStatus);
    statusTimer.start(1000);

    // A restore asks the programs that can to step aside. The collector
    // lets go of the database and the home folder's lock, waits for the
    // restore to end and receives again on the restored database (upgraded
    // first when it is older).
    bool aside = false;
    QTimer restoreWatch;
    QObject::connect(&restoreWatch, &QTimer::timeout, [&] {
        if (!aside) {
            if (!maintenance::restoreRequested(appFolder))
                return;
            log->WriteLog(kLogType, QStringLiteral("实时采集服务暂停: 正在恢复数据库"));
            stopReceiving();
            maintenance::releaseSharedLock(appFolder);
            aside = true;
            status.lastError = QStringLiteral("paused while the database is restored");
            writeStatus();
            return;
        }
        if (maintenance::restoreRequested(appFolder) || !maintenance::holdSharedLock(appFolder))
            return;
        if (!prepare() || !startReceiving()) {
            // Tried again at the next tick; the lock is given back meanwhile
            // so that a new restore is not kept out.
            server.reset();
            rebuilder.reset();
            maintenance::releaseSharedLock(appFolder);
            return;
        }
        aside = false;
        reportedOpenFailure = false;
        status.lastError.clear();
        log->WriteLog(kLogType, QStringLiteral("实时采集服务继续, 端口 %1").arg(port));
        writeStatus();
    });
    restoreWatch.start(250);

    log->WriteLog(kLogType, QStringLiteral("实时采集服务启动, 端口 %1").arg(port));
    app.exec();

    restoreWatch.stop();
    statusTimer.stop();
    stopReceiving();
    writeStatus();
    log->WriteLog(kLogType, QStringLiteral("实时采集服务停止"));
    return 0;
}
