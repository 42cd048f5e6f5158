#pragma once
// Opening the database of a home folder as sys.ini's DbKind says: the SQLite
// file data.db in the home folder ("1") or a PostgreSQL database ("2"). The
// shared connection of the windows and the batch connections of the jobs are
// opened the same way, one per thread.

#include "data/connection.h"

#include <QString>

#include <memory>
#include <string>

namespace horalog::settings {
class AppConfig;
}

namespace horalog::data {

struct DatabaseTarget {
    DbKind kind = DbKind::Sqlite;
    std::string sqlitePath; // kind Sqlite
    std::string conninfo; // kind Postgres: libpq connection string, no password
    std::string describe() const; // for messages: the file or the server, never a secret
};

// What sys.ini asks for. alternate: the login used the universal password, so
// the alternate database (FDATA) is meant.
DatabaseTarget databaseTarget(const settings::AppConfig& config, bool alternate = false);

// Opens (and for SQLite creates the file of) the target. Throws DbError whose
// text begins with "数据库连接失败!" when it cannot.
std::unique_ptr<Connection> openDatabase(const DatabaseTarget& target);

// The SQLite database file of a home folder.
constexpr const char* kSqliteFileName = "data.db";

} // namespace horalog::data
