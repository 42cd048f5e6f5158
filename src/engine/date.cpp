/*
 * Converts Date values and minute counts to and from text: toString and formatHhmm print
 * zero-padded fields, while Date::parse and parseHhmm read digits through takeNumber and then
 * check them against the calendar or the hour and minute ranges.
 */
#include "date.h"

#include <cstdio>

namespace horalog::engine {

std::string Date::toString() const
{
    if (!valid())
        return {};
    const Ymd d = ymd();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
    return buf;
}

namespace {
// Consumes at most maxDigits leading digits from s and answers whether it took any; for "2024-05"
// with 4 it sets 2024 and leaves "-05".
bool takeNumber(std::string_view& s, int maxDigits, int& out)
{
    int n = 0, digits = 0;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9' && digits < maxDigits) {
        n = n * 10 + (s.front() - '0');
        s.remove_prefix(1);
        ++digits;
    }
    out = n;
    return digits > 0;
}
} // namespace

std::optional<Date> Date::parse(std::string_view text)
{
    int y = 0, m = 0, d = 0;
    std::string_view s = text;
    // Eight bare digits are the compact form, so these three reads cannot fail and are left
    // unchecked.
    if (s.size() == 8 && s.find_first_not_of("0123456789") == std::string_view::npos) {
        takeNumber(s, 4, y);
        takeNumber(s, 2, m);
        takeNumber(s, 2, d);
    } else {
        if (!takeNumber(s, 4, y) || s.empty() || (s.front() != '-' && s.front() != '/'))
            return std::nullopt;
        // The second separator must match the first, so "2024-05/01" is rejected.
        const char sep = s.front();
        s.remove_prefix(1);
        if (!takeNumber(s, 2, m) || s.empty() || s.front() != sep)
            return std::nullopt;
        s.remove_prefix(1);
        if (!takeNumber(s, 2, d) || !s.empty())
            return std::nullopt;
    }
    // Rejects impossible days such as 2023-02-29, since daysInMonth(2023, 2) is 28.
    if (y < 1 || m < 1 || m > 12 || d < 1 || static_cast<unsigned>(d) > daysInMonth(y, m))
        return std::nullopt;
    return fromYmd(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

std::optional<int> parseHhmm(std::string_view text)
{
    int h = 0, m = 0;
    std::string_view s = text;
    if (!takeNumber(s, 2, h) || s.empty() || s.front() != ':')
        return std::nullopt;
    s.remove_prefix(1);
    const size_t before = s.size();
    // Minutes need exactly two digits: "8:5" fails, while "8:05" gives 485.
    if (!takeNumber(s, 2, m) || before - s.size() != 2 || !s.empty())
        return std::nullopt;
    if (h > 47 || m > 59)
        return std::nullopt;
    return h * 60 + m;
}

std::string formatHhmm(int minutes)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

} // namespace horalog::engine
