/*
 * Backs the DbTest fixture. SetUp gives each parameterised test a fresh database: on SQLite a file
 * in the test folder named after the suite, the test and a serial, and on PostgreSQL a schema
 * named after the process id and serial, on the server that HORALOG_TEST_PG gives. TearDown drops
 * that schema through a connection of its own. reopen opens a second connection to the same file
 * or schema. count runs a COUNT(*) on db.
 */
#include "dbfixture.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace horalog::data::test {

std::string testServer()
{
    const char* s = std::getenv("HORALOG_TEST_PG");
    return s ? s : "";
}

std::string testFolder()
{
    const char* d = std::getenv("HORALOG_TEST_DIR");
    // Without HORALOG_TEST_DIR the folder is the system temp path plus the process id, so two runs
    // at the same time never share files.
    std::string dir
        = d ? d : (std::filesystem::temp_directory_path() / ("horalog-test-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    return dir;
}

void DbTest::SetUp()
{
    // The serial counts every test in the process, so names stay distinct even when two sanitised
    // test names collide.
    static int serial = 0;
    ++serial;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    if (isPg()) {
        if (testServer().empty())
            GTEST_SKIP() << "HORALOG_TEST_PG names no PostgreSQL server";
        m_schema = "t" + std::to_string(getpid()) + "_" + std::to_string(serial);
        db = openPostgres(testServer());
        // The DROP comes first so that a schema left by an earlier process with the same id is
        // cleared.
        db->exec("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE; CREATE SCHEMA " + m_schema + "; SET search_path TO "
            + m_schema);
    } else {
        m_path = testFolder() + "/" + name + "_" + std::to_string(serial) + ".db";
        std::filesystem::remove(m_path);
        db = openSqlite(m_path);
    }
}

void DbTest::TearDown()
{
    // db is closed before the schema is dropped.
    db.reset();
    if (!m_schema.empty()) {
        // Cleanup errors are swallowed so that a failed drop never fails the test.
        try {
            auto c = openPostgres(testServer());
            c->exec("DROP SCHEMA IF EXISTS " + m_schema + " CASCADE");
        } catch (...) {
        }
    }
}

std::unique_ptr<Connection> DbTest::reopen()
{
    if (isPg()) {
        auto c = openPostgres(testServer());
        c->exec("SET search_path TO " + m_schema);
        return c;
    }
    // Passing false keeps an absent file from being created.
    return openSqlite(m_path, false);
}

int64_t DbTest::count(const std::string& table, const std::string& where)
{
    auto st
        = db->query("SELECT COUNT(*) FROM " + db->dialect().ident(table) + (where.empty() ? "" : " WHERE " + where));
    st->next();
    return st->toInt(0);
}

} // namespace horalog::data::test
