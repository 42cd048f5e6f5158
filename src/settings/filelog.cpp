/*
 * Writes operation and data log records to daily files below the home folder, and reads a day's
 * operation log back into viewer rows. TFileLog::append takes the time from the clock (or the
 * local time), picks the Log/ or DbBak/ file by that time's date, creates the day folder and
 * appends the record built by formatRecord. All of this runs under the object's lock, which also
 * guards the operator name. The process-wide logger is a shared pointer behind a separate lock.
 * parseLogText walks the labelled lines that formatRecord writes and turns each complete record
 * into a row.
 */
#include "settings/filelog.h"

#include "settings/homefolder.h"
#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace horalog::settings {

namespace {

// Thirty hyphens; parseLogText never looks for this line and tells records apart by the type
// label.
const QString kSeparator = QString(30, u'-');
const QString kTypeLabel = QStringLiteral("日志类型");
const QString kTimeLabel = QStringLiteral("日志时间");
const QString kUserLabel = QStringLiteral("操作员");
const QString kTextLabel = QStringLiteral("日志内容");

// Handed out by logger() while no logger is set, so callers can write without checking for null.
class NullLog : public TLogBase {
public:
    void WriteLog(const QString&, const QString&) override { }
    void WriteDataLog(const QString&, const QString&) override { }
};

// Function-local statics are created on first use, and C++ makes that creation thread-safe, so the
// lock and the pointer exist before any caller takes them.
QMutex& loggerLock()
{
    static QMutex lock;
    return lock;
}

std::shared_ptr<TLogBase>& currentLogger()
{
    static std::shared_ptr<TLogBase> log;
    return log;
}

// Zero-padded year, month and day, so the day folders sort by date when sorted as text.
QString dayFolderName(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TFileLog::TFileLog(const QString& appFolder, Clock clock)
    : m_appFolder(normaliseAppFolder(appFolder))
    , m_clock(std::move(clock))
{
}

void TFileLog::WriteLog(const QString& logType, const QString& text)
{
    append(false, logType, text);
}

void TFileLog::WriteDataLog(const QString& logType, const QString& text)
{
    append(true, logType, text);
}

void TFileLog::setUserName(const QString& userName)
{
    QMutexLocker locker(&m_lock);
    m_userName = userName;
}

QString TFileLog::userName() const
{
    QMutexLocker locker(&m_lock);
    return m_userName;
}

QString TFileLog::logFileName(const QString& appFolder, const QDate& day)
{
    return normaliseAppFolder(appFolder) + QStringLiteral("Log/") + dayFolderName(day) + QStringLiteral("/Log.Txt");
}

QString TFileLog::dataLogFileName(const QString& appFolder, const QDate& day)
{
    return normaliseAppFolder(appFolder) + QStringLiteral("DbBak/") + dayFolderName(day)
        + QStringLiteral("/DataLog.Txt");
}

QString TFileLog::formatRecord(
    const QString& logType, const QDateTime& time, const QString& userName, const QString& text)
{
    QString type = logType.trimmed();
    if (type.isEmpty())
        type = QStringLiteral("No");
    QString record = kSeparator + u'\n';
    record += kTypeLabel + QStringLiteral(": ") + type + u'\n';
    record += kTimeLabel + QStringLiteral(": ") + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\n';
    // A record without an operator gets no operator line, which is why parseLogText never makes a
    // row of it.
    if (!userName.isEmpty())
        record += kUserLabel + QStringLiteral(": ") + userName + u'\n';
    record += kTextLabel + QStringLiteral(": ") + text + u'\n';
    return record;
}

void TFileLog::append(bool dataLog, const QString& logType, const QString& text)
{
    QMutexLocker locker(&m_lock);
    // One time value picks the file and is printed in the record, so a record written at midnight
    // lands in the file of the day it names.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString fileName = dataLog ? dataLogFileName(m_appFolder, now.date()) : logFileName(m_appFolder, now.date());
    // The mkpath result is not checked; when the folder cannot be made, the open below fails and
    // the record is dropped.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // Unbuffered append: the whole record reaches the file in one write, so
    // even another process appending to the same day's file cannot split it.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    // m_userName is read under the same lock that setUserName takes, so a record never mixes two
    // operators.
    file.write(formatRecord(logType, now, m_userName, text).toUtf8());
}

std::shared_ptr<TLogBase> logger()
{
    QMutexLocker locker(&loggerLock());
    if (!currentLogger()) {
        // A function static, made once and shared by every caller that finds no logger set.
        static const std::shared_ptr<TLogBase> nullLog = std::make_shared<NullLog>();
        return nullLog;
    }
    return currentLogger();
}

void setLogger(std::shared_ptr<TLogBase> log)
{
    QMutexLocker locker(&loggerLock());
    currentLogger() = std::move(log);
}

LogDay parseLogText(const QString& text)
{
    LogDay day;
    QString type, time, user, content;
    // Adds a row only when all four values are present, then clears them. It runs before each line
    // is examined, so a row is added right after its content line and before any later line can
    // overwrite a value.
    auto completeRow = [&] {
        if (type.isEmpty() || time.isEmpty() || user.isEmpty() || content.isEmpty())
            return;
        day.records.append(LogRecord{type, time, content, user});
        if (!day.logTypes.contains(type.trimmed()))
            day.logTypes.append(type.trimmed());
        type.clear();
        time.clear();
        user.clear();
        content.clear();
    };
    // Text after the first colon, trimmed, so the time keeps its own colons. A line without a
    // colon gives empty, which keeps the row from completing.
    auto valueOf = [](const QString& line) {
        const qsizetype colon = line.indexOf(u':');
        return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
    };
    // Labels are matched anywhere in a line with contains. Continuation lines of a content hold no
    // label, come after the row is complete, and are skipped.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        completeRow();
        if (line.contains(kTypeLabel)) {
            // A type line starts the next record. What is left of a record
            // without an operator must not complete this one's row with the
            // older record's content.
            time.clear();
            user.clear();
            content.clear();
            type = valueOf(line);
        }
        if (line.contains(kTimeLabel))
            time = valueOf(line);
        if (line.contains(kUserLabel))
            user = valueOf(line);
        if (line.contains(kTextLabel))
            content = valueOf(line);
    }
    // The last record has no following line to trigger completeRow, so it is completed here.
    completeRow();
    return day;
}

LogDay loadLogFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Logs of older installations are in the Chinese ANSI code page.
    return parseLogText(IniFile::decode(file.readAll()));
}

} // namespace horalog::settings
