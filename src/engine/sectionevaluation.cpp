/*
 * Turns the in- and out-punches of one working section into the day's figures under a Rule. On an
 * ordinary day, EvaluateSection judges each side with EvaluatePunchSide, where absence steps come
 * before lateness or earliness. Otherwise that step clamps the punch to duty or books an extended
 * stay. EvaluateSection then books out - in - rest to the figure of the section's kind. Holiday
 * and rest sections share one clamping step and book overtime and unworked planned minutes
 * instead. Each step adds to the DayFigures passed in and names its reason in the trace, and the
 * clamping rewrites the punch minutes themselves.
 */
#include "sectionevaluation.h"
#include "tracesteps.h"

#include <algorithm>

namespace horalog::engine {

using detail::clampedTo;
using detail::figure;

namespace {

// What differs between the in side and the out side of a working section.
struct SideRules {
    // Member pointers let one routine serve both sides: kSides[0] reads the in side and kSides[1]
    // the out side.
    PunchRef WorkSection::*punch;
    PunchRef WorkSection::*other;
    bool Section::*required; // SECTIN / SECOUT
    bool Section::*counted; // SECLAT / SECLEA
    int DayFigures::*minutes; // late / early minutes
    int DayFigures::*count; // late / early events
    const char* name; // "in" / "out"
    const char* field; // DAYLAT / DAYEAR
    // The trace texts of the steps.
    const char* missing;
    const char* absenceH;
    const char* absenceF;
    const char* absenceD;
    const char* absenceC;
    const char* absenceActual;
    const char* fromB;
    const char* belowB;
    const char* actual;
    const char* nothing;
};

constexpr SideRules kSides[2] = {
    {&WorkSection::in, &WorkSection::out, &Section::needIn, &Section::countLate, &DayFigures::late,
        &DayFigures::lateCount, "in", "DAYLAT", "in-punch required and missing (also one absence event)",
        "late >= H: absence I", "late >= F: absence G", "late >= D: absence E", "late >= C: absence = late minutes",
        "late >= C, counted at actual length", "late >= B: actual late minutes", "A <= late < B: counted as B",
        "late >= A, counted at actual length", "nothing counted: the in-punch counts as on duty"},
    {&WorkSection::out, &WorkSection::in, &Section::needOut, &Section::countEarly, &DayFigures::early,
        &DayFigures::earlyCount, "out", "DAYEAR", "out-punch required and missing (also one absence event)",
        "early >= H: absence I", "early >= F: absence G", "early >= D: absence E",
        "early >= C: absence = early minutes", "early >= C, counted at actual length",
        "early >= B: actual early minutes", "A <= early < B: counted as B", "early >= A, counted at actual length",
        "nothing counted: the out-punch counts as off duty"},
};

// Absence from C minutes late (early) on: stepped (C, D/E, F/G, H/I) or at
// the actual length (RULREA). True when a step applied.
bool countAbsence(
    const SideRules& k, int minutes, const WorkSection& s, const Rule& r, DayFigures& f, int j, DayTrace* t)
{
    // Sections whose countAbsence is false never book absence from lateness or earliness.
    if (!s.countAbsence)
        return false;
    int add = minutes;
    const char* why = k.absenceActual;
    // Stepped: the first threshold met, checked in the order H, F, D, C, picks the amount. With C
    // 120, D 180, E 240 and higher F and H, 150 minutes add 150 and 200 minutes add 240.
    if (!r.actualAbsence) {
        if (minutes >= r.absenceH) {
            add = r.absenceI;
            why = k.absenceH;
        } else if (minutes >= r.absenceF) {
            add = r.absenceG;
            why = k.absenceF;
        } else if (minutes >= r.absenceD) {
            add = r.absenceE;
            why = k.absenceD;
        } else if (minutes >= r.absenceC) {
            why = k.absenceC;
        } else {
            return false;
        }
    } else if (minutes < r.absenceC) {
        return false;
    }
    // Each applied step is one absence event, whatever minutes it adds.
    f.absence += add;
    ++f.absenceCount;
    figure(t, j, "DAYABS", add, why);
    return true;
}

// Lateness (earliness) from A minutes on: stepped (B below B minutes, the
// actual minutes from B on) or at the actual length (RULRE2). One event when
// the punch is really late (early). True when a step applied.
bool countLateOrEarly(
    const SideRules& k, int minutes, const WorkSection& s, const Rule& r, DayFigures& f, int j, DayTrace* t)
{
    // Gated per section by SECLAT on the in side and SECLEA on the out side.
    if (!(s.*k.counted))
        return false;
    int add = minutes;
    const char* why = k.actual;
    // Stepped example with A 5 and B 15: 3 minutes add nothing, 8 minutes add 15, and 20 minutes
    // add 20.
    if (!r.actualLateness) {
        if (minutes >= r.valueB) {
            why = k.fromB;
        } else if (minutes >= r.graceA) {
            add = r.valueB;
            why = k.belowB;
        } else {
            return false;
        }
    } else if (minutes < r.graceA) {
        return false;
    }
    f.*k.minutes += add;
    // A reading of 0 or less passes only when A or B is 0 or less. It adds its minutes but is no
    // event.
    if (minutes > 0)
        ++(f.*k.count);
    figure(t, j, k.field, add, why);
    return true;
}

} // namespace

// Reads and may rewrite the minutes of the chosen side's punch. minutes is positive for a late
// in-punch or an early out-punch, and negative for an early arrival or a late leave.
void EvaluatePunchSide(WorkSection& s, PunchSide side, const Rule& r, DayFigures& f, int j, DayTrace* t)
{
    const bool in = side == PunchSide::In;
    const SideRules& k = kSides[in ? 0 : 1];
    int& punch = (s.*k.punch).minutes;
    const int other = (s.*k.other).minutes;
    const int duty = in ? s.onDuty : s.offDuty;
    // A missing punch books nothing but the missing-punch and absence events, and only when the
    // side is required. The punch stays 0.
    if (punch == 0) {
        if (s.*k.required) {
            ++f.missingPunches;
            ++f.absenceCount;
            figure(t, j, "DAYLEK", 1, k.missing);
        }
        return;
    }
    // Minutes late (in) or early (out); the counting rules need both punches.
    const int minutes = in ? punch - duty : duty - punch;
    // Absence is tried before lateness, so one side books at most one of the two. After either,
    // the punch keeps its read minutes. Without the other punch, no count applies.
    if (other != 0 && (countAbsence(k, minutes, s, r, f, j, t) || countLateOrEarly(k, minutes, s, r, f, j, t)))
        return;
    // Example: off duty 1020, RULPSJ 30, out-punch 1065 with an in-punch present. This books 45
    // minutes of extended stay and sets the out-punch to 1020. Otherwise an uncounted punch moves
    // to duty, except on a kind-2 section reading A minutes or more.
    if (!in && punch >= duty + r.overtimeMinimum && other != 0) {
        f.extendedStay += punch - duty;
        figure(t, j, "DAYYCJ", punch - duty, "stayed at least RULPSJ after off duty: the whole stay");
        punch = duty;
    } else if (s.kind != kKindOrdinary || minutes < 0 || minutes < r.graceA) {
        // A kind-2 section keeps a punch from A minutes inside it.
        punch = duty;
        clampedTo(t, j, k.name, duty, k.nothing);
    }
}

void EvaluateSection(WorkSection& s, const Rule& r, DayFigures& f, int j, DayTrace* t)
{
    EvaluatePunchSide(s, PunchSide::In, r, f, j, t);
    EvaluatePunchSide(s, PunchSide::Out, r, f, j, t);

    const int in = s.in.minutes, out = s.out.minutes;
    const int on = s.onDuty, off = s.offDuty;
    // Example: on duty 480, off duty 1020, rest 60. An attendance section missing a punch adds 480
    // absent minutes.
    if ((in == 0 || out == 0) && s.kind == kKindAttendance) {
        f.absence += off - on - s.rest;
        figure(t, j, "DAYABS", off - on - s.rest, "a punch is missing: planned minutes absent");
    }
    // Both punches read after clamping. With in 480, out 1020 and rest 60, the attendance section
    // books 480 worked minutes, or 540 with RULREC. Any other kind books 480 to its figure.
    if (in != 0 && out != 0 && out >= in) {
        const int span = out - in - s.rest;
        switch (s.kind) {
        case kKindAttendance: {
            const int w = r.restCountsAsWork ? out - in : span;
            f.worked += w;
            figure(t, j, "DAYWOR", w, r.restCountsAsWork ? "out - in (rest counts as work)" : "out - in - rest");
            break;
        }
        case kKindOrdinary:
            f.ordinaryOvertime += span;
            figure(t, j, "DAYCOM", span, "kind-2 section: out - in - rest");
            break;
        case kKindContinuous:
            f.continuousOvertime += span;
            figure(t, j, "DAYLBJ", span, "kind-3 section: out - in - rest");
            break;
        case kKindExtended:
            f.extendedKind4 += span;
            figure(t, j, "DAYYCJ", span, "kind-4 section: out - in - rest");
            break;
        case kKindOvernight:
            f.overnightOvertime += span;
            figure(t, j, "DAYKYJ", span, "kind-5 section: out - in - rest");
            break;
        default:
            break;
        }
    }
}

namespace {

// The in and out sides shared by holiday and rest sections.
void clampRestOrHoliday(WorkSection& s, const Rule& r, int earlyGrace, DayFigures& f, int j, DayTrace* t)
{
    // With A 5 and on duty 480, in-punches at 470 and 485 both become 480, and one at 486 stays.
    int& in = s.in.minutes;
    int& out = s.out.minutes;
    if (in != 0 && (in < s.onDuty || in - s.onDuty <= r.graceA)) {
        in = s.onDuty;
        clampedTo(t, j, "in", in, "before on duty or within A after it: on duty");
    }
    if (out != 0) {
        // Example: off duty 1020, RULYCJ 30. An out-punch at 1040 becomes 1020; one at 1055 with
        // an in-punch present books 35 minutes of extended stay and becomes 1020. With RULYCJ 0,
        // any out-punch from off duty on with an in-punch present is extended stay.
        if (out >= s.offDuty + r.restOnTimeLimit && in != 0) {
            f.extendedStay += out - s.offDuty;
            figure(t, j, "DAYYCJ", out - s.offDuty, "out-punch at least RULYCJ after off duty: the whole stay");
            out = s.offDuty;
        } else if ((out > s.offDuty && out - s.offDuty < r.restOnTimeLimit)
            || (out <= s.offDuty && s.offDuty - out <= earlyGrace)) {
            // earlyGrace is A for holiday sections and the caller's value for rest sections.
            out = s.offDuty;
            clampedTo(t, j, "out", out, "within the tolerance around off duty: off duty");
        }
    }
}

} // namespace

// Only attendance sections book anything here. Overtime is capped at the planned minutes less the
// rest.
void EvaluateHolidaySection(WorkSection& s, const Rule& r, DayFigures& f, int j, DayTrace* t)
{
    clampRestOrHoliday(s, r, r.graceA, f, j, t);
    const int in = s.in.minutes, out = s.out.minutes;
    const int planned = s.offDuty - s.onDuty;
    if (in != 0 && out != 0) {
        if (out >= in && s.kind == kKindAttendance) {
            // Example: planned 540, rest 60, in 480, out 900. The span of 420 books 360 minutes
            // holiday overtime and 480 - 420 = 60 minutes public rest.
            const int ot = out - in > planned ? planned - s.rest : out - in - s.rest;
            f.holidayOvertime += ot;
            figure(t, j, "DAYHOL", ot, "holiday section worked");
            if (out - in < planned) {
                const int rest = (planned - s.rest) - (out - in);
                f.publicRest += rest;
                figure(t, j, "DAYRES", rest, "holiday section: planned minutes not worked");
            }
        }
    } else if (s.kind == kKindAttendance) {
        f.publicRest += planned - s.rest;
        figure(t, j, "DAYRES", planned - s.rest, "holiday section without both punches: planned minutes");
    }
}

// An out-punch before the in-punch books nothing. The morning variant caps overtime at the planned
// minutes. The afternoon variant books the full span without subtracting the rest. The rest-day
// variant subtracts it.
void EvaluateRestSection(
    WorkSection& s, RestVariant variant, const Rule& r, int earlyGrace, DayFigures& f, int j, DayTrace* t)
{
    clampRestOrHoliday(s, r, earlyGrace, f, j, t);
    const int in = s.in.minutes, out = s.out.minutes;
    const int planned = s.offDuty - s.onDuty;
    if (in != 0 && out != 0) {
        if (out < in)
            return;
        const int span = out - in;
        // Example: planned 240, rest 0, RULPSJ 30. A span of 20 books 0 overtime and, on an
        // attendance section, 240 public rest. A span of 300 books 240 overtime and 0 public rest.
        if (variant == RestVariant::Morning) {
            int ot = 0;
            if (span >= r.overtimeMinimum)
                ot = std::min(span - s.rest, planned - s.rest);
            f.restDayOvertime += ot;
            figure(t, j, "DAYOVE", ot, "morning rest section: worked minutes, at most the planned ones");
            if (s.kind == kKindAttendance) {
                f.publicRest += (planned - s.rest) - ot;
                figure(t, j, "DAYRES", (planned - s.rest) - ot, "morning rest section: planned minus overtime");
            }
            return;
        }
        // A span beyond the planned minutes books planned - rest for every variant but the morning
        // one. A shorter span books overtime only from RULPSJ on.
        if (span > planned) {
            f.restDayOvertime += planned - s.rest;
            figure(t, j, "DAYOVE", planned - s.rest, "rest section worked beyond the planned minutes");
        } else if (span >= r.overtimeMinimum) {
            const int ot = variant == RestVariant::Afternoon ? span : span - s.rest;
            f.restDayOvertime += ot;
            figure(t, j, "DAYOVE", ot,
                variant == RestVariant::Afternoon ? "afternoon rest section: out - in"
                                                  : "rest day section: out - in - rest");
        }
        if (s.kind == kKindAttendance && span < planned) {
            f.publicRest += (planned - s.rest) - span;
            figure(t, j, "DAYRES", (planned - s.rest) - span, "rest section: planned minutes not worked");
        }
    } else if (s.kind == kKindAttendance) {
        // With a punch missing, the whole planned time less the rest counts as public rest.
        f.publicRest += planned - s.rest;
        figure(t, j, "DAYRES", planned - s.rest, "rest section without both punches: planned minutes");
    }
}

} // namespace horalog::engine
