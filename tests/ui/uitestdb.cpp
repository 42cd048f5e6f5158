/*
 * Creates the throwaway databases and sessions that the UI tests run against. open builds and
 * prepares a fresh SQLite file or PostgreSQL schema, and reopen gives another connection to the
 * same database. openSession wraps such a connection in a factory with a logged-in context, and
 * the destructor drops the PostgreSQL schema.
 */
#include "uitestdb.h"

#include "data/upgrade.h"
#include "settings/appconfig.h"
#include "ui/base/factory.h"

#include <QDir>
#include <QTest>

#include <unistd.h>

namespace horalog::test {

namespace {

std::string server()
{
    // Empty when the variable is unset, which makes open return null for "pg".
    return qEnvironmentVariable("HORALOG_TEST_PG").toStdString();
}

} // namespace

QString testFolder()
{
    const QString dir = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath() + "/horalog-ui-test");
    QDir().mkpath(dir);
    return dir;
}

void addBackendRows()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("pg") << QStringLiteral("pg");
}

std::unique_ptr<UiTestDb> UiTestDb::open(const QString& backend, const QString& name)
{
    // Counts every open in this process, so no two databases opened in one run share a file or
    // schema name.
    static int serial = 0;
    ++serial;
    auto t = std::unique_ptr<UiTestDb>(new UiTestDb);
    if (backend == QLatin1String("pg")) {
        if (server().empty())
            return nullptr;
        t->m_pg = true;
        // Named "u<pid>_<serial>", so test processes running in parallel on one server stay apart.
        t->m_schema = "u" + std::to_string(getpid()) + "_" + std::to_string(serial);
        t->m_db = data::openPostgres(server());
        // search_path makes unqualified tables land in the private schema.
        t->m_db->exec("DROP SCHEMA IF EXISTS " + t->m_schema + " CASCADE; CREATE SCHEMA " + t->m_schema
            + "; SET search_path TO " + t->m_schema);
    } else {
        t->m_path = (testFolder() + "/" + name + "_" + QString::number(serial) + ".db").toStdString();
        QFile::remove(QString::fromStdString(t->m_path));
        t->m_db = data::openSqlite(t->m_path);
    }
    data::PrepareDatabase(*t->m_db);
    return t;
}

std::unique_ptr<data::Connection> UiTestDb::reopen() const
{
    if (m_pg) {
        auto c = data::openPostgres(server());
        // A new connection starts without the private schema on its path, so the path is set
        // again.
        c->exec("SET search_path TO " + m_schema);
        return c;
    }
    return data::openSqlite(m_path, false);
}

std::unique_ptr<ui::TFactoryEx> UiTestDb::openSession(
    const QString& home, const QString& rights, const data::Period& period) const
{
    const QString folder
        = testFolder() + QLatin1Char('/') + home + QLatin1Char('-') + (m_pg ? "pg" : "sqlite") + QLatin1Char('/');
    // The home folder is wiped first, so every session starts from fresh settings.
    QDir(folder).removeRecursively();
    if (!settings::ensureHomeFolder(folder))
        return nullptr;
    auto factory = std::make_unique<ui::TFactoryEx>(folder);
    factory->setConnection(reopen());
    auto& ctx = factory->context();
    ctx.UserName = QStringLiteral("admin");
    ctx.UserRights = rights;
    ctx.AppFolder = folder;
    ctx.Period = period;
    return factory;
}

UiTestDb::~UiTestDb()
{
    // The main connection is closed before the schema is dropped through a new one. Errors are
    // swallowed because a destructor must not throw.
    m_db.reset();
    if (m_pg) {
        try {
            data::openPostgres(server())->exec("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
        } catch (...) {
        }
    }
}

} // namespace horalog::test
