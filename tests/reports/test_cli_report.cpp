// horalog-cli report as a script runs it: the files it writes read back by
// tools we did not write (openpyxl, pdftotext), CSV by its rules, and wrong
// command lines refused with a message and an exit code.
#include "reportfixture.h"

#include "data/connection.h"
#include "engine/date.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "clitest.h"

#include <gtest/gtest.h>

namespace {

using namespace horalog;

// Root under which each test builds its home folder, taken from the HORALOG_TEST_DIR environment
// variable.
QString testDir()
{
    return QString::fromLocal8Bit(qgetenv("HORALOG_TEST_DIR"));
}

// A home folder with the seeded month (SQLite).
QString seededHome(const char* name, int employees)
{
    // The folder is wiped first so a rerun starts empty before init creates data.db there.
    const QString home = testDir() + QLatin1Char('/') + QLatin1String(name);
    QDir(home).removeRecursively();
    // EXPECT rather than ASSERT, because this helper returns a value. A failed init is recorded
    // and the function still goes on.
    const CliRun init = runCli({QStringLiteral("init")}, home);
    EXPECT_EQ(init.code, 0) << init.err.toStdString();
    // The handle is released when the function returns, before any later CLI run opens the same
    // file.
    auto db = data::openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
    reports::test::seedMonth(*db, employees);
    return home;
}

// The whole of January 2024, the window every seeded row falls in.
QStringList range()
{
    return {
        QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-01-31")};
}

// The first sheet as openpyxl reads it: every row's values, numbers as
// numbers.
QJsonArray readXlsx(const QString& path)
{
    // Python prints the rows as JSON lists. Dates become {"date": "YYYY-MM-DD"} objects because
    // JSON has no date type. Numbers stay numbers, so a test can tell 8 from "8".
    const char* script
        = "import json, sys, openpyxl, datetime\n"
          "wb = openpyxl.load_workbook(sys.argv[1])\n"
          "ws = wb.worksheets[0]\n"
          "def v(x):\n"
          "    if isinstance(x, (datetime.date, datetime.datetime)): return {'date': x.strftime('%Y-%m-%d')}\n"
          "    return x\n"
          "print(json.dumps([[v(c) for c in r] for r in ws.iter_rows(values_only=True)]))\n";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // Only the exit code is checked. Unparsable or empty output gives an empty array, which the
    // callers' size checks then catch.
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

TEST(CliReport, DailyToXlsxPdfAndCsv)
{
    // Three employees × 31 days gives the 93 rows the CLI reports.
    const QString home = seededHome("daily", 3);
    const QString xlsx = home + QStringLiteral("/daily.xlsx");
    CliRun r = runCli(QStringList{QStringLiteral("report"), QStringLiteral("daily")} + range()
            + QStringList{QStringLiteral("--xlsx"), xlsx},
        home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("93 rows")));

    const QJsonArray rows = readXlsx(xlsx);
    // Sheet layout: a title row, a date-range row, one header row, then the 93 data rows.
    ASSERT_EQ(rows.size(), 2 + 1 + 93);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("考勤日报表"));
    EXPECT_EQ(rows[1].toArray()[0].toString(), QStringLiteral("日期:从2024-01-01至2024-01-31"));
    const QJsonArray header = rows[2].toArray();
    // Columns are found by caption, not position, and -1 marks a caption the header does not hold.
    const auto col = [&](const QString& caption) {
        for (int i = 0; i < header.size(); ++i)
            if (header[i].toString() == caption)
                return i;
        return -1;
    };
    // Header captions join a group name and a column title with "|".
    const int emp = col(QStringLiteral("员工资料|工号")), name = col(QStringLiteral("员工资料|姓名")),
              date = col(QStringLiteral("工作时间|日期")), wor = col(QStringLiteral("统计结果|出勤")),
              lat = col(QStringLiteral("统计结果|迟到"));
    ASSERT_TRUE(emp >= 0 && name >= 0 && date >= 0 && wor >= 0 && lat >= 0)
        << QJsonDocument(header).toJson().toStdString();
    // rows[3] is the first data row: E0001 on Monday 1 January, the late day, so DAYLAT is 5.
    const QJsonArray first = rows[3].toArray();
    EXPECT_EQ(first[emp].toString(), QStringLiteral("E0001"));
    EXPECT_EQ(first[name].toString(), QStringLiteral("员工E0001"));
    EXPECT_EQ(first[date].toObject().value(QStringLiteral("date")).toString(), QStringLiteral("2024-01-01"));
    // isDouble shows the cell was written as a number, not as text.
    ASSERT_TRUE(first[wor].isDouble());
    EXPECT_DOUBLE_EQ(first[wor].toDouble(), 8);
    EXPECT_DOUBLE_EQ(first[lat].toDouble(), 5);

    const QString pdf = home + QStringLiteral("/daily.pdf");
    // --emp narrows the PDF to E0002. The check for E0001's name proves the filter took effect.
    r = runCli(QStringList{QStringLiteral("report"), QStringLiteral("daily")} + range()
            + QStringList{QStringLiteral("--emp"), QStringLiteral("E0002"), QStringLiteral("--pdf"), pdf},
        home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString text = reports::test::pdfPages(pdf).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("考勤日报表")));
    EXPECT_TRUE(text.contains(QStringLiteral("员工E0002")));
    EXPECT_FALSE(text.contains(QStringLiteral("员工E0001")));
    // 248.00 is 31 days × 8 hours, printed with two decimals.
    EXPECT_TRUE(text.contains(QStringLiteral("248.00"))) << "the month's total of E0002";
    // The delivered template was written into the home folder.
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/ReportFile/DailyReport.json")));

    const QString csv = home + QStringLiteral("/monthly.csv");
    // --dept 0101 matches only E0002, the one even-numbered employee of three.
    r = runCli(QStringList{QStringLiteral("report"), QStringLiteral("monthly")} + range()
            + QStringList{QStringLiteral("--dept"), QStringLiteral("0101"), QStringLiteral("--csv"), csv},
        home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines end in CRLF. SkipEmptyParts drops the empty piece after the last terminator.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << "the header and E0002, the one employee of 0101";
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("DAYEMP,EMPNAM,EMPCAR,DEPNAM")));
    // 00000002 is the zero-padded card number. DEPNAM carries the department name, not its code.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("E0002,员工E0002,00000002,生产部,"))) << lines[1].toStdString();
}

TEST(CliReport, CsvQuotesAndBrokenTemplate)
{
    // One employee, so every raw row carries the name set below.
    const QString home = seededHome("quotes", 1);
    {
        auto db = data::openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
        // The name holds a comma, double quotes and a newline, each of which forces CSV quoting.
        db->execute("UPDATE EMPLOYEE SET EMPNAM='王, \"小\"\n明'");
    }
    const QString csv = home + QStringLiteral("/raw.csv");
    CliRun r = runCli(QStringList{QStringLiteral("report"), QStringLiteral("raw")} + range()
            + QStringList{QStringLiteral("--csv"), csv},
        home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(f.readAll());
    // Expected field: wrapped in quotes, each inner quote doubled, and the newline kept inside the
    // quotes. The row is Monday 1 January, when E0001 came in at 08:05.
    EXPECT_TRUE(
        all.contains(QStringLiteral("2024-01-01,E0001,00000001,\"王, \"\"小\"\"\n明\",总部,星期一,08:05,17:00")))
        << all.left(400).toStdString();

    // A broken template: the report still prints, through the delivered one,
    // and says so.
    QDir().mkpath(home + QStringLiteral("/ReportFile"));
    QFile t(home + QStringLiteral("/ReportFile/SwipeReport.json"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // Valid JSON with the right format mark but an unknown page size, so the warning must name
    // page.size.
    t.write("{\"horalogReportTemplate\": 1, \"page\": {\"size\": \"Z9\"}}");
    t.close();
    const QString pdf = home + QStringLiteral("/raw.pdf");
    r = runCli(QStringList{QStringLiteral("report"), QStringLiteral("raw")} + range()
            + QStringList{QStringLiteral("--pdf"), pdf},
        home);
    // Exit code 0: the warning goes to stderr while the delivered template prints the report.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("page.size"))) << r.err.toStdString();
    // The raw report's title from the delivered template.
    EXPECT_TRUE(reports::test::pdfPages(pdf).join(QString()).contains(QStringLiteral("打卡记录一览表")));
}

// The month card is built again from the punches before it is written: each
// employee's punches in their own row, a day's punches one per line.
TEST(CliReport, MonthCardIsBuiltThenWritten)
{
    const QString home = seededHome("card", 2);
    {
        auto db = data::openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
        // E0001 gets two punches on the 1st and four on the 2nd, and E0002 one on the 3rd. These
        // times differ from the seeded ONEDAY rows, so finding them in the CSV proves the card was
        // rebuilt.
        const char* punches[][3] = {{"E0001", "2024-01-01", "08:01"}, {"E0001", "2024-01-01", "17:02"},
            {"E0001", "2024-01-02", "07:58"}, {"E0001", "2024-01-02", "12:00"}, {"E0001", "2024-01-02", "13:00"},
            {"E0001", "2024-01-02", "17:05"}, {"E0002", "2024-01-03", "08:30"}};
        for (const auto& p : punches)
            db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',3)",
                {data::text(p[0]), *engine::Date::parse(p[1]), data::text(p[2])});
    }
    const QString csv = home + QStringLiteral("/card.csv");
    CliRun r = runCli(QStringList{QStringLiteral("report"), QStringLiteral("card")} + range()
            + QStringList{QStringLiteral("--csv"), csv},
        home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(f.readAll());
    // D01, D02, ... follow the employee, name and department columns.
    EXPECT_TRUE(all.startsWith(QStringLiteral("ONEEMP,EMPNAM,DEPNAM,D01,D02,D03,"))) << all.left(200).toStdString();
    // Each row start is found as CRLF plus the id, so e1 > 0 also shows E0001 is not on the header
    // line.
    const qsizetype e1 = all.indexOf(QStringLiteral("\r\nE0001,")), e2 = all.indexOf(QStringLiteral("\r\nE0002,"));
    ASSERT_TRUE(e1 > 0 && e2 > e1) << all.toStdString();
    const QString row1 = all.mid(e1, e2 - e1);
    EXPECT_TRUE(row1.contains(QStringLiteral("08:01"))) << row1.toStdString();
    // The 2nd's four punches in one field, one per line.
    EXPECT_TRUE(row1.contains(
        QRegularExpression(QStringLiteral("\"07:58[^\",]*\\r\\n12:00[^\",]*\\r\\n13:00[^\",]*\\r\\n17:05[^\",]*\""))))
        << row1.toStdString();
    EXPECT_FALSE(row1.contains(QStringLiteral("08:30"))) << "E0002's punch stays in E0002's row";
    EXPECT_TRUE(all.mid(e2).contains(QStringLiteral("08:30")));

    // A range that holds the 1st twice is refused and the file is not
    // written.
    QFile::remove(csv);
    // --to 2024-02-01 makes the window 32 days, so day 01 occurs on both 1 January and 1 February.
    // The run must exit with code 2 and write no file.
    r = runCli(QStringList{QStringLiteral("report"), QStringLiteral("card"), QStringLiteral("--from"),
                   QStringLiteral("2024-01-01"), QStringLiteral("--to"), QStringLiteral("2024-02-01"),
                   QStringLiteral("--csv"), csv},
        home);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("twice"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(csv));
}

// The same command on a PostgreSQL home: the monthly totals with their
// attendance rate as openpyxl reads them.
TEST(CliReport, ServerDatabase)
{
    // The server string is read as key=value pairs. Without it the test is skipped, not failed.
    const QString server = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_PG"));
    if (server.isEmpty())
        GTEST_SKIP() << "HORALOG_TEST_PG names no PostgreSQL server";
    // The process id gives each run its own database name.
    const QString dbName = QStringLiteral("clireport_%1").arg(QCoreApplication::applicationPid());
    {
        auto admin = data::openPostgres(server.toStdString());
        admin->exec("DROP DATABASE IF EXISTS " + dbName.toStdString());
        admin->exec("CREATE DATABASE " + dbName.toStdString());
    }
    // Returns one key's value, e.g. "host=db port=5432" gives "db" for host. Gives an empty string
    // when the key is absent.
    auto value = [&](const char* key) {
        return QRegularExpression(QStringLiteral("%1=(\\S+)").arg(QLatin1String(key))).match(server).captured(1);
    };
    const QString home = testDir() + QStringLiteral("/server");
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    {
        QFile ini(home + QStringLiteral("/sys.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // sys.ini is written before init, so init works against the database named here.
        ini.write(QStringLiteral("[Login]\nDB=2\n[PostgreSQL]\nServer=%1\nPort=%2\nUserID=%3\nDatabase=%4\n")
                      .arg(value("host"), value("port"), value("user"), dbName)
                      .toUtf8());
    }
    CliRun r = runCli({QStringLiteral("init")}, home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    {
        QString conn = server;
        // Seeding uses the same server string with dbname swapped. The handle goes out of scope
        // before the CLI runs.
        conn.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=") + dbName);
        auto db = data::openPostgres(conn.toStdString());
        reports::test::seedMonth(*db, 3);
    }
    const QString xlsx = home + QStringLiteral("/monthly.xlsx");
    r = runCli(QStringList{QStringLiteral("report"), QStringLiteral("monthly")} + range()
            + QStringList{QStringLiteral("--xlsx"), xlsx},
        home);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray rows = readXlsx(xlsx);
    // Three employees give one monthly row each, after the title, date and header rows.
    ASSERT_EQ(rows.size(), 2 + 1 + 3);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("考勤月报表"));
    const QJsonArray header = rows[2].toArray();
    int wor = -1;
    for (int i = 0; i < header.size(); ++i)
        if (header[i].toString() == QStringLiteral("统计结果|出勤"))
            wor = i;
    ASSERT_GE(wor, 0);
    // Every employee worked 31 × 8 = 248 hours.
    for (int i = 3; i < rows.size(); ++i)
        EXPECT_DOUBLE_EQ(rows[i].toArray()[wor].toDouble(), 248);
    // A separate admin connection drops the per-run database once the checks are done.
    auto admin = data::openPostgres(server.toStdString());
    admin->exec("DROP DATABASE IF EXISTS " + dbName.toStdString());
}

TEST(CliReport, WrongCommandLinesAreRefused)
{
    const QString home = seededHome("errors", 1);
    const QString out = home + QStringLiteral("/x.csv");
    // Each case pairs a command line with its expected exit code and a piece the error text must
    // contain.
    struct Case {
        const char* name;
        QStringList args;
        int code;
        const char* message;
    };
    const QStringList csv{QStringLiteral("--csv"), out};
    // Code 2 marks a command line refused while it is parsed. Code 1 marks one that parsed but
    // failed while running, as with an unknown period or an unwritable path. The 2024-02-30 case
    // fails the same format check as missing dates.
    const Case cases[] = {
        {"no report", QStringList{QStringLiteral("report")} + range() + csv, 2, "raw, daily, monthly, card"},
        {"unknown report", QStringList{QStringLiteral("report"), QStringLiteral("weekly")} + range() + csv, 2,
            "Unknown report weekly"},
        {"no dates", QStringList{QStringLiteral("report"), QStringLiteral("daily")} + csv, 2, "YYYY-MM-DD"},
        {"bad date",
            QStringList{QStringLiteral("report"), QStringLiteral("daily"), QStringLiteral("--from"),
                QStringLiteral("2024-02-30"), QStringLiteral("--to"), QStringLiteral("2024-03-01")}
                + csv,
            2, "YYYY-MM-DD"},
        {"to before from",
            QStringList{QStringLiteral("report"), QStringLiteral("daily"), QStringLiteral("--from"),
                QStringLiteral("2024-01-31"), QStringLiteral("--to"), QStringLiteral("2024-01-01")}
                + csv,
            2, "--to is before --from"},
        {"no output", QStringList{QStringLiteral("report"), QStringLiteral("daily")} + range(), 2, "Name one output"},
        {"two outputs",
            QStringList{QStringLiteral("report"), QStringLiteral("daily")} + range() + csv
                + QStringList{QStringLiteral("--pdf"), out + QStringLiteral(".pdf")},
            2, "Name one output"},
        {"dept and emp",
            QStringList{QStringLiteral("report"), QStringLiteral("daily")} + range() + csv
                + QStringList{QStringLiteral("--dept"), QStringLiteral("01"), QStringLiteral("--emp"),
                    QStringLiteral("E0001")},
            2, "one of --dept and --emp"},
        {"unknown option",
            QStringList{QStringLiteral("report"), QStringLiteral("daily")} + range() + csv
                + QStringList{QStringLiteral("--xls"), out},
            2, "Unknown option --xls"},
        {"no such period",
            QStringList{QStringLiteral("report"), QStringLiteral("daily")} + range() + csv
                + QStringList{QStringLiteral("--period"), QStringLiteral("199901")},
            1, "no attendance period 199901"},
        {"unwritable file",
            QStringList{QStringLiteral("report"), QStringLiteral("daily")} + range()
                + QStringList{QStringLiteral("--xlsx"), home + QStringLiteral("/no/such/folder/r.xlsx")},
            1, "r.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(c.args, home);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // Whatever the failure, no case may leave x.csv behind.
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace
