#pragma once
// The evaluation of one employee-day: which punch is each section's in- and
// out-punch, and the minutes worked, late, early, absent, on leave and of
// each overtime kind. Standard library only.
//
// How the jobs use it (once per employee-day, any number of days):
//
//     DayEvaluator evaluator;          // one per thread, reused: no allocation once warm
//     DayResult result;                // reused likewise
//     DayInput in;                     // views of data the job owns
//     in.date = d; in.shiftText = text; in.shifts = &shiftTable; in.rule = &rule;
//     in.punches = employeePunches; in.leaves = leaveRowsNearDay;
//     in.holiday = IsHoliday(holidays, d); in.restPattern = empres;
//     evaluator.EvaluateDay(in, result);            // or (in, result, &trace) to explain it
//     WriteDayRow(result, rule, statisticItems, row);  // statisticitems.h: the values to store
//
// The whole day-level procedure (shift text, "000" day, employment test) is
// AnalyseDay in dayplan.h. EvaluateDay never throws; a day that cannot be
// evaluated (a shift with an unreadable CLATIM) comes back with failed set and
// an Error issue, and no row should be written for it.
//
// EvaluateDay runs, for each code of the day's shift text, the steps of the
// evaluation in order; they are public functions under the system's own
// routine names so that each can be checked on its own:
//   1-3  PlaceRests (here), LoadDayLeaves, CutLeaves, ApplyOvertimeRegistrations (leave.h)
//   4    AssignPunches, FillFromMiddle (punchassignment.h)
//   5    ApplyPunchRequirements (punchassignment.h), then per section EvaluateSection
//        (its in and out sides are EvaluatePunchSide), EvaluateHolidaySection or
//        EvaluateRestSection (sectionevaluation.h)
//   6    the leave minutes; 7 CommitShift (here) keeps the better code.

#include "dayfigures.h"
#include "daytrace.h"
#include "evaluationmode.h"
#include "holiday.h"
#include "leave.h"
#include "punch.h"
#include "punchassignment.h"
#include "rule.h"
#include "sectionevaluation.h"
#include "shift.h"
#include "shiftwork.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace horalog::engine {

struct DayInput {
    Date date; // the day D
    std::string_view shiftText; // the day's shift codes run together ("001", "001002"); not "000"
    const ShiftTable* shifts = nullptr;
    const Rule* rule = nullptr;
    std::span<const Punch> punches; // the employee's punches ordered by date and time; any range
                                    // around D (only D and D + 1 are read)
    std::span<const LeaveRow> leaves; // the employee's leave rows around D, any order (taken in
                                      // leave order: begin, then key; see leaveRowBefore)
    bool holiday = false; // IsHoliday(holidays, D, mode)
    std::string_view restPattern; // EMPRES
    EvaluationMode mode = EvaluationMode::Analysis;
};

struct DayResult {
    bool failed = false; // the day could not be evaluated (see issues); write no row
    bool scheduled = false; // the day has a shift text, whether or not its codes name shifts
    bool evaluated = false; // some shift code was evaluated and kept
    std::string shiftCode; // DAYCLA
    // DAYIN1, DAYOU1, DAYIN2, DAYOU2, DAYIN3, DAYOU3
    std::array<std::string, 6> punchTexts;
    DayFigures figures;
    int shouldAttend = 0; // should-attend minutes of the kept shift (DAYYCQ, DEFMET "0")
    int clapsj = 0; // the kept shift's CLAPSJ
    std::vector<Issue> issues;

    bool hasPunchText() const;
    void clear();
};

// ---- the steps -----------------------------------------------------------

enum class PlaceRestsHalf {
    Starts, // on the stored records: the rest starts of the first three sections
    Rests, // on the records as the leaves left them: each section's rest
};
void PlaceRests(
    ShiftWork& work, PlaceRestsHalf half, EvaluationMode mode = EvaluationMode::Analysis, DayTrace* trace = nullptr);

// True when the candidate shift's results are to be kept instead of `kept`
// (null: the day's first code).
bool CommitShift(const DayFigures& candidate, const DayFigures* kept, EvaluationMode mode);

// Should-attend minutes of a shift: its stored kind-1 sections with a rest field.
int shouldAttendMinutes(const Shift& shift, bool restCountsAsWork);

// ---- the evaluator -------------------------------------------------------

class DayEvaluator {
public:
    void EvaluateDay(const DayInput& in, DayResult& out, DayTrace* trace = nullptr);

private:
    // Steps 1 to 3 for one shift code: fresh sections, rest starts, the day's
    // leaves cut out, overtime registrations, rests placed.
    void prepareSections(const Shift& shift, const DayInput& in, DayTrace* trace);
    // The day's leave rows in leave order (a copy only when they are not).
    std::span<const LeaveRow> orderedLeaves(std::span<const LeaveRow> rows);

    ShiftWork m_work;
    std::vector<ReadPunch> m_dayPunches;
    std::vector<DayPunch> m_read;
    std::vector<LeaveRow> m_sortedLeaves;
    std::span<const LeaveRow> m_dayLeaves; // the day's leave rows in leave order
    DayLeaveTable m_leaveTable;
    DayLeaveList m_leaves;
    DayLeaveList m_correctionLeaves;
};

// Convenience: evaluates with a per-thread DayEvaluator.
void EvaluateDay(const DayInput& in, DayResult& out, DayTrace* trace = nullptr);

} // namespace horalog::engine
