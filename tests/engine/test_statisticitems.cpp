/*
 * Checks how minute figures become report values. ConvertByDefine divides minutes by an item's
 * unit size, optionally rounding the leftover minutes, or divides them by the day's should-attend
 * time. StatisticItems finds items by trimmed name. WriteDayRow combines both with a Rule's rates
 * and caps to fill a DayRow from a DayResult, leaving zero or negative figures as empty columns.
 * AttendanceRate and forEachColumn are checked on hand-filled rows.
 */
#include "enginetestutil.h"

#include "engine/statisticitems.h"

#include <cmath>
#include <set>
#include <type_traits>

using namespace horalog::engine;
using namespace horalog::engine::test;

namespace {

// The braces take the five bounds before perUnit and method, the reverse of this helper's
// parameter order. The defaults give an item of 60 minutes per unit by method "1" with all bounds
// zero.
StatisticItem item(const char* name, double perUnit = 60, const char* method = "1", int te1 = 0, int te2 = 0,
    int va1 = 0, int va2 = 0, int va3 = 0)
{
    return {name, te1, te2, va1, va2, va3, perUnit, method};
}

struct ConvertCase {
    const char* name;
    StatisticItem def;
    bool hasRow;
    int minutes;
    int shouldAttend;
    double expected;
};

class ConvertByDefineTest : public ::testing::TestWithParam<ConvertCase> { };

TEST_P(ConvertByDefineTest, Units)
{
    const ConvertCase& c = GetParam();
    EXPECT_DOUBLE_EQ(ConvertByDefine(c.minutes, c.hasRow ? &c.def : nullptr, c.shouldAttend), c.expected);
}

// Rounding as the cases fix it: 255 minutes is 4.25 hours. With te1 30 and va3 60, 255 (15 over
// the hour) drops to 4.00 and 290 (50 over) goes up to 5.00. With te1 15, te2 45, va2 30 and va3
// 60, a leftover under 15 gives 4.00, 40 gives 4.50 and 50 gives 5.00. A te1 of 1, or te1 equal to
// te2, keeps 4.25. Method "0" divides by should-attend (240/480 = 0.50), or counts hours when that
// is 0. Results round half to even, and a zero unit counts as one minute.
INSTANTIATE_TEST_SUITE_P(Examples, ConvertByDefineTest,
    ::testing::Values(ConvertCase{"Hours", item("DAYWOR"), true, 255, 0, 4.25},
        ConvertCase{"SimpleDown", item("DAYWOR", 60, "1", 30, 0, 0, 0, 60), true, 255, 0, 4.00},
        ConvertCase{"SimpleUp", item("DAYWOR", 60, "1", 30, 0, 0, 0, 60), true, 290, 0, 5.00},
        ConvertCase{"ComplexLow", item("DAYWOR", 60, "1", 15, 45, 0, 30, 60), true, 250, 0, 4.00},
        ConvertCase{"ComplexMid", item("DAYWOR", 60, "1", 15, 45, 0, 30, 60), true, 280, 0, 4.50},
        ConvertCase{"ComplexHigh", item("DAYWOR", 60, "1", 15, 45, 0, 30, 60), true, 290, 0, 5.00},
        ConvertCase{"WholeHourNotRounded", item("DAYWOR", 60, "1", 30, 0, 0, 0, 60), true, 240, 0, 4.00},
        ConvertCase{"BoundOneNoRounding", item("DAYWOR", 60, "1", 1, 0, 0, 0, 60), true, 255, 0, 4.25},
        ConvertCase{"EqualBoundsNoRounding", item("DAYWOR", 60, "1", 30, 30, 0, 0, 60), true, 255, 0, 4.25},
        ConvertCase{"ByShiftFullDay", item("DAYWOR", 60, "0"), true, 480, 480, 1.00},
        ConvertCase{"ByShiftHalfDay", item("DAYWOR", 60, "0"), true, 240, 480, 0.50},
        ConvertCase{"ByShiftWithoutShouldAttend", item("DAYWOR", 60, "0"), true, 240, 0, 4.00},
        ConvertCase{"NoRow", item("X"), false, 75, 480, 75.00},
        ConvertCase{"HalfToEvenDown", item("DAYWOR", 8, "1"), true, 1, 0, 0.12}, // 0.125
        ConvertCase{"HalfToEvenUp", item("DAYWOR", 8, "1"), true, 3, 0, 0.38}, // 0.375
        ConvertCase{"ZeroUnitIsOne", item("DAYWOR", 0, "1"), true, 75, 0, 75.00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatisticItemsTable, FindsTrimmedNamesAndReportsBadUnits)
{
    std::vector<Issue> issues;
    // The first row's trailing spaces are trimmed for lookup, and the second DAYWOR row loses to
    // the first. DAYCOM's zero unit is the only issue reported.
    const std::vector<StatisticItem> rows{item("DAYWOR  "), item("DAYCOM", 0), item("DAYWOR", 1)};
    const StatisticItems items(rows, &issues);
    ASSERT_NE(items.find("DAYWOR"), nullptr);
    EXPECT_EQ(items.find("DAYWOR")->minutesPerUnit, 60); // the first row wins
    EXPECT_EQ(items.find(DayItem::Com), items.find("DAYCOM"));
    EXPECT_EQ(items.find("DAYC05"), nullptr);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].code, IssueCode::InvalidStatisticUnit);
}

// ---- the daily row --------------------------------------------------------------

struct RowFixture : ::testing::Test {
    // Every item counts hours of 60 minutes except DAYC01, which goes by should-attend. There is
    // no DAYLBJ item, so continuous overtime keeps its minutes.
    std::vector<StatisticItem> rows{item("DAYWOR"), item("DAYCOM"), item("DAYABS"), item("DAYRES"), item("DAYOVE"),
        item("DAYHOL"), item("DAYYCJ"), item("DAYC01", 60, "0")};
    StatisticItems items{rows};
    Rule rule = exampleRule();
    DayResult result;
    DayRow row;

    // A clapsj of 1440 minutes, a whole day, keeps the work cap out of the tests that do not set
    // it.
    void SetUp() override
    {
        result.evaluated = true;
        result.shiftCode = "001";
        result.clapsj = 1440;
    }
};

TEST_F(RowFixture, AttendanceBeyondTheCapIsOrdinaryOvertime)
{
    // With a cap of 480, worked 540 gives 8.0 hours, and the 60 minutes beyond it become ordinary
    // overtime at rate 1.5, so 1.5.
    result.clapsj = 480;
    result.figures.worked = 540;
    rule.lateEarlyCountAsWork = false;
    rule.rateOrdinary = 1.5;
    WriteDayRow(result, rule, items, row);
    EXPECT_EQ(row.worked, 8.0);
    EXPECT_EQ(row.ordinaryOvertime, 1.5);
    EXPECT_EQ(row.shiftCode, "001");
}

TEST_F(RowFixture, CapBelowOneEmptiesWorkAndOvertime)
{
    result.clapsj = 0;
    result.figures.worked = 60;
    result.figures.ordinaryOvertime = 60;
    WriteDayRow(result, rule, items, row);
    EXPECT_FALSE(row.worked.has_value());
    EXPECT_FALSE(row.ordinaryOvertime.has_value());
}

TEST_F(RowFixture, OrdinaryOvertimeRaise)
{
    // Overtime from 30 up to 60 minutes is raised to 60: 40 minutes gives 1.0 hour, while 90
    // (above the range) stays 1.5 and 20 (below it) stays 0.33.
    rule.ordinaryRaiseFrom = 30;
    rule.ordinaryRaiseTo = 60;
    struct {
        int minutes;
        double hours;
    } cases[] = {{40, 1.0}, {90, 1.5}, {20, 20.0 / 60}};
    for (const auto& c : cases) {
        result.figures.ordinaryOvertime = c.minutes;
        WriteDayRow(result, rule, items, row);
        ASSERT_TRUE(row.ordinaryOvertime.has_value());
        EXPECT_NEAR(*row.ordinaryOvertime, std::round(c.hours * 100) / 100, 1e-9) << c.minutes;
    }
}

TEST_F(RowFixture, LateAndEarlyCountAsWork)
{
    // Counted as work, 200 + 30 late + 10 early = 240 minutes, which is 4.0 hours; otherwise
    // 200/60 rounds to 3.33. Late and early stay in raw minutes either way.
    result.figures.worked = 200;
    result.figures.late = 30;
    result.figures.lateCount = 1;
    result.figures.early = 10;
    result.figures.earlyCount = 1;
    rule.lateEarlyCountAsWork = true;
    WriteDayRow(result, rule, items, row);
    EXPECT_EQ(row.worked, 4.0);
    EXPECT_EQ(row.late, 30);
    EXPECT_EQ(row.lateCount, 1);
    EXPECT_EQ(row.early, 10);
    rule.lateEarlyCountAsWork = false;
    WriteDayRow(result, rule, items, row);
    EXPECT_NEAR(*row.worked, 3.33, 1e-9);
}

TEST_F(RowFixture, ZeroFiguresAreEmpty)
{
    WriteDayRow(result, rule, items, row);
    EXPECT_FALSE(row.worked.has_value());
    EXPECT_FALSE(row.late.has_value());
    EXPECT_FALSE(row.absenceCount.has_value());
    EXPECT_FALSE(row.publicRest.has_value());
    EXPECT_FALSE(row.expected.has_value());
    for (const auto& v : row.leave)
        EXPECT_FALSE(v.has_value());
}

TEST_F(RowFixture, RatesShouldAttendAndLeaves)
{
    result.shouldAttend = 480;
    result.figures.worked = 480;
    result.figures.restDayOvertime = 120;
    result.figures.holidayOvertime = 60;
    result.figures.extendedStay = 30;
    result.figures.extendedKind4 = 30;
    result.figures.continuousOvertime = 90; // no DAYLBJ item: minutes
    result.figures.leave[0] = 240; // DAYC01 by should-attend: half a day
    result.figures.publicRest = -20; // below one minute: empty
    // Each rate multiplies its figure: 120 × 2 gives 4.0 rest-day hours, 60 × 3 gives 3.0 holiday
    // hours, and the two 30-minute extended figures together give 60 × 1.5 = 1.5. Continuous
    // overtime gives 90 × 1.25 = 112.5, left in minutes.
    rule.rateRestDay = 2;
    rule.rateHoliday = 3;
    rule.rateExtended = 1.5;
    rule.rateContinuous = 1.25;
    WriteDayRow(result, rule, items, row);
    EXPECT_EQ(row.expected, 8.0);
    EXPECT_EQ(row.worked, 8.0);
    EXPECT_EQ(row.restDayOvertime, 4.0);
    EXPECT_EQ(row.holidayOvertime, 3.0);
    EXPECT_EQ(row.extendedOvertime, 1.5);
    EXPECT_EQ(row.continuousOvertime, 112.5);
    EXPECT_EQ(row.leave[0], 0.5);
    EXPECT_FALSE(row.publicRest.has_value());
    EXPECT_FALSE(row.leave[11].has_value());
}

TEST_F(RowFixture, NothingEvaluatedGivesAnEmptyRow)
{
    result.evaluated = false;
    result.shiftCode.clear();
    // The raise range covers zero overtime, yet an unevaluated day still leaves the column and the
    // shift code empty.
    rule.ordinaryRaiseFrom = 0;
    rule.ordinaryRaiseTo = 60;
    WriteDayRow(result, rule, items, row);
    EXPECT_FALSE(row.ordinaryOvertime.has_value());
    EXPECT_TRUE(row.shiftCode.empty());
}

TEST(DayRows, EmptyDayRow)
{
    DayRow row;
    row.worked = 3;
    row.punchTexts[0] = "08:00";
    WriteEmptyDayRow(row);
    EXPECT_EQ(row.shiftCode, "000");
    EXPECT_FALSE(row.worked.has_value());
    EXPECT_TRUE(row.punchTexts[0].empty());
}

TEST(DayRows, EveryColumnOnce)
{
    DayRow row;
    row.shiftCode = "001";
    row.worked = 8;
    row.late = 5;
    std::vector<std::string> names;
    int set = 0;
    // String columns count as set when non-empty and the others when they hold a value; only
    // shiftCode, worked and late were filled, so 3.
    row.forEachColumn([&](const char* name, const auto& value) {
        names.push_back(name);
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>)
            set += !value.empty();
        else
            set += value.has_value();
    });
    EXPECT_EQ(names.size(), 38u); // all but DAYEMP, DAYDAT, DAYMON, DAYWCT, DAYWCL, DAYCQR
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(set, 3);
}

TEST(DayRows, AttendanceRate)
{
    // 168/176 = 0.9545 comes out as 0.95. A missing attended value counts as 0, while a missing or
    // zero expected value gives no rate.
    EXPECT_EQ(AttendanceRate(168.0, 176.0), 0.95);
    EXPECT_EQ(AttendanceRate(1.0, 8.0), 0.13); // 0.125: half up
    EXPECT_EQ(AttendanceRate(std::nullopt, 8.0), 0.0);
    EXPECT_FALSE(AttendanceRate(168.0, std::nullopt).has_value());
    EXPECT_FALSE(AttendanceRate(168.0, 0.0).has_value());
}

} // namespace
