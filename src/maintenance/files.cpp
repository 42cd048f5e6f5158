/*
 * Makes a file appear at its target whole or not at all, and keeps the rename on disk. The caller
 * writes under partName() beside the target, then calls moveIntoPlace(), which renames or
 * hard-links the part file onto the target and fsyncs the target's folder. removeStaleParts()
 * clears part files left by processes that have ended, and copyClosedFile() copies a file and
 * fsyncs the copy.
 */
#include "maintenance/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace horalog::maintenance::files {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Signal 0 only checks that the pid exists. EPERM means the process exists but belongs to another
// user, so it counts as running. A pid of zero or less is refused, since kill() would then address
// a process group.
bool processRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString partName(const QString& target)
{
    return target + QStringLiteral(".part-") + QString::number(::getpid());
}

void removeStaleParts(const QString& target)
{
    const QFileInfo info(target);
    const QString prefix = info.fileName() + QStringLiteral(".part-");
    QDir dir = info.absoluteDir();
    for (const QString& name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        // For "data.db.part-1234-journal" the text after the prefix is "1234-journal", and the cut
        // at the dash leaves "1234".
        QString pidText = name.mid(prefix.size());
        // The part file's own SQLite journal goes with it.
        const int dash = pidText.indexOf(QLatin1Char('-'));
        if (dash >= 0)
            pidText.truncate(dash);
        bool ok = false;
        const qint64 pid = pidText.toLongLong(&ok);
        // A suffix that is not a number, this process's own pid, or the pid of a process that has
        // ended all lead to removal.
        if (!ok || pid == ::getpid() || !processRuns(pid))
            dir.remove(name);
    }
}

void syncFolder(const QString& folder)
{
    // Opening a directory is best effort: when it fails, nothing is synced and no error is
    // reported.
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// exists and error may be null; every write through them is guarded.
bool moveIntoPlace(const QString& from, const QString& to, bool replace, bool* exists, QString* error)
{
    if (exists)
        *exists = false;
    const QByteArray src = native(from);
    const QByteArray dst = native(to);
    if (replace) {
        // rename() replaces an existing `to` in one step, so readers see either the old file or
        // the new one.
        if (::rename(src.constData(), dst.constData()) != 0) {
            if (error)
                *error = lastError();
            return false;
        }
    } else {
        // link() refuses an existing name in the same step as it checks.
        if (::link(src.constData(), dst.constData()) != 0) {
            if (errno == EEXIST) {
                if (exists)
                    *exists = true;
                if (error)
                    *error = lastError();
                return false;
            }
            // A file system without hard links: check, then rename.
            if (QFileInfo::exists(to)) {
                if (exists)
                    *exists = true;
                if (error)
                    *error = QString::fromLocal8Bit(std::strerror(EEXIST));
                return false;
            }
            if (::rename(src.constData(), dst.constData()) != 0) {
                if (error)
                    *error = lastError();
                return false;
            }
        } else {
            ::unlink(src.constData());
        }
    }
    // The rename changes a directory entry, so the target's folder is what has to be synced.
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool copyClosedFile(const QString& from, const QString& to, QString* error)
{
    // QFile::copy() does not overwrite an existing file, so the old copy is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        if (error)
            *error = QStringLiteral("cannot copy %1 to %2").arg(from, to);
        return false;
    }
    // The fsync is best effort: a copy whose descriptor cannot be opened still counts as done.
    const int fd = ::open(native(to).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

bool removeFile(const QString& path)
{
    // A path that does not exist counts as removed, so removing twice also answers true.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace horalog::maintenance::files
