/*
 * Tests the day evaluator through DayCase: each test fills a shift table, punches, leaves and the
 * example rule, runs one day and checks which punch text lands in each slot and the minute figures
 * that follow. Table-driven suites cover one section under the stepped late, early and absence
 * limits, slot choice between two sections, two punches in one minute, and the mirror of the in
 * and out sides. Single tests cover night sections, several shift codes, section kinds, rests, the
 * correction mode and the trace, and ApplyPunchRequirements and CommitShift are called on their
 * own.
 */
#include "enginetestutil.h"

using namespace horalog::engine;
using namespace horalog::engine::test;

namespace {

// ---- one section 08:00-12:00, windows 07:00-08:00 and 12:00-13:00 ----------

struct OneSectionCase {
    const char* name;
    std::vector<const char*> punches;
    bool actualAbsence;
    const char* in;
    const char* out;
    // Expected figures in table column order; extended is extendedOvertime(), which counts a stay
    // only from RULPSJ 30, so 12:40 gives 40 and 12:20 gives 0.
    int worked, late, lateCount, early, earlyCount, absence, absenceCount, missing, extended;
};

class OneSectionTest : public ::testing::TestWithParam<OneSectionCase> { };

TEST_P(OneSectionTest, Figures)
{
    const OneSectionCase& c = GetParam();
    DayCase d;
    // The section is 08:00 to 12:00, 240 minutes, with in-punches read from 07:00 and out-punches
    // until 13:00.
    addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "13:00")});
    for (const char* p : c.punches)
        d.punches.push_back({d.day, p, 0});
    d.rule.actualAbsence = c.actualAbsence;
    const DayResult r = d.run();
    ASSERT_TRUE(r.evaluated);
    EXPECT_EQ(r.shiftCode, "001");
    EXPECT_EQ(r.punchTexts[0], c.in);
    EXPECT_EQ(r.punchTexts[1], c.out);
    const DayFigures& f = r.figures;
    EXPECT_EQ(f.worked, c.worked);
    EXPECT_EQ(f.late, c.late);
    EXPECT_EQ(f.lateCount, c.lateCount);
    EXPECT_EQ(f.early, c.early);
    EXPECT_EQ(f.earlyCount, c.earlyCount);
    EXPECT_EQ(f.absence, c.absence);
    EXPECT_EQ(f.absenceCount, c.absenceCount);
    EXPECT_EQ(f.missingPunches, c.missing);
    EXPECT_EQ(f.extendedOvertime(), c.extended);
}

// With A 10, B 30, C 60, D 90: 08:20 is 20 late, counted as B = 30 with 220 worked; 09:05 is 65
// late, from C, so it becomes 65 absence; 09:35 is 95, from D, so it becomes E = 240 unless actual
// absence is set. MiddleOnly loses 60 at each end, two absence events of 120 in all; 09:03 lies
// within RULREP 5 of 09:00 and is a repeat.
INSTANTIATE_TEST_SUITE_P(Examples, OneSectionTest,
    ::testing::Values(
        //             punches                     REA    in       out    wor late lti ear eti abs  ati lek ycj
        OneSectionCase{"OnTime", {"07:55", "12:05"}, false, "07:55", "12:05", 240, 0, 0, 0, 0, 0, 0, 0, 0},
        OneSectionCase{
            "FirstInWins", {"07:55", "07:58", "12:05"}, false, "07:55", "12:05", 240, 0, 0, 0, 0, 0, 0, 0, 0},
        OneSectionCase{"OnlyLateIn", {"08:20"}, false, "08:20", "", 0, 0, 0, 0, 0, 240, 1, 1, 0},
        OneSectionCase{"LateBelowB", {"08:20", "12:05"}, false, "08:20", "12:05", 220, 30, 1, 0, 0, 0, 0, 0, 0},
        OneSectionCase{"LateFromB", {"08:45", "12:05"}, false, "08:45", "12:05", 195, 45, 1, 0, 0, 0, 0, 0, 0},
        OneSectionCase{"LateBelowA", {"08:05", "12:05"}, false, "08:05", "12:05", 240, 0, 0, 0, 0, 0, 0, 0, 0},
        OneSectionCase{"LateFromC", {"09:05", "12:05"}, false, "09:05", "12:05", 175, 0, 0, 0, 0, 65, 1, 0, 0},
        OneSectionCase{"LateFromD", {"09:35", "12:05"}, false, "09:35", "12:05", 145, 0, 0, 0, 0, 240, 1, 0, 0},
        OneSectionCase{"LateFromF", {"10:35", "12:05"}, false, "10:35", "12:05", 85, 0, 0, 0, 0, 300, 1, 0, 0},
        OneSectionCase{"LateFromH", {"11:25", "12:05"}, false, "11:25", "12:05", 35, 0, 0, 0, 0, 360, 1, 0, 0},
        OneSectionCase{"ActualAbsence", {"09:05", "12:05"}, true, "09:05", "12:05", 175, 0, 0, 0, 0, 65, 1, 0, 0},
        OneSectionCase{"ActualAbsenceFromD", {"09:35", "12:05"}, true, "09:35", "12:05", 145, 0, 0, 0, 0, 95, 1, 0, 0},
        OneSectionCase{"EarlyBelowB", {"07:55", "11:40"}, false, "07:55", "11:40", 220, 0, 0, 30, 1, 0, 0, 0, 0},
        OneSectionCase{"ExtendedStay", {"07:55", "12:40"}, false, "07:55", "12:40", 240, 0, 0, 0, 0, 0, 0, 0, 40},
        OneSectionCase{"ShortStay", {"07:55", "12:20"}, false, "07:55", "12:20", 240, 0, 0, 0, 0, 0, 0, 0, 0},
        OneSectionCase{"NoPunch", {}, false, "", "", 0, 0, 0, 0, 0, 240, 2, 2, 0},
        OneSectionCase{"MiddleOnly", {"09:00", "11:00"}, false, "09:00", "11:00", 120, 0, 0, 0, 0, 120, 2, 0, 0},
        OneSectionCase{"SingleMiddleIsIn", {"11:50"}, false, "11:50", "", 0, 0, 0, 0, 0, 240, 1, 1, 0},
        OneSectionCase{
            "RepeatsInMiddle", {"09:00", "09:03", "11:00"}, false, "09:00", "11:00", 120, 0, 0, 0, 0, 120, 2, 0, 0},
        OneSectionCase{
            "GarbageSkipped", {"xx", "07:55", "25:00", "12:05"}, false, "07:55", "12:05", 240, 0, 0, 0, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DayEvaluation, NightSectionTakesTheNextDaysPunch)
{
    DayCase d;
    // The section runs from 22:00 to 06:00 across midnight, 480 minutes; the next day's 06:02 is
    // the out-punch, and 07:30 is past the window end of 07:00, so it is unused.
    addShift(d.shifts, "001", {sec("21:00", "22:00", "06:00", "07:00")});
    d.punches = punchesOn(d.day, {"21:55", "+06:02", "+07:30"});
    const DayResult r = d.run();
    EXPECT_EQ(r.punchTexts[0], "21:55");
    EXPECT_EQ(r.punchTexts[1], "06:02");
    EXPECT_EQ(r.figures.worked, 480);
    EXPECT_EQ(r.figures.absence, 0);
}

TEST(DayEvaluation, WindowClosingAfterMidnight)
{
    // 08:00/08:30/17:30/01:00: the punch window closes at 25:00.
    DayCase d;
    addShift(d.shifts, "001", {sec("08:00", "08:30", "17:30", "01:00")});
    // 24:30 minus 17:30 gives the 420 minutes of extended stay; the 01:30 punch falls after the
    // window and is left out.
    d.punches = punchesOn(d.day, {"08:25", "+00:30", "+01:30"});
    const DayResult r = d.run();
    EXPECT_EQ(r.punchTexts[1], "00:30");
    EXPECT_EQ(r.figures.worked, 540);
    EXPECT_EQ(r.figures.extendedStay, 420);
}

TEST(DayEvaluation, DeviceNumberInPunchTexts)
{
    DayCase d;
    addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "13:00")});
    // Spaces around a punch are trimmed, device 3 is shown in brackets and device 0 as an
    // asterisk.
    d.punches = {{d.day, " 07:55 ", 3}, {d.day, "12:05", 0}};
    d.rule.withDeviceNumber = true;
    const DayResult r = d.run();
    EXPECT_EQ(r.punchTexts[0], "07:55(3)");
    EXPECT_EQ(r.punchTexts[1], "12:05(*)");
}

// ---- two sections 08:00-12:00 and 13:00-17:00 (gap middle 12:30) --------------

struct TwoSectionCase {
    const char* name;
    std::vector<const char*> punches;
    bool firstNeedsOut;
    bool secondNeedsIn;
    // Texts 0 to 3 are the in and out of the first section, then the in and out of the second.
    std::array<const char*, 4> texts;
    int worked, absence, missing;
};

class TwoSectionTest : public ::testing::TestWithParam<TwoSectionCase> { };

TEST_P(TwoSectionTest, SlotRules)
{
    const TwoSectionCase& c = GetParam();
    DayCase d;
    SectionRow first = sec("07:00", "08:00", "12:00", "12:30");
    SectionRow second = sec("12:30", "13:00", "17:00", "18:00");
    first.needOut = c.firstNeedsOut;
    second.needIn = c.secondNeedsIn;
    addShift(d.shifts, "001", {first, second});
    for (const char* p : c.punches)
        d.punches.push_back({d.day, p, 0});
    const DayResult r = d.run();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(r.punchTexts[k], c.texts[k]) << "text " << k;
    // Slot 4 stays empty because two sections fill only four texts.
    EXPECT_EQ(r.punchTexts[4], "");
    EXPECT_EQ(r.figures.worked, c.worked);
    EXPECT_EQ(r.figures.absence, c.absence);
    EXPECT_EQ(r.figures.missingPunches, c.missing);
}

// With RULREP 5, 12:04 repeats 12:02 and is dropped, so the second section lacks its in-punch and
// its 240 minutes go to absence; 12:10 is far enough away to be the next in. When one side is not
// required, a lone punch between sections moves to the other section's slot. In
// MiddlePunchesFillBoth, 60 late becomes 60 absence, 120 early (from D, below F) becomes E = 240,
// and the second section adds 60 and 60, giving 420.
INSTANTIATE_TEST_SUITE_P(Examples, TwoSectionTest,
    ::testing::Values(TwoSectionCase{"FourPunches", {"07:58", "12:02", "12:58", "17:03"}, true, true,
                          {"07:58", "12:02", "12:58", "17:03"}, 480, 0, 0},
        TwoSectionCase{"Slot1IsNextIn", {"07:58", "12:02", "12:10", "17:03"}, true, true,
            {"07:58", "12:02", "12:10", "17:03"}, 480, 0, 0},
        TwoSectionCase{"RepeatIsNotSlot1", {"07:58", "12:02", "12:04", "17:03"}, true, true,
            {"07:58", "12:02", "", "17:03"}, 240, 240, 1},
        TwoSectionCase{"Slot3MovesUp", {"07:58", "12:40", "12:50", "17:03"}, true, true,
            {"07:58", "12:40", "12:50", "17:03"}, 480, 0, 0},
        TwoSectionCase{"Slot2AloneIsNextIn", {"07:58", "12:40", "17:03"}, true, true, {"07:58", "", "12:40", "17:03"},
            240, 240, 1},
        TwoSectionCase{
            "OutMovesToNextIn", {"07:58", "12:02", "17:03"}, false, true, {"07:58", "", "12:02", "17:03"}, 480, 0, 0},
        TwoSectionCase{
            "InMovesToPrevOut", {"07:58", "12:40", "17:03"}, true, false, {"07:58", "12:40", "", "17:03"}, 480, 0, 0},
        TwoSectionCase{"MiddlePunchesFillBoth", {"09:00", "10:00", "14:00", "16:00"}, true, true,
            {"09:00", "10:00", "14:00", "16:00"}, 180, 420, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- two punches of one minute ------------------------------------------------

struct SameMinuteCase {
    const char* name;
    bool twoSections;
    std::vector<Punch> punches; // the two punches of one minute are the first pair with equal times
    std::array<const char*, 4> texts; // as listed
    std::array<const char*, 4> textsSwapped; // the pair handed in the other order
};

// Lets gtest print a case by its name alone instead of dumping its punch vectors.
void PrintTo(const SameMinuteCase& c, std::ostream* os)
{
    *os << c.name;
}

class SameMinuteTest : public ::testing::TestWithParam<SameMinuteCase> { };

TEST_P(SameMinuteTest, FirstGivenCountsTheOtherIsARepeat)
{
    const SameMinuteCase& c = GetParam();
    auto run = [&c](bool swapped) {
        DayCase d;
        if (c.twoSections)
            addShift(
                d.shifts, "001", {sec("07:00", "08:00", "12:00", "12:30"), sec("12:30", "13:00", "17:00", "18:00")});
        else
            addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "13:00")});
        d.rule.withDeviceNumber = true;
        d.punches = c.punches;
        // Each punch is put on the test day, since the table leaves the dates empty.
        for (Punch& p : d.punches)
            p.date = d.day;
        // Only the first adjacent pair with equal times is swapped, so the other punches keep
        // their order.
        for (size_t k = 0; swapped && k + 1 < d.punches.size(); ++k) {
            if (d.punches[k].time == d.punches[k + 1].time) {
                std::swap(d.punches[k], d.punches[k + 1]);
                break;
            }
        }
        return d.run();
    };
    const DayResult listed = run(false);
    const DayResult swapped = run(true);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(listed.punchTexts[k], c.texts[k]) << "text " << k;
        EXPECT_EQ(swapped.punchTexts[k], c.textsSwapped[k]) << "text " << k;
    }
    // Only the text (its device) depends on which of the two comes first.
    EXPECT_EQ(listed.figures.worked, swapped.figures.worked);
    EXPECT_EQ(listed.figures.absence, swapped.figures.absence);
    EXPECT_EQ(listed.figures.absenceCount, swapped.figures.absenceCount);
    EXPECT_EQ(listed.figures.missingPunches, swapped.figures.missingPunches);
}

INSTANTIATE_TEST_SUITE_P(Punches, SameMinuteTest,
    ::testing::Values(SameMinuteCase{"InWindow", false, {{{}, "07:55", 2}, {{}, "07:55", 1}, {{}, "12:05", 1}},
                          {"07:55(2)", "12:05(1)", "", ""}, {"07:55(1)", "12:05(1)", "", ""}},
        SameMinuteCase{"MiddleList", false, {{{}, "09:00", 2}, {{}, "09:00", 1}, {{}, "11:00", 1}},
            {"09:00(2)", "11:00(1)", "", ""}, {"09:00(1)", "11:00(1)", "", ""}},
        // The second 12:02 is not the next section's in-punch.
        SameMinuteCase{"BetweenSections", true,
            {{{}, "07:58", 1}, {{}, "12:02", 2}, {{}, "12:02", 1}, {{}, "17:03", 1}},
            {"07:58(1)", "12:02(2)", "", "17:03(1)"}, {"07:58(1)", "12:02(1)", "", "17:03(1)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DayEvaluation, SeveralCodesKeepTheBetterShift)
{
    DayCase d;
    addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "13:00")});
    addShift(d.shifts, "002", {sec("12:00", "13:00", "17:00", "18:00")});
    d.punches = punchesOn(d.day, {"12:55", "17:05"});
    // 002 covers 12:55 to 17:05 with 240 worked and no absence, and so replaces 001.
    d.shiftText = "001002";
    DayResult r = d.run();
    EXPECT_EQ(r.shiftCode, "002");
    EXPECT_EQ(r.punchTexts[0], "12:55");
    EXPECT_EQ(r.punchTexts[1], "17:05");
    EXPECT_EQ(r.figures.worked, 240);
    EXPECT_EQ(r.figures.absence, 0);

    d.shiftText = "002001"; // the first code stays when the second is worse
    r = d.run();
    EXPECT_EQ(r.shiftCode, "002");
}

TEST(DayEvaluation, UnknownCodesAreSkippedUnusableShiftFailsTheDay)
{
    DayCase d;
    addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "13:00")});
    d.punches = punchesOn(d.day, {"07:55", "12:05"});
    // 009 and x01 are not in the table yet, so each yields one issue and is skipped, leaving 001.
    d.shiftText = "009x01001";
    DayResult r = d.run();
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.shiftCode, "001");
    EXPECT_EQ(r.issues.size(), 2u);

    // Once 009 is present but cannot be read, the whole day fails instead of falling through to
    // 001.
    d.shifts.add("009", "not a shift time string");
    r = d.run();
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.evaluated);
    ASSERT_FALSE(r.issues.empty());
    EXPECT_EQ(r.issues.back().severity, Severity::Error);
}

TEST(DayEvaluation, ShiftWithoutSectionsIsKeptWithNothing)
{
    DayCase d;
    // BuildClatim with no rows gives a shift with no sections, which still counts as evaluated.
    d.shifts.add("005", BuildClatim({}, 480).value());
    d.shiftText = "005";
    d.punches = punchesOn(d.day, {"07:55"});
    const DayResult r = d.run();
    EXPECT_TRUE(r.evaluated);
    EXPECT_EQ(r.shiftCode, "005");
    EXPECT_EQ(r.figures.absence, 0);
    EXPECT_FALSE(r.hasPunchText());
}

// ---- the in and out sides are mirror images ------------------------------------

struct SideCase {
    const char* name;
    int minutes; // late (in side) or early (out side)
    bool actualAbsence, actualLateness;
    int counted, events, absence, absenceEvents;
};

class PunchSideTest : public ::testing::TestWithParam<SideCase> { };

TEST_P(PunchSideTest, LateInAndEarlyOutCountAlike)
{
    const SideCase& c = GetParam();
    for (const PunchSide side : {PunchSide::In, PunchSide::Out}) {
        DayCase d;
        addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "13:00")});
        d.rule.actualAbsence = c.actualAbsence;
        d.rule.actualLateness = c.actualLateness;
        const bool in = side == PunchSide::In;
        // In side: 08:00 plus the minutes and 12:05; out side: 07:55 and 12:00 minus the minutes,
        // so both sides see the same shortfall.
        d.punches = {{d.day, in ? formatHhmm(8 * 60 + c.minutes) : "07:55", 0},
            {d.day, in ? "12:05" : formatHhmm(12 * 60 - c.minutes), 0}};
        const DayFigures f = d.run().figures;
        SCOPED_TRACE(in ? "in side" : "out side");
        EXPECT_EQ(in ? f.late : f.early, c.counted);
        EXPECT_EQ(in ? f.lateCount : f.earlyCount, c.events);
        EXPECT_EQ(in ? f.early + f.earlyCount : f.late + f.lateCount, 0);
        EXPECT_EQ(f.absence, c.absence);
        EXPECT_EQ(f.absenceCount, c.absenceEvents);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, PunchSideTest,
    ::testing::Values(SideCase{"BelowA", 5, false, false, 0, 0, 0, 0}, // A = 10: not counted
        SideCase{"BelowB", 20, false, false, 30, 1, 0, 0}, // counted as B
        SideCase{"FromB", 45, false, false, 45, 1, 0, 0}, // actual minutes
        SideCase{"FromC", 65, false, false, 0, 0, 65, 1}, // absence, actual minutes
        SideCase{"FromD", 95, false, false, 0, 0, 240, 1}, // absence E
        SideCase{"FromF", 160, false, false, 0, 0, 300, 1}, // absence G
        SideCase{"FromH", 210, false, false, 0, 0, 360, 1}, // absence I
        SideCase{"ActualAbsence", 95, true, false, 0, 0, 95, 1}, // RULREA
        SideCase{"ActualLateness", 20, false, true, 20, 1, 0, 0}), // RULRE2
    [](const auto& info) { return std::string(info.param.name); });

// ---- section kinds ------------------------------------------------------------

struct KindCase {
    const char* kind;
    // Pointer to the DayFigures member that the kind should fill.
    int DayFigures::*field;
    int expected;
};

class SectionKindTest : public ::testing::TestWithParam<KindCase> { };

TEST_P(SectionKindTest, OvertimeGoesToItsAccumulator)
{
    const KindCase& c = GetParam();
    DayCase d;
    // The section is 18:00 to 20:00 with a rest of 10, so 110 minutes go to the accumulator of its
    // kind.
    addShift(d.shifts, "001", {sec("17:30", "18:00", "20:00", "21:00", c.kind, "10")});
    d.punches = punchesOn(d.day, {"17:50", "20:05"});
    const DayResult r = d.run();
    EXPECT_EQ(r.figures.*c.field, c.expected);
    EXPECT_EQ(r.figures.absence, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SectionKindTest,
    ::testing::Values(KindCase{"01", &DayFigures::worked, 110}, KindCase{"02", &DayFigures::ordinaryOvertime, 110},
        KindCase{"03", &DayFigures::continuousOvertime, 110}, KindCase{"04", &DayFigures::extendedKind4, 110},
        KindCase{"05", &DayFigures::overnightOvertime, 110}));

TEST(DayEvaluation, RestCountsAsWorkOnlyForWorkedTime)
{
    DayCase d;
    // 08:00 to 17:00 is 540 minutes; the rest of 60 leaves 480 unless restCountsAsWork adds it
    // back.
    addShift(d.shifts, "001", {sec("07:00", "08:00", "17:00", "18:00", "01", "60")});
    d.punches = punchesOn(d.day, {"07:55", "17:05"});
    EXPECT_EQ(d.run().figures.worked, 480);
    d.rule.restCountsAsWork = true;
    EXPECT_EQ(d.run().figures.worked, 540);
}

TEST(DayEvaluation, RestsIgnoredFromFourSectionsExceptInTheCorrection)
{
    DayCase d;
    addShift(d.shifts, "001",
        {sec("06:30", "07:00", "09:00", "09:30", "01", "30"), sec("09:30", "10:00", "11:00", "11:30"),
            sec("11:30", "12:00", "13:00", "13:30"), sec("13:30", "14:00", "15:00", "15:30")});
    d.punches = punchesOn(d.day, {"06:55", "09:01", "09:59", "11:01", "11:59", "13:01", "13:59", "15:01"});
    // Analysis ignores the first section's rest of 30 and counts 07:00 to 09:00 as 120; the
    // correction subtracts it, giving 90.
    EXPECT_EQ(d.run().figures.worked, 120 + 60 + 60 + 60);
    d.mode = EvaluationMode::Correction;
    EXPECT_EQ(d.run().figures.worked, 90 + 60 + 60 + 60);
}

// ---- the steps on their own ---------------------------------------------------

TEST(PunchRequirements, SetMinutesOnly)
{
    struct Case {
        bool needIn, needOut;
        int in, out; // minutes, 0 missing
        int wantIn, wantOut;
        bool textMovedToOut;
    };
    // The section runs from 480 to 720; text indices 7 and 8 mark where each minute came from, -1
    // for none. A lone punch at 650 lies past the middle of the section and becomes the out-punch,
    // while 500 lies before it and stays the in-punch.
    const Case cases[] = {
        {true, false, 490, 0, 490, 720, false}, // out not required: off duty
        {false, true, 500, 0, 480, 500, true}, // the punch after on duty is the out-punch
        {false, true, 0, 700, 480, 700, false}, // in not required: on duty
        {false, false, 650, 0, 480, 650, true}, // second half: out-punch
        {false, false, 500, 0, 500, 720, false}, // first half: out = off duty
        {false, false, 0, 0, 480, 720, false}, {true, true, 0, 0, 0, 0, false}, // both required: nothing
    };
    for (const Case& c : cases) {
        WorkSection s;
        s.onDuty = 480;
        s.offDuty = 720;
        s.needIn = c.needIn;
        s.needOut = c.needOut;
        s.in = {c.in, c.in ? 7 : -1};
        s.out = {c.out, c.out ? 8 : -1};
        ApplyPunchRequirements(s);
        EXPECT_EQ(s.in.minutes, c.wantIn);
        EXPECT_EQ(s.out.minutes, c.wantOut);
        // When the punch moves, its text index moves with it and the in side is left with no text.
        if (c.textMovedToOut) {
            EXPECT_EQ(s.out.index, 7);
            EXPECT_EQ(s.in.index, -1);
        }
    }
}

TEST(CommitShiftRule, ChoosesByCreditedMinusPenalties)
{
    // Kept scores 240 + 60 - 30 = 270 and the candidate 240 + 30 = 270; with equal worked minutes,
    // the candidate wins by having no lateness.
    DayFigures kept;
    kept.worked = 240;
    kept.extendedStay = 60;
    kept.late = 30;
    DayFigures cand;
    cand.worked = 240;
    cand.extendedStay = 30;
    EXPECT_TRUE(CommitShift(cand, nullptr, EvaluationMode::Analysis));
    // Equal score, equal credited without stays, fewer penalties: kept.
    EXPECT_TRUE(CommitShift(cand, &kept, EvaluationMode::Analysis));
    EXPECT_FALSE(CommitShift(kept, &cand, EvaluationMode::Analysis));

    // 100 minutes of continuous overtime beat 50 worked in analysis, but the correction mode keeps
    // the worked figures.
    DayFigures continuous;
    continuous.continuousOvertime = 100;
    DayFigures worked;
    worked.worked = 50;
    EXPECT_TRUE(CommitShift(continuous, &worked, EvaluationMode::Analysis));
    EXPECT_FALSE(CommitShift(continuous, &worked, EvaluationMode::Correction));
}

TEST(Correction, ReadsOnlyThePunchesOfTheDay)
{
    DayCase d;
    addShift(d.shifts, "001", {sec("21:00", "22:00", "06:00", "07:00")});
    // In correction mode the next day's 06:02 is not read, so the night section lacks its
    // out-punch and counts no work.
    d.punches = punchesOn(d.day, {"21:55", "+06:02"});
    d.mode = EvaluationMode::Correction;
    const DayResult r = d.run();
    EXPECT_EQ(r.punchTexts[1], "");
    EXPECT_EQ(r.figures.missingPunches, 1);
    EXPECT_EQ(r.figures.worked, 0);
}

TEST(Trace, ExplainsWithoutChangingTheFigures)
{
    DayCase d;
    addShift(d.shifts, "001", {sec("07:00", "08:00", "12:00", "12:30"), sec("12:30", "13:00", "17:00", "18:00")});
    // 17:45 is 45 minutes past the 17:00 off duty and yields DAYYCJ += 45; the leave from 14:00 to
    // 15:00 cuts the second section and yields DAYC01 += 60.
    d.punches = punchesOn(d.day, {"07:58", "08:20", "12:02", "12:10", "17:45"});
    d.leaves = {leaveRow("lv01", d.day, "14:00", d.day, "15:00")};
    const DayResult plain = d.run();
    DayTrace trace;
    const DayResult explained = d.run(&trace);
    EXPECT_EQ(plain.punchTexts, explained.punchTexts);
    EXPECT_EQ(plain.figures.worked, explained.figures.worked);
    EXPECT_EQ(plain.figures.extendedStay, explained.figures.extendedStay);
    const std::string text = trace.format();
    // The trace is matched only by substrings, so other wording in it may change freely.
    for (const char* want : {"shift 001", "punch 07:58 -> in-punch", "punch 12:02 -> slot 0", "slot 1",
             "leave Lv01 cut section 2", "DAYYCJ += 45", "DAYWOR", "DAYC01 += 60", "results kept"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

} // namespace
