/*
 * Checks Date's conversion between calendar fields, day count and ISO weekday, its parsing of
 * three date spellings, and the hh:mm parser and formatter used for punch and shift times.
 */
#include "engine/date.h"

#include <gtest/gtest.h>

using namespace horalog::engine;

namespace {

TEST(Dates, CalendarRoundTripAndWeekday)
{
    struct Case {
        int y;
        unsigned m, d;
        int weekday;
    };
    // The ISO weekday runs from 1 for Monday to 7 for Sunday, so 2009-03-01 gives 7; 1899-12-30
    // checks days before the 1970 zero point.
    const Case cases[] = {{1970, 1, 1, 4}, {2009, 3, 1, 7}, {2000, 2, 29, 2}, {1899, 12, 30, 6}, {2099, 12, 31, 4}};
    for (const Case& c : cases) {
        const Date date = Date::fromYmd(c.y, c.m, c.d);
        EXPECT_EQ(date.year(), c.y);
        EXPECT_EQ(date.month(), c.m);
        EXPECT_EQ(date.day(), c.d);
        EXPECT_EQ(date.isoWeekday(), c.weekday);
    }
    EXPECT_EQ(Date::fromYmd(1970, 1, 1).days, 0);
    EXPECT_EQ(Date::fromYmd(2009, 3, 5).toString(), "2009-03-05");
    EXPECT_EQ(Date().toString(), "");
}

TEST(Dates, Parse)
{
    EXPECT_EQ(Date::parse("2009-03-05"), Date::fromYmd(2009, 3, 5));
    EXPECT_EQ(Date::parse("2009/3/5"), Date::fromYmd(2009, 3, 5));
    EXPECT_EQ(Date::parse("20090305"), Date::fromYmd(2009, 3, 5));
    for (const char* bad : {"", "2009-02-29", "2009-13-01", "2009-03/05", "2009-03-05x", "abc"})
        EXPECT_FALSE(Date::parse(bad).has_value()) << bad;
}

TEST(TimesOfDay, ParseAndFormat)
{
    EXPECT_EQ(parseHhmm("08:05"), 485);
    EXPECT_EQ(parseHhmm("8:05"), 485);
    // Hours up to 47 are accepted and 48 is refused, minutes need two digits below 60, and
    // formatting does not wrap at a day, so 1530 gives 25:30.
    EXPECT_EQ(parseHhmm("47:59"), 47 * 60 + 59);
    for (const char* bad : {"", "08:5", "08:60", "48:00", "0805", "08:05:00", "ab:cd"})
        EXPECT_FALSE(parseHhmm(bad).has_value()) << bad;
    EXPECT_EQ(formatHhmm(485), "08:05");
    EXPECT_EQ(formatHhmm(1530), "25:30");
}

} // namespace
