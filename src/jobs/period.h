#pragma once
// The attendance period a job works in: its month key, first day and the day
// after its last day (the exclusive bound the employee statements take).

#include "data/connection.h"

#include <optional>
#include <string>

namespace horalog::jobs {

using engine::Date;

struct AttendancePeriod {
    std::string month; // "yyyymm"
    Date begin;
    Date endBound; // PEREND + 1
    Date end() const { return endBound - 1; }
};

// The PERIOD row of a month; nullopt when there is none.
std::optional<AttendancePeriod> loadPeriod(data::Connection& db, const std::string& month);

// The PERIOD row whose range holds the day, when there is one.
std::optional<AttendancePeriod> periodContaining(data::Connection& db, Date day);

// The month's row, created as the login creates it (the calendar month) when
// missing. Throws data::DbError for a month key that is not "yyyymm".
AttendancePeriod ensurePeriod(data::Connection& db, const std::string& month);

// "yyyymm" of a day.
std::string monthKey(Date day);

} // namespace horalog::jobs
