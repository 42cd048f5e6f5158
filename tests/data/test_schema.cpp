// Creating a database, its delivered content, and the upgrade of an older one.
#include "dbfixture.h"

#include "access/passwordhash.h"
#include "data/content.h"
#include "data/schema.h"
#include "data/statements.h"
#include "data/upgrade.h"
#include "engine/shift.h"

#include <map>

using namespace horalog::data;
using namespace horalog::access;
using horalog::data::test::DbTest;

namespace {

class SchemaTest : public DbTest {
protected:
    // Everything that could differ between two databases: each table's
    // columns and rows (as text, in a fixed order).
    std::map<std::string, std::string> snapshot()
    {
        std::map<std::string, std::string> out;
        std::vector<std::string> tables;
        for (const auto& t : baseTables())
            tables.push_back(t.name);
        tables.insert(tables.end(), {"WeekShift", "VerRecord"});
        for (const auto& t : tables) {
            if (!db->tableExists(t))
                continue;
            std::string s;
            for (const auto& c : db->columnNames(t))
                s += c + ",";
            s += "\n";
            auto st = db->query("SELECT * FROM " + db->dialect().ident(t) + " ORDER BY 1");
            while (st->next()) {
                for (int i = 0; i < st->columnCount(); ++i)
                    s += (st->isNull(i) ? std::string("<null>") : st->text(i)) + "|";
                s += "\n";
            }
            out[t] = s;
        }
        return out;
    }
};

TEST_P(SchemaTest, NewDatabaseHasEveryTableAndColumn)
{
    EXPECT_EQ(PrepareDatabase(*db), "created");
    for (const auto& t : baseTables()) {
        ASSERT_TRUE(db->tableExists(t.name)) << t.name;
        for (const auto& c : t.columns)
            EXPECT_TRUE(db->columnExists(t.name, c.name)) << t.name << "." << c.name;
    }
    const std::pair<const char*, const char*> added[] = {{"DEVICE", "ONLINE"}, {"DEVICE", "flag"}, {"ONETIM", "ONEFLG"},
        {"DEVICE", "COMTYP"}, {"RULE", "RULCZC"}, {"RULE", "RULREC"}, {"HOLIDAY", "HOLEND"}, {"DEFINE", "DEFIJS"},
        {"DEFINE", "DEFIFX"}, {"DAYREP", "DAYYCQ"}, {"DAYREP", "DAYCQR"}, {"RULE", "RULEA1"}, {"RULE", "IsWithMacNo"},
        {"WeekShift", "WEESUN"}, {"VerRecord", "Ver"}};
    for (const auto& [table, column] : added)
        EXPECT_TRUE(db->columnExists(table, column)) << table << "." << column;
    EXPECT_TRUE(CheckDatabaseVersion(*db));
}

TEST_P(SchemaTest, DeliveredContent)
{
    PrepareDatabase(*db);
    auto admin = db->query("SELECT USEPAS, USEPOW FROM USERS WHERE USENAM='admin'");
    ASSERT_TRUE(admin->next());
    const QString stored = QString::fromStdString(admin->text(0));
    EXPECT_NE(stored, QString::fromLatin1(kAdminFirstPassword)) << "passwords are never stored in the clear";
    EXPECT_TRUE(PasswordHash::verifyPassword(QStringLiteral("ADMIN"), stored)) << "letter case does not matter";
    EXPECT_FALSE(PasswordHash::verifyPassword(QStringLiteral("admin1"), stored));
    EXPECT_EQ(admin->text(1), std::string(kRightsLength, '1'));

    auto rule = db->query("SELECT RULNAM,RULREP,RULPSJ,RULLA1,RULRVA,RULCZC,RULREC,RULRE2,RULREA,RULPRA FROM "
        + db->dialect().ident("RULE") + " WHERE RULEID='001'");
    ASSERT_TRUE(rule->next());
    EXPECT_EQ(rule->text(0), "默认规则");
    EXPECT_EQ(rule->toInt(1), 5);
    EXPECT_EQ(rule->toInt(2), 30);
    EXPECT_EQ(rule->toInt(3), 5);
    EXPECT_EQ(rule->toInt(4), 120);
    EXPECT_TRUE(rule->toBool(5));
    EXPECT_FALSE(rule->toBool(6));
    EXPECT_TRUE(rule->toBool(7));
    EXPECT_TRUE(rule->toBool(8));
    EXPECT_DOUBLE_EQ(rule->toDouble(9), 1.0);

    auto shift
        = db->query("SELECT CLANAM, CLAPSJ, CLATIM FROM " + db->dialect().ident("CLASS") + " WHERE CLASID='001'");
    ASSERT_TRUE(shift->next());
    EXPECT_EQ(shift->text(0), "正常班");
    EXPECT_EQ(shift->toInt(1), 1440);
    const std::string clatim = shift->text(2);
    EXPECT_EQ(count("SECTION", "SECCLA='001'"), 2);
    // The delivered time string is the one the shift window would build.
    std::vector<horalog::engine::SectionRow> rows;
    auto sec = db->query("SELECT SECBEG,SECOND,SECOFF,SECEND,SECTIN,SECOUT,SECLAT,SECLEA,SECABS,SECTYP,SECRES FROM "
        + db->dialect().ident("SECTION") + " WHERE SECCLA='001' ORDER BY SECTID");
    while (sec->next())
        rows.push_back({sec->text(0), sec->text(1), sec->text(2), sec->text(3), sec->toBool(4), sec->toBool(5),
            sec->toBool(6), sec->toBool(7), sec->toBool(8), sec->text(9), sec->text(10)});
    EXPECT_EQ(horalog::engine::BuildClatim(rows, 1440).value_or("<none>"), clatim);

    for (const char* item :
        {"DAYWOR", "DAYCOM", "DAYABS", "DAYRES", "DAYOVE", "DAYHOL", "DAYYCJ", "DAYLBJ", "DAYKYJ", "DAYC01", "DAYC11"})
        EXPECT_EQ(count("DEFINE", std::string("DEFNAM='") + item + "'"), 1) << item;
    EXPECT_EQ(count("DEFINE", "DEFNAM IN ('DAYLAT','DAYEAR') AND DEFMET='1'"), 2);

    auto leave = db->query(
        "SELECT BASEID, BASCHS FROM " + db->dialect().ident("BASE") + " WHERE BASMOD='LEAV' ORDER BY BASEID");
    const char* names[] = {"事假", "病假", "年假", "婚假", "产假", "工伤", "自定义请假", "自定义请假", "自定义请假",
        "自定义请假", "自定义请假"};
    for (int n = 1; n <= 11; ++n) {
        ASSERT_TRUE(leave->next());
        EXPECT_EQ(leave->text(0), (n < 10 ? "Lv0" : "Lv") + std::to_string(n));
        EXPECT_EQ(leave->text(1), names[n - 1]);
    }
    EXPECT_EQ(count("BASE", "BASMOD='NATIVE'"), 1);

    for (const auto& e : statementCatalogue())
        EXPECT_EQ(count("sql", "SQLNUM=" + std::to_string(e.number)), 1) << "statement " << e.number;
}

TEST_P(SchemaTest, RunningTheUpgradeAgainChangesNothing)
{
    PrepareDatabase(*db);
    const auto before = snapshot();
    RunUpgrade(*db);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(PrepareDatabase(*db), "current");
    EXPECT_EQ(snapshot(), before);
}

TEST_P(SchemaTest, OldDatabaseIsUpgraded)
{
    // A database as an older version left it: the base tables, a rule, a
    // statement table with its own text for 149 and without 91.
    createBaseSchema(*db);
    const std::string rule = db->dialect().ident("RULE");
    db->execute("INSERT INTO " + rule + " (RULEID,RULNAM) VALUES ('001','a'),('002','b')");
    db->execute(
        "INSERT INTO " + db->dialect().ident("sql") + " (SQLNUM,SQLSEN) VALUES (149,'kept as it is'),(146,'old')");
    db->execute("INSERT INTO DEVICE (DEVIID,DEVCOM) VALUES (1,'R'),(2,'T'),(3,'USB')");
    db->execute("INSERT INTO USERS (USENAM) VALUES ('admin')");
    ASSERT_FALSE(db->columnExists("RULE", "RULCZC"));

    int versionCalls = 0;
    UpgradeOptions options;
    options.versionWritten = [&](const std::string&) { ++versionCalls; };
    EXPECT_EQ(PrepareDatabase(*db, options), "upgraded");
    EXPECT_EQ(versionCalls, 1);

    EXPECT_EQ(count("RULE", "RULCZC=TRUE"), 2) << "a new RULCZC is true in every row";
    EXPECT_EQ(count("RULE", "RULREC=FALSE"), 2);
    EXPECT_EQ(db->query("SELECT SQLSEN FROM " + db->dialect().ident("sql") + " WHERE SQLNUM=149")->scalarText(),
        "kept as it is");
    EXPECT_EQ(count("sql", "SQLNUM=91"), 0) << "statements that are replaced are not inserted";
    EXPECT_NE(db->query("SELECT SQLSEN FROM " + db->dialect().ident("sql") + " WHERE SQLNUM=146")->scalarText(), "old");
    EXPECT_EQ(count("sql", "SQLNUM IN (155,156,157,160)"), 4);
    EXPECT_EQ(count("DEVICE", "COMTYP IS NOT NULL"), 3);
    EXPECT_EQ(count("DEVICE", "DEVIID=3 AND COMTYP=3"), 1);
    EXPECT_EQ(count("DEFINE", "DEFNAM='DAYYCJ'"), 1);
    EXPECT_TRUE(db->tableExists("WeekShift"));
    EXPECT_TRUE(CheckDatabaseVersion(*db));

    // A later edit of the new column survives the next upgrade.
    db->execute("UPDATE " + rule + " SET RULCZC=FALSE WHERE RULEID='002'");
    RunUpgrade(*db);
    EXPECT_EQ(count("RULE", "RULCZC=FALSE"), 1);
}

TEST_P(SchemaTest, FailedUpgradeLeavesTheDatabaseAsItWas)
{
    createBaseSchema(*db);
    db->exec("DROP TABLE ExcelFields"); // a step in the middle fails
    try {
        RunUpgrade(*db);
        FAIL() << "upgrade succeeded without ExcelFields";
    } catch (const DbError&) {
    }
    EXPECT_FALSE(db->columnExists("DEVICE", "ONLINE")) << "the steps before the failure are taken back";
    EXPECT_FALSE(db->tableExists("WeekShift"));
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_P(SchemaTest, VersionCheck)
{
    createBaseSchema(*db);
    EXPECT_FALSE(db->tableExists("VerRecord"));
    EXPECT_FALSE(CheckDatabaseVersion(*db, "1.2.3.4"));
    EXPECT_TRUE(db->tableExists("VerRecord")) << "the check creates the version table";
    db->execute("INSERT INTO VerRecord (Ver) VALUES ('  1.2.3.4  ')");
    EXPECT_TRUE(CheckDatabaseVersion(*db, "1.2.3.4"));
    EXPECT_FALSE(CheckDatabaseVersion(*db, "1.2.3.5"));
}

TEST_P(SchemaTest, FieldListAndColumnAdders)
{
    CreateTableFromList(
        *db, {"Probe", "PRBNTD,1,1,,", "PRBTXT,3,0,16,1", "PRBNUM,2,0,,", "PRBFLG,4,0,,", "PRBDAT,5,0,,"});
    db->execute("INSERT INTO Probe (PRBTXT,PRBNUM,PRBFLG,PRBDAT) VALUES ('a',1.5,TRUE,'2024-01-31')");
    db->execute("INSERT INTO Probe (PRBTXT) VALUES ('b')");
    EXPECT_EQ(count("Probe", "PRBNTD IS NOT NULL"), 2) << "the identity column numbers the rows";
    AddTextColumn(*db, "probe", "PRBNEW", 10);
    AddTextColumn(*db, "PROBE", "prbnew", 10); // already there: nothing happens
    AddDateColumn(*db, "Probe", "PRBDT2");
    EXPECT_TRUE(db->columnExists("Probe", "PRBNEW"));
    EXPECT_TRUE(db->columnExists("Probe", "PRBDT2"));
    EXPECT_THROW(CreateTableFromList(*db, {"Bad", "X,9,0,,"}), DbError);
}

HORALOG_DB_TEST_SUITE(SchemaTest);

} // namespace
