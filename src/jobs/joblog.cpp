/*
 * JobLog collects problem entries in m_text, which starts with a separator line, and counts them
 * so that a caller can flush early. flush sends the text as one record and resets both the text
 * and the count. write sends a single line straight to the logger and leaves the collected text
 * untouched.
 */
#include "joblog.h"

#include "settings/filelog.h"

#include <QDateTime>

namespace horalog::jobs {

JobLog::JobLog(QString logType, QString operatorName)
    : m_type(std::move(logType))
    , m_operator(std::move(operatorName))
    , m_text(QStringLiteral("------------------------------"))
{
}

void JobLog::addProblem(const QString& description)
{
    ++m_problems;
    m_text += QStringLiteral("\n日志类型: ") + m_type;
    m_text += QStringLiteral("\n日志时间: ")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    m_text += QStringLiteral("\n操作员: ") + m_operator;
    m_text += QStringLiteral("\n日志内容: ") + description;
}

void JobLog::flush()
{
    settings::logger()->WriteLog(m_type, m_text);
    m_text = QStringLiteral("------------------------------");
    m_problems = 0;
}

void JobLog::write(const QString& text) const
{
    settings::logger()->WriteLog(m_type, text);
}

} // namespace horalog::jobs
