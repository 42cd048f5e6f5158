// Data maintenance from the command line: backup, restore, compaction,
// purge of history, system initialisation and the factory rules.
#include "commands.h"

#include "maintenance/maintenance.h"
#include "settings/filelog.h"

#include <QDate>
#include <QFileInfo>

namespace horalog::cli {

namespace {

// The home folder made ready and the operator named in the log; false with
// the message printed when the command line or the folder is wrong.
bool prepare(CliHome& home, const CommandArgs& a)
{
    // A parse error is reported before the home folder is touched. Callers see a non-empty a.error
    // and answer kExitUsage; a false return with an empty error, the folder case, becomes
    // kExitFailed.
    if (!a.error.isEmpty()) {
        printError(a.error);
        return false;
    }
    // Nothing is printed here when the folder is not ready; prepare just answers false.
    if (!home.ensureFolder())
        return false;
    // The operator is set before any maintenance step runs, so whatever the command logs
    // afterwards carries the name operatorName takes from the arguments.
    home.setOperator(operatorName(a));
    return true;
}

void logResult(const maintenance::Result& r)
{
    // Whatever its status, every result goes to the file log under one fixed category, with
    // fullText rather than the shorter message.
    settings::logger()->WriteLog(QStringLiteral("数据维护"), r.fullText());
}

// Prints the result where it belongs and answers the exit code.
int finish(const maintenance::Result& r)
{
    // Logging comes before the switch so each result is written to the log once, including those
    // that leave through the shared tail.
    logResult(r);
    switch (r.status) {
    case maintenance::Status::Done:
        printLine(r.message);
        // A result with no rows prints only its message; a purge that deleted 120 rows adds "Rows
        // deleted: 120".
        if (r.rows > 0)
            printLine(QStringLiteral("Rows deleted: %1").arg(r.rows));
        return kExitOk;
    // An existing target is a failure, not a usage error. The hint names --force, the flag
    // runBackup turns into Overwrite::Replace.
    case maintenance::Status::TargetExists:
        printError(r.message + QStringLiteral("\nThe file was left as it is; --force replaces it."));
        return kExitFailed;
    // Busy is the only status answered with kExitDatabase, so a script can tell it apart from the
    // kExitFailed of the other failures.
    case maintenance::Status::Busy:
        printError(r.fullText());
        return kExitDatabase;
    // Refused and Failed leave the switch for the shared tail below, as would any status the
    // switch does not name.
    case maintenance::Status::Refused:
    case maintenance::Status::Failed:
        break;
    }
    printError(r.fullText());
    return kExitFailed;
}

int runBackup(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(g.args, {QStringLiteral("operator")}, {QStringLiteral("force")});
    CliHome home(g.home);
    // The exit code tells the two prepare failures apart: a parse error is kExitUsage, a folder
    // failure kExitFailed.
    if (!prepare(home, a))
        return a.error.isEmpty() ? kExitFailed : kExitUsage;
    // FILE is optional, so zero positional arguments are accepted, while two or more are a usage
    // error.
    if (a.positional.size() > 1) {
        printError(QStringLiteral("backup takes at most one file"));
        return kExitUsage;
    }
    const maintenance::Site site = maintenance::Site::of(home.config());
    // Without FILE, manualBackupName chooses the name from the site described by the home
    // configuration.
    const QString file = a.positional.isEmpty() ? maintenance::manualBackupName(site) : a.positional.front();
    // Only --force selects Overwrite::Replace; without it Overwrite::Refuse is handed to
    // backupDatabase.
    const auto overwrite
        = a.flags.contains(QStringLiteral("force")) ? maintenance::Overwrite::Replace : maintenance::Overwrite::Refuse;
    return finish(maintenance::backupDatabase(site, file, overwrite));
}

int runRestore(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(g.args, {QStringLiteral("operator")});
    CliHome home(g.home);
    if (!prepare(home, a))
        return a.error.isEmpty() ? kExitFailed : kExitUsage;
    // Unlike backup, restore has no default file: exactly one positional argument is required.
    if (a.positional.size() != 1) {
        printError(QStringLiteral("restore needs the backup file"));
        return kExitUsage;
    }
    const maintenance::Site site = maintenance::Site::of(home.config());
    const maintenance::Result r = maintenance::restoreDatabase(site, a.positional.front());
    // finish logs and prints the restore result. The opening step below runs only when finish
    // returned kExitOk, so a refused or failed restore never opens the database here.
    const int code = finish(r);
    if (code != kExitOk)
        return code;
    // A backup of an older version is brought up to this one now.
    try {
        // The returned connection is not used; the call opens and prepares the restored database,
        // and preparation() is read afterwards to report what that open did.
        home.database();
        if (home.preparation() == "upgraded")
            printLine(QStringLiteral("Upgraded the restored database to version %1.")
                          .arg(QString::fromLatin1(data::programVersion())));
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
    return kExitOk;
}

int runCompact(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(g.args, {QStringLiteral("operator")});
    CliHome home(g.home);
    if (!prepare(home, a))
        return a.error.isEmpty() ? kExitFailed : kExitUsage;
    // Compaction works from the site alone; unlike purge and initialise it opens no connection
    // through home first.
    return finish(maintenance::compactDatabase(maintenance::Site::of(home.config())));
}

int runPurge(GlobalOptions& g)
{
    const CommandArgs a
        = parseCommandArgs(g.args, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("operator")},
            {QStringLiteral("punches"), QStringLiteral("daily")});
    CliHome home(g.home);
    if (!prepare(home, a))
        return a.error.isEmpty() ? kExitFailed : kExitUsage;
    const bool punches = a.flags.contains(QStringLiteral("punches"));
    const bool daily = a.flags.contains(QStringLiteral("daily"));
    // Equal flags mean both or neither were given, so "purge --punches --daily" and a bare purge
    // are both rejected.
    if (punches == daily) {
        printError(QStringLiteral("purge needs exactly one of --punches and --daily"));
        return kExitUsage;
    }
    // A missing option reads as an empty string and, like text such as 2024-02-30, gives an
    // invalid QDate; either date being invalid is a usage error.
    const QDate from = QDate::fromString(a.get("from"), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(a.get("to"), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid() || !to.isValid()) {
        printError(QStringLiteral("purge needs --from and --to as YYYY-MM-DD"));
        return kExitUsage;
    }
    try {
        // The connection is opened inside the try, so a failure to open is answered with
        // kExitDatabase like any DbError from the purge itself.
        data::Connection& db = home.database();
        // The flag check above guarantees exactly one of the two was given, so punches alone
        // decides between Punches and DailyResults.
        return finish(maintenance::purgeHistory(maintenance::Site::of(home.config()), db,
            punches ? maintenance::PurgeData::Punches : maintenance::PurgeData::DailyResults, from, to));
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
}

int runInitialise(GlobalOptions& g)
{
    // --confirm is among the value options, not the flags, so the confirmation arrives as text for
    // the check below.
    const CommandArgs a = parseCommandArgs(g.args, {QStringLiteral("confirm"), QStringLiteral("operator")});
    CliHome home(g.home);
    if (!prepare(home, a))
        return a.error.isEmpty() ? kExitFailed : kExitUsage;
    // Anything but OK (in any letter case) leaves everything as it is.
    if (!maintenance::initialisationConfirmed(a.get("confirm"))) {
        printError(QStringLiteral("Not confirmed: nothing was changed. Type --confirm OK to empty the database."));
        return kExitCancelled;
    }
    try {
        data::Connection& db = home.database();
        // The confirmation text is also handed on to initialiseSystem, not only checked here.
        return finish(maintenance::initialiseSystem(maintenance::Site::of(home.config()), db, a.get("confirm")));
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
}

int runFactoryRules(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(g.args, {QStringLiteral("operator")});
    CliHome home(g.home);
    if (!prepare(home, a))
        return a.error.isEmpty() ? kExitFailed : kExitUsage;
    try {
        data::Connection& db = home.database();
        // versionWritten saves the version string it is called with into the home configuration
        // through saveSysUpdatedVer. The lambda holds home by reference, which stays valid because
        // restoreFactoryRules returns before runFactoryRules does.
        data::UpgradeOptions options;
        options.versionWritten
            = [&home](const std::string& v) { home.config().saveSysUpdatedVer(QString::fromStdString(v)); };
        return finish(maintenance::restoreFactoryRules(db, options));
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
}

} // namespace

std::vector<Command> maintenanceCommands()
{
    // Each entry holds the command name, its one-line summary, its full help text and the function
    // that runs it.
    return {
        {QStringLiteral("backup"), QStringLiteral("back the database up (DbBak/Data.YYYYMMDDHHMM)"),
            QStringLiteral("horalog-cli [--home DIR] backup [FILE] [--force]\n\n"
                           "Writes a consistent copy of the database, also while other programs work on it:\n"
                           "the SQLite file through SQLite's online backup, a PostgreSQL database with\n"
                           "pg_dump -Fc. Without FILE the copy goes to the home folder's\n"
                           "DbBak/Data.YYYYMMDDHHMM.db (.bak for PostgreSQL). The copy is written under a\n"
                           "temporary name and renamed when complete. An existing FILE is left alone\n"
                           "unless --force is given."),
            runBackup},
        {QStringLiteral("restore"), QStringLiteral("replace the database with a backup"),
            QStringLiteral("horalog-cli [--home DIR] restore FILE\n\n"
                           "Checks that FILE is a Horalog database of this or an older version (SQLite:\n"
                           "integrity_check and VerRecord; PostgreSQL: a pg_dump archive that reads to its\n"
                           "end), backs the current database up to DbBak/BeforeRestore.<time>, then puts\n"
                           "the backup in place in one step (SQLite: rename; PostgreSQL: pg_restore in one\n"
                           "transaction after ending the database's other sessions). An older backup is\n"
                           "upgraded. Refused while other Horalog programs run on this home folder. When\n"
                           "anything fails the current database stays as it was."),
            runRestore},
        {QStringLiteral("compact"), QStringLiteral("give the space of deleted rows back (VACUUM)"),
            QStringLiteral("horalog-cli [--home DIR] compact\n\n"
                           "SQLite: VACUUM and a truncating checkpoint, the file shrinks. PostgreSQL:\n"
                           "VACUUM (FULL, ANALYZE). A failure leaves the data as they were."),
            runCompact},
        {QStringLiteral("purge"), QStringLiteral("delete punches or daily results of a date range"),
            QStringLiteral("horalog-cli [--home DIR] purge --punches|--daily --from YYYY-MM-DD --to YYYY-MM-DD\n\n"
                           "--punches deletes the punches (ONETIM) and their day punches (MULTIM) dated\n"
                           "from..to inclusive, --daily the daily results (DAYREP). An automatic backup\n"
                           "(DbBak/BeforePurge.<time>) is made first."),
            runPurge},
        {QStringLiteral("initialise"), QStringLiteral("empty the database (系统初始化)"),
            QStringLiteral("horalog-cli [--home DIR] initialise --confirm OK\n\n"
                           "Deletes every shift, section, weekly schedule, fingerprint, company, daily and\n"
                           "monthly result, department, employee, holiday, leave, remark, punch, schedule\n"
                           "and device. Users, periods, rules, statistic items, codes and statements stay.\n"
                           "Only with --confirm OK (any letter case); anything else changes nothing (exit\n"
                           "code 4). An automatic backup (DbBak/BeforeInitialise.<time>) is made first."),
            runInitialise},
        {QStringLiteral("factory-rules"), QStringLiteral("put rule 001 and the statistic items back (恢复出厂设置)"),
            QStringLiteral("horalog-cli [--home DIR] factory-rules\n\n"
                           "Runs the upgrade, then puts attendance rule 001, the statistic items and shift\n"
                           "001 back to their delivered settings."),
            runFactoryRules},
    };
}

} // namespace horalog::cli
