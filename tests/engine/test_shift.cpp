/*
 * Tests the shift layer. MoveAcrossMidnight lifts section times past 24:00, BuildClatim and
 * ParseClatim turn section rows into the compact CLATIM text and back, and ShiftTable stores
 * parsed shifts under integer codes. Build and parse are checked as a round trip, so a change to
 * one side must be matched on the other. Both return an empty optional and push an Issue when a
 * time, number or length is wrong. ShiftTable keeps codes whose text failed to parse as unusable,
 * apart from codes never added.
 */
#include "enginetestutil.h"

#include "engine/shift.h"

using namespace horalog::engine;
using namespace horalog::engine::test;

namespace {

struct MoveCase {
    const char* b;
    const char* on;
    const char* off;
    const char* e;
    const char* wantOn;
    const char* wantOff;
    const char* wantEnd;
};

class MoveAcrossMidnightTest : public ::testing::TestWithParam<MoveCase> { };

TEST_P(MoveAcrossMidnightTest, MovesTheRightTimes)
{
    const MoveCase& c = GetParam();
    const MovedTimes t = MoveAcrossMidnight(sec(c.b, c.on, c.off, c.e));
    EXPECT_EQ(t.begin, c.b);
    EXPECT_EQ(t.onDuty, c.wantOn);
    EXPECT_EQ(t.offDuty, c.wantOff);
    EXPECT_EQ(t.end, c.wantEnd);
}

// Begin never moves. In the third case on duty 00:30 follows the 23:00 begin and becomes 24:30,
// and the later times move with it even though 08:30 is after 00:30. In the fourth only the 01:00
// end moves, to 25:00.
INSTANTIATE_TEST_SUITE_P(Rules, MoveAcrossMidnightTest,
    ::testing::Values(MoveCase{"07:30", "08:00", "12:00", "13:00", "08:00", "12:00", "13:00"}, // nothing moves
        MoveCase{"22:00", "22:30", "06:30", "08:00", "22:30", "30:30", "32:00"}, // section crosses midnight
        MoveCase{"23:00", "00:30", "08:30", "10:00", "24:30", "32:30", "34:00"}, // window opens before midnight
        MoveCase{"08:00", "08:30", "17:30", "01:00", "08:30", "17:30", "25:00"}, // window closes after midnight
        MoveCase{"23:30", "00:00", "08:00", "09:00", "24:00", "32:00", "33:00"})); // 00:00 becomes 24:00

TEST(Clatim, BuildsTheDocumentedText)
{
    const std::vector<SectionRow> rows{sec("07:30", "08:00", "12:00", "13:00")};
    // The header before the comma holds the section count, first begin, last end and CLAPSJ ("060"
    // here), followed by one record per section.
    EXPECT_EQ(BuildClatim(rows, 60).value(), "107:3013:00060,07:3008:0012:0013:0011111100");
}

TEST(Clatim, FlagsKindAndRestArePositional)
{
    SectionRow r = sec("21:00", "22:00", "06:00", "07:00", "02", "30");
    r.needIn = false;
    r.countEarly = false;
    const std::vector<SectionRow> rows{r};
    const std::string text = BuildClatim(rows, 1440).value();
    // CLAPSJ 1440 takes four characters in the header, where 60 took "060".
    EXPECT_EQ(text, "121:0007:001440,21:0022:0030:0031:0001101230");
    const Shift s = ParseClatim(text).value();
    ASSERT_EQ(s.sections.size(), 1u);
    EXPECT_EQ(s.clapsj, 1440);
    // lastEndRaw keeps 07:00 as written in the header, while the section's end is read as moved to
    // 31:00.
    EXPECT_EQ(s.lastEndRaw, 7 * 60);
    const Section& x = s.sections[0];
    EXPECT_EQ(x.begin, 21 * 60);
    EXPECT_EQ(x.onDuty, 22 * 60);
    EXPECT_EQ(x.offDuty, 30 * 60);
    EXPECT_EQ(x.end, 31 * 60);
    EXPECT_FALSE(x.needIn);
    EXPECT_TRUE(x.needOut);
    EXPECT_FALSE(x.countEarly);
    EXPECT_EQ(x.kind, kKindOrdinary);
    EXPECT_EQ(x.rest, 30);
}

TEST(Clatim, RestIsReadWhole)
{
    // "120" is 120 minutes, not 12.
    const std::vector<SectionRow> rows{sec("07:00", "08:00", "17:00", "18:00", "01", "120")};
    const Shift s = ParseClatim(BuildClatim(rows, 1440).value()).value();
    EXPECT_EQ(s.sections[0].rest, 120);
}

TEST(Clatim, TenSectionsAreTenAndNineNeedMoreThan200Characters)
{
    std::vector<SectionRow> rows;
    // Ten sections beginning at the even hours 00:00 to 18:00.
    for (int i = 0; i < 10; ++i) {
        char b[6], on[6], off[6], e[6];
        std::snprintf(b, 6, "%02d:00", i * 2);
        std::snprintf(on, 6, "%02d:10", i * 2);
        std::snprintf(off, 6, "%02d:50", i * 2);
        std::snprintf(e, 6, "%02d:59", i * 2);
        rows.push_back(sec(b, on, off, e));
    }
    const std::string ten = BuildClatim(rows, 1440).value();
    // A count of ten is written as two characters.
    EXPECT_EQ(ten.substr(0, 2), "10");
    const Shift s = ParseClatim(ten).value();
    ASSERT_EQ(s.sections.size(), 10u);
    EXPECT_EQ(s.lastEndRaw, 18 * 60 + 59);
    EXPECT_EQ(s.sections[9].onDuty, 18 * 60 + 10);

    rows.pop_back();
    const std::string nine = BuildClatim(rows, 1440).value();
    // Nine records still exceed 200 characters and parse whole.
    EXPECT_GT(nine.size(), 200u);
    EXPECT_EQ(ParseClatim(nine).value().sections.size(), 9u);
}

TEST(Clatim, ShiftWithoutSections)
{
    const std::string text = BuildClatim({}, 60).value();
    EXPECT_EQ(text, "0060");
    const Shift s = ParseClatim(text).value();
    EXPECT_TRUE(s.sections.empty());
    EXPECT_EQ(s.clapsj, 60);
}

TEST(Clatim, UnknownKindLeavesNoDigit)
{
    // A kind other than 01..05 writes no digit; position 26 then holds the
    // first rest character, as the format has always been read.
    const std::vector<SectionRow> rows{sec("07:00", "08:00", "12:00", "13:00", "07", "30")};
    const std::string text = BuildClatim(rows, 1440).value();
    EXPECT_EQ(text.substr(text.find(',') + 1), "07:0008:0012:0013:001111130");
    const Shift s = ParseClatim(text).value();
    EXPECT_EQ(s.sections[0].kind, 3);
    EXPECT_EQ(s.sections[0].rest, 0);
}

TEST(Clatim, BadSectionTimesAreRefused)
{
    std::vector<Issue> issues;
    // A one-digit hour is refused, as is a rest that is not a number.
    const std::vector<SectionRow> rows{sec("7:00", "08:00", "12:00", "13:00")};
    EXPECT_FALSE(BuildClatim(rows, 1440, &issues).has_value());
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].code, IssueCode::InvalidSectionTime);
    const std::vector<SectionRow> badRest{sec("07:00", "08:00", "12:00", "13:00", "01", "1h")};
    EXPECT_FALSE(BuildClatim(badRest, 1440, &issues).has_value());
}

class BadClatimTest : public ::testing::TestWithParam<const char*> { };

TEST_P(BadClatimTest, IsReportedNotRead)
{
    std::vector<Issue> issues;
    EXPECT_FALSE(ParseClatim(GetParam(), &issues).has_value());
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0].code, IssueCode::InvalidClatim);
}

// Each text is refused with InvalidClatim rather than read partly: an empty or short header, too
// few records for the count, non-numeric CLAPSJ or rest, a short record, or minutes or hours out
// of range.
INSTANTIATE_TEST_SUITE_P(Texts, BadClatimTest,
    ::testing::Values("", // no header
        "1", // header too short, no section
        "107:3013:00060", // count 1, no record
        "207:3013:00060,07:3008:0012:0013:0011111100", // count 2, one record
        "107:3013:00xyz,07:3008:0012:0013:0011111100", // CLAPSJ not a number
        "107:3013:00060,07:3008:0012:0013:001111", // record too short
        "107:3013:00060,07:3008:0012:0013:0011111100x", // rest not a number
        "107:3013:00060,07:3008:6012:0013:0011111100", // minutes 60
        "107:3013:00060,07:3048:0012:0013:0011111100", // hour 48
        "107:3013:00060,,")); // empty records

TEST(ShiftTable, FindsByIntegerCodeAndKeepsUnusableShifts)
{
    ShiftTable t;
    std::vector<Issue> issues;
    // " 7" is accepted and found as 7, while "A01" and "1000" are refused.
    EXPECT_TRUE(t.add("001", "107:3013:00060,07:3008:0012:0013:0011111100", &issues));
    EXPECT_TRUE(t.add(" 7", "0060", &issues));
    // A known code with unparseable text returns false yet is still marked unusable, unlike code
    // 3, which was never added.
    EXPECT_FALSE(t.add("002", "garbage", &issues));
    EXPECT_FALSE(t.add("A01", "0060", &issues));
    EXPECT_FALSE(t.add("1000", "0060", &issues));
    // One issue for each of the three refused adds.
    EXPECT_EQ(issues.size(), 3u);
    ASSERT_NE(t.find(1), nullptr);
    EXPECT_EQ(t.find(1)->code, "001");
    ASSERT_NE(t.find(7), nullptr);
    EXPECT_EQ(t.find(2), nullptr);
    EXPECT_TRUE(t.isUnusable(2));
    EXPECT_EQ(t.find(3), nullptr);
    EXPECT_FALSE(t.isUnusable(3));
    EXPECT_EQ(t.find(-1), nullptr);
    EXPECT_EQ(t.find(5000), nullptr);
}

} // namespace
