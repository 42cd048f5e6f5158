/*
 * Gives each maintenance test its own folder, named after the test, and its own database: a SQLite
 * file in that folder or a new PostgreSQL database named from the process id and a per-process
 * serial, prepared with PrepareDatabase. count, addAttendance and open work on that target.
 * otherSite creates further prepared targets, whose PostgreSQL databases TearDown drops along with
 * the main one. dropSite removes a target on demand.
 */
#include "maintfixture.h"

#include "data/upgrade.h"
#include "dbfixture.h"

#include <QDate>
#include <QDir>

#include <cctype>
#include <functional>
#include <regex>
#include <unistd.h>

namespace horalog::maintenance::test {

namespace {

data::Date toDate(const QDate& d)
{
    // QDate returns month and day as int, and they are cast to the unsigned values fromYmd takes.
    return data::Date::fromYmd(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

void dropDatabase(const std::string& name)
{
    // Any failure to connect or to drop is swallowed, so setup and teardown go on when the server
    // is unreachable or the database is already gone.
    try {
        auto admin = data::openPostgres(data::test::testServer());
        // WITH (FORCE) ends other sessions on that database, so open connections don't block the
        // drop.
        admin->exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    } catch (...) {
    }
}

} // namespace

std::string serverWithDatabase(const std::string& server, const std::string& database)
{
    // Every "dbname=" token is replaced, or one is appended when none exists. For example, "host=h
    // dbname=a" becomes "host=h dbname=b", and "host=h" becomes "host=h dbname=b".
    static const std::regex dbname("dbname=\\S+");
    if (std::regex_search(server, dbname))
        return std::regex_replace(server, dbname, "dbname=" + database);
    return server + " dbname=" + database;
}

void MaintenanceTest::SetUp()
{
    // The serial keeps database names unique within one process, and getpid separates processes
    // run at the same time.
    static int serial = 0;
    ++serial;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Characters other than letters and digits, such as the '/' in parameterised test names,
    // become '_' so the name is usable as a folder and a database name.
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    home = QString::fromStdString(data::test::testFolder() + "/" + name + "/");
    // The folder is emptied first so files from an earlier run of the same test don't carry over.
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    site.appFolder = home;
    if (isPg()) {
        if (data::test::testServer().empty())
            GTEST_SKIP() << "HORALOG_TEST_PG names no PostgreSQL server";
        m_dbName = "maint" + std::to_string(getpid()) + "_" + std::to_string(serial);
        // A database left by an earlier process with the same id and serial is dropped before it
        // is created again.
        dropDatabase(m_dbName);
        auto admin = data::openPostgres(data::test::testServer());
        admin->exec("CREATE DATABASE " + m_dbName);
        site.target.kind = data::DbKind::Postgres;
        site.target.conninfo = serverWithDatabase(data::test::testServer(), m_dbName);
    } else {
        site.target.kind = data::DbKind::Sqlite;
        site.target.sqlitePath = (home + QStringLiteral("data.db")).toStdString();
    }
    db = data::openDatabase(site.target);
    data::PrepareDatabase(*db);
}

void MaintenanceTest::TearDown()
{
    // The test's connection is released before its database is dropped.
    db.reset();
    if (!m_dbName.empty())
        dropDatabase(m_dbName);
    for (const auto& extra : m_extraDbs)
        dropDatabase(extra);
}

std::unique_ptr<data::Connection> MaintenanceTest::open() const
{
    return data::openDatabase(site.target);
}

int64_t MaintenanceTest::count(const std::string& table, const std::string& where)
{
    // db is opened again when a test has reset it.
    if (!db)
        db = open();
    auto st
        = db->query("SELECT COUNT(*) FROM " + db->dialect().ident(table) + (where.empty() ? "" : " WHERE " + where));
    // COUNT(*) always yields one row, so the result of next is not checked.
    st->next();
    return st->toInt(0);
}

// For every day from from to to and for employees E1 to En, writes two ONETIM punches (08:00 and
// 17:30, ONESTA '1', device 1), a MULTIM row with the same two times and a DAYREP row with DAYMON
// as yyyyMM and DAYWOR 8, all in one transaction. For example, 3 days and 2 employees give 12, 6
// and 6 rows.
void MaintenanceTest::addAttendance(data::Connection& c, const QDate& from, const QDate& to, int employees)
{
    // One table after the other: a connection writes one bulk at a time.
    auto each = [&](const std::function<void(const std::string& emp, const QDate& d)>& row) {
        for (QDate d = from; d <= to; d = d.addDays(1))
            for (int e = 1; e <= employees; ++e)
                row("E" + std::to_string(e), d);
    };
    data::Transaction tx(c);
    auto punches = c.bulkWriter("ONETIM", {"ONEEMP", "ONEDAT", "ONETIM", "ONESTA", "ONEDEV", "ONEMEM"});
    each([&](const std::string& emp, const QDate& d) {
        for (const char* time : {"08:00", "17:30"}) {
            punches->setText(0, emp);
            punches->setDate(1, toDate(d));
            punches->setText(2, time);
            punches->setText(3, "1");
            punches->setInt(4, 1);
            punches->setInt(5, 0);
            punches->endRow();
        }
    });
    punches->finish();
    auto dayPunches = c.bulkWriter("MULTIM", {"MULEMP", "MULDAT", "MULT01", "MULT02"});
    each([&](const std::string& emp, const QDate& d) {
        dayPunches->setText(0, emp);
        dayPunches->setDate(1, toDate(d));
        dayPunches->setText(2, "08:00");
        dayPunches->setText(3, "17:30");
        dayPunches->endRow();
    });
    dayPunches->finish();
    auto results = c.bulkWriter("DAYREP", {"DAYEMP", "DAYDAT", "DAYMON", "DAYWOR"});
    each([&](const std::string& emp, const QDate& d) {
        results->setText(0, emp);
        results->setDate(1, toDate(d));
        results->setText(2, d.toString("yyyyMM").toStdString());
        results->setDouble(3, 8);
        results->endRow();
    });
    results->finish();
    tx.commit();
}

Site MaintenanceTest::otherSite(const std::string& suffix)
{
    Site s = site;
    if (isPg()) {
        // The extra PostgreSQL database is named after the main one plus the suffix and is
        // recorded so TearDown drops it. For SQLite, the file lies in the test folder that the
        // next SetUp clears.
        const std::string name = m_dbName + "_" + suffix;
        dropDatabase(name);
        data::openPostgres(data::test::testServer())->exec("CREATE DATABASE " + name);
        m_extraDbs.push_back(name);
        s.target.conninfo = serverWithDatabase(data::test::testServer(), name);
    } else {
        s.target.sqlitePath = (home + QString::fromStdString(suffix) + QStringLiteral(".db")).toStdString();
    }
    auto c = data::openDatabase(s.target);
    // The target is prepared before it is returned. The preparing connection closes when the
    // function returns.
    data::PrepareDatabase(*c);
    return s;
}

void MaintenanceTest::dropSite(const Site& s)
{
    if (s.target.kind == data::DbKind::Postgres) {
        const auto pos = s.target.conninfo.find("dbname=");
        // The name runs from after "dbname=" (7 characters) to the next space, or to the end when
        // no space follows, since substr clamps the length. For example, "host=h dbname=x_b" gives
        // "x_b".
        dropDatabase(s.target.conninfo.substr(pos + 7, s.target.conninfo.find(' ', pos) - pos - 7));
    } else {
        QFile::remove(QString::fromStdString(s.target.sqlitePath));
    }
}

} // namespace horalog::maintenance::test
