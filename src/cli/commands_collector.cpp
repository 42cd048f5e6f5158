// horalog-cli collector status: what horalog-collector of this home folder
// has received, from the status file it keeps, and the days it has stored
// that still wait for their rebuild.
#include "commands.h"

#include "data/realtimetables.h"
#include "realtime/collectorstatus.h"

namespace horalog::cli {

namespace {

// The format of every timestamp that collector status prints.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Reads the collector's status file for the home folder and prints it, then counts the pending
// days from the database. It answers 0 only when the collector runs and 1 otherwise, or 3 when the
// database fails.
int runCollector(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(g.args, {});
    // Exactly one positional word, status, is accepted. No options are accepted at all, because
    // the value list is empty.
    if (!a.error.isEmpty() || a.positional != QStringList{QStringLiteral("status")}) {
        printError(a.error.isEmpty() ? QStringLiteral("collector status") : a.error);
        return kExitUsage;
    }
    CliHome home(g.home);
    realtime::CollectorStatus s;
    const bool known = s.read(home.appFolder());
    // running is true only when the file could be read and its running() check also passes. An
    // unreadable file therefore counts as not running.
    const bool running = known && s.running();
    if (!known) {
        printLine(QStringLiteral("collector: never started in %1").arg(home.appFolder()));
    } else {
        // When the collector is not running, the port shown is the one recorded last. The pid and
        // listening state are left out.
        printLine(QStringLiteral("collector: %1")
                      .arg(running ? (s.listening
                                   ? QStringLiteral("running, listening on port %1 (pid %2)").arg(s.port).arg(s.pid)
                                   : QStringLiteral("running, not listening (pid %1)").arg(s.pid))
                                   : QStringLiteral("not running (last on port %1)").arg(s.port)));
        printLine(QStringLiteral("started: %1").arg(s.started.toString(kTimeFormat)));
        printLine(QStringLiteral("updated: %1").arg(s.updated.toString(kTimeFormat)));
        printLine(QStringLiteral("received: %1").arg(s.received));
        printLine(QStringLiteral("stored: %1").arg(s.stored));
        // The repeated count is derived, not read: 120 received with 115 stored prints 5.
        printLine(QStringLiteral("repeated: %1").arg(s.received - s.stored));
        printLine(QStringLiteral("ignored: %1").arg(s.ignored));
        printLine(QStringLiteral("refused connections: %1").arg(s.refused));
        printLine(QStringLiteral("failed stores: %1").arg(s.failedStores));
        printLine(QStringLiteral("waiting to be stored: %1").arg(s.waiting));
        printLine(QStringLiteral("devices connected: %1").arg(s.connections));
        // An invalid lastRebuild timestamp prints "none" instead of an empty field.
        printLine(QStringLiteral("last rebuild: %1")
                      .arg(s.lastRebuild.isValid() ? s.lastRebuild.toString(kTimeFormat) : QStringLiteral("none")));
        if (!s.lastError.isEmpty())
            printLine(QStringLiteral("last error: %1").arg(s.lastError));
        for (const QString& r : s.recent)
            printLine(QStringLiteral("punch: %1").arg(r));
    }
    // The days received and not yet consolidated, from the database.
    try {
        // The home folder is created only here, after the status has been printed. If it cannot be
        // made, the pending count is skipped and the exit code depends on running alone.
        if (home.ensureFolder()) {
            const auto days = data::pendingDays(home.database());
            printLine(QStringLiteral("days waiting for their rebuild: %1").arg(days.size()));
        }
    } catch (const data::DbError& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitDatabase;
    }
    // The exit code reports the collector's state, not whether this command itself succeeded.
    return running ? kExitOk : kExitFailed;
}

} // namespace

std::vector<Command> collectorCommands()
{
    return {{QStringLiteral("collector"), QStringLiteral("status of horalog-collector"),
        QStringLiteral("Usage: horalog-cli collector status\n\n"
                       "Shows whether horalog-collector runs for this home folder and on which port, what it has\n"
                       "received (punches stored, repeated, ignored, refused connections, failed stores, the latest\n"
                       "punches) and how many received days wait for their rebuild.\n"
                       "Exit code 0 when it runs, 1 when it does not."),
        runCollector}};
}

} // namespace horalog::cli
