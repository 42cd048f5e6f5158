/*
 * Turns sys.ini's login settings into a DatabaseTarget and opens a connection for it. DB "2"
 * selects PostgreSQL with the config's connection string; any other value selects the SQLite file
 * in the application folder. The alternate flag switches to the config's alternate connection
 * string or alternate data file.
 */
#include "database.h"

#include "settings/appconfig.h"

#include <QDir>

namespace horalog::data {

std::string DatabaseTarget::describe() const
{
    if (kind == DbKind::Sqlite)
        return "SQLite " + sqlitePath;
    // Only the keys that say where: host, port, user, database.
    return "PostgreSQL " + conninfo;
}

DatabaseTarget databaseTarget(const settings::AppConfig& config, bool alternate)
{
    DatabaseTarget t;
    const settings::LoginSettings login = config.readLoginSettings();
    // Trimmed, so " 2" also selects PostgreSQL; an empty or unknown value falls to SQLite.
    if (login.DB.trimmed() == QLatin1String("2")) {
        t.kind = DbKind::Postgres;
        t.conninfo = config.pgConnection().connectionString(alternate).toStdString();
    } else {
        t.kind = DbKind::Sqlite;
        t.sqlitePath = alternate
            ? config.alternateDataFile().toStdString()
            : QDir(config.appFolder()).filePath(QString::fromLatin1(kSqliteFileName)).toStdString();
    }
    return t;
}

std::unique_ptr<Connection> openDatabase(const DatabaseTarget& target)
{
    if (target.kind == DbKind::Postgres)
        return openPostgres(target.conninfo);
    // Passes create as true, so a missing file is created.
    return openSqlite(target.sqlitePath, true);
}

} // namespace horalog::data
