/*
 * Builds month keys and finds or creates PERIOD rows. calendarMonth only checks a key and spans
 * its calendar month. find needs both stored days; ensure combines find with an insert of the
 * calendar month and then reads the stored row back.
 */
#include "period.h"

#include "data/statements.h"

#include <cstdio>

namespace horalog::data {

std::string monthKey(int year, int month)
{
    char b[24];
    // "%04d%02d" pads with zeros, e.g. year 5 and month 3 give "000503". The 24-byte buffer holds
    // any two ints.
    std::snprintf(b, sizeof b, "%04d%02d", year, month);
    return b;
}

std::string monthKey(Date day)
{
    const auto ymd = day.ymd();
    return monthKey(ymd.year, static_cast<int>(ymd.month));
}

std::optional<Period> Period::calendarMonth(const std::string& month)
{
    if (month.size() != 6)
        return std::nullopt;
    // Six digits only, so the stoi calls below cannot throw. Four digits also cap the year at
    // 9999.
    for (char c : month)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(4, 2));
    if (y < 1900 || m < 1 || m > 12)
        return std::nullopt;
    const auto mm = static_cast<unsigned>(m);
    // The last day comes from daysInMonth, so February follows the year's leap rule.
    return Period{month, Date::fromYmd(y, mm, 1), Date::fromYmd(y, mm, Date::daysInMonth(y, mm))};
}

std::optional<Period> Period::find(Connection& c, const std::string& month)
{
    StoredStatements s(c);
    auto st = s.open(Stmt::PeriodBounds, {text(month)});
    if (!st->next())
        return std::nullopt;
    Period p{month, st->toDate(0), st->toDate(1)};
    // A row with a missing first or last day is treated as no row.
    if (!p.hasDays())
        return std::nullopt;
    return p;
}

std::optional<Period> Period::findContaining(Connection& c, Date day)
{
    // When periods overlap, the lowest month key wins. Unlike find, a row with missing days is
    // returned as it is.
    auto st = c.query(
        "SELECT PERMON, PERBEG, PEREND FROM PERIOD WHERE PERBEG<=? AND PEREND>=? ORDER BY PERMON", {day, day});
    if (!st->next())
        return std::nullopt;
    return Period{st->text(0), st->toDate(1), st->toDate(2)};
}

Period Period::ensure(Connection& c, const std::string& month)
{
    if (auto p = find(c, month))
        return *p;
    const auto calendar = calendarMonth(month);
    if (!calendar)
        throw DbError("not an attendance month (YYYYMM): " + month);
    // A row that another connection has stored since the look-up stays as
    // it is.
    c.execute("INSERT INTO PERIOD (PERMON,PERBEG,PEREND) VALUES (?,?,?) ON CONFLICT DO NOTHING",
        {text(month), calendar->begin, calendar->end});
    // The row is read back instead of using the calendar month, so a concurrent insert or an
    // existing row wins. An existing row whose days are missing fails both look-ups, makes the
    // insert do nothing, and ends in the throw below.
    if (auto p = find(c, month))
        return *p;
    throw DbError("the PERIOD row of " + month + " has no first or last day");
}

} // namespace horalog::data
