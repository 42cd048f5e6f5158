/*
 * Builds the day leave list and applies it to a shift's working sections. In analysis,
 * LoadDayLeaves clips each row to the shift's span into a de-duplicating DayLeaveTable, and
 * buildDayLeaveList then reads the types. The correction builds the list straight from the rows.
 * CutLeaves then shortens, splits or removes the covered sections and adds the leave minutes per
 * type. ApplyOvertimeRegistrations uses types 13 to 15 to set flags or narrow overtime sections.
 */
#include "leave.h"
#include "text.h"
#include "tracesteps.h"

namespace horalog::engine {

using detail::trace;

namespace {

int minuteOfDay(int64_t stamp)
{
    // C++ % keeps the sign of the dividend, so a negative stamp is shifted up by 1440: -30 gives
    // 1410.
    const int64_t m = stamp % 1440;
    return static_cast<int>(m < 0 ? m + 1440 : m);
}

void listEntry(DayLeaveList& list, int type, int begin, int end)
{
    // Type 12 never enters the list; it only sets the lv12 flag.
    if (type == 12) {
        list.lv12 = true;
        return;
    }
    if (type == 0 || list.count >= kDayLeaveMax)
        return; // unknown types are skipped; leaves beyond eight are ignored
    list.items[list.count++] = {type, begin, end};
}

} // namespace

int leaveTypeOf(std::string_view leatyp, EvaluationMode mode)
{
    // Only the first five characters are read and trimmed, and exactly four must remain: "Lv" and
    // two digits. " Lv07" gives 7; a number outside 1..15 gives 0.
    const std::string_view s = trimmed(leatyp.substr(0, 5));
    if (s.size() != 4 || s[2] < '0' || s[2] > '9' || s[3] < '0' || s[3] > '9')
        return 0;
    char l = s[0], v = s[1];
    if (mode == EvaluationMode::Analysis) {
        // Only analysis lowers the letters, so "LV07" reads as 7 there and as 0 in the correction.
        l = (l >= 'A' && l <= 'Z') ? char(l - 'A' + 'a') : l;
        v = (v >= 'A' && v <= 'Z') ? char(v - 'A' + 'a') : v;
    }
    if (l != 'l' || v != 'v')
        return 0;
    const int n = (s[2] - '0') * 10 + (s[3] - '0');
    return n >= 1 && n <= 15 ? n : 0;
}

bool leaveRowBefore(const LeaveRow& a, const LeaveRow& b)
{
    const int64_t ab = a.beginStamp(), bb = b.beginStamp();
    // Leaves are ordered by begin stamp first, with equal stamps ordered by key.
    return ab != bb ? ab < bb : a.key < b.key;
}

void DayLeaveTable::append(const Entry& e)
{
    // The duplicate check is linear on type, begin and end. A repeated row, or two rows that clip
    // to the same span, is listed once.
    for (const Entry& x : m_entries)
        if (x.type == e.type && x.begin == e.begin && x.end == e.end)
            return;
    m_entries.push_back(e);
}

void LoadDayLeaves(const Shift& shift, std::span<const LeaveRow> rows, Date d, DayLeaveTable& table)
{
    if (shift.sections.empty() || rows.empty() || !d.valid())
        return;
    // The shift's span runs from the first section's on duty to the last section's off duty, on
    // the day's time line. It can pass 1440 for a shift crossing midnight.
    const int ss = shift.sections.front().onDuty;
    const int se = shift.sections.back().offDuty;
    const int64_t day = int64_t(d.days) * 1440;
    const int64_t ssStamp = day + ss;
    const int64_t seStamp = day + se;
    for (const LeaveRow& row : rows) {
        if (!row.beginDate.valid() || !row.endDate.valid())
            continue;
        const int64_t b = row.beginStamp();
        const int64_t e = row.endStamp();
        // A row is kept only when it ends after the shift starts, begins before the shift ends,
        // and ends after its own begin.
        if (!(e > ssStamp && e > b && b < seStamp))
            continue;
        // The clipped times are written as "hh:mm" of the leave's own clock
        // time, with 24 added only when the shift's start (end) lies after
        // midnight; that is how the leave list has always been built.
        const int begin = b < ssStamp ? ss : minuteOfDay(b) + (ss >= 1440 ? 1440 : 0);
        // Example: a shift from 08:00 to 17:00 on D and a leave from D 12:00 to D+1 09:00. The
        // begin is 720, and the end is clipped to 1020.
        const int end = e >= seStamp ? se : minuteOfDay(e) + (se >= 1440 ? 1440 : 0);
        table.append({row.type, begin, end});
    }
}

void buildDayLeaveList(const DayLeaveTable& table, DayLeaveList& list)
{
    list.clear();
    for (const DayLeaveTable::Entry& e : table.entries())
        listEntry(list, leaveTypeOf(e.type, EvaluationMode::Analysis), e.begin, e.end);
}

void buildDayLeaveListFromRows(std::span<const LeaveRow> rows, Date d, DayLeaveList& list)
{
    list.clear();
    if (!d.valid())
        return;
    for (const LeaveRow& row : rows) {
        // Every row whose date range includes d is taken, with no clipping to the shift.
        if (!row.beginDate.valid() || !row.endDate.valid() || row.beginDate > d || row.endDate < d)
            continue;
        int begin, end;
        // A one-day row keeps its times. A row starting on d ends at its end time plus 1440. Any
        // other row starts at 0, so 22:00 on d to 06:00 next day gives 1320 to 1800.
        if (row.beginDate == row.endDate) {
            begin = row.beginMinute;
            end = row.endMinute;
        } else if (row.beginDate == d) {
            begin = row.beginMinute;
            end = row.endMinute + 1440;
        } else {
            begin = 0;
            end = row.endMinute;
        }
        listEntry(list, leaveTypeOf(row.type, EvaluationMode::Correction), begin, end);
    }
}

void CutLeaves(ShiftWork& work, const DayLeaveList& list, DayTrace* t)
{
    auto& secs = work.sections;
    for (const DayLeave& leave : list.entries()) {
        // Types outside 1..kLeaveTypes index no leave total and are not cut.
        if (leave.type < 1 || leave.type > kLeaveTypes)
            continue;
        const int lb = leave.begin;
        const int le = leave.end;
        const int n = static_cast<int>(secs.size());
        if (n == 0) {
            trace(t, {TraceKind::LeaveMissed, -1, lb, leave.type, le, "", "no section left"});
            continue;
        }

        // startType 1 means the leave begins in a section's punch window at or before on duty.
        // startType 2 means it begins inside the working time.
        int s = -1, startType = 0;
        for (int i = 0; i < n && s < 0; ++i) {
            if (secs[i].begin <= lb && lb <= secs[i].onDuty) {
                s = i;
                startType = 1;
            } else if (secs[i].onDuty < lb && lb < secs[i].offDuty) {
                s = i;
                startType = 2;
            }
        }
        if (s < 0) {
            // Before the first punch window, or between sections: the leave
            // starts with the next section.
            for (int i = 0; i < n && s < 0; ++i) {
                // A leave that starts in no section starts with the first section whose window
                // begins after it.
                if (lb < secs[i].begin) {
                    s = i;
                    startType = 1;
                }
            }
        }
        int e = -1, endType = 0;
        for (int i = 0; i < n; ++i) {
            // e ends as the last section whose working time the leave overlaps. endType 3 means
            // the leave reaches that section's off duty; endType 2 means it ends inside it.
            if (le > secs[i].onDuty && lb < secs[i].offDuty) {
                e = i;
                endType = (le >= secs[i].offDuty && lb <= secs[i].end) ? 3 : 2;
            }
        }
        // A leave running past the last section's window covers the last section to its off duty.
        if (le > secs[n - 1].end) {
            e = n - 1;
            endType = 3;
        }
        if (s < 0 || e < 0 || e < s) {
            trace(t, {TraceKind::LeaveMissed, -1, lb, leave.type, le, "", "meets no section"});
            continue;
        }

        // Example: sections 08:00-12:00 and 13:00-17:00 are both kind 1, and the leave runs
        // 08:00-17:00. Then s=0 and e=1, and the minutes are 240 + 240 = 480, before rests are
        // taken off.
        const int effBegin = startType == 1 ? secs[s].onDuty : lb;
        const int effEnd = endType == 3 ? secs[e].offDuty : le;
        int minutes = 0;
        if (s == e) {
            if (secs[s].kind == kKindAttendance)
                minutes = effEnd - effBegin;
        } else {
            if (secs[s].kind == kKindAttendance)
                minutes += secs[s].offDuty - effBegin;
            for (int i = s + 1; i < e; ++i)
                if (secs[i].kind == kKindAttendance)
                    minutes += secs[i].offDuty - secs[i].onDuty;
            if (secs[e].kind == kKindAttendance)
                minutes += effEnd - secs[e].onDuty;
        }
        // A stored rest whose start lies within the effective span is subtracted, so rest time
        // inside the leave is not counted as leave.
        for (int k = 0; k < kRestStarts; ++k)
            if (work.hasRestStart[k] && effBegin <= work.restStart[k] && work.restStart[k] <= effEnd)
                minutes -= work.storedRest[k];
        // Minutes are summed per type, and several leaves of one type add up.
        work.leaveMinutes[leave.type - 1] += minutes;

        const char* how = "";
        if (s == e) {
            if (startType == 1 && endType == 2) {
                secs[s].onDuty = le;
                how = "section now starts at the leave's end";
            } else if (startType == 1) {
                secs.erase(secs.begin() + s);
                how = "section removed";
            } else if (endType == 2) {
                WorkSection second = secs[s];
                secs[s].offDuty = lb;
                secs[s].end = le;
                // After a split, the first part needs no out-punch and the second no in-punch at
                // the leave's edges.
                secs[s].needOut = false;
                second.begin = lb;
                second.onDuty = le;
                second.needIn = false;
                secs.insert(secs.begin() + s + 1, second);
                how = "section split around the leave";
            } else {
                secs[s].offDuty = lb;
                how = "section now ends at the leave's begin";
            }
        } else {
            // The sections strictly between s and e go first, which leaves the old e at s+1.
            // Section s is handled last so that eNow still points at the right section.
            secs.erase(secs.begin() + s + 1, secs.begin() + e);
            const int eNow = s + 1;
            if (endType == 2)
                secs[eNow].onDuty = le;
            else
                secs.erase(secs.begin() + eNow);
            if (startType == 1)
                secs.erase(secs.begin() + s);
            else
                secs[s].offDuty = lb;
            how = "leave over several sections";
        }
        // The end section goes into the minutes field and the leave minutes into value2, as
        // format() prints them.
        trace(t, {TraceKind::LeaveCut, s, e, leave.type, minutes, "", how});
    }
}

void ApplyOvertimeRegistrations(ShiftWork& work, const DayLeaveList& list, DayTrace* t)
{
    for (const DayLeave& leave : list.entries()) {
        if (leave.type == 14 || leave.type == 15) {
            (leave.type == 14 ? work.lv14 : work.lv15) = true;
            trace(t,
                {TraceKind::LeaveFlag, -1, 0, leave.type, 0, "",
                    leave.type == 14 ? "公休加班: every section is a rest section"
                                     : "节日加班: every section is a holiday section"});
            continue;
        }
        if (leave.type != 13)
            continue;
        const int lb = leave.begin;
        int le = leave.end;
        // A span ending before it begins is taken to cross midnight: 22:00-02:00 becomes
        // 1320-1560.
        if (lb > le)
            le += 1440;
        for (int i = 0; i < static_cast<int>(work.sections.size()); ++i) {
            WorkSection& w = work.sections[i];
            if (w.kind != kKindOrdinary && w.kind != kKindContinuous && w.kind != kKindExtended)
                continue;
            const bool meets = (lb >= w.begin && le <= w.end) || (lb < w.begin && le > w.end)
                || (lb < w.begin && w.onDuty < le && le <= w.end) || (w.begin <= lb && lb < w.offDuty && le > w.end);
            if (!meets)
                continue;
            // The section can only shrink: on duty moves later and off duty moves earlier. A
            // zero-length span changes nothing.
            if (lb < le) {
                if (lb > w.onDuty)
                    w.onDuty = lb;
                if (le < w.offDuty)
                    w.offDuty = le;
            }
            trace(t, {TraceKind::Overtime13, i, lb, le, 0, "", "平时加班 registration narrows the overtime section"});
            // Each registration narrows only the first section it meets.
            break;
        }
    }
}

} // namespace horalog::engine
