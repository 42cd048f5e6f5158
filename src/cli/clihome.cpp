#include "clihome.h"

#include "data/filelog.h"
#include "data/homefolder.h"
#include "data/upgrade.h"

#include <cstdio>

namespace horalog::cli {

void printError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

void printLine(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

CliHome::CliHome(const QString& homeOption)
    : m_appFolder(data::resolveAppFolder(homeOption))
    , m_config(m_appFolder)
{
}

bool CliHome::ensureFolder()
{
    QString error;
    if (!data::ensureHomeFolder(m_appFolder, &error)) {
        printError(QStringLiteral("Cannot prepare the home folder %1: %2").arg(m_appFolder, error));
        return false;
    }
    m_log = std::make_shared<data::TFileLog>(m_appFolder);
    data::setLogger(m_log);
    return true;
}

void CliHome::setOperator(const QString& name)
{
    if (m_log)
        m_log->setUserName(name);
}

data::Connection& CliHome::database()
{
    if (m_db)
        return *m_db;
    const data::DatabaseTarget t = target();
    try {
        m_db = data::openDatabase(t);
    } catch (const data::DbError& e) {
        data::logger()->WriteLog(QStringLiteral("数据库"), QString::fromStdString(e.what()));
        throw;
    }
    data::UpgradeOptions options;
    options.versionWritten = [this](const std::string& v) { m_config.saveSysUpdatedVer(QString::fromStdString(v)); };
    m_preparation = data::PrepareDatabase(*m_db, options);
    return *m_db;
}

} // namespace horalog::cli
