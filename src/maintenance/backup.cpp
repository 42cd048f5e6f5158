// Backup, backup on exit and restore, for the SQLite file and the PostgreSQL
// server database.
#include "maintenance/files.h"
#include "maintenance/maintenance.h"
#include "maintenance/pgtools.h"
#include "maintenance/programlock.h"

#include "data/maintenancetables.h"
#include "data/sqlitefile.h"
#include "settings/appconfig.h"
#include "texts/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace horalog::maintenance {

namespace {

QString t(const char* key)
{
    // Texts are fetched by Latin-1 key through texts::gloRs, so messages follow the configured
    // language.
    return texts::gloRs(QString::fromLatin1(key));
}

QString joined(const char* a, const char* b)
{
    // Joins two keyed texts with texts::joinTexts, e.g. the title built from "DbBackup2" and
    // "Failure".
    return texts::joinTexts(t(a), t(b));
}

void step(const Progress& p, const QString& what)
{
    // Both Progress callbacks are optional; an empty step callback is skipped.
    if (p.step)
        p.step(what);
}

bool stopped(const Progress& p)
{
    // Without a cancelled callback the job never counts as stopped.
    return p.cancelled && p.cancelled();
}

QString absolute(const QString& file)
{
    return QFileInfo(file).absoluteFilePath();
}

Result failed(const QString& message, const QString& detail = {})
{
    Result r;
    r.status = Status::Failed;
    r.message = message;
    r.detail = detail;
    return r;
}

// Writes the backup under its part name, then puts it in place.
Result writeBackup(const Site& site, const QString& target, Overwrite overwrite, const Progress& progress)
{
    const QString title = joined("DbBackup2", "Failure");
    // An empty target is refused before any folder is created or file touched.
    if (target.isEmpty())
        return failed(title, QStringLiteral("no file name"));
    const QString file = absolute(target);
    const QString folder = QFileInfo(file).absolutePath();
    // mkpath creates any missing parents and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return failed(title, QStringLiteral("cannot create the folder %1").arg(folder));
    // Under Refuse an existing target is reported as TargetExists before any copying; the move
    // below checks again, as the file can appear during the copy.
    if (overwrite == Overwrite::Refuse && QFileInfo::exists(file)) {
        Result r;
        r.status = Status::TargetExists;
        r.file = file;
        r.message = t("BackupFileExists") + QStringLiteral("\n") + file;
        return r;
    }
    // Leftover parts of this target are removed first, then the part file itself, so the copy
    // starts with no file under that name.
    files::removeStaleParts(file);
    const QString part = files::partName(file);
    files::removeFile(part);
    step(progress, texts::joinTexts(t("Doing"), t("DbBackup2")));
    if (site.isSqlite()) {
        try {
            // The SQLite database is copied straight into the part file; a DbError becomes a
            // failed result.
            data::sqliteCopyDatabase(site.target.sqlitePath, part.toStdString());
        } catch (const data::DbError& e) {
            return failed(title, QString::fromStdString(e.message()));
        }
    } else {
        // For PostgreSQL pg_dump writes the part file; on a failed run the part is removed.
        const pg::ToolRun run = pg::dump(site.target.conninfo, part, progress);
        if (!run.ok()) {
            files::removeFile(part);
            return failed(title, run.problem(QStringLiteral("pg_dump")));
        }
        // A dump that its own reader cannot list is not a backup.
        const pg::ArchiveContents contents = pg::listArchive(part, progress);
        if (!contents.readable) {
            files::removeFile(part);
            return failed(title, contents.error);
        }
    }
    // Cancelling is checked once the copy ends; the part is removed, so a cancelled backup leaves
    // no file.
    if (stopped(progress)) {
        files::removeFile(part);
        return failed(title, QStringLiteral("stopped"));
    }
    bool exists = false;
    QString error;
    // Only Overwrite::Replace lets the move replace a file. When the move reports the target
    // exists, the result is TargetExists, as in the first check, and automaticBackup retries on
    // that status under a new name.
    if (!files::moveIntoPlace(part, file, overwrite == Overwrite::Replace, &exists, &error)) {
        files::removeFile(part);
        if (exists) {
            Result r;
            r.status = Status::TargetExists;
            r.file = file;
            r.message = t("BackupFileExists") + QStringLiteral("\n") + file;
            return r;
        }
        return failed(title, error);
    }
    Result r;
    r.status = Status::Done;
    r.file = file;
    r.message = joined("DbBackup2", "Success") + QStringLiteral("\n") + t("BackupFile") + QStringLiteral(": ") + file;
    return r;
}

} // namespace

// ---- Site, Result, names

Site Site::of(const settings::AppConfig& config, bool alternate)
{
    Site s;
    s.appFolder = config.appFolder();
    // A trailing slash lets file names be appended to appFolder directly.
    if (!s.appFolder.endsWith(QLatin1Char('/')))
        s.appFolder += QLatin1Char('/');
    s.target = data::databaseTarget(config, alternate);
    return s;
}

QString Site::backupSuffix() const
{
    // SQLite backups end in .db, PostgreSQL dumps in .bak.
    return isSqlite() ? QStringLiteral(".db") : QStringLiteral(".bak");
}

QString Result::fullText() const
{
    // The detail goes on its own line only when there is one.
    if (detail.isEmpty())
        return message;
    return message + QStringLiteral("\n") + detail;
}

QString manualBackupName(const Site& site, const QDateTime& now)
{
    // The stamp has minute precision, so two manual backups in the same minute get the same name
    // and the Overwrite choice decides.
    return site.backupFolder() + QStringLiteral("Data.") + now.toString(QStringLiteral("yyyyMMddHHmm"))
        + site.backupSuffix();
}

QString exitBackupName(const Site& site, const QDate& today)
{
    // One name per month (yyyyMM); backupOnExit replaces it, so each exit overwrites that month's
    // file.
    return site.backupFolder() + today.toString(QStringLiteral("yyyyMM")) + site.backupSuffix();
}

QString withBackupSuffix(const Site& site, const QString& chosen)
{
    // The suffix is compared case-insensitively: for SQLite "x.DB" is kept and "x" becomes "x.db".
    // An empty name is returned empty so writeBackup's empty-name refusal applies.
    if (chosen.isEmpty() || chosen.endsWith(site.backupSuffix(), Qt::CaseInsensitive))
        return chosen;
    return chosen + site.backupSuffix();
}

int compareVersions(const QString& a, const QString& b, bool* valid)
{
    // Splits on dots into numbers; a part that is not a number counts as 0 (QString::toLongLong
    // gives 0 on failure) and marks the version invalid, as does an empty string.
    auto parts = [](const QString& v, bool* ok) {
        QList<qint64> out;
        *ok = !v.trimmed().isEmpty();
        for (const QString& p : v.trimmed().split(QLatin1Char('.'))) {
            bool isNumber = false;
            out << p.toLongLong(&isNumber);
            *ok = *ok && isNumber;
        }
        return out;
    };
    bool okA = false;
    bool okB = false;
    QList<qint64> x = parts(a, &okA);
    QList<qint64> y = parts(b, &okB);
    if (valid)
        *valid = okA && okB;
    // The shorter list is padded with zeros: "1.2" and "1.2.0" compare equal, and "1.10" against
    // "1.9" gives 1 because 10 > 9.
    while (x.size() < y.size())
        x << 0;
    while (y.size() < x.size())
        y << 0;
    for (int i = 0; i < x.size(); ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

// ---- backup

Result backupDatabase(const Site& site, const QString& file, Overwrite overwrite, const Progress& progress)
{
    return writeBackup(site, file, overwrite, progress);
}

QString automaticBackupName(const Site& site, const QString& operation)
{
    // Second-precision stamp; when the name exists, -2, -3 and so on are appended until one is
    // free, e.g. BeforeRestore.<stamp>-2.db.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString base = site.backupFolder() + QStringLiteral("Before%1.%2").arg(operation, stamp);
    QString name = base + site.backupSuffix();
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1").arg(n) + site.backupSuffix();
    return name;
}

Result automaticBackup(const Site& site, const QString& operation, const Progress& progress)
{
    Result r;
    // Up to 20 attempts, repeated only when writeBackup reports TargetExists (the name taken
    // between choosing it and the move); the last result is returned either way.
    for (int attempt = 0; attempt < 20; ++attempt) {
        r = writeBackup(site, automaticBackupName(site, operation), Overwrite::Refuse, progress);
        if (r.status != Status::TargetExists)
            break;
    }
    return r;
}

Result backupOnExit(const Site& site, const QDate& today)
{
    // Replaces the month's file and passes an empty Progress: no step messages and no cancelling.
    return writeBackup(site, exitBackupName(site, today), Overwrite::Replace, {});
}

// ---- restore

Result checkBackupFile(const Site& site, const QString& fileName, QString* version, const Progress& progress)
{
    const QString file = absolute(fileName);
    Result r;
    // The result starts as Refused and becomes Done only after every check passes; each refusal
    // message ends with the DatabaseUnchanged text.
    r.status = Status::Refused;
    r.file = file;
    const QString unchanged = t("DatabaseUnchanged");
    auto refuse = [&](const QString& why, const QString& detail) {
        r.message = joined("DbRestore", "Failure") + QStringLiteral("\n") + why + QStringLiteral("\n") + unchanged;
        r.detail = detail;
        return r;
    };
    // A missing file or a folder is refused as not a backup before anything is read.
    if (!QFileInfo(file).isFile())
        return refuse(t("NotHoralogBackup"), file);
    step(progress, texts::joinTexts(t("Doing"), t("DbRestore")));
    QString found;
    if (site.isSqlite()) {
        // SQLite checks run in order: unreadable (damaged if it had an SQLite header, otherwise
        // not a backup), then any error or an integrity result other than "ok" as damaged, then
        // missing tables or version as not a backup.
        const data::SqliteFileCheck c = data::sqliteCheckFile(file.toStdString());
        if (!c.readable)
            return refuse(c.sqliteHeader ? t("BackupDamaged") : t("NotHoralogBackup"), QString::fromStdString(c.error));
        if (!c.error.empty() || c.integrity != "ok")
            return refuse(t("BackupDamaged"),
                QString::fromStdString(c.error.empty() ? c.integrity : c.error + " " + c.integrity));
        if (!c.hasVersionTable || !c.missingTables.empty() || c.version.empty()) {
            QStringList missing;
            for (const auto& m : c.missingTables)
                missing << QString::fromStdString(m);
            // VerRecord is listed as missing when the version table is absent or yields no
            // version.
            if (!c.hasVersionTable || c.version.empty())
                missing << QStringLiteral("VerRecord");
            return refuse(t("NotHoralogBackup"), QStringLiteral("missing: %1").arg(missing.join(QLatin1Char(' '))));
        }
        found = QString::fromStdString(c.version);
    } else {
        // A PostgreSQL archive must list, contain all ten tables by lowercase name, give a version
        // and be read through whole; looksLikeArchive chooses between damaged and not a backup.
        const pg::ArchiveContents c = pg::listArchive(file, progress);
        if (!c.readable)
            return refuse(pg::looksLikeArchive(file) ? t("BackupDamaged") : t("NotHoralogBackup"), c.error);
        QStringList missing;
        for (const char* table :
            {"verrecord", "sql", "users", "dept", "employee", "class", "rule", "onetim", "multim", "dayrep"})
            if (!c.tables.contains(QString::fromLatin1(table)))
                missing << QString::fromLatin1(table);
        if (!missing.isEmpty())
            return refuse(t("NotHoralogBackup"), QStringLiteral("missing: %1").arg(missing.join(QLatin1Char(' '))));
        QString error;
        found = pg::archiveVersion(file, &error, progress);
        // No version and no error means VerRecord is absent or empty, so not a backup; with an
        // error the archive counts as damaged.
        if (found.isEmpty())
            return refuse(error.isEmpty() ? t("NotHoralogBackup") : t("BackupDamaged"),
                error.isEmpty() ? QStringLiteral("VerRecord") : error);
        const pg::ToolRun whole = pg::readWholeArchive(file, progress);
        if (!whole.ok())
            return refuse(t("BackupDamaged"), whole.problem(QStringLiteral("pg_restore")));
    }
    // The version found is handed out even when the comparison below refuses the file.
    if (version)
        *version = found;
    bool valid = false;
    const QString mine = QString::fromLatin1(data::programVersion());
    // An unparsable version is refused as not a backup and a newer one as too new; equal or older
    // versions pass. Example: found "3.2", program "3.1.5" gives 1, refused.
    const int order = compareVersions(found, mine, &valid);
    if (!valid)
        return refuse(t("NotHoralogBackup"), QStringLiteral("version %1").arg(found));
    if (order > 0)
        return refuse(t("BackupNewerVersion"), QStringLiteral("%1 > %2").arg(found, mine));
    r.status = Status::Done;
    return r;
}

Result restoreDatabase(const Site& site, const QString& fileName, const Progress& progress)
{
    const QString file = absolute(fileName);
    const QString failure = joined("DbRestore", "Failure");
    const QString unchanged = t("DatabaseUnchanged");
    // Every early return carries the safety backup's name once one exists, so the caller can point
    // to it.
    auto notDone = [&](Status status, const QString& why, const QString& detail, const QString& safety = {}) {
        Result r;
        r.status = status;
        r.file = file;
        r.safetyBackup = safety;
        r.message
            = failure + (why.isEmpty() ? QString() : QStringLiteral("\n") + why) + QStringLiteral("\n") + unchanged;
        r.detail = detail;
        return r;
    };

    // The collector steps aside when asked; other programs keep the restore
    // out until they end.
    RestoreRequest request(site.appFolder);
    // The lock waits up to stepAsideWaitMs; without it the result is Busy with the lock's own
    // error. Declared after the request, the lock is released before the request ends.
    ExclusiveLock lock(site.appFolder, site.stepAsideWaitMs);
    if (!lock.acquired())
        return notDone(Status::Busy, lock.error(), {});

    // The check runs under the lock, so the file checked is the one restored; a refusal is
    // returned as it is.
    Result check = checkBackupFile(site, file, nullptr, progress);
    if (!check.ok())
        return check;
    if (stopped(progress))
        return notDone(Status::Failed, {}, QStringLiteral("stopped"));

    // The data as they are now, before anything is replaced.
    const QString safety = automaticBackupName(site, QStringLiteral("Restore"));
    QDir().mkpath(site.backupFolder());
    if (site.isSqlite()) {
        const QString current = QString::fromStdString(site.target.sqlitePath);
        const std::string currentPath = current.toStdString();
        QString safetyFile;
        // A safety copy is made only when the database file exists; otherwise safetyFile stays
        // empty and the success message leaves it out.
        if (QFileInfo::exists(current)) {
            step(progress, texts::joinTexts(t("Doing"), t("DbBackup2")));
            // An empty Progress: this safety backup cannot be cancelled.
            const Result saved = writeBackup(site, safety, Overwrite::Refuse, {});
            if (saved.ok()) {
                safetyFile = saved.file;
            } else {
                // A database SQLite cannot read any more is kept byte for
                // byte: nobody has it open now.
                QString error;
                // Falls back to a raw copy of the closed file; side files are copied under the
                // safety name plus their own suffix, so a "-wal" file beside the database becomes
                // safety + "-wal".
                if (!files::copyClosedFile(current, safety, &error))
                    return notDone(Status::Failed, t("AutoBackupFailed"), saved.detail + QStringLiteral("; ") + error);
                for (const auto& side : data::sqliteSideFiles(currentPath)) {
                    const QString s = QString::fromStdString(side);
                    if (QFileInfo::exists(s))
                        files::copyClosedFile(s, safety + s.mid(current.size()), &error);
                }
                safetyFile = safety;
            }
        }
        step(progress, texts::joinTexts(t("Doing"), t("DbRestore")));
        // The backup goes beside the database under its part name...
        files::removeStaleParts(current);
        const QString part = files::partName(current);
        files::removeFile(part);
        try {
            // The backup is copied into the part file; a failure leaves the current database
            // untouched.
            data::sqliteCopyDatabase(file.toStdString(), part.toStdString());
        } catch (const data::DbError& e) {
            return notDone(Status::Failed, {}, QString::fromStdString(e.message()), safetyFile);
        }
        // The last chance to cancel; after this the current files are changed.
        if (stopped(progress)) {
            files::removeFile(part);
            return notDone(Status::Failed, {}, QStringLiteral("stopped"), safetyFile);
        }
        // ...the current file takes in its log, so that nothing beside it
        // belongs to it any more...
        if (QFileInfo::exists(current)) {
            try {
                data::sqliteFoldLog(currentPath);
            } catch (const data::DbError& e) {
                const data::SqliteFileCheck c = data::sqliteCheckFile(currentPath);
                // Folding failed but the file still reads: another program has it open, so the
                // part is removed and the result is Busy with nothing replaced.
                if (c.readable) {
                    files::removeFile(part);
                    return notDone(Status::Busy, t("DatabaseInUse"), QString::fromStdString(e.message()), safetyFile);
                }
                // A broken database: its side files were saved with it and
                // must not be laid over the restored file.
                for (const auto& side : data::sqliteSideFiles(currentPath))
                    files::removeFile(QString::fromStdString(side));
            }
        }
        // A side file whose removal reports failure stops the restore before the move, so the
        // restored file never gets an old log beside it.
        for (const auto& side : data::sqliteSideFiles(currentPath))
            if (!files::removeFile(QString::fromStdString(side))) {
                files::removeFile(part);
                return notDone(Status::Failed, {}, QStringLiteral("cannot remove %1").arg(QString::fromStdString(side)),
                    safetyFile);
            }
        // ...and the new file takes its place in one step.
        QString error;
        // Replaces the current database with the part in one move; on failure the part is removed
        // and the safety copy is named in the result.
        if (!files::moveIntoPlace(part, current, true, nullptr, &error)) {
            files::removeFile(part);
            return notDone(Status::Failed, {}, error, safetyFile);
        }
        Result r;
        r.status = Status::Done;
        r.file = file;
        r.safetyBackup = safetyFile;
        r.message = joined("DbRestore", "Success");
        if (!safetyFile.isEmpty())
            r.message += QStringLiteral("\n") + t("SafetyBackupAt") + QStringLiteral(": ") + safetyFile;
        return r;
    }

    // The PostgreSQL safety dump goes through automaticBackup with the caller's progress, so it
    // can be cancelled; if it fails, nothing is restored.
    const Result saved = automaticBackup(site, QStringLiteral("Restore"), progress);
    if (!saved.ok())
        return notDone(Status::Failed, t("AutoBackupFailed"), saved.detail);
    if (stopped(progress))
        return notDone(Status::Failed, {}, QStringLiteral("stopped"), saved.file);
    step(progress, texts::joinTexts(t("Doing"), t("DbRestore")));
    try {
        // The connection exists only to end the other sessions and closes with this block, before
        // pg_restore runs.
        auto c = data::openDatabase(site.target);
        data::terminateOtherSessions(*c);
    } catch (const data::DbError& e) {
        return notDone(Status::Failed, {}, QString::fromStdString(e.what()), saved.file);
    }
    // pg_restore reads the checked file; a failed run is reported with the safety dump's name.
    const pg::ToolRun run = pg::restore(site.target.conninfo, file, progress);
    if (!run.ok())
        return notDone(Status::Failed, {}, run.problem(QStringLiteral("pg_restore")), saved.file);
    Result r;
    r.status = Status::Done;
    r.file = file;
    r.safetyBackup = saved.file;
    r.message = joined("DbRestore", "Success") + QStringLiteral("\n") + t("SafetyBackupAt") + QStringLiteral(": ")
        + saved.file;
    return r;
}

} // namespace horalog::maintenance
