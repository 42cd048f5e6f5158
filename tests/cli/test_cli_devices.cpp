// Devices through horalog-cli against the clock emulator on a pseudo-terminal.
#include "data/connection.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "clitest.h"

#include <gtest/gtest.h>

using namespace horalog::data;

namespace {

// Runs horalog-cli with `home` as its home folder; only the argument order differs from runCli, so
// every call in this file names the home first.
CliRun cli(const QString& home, const QStringList& args)
{
    return runCli(args, home);
}

// Opens the home's data.db afresh on each call and returns the first column of the first row, so
// every count sees what the CLI processes have committed; the query must return at least one row.
int64_t scalar(const QString& home, const std::string& sql)
{
    auto db = openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
    auto st = db->query(sql);
    st->next();
    return st->toInt(0);
}

// Each test gets a freshly initialised home holding one department and two employees with cards
// 00000001 and 00000002, plus a running clock emulator that the home reaches as port 9.
class CliDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_DIR")) + QStringLiteral("/devices");
        // Removing the folder first keeps records from an earlier run out of the counts below.
        QDir(home).removeRecursively();
        ASSERT_EQ(cli(home, {QStringLiteral("init")}).code, 0);
        {
            auto db = openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
            db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部')");
            db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA) VALUES "
                        "('E1','00000001','张三','01','2020-01-01','001','001'),('E2','00000002','李四','01','2020-01-"
                        "01','001','001')");
        }
        // The emulator's log window runs from five days back through today, six days inclusive,
        // which the collect test's 2 * 6 * 4 depends on.
        const QDate today = QDate::currentDate();
        clock.start(QStringLiteral(HORALOG_CLOCK),
            {QStringLiteral("--machines"), QStringLiteral("1"), QStringLiteral("--users"), QStringLiteral("2"),
                QStringLiteral("--logs-from"), today.addDays(-5).toString(Qt::ISODate), QStringLiteral("--logs-to"),
                today.toString(Qt::ISODate)});
        // The emulator prints the path of its pseudo-terminal as its first line, and up to ten
        // seconds are allowed for it.
        ASSERT_TRUE(clock.waitForReadyRead(10000));
        const QString pty = QString::fromUtf8(clock.readLine()).trimmed();
        ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/")));
        QFile sys(home + QStringLiteral("/sys.ini"));
        ASSERT_TRUE(sys.open(QIODevice::Append));
        // The appended [Devices] section maps COM9 to that pseudo-terminal, which is why the tests
        // register their devices with --port 9.
        sys.write(QStringLiteral("\n[Devices]\nCOM9=%1\n").arg(pty).toUtf8());
    }
    void TearDown() override
    {
        // The emulator runs until it is killed, and waiting afterwards reaps the process before
        // the QProcess is destroyed.
        clock.kill();
        clock.waitForFinished();
    }
    QString home;
    QProcess clock;
};

TEST_F(CliDevices, RegisterCollectAndAskTheClock)
{
    CliRun r = cli(home,
        {QStringLiteral("devices"), QStringLiteral("add"), QStringLiteral("--device"), QStringLiteral("1"),
            QStringLiteral("--port"), QStringLiteral("9"), QStringLiteral("--baud"), QStringLiteral("115200")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A second add of the same device number must fail with exit code 1, even though it gives no
    // port or baud.
    EXPECT_EQ(
        cli(home, {QStringLiteral("devices"), QStringLiteral("add"), QStringLiteral("--device"), QStringLiteral("1")})
            .code,
        1);
    EXPECT_TRUE(cli(home, {QStringLiteral("devices"), QStringLiteral("list")}).out.contains(QStringLiteral("115200")));

    r = cli(home, {QStringLiteral("device-status"), QStringLiteral("--device"), QStringLiteral("1")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2=2"))) << r.out.toStdString();

    r = cli(home,
        {QStringLiteral("device-time"), QStringLiteral("--device"), QStringLiteral("1"), QStringLiteral("--sync")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The sync is judged only by today's date appearing in the reply, so the time of day is not
    // compared.
    EXPECT_TRUE(r.out.contains(QDate::currentDate().toString(Qt::ISODate)));

    r = cli(
        home, {QStringLiteral("collect"), QStringLiteral("--device"), QStringLiteral("1"), QStringLiteral("--all")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const int64_t stored = scalar(home, "SELECT COUNT(*) FROM ONETIM");
    // Two users over the six-day window with four records each per day gives 2 * 6 * 4 = 48 rows,
    // as the expectation reads.
    EXPECT_EQ(stored, 2 * 6 * 4) << r.out.toStdString();
    EXPECT_GT(scalar(home, "SELECT COUNT(*) FROM MULTIM"), 0);

    // Collecting again stores nothing twice; "new" records where it ended.
    r = cli(home, {QStringLiteral("collect"), QStringLiteral("--device"), QStringLiteral("1")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Without --all only the records after the previous end are fetched, so the count must stay at
    // 48.
    EXPECT_EQ(scalar(home, "SELECT COUNT(*) FROM ONETIM"), stored);
    EXPECT_EQ(scalar(home, "SELECT COUNT(*) FROM DEVICE WHERE DEVEND IS NOT NULL"), 1);

    EXPECT_EQ(
        cli(home,
            {QStringLiteral("devices"), QStringLiteral("remove"), QStringLiteral("--device"), QStringLiteral("1")})
            .code,
        0);
    // Once removed, the device number is unknown, so collect fails with exit code 1, the same code
    // as the duplicate add above.
    EXPECT_EQ(cli(home, {QStringLiteral("collect"), QStringLiteral("--device"), QStringLiteral("1")}).code, 1);
}

// The emulator was started with --machines 1, so device 5 on the same port gets no reply; the test
// expects a distinct exit code and nothing stored.
TEST_F(CliDevices, SilentLineIsReported)
{
    ASSERT_EQ(cli(home,
                  {QStringLiteral("devices"), QStringLiteral("add"), QStringLiteral("--device"), QStringLiteral("5"),
                      QStringLiteral("--port"), QStringLiteral("9")})
                  .code,
        0);
    // Machine 5 is not on the line: nobody answers.
    const CliRun r = cli(home, {QStringLiteral("device-time"), QStringLiteral("--device"), QStringLiteral("5")});
    // Exit code 6 sets a silent line apart from the exit code 1 given for an unknown or duplicate
    // device in the test above.
    EXPECT_EQ(r.code, 6);
    // No collect ran in this test, so ONETIM must stay empty after the failed device-time.
    EXPECT_EQ(scalar(home, "SELECT COUNT(*) FROM ONETIM"), 0);
}

} // namespace
