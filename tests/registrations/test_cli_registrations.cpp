// A leave, a manual punch and the weekly rest registered through
// horalog-cli as a script does it, then the month analysed: the daily rows
// count the leave and use the filled-in punch.
#include "data/connection.h"

#include "clitest.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace horalog::data;
using horalog::engine::Date;

namespace {

// Gives each test its own home under HORALOG_TEST_DIR: earlier content is removed, then
// horalog-cli init creates the database; a failed init is reported, but the path is still
// returned.
QString freshHome(const char* name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_DIR")) + QLatin1Char('/') + QLatin1String(name);
    QDir(dir).removeRecursively();
    EXPECT_EQ(runCli({QStringLiteral("init")}, dir).code, 0);
    return dir;
}

std::unique_ptr<Connection> openHome(const QString& home)
{
    // The home's database is the file data.db inside it.
    return openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
}

// Two employees on the delivered shift (08:00-12:00, 13:30-17:30) with full
// punches on 3 and 4 March 2026, except E2's morning punch of the 4th.
void seed(const QString& home)
{
    // All seed rows go into one transaction, committed at the end.
    auto db = openHome(home);
    Transaction tx(*db);
    db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部')");
    db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA) VALUES "
                "('E1','00000001','Anna','01','2020-01-01','001','001'),"
                "('E2','00000002','Bo','01','2020-01-01','001','001')");
    auto punch = db->prepare("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',1)");
    // Two employees, two days and four punches each, minus the one skipped: 15 rows on device 1,
    // all with status 0.
    for (const char* emp : {"E1", "E2"})
        for (unsigned day : {3u, 4u})
            for (const char* t : {"07:50", "12:01", "13:27", "17:40"}) {
                if (std::string(emp) == "E2" && day == 4 && std::string(t) == "07:50")
                    continue;
                punch->bindAll({text(emp), Date::fromYmd(2026, 3, day), text(t)});
                punch->execute();
            }
    tx.commit();
}

std::string cell(Connection& db, const std::string& sql)
{
    auto st = db.query(sql);
    // No row and a NULL value both give an empty string.
    if (!st->next() || st->isNull(0))
        return {};
    return st->text(0);
}

// A figure of a daily row; an empty cell counts nothing.
double figure(Connection& db, const std::string& sql)
{
    const std::string t = cell(db, sql);
    // The text of the cell is read as a number with std::stod; an empty cell counts as 0.
    return t.empty() ? 0.0 : std::stod(t);
}

QStringList args(std::initializer_list<const char*> list)
{
    // Each argument is converted from UTF-8, so non-ASCII remarks and operator names reach the CLI
    // unchanged.
    QStringList out;
    for (const char* s : list)
        out << QString::fromUtf8(s);
    return out;
}

TEST(CliRegistrations, ALeaveAndAManualPunchReachTheDailyResults)
{
    const QString home = freshHome("registrations");
    seed(home);

    // The remark mixes a quote and an ampersand; the MEMO check below expects it back exactly as
    // given.
    CliRun r = runCli(args({"leave", "add", "--emp", "E1", "--type", "lv01", "--from", "2026-03-03 08:00", "--to",
                          "2026-03-03 12:00", "--remark", "看病 'A&E'", "--operator", "张经理"}),
        home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 leaves registered"))) << r.out.toStdString();

    // The time has no leading zero, yet the daily row later shows 07:55.
    r = runCli(args({"punch", "add", "--emp", "E2", "--from", "2026-03-04", "--to", "2026-03-04", "--time", "7:55",
                   "--remark", "忘打卡"}),
        home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 punches registered"))) << r.out.toStdString();

    // One weekly rest code for two employees, given as a comma-separated list.
    r = runCli(args({"rest-days", "--emp", "E1,E2", "--code", "6273"}), home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    // Refusals: nothing is written.
    struct Refused {
        QStringList args;
        int code;
    };
    // Each refused call must exit with the code listed: 1 for a reversed span, an unknown employee
    // among several, and a bad or empty time; 2 for an unknown leave type and a rest code with
    // weekday 8.
    const Refused refused[] = {
        {args({"leave", "add", "--emp", "E1", "--type", "lv01", "--from", "2026-03-05 12:00", "--to",
             "2026-03-05 08:00"}),
            1},
        {args({"leave", "add", "--emp", "E1,E9", "--type", "lv01", "--from", "2026-03-05 08:00", "--to",
             "2026-03-05 12:00"}),
            1},
        {args({"leave", "add", "--emp", "E1", "--type", "lv16", "--from", "2026-03-05 08:00", "--to",
             "2026-03-05 12:00"}),
            2},
        {args({"punch", "add", "--emp", "E1", "--from", "2026-03-05", "--to", "2026-03-05", "--time", "25:00"}), 1},
        {args({"punch", "add", "--emp", "E1", "--from", "2026-03-05", "--to", "2026-03-05", "--time", ""}), 1},
        {args({"rest-days", "--emp", "E1", "--code", "8373"}), 2},
    };
    for (const Refused& x : refused) {
        const CliRun bad = runCli(x.args, home);
        EXPECT_EQ(bad.code, x.code) << x.args.join(QLatin1Char(' ')).toStdString() << "\n" << bad.err.toStdString();
    }

    // The whole month is analysed, which fills the daily rows in DAYREP and the day punches in
    // MULTIM that are checked below.
    r = runCli(args({"analyse", "--from", "2026-03-01", "--to", "2026-03-31"}), home);
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();

    auto db = openHome(home);
    // One leave and two remarks (one for the leave, one for the punch) show that the refused calls
    // wrote nothing and that rest-days adds no remark.
    EXPECT_EQ(cell(*db, "SELECT COUNT(*) FROM LEAVE"), "1");
    EXPECT_EQ(cell(*db, "SELECT COUNT(*) FROM MEMO"), "2");
    EXPECT_EQ(cell(*db, "SELECT MEMTXT FROM MEMO WHERE MEMUSE='张经理'"), "看病 'A&E'");
    // The hand-entered punch is stored with status 1, next to the seeded device punches with
    // status 0.
    EXPECT_EQ(cell(*db, "SELECT COUNT(*) FROM ONETIM WHERE ONESTA='1'"), "1");
    EXPECT_EQ(cell(*db, "SELECT EMPRES FROM EMPLOYEE WHERE EMPLID='E2'"), "6273");
    // The leave's four hours count as personal leave, not as absence.
    EXPECT_EQ(figure(*db, "SELECT DAYC01 FROM DAYREP WHERE DAYEMP='E1' AND DAYDAT='2026-03-03'"), 4.0);
    EXPECT_EQ(figure(*db, "SELECT DAYABS FROM DAYREP WHERE DAYEMP='E1' AND DAYDAT='2026-03-03'"), 0.0);
    // The filled-in punch is the morning's in-punch, so the day is whole.
    EXPECT_EQ(cell(*db, "SELECT DAYIN1 FROM DAYREP WHERE DAYEMP='E2' AND DAYDAT='2026-03-04'").substr(0, 5), "07:55");
    EXPECT_EQ(figure(*db, "SELECT DAYABS FROM DAYREP WHERE DAYEMP='E2' AND DAYDAT='2026-03-04'"), 0.0);
    EXPECT_EQ(cell(*db, "SELECT MULT01 FROM MULTIM WHERE MULEMP='E2' AND MULDAT='2026-03-04'").substr(0, 5), "07:55");
}

} // namespace
