#pragma once
// The SQLite database file as a whole: a consistent copy of it while it is in
// use, a check of a file that is meant to replace it, and folding its
// write-ahead log into the file before the file is swapped. Each works on a
// path with a short-lived handle of its own, never on a connection of the
// program.

#include <string>
#include <vector>

namespace horalog::data {

// Copies the database at `source` into the new file `target` through SQLite's
// online backup: the copy is one consistent state of the database, also while
// other connections write to it. The copy is a single file (no -wal beside
// it) and is on disk when this returns. `target` must not exist; on failure
// it is removed again. Throws DbError.
void sqliteCopyDatabase(const std::string& source, const std::string& target);

// What a candidate for a restore holds.
struct SqliteFileCheck {
    bool sqliteHeader = false; // it begins as an SQLite database does
    bool readable = false; // SQLite could open and read it
    std::string error; // why not
    std::string integrity; // "ok", or the first problems integrity_check found
    bool hasVersionTable = false; // table VerRecord exists
    std::string version; // trimmed Ver of VerRecord, empty when it has no row
    std::vector<std::string> missingTables; // attendance tables it lacks
};

// Opens the file read-only and checks it: integrity_check, VerRecord and the
// attendance tables. Never changes the file; never throws.
SqliteFileCheck sqliteCheckFile(const std::string& path);

// Folds the write-ahead log into the database file and switches the file to
// a rollback journal, so that the file alone holds the whole database and can
// be replaced by a rename. Only while no other connection has it open (a
// connection opened later turns the log on again). Throws DbError; the
// database is unchanged then.
void sqliteFoldLog(const std::string& path);

// The files SQLite keeps beside a database file: path + "-wal", "-shm",
// "-journal".
std::vector<std::string> sqliteSideFiles(const std::string& path);

} // namespace horalog::data
