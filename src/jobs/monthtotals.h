#pragma once
// Month totals: the sums of each employee's daily results over a range
// (stored statement 146) with the attendance rate DAYCQR = DAYWOR / DAYYCQ,
// and a day explained: how the engine reached an employee-day's figures.

#include "data/period.h"

#include "data/connection.h"
#include "data/statements.h"

#include <optional>
#include <string>
#include <vector>

namespace horalog::jobs {

using engine::Date;

struct MonthTotals {
    std::vector<std::string> columns; // as statement 146 names them
    std::vector<std::vector<std::optional<std::string>>> rows; // null: empty
    int column(const std::string& name) const; // -1 when absent
};

// The totals of the period's employees from `from` to `to`, narrowed by the
// filter. The rate is computed per row, half up to two decimals, and only
// when DAYYCQ is above 0.
MonthTotals LoadMonthTotals(
    data::Connection& db, const data::Period& period, Date from, Date to, const data::Condition& filter = {});

// The totals as CSV (UTF-8, a header line, RFC 4180 quoting).
std::string monthTotalsCsv(const MonthTotals& totals);

// The evaluation of one employee-day as the analysis run does it, with the
// engine's trace: which punch became which section's in- and out-punch and
// why, which leave cut which section, and the rule step behind each figure.
// Empty with an error text when the employee is not in the period.
std::string ExplainDay(data::Connection& db, const data::Period& period, const std::string& employee, Date day,
    std::string* error = nullptr);

} // namespace horalog::jobs
