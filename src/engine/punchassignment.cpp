/*
 * Turns an employee's punches into the in- and out-punches of a shift's working sections. The
 * punches of D, and in the analysis also D + 1, are read once onto the day's time line. They are
 * then cut per shift at the shift's raw last end. AssignPunches gives each section the first punch
 * in its window before on duty and after off duty, and collects the punches inside it in its
 * middle list. Between two sections, four slots around the middle of the gap decide the out-punch
 * of one section and the in-punch of the next. FillFromMiddle and ApplyPunchRequirements then work
 * on the in, out and middle fields these steps leave in each WorkSection.
 */
#include "punchassignment.h"
#include "text.h"
#include "tracesteps.h"

#include <algorithm>

namespace horalog::engine {

using detail::trace;

namespace {

// Minutes of a punch time, -1 when it is not a time of day. The stored
// "hh:mm" is read directly; anything else goes through the general reader.
int punchMinutes(std::string_view text)
{
    // Fast path for the stored form. The unsigned subtraction turns any character below '0' into a
    // large value, so one comparison rejects non-digits on both sides. m1 <= 5 keeps the minutes
    // in 00..59. An hour of 24 or more gives -1 without trying the general reader. For example,
    // "08:30" gives 8 * 60 + 30 = 510.
    if (text.size() == 5 && text[2] == ':') {
        const unsigned h1 = unsigned(text[0] - '0'), h2 = unsigned(text[1] - '0');
        const unsigned m1 = unsigned(text[3] - '0'), m2 = unsigned(text[4] - '0');
        if (h1 <= 9 && h2 <= 9 && m1 <= 5 && m2 <= 9) {
            const int h = int(h1 * 10 + h2);
            return h < 24 ? h * 60 + int(m1 * 10 + m2) : -1;
        }
    }
    // Text that fails the digit checks, such as one with surrounding spaces, is trimmed and read
    // by parseHhmm. A result of 1440 or more is not a time of day and gives -1.
    const auto minutes = parseHhmm(trimmed(text));
    return minutes && *minutes < 1440 ? *minutes : -1;
}

// prev is the minute of the punch read just before p in the caller's loop, whatever window that
// punch fell in. hasPrev is false only for the first punch.
void addMiddle(
    WorkSection& s, const DayPunch& p, int prev, bool hasPrev, int repeatLimit, int cap, int sectionIndex, DayTrace* t)
{
    // Repeat rule: a punch too close after the previous one read is the same punch again.
    const bool taken = s.middleCount == 0 || !hasPrev || p.minutes > prev + repeatLimit || p.minutes < prev;
    // The first middle punch of a section is always taken, and so is a punch earlier than prev.
    // With RULREP 5 and prev 600, punches at 604 and 605 are repeats and 606 is taken.
    if (!taken) {
        trace(t, {TraceKind::PunchRepeat, sectionIndex, p.minutes, 0, 0, "", "within RULREP of the previous punch"});
        return;
    }
    // Once the list holds cap entries, further punches are dropped without a trace step. The
    // one-section form passes kMiddleMax; the several-section form passes kMiddleMaxSeveral.
    if (s.middleCount >= cap)
        return;
    s.middle[s.middleCount++] = {p.minutes, p.index};
    trace(t, {TraceKind::PunchMiddle, sectionIndex, p.minutes, 0, 0, "", "between on and off duty"});
}

// Removes the first middle entry and shifts the rest down by one. Callers check middleCount > 0
// first.
void takeFirstMiddle(WorkSection& s, PunchRef& into)
{
    into = s.middle[0];
    for (int k = 1; k < s.middleCount; ++k)
        s.middle[k - 1] = s.middle[k];
    --s.middleCount;
}

} // namespace

void readDayPunches(std::span<const Punch> punches, Date d, EvaluationMode mode, std::vector<ReadPunch>& out)
{
    // out is cleared so that a buffer can be reused from day to day.
    out.clear();
    // The correction reads only punches dated D; the analysis also reads D + 1.
    const int64_t lastOffset = mode == EvaluationMode::Correction ? 0 : 1;
    // Needs punches sorted by date. The search skips every punch dated before D.
    auto it
        = std::lower_bound(punches.begin(), punches.end(), d, [](const Punch& p, Date day) { return p.date < day; });
    for (; it != punches.end(); ++it) {
        const int64_t offset = int64_t(it->date.days) - d.days;
        if (offset < 0)
            continue;
        // Because the punches are sorted by date, every punch after the first one past the last
        // day read is later still.
        if (offset > lastOffset)
            break;
        const int minutes = punchMinutes(it->time);
        if (minutes < 0)
            continue; // not "hh:mm": skipped
        // For example, 01:30 on D + 1 gives minutes 90 + 1440 = 1530 and clock 90. index is the
        // punch's position in punches.
        out.push_back({minutes + int(offset) * 1440, minutes, int(it - punches.begin()), offset == 1});
    }
}

void punchesForShift(std::span<const ReadPunch> day, const Shift& shift, std::vector<DayPunch>& out)
{
    out.clear();
    for (const ReadPunch& p : day) {
        // Punches of D never stop the read. With a raw last end of 360 (06:00), a D + 1 punch at
        // 05:50 is kept, and the first one at 06:10 ends the list, whatever follows it.
        if (p.nextDay && p.clock > shift.lastEndRaw)
            break;
        out.push_back({p.minutes, p.index});
    }
}

void AssignPunchesOneSection(ShiftWork& work, std::span<const DayPunch> punches, int rep, DayTrace* t)
{
    if (work.sections.empty())
        return;
    WorkSection& s = work.sections[0];
    int prev = 0;
    bool hasPrev = false;
    for (const DayPunch& p : punches) {
        // Both windows include their ends: a punch exactly at on duty is an in-punch, and one
        // exactly at off duty is an out-punch. A later punch in a window that is already filled is
        // ignored. A punch outside the section's begin..end goes nowhere.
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
        // prev follows every punch, including ignored ones, so the repeat rule always measures
        // from the last punch read.
        prev = p.minutes;
        hasPrev = true;
    }
    if (!s.in.hasPunch() && s.middleCount > 0) {
        takeFirstMiddle(s, s.in);
        trace(t, {TraceKind::MiddleToIn, 0, s.in.minutes, 0, 0, "in", "no in-punch: first middle punch"});
    }
}

// Section i's pass reads the whole punch list. In that pass, only section 0 takes its own
// in-window and middle punches. Each later section gets its middle punches during the previous
// section's pass and its in-punch from that pass's slots. The last section reads only its out
// window.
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
        // Slots 0 and 1 hold punches from off duty up to the gap's middle; slots 2 and 3 hold
        // punches after it up to the next on duty.
        std::array<PunchRef, 4> slot{};
        // prev and hasPrev start afresh in each pass, and the middle lists of cur and next share
        // them.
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
                // Example: off duty 720, next on duty 780, so gap is 750; RULREP 5. Punches at
                // 722, 724, 745 and 770 fill slot 0 with 722, skip 724 as a repeat, put 745 in
                // slot 1 and 770 in slot 2. The result is out = 722 and next in = 770.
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
                        // A punch within RULREP of slot 0 or slot 1 leaves slot 2 empty, so a
                        // later punch can still take it.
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
        // With slot 0 empty and punches at 760 and 775 (gap 750, RULREP 5), 760 becomes the
        // out-punch and 775 moves to slot 2 for the next in-punch.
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
        // Runs after the slot choice, so one punch is moved between the two sides only when it is
        // the only punch covering the side that is required.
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

// Sections with no working section get no punches. Exactly one section takes the windowed form;
// two or more take the slot form.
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
        // A lone middle punch is split at the midpoint. With on duty 480 and off duty 1020 the
        // midpoint is 750, so 700 becomes the in-punch and 800 the out-punch.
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
        // The in side is served first. With two or more middle punches the first becomes the
        // in-punch and the last the out-punch; a single one left next to an existing in-punch
        // becomes the out-punch.
        if (!s.out.hasPunch() && s.middleCount > 0) {
            s.out = s.middle[--s.middleCount];
            trace(t, {TraceKind::MiddleToOut, j, s.out.minutes, 0, 0, "out", "no out-punch: last middle punch"});
        }
    }
}

// A minutes value of 0 counts as no punch here. A section that requires both punches is left
// alone. A filled-in minute keeps the punch index it had, and a moved punch leaves index -1 on the
// in side.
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
        // Example: on duty 480, in 530, no out. The out-punch becomes 530 and the in-punch 480. An
        // in-punch at or before on duty stays as it is.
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
        // With on duty 480 and off duty 1020 the midpoint is 750. A lone in-punch at 800 becomes
        // the out-punch with in = 480; one at 700 keeps its place and gets out = 1020.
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

// For example, "08:30" at device 3 gives "08:30(3)", and at device 0 gives "08:30(*)".
void punchText(const Punch& p, bool withDeviceNumber, std::string& s)
{
    s.assign(trimmed(p.time));
    if (!withDeviceNumber)
        return;
    s += '(';
    if (p.device == 0)
        s += '*';
    else
        s += std::to_string(p.device);
    s += ')';
}

} // namespace horalog::engine
