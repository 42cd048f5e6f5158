/*
 * Evaluates one attendance day: EvaluateDay reads the day's punches and ordered leaves once, then
 * takes the shift text three characters at a time and, for each defined shift code, loads its
 * sections, places rests, cuts leaves, assigns punches, evaluates each section and adds leave
 * minutes. CommitShift compares the new figures with those kept so far, and the shift kept at the
 * end fills the DayResult. All steps work on DayEvaluator's member buffers, which each call
 * refills, and the rule is used only as a clamped copy.
 */
#include "dayevaluator.h"
#include "text.h"
#include "tracesteps.h"

#include <algorithm>

namespace horalog::engine {

using detail::figure;
using detail::trace;

namespace {

// Rule values far outside any day keep the arithmetic in range; no real
// threshold comes near them.
constexpr int kRuleLimit = 1'000'000;
// Clamps into plus or minus kRuleLimit, so 2'000'000 becomes 1'000'000.
int bounded(int v)
{
    return std::clamp(v, -kRuleLimit, kRuleLimit);
}

// Copies the rule and clamps only the listed integer fields; every other field keeps its value.
Rule boundedRule(const Rule& r)
{
    Rule b = r;
    for (int* v : {&b.repeatLimit, &b.overtimeMinimum, &b.restOnTimeLimit, &b.graceA, &b.valueB, &b.absenceC,
             &b.absenceD, &b.absenceE, &b.absenceF, &b.absenceG, &b.absenceH, &b.absenceI, &b.ordinaryRaiseFrom,
             &b.ordinaryRaiseTo, &b.restEarlyGrace})
        *v = bounded(*v);
    return b;
}

// The integer value of a three-character code of the shift text, -1 when it
// is not a number.
int shiftCodeOf(std::string_view chunk)
{
    // Blanks around the digits are allowed: "12 " gives 12, while an all-blank chunk or " a1"
    // gives -1.
    const std::string_view codeText = trimmed(chunk);
    if (codeText.empty())
        return -1;
    int code = 0;
    for (char c : codeText) {
        if (c < '0' || c > '9')
            return -1;
        code = code * 10 + (c - '0');
    }
    return code;
}

// Step 5: each working section by the rule that applies to it.
void evaluateSections(ShiftWork& work, const DayInput& in, const Rule& rule, DayFigures& f, DayTrace* t)
{
    // The early-leave grace for rest sections is graceA in correction mode and restEarlyGrace in
    // every other mode.
    const int earlyGrace = in.mode == EvaluationMode::Correction ? rule.graceA : rule.restEarlyGrace;
    const RestDayFlags rest = RestFlags(in.restPattern, in.date, work.lv12);
    // The trace value packs the flags as bits, morning 1, afternoon 2, whole day 4, so a morning
    // plus whole-day rest gives 5.
    if (t && rest.any())
        t->add({TraceKind::RestFlag, -1, 0, (rest.morning ? 1 : 0) | (rest.afternoon ? 2 : 0) | (rest.wholeDay ? 4 : 0),
            0, "", ""});
    const int n = static_cast<int>(work.sections.size());
    for (int j = 0; j < n; ++j) {
        WorkSection& s = work.sections[j];
        ApplyPunchRequirements(s, j, t);
        // The branches are tried in order: a holiday or Lv15 outranks any rest flag, a morning
        // rest takes only the first section, an afternoon rest takes every later section or the
        // only one, and a whole-day rest or Lv14 takes what remains.
        if (in.holiday || work.lv15) {
            trace(
                t, {TraceKind::SectionRule, j, 0, 0, 0, "", in.holiday ? "holiday section" : "holiday section (Lv15)"});
            EvaluateHolidaySection(s, rule, f, j, t);
        } else if (rest.morning && j == 0) {
            trace(t, {TraceKind::SectionRule, j, 0, 0, 0, "", "rest section, morning"});
            EvaluateRestSection(s, RestVariant::Morning, rule, earlyGrace, f, j, t);
        } else if (rest.afternoon && (j != 0 || n == 1)) {
            trace(t, {TraceKind::SectionRule, j, 0, 0, 0, "", "rest section, afternoon"});
            EvaluateRestSection(s, RestVariant::Afternoon, rule, earlyGrace, f, j, t);
        } else if (rest.wholeDay || work.lv14) {
            trace(t,
                {TraceKind::SectionRule, j, 0, 0, 0, "",
                    rest.wholeDay ? "rest section, whole day" : "rest section (Lv14)"});
            EvaluateRestSection(s, RestVariant::WholeDay, rule, earlyGrace, f, j, t);
        } else {
            trace(t, {TraceKind::SectionRule, j, 0, 0, 0, "", "working section"});
            EvaluateSection(s, rule, f, j, t);
        }
    }
}

// Step 6: the leave minutes cut out of the sections, per type.
void addLeaveMinutes(const ShiftWork& work, DayFigures& f, DayTrace* t)
{
    static const char* const kFields[kLeaveTypes] = {
        "DAYC01", "DAYC02", "DAYC03", "DAYC04", "DAYC05", "DAYC06", "DAYC07", "DAYC08", "DAYC09", "DAYC10", "DAYC11"};
    for (int k = 0; k < kLeaveTypes; ++k) {
        // Adds to whatever the section evaluation already put in f.leave rather than replacing it.
        f.leave[k] += work.leaveMinutes[k];
        if (work.leaveMinutes[k] != 0)
            figure(t, -1, kFields[k], work.leaveMinutes[k], "leave minutes");
    }
}

// The results kept so far on the day (step 7).
struct KeptShift {
    DayFigures figures;
    const Shift* shift = nullptr;
    std::string_view code;
    std::array<int, 6> punches{}; // in- and out-punch of sections 1 to 3, -1 none
};

// Stores a pointer to the shift and a view into the shift text, so the kept data is only usable
// while that DayInput and shift table live; fillResult reads it within the same EvaluateDay call.
// Only the first three sections' punches are recorded, and a section that does not exist gives -1.
void keepShift(KeptShift& kept, const DayFigures& f, const Shift& shift, std::string_view code, const ShiftWork& work)
{
    kept.figures = f;
    kept.shift = &shift;
    kept.code = code;
    const int n = static_cast<int>(work.sections.size());
    for (int k = 0; k < 3; ++k) {
        const bool has = k < n;
        kept.punches[2 * k] = has ? work.sections[k].in.index : -1;
        kept.punches[2 * k + 1] = has ? work.sections[k].out.index : -1;
    }
}

// The day's result from the kept shift: figures, code and punch texts.
void fillResult(const KeptShift& kept, const DayInput& in, const Rule& rule, DayResult& out)
{
    out.evaluated = true;
    out.shiftCode.assign(kept.code);
    out.figures = kept.figures;
    // The should-attend minutes come from the kept shift's stored sections, not from the evaluated
    // figures.
    out.shouldAttend = shouldAttendMinutes(*kept.shift, rule.restCountsAsWork);
    out.clapsj = kept.shift->clapsj;
    // Entries are indices into in.punches; a slot holding -1 gets no text.
    for (int k = 0; k < 6; ++k)
        if (kept.punches[k] >= 0)
            punchText(in.punches[kept.punches[k]], rule.withDeviceNumber, out.punchTexts[k]);
}

} // namespace

// ---- ShiftWork, figures, result -----------------------------------------------

void ShiftWork::load(const Shift& s)
{
    // Resets every per-shift field so nothing carries over from the previous shift code of the
    // day; rests start at zero until PlaceRests places them, and the reserve leaves room for
    // kDayLeaveMax + 1 sections beyond the shift's own.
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
    scheduled = false;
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
    // The Starts half reads the shift's stored sections, before any leave is cut, and only the
    // first kRestStarts of them; on duty 480, off duty 1020 and rest 60 give a start of 480 + (540
    // - 60) / 2 = 720.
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
        // Each section gets at most one rest, that of the first start lying in its range with both
        // ends included, so a start on a shared boundary goes to the earlier section.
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

bool CommitShift(const DayFigures& c, const DayFigures* kept, EvaluationMode mode)
{
    // The first shift of the day is always kept.
    if (!kept)
        return true;
    auto credited = [mode](const DayFigures& f) {
        int sum = f.worked + f.publicRest + f.leaveTotal() + f.ordinaryOvertime + f.restDayOvertime + f.holidayOvertime
            + f.extendedStay;
        // Analysis mode also credits extendedKind4, continuous and overnight overtime, so the same
        // two shifts may compare differently in another mode.
        if (mode == EvaluationMode::Analysis)
            sum += f.extendedKind4 + f.continuousOvertime + f.overnightOvertime;
        return sum;
    };
    auto penalties = [](const DayFigures& f) { return f.late + f.early + f.absence; };
    const int cc = credited(c), kc = credited(*kept);
    const int cp = penalties(c), kp = penalties(*kept);
    // A later shift must score strictly higher to replace the kept one; on an equal net score it
    // wins only when its credit without extendedStay matches and its penalties are lower.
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

void DayEvaluator::prepareSections(const Shift& shift, const DayInput& in, DayTrace* t)
{
    // The order matters: rest starts are taken from the uncut sections, leaves are then cut and
    // overtime registered, and only then are rests placed into the sections that result.
    m_work.load(shift);
    PlaceRests(m_work, PlaceRestsHalf::Starts, in.mode, t);
    // Correction mode reuses the leave list built once per day from the rows; other modes rebuild
    // it for each shift, and only when the shift has sections and the day has leaves.
    if (in.mode == EvaluationMode::Correction) {
        m_leaves = m_correctionLeaves;
    } else {
        m_leaves.clear();
        if (!shift.sections.empty() && !m_dayLeaves.empty()) {
            LoadDayLeaves(shift, m_dayLeaves, in.date, m_leaveTable);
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
}

std::span<const LeaveRow> DayEvaluator::orderedLeaves(std::span<const LeaveRow> rows)
{
    // Already sorted input is returned as is; otherwise a stable-sorted copy in m_sortedLeaves is
    // returned, which the next call overwrites.
    if (std::is_sorted(rows.begin(), rows.end(), leaveRowBefore))
        return rows;
    m_sortedLeaves.assign(rows.begin(), rows.end());
    std::stable_sort(m_sortedLeaves.begin(), m_sortedLeaves.end(), leaveRowBefore);
    return m_sortedLeaves;
}

void DayEvaluator::EvaluateDay(const DayInput& in, DayResult& out, DayTrace* t)
{
    // Clearing first means a rejected day carries no result or trace from an earlier call.
    out.clear();
    if (t)
        t->clear();
    if (!in.date.valid() || !in.shifts || !in.rule) {
        out.failed = true;
        out.issues.push_back({IssueCode::InvalidDate, Severity::Error, "no day, shift table or rule to evaluate"});
        return;
    }
    const Rule rule = boundedRule(*in.rule);
    // A day counts as scheduled when the shift text holds any non-blank character, even when no
    // code in it turns out usable.
    out.scheduled = !trimmed(in.shiftText).empty();

    // The punches of D and D + 1 (D only for the correction), each read once.
    readDayPunches(in.punches, in.date, in.mode, m_dayPunches);
    m_dayLeaves = orderedLeaves(in.leaves);
    if (in.mode == EvaluationMode::Correction)
        buildDayLeaveListFromRows(m_dayLeaves, in.date, m_correctionLeaves);
    m_leaveTable.clear();

    KeptShift kept;
    const std::string_view text = in.shiftText;
    // The text is read three characters at a time and a shorter tail is still tried, so "00102"
    // gives "001" and "02".
    for (size_t pos = 0; pos < text.size(); pos += 3) {
        const std::string_view chunk = text.substr(pos, 3);
        const int code = shiftCodeOf(chunk);
        if (code < 0) {
            out.issues.push_back({IssueCode::InvalidShiftCode, Severity::Warning,
                "shift code \"" + std::string(chunk) + "\" is not a number; skipped"});
            trace(t, {TraceKind::ShiftSkipped, -1, 0, 0, 0, "", "not a shift code"});
            continue;
        }
        if (in.shifts->isUnusable(code)) {
            // An unusable shift aborts the whole day: everything gathered so far, earlier kept
            // shifts and warnings included, is dropped.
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
        prepareSections(*shift, in, t);
        // 4: punches.
        punchesForShift(m_dayPunches, *shift, m_read);
        AssignPunches(m_work, m_read, rule.repeatLimit, t);
        FillFromMiddle(m_work, t);
        // 5, 6: sections and leave minutes.
        DayFigures f;
        evaluateSections(m_work, in, rule, f, t);
        addLeaveMinutes(m_work, f, t);
        // 7: keep the better shift.
        const bool keep = CommitShift(f, kept.shift ? &kept.figures : nullptr, in.mode);
        trace(t, {keep ? TraceKind::Kept : TraceKind::NotKept, -1, 0, 0, 0, "", ""});
        if (keep)
            keepShift(kept, f, *shift, chunk, m_work);
    }
    // With no kept shift, out keeps evaluated false and holds only the issues collected.
    if (kept.shift)
        fillResult(kept, in, rule, out);
}

void EvaluateDay(const DayInput& in, DayResult& out, DayTrace* trace)
{
    // Each thread gets one DayEvaluator whose buffers are reused by every later call on that
    // thread.
    thread_local DayEvaluator evaluator;
    evaluator.EvaluateDay(in, out, trace);
}

} // namespace horalog::engine
