#pragma once
// Operation log and data log.
//
// The operation log records what the program did (device connections,
// collections, imports, analyses); the data log keeps the raw punch records
// exactly as they came from a device, before they are stored. Both are daily
// text files below the home folder:
//     Log/yyyy-MM-dd/Log.Txt          operation log (WriteLog)
//     DbBak/yyyy-MM-dd/DataLog.Txt    data log (WriteDataLog)
// One call appends one record:
//     ------------------------------
//     日志类型: <type, trimmed; "No" when empty>
//     日志时间: yyyy-MM-dd HH:mm:ss
//     操作员: <operator>               (only when an operator is set)
//     日志内容: <text, as given; further lines follow unchanged>
//
// One TFileLog exists per run, made after the login and reached through
// logger(). Writing is safe from any thread: one lock keeps every record's
// lines together. Logging never reports a failure; a record that cannot be
// written is lost. Callers never pass passwords or other secrets.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace horalog::settings {

class TLogBase {
public:
    virtual ~TLogBase() = default;
    virtual void WriteLog(const QString& logType, const QString& text) = 0;
    virtual void WriteDataLog(const QString& logType, const QString& text) = 0;
};

class TFileLog : public TLogBase {
public:
    using Clock = std::function<QDateTime()>;

    // appFolder: AppFolder. clock: the time of a record (tests); the local
    // time when not given.
    explicit TFileLog(const QString& appFolder, Clock clock = {});

    void WriteLog(const QString& logType, const QString& text) override;
    void WriteDataLog(const QString& logType, const QString& text) override;

    // The operator named in every record from now on; empty: no operator line.
    void setUserName(const QString& userName);
    QString userName() const;

    static QString logFileName(const QString& appFolder, const QDate& day);
    static QString dataLogFileName(const QString& appFolder, const QDate& day);
    // The lines of one record, joined by "\n", with a final "\n".
    static QString formatRecord(
        const QString& logType, const QDateTime& time, const QString& userName, const QString& text);

private:
    void append(bool dataLog, const QString& logType, const QString& text);

    const QString m_appFolder;
    const Clock m_clock;
    mutable QMutex m_lock;
    QString m_userName;
};

// The program's logger. Before setLogger() (and after setLogger(nullptr)) a
// logger that drops everything is returned, never null. The returned pointer
// keeps the logger alive for as long as the caller holds it.
std::shared_ptr<TLogBase> logger();
void setLogger(std::shared_ptr<TLogBase> log);

// One row of the log viewer.
struct LogRecord {
    QString logType;
    QString logTime;
    QString logText; // first line of the content only
    QString logUser;
    bool operator==(const LogRecord&) const = default;
};

struct LogDay {
    QList<LogRecord> records; // in file order
    QStringList logTypes; // distinct types of the rows, in order of first appearance
};

// Reads a day's operation log back into rows, as the log viewer shows them:
// a row needs all four values (type, time, operator, content), so records
// written without an operator do not appear (and lend nothing to the next
// record: a type line starts a new one); of a content running over several
// lines only the first is shown.
LogDay parseLogText(const QString& text);
// The same for a file; a missing or unreadable file gives no rows.
LogDay loadLogFile(const QString& fileName);

} // namespace horalog::settings
