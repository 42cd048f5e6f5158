#pragma once
// The day-level rules around the evaluation, as pure functions: which shift
// text applies on a day, whether the employee is employed on it, the "000"
// day and the day without schedule. AnalyseDay runs the whole per-day step of
// the analysis run (or of the correction's recompute) and answers what to
// store, plus the operation-log entries the job writes (type "数据分析").

#include "dayevaluator.h"
#include "statisticitems.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace horalog::engine {

// The employee's SHIFT row of the period: SHID01..SHID31.
struct MonthlySchedule {
    std::array<std::string, 31> days;
};

// The employee's WeekShift row: WEEMON..WEESUN.
struct WeeklySchedule {
    std::array<std::string, 7> days;
};

enum class ShiftSource { None, Monthly, Hook, Default, Weekly };

struct ShiftTextChoice {
    std::string_view text; // trimmed; views the schedule it came from
    ShiftSource source = ShiftSource::None;
};

// Analysis: the monthly schedule cell of the day of month, the extension
// hook's text, the default shift EMPCLA, the weekly schedule cell of the
// weekday; the first non-empty one. Correction: the monthly cell, else EMPCLA.
ShiftTextChoice ResolveShiftText(Date d, const MonthlySchedule* monthly, std::string_view hookText,
    std::string_view defaultShift, const WeeklySchedule* weekly, EvaluationMode mode = EvaluationMode::Analysis);

// EMPENT (the range's first day when empty) and EMPLEA (no date when empty).
struct Employment {
    Date entry;
    Date leave;
};

// Analysis: no leave date and d >= entry, or entry <= d <= leave.
// Correction: no leave date and d >= entry, or d <= leave.
bool IsEmployedOn(const Employment& e, Date d, EvaluationMode mode = EvaluationMode::Analysis);

struct EmployeeDay {
    std::string_view employee; // EMPLID, for the log texts
    DayInput day; // everything but shiftText
    const MonthlySchedule* monthly = nullptr;
    std::string_view hookText; // schedule extension hook; empty in the standard build
    std::string_view defaultShift; // EMPCLA
    const WeeklySchedule* weekly = nullptr;
    Employment employment;
};

enum class DayOutcome {
    WriteRow, // store `row`
    NoRow, // not employed on the day: nothing to store
    Failed, // the day could not be evaluated: nothing stored, logged "处理失败!"
};

// The per-day step. `result` is the evaluation behind `row` (for explain);
// `log` receives the entries to write to the operation log.
DayOutcome AnalyseDay(DayEvaluator& evaluator, const EmployeeDay& day, const StatisticItems& items, DayRow& row,
    DayResult& result, std::vector<Issue>& log, DayTrace* trace = nullptr);

} // namespace horalog::engine
