#pragma once
// The attendance period (table PERIOD): the month key, the first and the
// last day. The login fixes one for the whole run, every job works in one,
// and the command line chooses one; all of them use this type.
//
// Date ranges of a period use the day after its last day as the exclusive
// bound (endBound), as the employee statements take it.

#include "data/connection.h"

#include <optional>
#include <string>

namespace horalog::data {

struct Period {
    std::string month; // PERMON "YYYYMM"
    Date begin; // PERBEG
    Date end; // PEREND

    // The day after the last day; no date when the period has no days.
    Date endBound() const { return end.valid() ? end + 1 : Date(); }
    // Both days are known (a stored row, or a calendar month).
    bool hasDays() const { return begin.valid() && end.valid(); }
    bool contains(Date day) const { return hasDays() && day.valid() && begin <= day && day <= end; }

    // The calendar month of a month key; nullopt when the key is not
    // "YYYYMM" with a month 01..12 of the years 1900..9999.
    static std::optional<Period> calendarMonth(const std::string& month);

    // The PERIOD row of a month key (stored statement 73); nullopt when there
    // is none, or when its days are missing.
    static std::optional<Period> find(Connection& c, const std::string& month);
    // The PERIOD row whose days hold the day (the first by month key).
    static std::optional<Period> findContaining(Connection& c, Date day);
    // The row of a month key, created as the calendar month when missing.
    // Another connection that creates the same row at the same moment is no
    // error: both answer the stored row. Throws DbError for a key that is not
    // a month (see calendarMonth).
    static Period ensure(Connection& c, const std::string& month);
};

// "YYYYMM" of a day, and of a year and a month.
std::string monthKey(Date day);
std::string monthKey(int year, int month);

} // namespace horalog::data
