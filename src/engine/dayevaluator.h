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
// The steps of the evaluation are public functions under the system's own
// routine names so that each can be checked on its own.

#include "daytrace.h"
#include "evaluationmode.h"
#include "holiday.h"
#include "leave.h"
#include "punch.h"
#include "rule.h"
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
    std::span<const LeaveRow> leaves; // the employee's leave rows around D
    bool holiday = false; // IsHoliday(holidays, D, mode)
    std::string_view restPattern; // EMPRES
    EvaluationMode mode = EvaluationMode::Analysis;
};

// The day accumulators, in minutes (counts where said).
struct DayFigures {
    int worked = 0; // DAYWOR: kind-1 sections
    int late = 0; // DAYLAT
    int lateCount = 0; // DAYLTI
    int early = 0; // DAYEAR
    int earlyCount = 0; // DAYETI
    int absence = 0; // DAYABS
    int absenceCount = 0; // DAYATI
    int missingPunches = 0; // DAYLEK
    int publicRest = 0; // DAYRES: unworked planned minutes on rest days and holidays
    int ordinaryOvertime = 0; // DAYCOM: kind-2 sections
    int restDayOvertime = 0; // DAYOVE
    int holidayOvertime = 0; // DAYHOL
    int extendedStay = 0; // DAYYCJ part: stays after off duty
    int extendedKind4 = 0; // DAYYCJ part: kind-4 sections
    int continuousOvertime = 0; // DAYLBJ: kind-3 sections ("连班")
    int overnightOvertime = 0; // DAYKYJ: kind-5 sections ("跨夜加班")
    std::array<int, kLeaveTypes> leave{}; // DAYC01..DAYC11

    int extendedOvertime() const { return extendedStay + extendedKind4; }
    int leaveTotal() const;
};

struct DayResult {
    bool failed = false; // the day could not be evaluated (see issues); write no row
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

// One-section or several-section form, by the working section count.
void AssignPunches(ShiftWork& work, std::span<const DayPunch> punches, int repeatLimit, DayTrace* trace = nullptr);
void AssignPunchesOneSection(
    ShiftWork& work, std::span<const DayPunch> punches, int repeatLimit, DayTrace* trace = nullptr);
void AssignPunchesSeveralSections(
    ShiftWork& work, std::span<const DayPunch> punches, int repeatLimit, DayTrace* trace = nullptr);
void FillFromMiddle(ShiftWork& work, DayTrace* trace = nullptr);
void ApplyPunchRequirements(WorkSection& s, int index = 0, DayTrace* trace = nullptr);

void EvaluateSection(WorkSection& s, const Rule& rule, DayFigures& f, int index = 0, DayTrace* trace = nullptr);
void EvaluateHolidaySection(WorkSection& s, const Rule& rule, DayFigures& f, int index = 0, DayTrace* trace = nullptr);
enum class RestVariant { Morning, Afternoon, WholeDay };
// earlyGrace: RULEA1 in the analysis, RULLA1 in the correction.
void EvaluateRestSection(WorkSection& s, RestVariant variant, const Rule& rule, int earlyGrace, DayFigures& f,
    int index = 0, DayTrace* trace = nullptr);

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
    struct ReadPunch {
        int minutes; // on the day's time line
        int plain; // clock minutes
        int index;
        bool nextDay;
    };
    ShiftWork m_work;
    std::vector<ReadPunch> m_dayPunches;
    std::vector<DayPunch> m_read;
    DayLeaveTable m_leaveTable;
    DayLeaveList m_leaves;
    DayLeaveList m_correctionLeaves;
};

// Convenience: evaluates with a per-thread DayEvaluator.
void EvaluateDay(const DayInput& in, DayResult& out, DayTrace* trace = nullptr);

} // namespace horalog::engine
