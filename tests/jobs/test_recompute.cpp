// Corrections of the daily report and the recompute, month totals and
// explain, on both databases.
#include "jobfixture.h"

#include "jobs/analysis.h"
#include "jobs/monthtotals.h"
#include "jobs/recompute.h"

#include "engine/shift.h"

#include <map>

using namespace horalog;
using namespace horalog::jobs;
using engine::Date;
using Kind = Correction::Kind;

namespace {

// Both the fixture's punches and most corrections fall on this day, and kDay + 1 is the leave day
// in the corrected-row test.
const Date kDay = Date::fromYmd(2024, 1, 9); // a Tuesday

// SetUp gives E1 four punches on kDay from device 3 and analyses all of January. Every test
// therefore starts with 31 DAYREP rows for E1, and the 08:12 in-punch gives a DAYLAT of 12.
class RecomputeTest : public test::JobTest {
protected:
    void SetUp() override
    {
        test::JobTest::SetUp();
        // When the base SetUp skipped the test there is no database, so nothing is added.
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
        // Corrections run in the fixture's period as operator "admin" with no progress reporter.
        return ApplyCorrections(*db, c, {period, QStringLiteral("admin"), nullptr});
    }
    // A missing row reads as "<no row>" and a NULL cell as "", so a test can tell an absent day
    // apart from an empty figure.
    std::string cell(const char* column, Date d = kDay, const std::string& employee = "E1")
    {
        auto st = db->query(
            std::string("SELECT ") + column + " FROM DAYREP WHERE DAYEMP=? AND DAYDAT=?", {data::text(employee), d});
        if (!st->next())
            return "<no row>";
        return st->isNull(0) ? "" : st->text(0);
    }
    // The whole stored row of a day, column by column.
    std::map<std::string, std::string> row(Date d, const std::string& employee = "E1")
    {
        std::map<std::string, std::string> out;
        auto st = db->query("SELECT * FROM DAYREP WHERE DAYEMP=? AND DAYDAT=?", {data::text(employee), d});
        if (!st->next())
            return out;
        for (int c = 0; c < st->columnCount(); ++c) {
            std::string name = st->columnName(c);
            // Names are upper-cased, so two rows compare equal whatever case the driver reports
            // for a column.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
            // A NULL becomes "<null>", so it differs from an empty text.
            out[name] = st->isNull(c) ? "<null>" : st->text(c);
        }
        return out;
    }
    // The row a new analysis of that one day writes.
    std::map<std::string, std::string> analysedRow(Date d, const std::string& employee = "E1")
    {
        AnalysisOptions o;
        o.from = o.to = d;
        o.selection = Selection::WorkNumber;
        o.value = employee;
        o.period = *data::Period::findContaining(*db, d);
        EXPECT_TRUE(RunAnalysis(*db, o).ok);
        return row(d, employee);
    }
    void addShift(const std::string& code, const std::vector<engine::SectionRow>& sections)
    {
        // The same width is passed to BuildClatim and stored as CLAPSJ. An invalid section list
        // fails the test instead of inserting a shift.
        const auto clatim = engine::BuildClatim(sections, 1440);
        ASSERT_TRUE(clatim);
        db->execute(
            "INSERT INTO " + db->dialect().ident("CLASS") + " (CLASID,CLANAM,CLAPSJ,CLATIM) VALUES (?,?,1440,?)",
            {data::text(code), data::text("班" + code), data::text(*clatim)});
    }
    void addPunch(const std::string& employee, Date d, const char* time)
    {
        // Added punches get ONESTA '0' and device 3, like the fixture's own punches.
        db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',3)",
            {data::text(employee), d, data::text(time)});
    }
};

engine::SectionRow section(const char* begin, const char* on, const char* off, const char* end)
{
    engine::SectionRow s;
    s.begin = begin;
    s.onDuty = on;
    s.offDuty = off;
    s.end = end;
    return s;
}

TEST(CellTime, Normalise)
{
    // Four digits or hh:mm are accepted, and an empty entry stays empty. A one-digit hour, minute
    // 60, hour 24, a letter or three digits give nullopt.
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
    // A Correction lists kind, employee, date, the new typed value and the old cell value. The old
    // 08:12 finds the punch, which becomes 08:05, and DAYLAT drops from 12 to 5.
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
    // An empty new value deletes the matching punch. An empty old value adds a new punch with
    // ONESTA '1'.
    apply({{Kind::Time, "E1", kDay, "", "17:32"}});
    EXPECT_EQ(count("ONETIM", "ONETIM='17:32'"), 0);
    EXPECT_EQ(cell("DAYOU2"), "");
    apply({{Kind::Time, "E1", kDay, "1731", ""}});
    EXPECT_EQ(count("ONETIM", "ONETIM='17:31' AND ONESTA='1'"), 1);
    EXPECT_EQ(cell("DAYOU2"), "17:31");
}

TEST_P(RecomputeTest, DeviceSuffixOfTheCellFindsThePunch)
{
    // The "(3)" suffix of the old cell selects the device 3 punch. At 08:00 there is no lateness,
    // and DAYLAT is stored empty rather than 0.
    apply({{Kind::Time, "E1", kDay, "0800", "08:12(3)"}});
    EXPECT_EQ(count("ONETIM", "ONETIM='08:00' AND ONEDEV=3"), 1);
    EXPECT_EQ(cell("DAYLAT"), "");
}

TEST_P(RecomputeTest, ShiftChangeWritesTheScheduleAndBothEditsRecomputeTheDayOnce)
{
    db->execute("INSERT INTO " + db->dialect().ident("CLASS")
        + " (CLASID,CLANAM,CLAPSJ,CLATIM) VALUES "
          "('002','早班',1440,'106:0013:001440,06:0007:0011:0013:0011111100')");
    // The shift change writes day 9 (SHID09) of E1's 202401 SHIFT row. Both corrections hit the
    // same day, so the result counts one day and the month still has 31 rows.
    const auto r = apply({{Kind::Shift, "E1", kDay, "002", "001"}, {Kind::Time, "E1", kDay, "0805", "08:12"}});
    EXPECT_EQ(r.days, 1);
    EXPECT_EQ(count("SHIFT", "SHIEMP='E1' AND SHIMON='202401' AND SHID09='002'"), 1)
        << "the schedule row is created when missing";
    EXPECT_EQ(cell("DAYCLA"), "002");
    EXPECT_EQ(count("DAYREP", "DAYEMP='E1'"), 31);
}

TEST_P(RecomputeTest, BadTimeChangesNothing)
{
    // The second correction's time is invalid. The first is not applied either, so the batch is
    // checked before anything is written.
    EXPECT_THROW(apply({{Kind::Time, "E1", kDay, "0805", "08:12"}, {Kind::Time, "E1", kDay, "2460", "17:32"}}),
        std::invalid_argument);
    EXPECT_EQ(count("ONETIM", "ONETIM='08:12'"), 1);
    EXPECT_DOUBLE_EQ(std::stod(cell("DAYLAT")), 12);
}

TEST_P(RecomputeTest, AnotherLetterCaseIsAnotherEmployee)
{
    const std::string late = cell("DAYLAT");
    // Employee ids are matched with their letter case, so "e1" finds no row to recompute.
    const auto r = RecomputeDays(*db, {{"e1", kDay}}, {period, QStringLiteral("admin"), nullptr});
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(cell("DAYLAT"), late) << "E1's row of the day is kept";
    EXPECT_EQ(count("DAYREP", "DAYEMP='E1'"), 31);
}

TEST_P(RecomputeTest, MonthTotalsWithTheAttendanceRate)
{
    db->execute("UPDATE DAYREP SET DAYWOR=NULL, DAYYCQ=NULL");
    // E1 has DAYWOR 8 on 1 to 21 January (21 × 8 = 168) and DAYYCQ 8 also on the 22nd (22 × 8 =
    // 176). 168 / 176 = 0.9545, which shows as "0.95".
    db->execute("UPDATE DAYREP SET DAYWOR=8, DAYYCQ=8 WHERE DAYDAT<'2024-01-22'");
    db->execute("UPDATE DAYREP SET DAYYCQ=8 WHERE DAYDAT='2024-01-22'");
    // E2 has DAYWOR but no DAYYCQ on any day, so its rate cell stays empty.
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
    // The CSV opens with a header line of column names, and E1's data line carries its id, card
    // number and further employee fields.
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
    // For an unknown employee ExplainDay returns an empty text and fills the error string.
    EXPECT_TRUE(ExplainDay(*db, period, "NOBODY", kDay, &error).empty());
    EXPECT_FALSE(error.empty());
}

// A corrected day is the day a new analysis writes from the corrected data:
// the whole stored row, on the edited day of a two-section day shift, inside
// a holiday of several days and with a leave.
TEST_P(RecomputeTest, CorrectedRowIsTheRowANewAnalysisWrites)
{
    db->execute("INSERT INTO HOLIDAY (HOLDAT,HOLEND,HOLMEM) VALUES (?,?,'新年')",
        {Date::fromYmd(2024, 1, 15), Date::fromYmd(2024, 1, 17)});
    db->execute("INSERT INTO LEAVE (LEAEMP,LEABEG,LEAEND,LEATYP,LEASTA) VALUES ('E1',?,?,'lv01','1')",
        {data::DateTime{kDay + 1, 8 * 3600}, data::DateTime{kDay + 1, 12 * 3600}});
    const Date holiday = Date::fromYmd(2024, 1, 16); // the middle day of the holiday
    for (const char* t : {"08:20", "12:03", "13:31", "17:45"})
        addPunch("E1", holiday, t);
    for (const char* t : {"13:25", "17:40"})
        addPunch("E1", kDay + 1, t);
    // With these columns blanked, a recompute that failed to write one of them would differ from
    // the fresh analysis.
    db->execute("UPDATE DAYREP SET DAYWOR=NULL, DAYLAT=NULL, DAYHOL=NULL, DAYC01=NULL"); // stale results
    struct Case {
        const char* name;
        Correction correction;
    };
    const Case cases[] = {
        {"in-punch changed", {Kind::Time, "E1", kDay, "0805", "08:12(3)"}},
        {"out-punch cleared", {Kind::Time, "E1", kDay, "", "17:32"}},
        {"time added", {Kind::Time, "E1", kDay, "1731", ""}},
        {"day without shift", {Kind::Shift, "E1", kDay, "000", "001"}},
        {"holiday's middle day", {Kind::Time, "E1", holiday, "0801", "08:20"}},
        {"leave morning", {Kind::Time, "E1", kDay + 1, "1330", "13:25"}},
    };
    // Each case is applied on top of the earlier ones. The corrected row must then equal what a
    // new analysis of that day writes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apply({c.correction});
        const auto corrected = row(c.correction.date);
        ASSERT_FALSE(corrected.empty());
        EXPECT_EQ(corrected, analysedRow(c.correction.date));
    }
    EXPECT_NE(cell("DAYHOL", holiday), "") << "the middle day of a three-day holiday is a holiday";
    EXPECT_NE(cell("DAYC01", kDay + 1), "") << "the leave is counted";
}

// A night shift's out-punch lies on the next morning: correcting the
// in-punch keeps it, the out cell finds its punch on the next day, and a new
// out time is added there.
TEST_P(RecomputeTest, NightShiftKeepsItsNextMorningOutPunch)
{
    // Shift 009 runs from 21:00 to the next morning, so N1's 06:03 punch on the 11th is the
    // out-punch of the 10th. The analysis covers the days on both sides.
    addShift("009", {section("21:00", "22:00", "06:00", "08:00")});
    addEmployee("N1", "00000009", "01");
    db->execute("UPDATE EMPLOYEE SET EMPCLA='009' WHERE EMPLID='N1'");
    const Date night = Date::fromYmd(2024, 1, 10);
    addPunch("N1", night, "21:58");
    addPunch("N1", night + 1, "06:03");
    AnalysisOptions o;
    o.from = night - 1;
    o.to = night + 2;
    o.period = period;
    ASSERT_TRUE(RunAnalysis(*db, o).ok);
    ASSERT_EQ(cell("DAYOU1", night, "N1"), "06:03");

    auto r = apply({{Kind::Time, "N1", night, "2150", "21:58(3)"}});
    EXPECT_EQ(r.punchesChanged, 1);
    EXPECT_EQ(cell("DAYIN1", night, "N1"), "21:50");
    EXPECT_EQ(cell("DAYOU1", night, "N1"), "06:03") << "the next morning's out-punch is kept";
    EXPECT_EQ(row(night, "N1"), analysedRow(night, "N1"));

    // The old "06:03(3)" is looked up on the next calendar day, and that punch becomes 06:10
    // there.
    r = apply({{Kind::Time, "N1", night, "0610", "06:03(3)"}});
    EXPECT_EQ(r.punchesChanged, 1);
    EXPECT_TRUE(r.unmatched.empty());
    EXPECT_EQ(count("ONETIM", "ONEEMP='N1' AND ONETIM='06:10' AND ONEDAT='2024-01-11'"), 1);
    EXPECT_EQ(cell("DAYOU1", night, "N1"), "06:10");

    apply({{Kind::Time, "N1", night, "", "06:10(3)"}});
    EXPECT_EQ(count("ONETIM", "ONEEMP='N1' AND ONEDAT='2024-01-11'"), 0);
    EXPECT_EQ(cell("DAYOU1", night, "N1"), "");
    // An empty old value with an early-morning time on the night day adds the punch on the
    // following date.
    apply({{Kind::Time, "N1", night, "0605", ""}});
    EXPECT_EQ(count("ONETIM", "ONEEMP='N1' AND ONETIM='06:05' AND ONEDAT='2024-01-11' AND ONESTA='1'"), 1)
        << "an out time of the next morning is added on the next day";
    EXPECT_EQ(cell("DAYOU1", night, "N1"), "06:05");
    EXPECT_EQ(row(night, "N1"), analysedRow(night, "N1"));
    EXPECT_EQ(row(night + 1, "N1"), analysedRow(night + 1, "N1")) << "the next day was evaluated again too";
}

TEST_P(RecomputeTest, RefusedCorrectionsChangeNothing)
{
    struct Case {
        const char* name;
        Correction bad;
        CorrectionRefused::Reason reason;
    };
    // Each bad correction is paired with a valid one. "001077" is refused for its unknown second
    // code, a two-digit code counts as an unknown shift, and June 2023 lies in no period.
    const Case cases[] = {
        {"unknown shift", {Kind::Shift, "E1", kDay, "077", "001"}, CorrectionRefused::Reason::UnknownShift},
        {"a known and an unknown code", {Kind::Shift, "E1", kDay, "001077", "001"},
            CorrectionRefused::Reason::UnknownShift},
        {"code of two digits", {Kind::Shift, "E1", kDay, "01", "001"}, CorrectionRefused::Reason::UnknownShift},
        {"not a time", {Kind::Time, "E1", kDay, "2460", "17:32"}, CorrectionRefused::Reason::NotATime},
        {"day without period", {Kind::Time, "E1", Date::fromYmd(2023, 6, 1), "0800", ""},
            CorrectionRefused::Reason::NoPeriod},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Only CorrectionRefused is caught, so any other exception fails the test.
            apply({{Kind::Time, "E1", kDay, "0805", "08:12"}, c.bad});
            ADD_FAILURE() << "accepted";
        } catch (const CorrectionRefused& e) {
            EXPECT_EQ(e.reason, c.reason);
        }
        // After each refusal the valid edit is undone too: the punch stays 08:12, no SHIFT row
        // exists and DAYLAT is still 12.
        EXPECT_EQ(count("ONETIM", "ONETIM='08:12'"), 1);
        EXPECT_EQ(count("SHIFT"), 0);
        EXPECT_DOUBLE_EQ(std::stod(cell("DAYLAT")), 12);
    }
}

TEST_P(RecomputeTest, OldTimeThatMatchesNoPunchIsReported)
{
    // Old values that match no punch are reported in unmatched in input order and skipped, while
    // the matching edit is still applied.
    const auto r = apply({{Kind::Time, "E1", kDay, "0930", "09:00"}, {Kind::Time, "E1", kDay, "", "16:00"},
        {Kind::Time, "E1", kDay, "0805", "08:12"}});
    ASSERT_EQ(r.unmatched.size(), 2u);
    EXPECT_EQ(r.unmatched[0].oldValue, "09:00");
    EXPECT_EQ(r.unmatched[1].oldValue, "16:00");
    EXPECT_EQ(r.punchesChanged, 1) << "the edit that matched is applied";
    EXPECT_EQ(count("ONETIM", "ONEEMP='E1' AND ONETIM='09:30'"), 0);
    EXPECT_EQ(cell("DAYIN1"), "08:05");
}

TEST_P(RecomputeTest, DayOfAnotherPeriodEditsThatPeriodsSchedule)
{
    // ensure provides the February period. A correction on 6 February writes day 06 of E1's 202402
    // SHIFT row and stamps DAYMON with February's month.
    const data::Period february = data::Period::ensure(*db, "202402");
    const Date d = Date::fromYmd(2024, 2, 6);
    for (const char* t : {"07:58", "12:00", "13:30", "17:31"})
        addPunch("E1", d, t);
    const auto r = apply({{Kind::Shift, "E1", d, "000", ""}});
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(count("SHIFT", "SHIEMP='E1' AND SHIMON='202402' AND SHID06='000'"), 1);
    EXPECT_EQ(count("SHIFT", "SHIMON='202401'"), 0) << "the operator's period is not touched";
    EXPECT_EQ(cell("DAYMON", d), february.month);
    EXPECT_EQ(cell("DAYCLA", d), "000");
}

HORALOG_DB_TEST_SUITE(RecomputeTest);

} // namespace
