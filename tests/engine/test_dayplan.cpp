/*
 * Tests how a day is planned before it is evaluated. ResolveShiftText picks the day's shift text
 * from a monthly schedule, a hook text, a default and a weekly schedule. IsEmployedOn limits days
 * to the employment span, and AnalyseDay ties these to a DayEvaluator to decide whether a day
 * writes a DayRow, writes nothing or fails. AnalyseFixture rebuilds an EmployeeDay on every
 * analyse call and clears the issue log first, so each assertion sees only the issues of its own
 * call. The parameterised ScheduleTest checks a whole row for days whose shift code names no shift
 * or is missing.
 */
#include "enginetestutil.h"

#include "engine/dayplan.h"

using namespace horalog::engine;
using namespace horalog::engine::test;

namespace {

TEST(ShiftText, ResolutionOrder)
{
    MonthlySchedule monthly;
    monthly.days[1] = "002"; // the 2nd
    WeeklySchedule weekly;
    weekly.days[0] = "004"; // Monday
    weekly.days[1] = "005"; // Tuesday
    // Only days[1] of the monthly schedule is set, so the 2nd has a monthly entry and tue3 (the
    // 3rd) has none and must fall through to the other sources.
    const Date mon2 = kMonday; // 2009-03-02
    const Date tue3 = kMonday + 1;

    struct Case {
        Date d;
        const MonthlySchedule* m;
        const char* hook;
        const char* def;
        EvaluationMode mode;
        const char* text;
        ShiftSource source;
    };
    // In Analysis the order seen is monthly entry, then hook, then default, then weekly, and blank
    // " " texts are skipped like empty ones. In Correction the hook is ignored, and an empty
    // default gives None even though Tuesday has a weekly entry.
    const Case cases[] = {
        {mon2, &monthly, "009", "003", EvaluationMode::Analysis, "002", ShiftSource::Monthly},
        {tue3, &monthly, "009", "003", EvaluationMode::Analysis, "009", ShiftSource::Hook},
        {tue3, &monthly, "", "003", EvaluationMode::Analysis, "003", ShiftSource::Default},
        {tue3, &monthly, " ", " ", EvaluationMode::Analysis, "005", ShiftSource::Weekly},
        {tue3, nullptr, "", "", EvaluationMode::Analysis, "005", ShiftSource::Weekly},
        {tue3, &monthly, "009", "", EvaluationMode::Correction, "", ShiftSource::None},
        {tue3, &monthly, "009", "003", EvaluationMode::Correction, "003", ShiftSource::Default},
        {mon2, &monthly, "", "", EvaluationMode::Correction, "002", ShiftSource::Monthly},
    };
    for (const Case& c : cases) {
        const ShiftTextChoice r = ResolveShiftText(c.d, c.m, c.hook, c.def, &weekly, c.mode);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.source, c.source);
    }
}

TEST(Employment, AnalysisAndCorrection)
{
    const Date entry = Date::fromYmd(2009, 3, 10), left = Date::fromYmd(2009, 3, 20);
    struct Case {
        Employment e;
        Date d;
        bool analysis;
        bool correction;
    };
    // An empty Date() as leaving day leaves the span open upward. Without a leaving day,
    // Correction still refuses the day before entry, unlike the last case.
    const Case cases[] = {
        {{entry, Date()}, entry, true, true}, {{entry, Date()}, entry - 1, false, false},
        {{entry, left}, left, true, true}, {{entry, left}, left + 1, false, false},
        {{entry, left}, entry - 1, false, true}, // the correction has no lower bound then
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsEmployedOn(c.e, c.d, EvaluationMode::Analysis), c.analysis);
        EXPECT_EQ(IsEmployedOn(c.e, c.d, EvaluationMode::Correction), c.correction);
    }
}

struct AnalyseFixture : ::testing::Test {
    ShiftTable shifts;
    Rule rule = exampleRule();
    // With this DAYWOR item row the 240 worked minutes of WritesTheEvaluatedRow come out as 4.0,
    // where ScheduleTest without items sees minutes.
    std::vector<StatisticItem> itemRows{{"DAYWOR", 0, 0, 0, 0, 0, 60, "1"}};
    StatisticItems items{itemRows};
    std::vector<Punch> punches;
    MonthlySchedule monthly;
    DayEvaluator evaluator;
    DayResult result;
    DayRow row;
    std::vector<Issue> log;

    void SetUp() override { addShift(shifts, "001", {sec("07:00", "08:00", "12:00", "13:00")}); }

    DayOutcome analyse(
        Date d, Employment e, const char* defaultShift = "001", EvaluationMode mode = EvaluationMode::Analysis)
    {
        EmployeeDay day;
        day.employee = "0007";
        day.day.date = d;
        day.day.shifts = &shifts;
        day.day.rule = &rule;
        day.day.punches = punches;
        day.day.mode = mode;
        day.monthly = &monthly;
        day.defaultShift = defaultShift;
        day.employment = e;
        // Cleared per call, so a test that calls analyse twice checks only the second call's
        // issues.
        log.clear();
        return AnalyseDay(evaluator, day, items, row, result, log);
    }
};

TEST_F(AnalyseFixture, WritesTheEvaluatedRow)
{
    punches = punchesOn(kMonday, {"07:55", "12:05"});
    // Punches 07:55 and 12:05 fall around the 08:00-12:00 duty, so the full four hours count.
    EXPECT_EQ(analyse(kMonday, {kMonday, Date()}), DayOutcome::WriteRow);
    EXPECT_EQ(row.shiftCode, "001");
    EXPECT_EQ(row.worked, 4.0);
    EXPECT_EQ(row.punchTexts[0], "07:55");
    EXPECT_TRUE(log.empty());
}

TEST_F(AnalyseFixture, DayWithoutShift)
{
    // Monthly days are indexed by day of month minus one.
    monthly.days[kMonday.day() - 1] = "000";
    EXPECT_EQ(analyse(kMonday, {kMonday, Date()}), DayOutcome::WriteRow);
    EXPECT_EQ(row.shiftCode, "000");
    EXPECT_FALSE(row.absence.has_value());
    // Entry five days after the date: no row in Analysis, yet Correction still writes one.
    EXPECT_EQ(analyse(kMonday, {kMonday + 5, Date()}), DayOutcome::NoRow);
    EXPECT_EQ(analyse(kMonday, {kMonday + 5, Date()}, "001", EvaluationMode::Correction), DayOutcome::WriteRow);
}

TEST_F(AnalyseFixture, NoScheduleIsLoggedAndWrittenEmpty)
{
    // An empty default with no monthly or weekly entry leaves the day unscheduled. The row is
    // still written, with an empty shift code and no absence.
    EXPECT_EQ(analyse(kMonday, {kMonday, Date()}, ""), DayOutcome::WriteRow);
    ASSERT_EQ(log.size(), 1u);
    // The logged text carries the employee code "0007".
    EXPECT_EQ(log[0].text, "工号0007,未设定班次!");
    EXPECT_TRUE(row.shiftCode.empty());
    EXPECT_FALSE(row.absence.has_value());
    // The same unscheduled day in Correction writes the row without logging anything.
    EXPECT_EQ(analyse(kMonday, {kMonday, Date()}, "", EvaluationMode::Correction), DayOutcome::WriteRow);
    EXPECT_TRUE(log.empty());
}

TEST_F(AnalyseFixture, PunchesBeforeEntryAreLogged)
{
    const Date entry = kMonday + 8; // 2009-03-10
    punches = punchesOn(kMonday, {"07:55"});
    // A day before entry writes no row. The issue naming both dates is logged only because a punch
    // exists, as the second call without punches shows.
    EXPECT_EQ(analyse(kMonday, {entry, Date()}), DayOutcome::NoRow);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "因考勤日期2009-03-02小于入职日期2009-03-10虽有打卡记录,但不记考勤!");
    punches.clear();
    EXPECT_EQ(analyse(kMonday, {entry, Date()}), DayOutcome::NoRow);
    EXPECT_TRUE(log.empty());
}

TEST_F(AnalyseFixture, UnreadableShiftFailsTheDay)
{
    // The code is registered with text that does not parse, so the table knows it but cannot use
    // it.
    shifts.add("002", "broken");
    monthly.days[kMonday.day() - 1] = "002";
    EXPECT_EQ(analyse(kMonday, {kMonday, Date()}), DayOutcome::Failed);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text, "工号0007 日期2009-03-02 处理失败!");
}

// ---- a day whose shift codes name no shift ---------------------------------------
// Rule: RULPJC 0, RULPJV 30 (ordinary overtime from 0 minutes is raised to 30);
// no statistic items, so figures are minutes. Monthly schedule: the 4th "001",
// the 5th "999" (no such shift), the 6th empty; no default or weekly shift.

struct ScheduleCase {
    const char* name;
    int dayOfMonth;
    EvaluationMode mode;
    const char* shiftCode; // DAYCLA
    const char* in; // DAYIN1
    std::optional<double> expected, worked, ordinary; // DAYYCQ, DAYWOR, DAYCOM
    bool noScheduleLogged; // "未设定班次!"
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ScheduleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScheduleTest : public ::testing::TestWithParam<ScheduleCase> { };

TEST_P(ScheduleTest, RowOfTheDay)
{
    const ScheduleCase& c = GetParam();
    ShiftTable shifts;
    addShift(shifts, "001", {sec("07:00", "08:00", "12:00", "13:00")});
    Rule rule = exampleRule();
    rule.id = "001";
    rule.ordinaryRaiseFrom = 0;
    rule.ordinaryRaiseTo = 30;
    const StatisticItems items;
    MonthlySchedule monthly;
    // Index 3 is the 4th and index 4 the 5th; the 6th keeps an empty entry.
    monthly.days[3] = "001";
    monthly.days[4] = "999";
    const Date first = Date::fromYmd(2009, 3, 1);
    // Punches exist only on the 4th, so the 5th and 6th have none to evaluate.
    const std::vector<Punch> punches = punchesOn(first + 3, {"07:55", "12:05"});

    EmployeeDay day;
    day.employee = "0007";
    day.day.date = first + (c.dayOfMonth - 1);
    day.day.shifts = &shifts;
    day.day.rule = &rule;
    day.day.punches = punches;
    day.day.mode = c.mode;
    day.monthly = &monthly;
    day.employment = {first, Date()};
    DayEvaluator evaluator;
    DayRow row;
    DayResult result;
    std::vector<Issue> log;
    ASSERT_EQ(AnalyseDay(evaluator, day, items, row, result, log), DayOutcome::WriteRow);

    EXPECT_EQ(row.shiftCode, c.shiftCode);
    EXPECT_EQ(row.punchTexts[0], c.in);
    EXPECT_EQ(row.expected, c.expected);
    EXPECT_EQ(row.worked, c.worked);
    EXPECT_EQ(row.ordinaryOvertime, c.ordinary);
    // Every other figure is empty.
    row.forEachColumn([](const char* name, const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // Only the non-string columns are checked here, as optional figures that must be empty
        // apart from the three compared above.
        if constexpr (!std::is_same_v<T, std::string>) {
            const std::string column = name;
            if (column != "DAYYCQ" && column != "DAYWOR" && column != "DAYCOM") {
                EXPECT_FALSE(value.has_value()) << column;
            }
        }
    });
    bool logged = false;
    for (const Issue& i : log)
        logged = logged || i.text == "工号0007,未设定班次!";
    EXPECT_EQ(logged, c.noScheduleLogged);
}

const auto kAnalysis = EvaluationMode::Analysis;
const auto kCorrection = EvaluationMode::Correction;

// ShiftKnown: 07:55-12:05 against 08:00-12:00 gives 240 expected and worked, and ordinary overtime
// of 0 minutes is raised to 30. Unscheduled logs the missing shift only in Analysis.
INSTANTIATE_TEST_SUITE_P(Days, ScheduleTest,
    ::testing::Values(ScheduleCase{"ShiftKnown", 4, kAnalysis, "001", "07:55", 240.0, 240.0, 30.0, false},
        // The unknown code is skipped; the row still gets the raised ordinary overtime.
        ScheduleCase{"CodeNamesNoShift", 5, kAnalysis, "", "", std::nullopt, std::nullopt, 30.0, false},
        ScheduleCase{"CodeNamesNoShiftCorrection", 5, kCorrection, "", "", std::nullopt, std::nullopt, 30.0, false},
        // No shift text at all: an empty row.
        ScheduleCase{"Unscheduled", 6, kAnalysis, "", "", std::nullopt, std::nullopt, std::nullopt, true},
        ScheduleCase{"UnscheduledCorrection", 6, kCorrection, "", "", std::nullopt, std::nullopt, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
