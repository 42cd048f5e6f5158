// From policy to daily results, as a site does it: a shift and a rule made
// through the editors' code, a schedule assigned and copied with
// horalog-cli, punches imported, and the analysis reading what was written.
#include "data/connection.h"
#include "data/policytables.h"
#include "policy/rules.h"
#include "policy/shifts.h"

#include "clitest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace horalog;

namespace {

QString freshHome(const char* name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_DIR")) + QLatin1Char('/') + QLatin1String(name);
    QDir(dir).removeRecursively();
    EXPECT_EQ(runCli({QStringLiteral("init")}, dir).code, 0);
    return dir;
}

std::unique_ptr<data::Connection> openHome(const QString& home)
{
    return data::openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
}

QStringList args(std::initializer_list<const char*> list)
{
    QStringList l;
    for (const char* a : list)
        l << QString::fromUtf8(a);
    return l;
}

TEST(PolicyCli, ShiftRuleScheduleAndAnalysis)
{
    const QString home = freshHome("policy");
    {
        auto db = openHome(home);
        // A late shift 10:00-19:00 with punches accepted from 08:00 to 23:00.
        ASSERT_TRUE(policy::SaveShift(*db, {"002", "晚班", 1440, {}}, true));
        policy::SectionInput s;
        s.type = "01";
        s.begin = QStringLiteral("08:00");
        s.onDuty = QStringLiteral("10:00");
        s.offDuty = QStringLiteral("19:00");
        s.end = QStringLiteral("23:00");
        s.rest = QStringLiteral("60");
        ASSERT_TRUE(policy::SaveSection(*db, "002", 0, s));
        auto rule = policy::NewRule(*db);
        rule.RULNAM = "宽松";
        rule.RULLA1 = 10; // lateness below 10 minutes is not counted
        ASSERT_TRUE(policy::SaveRule(*db, rule, true));
        db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部'),('02','门店')");
        db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA,EMPRES) VALUES "
                    "('E1','00000001','甲','01','2020-01-01',?,'001','67'),"
                    "('E2','00000002','乙','02','2020-01-01',?,'001','67')",
            {data::text(rule.RULEID), data::text(rule.RULEID)});
    }

    // Errors first: an unknown shift, an unknown employee; nothing written.
    CliRun r = runCli(args({"schedule", "--from", "2024-01-08", "--to", "2024-01-09", "--shift", "009"}), home);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.isEmpty());
    r = runCli(args({"schedule", "--from", "2024-01-08", "--to", "2024-01-09", "--shift", "002", "--emp", "E9"}), home);
    EXPECT_EQ(r.code, 1);
    r = runCli(args({"schedule", "--from", "2024-01-09", "--to", "2024-01-08", "--shift", "002"}), home);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(runCli(args({"schedule", "--from", "2024-01-08", "--shift", "002"}), home).code, 2);

    r = runCli(
        args({"schedule", "--from", "2024-01-08", "--to", "2024-01-09", "--shift", "002", "--dept", "01"}), home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 employees scheduled, 1 rows written"))) << r.out.toStdString();
    // A rest day on the 10th.
    r = runCli(args({"schedule", "--from", "2024-01-10", "--to", "2024-01-10", "--shift", "000", "--emp", "E1"}), home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    QFile f(home + QStringLiteral("/punches.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The 8th on time, the 9th 25 minutes late, the 11th by the default shift.
    f.write("00120240108095500000000001\n00120240108190500000000001\n"
            "00120240109102500000000001\n00120240109190500000000001\n"
            "00120240111075500000000001\n00120240111120500000000001\n"
            "00120240111132500000000001\n00120240111173500000000001\n");
    f.close();
    r = runCli(
        {QStringLiteral("import-punches"), f.fileName(), QStringLiteral("--period"), QStringLiteral("202401")}, home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    r = runCli(args({"analyse", "--from", "2024-01-08", "--to", "2024-01-11", "--emp", "E1"}), home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();

    auto db = openHome(home);
    auto st
        = db->query("SELECT DAYDAT,DAYCLA,DAYLAT,DAYABS,DAYIN1,DAYOU1 FROM DAYREP WHERE DAYEMP='E1' ORDER BY DAYDAT");
    std::map<int, std::vector<std::string>> days;
    while (st->next())
        days[static_cast<int>(st->toDate(0).day())] = {st->text(1), st->text(2), st->text(3), st->text(4), st->text(5)};
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[8][0], "002");
    EXPECT_EQ(std::stod("0" + days[8][1]), 0.0);
    EXPECT_EQ(std::stod("0" + days[8][2]), 0.0);
    EXPECT_EQ(days[9][0], "002");
    EXPECT_EQ(std::stod("0" + days[9][1]), 25.0);
    EXPECT_EQ(days[10][0], "000");
    EXPECT_EQ(std::stod("0" + days[10][2]), 0.0); // a rest day is no absence
    EXPECT_EQ(days[11][0], "001");
    EXPECT_EQ(std::stod("0" + days[11][1]), 0.0);

    // Copying January into February for everyone: E1's row only (E2 has none).
    r = runCli(args({"schedule-copy", "--period", "202402"}), home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 rows copied from 202401 to 202402"))) << r.out.toStdString();
    auto feb = data::scheduleRecordsOfMonth(*db, "202402");
    ASSERT_EQ(feb.size(), 1u);
    EXPECT_EQ(feb[0].days[7], "002");
    EXPECT_EQ(feb[0].days[9], "000");
}

} // namespace
