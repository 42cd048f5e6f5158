// Corrections of the daily report and the recompute, month totals and
// explain, on both databases.
#include "jobfixture.h"

#include "jobs/analysis.h"
#include "jobs/monthtotals.h"
#include "jobs/recompute.h"

using namespace horalog;
using namespace horalog::jobs;
using engine::Date;
using Kind = Correction::Kind;

namespace {

const Date kDay = Date::fromYmd(2024, 1, 9); // a Tuesday

class RecomputeTest : public test::JobTest {
protected:
    void SetUp() override
    {
        test::JobTest::SetUp();
        if (!db)
            return;
        addEmployee("E1", "00000001", "01");
        for (const char* t : {"08:12", "12:01", "13:29", "17:32"})
            db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES ('E1',?,?,'0',3)",
                {kDay, data::text(t)});
        AnalysisOptions o;
        o.from = Date::fromYmd(2024, 1, 1);
        o.to = Date::fromYmd(2024, 1, 31);
        o.period = period;
        RunAnalysis(*db, o);
    }
    RecomputeResult apply(std::vector<Correction> c)
    {
        return ApplyCorrections(*db, c, {period, QStringLiteral("admin"), nullptr});
    }
    std::string cell(const char* column, Date d = kDay)
    {
        auto st = db->query(std::string("SELECT ") + column + " FROM DAYREP WHERE DAYEMP='E1' AND DAYDAT=?", {d});
        if (!st->next())
            return "<no row>";
        return st->isNull(0) ? "" : st->text(0);
    }
};

TEST(CellTime, Normalise)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"0805", "08:05"},
        {"08:05", "08:05"},
        {"", ""},
        {"2359", "23:59"},
        {"8:05", std::nullopt},
        {"0860", std::nullopt},
        {"2400", std::nullopt},
        {"08a5", std::nullopt},
        {"080", std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(normaliseCellTime(typed), expected) << typed;
}

TEST_P(RecomputeTest, ChangedInTimeChangesThePunchAndTheFigures)
{
    ASSERT_DOUBLE_EQ(std::stod(cell("DAYLAT")), 12);
    const auto r = apply({{Kind::Time, "E1", kDay, "0805", "08:12"}});
    EXPECT_EQ(r.punchesChanged, 1);
    EXPECT_EQ(r.days, 1);
    EXPECT_EQ(count("ONETIM", "ONEEMP='E1' AND ONETIM='08:05'"), 1);
    EXPECT_EQ(count("ONETIM", "ONEEMP='E1' AND ONETIM='08:12'"), 0);
    EXPECT_EQ(cell("DAYIN1"), "08:05");
    EXPECT_DOUBLE_EQ(std::stod(cell("DAYLAT")), 5);
}

TEST_P(RecomputeTest, ClearedAndAddedTimes)
{
    apply({{Kind::Time, "E1", kDay, "", "17:32"}});
    EXPECT_EQ(count("ONETIM", "ONETIM='17:32'"), 0);
    EXPECT_EQ(cell("DAYOU2"), "");
    apply({{Kind::Time, "E1", kDay, "1731", ""}});
    EXPECT_EQ(count("ONETIM", "ONETIM='17:31' AND ONESTA='1'"), 1);
    EXPECT_EQ(cell("DAYOU2"), "17:31");
}

TEST_P(RecomputeTest, DeviceSuffixOfTheCellFindsThePunch)
{
    apply({{Kind::Time, "E1", kDay, "0800", "08:12(3)"}});
    EXPECT_EQ(count("ONETIM", "ONETIM='08:00' AND ONEDEV=3"), 1);
    EXPECT_EQ(cell("DAYLAT"), "");
}

TEST_P(RecomputeTest, ShiftChangeWritesTheScheduleAndBothEditsRecomputeTheDayOnce)
{
    db->execute("INSERT INTO " + db->dialect().ident("CLASS")
        + " (CLASID,CLANAM,CLAPSJ,CLATIM) VALUES "
          "('002','早班',1440,'106:0013:001440,06:0007:0011:0013:0011111100')");
    const auto r = apply({{Kind::Shift, "E1", kDay, "002", "001"}, {Kind::Time, "E1", kDay, "0805", "08:12"}});
    EXPECT_EQ(r.days, 1);
    EXPECT_EQ(count("SHIFT", "SHIEMP='E1' AND SHIMON='202401' AND SHID09='002'"), 1)
        << "the schedule row is created when missing";
    EXPECT_EQ(cell("DAYCLA"), "002");
    EXPECT_EQ(count("DAYREP", "DAYEMP='E1'"), 31);
}

TEST_P(RecomputeTest, BadTimeChangesNothing)
{
    EXPECT_THROW(apply({{Kind::Time, "E1", kDay, "0805", "08:12"}, {Kind::Time, "E1", kDay, "2460", "17:32"}}),
        std::invalid_argument);
    EXPECT_EQ(count("ONETIM", "ONETIM='08:12'"), 1);
    EXPECT_DOUBLE_EQ(std::stod(cell("DAYLAT")), 12);
}

TEST_P(RecomputeTest, AnotherLetterCaseIsAnotherEmployee)
{
    const std::string late = cell("DAYLAT");
    const auto r = RecomputeDays(*db, {{"e1", kDay}}, {period, QStringLiteral("admin"), nullptr});
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(cell("DAYLAT"), late) << "E1's row of the day is kept";
    EXPECT_EQ(count("DAYREP", "DAYEMP='E1'"), 31);
}

TEST_P(RecomputeTest, MonthTotalsWithTheAttendanceRate)
{
    db->execute("UPDATE DAYREP SET DAYWOR=NULL, DAYYCQ=NULL");
    db->execute("UPDATE DAYREP SET DAYWOR=8, DAYYCQ=8 WHERE DAYDAT<'2024-01-22'");
    db->execute("UPDATE DAYREP SET DAYYCQ=8 WHERE DAYDAT='2024-01-22'");
    addEmployee("E2", "00000002", "0101");
    db->execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYWOR) VALUES ('E2','2024-01-02','202401',8)");
    const auto t = LoadMonthTotals(*db, period, Date::fromYmd(2024, 1, 1), Date::fromYmd(2024, 1, 31));
    ASSERT_EQ(t.rows.size(), 2u);
    const int wor = t.column("DAYWOR"), ycq = t.column("DAYYCQ"), cqr = t.column("DAYCQR"), emp = t.column("DAYEMP");
    EXPECT_EQ(*t.rows[0][static_cast<size_t>(emp)], "E1");
    EXPECT_DOUBLE_EQ(std::stod(*t.rows[0][static_cast<size_t>(wor)]), 168);
    EXPECT_DOUBLE_EQ(std::stod(*t.rows[0][static_cast<size_t>(ycq)]), 176);
    EXPECT_EQ(*t.rows[0][static_cast<size_t>(cqr)], "0.95");
    EXPECT_FALSE(t.rows[1][static_cast<size_t>(cqr)].has_value()) << "no should-attend figure, no rate";
    const std::string csv = monthTotalsCsv(t);
    EXPECT_EQ(csv.substr(0, 14), "DAYEMP,EMPCAR,");
    EXPECT_NE(csv.find("E1,00000001,名E1,01,总部,"), std::string::npos);
}

TEST_P(RecomputeTest, ExplainTellsWhichPunchWentWhere)
{
    std::string error;
    const std::string text = ExplainDay(*db, period, "E1", kDay, &error);
    EXPECT_NE(text.find("08:12"), std::string::npos);
    EXPECT_NE(text.find("DAYLAT"), std::string::npos);
    EXPECT_NE(text.find("shift 001"), std::string::npos);
    EXPECT_TRUE(ExplainDay(*db, period, "NOBODY", kDay, &error).empty());
    EXPECT_FALSE(error.empty());
}

HORALOG_DB_TEST_SUITE(RecomputeTest);

} // namespace
