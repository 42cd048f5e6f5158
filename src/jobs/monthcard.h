#pragma once
// The month punch card ("月卡报表"): every employee's punches of a range laid
// out per day of the month in the work table ONEDAY, one block of rows per
// employee, the punches of one day joined by CR LF in that day's column.

#include "data/connection.h"
#include "jobs/progress.h"

#include "engine/date.h"

namespace horalog::jobs {

struct MonthCardResult {
    int employees = 0; // employees with a card row
    int punches = 0; // punches laid out
    int skipped = 0; // punches left out: none, every employee's punches go to their own row
};

// Rebuilds ONEDAY for [from, to] in one transaction: the old rows stay when
// anything fails. Throws std::invalid_argument when the range would put two
// days of one day-of-month into one column (to on or after from plus one
// calendar month), data::DbError on database failures.
MonthCardResult BuildMonthCard(data::Connection& db, engine::Date from, engine::Date to, Progress* progress = nullptr);

// True when [from, to] holds two days with the same day of the month, so that
// their punches would share one column of the card.
bool RangeRepeatsDayOfMonth(engine::Date from, engine::Date to);

} // namespace horalog::jobs
