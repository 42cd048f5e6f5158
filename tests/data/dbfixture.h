#pragma once
// Every data test runs once on SQLite (a real file in the test's private
// folder) and once on PostgreSQL (a private schema on the server that
// HORALOG_TEST_PG names; skipped when none is named).

#include "data/connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace horalog::data::test {

class DbTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool isPg() const { return GetParam() == "pg"; }
    // A second connection to the same database (another thread's or job's).
    std::unique_ptr<Connection> reopen();
    int64_t count(const std::string& table, const std::string& where = {});

    std::unique_ptr<Connection> db;
    std::string m_path; // SQLite file
    std::string m_schema; // PostgreSQL schema
};

// Connection string of the test server, empty when none.
std::string testServer();
// A folder that belongs to this test binary alone.
std::string testFolder();

#define HORALOG_DB_TEST_SUITE(Suite)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(std::string("sqlite"), std::string("pg")),             \
        [](const auto& info) { return info.param; })

} // namespace horalog::data::test
