// horalog-cli on a home folder, as a person or a script runs it.
#include "data/connection.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "clitest.h"

#include <gtest/gtest.h>

using namespace horalog::data;

namespace {

// Passes no home to runCli, so each test names its folder with --home on the command line itself.
CliRun cli(const QStringList& args)
{
    return runCli(args);
}

// Builds a per-test folder path under HORALOG_TEST_DIR and removes anything left from an earlier
// run, but does not create the folder; init or mkpath does that.
QString freshHome(const char* name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_DIR")) + QLatin1Char('/') + QLatin1String(name);
    QDir(dir).removeRecursively();
    return dir;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened, so a missing file compares as empty
    // instead of failing here.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed open fails the test, but ASSERT_TRUE only returns from this helper, so the caller
    // carries on; an existing file is truncated.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Init on a missing folder must create every listed file and subfolder and stamp the version; a
// second init, this time in the --home= form, must report it is up to date and leave sys.ini byte
// for byte and the info output unchanged.
TEST(CliHome, InitCreatesEverythingAndAgainChangesNothing)
{
    const QString home = freshHome("new");
    CliRun first = cli({QStringLiteral("--home"), home, QStringLiteral("init")});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Created")));
    for (const char* f : {"config.ini", "sys.ini", "BasicMessage.ini", "Login.ini", "Grid.ini", "data.db"})
        EXPECT_TRUE(QFile::exists(home + QLatin1Char('/') + QLatin1String(f))) << f;
    for (const char* d : {"Lang", "Log", "DbBak", "ReportFile", "PHOTO", "BMP"})
        EXPECT_TRUE(QDir(home + QLatin1Char('/') + QLatin1String(d)).exists()) << d;
    // The version text is spliced into the byte-string literal at compile time, so the check
    // follows HORALOG_VERSION_TEXT.
    EXPECT_TRUE(fileBytes(home + QStringLiteral("/config.ini")).contains("SysUpdatedVer=" HORALOG_VERSION_TEXT));

    const QByteArray sys = fileBytes(home + QStringLiteral("/sys.ini"));
    // Info is captured before the second init so the two outputs can be compared whole.
    const CliRun info1 = cli({QStringLiteral("--home"), home, QStringLiteral("info")});
    CliRun second = cli({QStringLiteral("--home=") + home, QStringLiteral("init")});
    ASSERT_EQ(second.code, 0);
    EXPECT_TRUE(second.out.contains(QStringLiteral("up to date")));
    EXPECT_EQ(fileBytes(home + QStringLiteral("/sys.ini")), sys);
    EXPECT_EQ(cli({QStringLiteral("--home"), home, QStringLiteral("info")}).out, info1.out);
    // A default home uses SQLite and reports kind 1; the server test below writes DB=2 and expects
    // kind 2.
    EXPECT_TRUE(info1.out.contains(QStringLiteral("Database kind: 1")));
}

TEST(CliHome, OldDatabaseIsUpgradedOnInit)
{
    // The database is built with only createBaseSchema and one user row, so init must take it as
    // an older layout, report "Upgraded" and add the WeekShift table and the RULE.IsWithMacNo
    // column.
    const QString home = freshHome("old");
    QDir().mkpath(home);
    {
        // The connection is closed at the end of this block, before the CLI opens the file.
        auto db = openSqlite((home + QStringLiteral("/data.db")).toStdString());
        createBaseSchema(*db);
        db->execute("INSERT INTO USERS (USENAM) VALUES ('admin')");
    }
    CliRun r = cli({QStringLiteral("--home"), home, QStringLiteral("init")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Upgraded")));
    auto db = openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
    EXPECT_TRUE(db->tableExists("WeekShift"));
    EXPECT_TRUE(db->columnExists("RULE", "IsWithMacNo"));
    // On an already upgraded database, upgrade prints only its success message; trimmed drops the
    // trailing newline before the exact comparison.
    EXPECT_EQ(
        cli({QStringLiteral("--home"), home, QStringLiteral("upgrade")}).out.trimmed(), QStringLiteral("系统升级成功"));
}

TEST(CliHome, LeaveTypesAreNamedInTheHomesLanguage)
{
    // An English home: a new database names its leave types in English; a
    // name the site gives afterwards is kept by the next upgrade.
    const QString home = freshHome("english");
    QDir().mkpath(home + QStringLiteral("/Lang/EN"));
    // Lang=EN in config.ini sends the CLI to Lang/EN/EN.ini, which names only Lv01 and Lv02.
    writeFile(home + QStringLiteral("/config.ini"), "[login]\nLang=EN\n");
    writeFile(home + QStringLiteral("/Lang/EN/EN.ini"),
        "[Client]\nGloRs_AffairsLeave=Personal leave\nGloRs_SickLeave=Sick leave\n");
    ASSERT_EQ(cli({QStringLiteral("--home"), home, QStringLiteral("init")}).code, 0);
    // Each call opens a new connection, so it reads what the last CLI run committed.
    auto name = [&](const char* id) {
        auto db = openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
        return db->query("SELECT BASCHS FROM BASE WHERE BASMOD='LEAV' AND BASEID=?", {text(id)})->scalarText();
    };
    EXPECT_EQ(name("Lv01"), "Personal leave");
    EXPECT_EQ(name("Lv02"), "Sick leave");
    // Lv03 has no entry in EN.ini, so it keeps its built-in name.
    EXPECT_EQ(name("Lv03"), "年假") << "not in the language file: the built-in name";
    {
        // The rename runs in its own block so its connection is closed before upgrade starts.
        auto db = openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
        db->execute("UPDATE BASE SET BASCHS='Home leave' WHERE BASMOD='LEAV' AND BASEID='Lv01'");
    }
    ASSERT_EQ(cli({QStringLiteral("--home"), home, QStringLiteral("upgrade")}).code, 0);
    // Lv01 keeps the site's name while Lv02 keeps the name from the language file, so upgrade does
    // not rewrite names that already exist.
    EXPECT_EQ(name("Lv01"), "Home leave");
    EXPECT_EQ(name("Lv02"), "Sick leave");
}

TEST(CliHome, FileThatIsNotADatabaseIsReportedAndKept)
{
    const QString home = freshHome("garbage");
    QDir().mkpath(home);
    // 22 bytes repeated 100 times makes 2200 bytes; init must fail with exit code 3 and leave
    // every one of those bytes in place.
    const QByteArray garbage = QByteArray("not a database at all\n").repeated(100);
    writeFile(home + QStringLiteral("/data.db"), garbage);
    CliRun r = cli({QStringLiteral("--home"), home, QStringLiteral("init")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("数据库连接失败!")));
    EXPECT_EQ(fileBytes(home + QStringLiteral("/data.db")), garbage);
}

TEST(CliHome, UnreachableServerIsReportedAndLogged)
{
    const QString home = freshHome("noserver");
    // The first info run leaves a default home; the sys.ini written next replaces its settings
    // with a server that the test expects to be unreachable.
    ASSERT_EQ(cli({QStringLiteral("--home"), home, QStringLiteral("info")}).code, 0);
    // The test relies on nothing listening on port 1 of the loopback address, ConnectTimeout=2
    // keeps the wait short, and the password is a marker searched for below.
    writeFile(home + QStringLiteral("/sys.ini"),
        "[Login]\nDB=2\n[PostgreSQL]\nServer=127.0.0.1\nPort=1\nUserID=horalog\nDatabase=horalog\nPassword=never-"
        "used\nConnectTimeout=2\n");
    CliRun r = cli({QStringLiteral("--home"), home, QStringLiteral("info")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("数据库连接失败!")));
    // The password must appear neither on stderr nor in the day's log file.
    EXPECT_FALSE(r.err.contains(QStringLiteral("never-used")));
    // The log lives under Log/<yyyy-MM-dd>/Log.Txt in the home, with the folder named by today's
    // date.
    const QByteArray log = fileBytes(home + QStringLiteral("/Log/")
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("/Log.Txt"));
    EXPECT_TRUE(log.contains("数据库连接失败!"));
    EXPECT_FALSE(log.contains("never-used"));
}

TEST(CliHome, ServerDatabaseIsCreated)
{
    const QString server = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_PG"));
    // HORALOG_TEST_PG holds a key=value connection string; without it the test is skipped rather
    // than failed.
    if (server.isEmpty())
        GTEST_SKIP() << "HORALOG_TEST_PG names no PostgreSQL server";
    // The process id in the name keeps concurrent test runs on one server apart.
    const QString dbName = QStringLiteral("cli_%1").arg(QCoreApplication::applicationPid());
    {
        // The admin connection lives in its own block so it is closed before the CLI connects.
        auto admin = openPostgres(server.toStdString());
        admin->exec("DROP DATABASE IF EXISTS " + dbName.toStdString());
        admin->exec("CREATE DATABASE " + dbName.toStdString());
    }
    auto value = [&](const char* key) {
        // For key "host" the pattern is host=(\S+), so "host=db1 port=5432" yields "db1"; a
        // missing key gives an empty string.
        QRegularExpression re(QStringLiteral("%1=(\\S+)").arg(QLatin1String(key)));
        return re.match(server).captured(1);
    };
    const QString home = freshHome("server");
    QDir().mkpath(home);
    writeFile(home + QStringLiteral("/sys.ini"),
        QStringLiteral("[Login]\nDB=2\n[PostgreSQL]\nServer=%1\nPort=%2\nUserID=%3\nDatabase=%4\n")
            .arg(value("host"), value("port"), value("user"), dbName)
            .toUtf8());
    CliRun first = cli({QStringLiteral("--home"), home, QStringLiteral("init")});
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Created PostgreSQL")));
    EXPECT_TRUE(
        cli({QStringLiteral("--home"), home, QStringLiteral("init")}).out.contains(QStringLiteral("up to date")));
    CliRun info = cli({QStringLiteral("--home"), home, QStringLiteral("info")});
    EXPECT_TRUE(info.out.contains(QStringLiteral("Database kind: 2")));
    // A server home must not create a local data.db.
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/data.db")));
    auto admin = openPostgres(server.toStdString());
    // Every check above is an EXPECT, so this drop still runs when one of them fails.
    admin->exec("DROP DATABASE IF EXISTS " + dbName.toStdString());
}

TEST(CliHome, CommandLineErrors)
{
    struct Case {
        QStringList args;
        int code;
        const char* text;
    };
    // Each case gives the arguments, the expected exit code and a text that must appear in the
    // output.
    const Case cases[] = {
        {{}, 2, "Usage"},
        {{QStringLiteral("--help")}, 0, "Commands:"},
        {{QStringLiteral("nosuch")}, 2, "Unknown command"},
        {{QStringLiteral("--bogus"), QStringLiteral("init")}, 2, "Unknown option"},
        {{QStringLiteral("--home")}, 2, "--home needs a folder"},
        {{QStringLiteral("init"), QStringLiteral("--help")}, 0, "Creates the home folder"},
        {{QStringLiteral("--version")}, 0, HORALOG_VERSION_TEXT},
    };
    for (const auto& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(QLatin1Char(' ')).toStdString();
        // Standard output and standard error are joined, so the text may come on either stream;
        // wrong command lines expect 2, help and version expect 0.
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.text))) << c.args.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
