#pragma once
// A database for the list-window tests: a real SQLite file in the test's
// private folder, or a private schema on the PostgreSQL server that
// HORALOG_TEST_PG names. Qt Test rows "sqlite" and "pg" run a test on both;
// the "pg" row is skipped when no server is named.

#include "data/connection.h"
#include "data/period.h"

#include <QString>

#include <memory>

namespace horalog::ui {
class TFactoryEx;
}

namespace horalog::test {

class UiTestDb {
public:
    ~UiTestDb();
    data::Connection& db() { return *m_db; }
    bool isPg() const { return m_pg; }
    // Another connection to the same database.
    std::unique_ptr<data::Connection> reopen() const;

    // Opens a fresh database ("sqlite" or "pg") with the delivered schema
    // and content; null when the backend is not available here.
    static std::unique_ptr<UiTestDb> open(const QString& backend, const QString& name);

    // A logged-in session on this database, as the windows find it: the
    // program's factory over a fresh home folder named `home` (one per
    // backend) with another connection to the database, operator "admin"
    // with these rights in this period.
    std::unique_ptr<ui::TFactoryEx> openSession(
        const QString& home, const QString& rights, const data::Period& period) const;

private:
    std::unique_ptr<data::Connection> m_db;
    bool m_pg = false;
    std::string m_schema;
    std::string m_path;
};

// The test's private folder (HORALOG_TEST_DIR).
QString testFolder();
// Adds the rows "sqlite" and "pg" of a backend column named "backend".
void addBackendRows();

} // namespace horalog::test

// Opens the row's database into `var`, or skips the row.
#define HORALOG_OPEN_TEST_DB(var, name)                                                                                \
    QFETCH(QString, backend);                                                                                          \
    auto var = horalog::test::UiTestDb::open(backend, name);                                                           \
    if (!var)                                                                                                          \
        QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
