#pragma once
// Calendar dates and times of day as plain numbers, for the attendance
// engine and everything above it. A Date counts days since 1970-01-01 (civil
// calendar, no time zone); a Date of kNoDate means "no date" (an employee
// still employed, a punch with no day). Times of day are minutes since
// midnight; evaluation uses 0..2879 so that a shift may run into the next day.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace horalog::engine {

struct Date {
    static constexpr int32_t kNoDate = INT32_MIN;
    int32_t days = kNoDate;

    constexpr Date() = default;
    constexpr explicit Date(int32_t d)
        : days(d)
    {
    }

    static constexpr Date fromYmd(int y, unsigned m, unsigned d)
    {
        // Howard Hinnant's days_from_civil.
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return Date(era * 146097 + static_cast<int32_t>(doe) - 719468);
    }

    constexpr bool valid() const { return days != kNoDate; }

    struct Ymd {
        int year;
        unsigned month;
        unsigned day;
    };
    constexpr Ymd ymd() const
    {
        const int32_t z = days + 719468;
        const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
        const unsigned doe = static_cast<unsigned>(z - era * 146097);
        const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int y = static_cast<int>(yoe) + era * 400;
        const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const unsigned mp = (5 * doy + 2) / 153;
        const unsigned d = doy - (153 * mp + 2) / 5 + 1;
        const unsigned m = mp + (mp < 10 ? 3 : -9);
        return {y + (m <= 2), m, d};
    }
    constexpr int year() const { return ymd().year; }
    constexpr unsigned month() const { return ymd().month; }
    constexpr unsigned day() const { return ymd().day; }

    // ISO weekday: 1 Monday ... 7 Sunday (1970-01-01 was a Thursday).
    constexpr int isoWeekday() const
    {
        const int w = static_cast<int>(((days % 7) + 7 + 3) % 7);
        return w + 1;
    }

    static constexpr bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
    static constexpr unsigned daysInMonth(int y, unsigned m)
    {
        constexpr unsigned k[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return m == 2 && isLeapYear(y) ? 29 : k[(m - 1) % 12];
    }

    // "YYYY-MM-DD"; empty for no date.
    std::string toString() const;
    // Accepts "YYYY-MM-DD" (also "YYYY-M-D" and "YYYYMMDD"); nullopt when the
    // text is not a real calendar day.
    static std::optional<Date> parse(std::string_view text);

    constexpr Date operator+(int n) const { return Date(days + n); }
    constexpr Date operator-(int n) const { return Date(days - n); }
    constexpr int operator-(Date o) const { return days - o.days; }
    constexpr auto operator<=>(const Date&) const = default;
};

// "hh:mm" <-> minutes since midnight. parseHhmm accepts "h:mm" and "hh:mm"
// with hours 0..47 (the second day of an overnight shift) and answers nullopt
// for anything else.
std::optional<int> parseHhmm(std::string_view text);
std::string formatHhmm(int minutes);

} // namespace horalog::engine
