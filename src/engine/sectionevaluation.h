#pragma once
// Evaluating one working section once its punches are assigned: late, early,
// absent, worked and overtime minutes into the day accumulators.
//
//   EvaluatePunchSide       the in side or the out side of a working section
//   EvaluateSection         a working section: both sides, missing punches, worked time, overtime kinds
//   EvaluateHolidaySection  a holiday section (holiday, or an Lv15 registration)
//   EvaluateRestSection     a rest section (weekly rest day, or an Lv14 registration)

#include "dayfigures.h"
#include "rule.h"
#include "shiftwork.h"

namespace horalog::engine {

class DayTrace;

enum class PunchSide : unsigned char {
    In, // lateness: minutes after on duty, SECLAT
    Out, // earliness: minutes before off duty, SECLEA
};

// One side of a working section; the two sides are mirror images. A missing
// required punch counts one missing punch and one absence event. A present
// punch, when the other one is present too, is tried against the stepped or
// actual absence (C to I, SECABS) and then the stepped or actual lateness or
// earliness (A, B); the first step that applies ends the side. When none
// applies the punch counts as on (off) duty, except on a kind-2 section far
// enough inside it; on the out side a stay of at least RULPSJ after off duty
// is extended overtime first. Call the in side before the out side.
void EvaluatePunchSide(
    WorkSection& s, PunchSide side, const Rule& rule, DayFigures& f, int index = 0, DayTrace* trace = nullptr);

void EvaluateSection(WorkSection& s, const Rule& rule, DayFigures& f, int index = 0, DayTrace* trace = nullptr);
void EvaluateHolidaySection(WorkSection& s, const Rule& rule, DayFigures& f, int index = 0, DayTrace* trace = nullptr);
enum class RestVariant { Morning, Afternoon, WholeDay };
// earlyGrace: RULEA1 in the analysis, RULLA1 in the correction.
void EvaluateRestSection(WorkSection& s, RestVariant variant, const Rule& rule, int earlyGrace, DayFigures& f,
    int index = 0, DayTrace* trace = nullptr);

} // namespace horalog::engine
