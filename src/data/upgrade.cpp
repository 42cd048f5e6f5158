#include "upgrade.h"

#include "data/content.h"
#include "data/realtimetables.h"
#include "data/registrationtables.h"
#include "data/schema.h"
#include "data/statements.h"
#include "engine/text.h"

#include <string>
#include <vector>

#ifndef HORALOG_VERSION
#define HORALOG_VERSION "0.0.0.0"
#endif

namespace horalog::data {

const char* programVersion()
{
    return HORALOG_VERSION;
}

namespace {

const std::vector<std::string> kVerRecordList = {"VerRecord", "Ver,3,0,100,1"};
// The one-time data fixes the upgrade has made: each is made by the first
// upgrade that knows it, then recorded, so that what a site sets afterwards
// is kept.
const std::vector<std::string> kUpgradeFixList = {"UpgradeFix", "FIXNAM,3,0,30,1"};
const std::vector<std::string> kWeekShiftList = {"WeekShift", "WEENTD,1,1,,", "WEEEMP,3,0,16,1", "WEEMON,3,0,32,1",
    "WEETUE,3,0,32,1", "WEEWED,3,0,32,1", "WEETHU,3,0,32,1", "WEEFRI,3,0,32,1", "WEESAT,3,0,32,1", "WEESUN,3,0,32,1"};

bool statementExists(Connection& c, int number)
{
    auto st = c.query("SELECT 1 FROM " + c.dialect().ident("sql") + " WHERE SQLNUM=?", {integer(number)});
    return st->next();
}

std::string dialectText(Connection& c, int number)
{
    const char* t = catalogueText(number);
    if (!t)
        throw DbError("statement " + std::to_string(number) + " is not in the catalogue");
    return c.dialect().translate(t);
}

void insertWhenMissing(Connection& c, int number)
{
    if (statementExists(c, number))
        return;
    c.execute("INSERT INTO " + c.dialect().ident("sql") + " (SQLNUM,SQLSEN) VALUES (?,?)",
        {integer(number), dialectText(c, number)});
}

void replaceWhenPresent(Connection& c, int number)
{
    c.execute("UPDATE " + c.dialect().ident("sql") + " SET SQLSEN=? WHERE SQLNUM=?",
        {dialectText(c, number), integer(number)});
}

bool hasRow(Connection& c, const std::string& sql, const Values& values = {})
{
    auto st = c.query(sql, values);
    return st->next();
}

// Writes a statement whose arguments the program now passes differently:
// the stored text must be the one that takes them.
void writeStatement(Connection& c, int number)
{
    if (statementExists(c, number))
        replaceWhenPresent(c, number);
    else
        insertWhenMissing(c, number);
}

// Runs a one-time data fix unless it has been made before.
template <typename F> void fixOnce(Connection& c, const char* name, F&& fix)
{
    if (!c.tableExists("UpgradeFix"))
        CreateTableFromList(c, kUpgradeFixList);
    if (hasRow(c, "SELECT 1 FROM UpgradeFix WHERE FIXNAM=?", {text(name)}))
        return;
    fix();
    c.execute("INSERT INTO UpgradeFix (FIXNAM) VALUES (?)", {text(name)});
}

struct LeaveType {
    const char* id; // BASEID
    const char* key; // language key of its name
    const char* name; // built-in name
};
constexpr LeaveType kLeaveTypes[] = {
    {"Lv01", "GloRs_AffairsLeave", "事假"},
    {"Lv02", "GloRs_SickLeave", "病假"},
    {"Lv03", "GloRs_AnnualLeave", "年假"},
    {"Lv04", "GloRs_WeddingLeave", "婚假"},
    {"Lv05", "GloRs_MaternityLeave", "产假"},
    {"Lv06", "GloRs_SickLeaveOnWork", "工伤"},
    {"Lv07", "GloRs_CustomLeave1", "自定义请假"},
    {"Lv08", "GloRs_CustomLeave2", "自定义请假"},
    {"Lv09", "GloRs_CustomLeave3", "自定义请假"},
    {"Lv10", "GloRs_CustomLeave4", "自定义请假"},
    {"Lv11", "GloRs_CustomLeave5", "自定义请假"},
};

} // namespace

bool CheckDatabaseVersion(Connection& c, const std::string& version)
{
    if (!c.tableExists("VerRecord")) {
        CreateTableFromList(c, kVerRecordList);
        return false;
    }
    auto st = c.query("SELECT Ver FROM VerRecord");
    if (!st->next())
        return false;
    return engine::trimmed(st->text(0), " \t\r\n") == version;
}

void RunUpgrade(Connection& c, const UpgradeOptions& options)
{
    const Dialect& d = c.dialect();
    const std::string base = d.ident("BASE");
    const std::string rule = d.ident("RULE");
    // The write lock from the start: the upgrade reads the schema before it
    // changes it, and a job that writes meanwhile must wait, not break it.
    Transaction tx(c, WriteClaim{});

    // Device and punch columns, the weekly schedule.
    AddTextColumn(c, "DEVICE", "ONLINE", 10);
    AddBooleanColumn(c, "DEVICE", "flag");
    AddTextColumn(c, "ONETIM", "ONEFLG", 1);
    // Enrolment templates are binary blocks; older databases kept them as
    // text.
    MakeBinaryColumn(c, "Finger", "FPdata");
    if (!c.tableExists("WeekShift"))
        CreateTableFromList(c, kWeekShiftList);
    if (!c.tableExists("VerRecord"))
        CreateTableFromList(c, kVerRecordList);

    insertWhenMissing(c, 149);
    insertWhenMissing(c, 160);
    replaceWhenPresent(c, 91);
    replaceWhenPresent(c, 92);
    replaceWhenPresent(c, 47);

    WidenTextColumn(c, "CLASS", "CLATIM", kClatimWidth);

    insertWhenMissing(c, 155);
    insertWhenMissing(c, 156);
    insertWhenMissing(c, 157);
    replaceWhenPresent(c, 146);

    WidenTextColumn(c, "RULE", "RULNAM", 20);
    AddIntegerColumn(c, "DEVICE", "COMTYP");

    // The employee import's column map.
    c.execute("UPDATE ExcelFields SET FIECHS=? WHERE FIEEXC=1 AND FIENUM=2", {text("登记号码")});
    c.execute("UPDATE ExcelFields SET FIENAM='EMPDEP' WHERE FIEEXC=1 AND FIENUM=4");
    c.execute("UPDATE ExcelFields SET FIENUM=12 WHERE FIEEXC=1 AND FIENAM='EMPJOB'");
    c.execute("UPDATE ExcelFields SET FIENUM=8 WHERE FIEEXC=1 AND FIENAM='EMPSEX'");
    c.execute("UPDATE ExcelFields SET FIECHS=? WHERE FIEEXC=1 AND FIENUM=9", {text("ID卡号")});

    // Connection kinds as numbers.
    c.execute("UPDATE DEVICE SET COMTYP=1 WHERE DEVCOM='R' AND COMTYP IS NULL");
    c.execute("UPDATE DEVICE SET COMTYP=2 WHERE DEVCOM='T' AND COMTYP IS NULL");
    c.execute("UPDATE DEVICE SET COMTYP=3 WHERE DEVCOM='USB' AND COMTYP IS NULL");

    // Shifts of older versions capped normal attendance at a few hours: they
    // get the whole day, as a new shift does.
    fixOnce(c, "CLAPSJ1440", [&] { c.execute("UPDATE " + d.ident("CLASS") + " SET CLAPSJ=1440 WHERE CLAPSJ<480"); });

    if (!hasRow(c, "SELECT 1 FROM DEFINE WHERE DEFNAM='DAYYCJ'"))
        c.execute(
            "INSERT INTO DEFINE (DEFNAM,DEFCHS,DEFCHT,DEFENG,DEFUNI,DEFTE1,DEFVA1,DEFTE2,DEFVA2,DEFTE3,DEFVA3,DEFVAL,"
            "DEFMIN,DEFMET) VALUES ('DAYYCJ',?,'Continue Overtime','Continue Overtime','H',1,1,1,1,1,1,1,60,'1')",
            {text("延长加班")});

    AddBooleanColumn(c, "RULE", "RULCZC");
    AddBooleanColumn(c, "RULE", "RULREC");

    replaceWhenPresent(c, 42);

    c.execute("DELETE FROM " + base + " WHERE BASMOD IN ('ARTI','UNIT','COLO','ARNA','ATTN2','MODE')");

    AddDateColumn(c, "HOLIDAY", "HOLEND");

    if (!hasRow(c, "SELECT 1 FROM " + base + " WHERE BASMOD='NATIVE'"))
        c.execute("INSERT INTO " + base + " (BASTYP,BASMOD,BASCHS,BASENG) VALUES ('1','NATIVE',?,'Nationality')",
            {text("民族")});

    AddIntegerColumn(c, "DEFINE", "DEFIJS");
    AddIntegerColumn(c, "DEFINE", "DEFIFX");
    AddFloatColumn(c, "DAYREP", "DAYYCQ");
    AddFloatColumn(c, "DAYREP", "DAYCQR");

    WidenTextColumn(c, "BASE", "BASCHS", 50);

    // Leave-type names in the site's language, for the leave types that
    // still carry the built-in name (or none): a name the site has, in
    // another language or of its own, is kept.
    for (const auto& l : kLeaveTypes) {
        std::string name = options.languageText ? options.languageText(l.key) : std::string();
        if (name.empty())
            name = l.name;
        c.execute("UPDATE " + base
                + " SET BASCHS=? WHERE BASMOD='LEAV' AND BASEID=? AND (BASCHS IS NULL OR BASCHS='' OR BASCHS=?)",
            {text(name), text(l.id), text(l.name)});
    }

    c.execute("UPDATE DEFINE SET DEFMET='1' WHERE DEFNAM='DAYLAT'");
    c.execute("UPDATE DEFINE SET DEFMET='1' WHERE DEFNAM='DAYEAR'");

    WidenTextColumn(c, "DEVICE", "DEVIIP", 60);
    replaceWhenPresent(c, 151);
    // The leaves of a day in a fixed order, and the daily results of a
    // selection with the value compared exactly.
    writeStatement(c, 46);
    writeStatement(c, 61);

    AddIntegerColumn(c, "RULE", "RULEA1");
    AddBooleanColumn(c, "RULE", "IsWithMacNo");

    for (int n = 1; n <= 18; ++n)
        WidenTextColumn(c, "MULTIM", (n < 10 ? "MULT0" : "MULT") + std::to_string(n), 12);
    for (int n = 1; n <= 31; ++n)
        WidenTextColumn(c, "ONEDAY", (n < 10 ? "D0" : "D") + std::to_string(n), 150);
    for (const char* col : {"DAYIN1", "DAYOU1", "DAYIN2", "DAYOU2", "DAYIN3", "DAYOU3"})
        WidenTextColumn(c, "DAYREP", col, 12);
    // The daily results and day punches read employee by employee, so that
    // a list shows its first rows without sorting the whole range.
    writeStatement(c, 47);
    writeStatement(c, 52);

    // The day punches waiting for their rebuild after real-time collection.
    createRealtimeTables(c);

    // Remark numbers assigned by the database, and the overtime and
    // day-off leave types.
    upgradeRegistrationTables(c, options.languageText);

    // Enrolment rows name the family whose form their template has, so a
    // template never goes to a device of another family: rows stored before
    // take the DEVTYP of their machine number (once; rows of machine
    // numbers no device has stay unknown, and their templates are not sent).
    AddTextColumn(c, "Finger", "DeviceFamily", 10);
    fixOnce(c, "FINGERFAMILY", [&] {
        c.execute("UPDATE Finger SET DeviceFamily=(SELECT TRIM(DEVTYP) FROM DEVICE WHERE "
                  "DEVICE.DEVIID=Finger.EMachineNumber) WHERE DeviceFamily IS NULL");
    });

    // A day's cell of the month punch card holds all that day's punches,
    // more than the 150 characters its columns once took on a server.
    fixOnce(c, "ONEDAYLONGTEXT", [&] {
        if (c.dialect().isSqlite())
            return;
        const std::string type = c.dialect().columnType(ColumnType::LongText, 0, false);
        for (int day = 1; day <= 31; ++day)
            c.exec("ALTER TABLE " + c.dialect().ident("ONEDAY") + " ALTER COLUMN "
                + c.dialect().ident((day < 10 ? "D0" : "D") + std::to_string(day)) + " TYPE " + type);
    });

    // The version row last: a database whose upgrade did not finish is
    // upgraded again at the next start.
    if (hasRow(c, "SELECT 1 FROM VerRecord"))
        c.execute("UPDATE VerRecord SET Ver=?", {text(options.version)});
    else
        c.execute("INSERT INTO VerRecord (Ver) VALUES (?)", {text(options.version)});

    tx.commit();
    if (options.versionWritten)
        options.versionWritten(options.version);
}

void CreateDatabase(Connection& c, const UpgradeOptions& options)
{
    if (c.tableExists("USERS"))
        throw DbError("the database already holds Horalog tables");
    {
        Transaction tx(c);
        createBaseSchema(c);
        writeDeliveredContent(c);
        tx.commit();
    }
    RunUpgrade(c, options);
    // The delivered rule starts with the grace time before off duty that the
    // other tolerances have.
    c.execute("UPDATE " + c.dialect().ident("RULE") + " SET RULEA1=5, IsWithMacNo=FALSE WHERE RULEID='001'");
}

std::string PrepareDatabase(Connection& c, const UpgradeOptions& options)
{
    if (!c.tableExists("USERS")) {
        CreateDatabase(c, options);
        return "created";
    }
    if (CheckDatabaseVersion(c, options.version))
        return "current";
    RunUpgrade(c, options);
    return "upgraded";
}

} // namespace horalog::data
