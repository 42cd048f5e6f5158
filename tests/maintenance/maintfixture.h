#pragma once
// A home folder with a whole database of its own for the maintenance tests:
// the SQLite file data.db, or a PostgreSQL database created on the server
// that HORALOG_TEST_PG names (skipped when none is named). Restores replace
// the whole database, so a schema of a shared database would not do.

#include "data/connection.h"
#include "maintenance/maintenance.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>

namespace horalog::maintenance::test {

class MaintenanceTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool isPg() const { return GetParam() == "pg"; }
    // A new connection to the site's database.
    std::unique_ptr<data::Connection> open() const;
    int64_t count(const std::string& table, const std::string& where = {});
    // Punches (ONETIM), day punches (MULTIM) and daily results (DAYREP) of
    // `employees` employees on every day from..to.
    void addAttendance(data::Connection& c, const QDate& from, const QDate& to, int employees = 2);
    // A second database on the server (PostgreSQL) or a file in the home
    // folder (SQLite) with the delivered content: a site of its own.
    Site otherSite(const std::string& suffix);
    void dropSite(const Site& s);

    Site site;
    std::unique_ptr<data::Connection> db;
    QString home;
    std::string m_dbName; // PostgreSQL database
    std::vector<std::string> m_extraDbs;
};

#define HORALOG_MAINT_TEST_SUITE(Suite)                                                                                \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(std::string("sqlite"), std::string("pg")),             \
        [](const auto& info) { return info.param; })

// The test server's connection string with another database name.
std::string serverWithDatabase(const std::string& server, const std::string& database);

} // namespace horalog::maintenance::test
