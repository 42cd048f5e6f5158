// Creating a database, its delivered content, and the upgrade of an older one.
#include "dbfixture.h"

#include "access/passwordhash.h"
#include "data/content.h"
#include "data/devicetables.h"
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
        // Collects each table's column list followed by its rows, so two snapshots compare equal
        // only when neither the structure nor the data differs.
        std::map<std::string, std::string> out;
        std::vector<std::string> tables;
        for (const auto& t : baseTables())
            tables.push_back(t.name);
        // The two tables not listed by baseTables are appended so that their contents are compared
        // as well.
        tables.insert(tables.end(), {"WeekShift", "VerRecord"});
        for (const auto& t : tables) {
            // Tables that do not exist yet are skipped, so a snapshot can also be taken of a
            // database that lacks the appended tables.
            if (!db->tableExists(t))
                continue;
            std::string s;
            for (const auto& c : db->columnNames(t))
                s += c + ",";
            s += "\n";
            // ORDER BY 1 sorts on the first column, so the text does not depend on the order in
            // which the engine stores rows; ident quotes the name as the dialect requires.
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
    // PrepareDatabase reports what it did: "created" for an empty database, "upgraded" for an
    // older one and "current" when there is nothing to do, as the tests below rely on.
    EXPECT_EQ(PrepareDatabase(*db), "created");
    for (const auto& t : baseTables()) {
        ASSERT_TRUE(db->tableExists(t.name)) << t.name;
        for (const auto& c : t.columns)
            EXPECT_TRUE(db->columnExists(t.name, c.name)) << t.name << "." << c.name;
    }
    // These columns and tables are checked in addition to the baseTables list; a newly created
    // database must have them just as an upgraded one does.
    const std::pair<const char*, const char*> added[] = {{"DEVICE", "ONLINE"}, {"DEVICE", "flag"}, {"ONETIM", "ONEFLG"},
        {"DEVICE", "COMTYP"}, {"RULE", "RULCZC"}, {"RULE", "RULREC"}, {"HOLIDAY", "HOLEND"}, {"DEFINE", "DEFIJS"},
        {"DEFINE", "DEFIFX"}, {"DAYREP", "DAYYCQ"}, {"DAYREP", "DAYCQR"}, {"RULE", "RULEA1"}, {"RULE", "IsWithMacNo"},
        {"WeekShift", "WEESUN"}, {"VerRecord", "Ver"}};
    for (const auto& [table, column] : added)
        EXPECT_TRUE(db->columnExists(table, column)) << table << "." << column;
    // The version check must pass straight after creation.
    EXPECT_TRUE(CheckDatabaseVersion(*db));
}

TEST_P(SchemaTest, DeliveredContent)
{
    PrepareDatabase(*db);
    auto admin = db->query("SELECT USEPAS, USEPOW FROM USERS WHERE USENAM='admin'");
    ASSERT_TRUE(admin->next());
    const QString stored = QString::fromStdString(admin->text(0));
    // The stored value must differ from the delivered first password, because only a hash of it is
    // kept.
    EXPECT_NE(stored, QString::fromLatin1(kAdminFirstPassword)) << "passwords are never stored in the clear";
    // Verification ignores letter case, so "ADMIN" matches, while a different word such as
    // "admin1" does not.
    EXPECT_TRUE(PasswordHash::verifyPassword(QStringLiteral("ADMIN"), stored)) << "letter case does not matter";
    EXPECT_FALSE(PasswordHash::verifyPassword(QStringLiteral("admin1"), stored));
    // The rights string holds one '1' for each of kRightsLength positions.
    EXPECT_EQ(admin->text(1), std::string(kRightsLength, '1'));

    // The default rule's delivered settings, read in the order of the SELECT list: the name, four
    // integers, four flags and one factor.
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
    // CLATIM is kept so it can be compared below with what BuildClatim derives from the same
    // shift's sections.
    const std::string clatim = shift->text(2);
    // The delivered shift has two sections.
    EXPECT_EQ(count("SECTION", "SECCLA='001'"), 2);
    // The delivered time string is the one the shift window would build.
    std::vector<horalog::engine::SectionRow> rows;
    auto sec = db->query("SELECT SECBEG,SECOND,SECOFF,SECEND,SECTIN,SECOUT,SECLAT,SECLEA,SECABS,SECTYP,SECRES FROM "
        + db->dialect().ident("SECTION") + " WHERE SECCLA='001' ORDER BY SECTID");
    while (sec->next())
        rows.push_back({sec->text(0), sec->text(1), sec->text(2), sec->text(3), sec->toBool(4), sec->toBool(5),
            sec->toBool(6), sec->toBool(7), sec->toBool(8), sec->text(9), sec->text(10)});
    // The sections are read in SECTID order and given the 1440 cap; value_or turns an empty result
    // into a text that can never equal the stored string, so a failure shows up in the comparison.
    EXPECT_EQ(horalog::engine::BuildClatim(rows, 1440).value_or("<none>"), clatim);

    // Each item must occur exactly once, so delivered content inserted twice would fail here.
    for (const char* item :
        {"DAYWOR", "DAYCOM", "DAYABS", "DAYRES", "DAYOVE", "DAYHOL", "DAYYCJ", "DAYLBJ", "DAYKYJ", "DAYC01", "DAYC11"})
        EXPECT_EQ(count("DEFINE", std::string("DEFNAM='") + item + "'"), 1) << item;
    // Both DAYLAT and DAYEAR must be delivered with DEFMET set to '1'.
    EXPECT_EQ(count("DEFINE", "DEFNAM IN ('DAYLAT','DAYEAR') AND DEFMET='1'"), 2);

    auto leave = db->query(
        "SELECT BASEID, BASCHS FROM " + db->dialect().ident("BASE") + " WHERE BASMOD='LEAV' ORDER BY BASEID");
    const char* names[] = {"事假", "病假", "年假", "婚假", "产假", "工伤", "自定义请假", "自定义请假", "自定义请假",
        "自定义请假", "自定义请假"};
    // The codes are zero-padded below 10, so n=9 gives "Lv09" and n=10 gives "Lv10"; the last five
    // types share the custom-leave name.
    for (int n = 1; n <= 11; ++n) {
        ASSERT_TRUE(leave->next());
        EXPECT_EQ(leave->text(0), (n < 10 ? "Lv0" : "Lv") + std::to_string(n));
        EXPECT_EQ(leave->text(1), names[n - 1]);
    }
    EXPECT_EQ(count("BASE", "BASMOD='NATIVE'"), 1);

    // Every statement of the catalogue must be stored exactly once under its number.
    for (const auto& e : statementCatalogue())
        EXPECT_EQ(count("sql", "SQLNUM=" + std::to_string(e.number)), 1) << "statement " << e.number;
}

TEST_P(SchemaTest, RunningTheUpgradeAgainChangesNothing)
{
    PrepareDatabase(*db);
    // The snapshot is taken after creation, so the repeated upgrade is compared against a finished
    // database.
    const auto before = snapshot();
    RunUpgrade(*db);
    EXPECT_EQ(snapshot(), before);
    // After a second upgrade the database still reports "current" and remains unchanged.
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
    // This precondition makes sure the upgrade really has to add RULCZC, rather than finding it
    // already present.
    ASSERT_FALSE(db->columnExists("RULE", "RULCZC"));

    int versionCalls = 0;
    UpgradeOptions options;
    // The callback counts how many times the upgrade records a version; one upgrade of an old
    // database must do so once.
    options.versionWritten = [&](const std::string&) { ++versionCalls; };
    EXPECT_EQ(PrepareDatabase(*db, options), "upgraded");
    EXPECT_EQ(versionCalls, 1);

    // The value given to the new column fills the rows that already existed: RULCZC becomes true
    // and RULREC false in both rules.
    EXPECT_EQ(count("RULE", "RULCZC=TRUE"), 2) << "a new RULCZC is true in every row";
    EXPECT_EQ(count("RULE", "RULREC=FALSE"), 2);
    // Statement 149 keeps the site's own text, 91 is not added, 146 is rewritten, and 155, 156,
    // 157 and 160 are added.
    EXPECT_EQ(db->query("SELECT SQLSEN FROM " + db->dialect().ident("sql") + " WHERE SQLNUM=149")->scalarText(),
        "kept as it is");
    EXPECT_EQ(count("sql", "SQLNUM=91"), 0) << "statements that are replaced are not inserted";
    EXPECT_NE(db->query("SELECT SQLSEN FROM " + db->dialect().ident("sql") + " WHERE SQLNUM=146")->scalarText(), "old");
    EXPECT_EQ(count("sql", "SQLNUM IN (155,156,157,160)"), 4);
    // COMTYP is filled for each existing device, and the device whose DEVCOM is "USB" gets 3.
    EXPECT_EQ(count("DEVICE", "COMTYP IS NOT NULL"), 3);
    EXPECT_EQ(count("DEVICE", "DEVIID=3 AND COMTYP=3"), 1);
    EXPECT_EQ(count("DEFINE", "DEFNAM='DAYYCJ'"), 1);
    EXPECT_TRUE(db->tableExists("WeekShift"));
    EXPECT_TRUE(CheckDatabaseVersion(*db));

    // A later edit of the new column survives the next upgrade.
    db->execute("UPDATE " + rule + " SET RULCZC=FALSE WHERE RULEID='002'");
    RunUpgrade(*db);
    // Only rule 002 carries the FALSE the site set.
    EXPECT_EQ(count("RULE", "RULCZC=FALSE"), 1);
}

TEST_P(SchemaTest, UpgradeKeepsTheLeaveTypeNamesASiteHas)
{
    PrepareDatabase(*db);
    const std::string base = db->dialect().ident("BASE");
    // Reads a leave type's name by its code, passing the code as a bound parameter.
    auto name = [&](const char* id) {
        return db->query("SELECT BASCHS FROM " + base + " WHERE BASMOD='LEAV' AND BASEID=?", {text(id)})->scalarText();
    };
    // A site that works in English, and a leave type renamed by the site.
    db->execute("UPDATE " + base + " SET BASCHS='Personal Leave' WHERE BASMOD='LEAV' AND BASEID='Lv01'");
    db->execute("UPDATE " + base + " SET BASCHS='探亲假' WHERE BASMOD='LEAV' AND BASEID='Lv07'");
    // Without language texts the upgrade changes neither renamed nor built-in names; Lv02 keeps
    // its delivered name.
    RunUpgrade(*db);
    EXPECT_EQ(name("Lv01"), "Personal Leave");
    EXPECT_EQ(name("Lv07"), "探亲假");
    EXPECT_EQ(name("Lv02"), "病假");

    // Given the language's names, the types that still have the built-in
    // name get the language's; the others keep theirs.
    UpgradeOptions english;
    // The callback maps a text key to a name, and an empty answer means that the language has no
    // entry for it.
    english.languageText = [](const std::string& key) -> std::string {
        if (key == "GloRs_SickLeave")
            return "Sick Leave";
        if (key == "GloRs_CustomLeave2")
            return "Custom Leave 2";
        if (key == "GloRs_AffairsLeave" || key == "GloRs_CustomLeave1")
            return "Something else";
        return {}; // not in the language file: the built-in name
    };
    // Traced: Lv02 and Lv08 still had their built-in names, so they take "Sick Leave" and "Custom
    // Leave 2"; Lv01 and Lv07 were renamed by the site and keep their names even where the
    // language offers another; Lv03 and Lv09 get an empty answer and keep the built-in name.
    RunUpgrade(*db, english);
    EXPECT_EQ(name("Lv01"), "Personal Leave");
    EXPECT_EQ(name("Lv07"), "探亲假");
    EXPECT_EQ(name("Lv02"), "Sick Leave");
    EXPECT_EQ(name("Lv08"), "Custom Leave 2");
    EXPECT_EQ(name("Lv09"), "自定义请假");
    EXPECT_EQ(name("Lv03"), "年假");
}

TEST_P(SchemaTest, UpgradeRaisesShortShiftCapsOnce)
{
    // Shifts of an older version capped normal attendance at a few minutes
    // or hours; the upgrade gives them the whole day once.
    createBaseSchema(*db);
    db->execute("INSERT INTO USERS (USENAM) VALUES ('admin')");
    const std::string cls = db->dialect().ident("CLASS");
    // The caps 0, 300 and 479 are below 480 and are raised to 1440; 480 and 1440 stay as they are,
    // and NULL stays NULL.
    db->execute("INSERT INTO " + cls
        + " (CLASID,CLANAM,CLAPSJ) VALUES ('001','a',0),('002','b',300),('003','c',479),('004','d',480),"
          "('005','e',1440),('006','f',NULL)");
    EXPECT_EQ(PrepareDatabase(*db), "upgraded");
    auto caps = [&] {
        std::string out;
        auto st = db->query("SELECT CLAPSJ FROM " + cls + " ORDER BY CLASID");
        while (st->next())
            out += (st->isNull(0) ? std::string("null") : std::to_string(st->toInt(0))) + " ";
        return out;
    };
    EXPECT_EQ(caps(), "1440 1440 1440 480 1440 null ");
    // A short cap that the site sets afterwards is its own choice.
    db->execute("UPDATE " + cls + " SET CLAPSJ=300 WHERE CLASID='002'");
    RunUpgrade(*db);
    EXPECT_EQ(caps(), "1440 300 1440 480 1440 null ");
}

TEST_P(SchemaTest, MonthCardCellsHoldADayOfManyPunches)
{
    // A door clock's busy day: 20 punches with their device numbers.
    std::string cell;
    // Each punch is "08:mm(12)", nine characters long, and the punches are joined by CR LF: 20×9 +
    // 19×2 = 218 characters.
    for (int i = 0; i < 20; ++i)
        cell += (i ? "\r\n" : "") + std::string("08:") + (i < 10 ? "0" : "") + std::to_string(i) + "(12)";
    ASSERT_GT(cell.size(), 150u);
    // An older database whose card columns took 150 characters on a server.
    createBaseSchema(*db);
    db->execute("INSERT INTO USERS (USENAM) VALUES ('admin')");
    // Only PostgreSQL gets the narrow column, since SQLite does not enforce a VARCHAR length.
    if (isPg())
        db->exec("ALTER TABLE oneday ALTER COLUMN d01 TYPE VARCHAR(150)");
    // The upgrade must widen the column, or the 218-character cell would not fit on PostgreSQL.
    EXPECT_EQ(PrepareDatabase(*db), "upgraded");
    db->execute("INSERT INTO ONEDAY (ONEEMP, D01) VALUES ('E1', ?)", {text(cell)});
    auto st = db->query("SELECT D01 FROM ONEDAY");
    ASSERT_TRUE(st->next());
    EXPECT_EQ(st->text(0), cell);
}

TEST_P(SchemaTest, UpgradeTurnsTextTemplatesIntoBinaryOnes)
{
    // An older database kept the templates as text: on SQLite the block's
    // bytes as they came (zeros included), on PostgreSQL only what the text
    // column took.
    createBaseSchema(*db);
    db->execute("INSERT INTO USERS (USENAM) VALUES ('admin')");
    // Finger is recreated with FPdata as TEXT, the layout of the older version.
    db->exec("DROP TABLE Finger");
    db->exec("CREATE TABLE Finger (EnrollNumber INTEGER, EMachineNumber INTEGER, FingerNumber INTEGER, "
             "Privilige INTEGER, Password INTEGER, FPdata TEXT)");
    // On SQLite the block is 1024 bytes, mostly zeros, with every third byte set to i*7%256 (i=3
    // gives 21); PostgreSQL text cannot hold a zero byte, so there the block is ordinary text.
    std::string block = isPg() ? std::string("指纹模板 ABC 0123") : std::string(1024, '\0');
    if (!isPg())
        for (size_t i = 0; i < block.size(); i += 3)
            block[i] = static_cast<char>(i * 7 % 256);
    db->execute(
        "INSERT INTO Finger (EnrollNumber, EMachineNumber, FPdata) VALUES (1, 1, ?), (2, 1, NULL)", {text(block)});
    EXPECT_EQ(PrepareDatabase(*db), "upgraded");
    // After the upgrade the template bytes must come back unchanged, and a NULL template comes
    // back empty.
    auto rows = fingerRecordsOf(*db, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].data.size(), block.size());
    EXPECT_TRUE(rows[0].data == block) << "every byte of the stored template is kept";
    EXPECT_TRUE(fingerRecordsOf(*db, 2).at(0).data.empty());

    // From now on any block is stored as it is, and a second upgrade keeps it.
    std::string binary(1024, '\0');
    binary[5] = '\x80';
    binary[1023] = '\xff';
    storeFingerRecords(*db, {{3, 1, std::nullopt, std::nullopt, std::nullopt, binary}}, false);
    RunUpgrade(*db);
    EXPECT_TRUE(fingerRecordsOf(*db, 3).at(0).data == binary);
    EXPECT_TRUE(fingerRecordsOf(*db, 1).at(0).data == block);
}

TEST_P(SchemaTest, FailedUpgradeLeavesTheDatabaseAsItWas)
{
    createBaseSchema(*db);
    // Dropping a table that a step in the middle needs makes RunUpgrade throw DbError partway
    // through.
    db->exec("DROP TABLE ExcelFields"); // a step in the middle fails
    try {
        RunUpgrade(*db);
        FAIL() << "upgrade succeeded without ExcelFields";
    } catch (const DbError&) {
    }
    EXPECT_FALSE(db->columnExists("DEVICE", "ONLINE")) << "the steps before the failure are taken back";
    EXPECT_FALSE(db->tableExists("WeekShift"));
    // A depth of 0 shows that the failure left no transaction open on the connection.
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_P(SchemaTest, VersionCheck)
{
    createBaseSchema(*db);
    EXPECT_FALSE(db->tableExists("VerRecord"));
    // The check on a database without the table creates VerRecord and fails, since no version is
    // recorded yet.
    EXPECT_FALSE(CheckDatabaseVersion(*db, "1.2.3.4"));
    EXPECT_TRUE(db->tableExists("VerRecord")) << "the check creates the version table";
    db->execute("INSERT INTO VerRecord (Ver) VALUES ('  1.2.3.4  ')");
    EXPECT_TRUE(CheckDatabaseVersion(*db, "1.2.3.4"));
    EXPECT_FALSE(CheckDatabaseVersion(*db, "1.2.3.5"));
}

TEST_P(SchemaTest, FieldListAndColumnAdders)
{
    // The first entry names the table and each following entry describes one column as
    // comma-separated fields; the second insert leaves every column except PRBTXT unset.
    CreateTableFromList(
        *db, {"Probe", "PRBNTD,1,1,,", "PRBTXT,3,0,16,1", "PRBNUM,2,0,,", "PRBFLG,4,0,,", "PRBDAT,5,0,,"});
    db->execute("INSERT INTO Probe (PRBTXT,PRBNUM,PRBFLG,PRBDAT) VALUES ('a',1.5,TRUE,'2024-01-31')");
    db->execute("INSERT INTO Probe (PRBTXT) VALUES ('b')");
    EXPECT_EQ(count("Probe", "PRBNTD IS NOT NULL"), 2) << "the identity column numbers the rows";
    // Table and column names are matched whatever their letter case, so the second call finds
    // PRBNEW and adds nothing.
    AddTextColumn(*db, "probe", "PRBNEW", 10);
    AddTextColumn(*db, "PROBE", "prbnew", 10); // already there: nothing happens
    AddDateColumn(*db, "Probe", "PRBDT2");
    EXPECT_TRUE(db->columnExists("Probe", "PRBNEW"));
    EXPECT_TRUE(db->columnExists("Probe", "PRBDT2"));
    // A column whose type field is 9 makes the whole table definition fail.
    EXPECT_THROW(CreateTableFromList(*db, {"Bad", "X,9,0,,"}), DbError);
}

HORALOG_DB_TEST_SUITE(SchemaTest);

} // namespace
