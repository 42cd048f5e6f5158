/*
 * Start-up helpers that are not windows. They copy the bundled language files out of the Qt
 * resources, read the --open option from the command line, and use Linux's /proc to find or end
 * other instances of the same executable run by the same user.
 */
#include "app/startup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace horalog::app {

QStringList installLanguageFiles(const QString& appFolder)
{
    QStringList written;
    const QString root = QStringLiteral(":/horalog/Lang");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Strips the resource root and its slash, so a source such as ":/horalog/Lang/EN/EN.ini"
        // becomes "EN/EN.ini".
        const QString relative = source.mid(root.size() + 1);
        const QString target = QDir(appFolder).filePath(QStringLiteral("Lang/") + relative);
        // An existing target, edited or not, is left alone; a failed copy is skipped and left out
        // of the answer.
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (QFile::copy(source, target)) {
            // Files copied out of the program's resources are read-only.
            QFile::setPermissions(target,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            written << target;
        }
    }
    return written;
}

QString openOptionFromArguments(const QStringList& arguments)
{
    // Index 0 is the program name. The first --open wins, and a trailing "--open" with no value
    // answers empty.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--open"))
            return i + 1 < arguments.size() ? arguments.at(i + 1).trimmed() : QString();
        if (a.startsWith(QLatin1String("--open=")))
            return a.mid(7).trimmed();
    }
    return QString();
}

QList<qint64> siblingProcesses()
{
    QList<qint64> found;
    // Canonical paths resolve the /proc exe links, so instances are matched by the executable file
    // itself; if this process's own path cannot be resolved, nothing is reported.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self.isEmpty())
        return found;
    const uid_t me = getuid();
    const pid_t own = getpid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == own)
            continue;
        const QFileInfo dir(proc.filePath(entry));
        // The owner of the /proc/<pid> directory identifies the user; this process's own pid was
        // already skipped above.
        if (dir.ownerId() != me)
            continue;
        const QString exe = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).canonicalFilePath();
        if (exe == self)
            found << pid;
    }
    return found;
}

int terminateSiblingProcesses()
{
    int n = 0;
    for (qint64 pid : siblingProcesses())
        if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0)
            ++n;
    return n;
}

} // namespace horalog::app
