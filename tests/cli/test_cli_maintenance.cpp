// horalog-cli backup, restore, compact, purge, initialise and factory-rules on
// a home folder, as a person or a script runs them; and the same commands
// killed at random moments.
#include "data/connection.h"
#include "data/sqlitefile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "clitest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace horalog;

namespace {

QString freshHome(const char* name)
{
    // The maint_ prefix keeps these homes apart from other test files' folders under
    // HORALOG_TEST_DIR.
    const QString dir
        = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_DIR")) + QStringLiteral("/maint_") + QLatin1String(name);
    QDir(dir).removeRecursively();
    return dir;
}

CliRun cli(const QString& home, const QStringList& args)
{
    return runCli(args, home);
}

QString dbFile(const QString& home)
{
    return home + QStringLiteral("/data.db");
}

int64_t rows(const QString& home, const char* table)
{
    // `table` is pasted into the SQL as it stands.
    auto c = data::openSqlite(dbFile(home).toStdString(), false);
    auto st = c->query(std::string("SELECT COUNT(*) FROM ") + table);
    st->next();
    return st->toInt(0);
}

// Punches of `employees` employees over `days` days from 2024-01-01 +
// `first` days.
void addPunches(const QString& home, int employees, int days, int first = 0)
{
    // Employee ids run from E0 to E(employees-1), so 3 employees over 10 days give 120 rows, and
    // E1 to E3 exist only when there are at least four employees.
    auto c = data::openSqlite(dbFile(home).toStdString(), false);
    data::Transaction tx(*c);
    auto w = c->bulkWriter("ONETIM", {"ONEEMP", "ONEDAT", "ONETIM", "ONESTA", "ONEDEV", "ONEMEM"});
    for (int d = 0; d < days; ++d)
        for (int e = 0; e < employees; ++e)
            for (const char* t : {"08:00", "12:00", "13:00", "17:30"}) {
                w->setText(0, "E" + std::to_string(e));
                // The date is built from the day count of 2024-01-01 plus the offset, so offsets
                // past January roll into later months: first = 40 lands on 2024-02-10.
                w->setDate(1, data::Date(data::Date::fromYmd(2024, 1, 1).days + first + d));
                w->setText(2, t);
                w->setText(3, "1");
                w->setInt(4, 1);
                w->setInt(5, 0);
                w->endRow();
            }
    w->finish();
    tx.commit();
}

// Starts horalog-cli and kills it with SIGKILL after `delay`; answers
// whether it was still running then.
bool killDuring(const QString& home, const QStringList& args, std::chrono::microseconds delay)
{
    QProcess p;
    p.start(QStringLiteral(HORALOG_CLI), QStringList{QStringLiteral("--home"), home} + args);
    // If the process does not start within ten seconds, this returns false without sending a
    // signal.
    if (!p.waitForStarted(10000))
        return false;
    std::this_thread::sleep_for(delay);
    // The state is read before the kill, so a run that had already ended within `delay` counts as
    // not caught; the signal is sent either way.
    const bool running = p.state() == QProcess::Running;
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    // Up to 30 seconds are allowed for the killed process to be reaped.
    p.waitForFinished(30000);
    return running;
}

std::chrono::microseconds timed(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    // The steady clock keeps a wall-clock change from bending the measurement; the result sets the
    // range of the kill delays.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// Holds a flock on horalog.lock in the home, as another program would; LOCK_NB means the
// constructor does not wait, and locked is false when the open fails or a conflicting lock is
// held; closing the descriptor in the destructor releases the lock.
struct LockHolder {
    LockHolder(const QString& home, int how)
    {
        // O_CREAT makes the lock file when the home has none yet.
        fd = ::open((home + QStringLiteral("/horalog.lock")).toLocal8Bit().constData(), O_RDWR | O_CREAT, 0644);
        locked = fd >= 0 && ::flock(fd, how | LOCK_NB) == 0;
    }
    ~LockHolder() { ::close(fd); }
    int fd = -1;
    bool locked = false;
};

} // namespace

TEST(CliMaintenance, BackupNamesRefusesToOverwriteAndRestores)
{
    const QString home = freshHome("backup");
    ASSERT_EQ(cli(home, {QStringLiteral("init")}).code, 0);
    addPunches(home, 3, 10);

    const CliRun plain = cli(home, {QStringLiteral("backup")});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    // A plain backup goes into DbBak under the name Data, twelve digits, then .db.
    const QRegularExpression name(QStringLiteral("DbBak/Data\\.\\d{12}\\.db"));
    EXPECT_TRUE(name.match(plain.out).hasMatch()) << plain.out.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("数据备份成功")));

    const QString file = home + QStringLiteral("/mine.db");
    ASSERT_EQ(cli(home, {QStringLiteral("backup"), file}).code, 0);
    const QDateTime written = QFileInfo(file).lastModified();
    // Four rows on 2024-02-10 make the database differ from the copy just written.
    addPunches(home, 1, 1, 40);
    const CliRun again = cli(home, {QStringLiteral("backup"), file});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("--force")));
    // An unchanged modification time shows that the refused backup did not rewrite the file.
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
    // With --force the copy now holds 124 rows.
    ASSERT_EQ(cli(home, {QStringLiteral("backup"), file, QStringLiteral("--force")}).code, 0);

    ASSERT_EQ(cli(home,
                  {QStringLiteral("purge"), QStringLiteral("--punches"), QStringLiteral("--from"),
                      QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-01-31")})
                  .code,
        0);
    // Purging January leaves only the 4 rows of 2024-02-10.
    EXPECT_EQ(rows(home, "ONETIM"), 4);
    const CliRun restored = cli(home, {QStringLiteral("restore"), file});
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_TRUE(restored.out.contains(QStringLiteral("DbBak/BeforeRestore.")));
    // The restore brings back 3 × 10 × 4 + 4 = 124 rows; its output names the copy of the replaced
    // database it keeps in DbBak.
    EXPECT_EQ(rows(home, "ONETIM"), 3 * 10 * 4 + 4);

    // A file that is not a backup: refused, the database stays.
    QFile junk(home + QStringLiteral("/junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' make a file of some size that is not a database.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    const CliRun refused = cli(home, {QStringLiteral("restore"), junk.fileName()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("当前数据库保持原样")));
    // The refused restore leaves the count at 124.
    EXPECT_EQ(rows(home, "ONETIM"), 3 * 10 * 4 + 4);

    // Every run left a record in the operation log.
    QFile log(home + QStringLiteral("/Log/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral("/Log.Txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("数据维护")));
    EXPECT_TRUE(text.contains(QStringLiteral("数据恢复成功")));
}

TEST(CliMaintenance, InitialiseOnlyWithOkAndPurgeAndFactoryRules)
{
    const QString home = freshHome("init");
    ASSERT_EQ(cli(home, {QStringLiteral("init")}).code, 0);
    addPunches(home, 2, 5);
    struct Case {
        QStringList args;
        int code;
    };
    // A confirmation other than ok, whether empty, spaced or missing, is refused with 4; --confirm
    // with no value, --punches together with --daily, month 13 and restore without a file are
    // command-line errors, 2; a purge whose start is after its end gets 1 here, not 2.
    const Case refused[] = {
        {{QStringLiteral("initialise"), QStringLiteral("--confirm"), QStringLiteral("O K")}, 4},
        {{QStringLiteral("initialise"), QStringLiteral("--confirm"), QString()}, 4},
        {{QStringLiteral("initialise")}, 4},
        {{QStringLiteral("initialise"), QStringLiteral("--confirm")}, 2},
        {{QStringLiteral("purge"), QStringLiteral("--punches"), QStringLiteral("--daily"), QStringLiteral("--from"),
             QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-01-02")},
            2},
        {{QStringLiteral("purge"), QStringLiteral("--daily"), QStringLiteral("--from"), QStringLiteral("2024-13-01"),
             QStringLiteral("--to"), QStringLiteral("2024-01-02")},
            2},
        {{QStringLiteral("purge"), QStringLiteral("--daily"), QStringLiteral("--from"), QStringLiteral("2024-02-01"),
             QStringLiteral("--to"), QStringLiteral("2024-01-02")},
            1},
        {{QStringLiteral("restore")}, 2},
    };
    for (const Case& c : refused) {
        const CliRun r = cli(home, c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        // Each refused run must leave all 2 × 5 × 4 = 40 punches in place.
        EXPECT_EQ(rows(home, "ONETIM"), 40) << c.args.join(' ').toStdString();
    }

    const CliRun purged = cli(home,
        {QStringLiteral("purge"), QStringLiteral("--punches"), QStringLiteral("--from"), QStringLiteral("2024-01-02"),
            QStringLiteral("--to"), QStringLiteral("2024-01-03")});
    ASSERT_EQ(purged.code, 0) << purged.err.toStdString();
    // Purging January 2 and 3 removes 2 employees × 2 days × 4 = 16 rows, leaving 24, and a
    // BeforePurge copy is made first.
    EXPECT_EQ(rows(home, "ONETIM"), 24);
    EXPECT_TRUE(purged.out.contains(QStringLiteral("DbBak/BeforePurge.")));

    const CliRun ok = cli(home, {QStringLiteral("initialise"), QStringLiteral("--confirm"), QStringLiteral("ok")});
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("系统初始化成功")));
    EXPECT_EQ(rows(home, "ONETIM"), 0);
    // Initialise empties ONETIM while USERS keeps its rows.
    EXPECT_GT(rows(home, "USERS"), 0);

    {
        auto c = data::openSqlite(dbFile(home).toStdString(), false);
        // RULREP is set to 77 so factory-rules can be seen to bring it back; the test expects "5".
        c->exec("UPDATE RULE SET RULREP=77 WHERE RULEID='001'");
    }
    ASSERT_EQ(cli(home, {QStringLiteral("factory-rules")}).code, 0);
    auto c = data::openSqlite(dbFile(home).toStdString(), false);
    EXPECT_EQ(c->query("SELECT RULREP FROM RULE WHERE RULEID='001'")->scalarText(), "5");
    EXPECT_EQ(cli(home, {QStringLiteral("compact")}).code, 0);
}

TEST(CliMaintenance, ARestoreKeepsOtherProgramsOutAndWaitsForNone)
{
    const QString home = freshHome("lock");
    ASSERT_EQ(cli(home, {QStringLiteral("init")}).code, 0);
    const QString file = home + QStringLiteral("/copy.db");
    ASSERT_EQ(cli(home, {QStringLiteral("backup"), file}).code, 0);
    {
        // A program that runs (the collector, say) holds its shared lock.
        LockHolder other(home, LOCK_SH);
        // The shared lock must be granted, since no program holds the home's lock at this point.
        ASSERT_TRUE(other.locked);
        const CliRun r = cli(home, {QStringLiteral("restore"), file});
        // Restore needs the lock to itself, so it is refused with exit 3 instead of waiting for
        // the holder.
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.err.contains(QStringLiteral("其他考勤程序正在使用数据库"))) << r.err.toStdString();
        // Ordinary commands share the folder with it.
        EXPECT_EQ(cli(home, {QStringLiteral("info")}).code, 0);
    }
    {
        // A restore in progress keeps new programs out.
        LockHolder restoring(home, LOCK_EX);
        // The exclusive lock stands for a restore in progress.
        ASSERT_TRUE(restoring.locked);
        const CliRun r = cli(home, {QStringLiteral("info")});
        // With the exclusive lock held, even info is refused with exit 3, and with a message of
        // its own.
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.err.contains(QStringLiteral("正在恢复数据库"))) << r.err.toStdString();
    }
    // Both holders were destroyed at the end of their blocks, releasing their locks, so this
    // restore goes through.
    EXPECT_EQ(cli(home, {QStringLiteral("restore"), file}).code, 0);
}

TEST(CliMaintenance, KilledBackupsAndRestoresLeaveTheOldOrTheNewDatabase)
{
    const QString home = freshHome("kill");
    ASSERT_EQ(cli(home, {QStringLiteral("init")}).code, 0);
    // 60 × 366 × 4 = 87840 rows, enough that backups and restores take long enough to be killed
    // during.
    addPunches(home, 60, 366);
    const int64_t oldRows = rows(home, "ONETIM");
    const QString oldCopy = home + QStringLiteral("/old.db");
    ASSERT_EQ(cli(home, {QStringLiteral("backup"), oldCopy}).code, 0);
    {
        auto c = data::openSqlite(dbFile(home).toStdString(), false);
        // Removing E1 to E3 deletes 3 × 366 × 4 = 4392 rows, leaving 83448.
        c->exec("DELETE FROM ONETIM WHERE ONEEMP IN ('E1','E2','E3')");
    }
    const int64_t newRows = rows(home, "ONETIM");
    ASSERT_NE(oldRows, newRows);
    const QString newCopy = home + QStringLiteral("/new.db");
    // The time of one full backup sets the range of the kill delays below.
    const auto backupTime = timed([&] { ASSERT_EQ(cli(home, {QStringLiteral("backup"), newCopy}).code, 0); });

    // The fixed seed repeats the same draws from run to run, though the delays still scale with
    // the measured times.
    std::mt19937 random(20240601);
    // rows() is given the file's folder and reads data.db there, so this only counts rows
    // correctly for a file named data.db, as at each call here.
    auto checkDatabase = [&](const QString& file, std::initializer_list<int64_t> allowed, const char* what, int i) {
        // A process killed with the file open leaves its write-ahead log
        // behind; the next program to open the file replays it, as the
        // program's own start does, before the file is judged.
        { auto replay = data::openSqlite(file.toStdString(), false); }
        const data::SqliteFileCheck c = data::sqliteCheckFile(file.toStdString());
        EXPECT_EQ(c.integrity, "ok") << what << " " << i << ": " << c.error;
        const int64_t n = rows(QFileInfo(file).absolutePath(), "ONETIM");
        EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), n) != allowed.end()) << what << " " << i << ": " << n;
    };

    // Backups over an existing copy: the copy is the old one or a complete
    // new one, and the database itself is untouched.
    const QString target = home + QStringLiteral("/DbBak/target.db");
    QDir().mkpath(home + QStringLiteral("/DbBak"));
    // The target starts as a copy of the old backup, so its row count tells a killed --force
    // backup from a finished one.
    ASSERT_TRUE(QFile::copy(oldCopy, target));
    int caught = 0;
    for (int i = 0; i < 12; ++i) {
        // Delays run from 0 to 1.2 × the measured backup time; for a backup of 500000 µs that is
        // up to 600000 µs, so some kills land after the backup has ended.
        std::uniform_int_distribution<long> pick(0, backupTime.count() * 12 / 10);
        caught += killDuring(home, {QStringLiteral("backup"), target, QStringLiteral("--force")},
            std::chrono::microseconds(pick(random)));
        // The target must exist after every kill: it is not removed before the new copy is
        // complete.
        ASSERT_TRUE(QFileInfo::exists(target)) << i;
        const data::SqliteFileCheck c = data::sqliteCheckFile(target.toStdString());
        EXPECT_EQ(c.integrity, "ok") << "backup " << i;
        auto t = data::openSqlite(target.toStdString(), false);
        const int64_t n = std::stoll(t->query("SELECT COUNT(*) FROM ONETIM")->scalarText());
        EXPECT_TRUE(n == oldRows || n == newRows) << "backup " << i << ": " << n;
        // A backup only reads the live database, so after a killed backup it must still hold
        // newRows.
        checkDatabase(dbFile(home), {newRows}, "database after a killed backup", i);
    }
    // caught counts only the kills that came while a backup was running.
    EXPECT_GT(caught, 0) << "no kill came while a backup ran";
    // What a killed backup left behind does not stand in the next one's way.
    ASSERT_EQ(cli(home, {QStringLiteral("backup"), target, QStringLiteral("--force")}).code, 0);
    // Partial files from killed runs must not remain in DbBak once a backup has finished.
    EXPECT_TRUE(QDir(home + QStringLiteral("/DbBak")).entryList({QStringLiteral("*.part-*")}).isEmpty());

    // Restores, old and new in turn: the database is always one of them.
    const auto restoreTime = timed([&] { ASSERT_EQ(cli(home, {QStringLiteral("restore"), oldCopy}).code, 0); });
    caught = 0;
    for (int i = 0; i < 12; ++i) {
        std::uniform_int_distribution<long> pick(0, restoreTime.count() * 12 / 10);
        caught += killDuring(
            home, {QStringLiteral("restore"), i % 2 ? oldCopy : newCopy}, std::chrono::microseconds(pick(random)));
        // Either count is allowed, since a killed restore leaves whichever database was there
        // before it.
        checkDatabase(dbFile(home), {oldRows, newRows}, "database after a killed restore", i);
    }
    EXPECT_GT(caught, 0) << "no kill came while a restore ran";
    const CliRun last = cli(home, {QStringLiteral("restore"), newCopy});
    ASSERT_EQ(last.code, 0) << last.err.toStdString();
    // The last full restore must bring back newRows.
    EXPECT_EQ(rows(home, "ONETIM"), newRows);
}

TEST(CliMaintenance, ServerDatabaseBackupPurgeAndRestore)
{
    const QString server = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_PG"));
    if (server.isEmpty())
        GTEST_SKIP() << "HORALOG_TEST_PG names no PostgreSQL server";
    // The process id in the name keeps concurrent test runs on one server apart.
    const std::string dbName = "climaint" + std::to_string(::getpid());
    auto admin = data::openPostgres(server.toStdString());
    // WITH (FORCE) ends other sessions on the database, such as one left by a killed run, so the
    // drop is not blocked.
    admin->exec("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
    admin->exec("CREATE DATABASE " + dbName);
    auto value = [&](const char* key) {
        return QRegularExpression(QStringLiteral("%1=(\\S+)").arg(QLatin1String(key))).match(server).captured(1);
    };
    const QString home = freshHome("server");
    QDir().mkpath(home);
    {
        QFile sys(home + QStringLiteral("/sys.ini"));
        ASSERT_TRUE(sys.open(QIODevice::WriteOnly));
        sys.write(QStringLiteral("[Login]\nDB=2\n[PostgreSQL]\nServer=%1\nPort=%2\nUserID=%3\nDatabase=%4\n")
                      .arg(value("host"), value("port"), value("user"), QString::fromStdString(dbName))
                      .toUtf8());
    }
    ASSERT_EQ(cli(home, {QStringLiteral("init")}).code, 0);
    QString conninfo = server;
    // The connection string is pointed at the test database by replacing its dbname= value, so
    // count() queries that database.
    conninfo.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=") + dbName.c_str());
    auto count = [&] {
        auto c = data::openPostgres(conninfo.toStdString());
        return std::stoll(c->query("SELECT COUNT(*) FROM onetim")->scalarText());
    };
    {
        auto c = data::openPostgres(conninfo.toStdString());
        // generate_series gives 500 rows; n % 30 spreads their dates over 2024-01-01 to
        // 2024-01-30, and the unquoted lowercase names match how PostgreSQL folds identifiers.
        c->exec("INSERT INTO onetim (oneemp,onedat,onetim,onesta,onedev,onemem) "
                "SELECT 'E' || n, DATE '2024-01-01' + n % 30, '08:00', '1', 1, 0 FROM generate_series(1, 500) n");
    }
    const CliRun backup = cli(home, {QStringLiteral("backup")});
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    // The backup path is taken from the output as the first absolute path ending in .bak.
    const QString file = QRegularExpression(QStringLiteral("(/\\S+\\.bak)")).match(backup.out).captured(1);
    ASSERT_TRUE(QFileInfo::exists(file)) << backup.out.toStdString();
    ASSERT_EQ(cli(home,
                  {QStringLiteral("purge"), QStringLiteral("--punches"), QStringLiteral("--from"),
                      QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-12-31")})
                  .code,
        0);
    // Purging all of 2024 removes all 500 rows.
    EXPECT_EQ(count(), 0);

    // A restore killed at any moment leaves all of the old or all of the new.
    std::mt19937 random(7);
    const auto restoreTime = timed([&] { ASSERT_EQ(cli(home, {QStringLiteral("restore"), file}).code, 0); });
    // The full restore brings all 500 rows back.
    EXPECT_EQ(count(), 500);
    ASSERT_EQ(cli(home,
                  {QStringLiteral("purge"), QStringLiteral("--punches"), QStringLiteral("--from"),
                      QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-12-31")})
                  .code,
        0);
    // Each attempt must leave 0 or 500 rows; after a complete restore the rows are purged again so
    // the next attempt can tell before from after, and here no kill is required to land during a
    // restore.
    for (int i = 0; i < 10; ++i) {
        std::uniform_int_distribution<long> pick(0, restoreTime.count());
        killDuring(home, {QStringLiteral("restore"), file}, std::chrono::microseconds(pick(random)));
        const int64_t n = count();
        EXPECT_TRUE(n == 0 || n == 500) << i << ": " << n;
        if (n == 500) {
            ASSERT_EQ(cli(home,
                          {QStringLiteral("purge"), QStringLiteral("--punches"), QStringLiteral("--from"),
                              QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-12-31")})
                          .code,
                0);
        }
    }
    EXPECT_EQ(cli(home, {QStringLiteral("compact")}).code, 0);
    // The test database is dropped again, forcing off any sessions left by killed runs.
    admin->exec("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
}
