#pragma once
// Corrections of the daily report: a changed shift code becomes the day's
// cell of the monthly schedule, a changed, added or cleared in/out time
// becomes a changed, added or deleted punch; then every touched employee-day
// is evaluated again, once, by the analysis run's own per-day step
// (AnalysisDayStep): a corrected day gives what a new analysis of that day
// gives with the corrected data. Everything happens in one transaction, which
// claims the tables it writes before it reads: a refused or failed save
// changes nothing, and a save started while another job writes them waits
// for it.
//
// Each day belongs to its own attendance period: a day outside the
// operator's period edits the schedule row of that day's period and its
// result row carries that period's month.

#include "data/period.h"
#include "jobs/progress.h"

#include "data/connection.h"
#include "engine/dayplan.h"
#include "engine/daytrace.h"
#include "engine/leave.h"
#include "engine/punch.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace horalog::jobs {

using engine::Date;

struct Correction {
    enum class Kind { Shift, Time };
    Kind kind = Kind::Time;
    std::string employee;
    Date date;
    std::string newValue; // shift code(s), or "hh:mm" / "HHMM" / empty
    std::string oldValue; // as the cell showed it ("08:12" or "08:12(3)"), or empty
};

// A time typed into an in/out cell: empty, or four digits HHMM (also
// accepted as "HH:MM"); answers "hh:mm" or empty, nullopt when it is no time
// ("TimeFormatNotValid").
std::optional<std::string> normaliseCellTime(const std::string& typed);

// A correction the job will not apply; nothing was changed.
class CorrectionRefused : public std::invalid_argument {
public:
    enum class Reason {
        NotATime, // the new time is not HHMM
        UnknownShift, // a typed code names no shift
        NoPeriod, // no attendance period holds the date
        NoRules, // "系统未定义考勤规则!"
        NoShifts, // "系统未定义班次,请先进行班次定义!"
    };
    CorrectionRefused(Reason reason, Correction correction, const std::string& what)
        : std::invalid_argument(what)
        , reason(reason)
        , correction(std::move(correction))
    {
    }
    Reason reason;
    Correction correction;
};

struct RecomputeOptions {
    data::Period period; // the operator's; a day outside it uses its own
    QString operatorName;
    Progress* progress = nullptr;
};

struct RecomputeResult {
    int days = 0; // employee-days evaluated again
    int rows = 0; // DAYREP rows written
    int punchesChanged = 0;
    // Changes and deletions whose old punch was found neither on the day nor
    // on the next one (a night shift's out-punch): nothing was changed for
    // them, their day was evaluated again all the same.
    std::vector<Correction> unmatched;
};

// Applies the corrections and evaluates again: each edited day; for a punch
// changed, added or deleted on another date (the next morning of a night
// shift), that date too; and the day before a changed punch's date (whose
// night shift may read it) when that day has a stored result and a shift
// that reaches into the next day. A new time
// that only the next morning of the day's shift can hold (an out-punch after
// midnight) is added on the next day. Throws CorrectionRefused (a time that
// is not a time, a code that names no shift, a day without period: nothing
// changed), data::DbError (nothing changed) or Cancelled.
RecomputeResult ApplyCorrections(
    data::Connection& db, const std::vector<Correction>& corrections, const RecomputeOptions& options);

// Evaluates the employee-days again, as a new analysis of each day would,
// without changing anything else. An employee who is not one of the day's
// period keeps the stored row.
RecomputeResult RecomputeDays(
    data::Connection& db, const std::vector<std::pair<std::string, Date>>& days, const RecomputeOptions& options);

// One employee-day evaluated by the analysis run's per-day step in the day's
// own period (`fallback` when no stored period holds it), nothing stored,
// with the engine's trace.
struct DayExplanation {
    bool found = false; // the employee is one of the period's
    std::string employee;
    Date day;
    std::string month; // the period used
    std::string rule; // RULEID applied, empty when there is none
    std::string shiftText; // the day's shift codes as resolved
    engine::ShiftSource shiftSource = engine::ShiftSource::None;
    bool holiday = false;
    std::vector<engine::Punch> punches; // of the day and the next one
    std::vector<engine::LeaveRow> leaves; // the leave rows that reach into the day
    engine::DayTrace trace;
    std::vector<engine::Issue> issues; // what the analysis would log
    engine::DayOutcome outcome = engine::DayOutcome::NoRow;
    engine::DayRow row; // the row a new analysis would store
};
DayExplanation ExplainEmployeeDay(
    data::Connection& db, const data::Period& fallback, const std::string& employee, Date day);

} // namespace horalog::jobs
