/*
 * Tests how leaves, overtime registrations, holidays and rest days change a day. CutLeaves removes
 * leave spans from a loaded ShiftWork after PlaceRests, adding the cut minutes to leaveMinutes by
 * type. The leave lists come from rows through buildDayLeaveListFromRows or LoadDayLeaves, which
 * turn a span into minutes of the day and put times on the following day past 1440.
 * ApplyOvertimeRegistrations narrows overtime sections for lv13 and sets flags for lv14 and lv15.
 * The DayCase tests run a whole day and check its DayFigures, including that the input order of
 * leave rows leaves them unchanged.
 */
#include "enginetestutil.h"

#include "engine/holiday.h"
#include "engine/leave.h"

#include <algorithm>

using namespace horalog::engine;
using namespace horalog::engine::test;

namespace {

// ---- cutting leaves out of sections --------------------------------------------

struct CutCase {
    const char* name;
    const char* begin;
    const char* end;
    int minutes;
    std::vector<std::array<int, 4>> sections; // begin, on, off, end after the cut
    std::vector<std::array<bool, 2>> needs; // needIn, needOut
};

class CutLeavesTest : public ::testing::TestWithParam<CutCase> { };

TEST_P(CutLeavesTest, SectionsAndMinutes)
{
    const CutCase& c = GetParam();
    ShiftTable t;
    // Two sections: 07:00-12:30 with duty 08:00-12:00, and 12:30-18:00 with duty 13:00-17:00. In
    // minutes that is 420/480/720/750 and 750/780/1020/1080.
    addShift(t, "001", {sec("07:00", "08:00", "12:00", "12:30"), sec("12:30", "13:00", "17:00", "18:00")});
    ShiftWork w;
    w.load(*t.find(1));
    PlaceRests(w, PlaceRestsHalf::Starts);
    DayLeaveList list;
    // Each item is {type, begin, end} in minutes. Type n lands in leaveMinutes[n - 1], as the type
    // 2 and type 3 tests below show.
    list.items[0] = {1, *parseHhmm(c.begin), *parseHhmm(c.end)};
    list.count = 1;
    CutLeaves(w, list);
    EXPECT_EQ(w.leaveMinutes[0], c.minutes);
    ASSERT_EQ(w.sections.size(), c.sections.size());
    for (size_t i = 0; i < c.sections.size(); ++i) {
        const WorkSection& s = w.sections[i];
        EXPECT_EQ((std::array<int, 4>{s.begin, s.onDuty, s.offDuty, s.end}), c.sections[i]) << "section " << i;
        EXPECT_EQ(s.needIn, c.needs[i][0]) << "section " << i;
        EXPECT_EQ(s.needOut, c.needs[i][1]) << "section " << i;
    }
}

// Inside: 09:00-10:00 splits the first section into pieces with duty 480-540 and 600-720. The
// first piece still needs a punch in, the second a punch out, and 60 minutes are cut.
// AcrossSections counts 10:00-12:00 and 13:00-15:00, 120 each. WholeDay removes both sections for
// 240 + 240. InTheGap lies between 12:00 off duty and 13:00 on duty, so nothing is cut.
INSTANTIATE_TEST_SUITE_P(Spans, CutLeavesTest,
    ::testing::Values(
        CutCase{"Inside", "09:00", "10:00", 60, {{420, 480, 540, 600}, {540, 600, 720, 750}, {750, 780, 1020, 1080}},
            {{true, false}, {false, true}, {true, true}}},
        CutCase{"FromStart", "08:00", "10:00", 120, {{420, 600, 720, 750}, {750, 780, 1020, 1080}},
            {{true, true}, {true, true}}},
        CutCase{"ToEnd", "10:00", "12:00", 120, {{420, 480, 600, 750}, {750, 780, 1020, 1080}},
            {{true, true}, {true, true}}},
        CutCase{"WholeSection", "07:00", "12:30", 240, {{750, 780, 1020, 1080}}, {{true, true}}},
        CutCase{"AcrossSections", "10:00", "15:00", 120 + 120, {{420, 480, 600, 750}, {750, 900, 1020, 1080}},
            {{true, true}, {true, true}}},
        CutCase{"WholeDay", "06:00", "19:00", 480, {}, {}},
        CutCase{"InTheGap", "12:10", "12:20", 0, {{420, 480, 720, 750}, {750, 780, 1020, 1080}},
            {{true, true}, {true, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Duty 08:00-12:00 with kind 01 and a 60-minute rest, which PlaceRests with Starts puts at 09:30.
// The leave 09:00-11:00 spans 120 minutes, and the rest inside it is taken off, leaving 60 under
// type 2 at index 1.
TEST(CutLeaves, RestInsideTheLeaveIsDeducted)
{
    ShiftTable t;
    addShift(t, "001", {sec("07:00", "08:00", "12:00", "13:00", "01", "60")});
    ShiftWork w;
    w.load(*t.find(1));
    PlaceRests(w, PlaceRestsHalf::Starts);
    EXPECT_EQ(w.restStart[0], 9 * 60 + 30);
    DayLeaveList list;
    list.items[0] = {2, 9 * 60, 11 * 60};
    list.count = 1;
    CutLeaves(w, list);
    EXPECT_EQ(w.leaveMinutes[1], 60);
}

// The second section has kind 02. The leave 08:00-17:00 counts only the 240 minutes of the first
// section, yet afterwards neither section is left. PlaceRests is not called here.
TEST(CutLeaves, OnlyAttendanceSectionsCount)
{
    ShiftTable t;
    addShift(t, "001", {sec("07:00", "08:00", "12:00", "12:30"), sec("12:30", "13:00", "17:00", "18:00", "02")});
    ShiftWork w;
    w.load(*t.find(1));
    DayLeaveList list;
    list.items[0] = {3, 8 * 60, 17 * 60};
    list.count = 1;
    CutLeaves(w, list);
    EXPECT_EQ(w.leaveMinutes[2], 240);
    EXPECT_TRUE(w.sections.empty());
}

// ---- leaves through a whole day -----------------------------------------------

struct LeaveDayCase {
    const char* name;
    std::vector<LeaveRow> rows;
    Date day;
    std::vector<const char*> punches;
    int leaveType; // 1-based
    int leaveMinutes;
    int worked;
    int absence;
};

class LeaveDayTest : public ::testing::TestWithParam<LeaveDayCase> { };

TEST_P(LeaveDayTest, Figures)
{
    const LeaveDayCase& c = GetParam();
    DayCase d;
    addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "12:30"), sec("12:30", "13:00", "17:00", "18:00")});
    d.day = c.day;
    d.leaves = c.rows;
    for (const char* p : c.punches)
        d.punches.push_back({d.day, p, 0});
    const DayResult r = d.run();
    EXPECT_EQ(r.figures.leave[c.leaveType - 1], c.leaveMinutes);
    // leaveTotal matching the single type's minutes shows that no minutes went to another type.
    EXPECT_EQ(r.figures.leaveTotal(), c.leaveMinutes);
    EXPECT_EQ(r.figures.worked, c.worked);
    EXPECT_EQ(r.figures.absence, c.absence);
}

const Date k5 = Date::fromYmd(2009, 3, 5);
const Date k6 = Date::fromYmd(2009, 3, 6);

// On the 5th the two-day leave covers 14:00-17:00, 180 minutes, and work counts 08:00-12:00 plus
// 13:00-14:00, 300. On the 6th it covers 08:00-10:00, 120, and work counts 10:00-12:00 plus
// 13:00-17:00, 360. " LV03 " still counts in Analysis. The unknown lv16 is skipped, so the whole
// 480 is absence. lv05 from 00:00 to the next 00:00 covers the shift, so no punches mean no
// absence.
INSTANTIATE_TEST_SUITE_P(Days, LeaveDayTest,
    ::testing::Values(LeaveDayCase{"TwoDayLeaveFirstDay", {leaveRow("lv01", k5, "14:00", k6, "10:00")}, k5,
                          {"07:55", "12:05", "12:55", "14:00"}, 1, 180, 300, 0},
        LeaveDayCase{"TwoDayLeaveSecondDay", {leaveRow("lv01", k5, "14:00", k6, "10:00")}, k6,
            {"10:00", "12:05", "12:55", "17:05"}, 1, 120, 360, 0},
        LeaveDayCase{"OutsideTheShift", {leaveRow("lv02", k5, "18:00", k5, "19:00")}, k5,
            {"07:55", "12:05", "12:55", "17:05"}, 2, 0, 480, 0},
        LeaveDayCase{"UpperCaseTypeInAnalysis", {leaveRow(" LV03 ", k5, "08:00", k5, "17:00")}, k5, {}, 3, 480, 0, 0},
        LeaveDayCase{"UnknownTypeSkipped", {leaveRow("lv16", k5, "08:00", k5, "17:00")}, k5, {}, 1, 0, 0, 480},
        LeaveDayCase{"WholeDayNoPunchNoAbsence", {leaveRow("lv05", k5, "00:00", k6, "00:00")}, k5, {}, 5, 480, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Nine 10-minute leaves on the hour from 09:00 to 17:00, all inside 08:00-18:00 duty. Only eight
// count: 80 minutes.
TEST(LeaveDay, OnlyEightLeavesCount)
{
    DayCase d;
    addShift(d.shifts, "001", {sec("07:00", "08:00", "18:00", "19:00")});
    for (int i = 0; i < 9; ++i)
        d.leaves.push_back({"lv01", d.day, 9 * 60 + i * 60, d.day, 9 * 60 + i * 60 + 10});
    EXPECT_EQ(d.run().figures.leave[0], 80);
}

// ---- the order of a day's leaves: begin, then key (LEANTD) ---------------------

LeaveRow keyed(LeaveRow row, int64_t key)
{
    row.key = key;
    return row;
}

struct LeaveOrderCase {
    const char* name;
    std::vector<LeaveRow> rows;
    int lv01, lv02; // leave minutes
};

void PrintTo(const LeaveOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeaveOrderTest : public ::testing::TestWithParam<LeaveOrderCase> { };

TEST_P(LeaveOrderTest, SameFiguresWhateverTheInputOrder)
{
    // Each case runs in both modes, with rows as listed and reversed, and expects the same figures
    // in all four runs. For the same 09:00 begin, the lower key goes first. With key 3, lv02 takes
    // 09:00-11:00 (120) and lv01 then starts in that gap and gets 0. With the keys swapped, lv01
    // takes 09:00-10:00 and lv02 the remaining 10:00-11:00, 60 each.
    const LeaveOrderCase& c = GetParam();
    for (const EvaluationMode mode : {EvaluationMode::Analysis, EvaluationMode::Correction}) {
        for (const bool reversed : {false, true}) {
            DayCase d;
            addShift(d.shifts, "001", {sec("07:00", "08:00", "18:00", "19:00")});
            d.mode = mode;
            d.leaves = c.rows;
            if (reversed)
                std::reverse(d.leaves.begin(), d.leaves.end());
            const DayResult r = d.run();
            SCOPED_TRACE(std::string(mode == EvaluationMode::Analysis ? "analysis" : "correction")
                + (reversed ? ", rows reversed" : ", rows as listed"));
            EXPECT_EQ(r.figures.leave[0], c.lv01);
            EXPECT_EQ(r.figures.leave[1], c.lv02);
        }
    }
}

// Of two leaves from 09:00 the one taken first splits the section around
// itself, and the other one then starts in the gap it left.
INSTANTIATE_TEST_SUITE_P(Rows, LeaveOrderTest,
    ::testing::Values(LeaveOrderCase{"SameBeginLowerKeyFirst",
                          {keyed(leaveRow("lv01", kMonday, "09:00", kMonday, "10:00"), 7),
                              keyed(leaveRow("lv02", kMonday, "09:00", kMonday, "11:00"), 3)},
                          0, 120},
        LeaveOrderCase{"SameBeginOtherKeys",
            {keyed(leaveRow("lv01", kMonday, "09:00", kMonday, "10:00"), 3),
                keyed(leaveRow("lv02", kMonday, "09:00", kMonday, "11:00"), 7)},
            60, 60},
        // Nine leaves: the eight that begin first count, the latest one not.
        LeaveOrderCase{"EightEarliestCount",
            {leaveRow("lv01", kMonday, "09:00", kMonday, "09:10"), leaveRow("lv01", kMonday, "10:00", kMonday, "10:10"),
                leaveRow("lv01", kMonday, "11:00", kMonday, "11:10"),
                leaveRow("lv01", kMonday, "12:00", kMonday, "12:10"),
                leaveRow("lv01", kMonday, "13:00", kMonday, "13:10"),
                leaveRow("lv01", kMonday, "14:00", kMonday, "14:10"),
                leaveRow("lv01", kMonday, "15:00", kMonday, "15:10"),
                leaveRow("lv01", kMonday, "16:00", kMonday, "16:10"),
                leaveRow("lv02", kMonday, "17:00", kMonday, "17:30")},
            80, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LeaveDay, CorrectionBuildsTheListFromTheRows)
{
    DayLeaveList list;
    const std::vector<LeaveRow> rows{leaveRow("lv01", k5, "14:00", k6, "10:00"),
        leaveRow("lv02", k6, "08:00", k6, "09:00"),
        leaveRow("Lv03", k6, "08:00", k6, "09:00"), // not lower case: skipped
        leaveRow("lv12", k6, "00:00", k6, "23:00")};
    // On k5 the two-day leave runs from 840 to 2040, its 10:00 end lifted by 24 hours.
    buildDayLeaveListFromRows(rows, k5, list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.items[0].begin, 14 * 60);
    EXPECT_EQ(list.items[0].end, 34 * 60);
    // The list is reused and refilled: on k6 it holds only lv01 (00:00-10:00) and lv02. lv12 sets
    // its flag without taking an item slot, so the count is 2.
    buildDayLeaveListFromRows(rows, k6, list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.items[0].begin, 0);
    EXPECT_EQ(list.items[0].end, 10 * 60);
    EXPECT_EQ(list.items[1].type, 2);
    EXPECT_TRUE(list.lv12);
}

TEST(LeaveDay, LoadDayLeavesClipsToTheShift)
{
    ShiftTable t;
    // A night shift: duty from 22:00 to 06:00 the next day, that is 1320 to 1800.
    addShift(t, "001", {sec("21:00", "22:00", "06:00", "07:00")});
    DayLeaveTable table;
    const std::vector<LeaveRow> rows{
        leaveRow("lv01", k5, "20:00", k6, "08:00"), // whole night: clipped to 22:00-30:00
        leaveRow("lv01", k5, "20:00", k6, "08:00"), // identical: not appended twice
        leaveRow("lv02", k6, "02:00", k6, "04:00"), // begin after 22:00 written as 02:00 (no 24 added)
        leaveRow("lv03", k5, "10:00", k5, "12:00"), // before the shift
    };
    // Entries are clipped to the duty window, duplicates are dropped and the leave before the
    // shift is discarded, so two entries remain.
    LoadDayLeaves(*t.find(1), rows, k5, table);
    ASSERT_EQ(table.entries().size(), 2u);
    EXPECT_EQ(table.entries()[0].begin, 22 * 60);
    EXPECT_EQ(table.entries()[0].end, 30 * 60);
    EXPECT_EQ(table.entries()[1].begin, 2 * 60);
    EXPECT_EQ(table.entries()[1].end, 28 * 60);
}

// ---- overtime registrations -----------------------------------------------------

TEST(OvertimeRegistration, Lv13NarrowsTheOvertimeSection)
{
    DayCase d;
    // The second section is kind 02, with duty 18:00-22:00. The punches cover both sections, so
    // ordinary overtime is the full 240 minutes.
    addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "13:00"), sec("17:30", "18:00", "22:00", "23:00", "02")});
    d.punches = punchesOn(d.day, {"07:55", "12:05", "17:55", "22:05"});
    EXPECT_EQ(d.run().figures.ordinaryOvertime, 240);
    d.leaves = {leaveRow("lv13", d.day, "19:00", d.day, "21:00")};
    // An lv13 registration of 19:00-21:00 narrows that section to 120 minutes.
    EXPECT_EQ(d.run().figures.ordinaryOvertime, 120);
}

struct Lv13Case {
    const char* name;
    int begin, end; // the registered span
    int index; // the overtime section that should meet the span
    int wantOn, wantOff; // that section afterwards
};

class Lv13Test : public ::testing::TestWithParam<Lv13Case> { };

TEST_P(Lv13Test, MeetsAndNarrows)
{
    const Lv13Case& c = GetParam();
    ShiftWork w;
    WorkSection attendance;
    // Attendance duty 08:00-12:00, ordinary overtime 18:00-22:00, and an extended section from
    // 23:00 to 02:00 the next day (1380-1560).
    attendance.begin = 420, attendance.onDuty = 480, attendance.offDuty = 720, attendance.end = 780;
    WorkSection overtime = attendance;
    overtime.kind = kKindOrdinary;
    overtime.begin = 1050, overtime.onDuty = 1080, overtime.offDuty = 1320, overtime.end = 1380;
    WorkSection night = overtime;
    night.kind = kKindExtended;
    night.begin = 1320, night.onDuty = 1380, night.offDuty = 1560, night.end = 1620;
    w.sections = {attendance, overtime, night};
    DayLeaveList list;
    list.items[0] = {13, c.begin, c.end};
    list.count = 1;
    ApplyOvertimeRegistrations(w, list);
    // The attendance section keeps its duty whatever the span.
    EXPECT_EQ(w.sections[0].onDuty, 480);
    const WorkSection& s = w.sections[c.index];
    EXPECT_EQ(s.onDuty, c.wantOn);
    EXPECT_EQ(s.offDuty, c.wantOff);
}

// On and off duty become the overlap of span and section. Around (1000-1400) keeps 1080-1320, and
// EndsInside gives 1080-1200. MissesFirstMeetsNext starts at 1330, after the overtime section's
// 1320 off duty, so it meets the extended section, which lies wholly inside. OverMidnight ends at
// 60, below its 1410 begin, and the resulting off duty is 1500, that is 60 + 1440.
INSTANTIATE_TEST_SUITE_P(Spans, Lv13Test,
    ::testing::Values(Lv13Case{"Inside", 1140, 1260, 1, 1140, 1260}, Lv13Case{"Around", 1000, 1400, 1, 1080, 1320},
        Lv13Case{"EndsInside", 1000, 1200, 1, 1080, 1200}, Lv13Case{"StartsInside", 1100, 1400, 1, 1100, 1320},
        Lv13Case{"MissesFirstMeetsNext", 1330, 1600, 2, 1380, 1560}, Lv13Case{"OverMidnight", 1410, 60, 2, 1410, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OvertimeRegistration, FlagsForLv14AndLv15)
{
    ShiftWork w;
    DayLeaveList list;
    // Only the types matter for lv14 and lv15; no sections are needed to set the flags.
    list.items[0] = {14, 0, 0};
    list.items[1] = {15, 0, 0};
    list.count = 2;
    ApplyOvertimeRegistrations(w, list);
    EXPECT_TRUE(w.lv14);
    EXPECT_TRUE(w.lv15);
}

// ---- holidays and rest days ---------------------------------------------------------

TEST(Holidays, RangesAndTheCorrectionsFirstDayOnly)
{
    const std::vector<HolidayRange> h{
        {Date::fromYmd(2009, 5, 1), Date::fromYmd(2009, 5, 3)}, {Date::fromYmd(2009, 10, 1), Date()}};
    EXPECT_TRUE(IsHoliday(h, Date::fromYmd(2009, 5, 1)));
    EXPECT_TRUE(IsHoliday(h, Date::fromYmd(2009, 5, 3)));
    EXPECT_FALSE(IsHoliday(h, Date::fromYmd(2009, 5, 4)));
    // A range is inclusive of both ends in Analysis.
    EXPECT_FALSE(IsHoliday(h, Date::fromYmd(2009, 10, 1))); // no HOLEND: covers nothing
    // In Correction only a range's first day counts, and a range without end still covers that
    // day.
    EXPECT_TRUE(IsHoliday(h, Date::fromYmd(2009, 5, 1), EvaluationMode::Correction));
    EXPECT_FALSE(IsHoliday(h, Date::fromYmd(2009, 5, 2), EvaluationMode::Correction));
    EXPECT_TRUE(IsHoliday(h, Date::fromYmd(2009, 10, 1), EvaluationMode::Correction));
}

TEST(RestFlagsRule, FirstMatchingPairDecides)
{
    const Date sat = Date::fromYmd(2009, 3, 7), sun = Date::fromYmd(2009, 3, 8), mon = kMonday;
    // The text is read as digit pairs of weekday and part, where part 3 is the whole day, 1 the
    // morning and 2 the afternoon. In "6371", 6 matches Saturday and 7 Sunday.
    EXPECT_TRUE(RestFlags("6371", sat, false).wholeDay);
    EXPECT_TRUE(RestFlags("6371", sun, false).morning);
    EXPECT_FALSE(RestFlags("6371", mon, false).any());
    // In "1213" both pairs are Monday, and the first, afternoon, decides.
    EXPECT_TRUE(RestFlags("1213", mon, false).afternoon);
    EXPECT_FALSE(RestFlags("1213", mon, false).wholeDay);
    EXPECT_FALSE(RestFlags("73", sun, true).any()); // Lv12 on the day
    EXPECT_TRUE(RestFlags("03", sun, false).wholeDay); // 0 + 1 = Sunday
    // A non-digit weekday or an unpaired digit matches nothing.
    EXPECT_FALSE(RestFlags("x3", sun, false).any());
    EXPECT_FALSE(RestFlags("7", sun, false).any());
}

struct RestDayCase {
    const char* name;
    const char* empres;
    Date day;
    bool holiday;
    std::vector<LeaveRow> leaves;
    std::vector<const char*> punches;
    int worked, restDay, holidayOt, publicRest, absence, extended;
};

class RestDayTest : public ::testing::TestWithParam<RestDayCase> { };

TEST_P(RestDayTest, Figures)
{
    const RestDayCase& c = GetParam();
    DayCase d;
    // Shift 001 has duty 08:00-12:00 and 13:00-17:00, with the second section ending at 19:00.
    // Shift 002 is the single morning section.
    addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "12:30"), sec("12:30", "13:00", "17:00", "19:00")});
    addShift(d.shifts, "002", {sec("07:00", "08:00", "12:00", "13:00")});
    // A case name starting with '1' selects the single-section shift 002.
    d.shiftText = c.name[0] == '1' ? "002" : "001";
    d.rest = c.empres;
    d.day = c.day;
    d.holiday = c.holiday;
    d.leaves = c.leaves;
    d.rule.restOnTimeLimit = 60;
    d.rule.restEarlyGrace = 15;
    for (const char* p : c.punches)
        d.punches.push_back({d.day, p, 0});
    const DayResult r = d.run();
    const DayFigures& f = r.figures;
    EXPECT_EQ(f.worked, c.worked);
    EXPECT_EQ(f.restDayOvertime, c.restDay);
    EXPECT_EQ(f.holidayOvertime, c.holidayOt);
    EXPECT_EQ(f.publicRest, c.publicRest);
    EXPECT_EQ(f.absence, c.absence);
    EXPECT_EQ(f.extendedOvertime(), c.extended);
}

const Date kSat = Date::fromYmd(2009, 3, 7);

// AfternoonOfTwo works the morning (240), while the rest afternoon punched 13:00-15:00 gives 120
// rest-day overtime and 120 public rest. On the one-section shift, "62" still rests its
// 08:00-12:00: 08:30-11:00 gives 150, and the remaining 90 is public rest. WholeDayLongStay leaves
// at 18:10, 70 past the 17:00 off duty. WholeDayEarlyGrace leaves 10 minutes early, within the 15
// grace. HolidayPartly counts 240 + 120.
INSTANTIATE_TEST_SUITE_P(Variants, RestDayTest,
    ::testing::Values(
        //            name                  EMPRES  day      hol    leaves  punches                                  wor
        //            ove hol res abs ycj
        RestDayCase{"1SaturdayMorning", "61", kSat, false, {}, {"07:55", "12:00"}, 0, 240, 0, 0, 0, 0},
        RestDayCase{"1SaturdayMorningShort", "61", kSat, false, {}, {"08:00", "08:20"}, 0, 0, 0, 240, 0, 0},
        RestDayCase{"1SingleSectionAfternoon", "62", kSat, false, {}, {"08:30", "11:00"}, 0, 150, 0, 90, 0, 0},
        RestDayCase{"MorningOfTwo", "61", kSat, false, {}, {"07:55", "12:00", "12:55", "17:00"}, 240, 240, 0, 0, 0, 0},
        RestDayCase{
            "AfternoonOfTwo", "62", kSat, false, {}, {"07:55", "12:00", "12:55", "15:00"}, 240, 120, 0, 120, 0, 0},
        RestDayCase{"WholeDayNoPunch", "63", kSat, false, {}, {}, 0, 0, 0, 480, 0, 0},
        RestDayCase{
            "WholeDayLongStay", "63", kSat, false, {}, {"07:55", "12:00", "12:55", "18:10"}, 0, 480, 0, 0, 0, 70},
        RestDayCase{
            "WholeDayEarlyGrace", "63", kSat, false, {}, {"07:55", "12:00", "12:55", "16:50"}, 0, 480, 0, 0, 0, 0},
        RestDayCase{"HolidayNoPunch", "", kMonday, true, {}, {}, 0, 0, 0, 480, 0, 0},
        RestDayCase{"HolidayPartly", "", kMonday, true, {}, {"07:55", "12:00", "12:55", "15:00"}, 0, 0, 360, 120, 0, 0},
        RestDayCase{"Lv12CancelsTheRestDay", "13", kMonday, false,
            {leaveRow("lv12", kMonday, "00:00", kMonday, "23:00")}, {"07:55", "12:05", "12:55", "17:05"}, 480, 0, 0, 0,
            0, 0},
        RestDayCase{"Lv14MakesRestSections", "", kMonday, false, {leaveRow("lv14", kMonday, "08:00", kMonday, "17:00")},
            {"07:55", "12:00", "12:55", "17:00"}, 0, 480, 0, 0, 0, 0},
        RestDayCase{"Lv15MakesHolidaySections", "", kMonday, false,
            {leaveRow("lv15", kMonday, "08:00", kMonday, "17:00")}, {"07:55", "12:00", "12:55", "17:00"}, 0, 0, 480, 0,
            0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RestDay, CorrectionUsesAAsEarlyTolerance)
{
    DayCase d;
    addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "13:00")});
    d.rest = "63";
    d.day = kSat;
    d.rule.restEarlyGrace = 30;
    d.rule.graceA = 10;
    // Leaving at 11:40 is 20 minutes before the 12:00 off duty, between graceA 10 and
    // restEarlyGrace 30.
    d.punches = punchesOn(d.day, {"07:55", "11:40"});
    EXPECT_EQ(d.run().figures.restDayOvertime, 240); // 20 before off duty is within RULEA1
    d.mode = EvaluationMode::Correction;
    // Correction counts only 08:00-11:40, which is 220.
    EXPECT_EQ(d.run().figures.restDayOvertime, 220); // not within A
}

} // namespace
