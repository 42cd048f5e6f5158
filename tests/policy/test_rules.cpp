// Rules, statistic items, holidays, periods and the company row on both
// databases: rule codes, required fields, forced rates, delete refusals; the
// standard item names written only into the language's column; the holiday
// and period checks.
#include "dbfixture.h"

#include "data/policytables.h"
#include "data/upgrade.h"
#include "policy/rules.h"
#include "texts/language.h"

using namespace horalog;
using namespace horalog::policy;
using data::Date;
using data::test::DbTest;

namespace {

// Looks the key up in the active language's texts, so each expected error is built from the same
// keys the code under test uses, whatever the language.
QString tx(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Builds a Date from year, month and day so the date tables below stay short.
Date ymd(int y, unsigned m, unsigned d)
{
    return Date::fromYmd(y, m, d);
}

// Each case lists the stored ids and the code nextRuleCode must propose: one above the largest,
// zero-padded to three digits. So {"001","003"} gives "004" and does not fill the gap, "003 " with
// its trailing space still counts as 3, "009" carries to "010", and an empty list gives "002".
TEST(RuleCodes, NextCode)
{
    const struct {
        std::vector<std::string> ids;
        const char* want;
    } cases[] = {
        {{}, "002"},
        {{"001"}, "002"},
        {{"001", "003"}, "004"},
        {{"003 ", "001"}, "004"},
        {{"009"}, "010"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextRuleCode(c.ids), c.want);
}

// Each test runs on a prepared database. When the base fixture has skipped the test, SetUp returns
// before touching the connection.
class PolicyTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped())
            return;
        // The tests rely on this leaving rule "001" as the only RULE row; they dereference
        // rule("001") and expect a count of 1 after failed saves.
        data::PrepareDatabase(*db);
    }

    // Scans every rule record and returns the one whose RULEID matches exactly, or nullopt when
    // none does.
    std::optional<data::RuleRecord> rule(const std::string& id)
    {
        for (auto& r : data::ruleRecords(*db))
            if (r.RULEID == id)
                return r;
        return std::nullopt;
    }
};

// NewRule proposes a code from the stored ids and fills the defaults checked below. SaveRule with
// true inserts, and the stored row must read back with the edited and default fields.
TEST_P(PolicyTest, NewRulesAndTheirDefaults)
{
    auto r3 = NewRule(*db);
    EXPECT_EQ(r3.RULEID, "002");
    // Saving the first proposal under "003" leaves "002" free. The next proposal is still "004",
    // one above the largest id.
    r3.RULEID = "003";
    r3.RULNAM = "三";
    ASSERT_TRUE(SaveRule(*db, r3, true));
    auto r4 = NewRule(*db);
    EXPECT_EQ(r4.RULEID, "004");
    EXPECT_EQ(r4.RULREP, 5);
    EXPECT_EQ(r4.RULPSJ, 30);
    EXPECT_EQ(r4.RULLA1, 5);
    EXPECT_EQ(r4.RULRVA, 120);
    EXPECT_TRUE(r4.RULCZC);
    EXPECT_FALSE(r4.RULREC);
    r4.RULNAM = "四";
    r4.RULEA1 = 7;
    r4.IsWithMacNo = true;
    ASSERT_TRUE(SaveRule(*db, r4, true));
    const auto stored = rule("004");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->RULNAM, "四");
    EXPECT_EQ(stored->RULEA1, 7);
    EXPECT_TRUE(stored->IsWithMacNo);
    EXPECT_TRUE(stored->RULCZC);
}

// Each step mends the previous fault so the next check is reached. The name is checked first, then
// the overtime limit, then the absence limit.
TEST_P(PolicyTest, RuleRequiredFieldsInOrder)
{
    auto r = NewRule(*db);
    // A name of only spaces counts as empty.
    r.RULNAM = " ";
    r.RULPSJ.reset();
    auto res = SaveRule(*db, r, true);
    EXPECT_FALSE(res);
    EXPECT_EQ(res.error, QStringLiteral("规则名称不能为空!"));
    r.RULNAM = "x";
    res = SaveRule(*db, r, true);
    // The name message is a literal text. The later ones join a field's text with the shared
    // "cannot be empty" text.
    EXPECT_EQ(res.error, tx("RuleOvertimeLimit") + tx("CannotBeEmpty"));
    r.RULPSJ = 30;
    r.RULRVA.reset();
    EXPECT_EQ(SaveRule(*db, r, true).error, tx("RuleAbsenceLimit") + tx("CannotBeEmpty"));
    // A negative absence limit is refused too; its message is not compared here.
    r.RULRVA = -1;
    EXPECT_FALSE(SaveRule(*db, r, true));
    // No failed save wrote a row: only the prepared rule remains.
    EXPECT_EQ(count("RULE"), 1);
}

// The rates and both flags are first set to other values behind SaveRule's back. Saving rule "001"
// unchanged, as an update, must put all six rates back to 1.0 and both flags to true, so SaveRule
// writes them whatever is stored.
TEST_P(PolicyTest, SavingAnyRuleForcesTheRates)
{
    db->execute("UPDATE " + db->dialect().ident("RULE")
        + " SET RULYRA=2,RULLRA=3,RULKRA=0,RULPRA=1.5,RULRRA=9,RULHRA=0,RULRE2=FALSE,RULREA=FALSE");
    auto r = *rule("001");
    ASSERT_TRUE(SaveRule(*db, r, false));
    auto st = db->query("SELECT RULYRA,RULLRA,RULKRA,RULPRA,RULRRA,RULHRA,RULRE2,RULREA FROM "
        + db->dialect().ident("RULE") + " WHERE RULEID='001'");
    ASSERT_TRUE(st->next());
    // Columns 0 to 5 are the six rates and 6 and 7 the two flags, in the SELECT's order.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(st->toDouble(i), 1.0) << i;
    EXPECT_TRUE(st->toBool(6));
    EXPECT_TRUE(st->toBool(7));
}

// Rule "001" can never be deleted. Any other rule is refused while an employee's EMPATT names it.
TEST_P(PolicyTest, RuleDeleteRefusals)
{
    auto first = DeleteRule(*db, "001");
    EXPECT_FALSE(first);
    EXPECT_EQ(first.error, QStringLiteral("系统默认考勤制度不能删除!"));
    auto r = NewRule(*db);
    r.RULNAM = "x";
    ASSERT_TRUE(SaveRule(*db, r, true));
    // E1 points at the new rule "002" through EMPATT.
    db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPATT) VALUES ('E1','00000001','A','002')");
    auto used = DeleteRule(*db, "002");
    EXPECT_FALSE(used);
    EXPECT_EQ(used.error, QStringLiteral("当前考勤制度已有相关人员使用,不能删除!"));
    db->execute("DELETE FROM EMPLOYEE");
    // Once no employee uses it, "002" is deleted and only "001" is left.
    EXPECT_TRUE(DeleteRule(*db, "002"));
    EXPECT_EQ(count("RULE"), 1);
}

TEST_P(PolicyTest, StandardItemNamesOnlyInTheLanguageColumn)
{
    db->execute("UPDATE DEFINE SET DEFCHT='旧', DEFCHS='简'");
    // The lookup ignores case, so "chs" gives DEFCHS; "EN" gives DEFENG.
    EXPECT_EQ(itemNameColumn(QStringLiteral("CHT")), "DEFCHT");
    EXPECT_EQ(itemNameColumn(QStringLiteral("chs")), "DEFCHS");
    EXPECT_EQ(itemNameColumn(QStringLiteral("EN")), "DEFENG");
    // Items missing from the table are not created.
    int present = 0;
    // Every row was just set to "旧" in DEFCHT, so each row with a standard name must change. That
    // makes this count the return value expected from the first apply.
    for (const auto& r : data::statisticItemRecords(*db))
        present += std::count(standardItemNames().begin(), standardItemNames().end(), r.DEFNAM);
    EXPECT_GE(present, 9);
    const auto rowsBefore = count("DEFINE");
    // The return value is the number of rows changed, and no row is added for a standard item the
    // table lacks.
    EXPECT_EQ(ApplyStandardItemNames(*db, QStringLiteral("CHT")), present);
    EXPECT_EQ(count("DEFINE"), rowsBefore);
    for (const auto& r : data::statisticItemRecords(*db)) {
        // This local named std hides nothing on the next line: the name before :: is looked up
        // only among namespaces, types and templates, so std::find still means the namespace.
        const auto& std = standardItemNames();
        if (std::find(std.begin(), std.end(), r.DEFNAM) == std.end()) {
            EXPECT_EQ(r.DEFCHT, "旧") << r.DEFNAM; // not a standard item
            continue;
        }
        EXPECT_EQ(r.DEFCHS, "简") << r.DEFNAM;
        EXPECT_EQ(QString::fromStdString(r.DEFCHT), standardItemName(r.DEFNAM)) << r.DEFNAM;
    }
    // The standard name of DAYWOR is compared with a fixed literal.
    EXPECT_EQ(QString::fromStdString(std::string("出勤")), standardItemName("DAYWOR"));
    // A second opening finds nothing to change.
    EXPECT_EQ(ApplyStandardItemNames(*db, QStringLiteral("CHT")), 0);
}

// The first item is changed and saved, then read back. Unit "M" is accepted and "X" refused.
TEST_P(PolicyTest, StatisticItemSave)
{
    auto items = data::statisticItemRecords(*db);
    ASSERT_FALSE(items.empty());
    auto it = items.front();
    it.DEFUNI = "M";
    it.DEFMET = "1";
    it.DEFMIN = 60;
    it.DEFTE1 = 15;
    ASSERT_TRUE(SaveStatisticItem(*db, it));
    const auto back = data::statisticItemRecords(*db).front();
    EXPECT_EQ(back.DEFUNI, "M");
    EXPECT_EQ(back.DEFTE1, 15);
    // DEFMIN reads back as a floating value.
    EXPECT_EQ(back.DEFMIN, 60.0);
    it.DEFUNI = "X";
    EXPECT_FALSE(SaveStatisticItem(*db, it));
}

// A begin after its end, or no begin at all, is refused and writes nothing. The second argument is
// the row being replaced: nullopt inserts, and a record replaces the stored row equal to it.
TEST_P(PolicyTest, HolidayChecks)
{
    EXPECT_FALSE(SaveHoliday(*db, std::nullopt, {"春节", ymd(2024, 2, 12), ymd(2024, 2, 10)}));
    EXPECT_FALSE(SaveHoliday(*db, std::nullopt, {"春节", {}, ymd(2024, 2, 10)}));
    EXPECT_EQ(count("HOLIDAY"), 0);
    const data::HolidayRecord one{"元旦", ymd(2024, 1, 1), ymd(2024, 1, 1)};
    ASSERT_TRUE(SaveHoliday(*db, std::nullopt, one));
    ASSERT_TRUE(SaveHoliday(*db, std::nullopt, {"春节", ymd(2024, 2, 10), ymd(2024, 2, 17)}));
    const data::HolidayRecord changed{"元旦节", ymd(2024, 1, 1), ymd(2024, 1, 2)};
    ASSERT_TRUE(SaveHoliday(*db, one, changed));
    // "one" was replaced by "changed" above, so a second replace finds no row to change and fails.
    EXPECT_FALSE(SaveHoliday(*db, one, changed)); // the old row is gone
    auto rows = data::holidayRecords(*db);
    ASSERT_EQ(rows.size(), 2u);
    // The edited January holiday reads back first, ahead of the February one.
    EXPECT_EQ(rows[0], changed);
    // deleteHolidayRecord returns the number of rows removed.
    EXPECT_EQ(data::deleteHolidayRecord(*db, changed), 1);
    EXPECT_EQ(count("HOLIDAY"), 1);
}

TEST_P(PolicyTest, PeriodChecks)
{
    // Clears the prepared periods so only the rows written here exist.
    db->execute("DELETE FROM PERIOD");
    // Stored period 202401 runs from 2023-12-26 to 2024-01-25. The overlap and taken-month cases
    // below are judged against it.
    ASSERT_TRUE(SavePeriod(*db, std::nullopt, {"202401", ymd(2023, 12, 26), ymd(2024, 1, 25)}));
    // Each case breaks one rule and names the message expected. 2024-01-26 to 2024-02-26 is 32
    // days counting both ends, over the limit of 31 that the message carries. "202401" is refused
    // as taken even with dates that do not overlap. A begin of 2024-01-25 overlaps the stored
    // period's last day.
    const struct {
        data::PeriodRecord p;
        QString error;
    } refused[] = {
        {{"", ymd(2024, 2, 1), ymd(2024, 2, 28)}, tx("PeriodMonthEmpty")},
        {{"202402", {}, ymd(2024, 2, 28)}, tx("BeginDateEmpty")},
        {{"202402", ymd(2024, 2, 1), {}}, tx("EndDateEmpty")},
        {{"202413", ymd(2024, 2, 1), ymd(2024, 2, 28)}, tx("PeriodMonthInvalid")},
        {{"2024-2", ymd(2024, 2, 1), ymd(2024, 2, 28)}, tx("PeriodMonthInvalid")},
        {{"202402", ymd(2024, 2, 28), ymd(2024, 2, 1)}, tx("BeginDateMoreThanEnd")},
        {{"202402", ymd(2024, 1, 26), ymd(2024, 2, 26)}, tx("PeriodTooLong").arg(31)},
        {{"202401", ymd(2024, 3, 1), ymd(2024, 3, 31)}, tx("PeriodMonthTaken").arg(QStringLiteral("202401"))},
        {{"202402", ymd(2024, 1, 25), ymd(2024, 2, 24)}, tx("PeriodOverlap").arg(QStringLiteral("202401"))},
    };
    for (const auto& c : refused) {
        const auto r = SavePeriod(*db, std::nullopt, c.p);
        EXPECT_FALSE(r) << c.p.PERMON;
        EXPECT_EQ(r.error, c.error) << c.p.PERMON;
    }
    // No refused input wrote a row.
    EXPECT_EQ(count("PERIOD"), 1);
    // 31 days exactly, right after the other.
    ASSERT_TRUE(SavePeriod(*db, std::nullopt, {"202402", ymd(2024, 1, 26), ymd(2024, 2, 25)}));
    // Changing a row does not collide with itself, but with its neighbour.
    EXPECT_TRUE(SavePeriod(*db, std::string("202401"), {"202401", ymd(2023, 12, 27), ymd(2024, 1, 25)}));
    // An end of 2024-01-26 reaches into 202402, which now begins that day, so the edit is refused.
    EXPECT_FALSE(SavePeriod(*db, std::string("202401"), {"202401", ymd(2023, 12, 27), ymd(2024, 1, 26)}));
    const auto rows = data::periodRecords(*db);
    ASSERT_EQ(rows.size(), 2u);
    // The first row is 202401 with the begin date from the edit that was accepted.
    EXPECT_EQ(rows[0].PERBEG, ymd(2023, 12, 27));
}

// The name is stored trimmed. SaveCompany writes a row both when one exists and when the table is
// empty, and never leaves two.
TEST_P(PolicyTest, CompanyName)
{
    ASSERT_TRUE(SaveCompany(*db, QStringLiteral(" 新公司 ")));
    EXPECT_EQ(data::companyName(*db), "新公司");
    db->execute("DELETE FROM COMPANY");
    ASSERT_TRUE(SaveCompany(*db, QStringLiteral("B")));
    EXPECT_EQ(data::companyName(*db), "B");
    EXPECT_EQ(count("COMPANY"), 1);
}

// Runs every TEST_P of PolicyTest once for each database parameter the macro registers.
HORALOG_DB_TEST_SUITE(PolicyTest);

} // namespace
