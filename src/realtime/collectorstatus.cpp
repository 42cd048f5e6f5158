/*
 * Saves and loads the collector's status as "key=value" lines in a file of the app folder, and
 * checks whether the recorded process is still alive. write assembles the whole text first and
 * commits it through QSaveFile, so a reader sees either the old file or the new one. read resets
 * the object and fills in only the keys it finds. collectorListensOn chains read, running and the
 * listening/port fields.
 */
#include "collectorstatus.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <csignal>

namespace horalog::realtime {

namespace {
// Used for both writing and reading, so sub-second parts are lost. An invalid QDateTime writes an
// empty value and reads back as invalid.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString path(const QString& appFolder)
{
    return QDir(appFolder).filePath(QString::fromLatin1(kCollectorStatusFile));
}
} // namespace

bool CollectorStatus::write(const QString& appFolder) const
{
    QString s;
    // One line per field. A value must not contain '\n', which is why lastError is flattened
    // below.
    auto put = [&](const char* key, const QString& value) {
        s += QString::fromLatin1(key) + QLatin1Char('=') + value + QLatin1Char('\n');
    };
    put("pid", QString::number(pid));
    put("port", QString::number(port));
    put("listening", listening ? QStringLiteral("1") : QStringLiteral("0"));
    put("started", started.toString(kTimeFormat));
    put("updated", updated.toString(kTimeFormat));
    put("received", QString::number(received));
    put("stored", QString::number(stored));
    put("ignored", QString::number(ignored));
    put("refused", QString::number(refused));
    put("failedStores", QString::number(failedStores));
    put("waiting", QString::number(waiting));
    put("connections", QString::number(connections));
    put("lastRebuild", lastRebuild.toString(kTimeFormat));
    // Replaces newlines in a copy, so the const method leaves the member unchanged.
    put("lastError", QString(lastError).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // Each recent punch gets its own repeated "punch" key, and read appends them back in file
    // order.
    for (const QString& r : recent)
        put("punch", r);
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open
    // or write leaves the old file as it was.
    QSaveFile f(path(appFolder));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    f.write(s.toUtf8());
    return f.commit();
}

bool CollectorStatus::read(const QString& appFolder)
{
    QFile f(path(appFolder));
    // When the file cannot be opened, read returns false and leaves the object untouched. The
    // reset comes only after a successful open.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    *this = CollectorStatus();
    bool any = false;
    // Splits at the first '=', so a value may contain '='. Lines with no key are skipped, and
    // unknown keys count toward "any" but set nothing.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        any = true;
        if (key == QLatin1String("pid"))
            pid = value.toLongLong();
        else if (key == QLatin1String("port"))
            port = value.toInt();
        else if (key == QLatin1String("listening"))
            listening = value == QLatin1String("1");
        else if (key == QLatin1String("started"))
            started = QDateTime::fromString(value, kTimeFormat);
        else if (key == QLatin1String("updated"))
            updated = QDateTime::fromString(value, kTimeFormat);
        else if (key == QLatin1String("received"))
            received = value.toLongLong();
        else if (key == QLatin1String("stored"))
            stored = value.toLongLong();
        else if (key == QLatin1String("ignored"))
            ignored = value.toLongLong();
        else if (key == QLatin1String("refused"))
            refused = value.toLongLong();
        else if (key == QLatin1String("failedStores"))
            failedStores = value.toLongLong();
        else if (key == QLatin1String("waiting"))
            waiting = value.toInt();
        else if (key == QLatin1String("connections"))
            connections = value.toInt();
        else if (key == QLatin1String("lastRebuild"))
            lastRebuild = QDateTime::fromString(value, kTimeFormat);
        else if (key == QLatin1String("lastError"))
            lastError = value;
        else if (key == QLatin1String("punch"))
            recent << value;
    }
    // A file counts only when at least one key line was read and it gives a positive pid.
    return any && pid > 0;
}

bool CollectorStatus::running() const
{
    // Reads /proc/<pid>/comm, so a process that is gone, or a system without /proc, gives false.
    if (pid <= 0)
        return false;
    // The process must still be there and still be the collector (the
    // number may have gone to another program since).
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return false;
    // The kernel truncates comm to 15 characters, so only the 15-character prefix
    // "horalog-collect" can be compared.
    return comm.readAll().trimmed().startsWith("horalog-collect");
}

// True only when the file reads, its process is alive, it reports listening, and its port matches.
bool collectorListensOn(const QString& appFolder, int port)
{
    CollectorStatus s;
    return s.read(appFolder) && s.running() && s.listening && s.port == port;
}

} // namespace horalog::realtime
