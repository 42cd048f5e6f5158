/*
 * Implements the init, upgrade and info commands. Each first prepares the home folder and opens
 * its database through CliHome. Opening the database already creates or upgrades it, so init only
 * reports what preparation() says happened. upgrade runs the upgrade routine explicitly only when
 * the open found the database current. A folder that cannot be prepared gives exit code 1, and a
 * database error gives exit code 3.
 */
#include "commands.h"

#include "data/jobtables.h"
#include "data/upgrade.h"

namespace horalog::cli {

namespace {

int runInit(GlobalOptions& g)
{
    CliHome home(g.home);
    // ensureFolder comes first: it prints its own failure message and installs the operation log.
    if (!home.ensureFolder())
        return kExitFailed;
    try {
        // The call is made for its side effect. Opening prepares the database and records
        // "created", "upgraded" or "current".
        home.database();
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
    const std::string& what = home.preparation();
    // Any answer other than "created" or "upgraded" is reported as up to date.
    if (what == "created")
        printLine(QStringLiteral("Created %1 with its delivered content.")
                      .arg(QString::fromStdString(home.target().describe())));
    else if (what == "upgraded")
        printLine(
            QStringLiteral("Upgraded %1 to version %2.")
                .arg(QString::fromStdString(home.target().describe()), QString::fromLatin1(data::programVersion())));
    else
        printLine(QStringLiteral("%1 is up to date.").arg(QString::fromStdString(home.target().describe())));
    printLine(QStringLiteral("Home folder: %1").arg(home.appFolder()));
    return kExitOk;
}

int runUpgrade(GlobalOptions& g)
{
    CliHome home(g.home);
    if (!home.ensureFolder())
        return kExitFailed;
    try {
        data::Connection& db = home.database();
        // Only a database that the open found current gets an explicit RunUpgrade. A database that
        // was just created or upgraded is left as the open made it.
        if (home.preparation() == "current")
            data::RunUpgrade(db, home.upgradeOptions());
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
    // The same fixed success message is printed on every path that reaches this line.
    printLine(QStringLiteral("系统升级成功"));
    return kExitOk;
}

int runInfo(GlobalOptions& g)
{
    CliHome home(g.home);
    if (!home.ensureFolder())
        return kExitFailed;
    try {
        data::Connection& db = home.database();
        printLine(QStringLiteral("Horalog %1").arg(QString::fromLatin1(data::programVersion())));
        printLine(QStringLiteral("Home folder: %1").arg(home.appFolder()));
        // The database kind is printed as 1 for SQLite and 2 for any other kind, matching the
        // numbers in the help text.
        printLine(QStringLiteral("Database kind: %1 (%2)")
                      .arg(db.kind() == data::DbKind::Sqlite ? QStringLiteral("1") : QStringLiteral("2"),
                          QString::fromStdString(home.target().describe())));
        printLine(QStringLiteral("Database version: %1").arg(QString::fromStdString(data::databaseVersion(db))));
        // A failing row count aborts the listing with exit code 3, after the lines already
        // printed.
        for (const char* table :
            {"USERS", "DEPT", "EMPLOYEE", "CLASS", "RULE", "DEVICE", "ONETIM", "MULTIM", "DAYREP", "LEAVE"})
            printLine(QStringLiteral("  %1 %2").arg(QString::fromLatin1(table), -10).arg(data::rowCount(db, table)));
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
    return kExitOk;
}

} // namespace

// Each entry gives the command name, its one-line synopsis, its full help text and the function
// that runs it.
std::vector<Command> databaseCommands()
{
    return {
        {QStringLiteral("init"), QStringLiteral("create or upgrade the home folder and its database"),
            QStringLiteral("horalog-cli [--home DIR] init\n\n"
                           "Creates the home folder with its configuration files and, when the database\n"
                           "holds no Horalog tables, the database with its delivered content. An existing\n"
                           "database of an older version is upgraded; a current one is left as it is.\n"
                           "Running it again changes nothing."),
            runInit},
        {QStringLiteral("upgrade"), QStringLiteral("run the schema upgrade on the database"),
            QStringLiteral("horalog-cli [--home DIR] upgrade\n\n"
                           "Runs the upgrade routine (also on a current database) and prints 系统升级成功.\n"
                           "Every step only adds what is missing: running it twice changes nothing."),
            runUpgrade},
        {QStringLiteral("info"), QStringLiteral("show the version, the database kind and row counts"),
            QStringLiteral("horalog-cli [--home DIR] info\n\n"
                           "Prints the program version, the home folder, the database kind (1 SQLite,\n"
                           "2 PostgreSQL) with its file or server, the database version and the number of\n"
                           "rows of the main tables."),
            runInfo},
    };
}

} // namespace horalog::cli
