// Leaves, weekly rest days and hand-entered punches on both databases: one
// registration for many employees with one remark, stored whole or not at
// all; the rest-day code and its boxes; the day punches rebuilt for what a
// punch change touched.
#include "dbfixture.h"

#include "data/jobtables.h"
#include "data/qtdate.h"
#include "data/registrationtables.h"
#include "data/statements.h"
#include "data/upgrade.h"
#include "registrations/handpunches.h"
#include "registrations/leaves.h"
#include "registrations/restdays.h"
#include "texts/language.h"

using namespace horalog;
using namespace horalog::registrations;
using horalog::data::test::DbTest;

namespace {

// A fixed "today" inside March, used for the remark date and the default leave span.
const QDate kToday(2026, 3, 15);
const QString kOperator = QStringLiteral("admin");

// Every registration below is checked against this one calendar-month period.
data::Period march()
{
    return *data::Period::calendarMonth("202603");
}

// A March date-time as a day plus seconds since midnight; for example, at(3, 8, 30) is day 3 with
// 8*3600 + 30*60 = 30600 s.
data::DateTime at(int day, int h, int m)
{
    return {data::Date::fromYmd(2026, 3, static_cast<unsigned>(day)), h * 3600 + m * 60};
}

// Latin-1 is enough for the ASCII employee ids used here.
QStringList ids(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out << QString::fromLatin1(s);
    return out;
}

// Fixture with a prepared database and four employees in department 01: E1 to E3 have no leaving
// date, while E4 left before March and so is outside the period.
class RegistrationTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped())
            return;
        data::PrepareDatabase(*db);
        db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','Office')");
        auto emp = db->prepare("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPLEA,EMPATT,EMPCLA) VALUES "
                               "(?,?,?,'01',?,?,'001','001')");
        struct E {
            const char* id;
            const char* name;
            data::Value left;
        };
        const E people[] = {{"E1", "Anna", data::Null{}}, {"E2", "Bo", data::Null{}}, {"E3", "Cai", data::Null{}},
            {"E4", "Dong", data::Date::fromYmd(2025, 12, 31)}};
        // n gives the enrol numbers 00000001 to 00000004, which stay eight characters long while n
        // is below 10.
        int n = 0;
        for (const E& e : people) {
            emp->bindAll({data::text(e.id), data::text("0000000" + std::to_string(++n)), data::text(e.name),
                data::Date::fromYmd(2020, 1, 1), e.left});
            emp->execute();
        }
    }

    // Makes the database refuse any row of the employee in the table.
    void refuseRowsOf(const std::string& table, const std::string& column, const std::string& employee)
    {
        // PostgreSQL needs a plpgsql trigger function that raises, while SQLite takes the WHEN
        // condition and RAISE(ABORT) in the trigger itself; both fail the insert with 'forced
        // failure', which then shows up in the registration's error.
        if (isPg()) {
            db->exec("CREATE FUNCTION refuse_" + table + "() RETURNS trigger AS $$ BEGIN IF NEW." + column + "='"
                + employee + "' THEN RAISE EXCEPTION 'forced failure'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            db->exec("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table
                + " FOR EACH ROW EXECUTE FUNCTION refuse_" + table + "()");
        } else {
            db->exec("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table + " WHEN NEW." + column + "='"
                + employee + "' BEGIN SELECT RAISE(ABORT,'forced failure'); END");
        }
    }

    // The SQL is translated by the dialect, so [MEMO] bracket quoting also works on PostgreSQL; no
    // row or a NULL gives an empty string.
    std::string cell(const std::string& sql, const data::Values& values = {})
    {
        auto st = db->query(db->dialect().translate(sql), values);
        if (!st->next() || st->isNull(0))
            return {};
        return st->text(0);
    }

    // Builds a leave entry that defaults to type lv01 and a fixed remark; the span is passed as
    // given, so tests can hand it in reversed.
    LeaveEntry leave(QStringList who, data::DateTime b, data::DateTime e, const char* type = "lv01",
        const QString& remark = QStringLiteral("体检"))
    {
        return LeaveEntry{std::move(who), b, e, QString::fromLatin1(type), remark};
    }

    // The punch texts of a day's MULTIM row, joined by spaces; "-" when the
    // row is missing.
    std::string dayPunches(const char* emp, int day)
    {
        // Only the first three punch columns of the day row are read.
        auto st = db->query("SELECT MULT01,MULT02,MULT03 FROM MULTIM WHERE MULEMP=? AND MULDAT=?",
            {data::text(emp), data::Date::fromYmd(2026, 3, static_cast<unsigned>(day))});
        if (!st->next())
            return "-";
        std::string out;
        for (int c = 0; c < 3; ++c)
            if (!st->isNull(c) && !st->text(c).empty())
                out += (out.empty() ? "" : " ") + st->text(c).substr(0, 5);
        return out;
    }

    // Inserts a device punch (status 0, device 1) straight into ONETIM without touching MULTIM, so
    // only a rebuild brings it into the day punches.
    void devicePunch(const char* emp, int day, const char* time)
    {
        db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',1)",
            {data::text(emp), data::Date::fromYmd(2026, 3, static_cast<unsigned>(day)), data::text(time)});
    }

    // Reads the first column of each row as an integer key, such as LEANTD or ONENTD, for the
    // calls that take keys.
    std::vector<int64_t> keys(const std::string& sql)
    {
        std::vector<int64_t> out;
        auto st = db->query(sql);
        while (st->next())
            out.push_back(st->toInt(0));
        return out;
    }
};

// ---- leaves

TEST_P(RegistrationTest, DefaultSpanIsAWholeDayOfThePeriod)
{
    struct Case {
        QDate today;
        int day; // of March
    };
    // A today inside the period gives that day; a today in the following or the preceding month
    // gives the period's first day; every span runs from 00:00 to 23:59.
    for (const Case& c : {Case{kToday, 15}, Case{QDate(2026, 4, 2), 1}, Case{QDate(2026, 2, 28), 1}}) {
        const auto [b, e] = defaultLeaveSpan(march(), c.today);
        EXPECT_EQ(b, at(c.day, 0, 0)) << c.today.toString().toStdString();
        EXPECT_EQ(e, at(c.day, 23, 59));
    }
}

TEST_P(RegistrationTest, OneRegistrationGivesEveryEmployeeALeaveAndOneRemark)
{
    // Quotes, a double dash and a percent sign must reach MEMO unchanged.
    const QString remark = QStringLiteral("O'Brien's \"check-up\" -- 100%");
    const Outcome r = RegisterLeave(*db, march(),
        leave(ids({"E1", "E2", "E3", "E2"}), at(3, 0, 0), at(3, 23, 59), "LV03", remark), kOperator, kToday);
    ASSERT_TRUE(r) << r.error.toStdString();
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(count("LEAVE"), 3);
    EXPECT_EQ(count("MEMO"), 1);
    // All three leaves point to the single remark row whose key Outcome::remark returns.
    EXPECT_EQ(count("LEAVE", "LEAMEM=" + std::to_string(r.remark) + " AND LEATYP='lv03'"), 3);
    EXPECT_EQ(cell("SELECT MEMTXT FROM [MEMO]"), remark.toStdString());
    EXPECT_EQ(cell("SELECT MEMUSE FROM [MEMO]"), "admin");
    // The remark row keeps the operator and today's date as text.
    EXPECT_EQ(cell("SELECT MEMTIM FROM [MEMO]"), "2026-03-15");

    // The next registration gets the next number from the database.
    const Outcome second
        = RegisterLeave(*db, march(), leave(ids({"E1"}), at(4, 8, 0), at(4, 12, 0)), kOperator, kToday);
    ASSERT_TRUE(second);
    // Remark keys increase, and remarkKeyIsAssigned now reports that MEMNTD is given by the
    // database.
    EXPECT_GT(second.remark, r.remark);
    EXPECT_TRUE(data::remarkKeyIsAssigned(*db));
}

TEST_P(RegistrationTest, BadEntriesAreRefusedBeforeAnythingIsWritten)
{
    const QString chooseSpan
        = texts::gloRs(QStringLiteral("SelectAwoke")) + texts::gloRs(QStringLiteral("StartEndTime"));
    struct Case {
        const char* what;
        LeaveEntry entry;
        QString message; // empty: accepted
    };
    // Each case either names the exact error text or, when the text is empty, must add one leave;
    // a start equal to the end is accepted, and the leaver's message is prefixed with its id.
    const Case cases[] = {
        {"start after end", leave(ids({"E1"}), at(3, 10, 0), at(3, 9, 59)),
            texts::gloRs(QStringLiteral("BeginDateMoreThanEnd"))},
        {"start equals end", leave(ids({"E1"}), at(3, 10, 0), at(3, 10, 0)), {}},
        {"empty start box", LeaveEntry{ids({"E1"}), std::nullopt, at(3, 10, 0), QStringLiteral("lv01"), {}},
            chooseSpan},
        {"no type", leave(ids({"E1"}), at(3, 8, 0), at(3, 9, 0), ""),
            texts::gloRs(QStringLiteral("SelectAwoke")) + texts::gloRs(QStringLiteral("LeaveType"))},
        {"unknown type", leave(ids({"E1"}), at(3, 8, 0), at(3, 9, 0), "lv16"),
            texts::gloRs(QStringLiteral("SelectAwoke")) + texts::gloRs(QStringLiteral("LeaveType"))},
        {"nobody", leave({}, at(3, 8, 0), at(3, 9, 0)), texts::gloRs(QStringLiteral("SelectEmployeeAwoke"))},
        {"a leaver of an earlier period", leave(ids({"E1", "E4"}), at(3, 8, 0), at(3, 9, 0)),
            QStringLiteral("E4: ") + texts::gloRs(QStringLiteral("EmplNotInPeriodAwoke"))},
    };
    for (const Case& c : cases) {
        // Counts taken before each case show that a refusal writes neither a leave nor a remark,
        // even when E1 in the same entry is valid.
        const int64_t before = count("LEAVE"), remarks = count("MEMO");
        const Outcome r = RegisterLeave(*db, march(), c.entry, kOperator, kToday);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(r) << c.what << ": " << r.error.toStdString();
            EXPECT_EQ(count("LEAVE"), before + 1) << c.what;
        } else {
            EXPECT_FALSE(r) << c.what;
            EXPECT_EQ(r.error, c.message) << c.what;
            EXPECT_EQ(count("LEAVE"), before) << c.what;
            EXPECT_EQ(count("MEMO"), remarks) << c.what;
        }
    }
}

TEST_P(RegistrationTest, OverlappingLeavesAreStoredAsEntered)
{
    // The second leave lies inside the first; they are neither merged nor refused.
    ASSERT_TRUE(RegisterLeave(*db, march(), leave(ids({"E1"}), at(3, 8, 0), at(5, 17, 0)), kOperator, kToday));
    ASSERT_TRUE(RegisterLeave(*db, march(), leave(ids({"E1"}), at(4, 0, 0), at(4, 23, 59), "lv02"), kOperator, kToday));
    EXPECT_EQ(count("LEAVE", "LEAEMP='E1'"), 2);
}

TEST_P(RegistrationTest, AFailingEmployeeTakesTheWholeRegistrationBack)
{
    // The trigger lets the rows of E1 and E2 through and fails on E3, so the error names E3 with
    // the database text, and no leave or remark remains.
    refuseRowsOf("LEAVE", "LEAEMP", "E3");
    const Outcome r
        = RegisterLeave(*db, march(), leave(ids({"E1", "E2", "E3"}), at(3, 0, 0), at(3, 23, 59)), kOperator, kToday);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("E3: "))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("forced failure"))) << r.error.toStdString();
    EXPECT_EQ(count("LEAVE"), 0);
    EXPECT_EQ(count("MEMO"), 0);
    // The connection is usable afterwards.
    EXPECT_TRUE(RegisterLeave(*db, march(), leave(ids({"E1"}), at(3, 0, 0), at(3, 23, 59)), kOperator, kToday));
}

TEST_P(RegistrationTest, BatchChangeEndsMarkedLeavesAtTheEndOfTheirLastDay)
{
    ASSERT_TRUE(RegisterLeave(*db, march(), leave(ids({"E1"}), at(3, 8, 0), at(5, 10, 0)), kOperator, kToday));
    ASSERT_TRUE(RegisterLeave(*db, march(), leave(ids({"E2"}), at(3, 8, 0), at(3, 9, 0)), kOperator, kToday));
    const auto first = keys("SELECT LEANTD FROM LEAVE WHERE LEAEMP='E1'");
    ASSERT_EQ(first.size(), 1u);
    // Only the given keys change: E1's end moves from 10:00 to 23:59 of the same day while its
    // start stays, and E2's leave keeps its end.
    EXPECT_EQ(EndLeavesAtDayEnd(*db, first).rows, 1);
    EXPECT_EQ(data::leaveByNtd(*db, first[0])->end, at(5, 23, 59));
    EXPECT_EQ(data::leaveByNtd(*db, first[0])->begin, at(3, 8, 0));
    const auto other = keys("SELECT LEANTD FROM LEAVE WHERE LEAEMP='E2'");
    EXPECT_EQ(data::leaveByNtd(*db, other[0])->end, at(3, 9, 0));
}

TEST_P(RegistrationTest, ChangingARemarkReachesTheLeaveOrTheWholeRegistration)
{
    const Outcome r
        = RegisterLeave(*db, march(), leave(ids({"E1", "E2", "E3"}), at(3, 0, 0), at(3, 23, 59)), kOperator, kToday);
    ASSERT_TRUE(r);
    // Keys sorted by employee, so all[0], all[1] and all[2] belong to E1, E2 and E3, which all
    // share the registration's remark.
    const auto all = keys("SELECT LEANTD FROM LEAVE ORDER BY LEAEMP");
    LeaveEntry e = leave({}, at(3, 8, 0), at(3, 12, 0), "lv02", QStringLiteral("体检"));
    // The remark unchanged: nothing to ask, no new remark row.
    EXPECT_FALSE(remarkChangeIsShared(*db, all[0], e.remark));
    ASSERT_TRUE(ChangeLeave(*db, all[0], e, RemarkScope::ThisLeave, kOperator, kToday));
    EXPECT_EQ(count("MEMO"), 1);
    EXPECT_EQ(data::leaveByNtd(*db, all[0])->type, "lv02");
    EXPECT_EQ(data::leaveByNtd(*db, all[0])->end, at(3, 12, 0));

    e.remark = QStringLiteral("复查");
    EXPECT_TRUE(remarkChangeIsShared(*db, all[0], e.remark));
    // With ThisLeave, the changed leave gets a new remark row, and the shared row keeps its old
    // text for the other two leaves.
    ASSERT_TRUE(ChangeLeave(*db, all[0], e, RemarkScope::ThisLeave, kOperator, kToday));
    EXPECT_EQ(count("MEMO"), 2);
    EXPECT_EQ(cell("SELECT MEMTXT FROM [MEMO] WHERE MEMNTD=?", {*data::leaveByNtd(*db, all[0])->remark}), "复查");
    EXPECT_EQ(cell("SELECT MEMTXT FROM [MEMO] WHERE MEMNTD=?", {r.remark}), "体检");

    e.remark = QStringLiteral("全部复查");
    // WholeRegistration rewrites the shared row in place, so no row is added and E3's untouched
    // leave shows the new text through it.
    ASSERT_TRUE(ChangeLeave(*db, all[1], e, RemarkScope::WholeRegistration, kOperator, kToday));
    EXPECT_EQ(count("MEMO"), 2);
    EXPECT_EQ(cell("SELECT MEMTXT FROM [MEMO] WHERE MEMNTD=?", {r.remark}), "全部复查");
    EXPECT_EQ(*data::leaveByNtd(*db, all[2])->remark, r.remark);

    // Start after end is refused in a change too; a deleted leave is gone.
    EXPECT_FALSE(
        ChangeLeave(*db, all[2], leave({}, at(4, 0, 0), at(3, 0, 0)), RemarkScope::ThisLeave, kOperator, kToday));
    EXPECT_EQ(DeleteLeaves(*db, {all[2]}).rows, 1);
    EXPECT_FALSE(ChangeLeave(*db, all[2], e, RemarkScope::ThisLeave, kOperator, kToday));
    // Neither the refused change nor the change of the deleted leave added a remark row.
    EXPECT_EQ(count("MEMO"), 2);
}

TEST_P(RegistrationTest, TheLeaveListShowsEveryTypeAndFiltersByPeriod)
{
    // E1 gets one leave of every type, fifteen in all, and E2 gets one lv01 leave.
    for (const auto& t : leaveTypeChoices())
        ASSERT_TRUE(
            RegisterLeave(*db, march(), leave(ids({"E1"}), at(3, 8, 0), at(3, 9, 0), t.key), kOperator, kToday));
    ASSERT_TRUE(RegisterLeave(*db, march(), leave(ids({"E2"}), at(31, 8, 0), at(31, 9, 0)), kOperator, kToday));
    // E2's leave is moved into the next month after registration, so it falls outside the period
    // filter.
    db->execute("UPDATE LEAVE SET LEABEG=?, LEAEND=? WHERE LEAEMP='E2'",
        {data::DateTime{data::Date::fromYmd(2026, 4, 2), 0}, data::DateTime{data::Date::fromYmd(2026, 4, 2), 3600}});
    const data::Period p = march();
    data::StoredStatements s(*db);
    // Lists type/name pairs from the stored Leaves statement, with the period bounds as parameters
    // and an optional extra condition; the name comes from BASCHS.
    auto rows = [&](const data::Condition& c) {
        auto st = s.open(data::Stmt::Leaves, {p.endBound(), p.begin, p.endBound()}, c);
        std::vector<std::string> out;
        while (st->next())
            out.push_back(st->text(st->requireColumn("LEATYP")) + "/" + st->text(st->requireColumn("BASCHS")));
        return out;
    };
    // Every type, also lv12 to lv15, is listed with its name.
    const auto all = rows({});
    // Without the extra condition all sixteen leaves are listed, including E2's moved one.
    EXPECT_EQ(all.size(), 16u);
    data::Condition inPeriod;
    // A begin within [period begin, end bound) drops E2's leave and leaves the fifteen in March,
    // ordered so that lv14 is at index 13 and lv15 comes last.
    inPeriod.add("LEABEG", data::Condition::Op::Ge, {p.begin}).add("LEABEG", data::Condition::Op::Lt, {p.endBound()});
    const auto shown = rows(inPeriod);
    ASSERT_EQ(shown.size(), 15u);
    EXPECT_EQ(shown.back(), "lv15/节日加班");
    EXPECT_EQ(shown.at(13), "lv14/公休加班");
    // A deleted leave leaves its remark row.
    const auto lv13 = keys("SELECT LEANTD FROM LEAVE WHERE LEATYP='lv13'");
    EXPECT_TRUE(DeleteLeaves(*db, lv13));
    EXPECT_EQ(rows(inPeriod).size(), 14u);
    // Deleting a leave keeps its remark, so all sixteen remark rows stay.
    EXPECT_EQ(count("MEMO"), 16);
}

TEST_P(RegistrationTest, TheUpgradeGivesOlderDatabasesTheirRemarkKeyAndTheLaterLeaveTypes)
{
    // Recreates an older database: Lv12 and Lv13 are missing, Lv14 has a lowercase key, and MEMO
    // keys are not given by the database.
    db->execute("DELETE FROM " + db->dialect().ident("BASE") + " WHERE BASMOD='LEAV' AND BASEID IN ('Lv12','Lv13')");
    db->execute("UPDATE " + db->dialect().ident("BASE") + " SET BASEID='lv14' WHERE BASEID='Lv14'");
    if (isPg()) {
        // PostgreSQL can drop the identity in place, while SQLite recreates the table with a plain
        // INT key.
        db->exec("ALTER TABLE memo ALTER COLUMN memntd DROP IDENTITY");
    } else {
        db->exec("DROP TABLE MEMO");
        db->exec("CREATE TABLE MEMO (MEMNTD INT, MEMTXT VARCHAR(200), MEMTIM VARCHAR(20), MEMUSE VARCHAR(20))");
    }
    EXPECT_FALSE(data::remarkKeyIsAssigned(*db));
    // An existing remark with key 7 must survive the upgrade and set where the next key starts.
    db->execute("INSERT INTO " + db->dialect().ident("MEMO")
        + " (MEMNTD,MEMTXT,MEMTIM,MEMUSE) VALUES (7,'old','2020-01-01','u')");
    data::RunUpgrade(*db);
    data::RunUpgrade(*db); // twice changes nothing
    EXPECT_TRUE(data::remarkKeyIsAssigned(*db));
    EXPECT_EQ(cell("SELECT MEMTXT FROM [MEMO] WHERE MEMNTD=7"), "old");
    // The upgrade brings back all fifteen LEAV rows and restores the built-in name of Lv12.
    EXPECT_EQ(count("BASE", "BASMOD='LEAV'"), 15);
    EXPECT_EQ(cell("SELECT BASCHS FROM [BASE] WHERE BASEID='Lv12'"), "调休");
    // An English site gets English names where the built-in ones stand; a
    // name the site gave is kept.
    db->execute("UPDATE " + db->dialect().ident("BASE") + " SET BASCHS='Banked hours' WHERE BASEID='Lv12'");
    data::UpgradeOptions english;
    // Maps one text key to "Weekday overtime" and every other key to "Other".
    english.languageText = [](const std::string& key) {
        return key == "GloRs_NormalOverTime" ? std::string("Weekday overtime") : std::string("Other");
    };
    data::RunUpgrade(*db, english);
    // Lv12's name was set by the site and is kept; Lv13's built-in name is replaced by the
    // language text.
    EXPECT_EQ(cell("SELECT BASCHS FROM [BASE] WHERE BASEID='Lv12'"), "Banked hours");
    EXPECT_EQ(cell("SELECT BASCHS FROM [BASE] WHERE BASEID='Lv13'"), "Weekday overtime");
    const Outcome r
        = RegisterLeave(*db, march(), leave(ids({"E1"}), at(3, 8, 0), at(3, 9, 0), "lv14"), kOperator, kToday);
    ASSERT_TRUE(r);
    // The first new remark follows the existing key 7.
    EXPECT_EQ(r.remark, 8);
}

// ---- weekly rest

TEST_P(RegistrationTest, RestCodesAndTheirBoxes)
{
    // Turns 1-based box numbers into RestBoxes, with box k at index k-1.
    auto boxes = [](std::initializer_list<int> on) {
        RestBoxes b{};
        for (int k : on)
            b[static_cast<size_t>(k - 1)] = true;
        return b;
    };
    struct Case {
        const char* stored;
        RestBoxes shown;
        const char* saved; // the code the shown boxes give
    };
    // The cases read the code as two-digit pairs of weekday then half: half 1 or 2 sets box
    // 2*(weekday-1)+half and half 3 sets both, so 62 is box 12 and 73 is boxes 13 and 14; saving
    // writes the pairs in weekday order and merges both halves into 3.
    const Case cases[] = {
        {"6273", boxes({12, 13, 14}), "6273"}, {"73", boxes({13, 14}), "73"}, {"", boxes({}), ""},
        // Read pair by pair: "73" then "71", both Sunday.
        {"7371", boxes({13, 14}), "73"}, {"7311", boxes({1, 13, 14}), "1173"}, // pairs out of order
        {" 11 ", boxes({1}), "11"}, {"737", boxes({13, 14}), "73"}, // a trailing odd character
        {"8373", boxes({13, 14}), "73"}, // no weekday 8
        {"0361", boxes({11}), "61"}, {"6473", boxes({13, 14}), "73"}, // no half 4
    };
    // Checks both directions: code to boxes, then those boxes back to a code, which drops every
    // pair that set no box.
    for (const Case& c : cases) {
        const QString stored = QString::fromLatin1(c.stored);
        EXPECT_EQ(restBoxesFromCode(stored), c.shown) << c.stored;
        EXPECT_EQ(restCodeFromBoxes(restBoxesFromCode(stored)), QString::fromLatin1(c.saved)) << c.stored;
    }
    // normalRestCode sorts the pairs and keeps an empty code, but returns nullopt for a bad
    // weekday or an odd length, where the boxes simply skip them.
    EXPECT_EQ(normalRestCode(QStringLiteral("7311")), QStringLiteral("1173"));
    EXPECT_EQ(normalRestCode(QString()), QString());
    EXPECT_EQ(normalRestCode(QStringLiteral("8373")), std::nullopt);
    EXPECT_EQ(normalRestCode(QStringLiteral("737")), std::nullopt);
}

TEST_P(RegistrationTest, OneRestCodeForSeveralEmployees)
{
    const data::Period p = march();
    // The code goes through boxes and back, which gives 6273 again.
    ASSERT_TRUE(
        AssignRestCode(*db, p, ids({"E1", "E2"}), restCodeFromBoxes(restBoxesFromCode(QStringLiteral("6273")))));
    // restCodeOf reads each employee's code within the period; E3 has none and reads empty.
    EXPECT_EQ(data::restCodeOf(*db, "E1", p.begin, p.endBound()), "6273");
    EXPECT_EQ(data::restCodeOf(*db, "E2", p.begin, p.endBound()), "6273");
    EXPECT_EQ(data::restCodeOf(*db, "E3", p.begin, p.endBound()), "");

    // No box checked: no weekly rest.
    ASSERT_TRUE(AssignRestCode(*db, p, ids({"E2"}), restCodeFromBoxes({})));
    EXPECT_EQ(data::restCodeOf(*db, "E2", p.begin, p.endBound()), "");

    // Nobody, or somebody not of the period: refused, nothing changed.
    EXPECT_EQ(
        AssignRestCode(*db, p, {}, QStringLiteral("73")).error, texts::gloRs(QStringLiteral("SelectPersonAwoke")));
    // E4 left before the period, so the whole call is refused and E1 keeps its code.
    EXPECT_FALSE(AssignRestCode(*db, p, ids({"E1", "E4"}), QStringLiteral("73")));
    EXPECT_EQ(data::restCodeOf(*db, "E1", p.begin, p.endBound()), "6273");

    // Clearing keeps the employees.
    const auto all = keys("SELECT EMPNTD FROM EMPLOYEE WHERE EMPLID IN ('E1','E2')");
    // ClearRestCodes takes EMPNTD keys and empties only EMPRES; all four employees remain.
    EXPECT_EQ(ClearRestCodes(*db, all).rows, 2);
    EXPECT_EQ(count("EMPLOYEE"), 4);
    EXPECT_EQ(count("EMPLOYEE", "EMPRES IS NOT NULL"), 0);
}

// ---- hand-entered punches

TEST_P(RegistrationTest, HandPunchesForEveryEmployeeAndDayWithOneRemark)
{
    // A device punch of E1 on day 4 without day punches; the rebuild after the hand punches must
    // include it.
    devicePunch("E1", 4, "17:30");
    const HandPunchEntry e{
        ids({"E1", "E2"}), QDate(2026, 3, 3), QDate(2026, 3, 5), QStringLiteral("8:00"), QStringLiteral("忘打卡")};
    // Two employees times days 3 to 5 give six rows, each with status 1, no device and the one
    // remark; 8:00 is stored as 08:00.
    const Outcome r = AddHandPunches(*db, march(), e, kOperator, kToday);
    ASSERT_TRUE(r) << r.error.toStdString();
    EXPECT_EQ(r.rows, 6);
    EXPECT_EQ(
        count("ONETIM", "ONESTA='1' AND ONETIM='08:00' AND ONEDEV IS NULL AND ONEMEM=" + std::to_string(r.remark)), 6);
    EXPECT_EQ(count("MEMO"), 1);
    for (int day = 3; day <= 5; ++day) {
        EXPECT_EQ(dayPunches("E1", day), day == 4 ? "08:00 17:30" : "08:00") << day;
        EXPECT_EQ(dayPunches("E2", day), "08:00") << day;
    }
    // Day 6 lies outside the range and gets no MULTIM row.
    EXPECT_EQ(dayPunches("E1", 6), "-");
}

TEST_P(RegistrationTest, BadHandPunchesAreRefusedBeforeAnythingIsWritten)
{
    // Builds an entry for E1 on days 3 to 5 without a remark unless the arguments say otherwise.
    auto entry = [](const char* time, QDate from = QDate(2026, 3, 3), QDate to = QDate(2026, 3, 5),
                     QStringList who = ids({"E1"})) {
        return HandPunchEntry{std::move(who), from, to, QString::fromLatin1(time), {}};
    };
    struct Case {
        const char* what;
        HandPunchEntry entry;
        const char* key;
    };
    // Each bad entry maps to its own text key: an empty time, an unparsable one, hour 25, minute
    // 60, a backward range, and nobody.
    const Case cases[] = {
        {"empty time", entry(""), "InputTimeAwoke"},
        {"blank time", entry("  :  "), "InvalidTimeAwoke"},
        {"hour 25", entry("25:00"), "InvalidTimeAwoke"},
        {"minute 60", entry("08:60"), "InvalidTimeAwoke"},
        {"range backwards", entry("08:00", QDate(2026, 3, 5), QDate(2026, 3, 3)), "BeginDateMoreThanEnd"},
        {"nobody", entry("08:00", QDate(2026, 3, 3), QDate(2026, 3, 3), {}), "SelectPersonAwoke"},
    };
    for (const Case& c : cases) {
        const Outcome r = AddHandPunches(*db, march(), c.entry, kOperator, kToday);
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r.error, texts::gloRs(QString::fromLatin1(c.key))) << c.what;
    }
    // E4, who left before the period, is refused as well.
    EXPECT_FALSE(AddHandPunches(
        *db, march(), entry("08:00", QDate(2026, 3, 3), QDate(2026, 3, 3), ids({"E4"})), kOperator, kToday));
    EXPECT_EQ(count("ONETIM"), 0);
    EXPECT_EQ(count("MEMO"), 0);
    EXPECT_EQ(count("MULTIM"), 0);

    // A punch the database refuses takes every punch and the remark back.
    refuseRowsOf("ONETIM", "ONEEMP", "E2");
    const Outcome r = AddHandPunches(
        *db, march(), entry("08:00", QDate(2026, 3, 3), QDate(2026, 3, 4), ids({"E1", "E2"})), kOperator, kToday);
    EXPECT_FALSE(r);
    // The error starts with the employee and the day of the refused row.
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("E2 2026-03-03: "))) << r.error.toStdString();
    EXPECT_EQ(count("ONETIM"), 0);
    EXPECT_EQ(count("MEMO"), 0);
    EXPECT_EQ(count("MULTIM"), 0);
}

TEST_P(RegistrationTest, DeletingHandPunchesRebuildsTheirWholeRange)
{
    // Hand punches at 08:00 on days 10 to 12.
    ASSERT_TRUE(AddHandPunches(*db, march(),
        {ids({"E1"}), QDate(2026, 3, 10), QDate(2026, 3, 12), QStringLiteral("08:00"), {}}, kOperator, kToday));
    // A punch of the 11th stored without its day punches: the rebuild of the
    // range finds it.
    devicePunch("E1", 11, "18:00");
    ASSERT_EQ(dayPunches("E1", 11), "08:00");
    // Only the hand punches of days 10 and 12 are selected for deletion; the one of day 11 stays.
    const auto marked = keys("SELECT ONENTD FROM ONETIM WHERE ONESTA='1' AND ONEDAT IN ('2026-03-10','2026-03-12')");
    ASSERT_EQ(marked.size(), 2u);
    const DeletedPunches d = DeleteHandPunches(*db, marked);
    EXPECT_EQ(d.outcome.rows, 2);
    // The rebuilt range runs from the earliest to the latest deleted day, so day 11 between them
    // is rebuilt and picks up the device punch, while days 10 and 12 lose their MULTIM rows.
    EXPECT_EQ(d.from, QDate(2026, 3, 10));
    EXPECT_EQ(d.to, QDate(2026, 3, 12));
    EXPECT_EQ(d.employees, ids({"E1"}));
    EXPECT_EQ(dayPunches("E1", 10), "-");
    EXPECT_EQ(dayPunches("E1", 11), "08:00 18:00");
    EXPECT_EQ(dayPunches("E1", 12), "-");
    // Deleted punches leave their remark row behind.
    EXPECT_EQ(count("MEMO"), 1);

    // Nothing marked: nothing happens; a collected punch is not deleted here.
    EXPECT_EQ(DeleteHandPunches(*db, {}).outcome.rows, 0);
    const auto collected = keys("SELECT ONENTD FROM ONETIM WHERE ONESTA='0'");
    // Keys of device punches (status 0) are not deleted by this call.
    EXPECT_EQ(DeleteHandPunches(*db, collected).outcome.rows, 0);
    // Two punches of day 11 remain: the hand-entered one and the device one.
    EXPECT_EQ(count("ONETIM"), 2);
}

TEST_P(RegistrationTest, AChangedHandPunchRebuildsItsOldAndNewDay)
{
    const Outcome added = AddHandPunches(*db, march(),
        {ids({"E1"}), QDate(2026, 3, 10), QDate(2026, 3, 10), QStringLiteral("08:00"), QStringLiteral("忘打卡")},
        kOperator, kToday);
    ASSERT_TRUE(added);
    devicePunch("E1", 20, "17:00");
    const auto punch = keys("SELECT ONENTD FROM ONETIM WHERE ONESTA='1'");
    ASSERT_EQ(punch.size(), 1u);
    // Moves the punch to day 20 at 9:15; the old day loses its MULTIM row, and day 20 is rebuilt
    // together with the device punch at 17:00.
    const Outcome r = ChangeHandPunch(*db, punch[0], QDate(2026, 3, 20), QStringLiteral("9:15"));
    ASSERT_TRUE(r) << r.error.toStdString();
    EXPECT_EQ(dayPunches("E1", 10), "-");
    EXPECT_EQ(dayPunches("E1", 20), "09:15 17:00");
    // The remark stays.
    const auto p = data::handPunchByNtd(*db, punch[0]);
    // The remark key from adding stays, and the time is stored normalised as 09:15.
    EXPECT_EQ(p->remark, added.remark);
    EXPECT_EQ(p->time, "09:15");
    // An impossible time changes nothing.
    EXPECT_FALSE(ChangeHandPunch(*db, punch[0], QDate(2026, 3, 21), QStringLiteral("24:00")));
    EXPECT_EQ(dayPunches("E1", 20), "09:15 17:00");
    EXPECT_EQ(data::handPunchByNtd(*db, punch[0])->day, data::Date::fromYmd(2026, 3, 20));
}

HORALOG_DB_TEST_SUITE(RegistrationTest);

} // namespace
