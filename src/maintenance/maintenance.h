#pragma once
// Data maintenance: the operations that act on the database as a whole —
// system initialisation, backup, restore, compaction, purging of history and
// the factory rules — for the maintenance window, the backup on exit and
// horalog-cli. Nothing here shows a window or asks a question: every
// operation answers a Result whose message the caller shows.
//
// The rules every operation keeps:
//   - A backup is written under a temporary name beside its target and
//     renamed into place only once it is complete; a failed or interrupted
//     backup leaves the target as it was (absent, or the previous copy).
//   - An existing backup file is replaced only when the caller says so
//     (Overwrite::Replace); the backup on exit always replaces its
//     month-named file.
//   - Initialisation, restore and purge make an automatic backup first and
//     name it in the result; when that backup fails they do nothing.
//   - A restore takes only a valid Horalog database of this or an older
//     version; a refused or failed restore leaves the current database as it
//     was and says so. The caller closes its connections before a restore
//     and opens them again afterwards (an older database is then upgraded).
//   - A restore needs the database to itself: it takes the home folder's
//     program lock exclusively (programlock.h) and is refused while another
//     Horalog program holds it.
//   - A failed or interrupted compaction leaves the data as it was.
//
// SQLite: the file data.db of the home folder; copies through SQLite's online
// backup. PostgreSQL: pg_dump and pg_restore, run as processes with an
// argument list; the password only ever comes from libpq's password file.
// Backups live in the home folder's DbBak/.

#include "data/connection.h"
#include "data/database.h"
#include "data/upgrade.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace horalog::settings {
class AppConfig;
}

namespace horalog::maintenance {

// The database the operations act on and the home folder it belongs to.
struct Site {
    QString appFolder; // ends in "/"
    data::DatabaseTarget target;
    // How long a restore waits for the programs that step aside for it
    // (the collector) to let go of the home folder.
    int stepAsideWaitMs = 20000;

    // The session's database as sys.ini names it; alternate: the database of
    // a login with the universal password.
    static Site of(const settings::AppConfig& config, bool alternate = false);
    bool isSqlite() const { return target.kind == data::DbKind::Sqlite; }
    QString backupFolder() const { return appFolder + QStringLiteral("DbBak/"); }
    // ".db" (SQLite file) or ".bak" (PostgreSQL archive).
    QString backupSuffix() const;
};

enum class Status {
    Done,
    Refused, // a check said no (wrong confirmation, bad file, bad dates); nothing changed
    Failed, // the work could not be done; the data are as they were
    TargetExists, // the backup file exists; call again with Overwrite::Replace to replace it
    Busy, // other Horalog programs use the database
};

struct Result {
    Status status = Status::Failed;
    QString message; // what the operator reads, in the program's language
    QString detail; // the database's or the tool's own words
    QString file; // the backup written, or the file restored from
    QString safetyBackup; // the automatic backup made first
    qint64 rows = 0; // rows removed by a purge or an initialisation

    bool ok() const { return status == Status::Done; }
    // message, and detail on a line of its own when there is one.
    QString fullText() const;
};

// What a long operation tells its caller while it runs, and how the caller
// stops it. Both may be empty. Called on the thread the operation runs on.
struct Progress {
    std::function<void(const QString& step)> step;
    // Checked between steps and while a tool runs; an operation stopped this
    // way answers Failed with the data as they were.
    std::function<bool()> cancelled;
};

enum class Overwrite { Refuse, Replace };

// ---- names

// The backup that "数据备份" makes without a chosen file:
// DbBak/Data.YYYYMMDDHHMM + suffix (minutes after the hour).
QString manualBackupName(const Site& site, const QDateTime& now = QDateTime::currentDateTime());
// The backup on exit: DbBak/yyyymm + suffix; the same name all month.
QString exitBackupName(const Site& site, const QDate& today = QDate::currentDate());
// A chosen file name with the suffix appended when it lacks it.
QString withBackupSuffix(const Site& site, const QString& chosen);

// The backup a destructive operation makes first:
// DbBak/Before<operation>.yyyyMMddHHmmss + suffix, "-2", "-3" ... appended
// when that name is taken.
QString automaticBackupName(const Site& site, const QString& operation);

// ---- backup and restore

Result backupDatabase(const Site& site, const QString& file, Overwrite overwrite, const Progress& progress = {});

// The automatic backup before `operation` ("Initialise", "Purge", "Restore").
Result automaticBackup(const Site& site, const QString& operation, const Progress& progress = {});

// The backup of the closing main window: the month-named file, replaced
// once a complete new copy exists. Makes DbBak when missing.
Result backupOnExit(const Site& site, const QDate& today = QDate::currentDate());

// Whether a file is a backup this program may restore: a readable Horalog
// database of this or an older version. Done, or Refused with the reason.
// version: the backup's program version, when it could be read.
Result checkBackupFile(
    const Site& site, const QString& file, QString* version = nullptr, const Progress& progress = {});

// Replaces the database with the backup. The caller has closed every
// connection of its own to the database.
Result restoreDatabase(const Site& site, const QString& file, const Progress& progress = {});

// ---- work on the open database

// Gives the space of deleted rows back (VACUUM). Runs on its own connection
// to the site's database.
Result compactDatabase(const Site& site, const Progress& progress = {});

// The confirmation of "系统初始化": the typed text upper-cased is "OK".
bool initialisationConfirmed(const QString& typed);

// Empties the business tables (stored statement 82 over each), keeping users,
// periods, rules, statistic items, codes, statements and the version. Only
// when `confirmation` is accepted; an automatic backup first.
Result initialiseSystem(
    const Site& site, data::Connection& db, const QString& confirmation, const Progress& progress = {});

// What "清除历史数据" removes: the combo's index.
enum class PurgeData {
    Punches = 0, // ONETIM and their consolidated MULTIM rows
    DailyResults = 1, // DAYREP
};
// Deletes the rows dated from..to inclusive (stored statement 83), in one
// transaction; an automatic backup first. from after to is refused.
Result purgeHistory(const Site& site, data::Connection& db, PurgeData what, const QDate& from, const QDate& to,
    const Progress& progress = {});

// "恢复出厂设置": the upgrade, then rule "001", the statistic items and
// shift "001" back to their delivered settings, names in the operator's
// language.
Result restoreFactoryRules(data::Connection& db, const data::UpgradeOptions& upgrade = {});

// Compares two program versions number by number ("8.0.1.79" < "8.0.1.100").
// Answers -1, 0 or 1; false in *valid when either is not such a version.
int compareVersions(const QString& a, const QString& b, bool* valid = nullptr);

} // namespace horalog::maintenance
