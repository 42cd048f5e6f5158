#pragma once
// What every horalog-cli command shares: the home folder, its configuration,
// the operation log and the database connection, opened once per command.

#include "data/connection.h"
#include "data/database.h"
#include "data/upgrade.h"
#include "settings/appconfig.h"
#include "settings/filelog.h"

#include <QString>
#include <QStringList>

#include <map>

#include <memory>

namespace horalog::cli {

// Exit codes that scripts can rely on.
enum ExitCode {
    kExitOk = 0,
    kExitFailed = 1, // the work could not be done (details on stderr)
    kExitUsage = 2, // wrong command line
    kExitDatabase = 3, // the database cannot be opened or is not a Horalog database
    kExitCancelled = 4, // the operator cancelled; nothing was changed
    kExitPartial = 5, // done, but some records or days were rejected (see the operation log)
    kExitDevice = 6, // the device did not answer, or the collection was cut short
};

struct GlobalOptions {
    QString home; // --home DIR
    QStringList args; // what follows the command name
    bool help = false;
};

class CliHome {
public:
    explicit CliHome(const QString& homeOption);

    const QString& appFolder() const { return m_appFolder; }
    settings::AppConfig& config() { return m_config; }

    // Creates the home folder and its files when missing. Answers false with
    // a message on stderr when it cannot.
    bool ensureFolder();

    // Opens the database, creating or upgrading it as needed (the start-up
    // version check). Throws data::DbError; a connection failure is also
    // written to the operation log.
    data::Connection& database();
    // What PrepareDatabase did on open: "created", "upgraded" or "current".
    const std::string& preparation() const { return m_preparation; }
    // What the upgrade needs from the home folder: where the version is
    // noted (config.ini) and the language the leave types are named in.
    data::UpgradeOptions upgradeOptions();
    data::DatabaseTarget target() const { return data::databaseTarget(m_config); }
    // The operator named in every operation-log record from now on.
    void setOperator(const QString& name);

private:
    QString m_appFolder;
    settings::AppConfig m_config;
    std::unique_ptr<data::Connection> m_db;
    std::shared_ptr<settings::TFileLog> m_log;
    std::string m_preparation;
};

// The --key value options and --flag switches of one command.
struct CommandArgs {
    std::map<QString, QStringList> values; // a key may repeat (--time)
    QStringList flags;
    QStringList positional;
    QString error; // set when the command line is wrong

    bool has(const char* key) const { return values.count(QString::fromLatin1(key)) > 0; }
    QString get(const char* key) const; // the last value
    QStringList all(const char* key) const;
};
CommandArgs parseCommandArgs(const QStringList& args, const QStringList& withValue, const QStringList& flags = {});

// --operator, else the system user: the operator named in the logs.
QString operatorName(const CommandArgs& args);

void printError(const QString& text);
void printLine(const QString& text);

} // namespace horalog::cli
