// The batch jobs through horalog-cli, as a script runs them, and a run that
// is killed at random moments.
#include "data/connection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include "clitest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <signal.h>

using namespace horalog::data;
using horalog::engine::Date;

namespace {

CliRun cli(const QString& home, const QStringList& args)
{
    return runCli(args, home);
}

QString freshHome(const char* name)
{
    // Unlike the freshHome helpers in the other files, this one also runs init, so every home has
    // a database ready; a failed init is only an EXPECT, and the test continues.
    const QString dir = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_DIR")) + QLatin1Char('/') + QLatin1String(name);
    QDir(dir).removeRecursively();
    EXPECT_EQ(cli(dir, {QStringLiteral("init")}).code, 0);
    return dir;
}

std::unique_ptr<Connection> openHome(const QString& home)
{
    return openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
}

// A company of `employees` people in department 01 with four punches on
// every working day of January 2024.
void seed(const QString& home, int employees)
{
    // Odd-numbered employees go to department 01 and even-numbered ones to 0101; each gets 31 days
    // × 4 punches = 124 rows, so 3 employees give 372 ONETIM rows.
    auto db = openHome(home);
    // All inserts are made in one transaction and committed only at the end.
    Transaction tx(*db);
    db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部'),('0101','生产部')");
    auto emp = db->prepare("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA,EMPRES) VALUES "
                           "(?,?,?,?,'2020-01-01','001','001','67')");
    // The indexes passed to setText, setDate and setInt follow the order of this column list.
    auto w = db->bulkWriter("ONETIM", {"ONEEMP", "ONEDAT", "ONETIM", "ONESTA", "ONEDEV"});
    for (int i = 1; i <= employees; ++i) {
        char id[16], card[16];
        // i = 1 gives id E0001 and card 00000001; the punch records written by the tests end with
        // these cards.
        std::snprintf(id, sizeof id, "E%04d", i);
        std::snprintf(card, sizeof card, "%08d", i);
        emp->bindAll({text(id), text(card), text(std::string("员工") + id), text(i % 2 ? "01" : "0101")});
        emp->execute();
    }
    for (int i = 1; i <= employees; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "E%04d", i);
        // Every day from 1 to 31 gets punches, weekends included.
        for (int d = 1; d <= 31; ++d)
            for (const char* t : {"07:50", "12:01", "13:27", "17:40"}) {
                w->setText(0, id);
                w->setDate(1, Date::fromYmd(2024, 1, static_cast<unsigned>(d)));
                w->setText(2, t);
                w->setText(3, "0");
                w->setInt(4, 1);
                w->endRow();
            }
    }
    w->finish();
    tx.commit();
}

int64_t scalar(Connection& db, const std::string& sql)
{
    auto st = db.query(sql);
    st->next();
    return st->toInt(0);
}

TEST(CliJobs, ImportAnalyseCorrectAndTotal)
{
    const QString home = freshHome("jobs");
    seed(home, 3);
    QFile f(home + QStringLiteral("/punches.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds two records for card 00000001, a blank line, a line that is not a record, and
    // a record for card 00000099, which none of the three seeded employees holds; the report
    // counts 2 stored, 1 invalid and 1 unknown, and the blank line is not counted.
    f.write("00120240201080500000000001\n00120240201173000000000001\n\nnot a record\n00120240201080500000000099\n");
    f.close();
    CliRun r = cli(home,
        {QStringLiteral("import-punches"), f.fileName(), QStringLiteral("--period"), QStringLiteral("202402"),
            QStringLiteral("--operator"), QStringLiteral("张经理")});
    // Exit code 5 because some lines were not stored.
    EXPECT_EQ(r.code, 5) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 punches stored, 0 already stored, 1 invalid, 1 with unknown")));
    r = cli(
        home, {QStringLiteral("import-punches"), f.fileName(), QStringLiteral("--period"), QStringLiteral("202402")});
    // Importing the same file again stores nothing: both valid punches are already there.
    EXPECT_TRUE(r.out.contains(QStringLiteral("0 punches stored, 2 already stored"))) << r.out.toStdString();

    r = cli(home,
        {QStringLiteral("analyse"), QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
            QStringLiteral("2024-01-31")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("数据分析成功")));
    // 3 employees × 31 days = 93 daily rows.
    EXPECT_TRUE(r.out.contains(QStringLiteral("93 daily rows")));

    r = cli(home,
        {QStringLiteral("recompute"), QStringLiteral("--emp"), QStringLiteral("E0001"), QStringLiteral("--date"),
            QStringLiteral("2024-01-09"), QStringLiteral("--time"), QStringLiteral("07:50=0815")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    {
        auto db = openHome(home);
        EXPECT_EQ(scalar(*db, "SELECT DAYLAT FROM DAYREP WHERE DAYEMP='E0001' AND DAYDAT='2024-01-09'"), 15);
    }

    const QString csv = home + QStringLiteral("/totals.csv");
    r = cli(home,
        {QStringLiteral("month-totals"), QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
            QStringLiteral("2024-01-31"), QStringLiteral("--csv"), csv});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QFile totals(csv);
    ASSERT_TRUE(totals.open(QIODevice::ReadOnly));
    // Lines are split on CRLF, so the CSV is expected to use those line endings; four lines are
    // expected.
    const QStringList lines = QString::fromUtf8(totals.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 4);

    r = cli(home,
        {QStringLiteral("explain"), QStringLiteral("--emp"), QStringLiteral("E0001"), QStringLiteral("--date"),
            QStringLiteral("2024-01-09")});
    EXPECT_EQ(r.code, 0);
    // Explain for the same day must show the replaced time, so the recompute is seen to have
    // stored 08:15.
    EXPECT_TRUE(r.out.contains(QStringLiteral("08:15")));

    EXPECT_EQ(cli(home,
                  {QStringLiteral("rebuild-day-punches"), QStringLiteral("--from"), QStringLiteral("2024-01-01"),
                      QStringLiteral("--to"), QStringLiteral("2024-01-31")})
                  .code,
        0);
    EXPECT_EQ(cli(home,
                  {QStringLiteral("day-card"), QStringLiteral("--from"), QStringLiteral("2024-01-01"),
                      QStringLiteral("--to"), QStringLiteral("2024-01-31")})
                  .code,
        0);
    auto db = openHome(home);
    // After the rebuild MULTIM holds 93 January rows, one per employee per day.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM MULTIM WHERE MULDAT BETWEEN '2024-01-01' AND '2024-01-31'"), 93);
    // The Log.Txt of every dated folder is read, so the check holds even when the runs cross
    // midnight.
    const QString log = [&] {
        QDir d(home + QStringLiteral("/Log"));
        QString all;
        for (const QString& day : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile lf(d.filePath(day) + QStringLiteral("/Log.Txt"));
            if (lf.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(lf.readAll());
        }
        return all;
    }();
    // The log records the rejected line with its content, and the name given with --operator.
    EXPECT_TRUE(log.contains(QStringLiteral("[出入记录not a record]不正确!")));
    EXPECT_TRUE(log.contains(QStringLiteral("操作员: 张经理")));
}

// Two analyses and an import started together, as two operators or a
// script and the desktop start them: the later ones wait, all succeed, and
// the period they all need is created once.
TEST(CliJobs, CommandsAtOnceWaitForEachOther)
{
    const QString home = freshHome("together");
    // 150 employees, each given one punch on all 29 days of February 2024, a leap year: 4350 lines
    // in all.
    seed(home, 150);
    QFile f(home + QStringLiteral("/february.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 150; ++i)
        for (int d = 1; d <= 29; ++d) {
            char record[40];
            // For day d and card i the record is 27 characters with its newline, well within the
            // 40-byte buffer.
            std::snprintf(record, sizeof record, "001202402%02d0800000%08d\n", d, i);
            f.write(record);
        }
    f.close();
    const QStringList analyse{QStringLiteral("--home"), home, QStringLiteral("analyse"), QStringLiteral("--from"),
        QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-01-31")};
    const QStringList import{QStringLiteral("--home"), home, QStringLiteral("import-punches"), f.fileName(),
        QStringLiteral("--period"), QStringLiteral("202402")};
    // The three are started without waiting, so they run at the same time, with the import started
    // between the two analyses.
    QProcess a, b, c;
    a.start(QStringLiteral(HORALOG_CLI), analyse);
    b.start(QStringLiteral(HORALOG_CLI), import);
    c.start(QStringLiteral(HORALOG_CLI), analyse);
    for (QProcess* p : {&a, &b, &c}) {
        // Each process gets up to 300 seconds.
        ASSERT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    auto db = openHome(home);
    // 150 × 31 = 4650 daily rows: the second analysis replaces the first one's rows instead of
    // adding to them.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM DAYREP"), 150 * 31);
    // PERIOD 202401 must exist exactly once, though both analyses need it.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM PERIOD WHERE PERMON='202401'"), 1);
    // 150 × 29 = 4350 punches imported for February.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM ONETIM WHERE ONEDAT>='2024-02-01'"), 150 * 29);
}

TEST(CliJobs, WrongCommandLines)
{
    const QString home = freshHome("wrong");
    struct Case {
        QStringList args;
        int code;
    };
    // A missing --to, the date 2024-02-30, a start after the end, --dept together with --emp, the
    // time 2460, and an import with no file all expect exit code 2; a file that does not exist and
    // the period 2024-1 expect 1 instead.
    const Case cases[] = {
        {{QStringLiteral("analyse"), QStringLiteral("--from"), QStringLiteral("2024-01-01")}, 2},
        {{QStringLiteral("analyse"), QStringLiteral("--from"), QStringLiteral("2024-02-30"), QStringLiteral("--to"),
             QStringLiteral("2024-03-01")},
            2},
        {{QStringLiteral("analyse"), QStringLiteral("--from"), QStringLiteral("2024-03-01"), QStringLiteral("--to"),
             QStringLiteral("2024-02-01")},
            2},
        {{QStringLiteral("analyse"), QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
             QStringLiteral("2024-01-02"), QStringLiteral("--dept"), QStringLiteral("01"), QStringLiteral("--emp"),
             QStringLiteral("E1")},
            2},
        {{QStringLiteral("recompute"), QStringLiteral("--emp"), QStringLiteral("E1"), QStringLiteral("--date"),
             QStringLiteral("2024-01-01"), QStringLiteral("--time"), QStringLiteral("0800=2460")},
            2},
        {{QStringLiteral("import-punches")}, 2},
        {{QStringLiteral("import-punches"), QStringLiteral("/nonexistent/file")}, 1},
        {{QStringLiteral("month-totals"), QStringLiteral("--bogus"), QStringLiteral("1")}, 2},
        {{QStringLiteral("analyse"), QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
             QStringLiteral("2024-01-02"), QStringLiteral("--period"), QStringLiteral("2024-1")},
            1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli(home, c.args).code, c.code) << c.args.join(QLatin1Char(' ')).toStdString();
}

// A run killed at any moment leaves every day's results as they were before
// or as the run writes them, never half of a range.
TEST(CliJobs, KilledRunLeavesBeforeOrAfter)
{
    const QString home = freshHome("kill");
    // 400 employees make the analysis long enough that a random kill can land while it runs.
    seed(home, 400);
    const QStringList analyse{QStringLiteral("--home"), home, QStringLiteral("analyse"), QStringLiteral("--from"),
        QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-01-31")};
    // A first full run fills DAYREP so every day has a row to compare; mid(2) drops --home and the
    // folder, which cli passes itself.
    ASSERT_EQ(cli(home, analyse.mid(2)).code, 0);
    // 400 × 31 = 12400 daily rows.
    const int64_t rows = 400 * 31;
    auto mark = [&] {
        auto db = openHome(home);
        // The test relies on the analysis not writing -1 to DAYWOR, so rows still holding -1 after
        // a run are the ones from before it.
        db->execute("UPDATE DAYREP SET DAYWOR=-1");
    };
    mark();
    int killed = 0, finished = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QProcess p;
        p.start(QStringLiteral(HORALOG_CLI), analyse);
        ASSERT_TRUE(p.waitForStarted());
        // The sleep is 50 to 899 ms; a run that has ended by then is counted as finished instead
        // of killed.
        QThread::msleep(QRandomGenerator::global()->bounded(50, 900));
        if (p.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            ++killed;
        } else {
            ++finished;
        }
        p.waitForFinished();
        auto db = openHome(home);
        const int64_t total = scalar(*db, "SELECT COUNT(*) FROM DAYREP");
        const int64_t old = scalar(*db, "SELECT COUNT(*) FROM DAYREP WHERE DAYWOR=-1");
        EXPECT_EQ(total, rows) << "attempt " << attempt;
        // Either all 12400 rows still carry -1, so nothing was committed, or none do, so the whole
        // range was rewritten.
        EXPECT_TRUE(old == rows || old == 0) << "attempt " << attempt << ": " << old << " old rows";
        if (old == 0) {
            // This connection is closed before mark opens its own, and the rows are marked again
            // so the next attempt can tell before from after.
            db.reset();
            mark();
        }
    }
    // At least one of the eight attempts must have been killed while running; otherwise the test
    // has checked nothing.
    EXPECT_GT(killed, 0);
}

} // namespace
