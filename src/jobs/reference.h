#pragma once
// The reference data an evaluation job reads once: rules, shifts, statistic
// items, holidays, the period's monthly schedules, the weekly schedules and
// the employees of a selection, plus the punches and leaves of a range read
// in bulk. Shared by the analysis run, the recompute and explain.

#include "data/period.h"

#include "data/connection.h"
#include "data/statements.h"
#include "engine/dayplan.h"
#include "engine/holiday.h"
#include "engine/leave.h"
#include "engine/punch.h"
#include "engine/rule.h"
#include "engine/shift.h"
#include "engine/statisticitems.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace horalog::jobs {

using engine::Date;

struct EmployeeRow {
    std::string id; // EMPLID, trimmed
    Date entry; // EMPENT
    Date leave; // EMPLEA
    std::string rule; // EMPATT
    std::string shift; // EMPCLA
    std::string rest; // EMPRES
};

struct ReferenceData {
    std::vector<engine::Rule> rules; // in RULEID order
    engine::ShiftTable shifts;
    bool anyShift = false;
    engine::StatisticItems items;
    std::vector<engine::HolidayRange> holidays;
    std::unordered_map<std::string, engine::MonthlySchedule> monthly; // by SHIEMP
    std::unordered_map<std::string, engine::WeeklySchedule> weekly; // by WEEEMP
    std::vector<engine::Issue> issues; // shifts or items that could not be read

    // The employee's rule: EMPATT, else the first rule; null when there is none.
    const engine::Rule* ruleFor(const std::string& code) const;
};

// The employee's part of an employee-day: schedules, default shift,
// employment (entry `entryWhenEmpty` when EMPENT is empty), rule, rest pattern
// and the shift table. The caller sets the date, punches, leaves, holiday
// flag and mode. Views into `e` and `ref`, which must outlive it.
engine::EmployeeDay employeeDayOf(const EmployeeRow& e, const ReferenceData& ref, Date entryWhenEmpty);

// Reads rules (37), shifts (29), statistic items (79), holidays (44), the
// period's monthly schedules (41) and the weekly schedules (160) of the
// selection.
ReferenceData loadReferenceData(
    data::StoredStatements& s, const data::Period& period, const data::Condition& selection);

// The employees of the period in the selection (12).
std::vector<EmployeeRow> loadEmployees(
    data::StoredStatements& s, const data::Period& period, const data::Condition& selection);

// The punches of the employees from `from` to `to` inclusive, ordered by date
// and time, per employee. With no employee list: every employee's.
std::unordered_map<std::string, std::vector<engine::Punch>> loadPunches(
    data::Connection& db, Date from, Date to, const std::vector<std::string>* employees);

// The leave rows that reach into any day from `from` to `to` (begun before
// the day after `to` + 1, not ended before `from`), per employee.
std::unordered_map<std::string, std::vector<engine::LeaveRow>> loadLeaves(data::Connection& db, Date from, Date to);

// The rows of `all` that reach into day d: begun before `bound`, not ended
// before d (the analysis passes d + 2, the correction d + 1).
void leavesAround(const std::vector<engine::LeaveRow>& all, Date d, Date bound, std::vector<engine::LeaveRow>& out);

// The per-day step of the analysis run, the one way every job evaluates an
// employee-day (the analysis, the correction's recompute, explain): the day's
// date, its holiday flag (the day within a holiday's span), the leave rows
// that reach into it (begun before the day after next: a night shift reaches
// into the next day), then AnalyseDay. `day` comes from employeeDayOf and
// holds the employee's punches of a range that covers d and d + 1.
class AnalysisDayStep {
public:
    engine::DayOutcome run(engine::EmployeeDay& day, Date d, const ReferenceData& ref,
        const std::vector<engine::LeaveRow>& employeeLeaves, std::vector<engine::Issue>& log,
        engine::DayTrace* trace = nullptr);

    engine::DayRow row; // what to store after WriteRow
    engine::DayResult result; // the evaluation behind it
    const std::vector<engine::LeaveRow>& leaves() const { return m_leaves; } // the day's leave rows

private:
    engine::DayEvaluator m_evaluator;
    std::vector<engine::LeaveRow> m_leaves;
};

// The DAYREP rows of a job, appended through the bulk writer.
class DayRowWriter {
public:
    explicit DayRowWriter(data::Connection& db);
    void write(const std::string& employee, Date day, const std::string& month, const engine::DayRow& row);
    long long finish();

private:
    std::unique_ptr<data::BulkWriter> m_writer;
    long long m_rows = 0;
};

} // namespace horalog::jobs
