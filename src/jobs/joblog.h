#pragma once
// The operation-log entries of the batch jobs. A job collects its problem
// entries and writes them as one record, as the punch store does, or writes
// single lines, as the analysis run does.

#include <QString>

#include <string>

namespace horalog::jobs {

class JobLog {
public:
    // logType: "数据采集", "数据分析", ...; operatorName: the logged-in
    // operator (may be empty).
    JobLog(QString logType, QString operatorName);

    // A problem entry of four lines (type, time with milliseconds, operator,
    // text) added to the collected text.
    void addProblem(const QString& description);
    int problems() const { return m_problems; }
    // Writes the collected text (starting with the separator line) as one
    // operation-log record.
    void flush();

    // Writes one record at once.
    void write(const QString& text) const;

    const QString& text() const { return m_text; }

private:
    QString m_type;
    QString m_operator;
    QString m_text;
    int m_problems = 0;
};

} // namespace horalog::jobs
