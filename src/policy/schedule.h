#pragma once
// The monthly schedule: which shift an employee works on each day, one
// SHIFT row per employee and period key with a day code per day of the
// month (SHID01..SHID31).
//
// A day code is one shift code ("001"), several run together ("001002",
// "001002003": the day may be worked in any of them), "000" (rest day) or
// blank (nothing scheduled; writing blank clears the day). A date belongs to
// the period whose days hold it, else to its calendar month; its column is
// its day of the month, so a date range may write two rows of an employee
// (28 January to 3 February: SHID28..SHID31 of January and SHID01..SHID03 of
// February). Rows are written by one upsert on (SHIEMP, SHIMON): never two
// rows for one employee and period.
//
// Refusals change nothing; database failures throw data::DbError.

#include "data/policytables.h"
#include "policy/policyresult.h"

#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace horalog::policy {

inline constexpr const char* kRestDayCode = "000";

// The period key one month before or after "YYYYMM" (December <-> January
// of the next year); the key itself when it is not a month.
std::string previousPeriodKey(const std::string& key);
std::string nextPeriodKey(const std::string& key);

// The period keys of dates, from the PERIOD rows read once.
class PeriodKeys {
public:
    explicit PeriodKeys(data::Connection& db);
    explicit PeriodKeys(std::vector<data::PeriodRecord> periods)
        : m_periods(std::move(periods))
    {
    }
    // The PERMON whose days hold the day, else the day's calendar month.
    std::string keyOf(data::Date day) const;
    std::optional<data::PeriodRecord> find(const std::string& key) const;

private:
    std::vector<data::PeriodRecord> m_periods;
};

// The codes of the shifts (CLASID, trimmed).
std::set<std::string> knownShiftCodes(data::Connection& db);

// Empty when the day code may be written: blank, "000", or one or more
// three-digit codes of known shifts; otherwise the refusal.
QString dayCodeError(const QString& code, const std::set<std::string>& shifts);

// The assignment of the schedule window's "保存" and of horalog-cli schedule.
struct ScheduleRequest {
    std::vector<std::string> employees; // work numbers, in order
    QString code; // the code box
    data::Date from, to; // the date range (both included)
    bool manual = false; // use `dates` instead of the range
    std::vector<data::Date> dates;
};

struct ScheduleOutcome {
    PolicyResult result;
    int64_t rowsWritten = 0; // (employee, period) rows upserted
    std::string fromPeriod, toPeriod;
};

// Checks in this order: the range's order, a manual list that is empty
// ("请选择" + "日期"), the code (complete three-digit codes: "请选择" +
// "班次"; unknown shifts refused), no employees ("请选择人员!"). Then writes
// the code into each chosen day of each employee in one transaction; other
// days keep their codes. `progress` is called after each employee.
ScheduleOutcome AssignShift(
    data::Connection& db, const ScheduleRequest& request, const std::function<void(int done)>& progress = {});

// Stamps one day cell (double-click, or typing in the grid): the code as
// given; blank clears the day. Unknown codes are refused.
PolicyResult StampDay(
    data::Connection& db, const std::string& employee, const std::string& month, int day, const QString& code);

// Copies, for each employee, the 31 day codes of the previous period's row
// into this period's row (day 5 to day 5), adding the row when missing.
// Employees without a row in the previous period keep what they have.
// Refused without employees.
ScheduleOutcome CopyPreviousPeriod(
    data::Connection& db, const std::string& month, const std::vector<std::string>& employees);

// Deletes the rows (employee, period key); answers the rows deleted.
int64_t DeleteScheduleRows(data::Connection& db, const std::vector<std::pair<std::string, std::string>>& rows);

// The legend of the schedule window: "班次一览表", "   =删除", "000=休息",
// then "code=name(08:00-12:00 13:00-17:00)" per shift.
QStringList scheduleLegend(data::Connection& db);

} // namespace horalog::policy
