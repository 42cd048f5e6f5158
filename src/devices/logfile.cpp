/*
 * readLogFile reads a text file line by line and turns each line into a LogFileEntry. It first
 * tries the 26-character punch record, then the TAB-separated export line. The first non-empty
 * line that matches neither is taken as a heading and not counted. Unmatched lines after it raise
 * the skipped count.
 */
#include "logfile.h"

#include "logline.h"

#include <QFile>

namespace horalog::devices {

namespace {

std::optional<LogFileEntry> exportLine(const QString& line)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    // The parser reads fields 1, 2 and 5 (zero-based), so it needs at least six fields.
    if (f.size() < 6)
        return std::nullopt;
    bool ok[2] = {};
    LogFileEntry e;
    e.machine = f[1].trimmed().toInt(&ok[0]);
    const qint64 enroll = f[2].trimmed().toLongLong(&ok[1]);
    // The enrol range matches what an eight-digit punch record can hold.
    if (!ok[0] || !ok[1] || e.machine < 0 || enroll < 0 || enroll > 99999999)
        return std::nullopt;
    e.enrollNumber = std::uint32_t(enroll);
    QString time = f[5].trimmed();
    // Changing the separators lets "2009/03/05 08:07" parse like "2009-03-05 08:07". The format
    // with seconds is tried first.
    time.replace(QLatin1Char('/'), QLatin1Char('-'));
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        e.time = QDateTime::fromString(time, QString::fromLatin1(format));
        if (e.time.isValid())
            return e;
    }
    return std::nullopt;
}

} // namespace

std::optional<LogFileContents> readLogFile(const QString& path, QString* error)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = path.isEmpty() ? QStringLiteral("no file given")
                                    : QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    LogFileContents out;
    bool first = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (line.trimmed().isEmpty())
            continue;
        // Only the first non-empty line can be a heading; if it parses, it becomes an entry like
        // any other line.
        const bool heading = first;
        first = false;
        if (const auto rec = parseLogLine(line.trimmed())) {
            out.entries.push_back({rec->machine, std::uint32_t(rec->enrollNumber), rec->dateTime()});
            continue;
        }
        if (const auto e = exportLine(line)) {
            out.entries.push_back(*e);
            continue;
        }
        if (!heading)
            ++out.skipped;
    }
    // A read error partway through discards the entries gathered so far.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return out;
}

} // namespace horalog::devices
