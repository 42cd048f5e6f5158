#include "dayevaluator.h"
#include "text.h"

#include <algorithm>
#include <cstdio>

namespace horalog::engine {

namespace {

inline void trace(DayTrace* t, const TraceEvent& e)
{
    if (t)
        t->add(e);
}

inline void figure(DayTrace* t, int section, const char* field, int value, const char* why)
{
    if (t)
        t->add({TraceKind::Figure, section, 0, value, 0, field, why});
}

inline void clampedTo(DayTrace* t, int section, const char* which, int minutes, const char* why)
{
    if (t)
        t->add({TraceKind::Clamped, section, minutes, 0, 0, which, why});
}

// Minutes of a punch time, -1 when it is not a time of day. The stored
// "hh:mm" is read directly; anything else goes through the general reader.
int punchMinutes(std::string_view text)
{
    if (text.size() == 5 && text[2] == ':') {
        const unsigned h1 = unsigned(text[0] - '0'), h2 = unsigned(text[1] - '0');
        const unsigned m1 = unsigned(text[3] - '0'), m2 = unsigned(text[4] - '0');
        if (h1 <= 9 && h2 <= 9 && m1 <= 5 && m2 <= 9) {
            const int h = int(h1 * 10 + h2);
            return h < 24 ? h * 60 + int(m1 * 10 + m2) : -1;
        }
    }
    const auto minutes = parseHhmm(trimmed(text));
    return minutes && *minutes < 1440 ? *minutes : -1;
}

// Rule values far outside any day keep the arithmetic in range; no real
// threshold comes near them.
constexpr int kRuleLimit = 1'000'000;
int bounded(int v)
{
    return std::clamp(v, -kRuleLimit, kRuleLimit);
}

Rule boundedRule(const Rule& r)
{
    Rule b = r;
    for (int* v : {&b.repeatLimit, &b.overtimeMinimum, &b.restOnTimeLimit, &b.graceA, &b.valueB, &b.absenceC,
             &b.absenceD, &b.absenceE, &b.absenceF, &b.absenceG, &b.absenceH, &b.absenceI, &b.ordinaryRaiseFrom,
             &b.ordinaryRaiseTo, &b.restEarlyGrace})
        *v = bounded(*v);
    return b;
}

void addMiddle(
    WorkSection& s, const DayPunch& p, int prev, bool hasPrev, int repeatLimit, int cap, int sectionIndex, DayTrace* t)
{
    // Repeat rule: a punch too close after the previous one read is the same punch again.
    const bool taken = s.middleCount == 0 || !hasPrev || p.minutes > prev + repeatLimit || p.minutes < prev;
    if (!taken) {
        trace(t, {TraceKind::PunchRepeat, sectionIndex, p.minutes, 0, 0, "", "within RULREP of the previous punch"});
        return;
    }
    if (s.middleCount >= cap)
        return;
    s.middle[s.middleCount++] = {p.minutes, p.index};
    trace(t, {TraceKind::PunchMiddle, sectionIndex, p.minutes, 0, 0, "", "between on and off duty"});
}

void takeFirstMiddle(WorkSection& s, PunchRef& into)
{
    into = s.middle[0];
    for (int k = 1; k < s.middleCount; ++k)
        s.middle[k - 1] = s.middle[k];
    --s.middleCount;
}

} // namespace

void AssignPunchesOneSection(ShiftWork& work, std::span<const DayPunch> punches, int rep, DayTrace* t)
{
    if (work.sections.empty())
        return;
    WorkSection& s = work.sections[0];
    int prev = 0;
    bool hasPrev = false;
    for (const DayPunch& p : punches) {
        if (s.begin <= p.minutes && p.minutes <= s.onDuty) {
            if (!s.in.hasPunch()) {
                s.in = {p.minutes, p.index};
                trace(t, {TraceKind::PunchIn, 0, p.minutes, 0, 0, "in", "first punch in the window before on duty"});
            }
        } else if (s.offDuty <= p.minutes && p.minutes <= s.end) {
            if (!s.out.hasPunch()) {
                s.out = {p.minutes, p.index};
                trace(t, {TraceKind::PunchOut, 0, p.minutes, 0, 0, "out", "first punch in the window after off duty"});
            }
        } else if (s.onDuty < p.minutes && p.minutes < s.offDuty) {
            addMiddle(s, p, prev, hasPrev, rep, kMiddleMax, 0, t);
        }
        prev = p.minutes;
        hasPrev = true;
    }
    if (!s.in.hasPunch() && s.middleCount > 0) {
        takeFirstMiddle(s, s.in);
        trace(t, {TraceKind::MiddleToIn, 0, s.in.minutes, 0, 0, "in", "no in-punch: first middle punch"});
    }
}

void AssignPunchesSeveralSections(ShiftWork& work, std::span<const DayPunch> punches, int rep, DayTrace* t)
{
    auto& secs = work.sections;
    const int n = static_cast<int>(secs.size());
    for (int i = 0; i < n; ++i) {
        WorkSection& cur = secs[i];
        const bool last = i == n - 1;
        WorkSection* next = last ? nullptr : &secs[i + 1];
        // The middle of the gap between this section's off duty and the next one's on duty.
        const int gap = last ? 0 : cur.offDuty + (next->onDuty - cur.offDuty) / 2;
        std::array<PunchRef, 4> slot{};
        int prev = 0;
        bool hasPrev = false;
        for (const DayPunch& p : punches) {
            const int m = p.minutes;
            if (i == 0) {
                if (cur.begin <= m && m <= cur.onDuty) {
                    if (!cur.in.hasPunch()) {
                        cur.in = {m, p.index};
                        trace(t, {TraceKind::PunchIn, 0, m, 0, 0, "in", "first punch in the window before on duty"});
                    }
                } else if (cur.onDuty < m && m < cur.offDuty) {
                    addMiddle(cur, p, prev, hasPrev, rep, kMiddleMaxSeveral, 0, t);
                }
            }
            if (!last) {
                if (next->onDuty < m && m < next->offDuty)
                    addMiddle(*next, p, prev, hasPrev, rep, kMiddleMaxSeveral, i + 1, t);
                if (cur.offDuty <= m && m <= gap) {
                    if (!slot[0].hasPunch()) {
                        slot[0] = {m, p.index};
                        trace(t,
                            {TraceKind::PunchSlot, i, m, 0, 0, "",
                                "first punch between off duty and the gap's middle"});
                    } else if (!slot[1].hasPunch() && m > slot[0].minutes + rep) {
                        slot[1] = {m, p.index};
                        trace(t,
                            {TraceKind::PunchSlot, i, m, 1, 0, "",
                                "later punch before the gap's middle, not a repeat"});
                    }
                }
                if (gap < m && m <= next->onDuty) {
                    if (!slot[2].hasPunch()) {
                        if ((!slot[0].hasPunch() || m > slot[0].minutes + rep)
                            && (!slot[1].hasPunch() || m > slot[1].minutes + rep)) {
                            slot[2] = {m, p.index};
                            trace(t,
                                {TraceKind::PunchSlot, i, m, 2, 0, "", "punch after the gap's middle, not a repeat"});
                        }
                    } else if (!slot[3].hasPunch() && m > slot[2].minutes + rep) {
                        slot[3] = {m, p.index};
                        trace(t, {TraceKind::PunchSlot, i, m, 3, 0, "", "further punch after the gap's middle"});
                    }
                }
            } else if (cur.offDuty <= m && m <= cur.end && !cur.out.hasPunch()) {
                cur.out = {m, p.index};
                trace(t,
                    {TraceKind::PunchOut, i, m, 0, 0, "out",
                        "first punch in the last section's window after off duty"});
            }
            prev = m;
            hasPrev = true;
        }
        if (last)
            break;
        if (slot[0].hasPunch()) {
            cur.out = slot[0];
            trace(t, {TraceKind::SlotToOut, i, slot[0].minutes, 0, 0, "out", "slot 0"});
        } else if (slot[3].hasPunch()) {
            cur.out = slot[2];
            slot[2] = slot[3];
            slot[3] = {};
            trace(t,
                {TraceKind::SlotToOut, i, cur.out.minutes, 2, 0, "out",
                    "slot 0 empty, two punches after the gap's middle"});
        }
        if (slot[2].hasPunch()) {
            next->in = slot[2];
            trace(t, {TraceKind::SlotToIn, i + 1, slot[2].minutes, 2, 0, "in", "slot 2"});
        } else if (slot[1].hasPunch()) {
            next->in = slot[1];
            trace(t, {TraceKind::SlotToIn, i + 1, slot[1].minutes, 1, 0, "in", "slot 1"});
        }
        if (!cur.needOut && next->needIn && cur.out.hasPunch() && !next->in.hasPunch()) {
            next->in = cur.out;
            cur.out = {};
            trace(t,
                {TraceKind::MovedToNextIn, i, next->in.minutes, 0, 0, "",
                    "no out-punch required here, in-punch required next"});
        } else if (cur.needOut && !next->needIn && !cur.out.hasPunch() && next->in.hasPunch()) {
            cur.out = next->in;
            next->in = {};
            trace(t,
                {TraceKind::MovedToPrevOut, i, cur.out.minutes, 0, 0, "",
                    "out-punch required here, no in-punch required next"});
        }
    }
}

// ---- ShiftWork, figures, result -----------------------------------------------

void ShiftWork::load(const Shift& s)
{
    shift = &s;
    sections.clear();
    sections.reserve(s.sections.size() + kDayLeaveMax + 1);
    for (const Section& sec : s.sections) {
        WorkSection w;
        static_cast<Section&>(w) = sec;
        w.rest = 0;
        sections.push_back(w);
    }
    restStart = {};
    hasRestStart = {};
    storedRest = {};
    lv12 = lv14 = lv15 = false;
    leaveMinutes = {};
}

int DayFigures::leaveTotal() const
{
    int sum = 0;
    for (int v : leave)
        sum += v;
    return sum;
}

bool DayResult::hasPunchText() const
{
    for (const std::string& t : punchTexts)
        if (!t.empty())
            return true;
    return false;
}

void DayResult::clear()
{
    failed = false;
    evaluated = false;
    shiftCode.clear();
    for (std::string& t : punchTexts)
        t.clear();
    figures = {};
    shouldAttend = 0;
    clapsj = 0;
    issues.clear();
}

// ---- the steps --------------------------------------------------------------

void PlaceRests(ShiftWork& work, PlaceRestsHalf half, EvaluationMode mode, DayTrace* t)
{
    if (!work.shift)
        return;
    if (half == PlaceRestsHalf::Starts) {
        const auto& stored = work.shift->sections;
        for (int k = 0; k < kRestStarts && k < static_cast<int>(stored.size()); ++k) {
            const Section& s = stored[k];
            work.storedRest[k] = s.rest;
            work.hasRestStart[k] = s.rest != 0 && s.onDuty < s.offDuty;
            // The rest lies in the middle of its section.
            if (work.hasRestStart[k])
                work.restStart[k] = s.onDuty + (s.offDuty - s.onDuty - s.rest) / 2;
        }
        return;
    }
    // A shift of four or more sections has no rests (the correction places
    // them whatever the count).
    const bool place = mode == EvaluationMode::Correction || work.sections.size() <= 3;
    for (int j = 0; j < static_cast<int>(work.sections.size()); ++j) {
        WorkSection& s = work.sections[j];
        s.rest = 0;
        if (!place)
            continue;
        for (int k = 0; k < kRestStarts; ++k) {
            if (work.hasRestStart[k] && s.onDuty <= work.restStart[k] && work.restStart[k] <= s.offDuty) {
                s.rest = work.storedRest[k];
                trace(
                    t, {TraceKind::RestPlaced, j, work.restStart[k], s.rest, k, "", "rest start lies in this section"});
                break;
            }
        }
    }
}

void AssignPunches(ShiftWork& work, std::span<const DayPunch> punches, int repeatLimit, DayTrace* t)
{
    if (work.sections.empty())
        return;
    if (work.sections.size() == 1)
        AssignPunchesOneSection(work, punches, repeatLimit, t);
    else
        AssignPunchesSeveralSections(work, punches, repeatLimit, t);
}

void FillFromMiddle(ShiftWork& work, DayTrace* t)
{
    for (int j = 0; j < static_cast<int>(work.sections.size()); ++j) {
        WorkSection& s = work.sections[j];
        if (!s.in.hasPunch() && !s.out.hasPunch() && s.middleCount == 1) {
            const PunchRef m = s.middle[0];
            s.middleCount = 0;
            if (m.minutes <= s.onDuty + (s.offDuty - s.onDuty) / 2) {
                s.in = m;
                trace(t, {TraceKind::MiddleToIn, j, m.minutes, 0, 0, "in", "single middle punch in the first half"});
            } else {
                s.out = m;
                trace(t, {TraceKind::MiddleToOut, j, m.minutes, 0, 0, "out", "single middle punch in the second half"});
            }
            continue;
        }
        if (!s.in.hasPunch() && s.middleCount > 0) {
            takeFirstMiddle(s, s.in);
            trace(t, {TraceKind::MiddleToIn, j, s.in.minutes, 0, 0, "in", "no in-punch: first middle punch"});
        }
        if (!s.out.hasPunch() && s.middleCount > 0) {
            s.out = s.middle[--s.middleCount];
            trace(t, {TraceKind::MiddleToOut, j, s.out.minutes, 0, 0, "out", "no out-punch: last middle punch"});
        }
    }
}

void ApplyPunchRequirements(WorkSection& s, int j, DayTrace* t)
{
    // Only the minutes are set here; a punch text stays with its punch.
    PunchRef& in = s.in;
    PunchRef& out = s.out;
    if (s.needIn && !s.needOut) {
        if (out.minutes == 0) {
            out.minutes = s.offDuty;
            trace(t, {TraceKind::RequirementSet, j, out.minutes, 0, 0, "out", "out-punch not required: off duty"});
        }
    } else if (!s.needIn && s.needOut) {
        if (in.minutes != 0 && in.minutes > s.onDuty && out.minutes == 0) {
            out = in;
            in = {s.onDuty, -1};
            trace(t,
                {TraceKind::RequirementSet, j, out.minutes, 0, 0, "out",
                    "in-punch not required: the punch after on duty is the out-punch, in = on duty"});
        } else if (in.minutes == 0) {
            in.minutes = s.onDuty;
            trace(t, {TraceKind::RequirementSet, j, in.minutes, 0, 0, "in", "in-punch not required: on duty"});
        }
    } else if (!s.needIn && !s.needOut) {
        const int mid = s.onDuty + (s.offDuty - s.onDuty) / 2;
        if (in.minutes != 0 && out.minutes == 0) {
            if (in.minutes >= mid) {
                out = in;
                in = {s.onDuty, -1};
                trace(t,
                    {TraceKind::RequirementSet, j, out.minutes, 0, 0, "out",
                        "no punch required: a punch in the second half is the out-punch"});
            } else {
                out.minutes = s.offDuty;
                trace(t, {TraceKind::RequirementSet, j, out.minutes, 0, 0, "out", "no punch required: off duty"});
            }
        } else if (in.minutes == 0 && out.minutes != 0) {
            in.minutes = s.onDuty;
            trace(t, {TraceKind::RequirementSet, j, in.minutes, 0, 0, "in", "no punch required: on duty"});
        } else if (in.minutes == 0 && out.minutes == 0) {
            in.minutes = s.onDuty;
            out.minutes = s.offDuty;
            trace(t, {TraceKind::RequirementSet, j, in.minutes, 0, 0, "in", "no punch required: on and off duty"});
        }
    }
}

void EvaluateSection(WorkSection& s, const Rule& r, DayFigures& f, int j, DayTrace* t)
{
    int& in = s.in.minutes;
    int& out = s.out.minutes;
    const int on = s.onDuty, off = s.offDuty;

    // In side.
    if (in == 0) {
        if (s.needIn) {
            ++f.missingPunches;
            ++f.absenceCount;
            figure(t, j, "DAYLEK", 1, "in-punch required and missing (also one absence event)");
        }
    } else {
        const int late = in - on;
        bool done = false;
        if (out != 0) {
            if (!r.actualAbsence && s.countAbsence) {
                int add = 0;
                const char* why = "";
                if (late >= r.absenceH) {
                    add = r.absenceI;
                    why = "late >= H: absence I";
                    done = true;
                } else if (late >= r.absenceF) {
                    add = r.absenceG;
                    why = "late >= F: absence G";
                    done = true;
                } else if (late >= r.absenceD) {
                    add = r.absenceE;
                    why = "late >= D: absence E";
                    done = true;
                } else if (late >= r.absenceC) {
                    add = late;
                    why = "late >= C: absence = late minutes";
                    done = true;
                }
                if (done) {
                    f.absence += add;
                    ++f.absenceCount;
                    figure(t, j, "DAYABS", add, why);
                }
            } else if (r.actualAbsence && s.countAbsence && late >= r.absenceC) {
                f.absence += late;
                ++f.absenceCount;
                done = true;
                figure(t, j, "DAYABS", late, "late >= C, counted at actual length");
            }
            if (!done && !r.actualLateness && s.countLate) {
                if (late >= r.valueB) {
                    f.late += late;
                    done = true;
                    figure(t, j, "DAYLAT", late, "late >= B: actual late minutes");
                } else if (late >= r.graceA) {
                    f.late += r.valueB;
                    done = true;
                    figure(t, j, "DAYLAT", r.valueB, "A <= late < B: counted as B");
                }
                if (done && late > 0)
                    ++f.lateCount;
            } else if (!done && r.actualLateness && s.countLate && late >= r.graceA) {
                f.late += late;
                done = true;
                if (late > 0)
                    ++f.lateCount;
                figure(t, j, "DAYLAT", late, "late >= A, counted at actual length");
            }
        }
        if (!done) {
            if (s.kind != kKindOrdinary || in < on || late < r.graceA) {
                in = on;
                clampedTo(t, j, "in", on, "nothing counted: the in-punch counts as on duty");
            }
        }
    }

    // Out side, the mirror image.
    if (out == 0) {
        if (s.needOut) {
            ++f.missingPunches;
            ++f.absenceCount;
            figure(t, j, "DAYLEK", 1, "out-punch required and missing (also one absence event)");
        }
    } else {
        const int early = off - out;
        bool done = false;
        if (in != 0) {
            if (!r.actualAbsence && s.countAbsence) {
                int add = 0;
                const char* why = "";
                if (early >= r.absenceH) {
                    add = r.absenceI;
                    why = "early >= H: absence I";
                    done = true;
                } else if (early >= r.absenceF) {
                    add = r.absenceG;
                    why = "early >= F: absence G";
                    done = true;
                } else if (early >= r.absenceD) {
                    add = r.absenceE;
                    why = "early >= D: absence E";
                    done = true;
                } else if (early >= r.absenceC) {
                    add = early;
                    why = "early >= C: absence = early minutes";
                    done = true;
                }
                if (done) {
                    f.absence += add;
                    ++f.absenceCount;
                    figure(t, j, "DAYABS", add, why);
                }
            } else if (r.actualAbsence && s.countAbsence && early >= r.absenceC) {
                f.absence += early;
                ++f.absenceCount;
                done = true;
                figure(t, j, "DAYABS", early, "early >= C, counted at actual length");
            }
            if (!done && !r.actualLateness && s.countEarly) {
                if (early >= r.valueB) {
                    f.early += early;
                    done = true;
                    figure(t, j, "DAYEAR", early, "early >= B: actual early minutes");
                } else if (early >= r.graceA) {
                    f.early += r.valueB;
                    done = true;
                    figure(t, j, "DAYEAR", r.valueB, "A <= early < B: counted as B");
                }
                if (done && early > 0)
                    ++f.earlyCount;
            } else if (!done && r.actualLateness && s.countEarly && early >= r.graceA) {
                f.early += early;
                done = true;
                if (early > 0)
                    ++f.earlyCount;
                figure(t, j, "DAYEAR", early, "early >= A, counted at actual length");
            }
        }
        if (!done) {
            if (out >= off + r.overtimeMinimum && in != 0) {
                f.extendedStay += out - off;
                figure(t, j, "DAYYCJ", out - off, "stayed at least RULPSJ after off duty: the whole stay");
                out = off;
            } else if (s.kind != kKindOrdinary || out > off || off - out < r.graceA) {
                out = off;
                clampedTo(t, j, "out", off, "nothing counted: the out-punch counts as off duty");
            }
        }
    }

    // A missing punch makes the planned time absent.
    if ((in == 0 || out == 0) && s.kind == kKindAttendance) {
        f.absence += off - on - s.rest;
        figure(t, j, "DAYABS", off - on - s.rest, "a punch is missing: planned minutes absent");
    }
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
    int& in = s.in.minutes;
    int& out = s.out.minutes;
    if (in != 0 && (in < s.onDuty || in - s.onDuty <= r.graceA)) {
        in = s.onDuty;
        clampedTo(t, j, "in", in, "before on duty or within A after it: on duty");
    }
    if (out != 0) {
        if (out >= s.offDuty + r.restOnTimeLimit && in != 0) {
            f.extendedStay += out - s.offDuty;
            figure(t, j, "DAYYCJ", out - s.offDuty, "out-punch at least RULYCJ after off duty: the whole stay");
            out = s.offDuty;
        } else if ((out > s.offDuty && out - s.offDuty < r.restOnTimeLimit)
            || (out <= s.offDuty && s.offDuty - out <= earlyGrace)) {
            out = s.offDuty;
            clampedTo(t, j, "out", out, "within the tolerance around off duty: off duty");
        }
    }
}

} // namespace

void EvaluateHolidaySection(WorkSection& s, const Rule& r, DayFigures& f, int j, DayTrace* t)
{
    clampRestOrHoliday(s, r, r.graceA, f, j, t);
    const int in = s.in.minutes, out = s.out.minutes;
    const int planned = s.offDuty - s.onDuty;
    if (in != 0 && out != 0) {
        if (out >= in && s.kind == kKindAttendance) {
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
        f.publicRest += planned - s.rest;
        figure(t, j, "DAYRES", planned - s.rest, "rest section without both punches: planned minutes");
    }
}

bool CommitShift(const DayFigures& c, const DayFigures* kept, EvaluationMode mode)
{
    if (!kept)
        return true;
    auto credited = [mode](const DayFigures& f) {
        int sum = f.worked + f.publicRest + f.leaveTotal() + f.ordinaryOvertime + f.restDayOvertime + f.holidayOvertime
            + f.extendedStay;
        if (mode == EvaluationMode::Analysis)
            sum += f.extendedKind4 + f.continuousOvertime + f.overnightOvertime;
        return sum;
    };
    auto penalties = [](const DayFigures& f) { return f.late + f.early + f.absence; };
    const int cc = credited(c), kc = credited(*kept);
    const int cp = penalties(c), kp = penalties(*kept);
    if (cc - cp > kc - kp)
        return true;
    return cc - cp == kc - kp && cc - c.extendedStay == kc - kept->extendedStay && cp < kp;
}

int shouldAttendMinutes(const Shift& shift, bool restCountsAsWork)
{
    int sum = 0;
    for (const Section& s : shift.sections)
        if (s.kind == kKindAttendance && !s.restEmpty)
            sum += restCountsAsWork ? s.offDuty - s.onDuty : s.offDuty - s.onDuty - s.rest;
    return sum;
}

// ---- EvaluateDay --------------------------------------------------------------

void DayEvaluator::EvaluateDay(const DayInput& in, DayResult& out, DayTrace* t)
{
    out.clear();
    if (t)
        t->clear();
    if (!in.date.valid() || !in.shifts || !in.rule) {
        out.failed = true;
        out.issues.push_back({IssueCode::InvalidDate, Severity::Error, "no day, shift table or rule to evaluate"});
        return;
    }
    const Rule rule = boundedRule(*in.rule);
    const bool correction = in.mode == EvaluationMode::Correction;
    const int earlyGrace = correction ? rule.graceA : rule.restEarlyGrace;

    // The punches of D and D + 1 (D only for the correction), each read once.
    m_dayPunches.clear();
    {
        const Date d = in.date;
        auto it = std::lower_bound(
            in.punches.begin(), in.punches.end(), d, [](const Punch& p, Date day) { return p.date < day; });
        for (; it != in.punches.end(); ++it) {
            const int64_t offset = int64_t(it->date.days) - d.days;
            if (offset < 0)
                continue;
            if (offset > (correction ? 0 : 1))
                break;
            const int minutes = punchMinutes(it->time);
            if (minutes < 0)
                continue; // not "hh:mm": skipped
            m_dayPunches.push_back({minutes + int(offset) * 1440, minutes, int(it - in.punches.begin()), offset == 1});
        }
    }
    if (correction)
        buildDayLeaveListFromRows(in.leaves, in.date, m_correctionLeaves);
    m_leaveTable.clear();

    DayFigures kept;
    const Shift* keptShift = nullptr;
    std::string_view keptCode;
    std::array<int, 6> keptPunch{};

    const std::string_view text = in.shiftText;
    for (size_t pos = 0; pos < text.size(); pos += 3) {
        const std::string_view chunk = text.substr(pos, 3);
        const std::string_view codeText = trimmed(chunk);
        int code = codeText.empty() ? -1 : 0;
        for (char c : codeText) {
            if (c < '0' || c > '9') {
                code = -1;
                break;
            }
            code = code * 10 + (c - '0');
        }
        if (code < 0) {
            out.issues.push_back({IssueCode::InvalidShiftCode, Severity::Warning,
                "shift code \"" + std::string(chunk) + "\" is not a number; skipped"});
            if (t)
                t->add({TraceKind::ShiftSkipped, -1, 0, 0, 0, "", "not a shift code"});
            continue;
        }
        if (in.shifts->isUnusable(code)) {
            out.clear();
            out.failed = true;
            out.issues.push_back({IssueCode::UnusableShift, Severity::Error,
                "shift " + std::string(chunk) + " has an unreadable CLATIM"});
            return;
        }
        const Shift* shift = in.shifts->find(code);
        if (!shift) {
            out.issues.push_back({IssueCode::UnknownShiftCode, Severity::Warning,
                "shift " + std::string(chunk) + " is not defined; skipped"});
            if (t) {
                t->beginCode(std::string(chunk));
                t->add({TraceKind::ShiftSkipped, -1, 0, 0, 0, "", "no such shift"});
            }
            continue;
        }
        if (t) {
            t->beginCode(std::string(chunk));
            t->add({TraceKind::ShiftCode, -1, 0, static_cast<int>(shift->sections.size()), 0, "", ""});
        }

        // 1-3: sections, rest starts, leaves, rests.
        m_work.load(*shift);
        PlaceRests(m_work, PlaceRestsHalf::Starts, in.mode, t);
        if (correction) {
            m_leaves = m_correctionLeaves;
        } else {
            m_leaves.clear();
            if (!shift->sections.empty() && !in.leaves.empty()) {
                LoadDayLeaves(*shift, in.leaves, in.date, m_leaveTable);
                buildDayLeaveList(m_leaveTable, m_leaves);
            }
        }
        if (t)
            for (const DayLeave& l : m_leaves.entries())
                t->add({TraceKind::LeaveListed, -1, l.begin, l.type, l.end, "", ""});
        m_work.lv12 = m_leaves.lv12;
        CutLeaves(m_work, m_leaves, t);
        ApplyOvertimeRegistrations(m_work, m_leaves, t);
        PlaceRests(m_work, PlaceRestsHalf::Rests, in.mode, t);

        // 4: punches.
        m_read.clear();
        for (const ReadPunch& p : m_dayPunches) {
            if (p.nextDay && p.plain > shift->lastEndRaw)
                break;
            m_read.push_back({p.minutes, p.index});
        }
        AssignPunches(m_work, m_read, rule.repeatLimit, t);
        FillFromMiddle(m_work, t);

        // 5: sections.
        DayFigures f;
        const RestDayFlags rest = RestFlags(in.restPattern, in.date, m_work.lv12);
        if (t && rest.any())
            t->add({TraceKind::RestFlag, -1, 0,
                (rest.morning ? 1 : 0) | (rest.afternoon ? 2 : 0) | (rest.wholeDay ? 4 : 0), 0, "", ""});
        const int n = static_cast<int>(m_work.sections.size());
        for (int j = 0; j < n; ++j) {
            WorkSection& s = m_work.sections[j];
            ApplyPunchRequirements(s, j, t);
            if (in.holiday || m_work.lv15) {
                if (t)
                    t->add({TraceKind::SectionRule, j, 0, 0, 0, "",
                        in.holiday ? "holiday section" : "holiday section (Lv15)"});
                EvaluateHolidaySection(s, rule, f, j, t);
            } else if (rest.morning && j == 0) {
                if (t)
                    t->add({TraceKind::SectionRule, j, 0, 0, 0, "", "rest section, morning"});
                EvaluateRestSection(s, RestVariant::Morning, rule, earlyGrace, f, j, t);
            } else if (rest.afternoon && (j != 0 || n == 1)) {
                if (t)
                    t->add({TraceKind::SectionRule, j, 0, 0, 0, "", "rest section, afternoon"});
                EvaluateRestSection(s, RestVariant::Afternoon, rule, earlyGrace, f, j, t);
            } else if (rest.wholeDay || m_work.lv14) {
                if (t)
                    t->add({TraceKind::SectionRule, j, 0, 0, 0, "",
                        rest.wholeDay ? "rest section, whole day" : "rest section (Lv14)"});
                EvaluateRestSection(s, RestVariant::WholeDay, rule, earlyGrace, f, j, t);
            } else {
                if (t)
                    t->add({TraceKind::SectionRule, j, 0, 0, 0, "", "working section"});
                EvaluateSection(s, rule, f, j, t);
            }
        }
        // 6: leave minutes.
        for (int k = 0; k < kLeaveTypes; ++k) {
            f.leave[k] += m_work.leaveMinutes[k];
            if (t && m_work.leaveMinutes[k] != 0) {
                static const char* const kFields[kLeaveTypes] = {"DAYC01", "DAYC02", "DAYC03", "DAYC04", "DAYC05",
                    "DAYC06", "DAYC07", "DAYC08", "DAYC09", "DAYC10", "DAYC11"};
                figure(t, -1, kFields[k], m_work.leaveMinutes[k], "leave minutes");
            }
        }
        // 7: keep the better shift.
        const bool keep = CommitShift(f, keptShift ? &kept : nullptr, in.mode);
        if (t)
            t->add({keep ? TraceKind::Kept : TraceKind::NotKept, -1, 0, 0, 0, "", ""});
        if (keep) {
            kept = f;
            keptShift = shift;
            keptCode = chunk;
            for (int k = 0; k < 3; ++k) {
                const bool has = k < n;
                keptPunch[2 * k] = has ? m_work.sections[k].in.index : -1;
                keptPunch[2 * k + 1] = has ? m_work.sections[k].out.index : -1;
            }
        }
    }

    if (!keptShift)
        return;
    out.evaluated = true;
    out.shiftCode.assign(keptCode);
    out.figures = kept;
    out.shouldAttend = shouldAttendMinutes(*keptShift, rule.restCountsAsWork);
    out.clapsj = keptShift->clapsj;
    for (int k = 0; k < 6; ++k) {
        if (keptPunch[k] < 0)
            continue;
        const Punch& p = in.punches[keptPunch[k]];
        std::string& s = out.punchTexts[k];
        s.assign(trimmed(p.time));
        if (rule.withDeviceNumber) {
            s += '(';
            if (p.device == 0)
                s += '*';
            else
                s += std::to_string(p.device);
            s += ')';
        }
    }
}

void EvaluateDay(const DayInput& in, DayResult& out, DayTrace* trace)
{
    thread_local DayEvaluator evaluator;
    evaluator.EvaluateDay(in, out, trace);
}

} // namespace horalog::engine
