/*
 * Implements the shared factory. A file-level pointer names the newest factory; each factory
 * remembers the one it replaced and puts it back when destroyed. The shared connection is opened
 * and the database prepared on the first call to connection(). Each batch connection is a new one,
 * made by an installed opener or opened directly.
 */
#include "ui/base/factory.h"

#include "data/database.h"
#include "data/upgrade.h"
#include "texts/language.h"

#include <QtGlobal>

namespace horalog::ui {

namespace {
// The factory returned by instance(), or null when there is none.
TFactoryEx* g_factory = nullptr;
}

TFactoryEx::TFactoryEx(const QString& appFolder)
    : m_appFolder(appFolder)
    , m_config(appFolder)
    , m_configuration(m_config.LoadConfiguration())
{
    m_context.AppFolder = m_config.appFolder();
    // The folder always ends in a slash: "/opt/app" becomes "/opt/app/".
    if (!m_context.AppFolder.endsWith(QLatin1Char('/')))
        m_context.AppFolder += QLatin1Char('/');
    m_previous = g_factory;
    g_factory = this;
}

TFactoryEx::~TFactoryEx()
{
    // Only the newest factory restores its predecessor. Destroying an older factory leaves the
    // newest one in place.
    if (g_factory == this)
        g_factory = m_previous;
}

TFactoryEx* TFactoryEx::instance()
{
    return g_factory;
}

void TFactoryEx::reloadConfiguration()
{
    m_configuration = m_config.LoadConfiguration();
}

data::Connection& TFactoryEx::connection()
{
    if (!m_connection) {
        // If opening or preparing throws, m_connection stays empty, so the next call tries again.
        auto c = data::openDatabase(data::databaseTarget(m_config));
        data::UpgradeOptions options;
        // The config is copied into the callback, so the callback does not depend on the factory.
        const settings::AppConfig cfg = m_config;
        options.versionWritten = [cfg](const std::string& v) { cfg.saveSysUpdatedVer(QString::fromStdString(v)); };
        // The leave types are named in the site's language.
        options.languageText
            = [](const std::string& key) { return texts::gloRs(QString::fromStdString(key)).toStdString(); };
        // The database is prepared before the connection is stored, so hasConnection() becomes
        // true only after preparation has succeeded.
        data::PrepareDatabase(*c, options);
        m_connection = std::move(c);
    }
    return *m_connection;
}

void TFactoryEx::setConnection(std::unique_ptr<data::Connection> c)
{
    m_connection = std::move(c);
}

std::unique_ptr<data::Connection> TFactoryEx::openBatchConnection() const
{
    // Each call returns a new connection, which the caller owns.
    if (m_batchOpener)
        return m_batchOpener();
    return data::openDatabase(data::databaseTarget(m_config, m_context.universalLogin));
}

void TFactoryEx::setBatchConnectionOpener(std::function<std::unique_ptr<data::Connection>()> opener)
{
    m_batchOpener = std::move(opener);
}

TFactoryEx& factory()
{
    Q_ASSERT(g_factory);
    return *g_factory;
}

const LoginContext& loginContext()
{
    static const LoginContext empty;
    // Without a factory, callers get an empty context instead of a null reference.
    return g_factory ? g_factory->context() : empty;
}

} // namespace horalog::ui
