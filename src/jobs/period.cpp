/*
 * These functions build an AttendancePeriod from a PERIOD row, turning the stored inclusive last
 * day into the exclusive endBound by adding one day. ensurePeriod falls back to inserting the
 * calendar month when the row is missing.
 */
#include "period.h"

#include "data/jobtables.h"
#include "data/statements.h"

#include <cstdio>

namespace horalog::jobs {

std::string monthKey(Date day)
{
    char b[24];
    // Both fields are zero-padded, so the key is always four year digits followed by two month
    // digits.
    std::snprintf(b, sizeof b, "%04d%02u", day.year(), day.month());
    return b;
}

std::optional<AttendancePeriod> loadPeriod(data::Connection& db, const std::string& month)
{
    data::StoredStatements s(db);
    auto st = s.open(data::Stmt::PeriodBounds, {data::text(month)});
    if (!st->next())
        return std::nullopt;
    AttendancePeriod p{month, st->toDate(0), st->toDate(1) + 1};
    // The sum is built before the check, so an invalid stored end is caught through st->toDate(1),
    // not through p.endBound.
    if (!p.begin.valid() || !st->toDate(1).valid())
        return std::nullopt;
    return p;
}

std::optional<AttendancePeriod> periodContaining(data::Connection& db, Date day)
{
    const auto row = data::periodRowContaining(db, day);
    if (!row)
        return std::nullopt;
    return AttendancePeriod{row->month, row->begin, row->end + 1};
}

AttendancePeriod ensurePeriod(data::Connection& db, const std::string& month)
{
    if (auto p = loadPeriod(db, month))
        return *p;
    int y = 0, m = 0;
    // A key is accepted only if it has exactly six characters, parses as four plus two digits, has
    // a month from 1 to 12 and a year of at least 1900.
    if (month.size() != 6 || std::sscanf(month.c_str(), "%4d%2d", &y, &m) != 2 || m < 1 || m > 12 || y < 1900)
        throw data::DbError("not an attendance month (yyyymm): " + month);
    const Date begin = Date::fromYmd(y, static_cast<unsigned>(m), 1);
    const Date end = Date::fromYmd(y, static_cast<unsigned>(m), Date::daysInMonth(y, static_cast<unsigned>(m)));
    // The stored row keeps the inclusive last day, while the returned period carries the day after
    // it.
    data::insertPeriodRow(db, {month, begin, end});
    return {month, begin, end + 1};
}

} // namespace horalog::jobs
