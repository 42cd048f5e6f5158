/*
 * Applies operator corrections of punch times and shift codes to one set of days, then analyses
 * the touched days again and writes their result rows, all in one transaction. ApplyCorrections
 * checks every correction first, writes the schedule cells, changes or adds ONETIM punches,
 * gathers each touched employee day with a Day::Need, and hands them to evaluateDays.
 * RecomputeDays analyses a given list of days without changing punches, and ExplainEmployeeDay
 * runs the same per-day step for one day and returns its trace without writing. Periods caches the
 * period of each date, and the loaded map shares each period's employees and reference data
 * between a job's steps.
 */
#include "recompute.h"

#include "jobs/joblog.h"
#include "jobs/reference.h"
#include "jobs/writeclaim.h"

#include "data/jobtables.h"
#include "data/statements.h"
#include "engine/text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace horalog::jobs {

using data::text;

namespace {

// "08:12(3)" as the cell shows it is the punch of 08:12.
std::string cellPunchTime(const std::string& shown)
{
    // Keeps the text before the first '(' and trims spaces, so "08:12(3)" and "08:12(*)" both give
    // "08:12" and an empty cell gives an empty string.
    const auto paren = shown.find('(');
    return std::string(engine::trimmed(paren == std::string::npos ? shown : shown.substr(0, paren), " "));
}

std::string trimmedCode(const std::string& s)
{
    return std::string(engine::trimmed(s, " \t\r\n"));
}

// Answers 0 to 999 only for exactly three decimal digits, e.g. "012" gives 12; anything else gives
// -1, which no shift code matches.
int codeNumber(std::string_view chunk)
{
    if (chunk.size() != 3 || !std::all_of(chunk.begin(), chunk.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return (chunk[0] - '0') * 100 + (chunk[1] - '0') * 10 + (chunk[2] - '0');
}

// The periods the job's days belong to, each looked up once.
class Periods {
public:
    // own is the operator's period, used only as a fallback for days that no stored period holds.
    Periods(data::Connection& db, const data::Period& own)
        : m_db(db)
        , m_own(own)
    {
    }
    // The stored period that holds the day; the operator's when none is
    // stored and it holds the day; nullopt otherwise.
    std::optional<data::Period> of(Date d)
    {
        // Misses are cached as well, so a day without any period is looked up in the database only
        // once.
        auto it = m_byDay.find(d.days);
        if (it != m_byDay.end())
            return it->second;
        std::optional<data::Period> p = data::Period::findContaining(m_db, d);
        if (!p && m_own.contains(d))
            p = m_own;
        m_byDay.emplace(d.days, p);
        return p;
    }

private:
    data::Connection& m_db;
    data::Period m_own;
    // Keyed by the date's day count; the value may be nullopt.
    std::map<decltype(Date::days), std::optional<data::Period>> m_byDay;
};

// What one period's days need: its employees among the job's and its
// reference data, read once.
struct PeriodData {
    // The employees are only those among the job's ids, so employee() answers nullptr for anyone
    // else, and a linear search is enough for them.
    data::Period period;
    std::vector<EmployeeRow> employees;
    ReferenceData ref;

    const EmployeeRow* employee(const std::string& id) const
    {
        for (const auto& e : employees)
            if (e.id == id)
                return &e;
        return nullptr;
    }
};

data::Condition employeesIn(const std::vector<std::string>& ids)
{
    data::Values values;
    for (const auto& id : ids)
        values.push_back(text(id));
    return data::Condition().add("EMPLID", data::Condition::Op::In, values);
}

// The employees and the reference data are read with the same EMPLID selection, so both cover the
// same people.
PeriodData loadPeriod(data::StoredStatements& s, const data::Period& p, const std::vector<std::string>& ids)
{
    PeriodData out;
    out.period = p;
    const data::Condition selection = employeesIn(ids);
    out.employees = loadEmployees(s, p, selection);
    out.ref = loadReferenceData(s, p, selection);
    return out;
}

// Whether minute t of the clock belongs to the next morning of the day's
// shift text: some section's punch window holds t + 24 hours and none holds t.
bool onlyNextMorning(const engine::ShiftTable& shifts, std::string_view shiftText, int t)
{
    // The text is read in three-character chunks; a shorter tail, a non-numeric chunk or an
    // unknown code is skipped. E.g. a section window 1320 to 1860 and t = 420 (07:00): 420 is
    // outside, 1860 is inside, so the punch belongs to the next morning.
    bool today = false, next = false;
    for (size_t pos = 0; pos + 3 <= shiftText.size(); pos += 3) {
        const int code = codeNumber(shiftText.substr(pos, 3));
        const engine::Shift* shift = code < 0 ? nullptr : shifts.find(code);
        if (!shift)
            continue;
        for (const auto& sec : shift->sections) {
            today = today || (sec.begin <= t && t <= sec.end);
            next = next || (sec.begin <= t + 1440 && t + 1440 <= sec.end);
        }
    }
    return next && !today;
}

// Whether the day's shift text has a section whose punch window reaches
// into the next day.
bool reachesNextDay(const engine::ShiftTable& shifts, std::string_view shiftText)
{
    // A section end of 1440 or more means the window passes midnight; the first such section
    // answers true.
    for (size_t pos = 0; pos + 3 <= shiftText.size(); pos += 3) {
        const int code = codeNumber(shiftText.substr(pos, 3));
        if (const engine::Shift* shift = code < 0 ? nullptr : shifts.find(code))
            for (const auto& sec : shift->sections)
                if (sec.end >= 1440)
                    return true;
    }
    return false;
}

struct Day {
    // The order matters: touch keeps the smaller value, so a day edited by the operator is never
    // weakened to Stored or StoredNight.
    enum Need {
        Edited, // evaluated whatever was stored
        Stored, // evaluated when a row was stored (a punch of the day changed)
        StoredNight, // and its shift reaches into the next day (a punch of that day changed)
    };
    std::string employee;
    Date date;
    Need need = Edited;
};

// Each employee and date appears once; a second touch only strengthens the need, e.g. Stored then
// Edited leaves Edited.
void touch(std::vector<Day>& days, const std::string& e, Date d, Day::Need need)
{
    for (auto& day : days)
        if (day.employee == e && day.date == d) {
            day.need = std::min(day.need, need);
            return;
        }
    days.push_back({e, d, need});
}

// Evaluates the days again by the analysis run's per-day step, period by
// period, and writes their rows. The punches and leaves are read now, after
// the corrections.
RecomputeResult evaluateDays(data::Connection& db, data::StoredStatements& s, const std::vector<Day>& days,
    Periods& periods, std::map<std::string, PeriodData>& loaded, const std::vector<std::string>& ids,
    const RecomputeOptions& o)
{
    NoProgress quiet;
    // Without a progress object a NoProgress stands in, so the loop can always call step().
    Progress& progress = o.progress ? *o.progress : quiet;
    RecomputeResult result;
    JobLog log(QStringLiteral("数据分析"), o.operatorName);
    progress.begin("正在处理数据", static_cast<long long>(days.size()));

    // Days grouped by period, in the order given within each.
    std::map<std::string, std::vector<const Day*>> byPeriod;
    // Unlike the callers, this silently drops days without a period, because only the neighbour
    // days added for moved punches can lack one.
    for (const Day& day : days) {
        if (day.employee.empty() || !day.date.valid())
            continue;
        const auto p = periods.of(day.date);
        if (!p)
            continue; // only neighbour days can be without period here
        // loaded is shared with the caller, so a period read during the corrections is not read
        // again here.
        if (!loaded.count(p->month))
            loaded.emplace(p->month, loadPeriod(s, *p, ids));
        byPeriod[p->month].push_back(&day);
    }

    struct Pending {
        std::string employee;
        Date day;
        std::string month;
        engine::DayRow row;
    };
    std::vector<Pending> rows;
    AnalysisDayStep step;
    std::vector<engine::Issue> issues;
    long long position = 0;
    // byPeriod is ordered by month text, so periods are processed in that order and position
    // counts days across all of them.
    for (const auto& [month, list] : byPeriod) {
        const PeriodData& pd = loaded.at(month);
        // One range per period keeps the punch and leave reads to two queries for all its days.
        Date first = list.front()->date, last = first;
        for (const Day* d : list) {
            first = std::min(first, d->date);
            last = std::max(last, d->date);
        }
        // As the analysis reads them: punches up to the day after (a night
        // shift ends on it), leave rows reaching into the days.
        const auto punches = loadPunches(db, first, last + 1, &ids);
        const auto leaves = loadLeaves(db, first, last);
        const std::vector<engine::Punch> noPunches;
        const std::vector<engine::LeaveRow> noLeaves;
        for (const Day* d : list) {
            ++position;
            const EmployeeRow* e = pd.employee(d->employee);
            // Not one of the period's employees: the stored row stays, as a
            // new analysis of the day would leave it.
            if (!e)
                continue;
            engine::EmployeeDay day = employeeDayOf(*e, pd.ref, d->date);
            // A day touched only because a punch of the next day changed is analysed only when its
            // shift window passes midnight; otherwise that punch cannot affect it.
            if (d->need == Day::StoredNight
                && !reachesNextDay(pd.ref.shifts,
                    engine::ResolveShiftText(d->date, day.monthly, day.hookText, day.defaultShift, day.weekly).text))
                continue;
            // The old result row goes first; when the step then does not answer WriteRow, the day
            // is left without a row.
            const auto deleted = s.execute(data::Stmt::DeleteDailyResultsOfSelection,
                {d->date, d->date, text("EMPLID"), text(e->id), pd.period.endBound(), pd.period.begin,
                    pd.period.endBound()});
            // A Stored or StoredNight day that had no result row was never analysed, so it stays
            // that way; Edited days are analysed regardless.
            if (d->need != Day::Edited && deleted == 0)
                continue;
            ++result.days;
            auto p = punches.find(e->id);
            auto l = leaves.find(e->id);
            // An employee without punches in the range is analysed with an empty list.
            day.day.punches = p == punches.end() ? noPunches : p->second;
            issues.clear();
            const auto outcome = step.run(day, d->date, pd.ref, l == leaves.end() ? noLeaves : l->second, issues);
            for (const auto& i : issues)
                log.write(QString::fromStdString(i.text));
            // Rows are only collected here; they are written together after every day was
            // analysed, so a cancel leaves none written by this loop.
            if (outcome == engine::DayOutcome::WriteRow)
                rows.push_back({e->id, d->date, month, step.row});
            // A false step answer throws Cancelled before the caller reaches tx.commit().
            if (!progress.step(position))
                throw Cancelled{};
        }
    }
    DayRowWriter writer(db);
    for (const auto& p : rows)
        writer.write(p.employee, p.day, p.month, p.row);
    result.rows = static_cast<int>(writer.finish());
    progress.end();
    return result;
}

// Distinct ids in first-seen order; empty employees are left out.
std::vector<std::string> employeeIds(const std::vector<Day>& days)
{
    std::vector<std::string> ids;
    for (const auto& d : days)
        if (!d.employee.empty() && std::find(ids.begin(), ids.end(), d.employee) == ids.end())
            ids.push_back(d.employee);
    return ids;
}

// A period without attendance rules or without any shift refuses the correction, since the
// analysis step has nothing to apply.
void requireReferenceData(const PeriodData& pd, const Correction& c)
{
    if (pd.ref.rules.empty())
        throw CorrectionRefused(CorrectionRefused::Reason::NoRules, c, "系统未定义考勤规则!");
    if (!pd.ref.anyShift)
        throw CorrectionRefused(CorrectionRefused::Reason::NoShifts, c, "系统未定义班次,请先进行班次定义!");
}

} // namespace

// "" gives "" (a deleted punch), "0815" and "08:15" give "08:15", while "8:15" and "2460" give
// nullopt.
std::optional<std::string> normaliseCellTime(const std::string& typed)
{
    std::string t = typed;
    if (t.empty())
        return std::string();
    if (t.size() == 5 && t[2] == ':')
        t.erase(2, 1);
    if (t.size() != 4 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[2] - '0') * 10 + (t[3] - '0');
    if (h > 23 || m > 59)
        return std::nullopt;
    return t.substr(0, 2) + ":" + t.substr(2, 2);
}

RecomputeResult ApplyCorrections(
    data::Connection& db, const std::vector<Correction>& corrections, const RecomputeOptions& o)
{
    NoProgress quiet;
    data::StoredStatements s(db);
    // The claim waits for other jobs that write DAYREP, ONETIM or SHIFT; every change below stays
    // uncommitted until tx.commit().
    data::Transaction tx(db, writeClaim({"DAYREP", "ONETIM", "SHIFT"}, o.progress ? *o.progress : quiet));
    Periods periods(db, o.period);

    // Everything is checked before anything changes.
    std::set<int> shiftCodes;
    {
        // The known shift codes come from CLASID, trimmed; values that are not three digits are
        // ignored.
        auto st = s.open(data::Stmt::ShiftTimes);
        const int id = st->requireColumn("CLASID");
        while (st->next()) {
            const int n = codeNumber(engine::trimmed(st->textView(id), " "));
            if (n >= 0)
                shiftCodes.insert(n);
        }
    }
    std::vector<Day> days;
    for (const auto& c : corrections) {
        // Corrections without employee or with an invalid date are skipped here and in every later
        // loop.
        if (c.employee.empty() || !c.date.valid())
            continue;
        // Each refusal throws before any write, so one bad correction refuses the whole list.
        if (!periods.of(c.date))
            throw CorrectionRefused(
                CorrectionRefused::Reason::NoPeriod, c, "no attendance period holds the date " + c.date.toString());
        if (c.kind == Correction::Kind::Time) {
            if (!normaliseCellTime(c.newValue))
                throw CorrectionRefused(CorrectionRefused::Reason::NotATime, c, "not a time (HHMM): " + c.newValue);
            continue;
        }
        const std::string code = trimmedCode(c.newValue);
        // Empty gives the day back to the default shift; "000" is the day without shift.
        bool known = code.empty() || code == "000" || code.size() % 3 == 0;
        for (size_t pos = 0; known && pos < code.size() && code != "000"; pos += 3)
            known = shiftCodes.count(codeNumber(std::string_view(code).substr(pos, 3))) > 0;
        if (!known)
            throw CorrectionRefused(CorrectionRefused::Reason::UnknownShift, c, "no such shift: " + code);
    }
    // Shift changes first, so that both lists recompute a day once, after both.
    for (const auto& c : corrections)
        if (c.kind == Correction::Kind::Shift && !c.employee.empty() && c.date.valid())
            touch(days, c.employee, c.date, Day::Edited);
    for (const auto& c : corrections)
        if (c.kind == Correction::Kind::Time && !c.employee.empty() && c.date.valid())
            touch(days, c.employee, c.date, Day::Edited);
    const std::vector<std::string> ids = employeeIds(days);

    for (const auto& c : corrections) {
        if (c.kind != Correction::Kind::Shift || c.employee.empty() || !c.date.valid())
            continue;
        // periods.of cannot be empty here, since every such date passed the check above.
        const std::string month = periods.of(c.date)->month;
        char column[8];
        // The schedule column is named by the day of the month, e.g. the 5th gives "SHID05".
        std::snprintf(column, sizeof column, "SHID%02u", c.date.day());
        // A day of an employee without a schedule row for the month gets
        // one, so that the correction is not lost.
        data::ensureScheduleRow(db, c.employee, month);
        s.execute(
            data::Stmt::SetScheduleDay, {text(column), text(trimmedCode(c.newValue)), text(c.employee), text(month)});
    }

    // The periods' reference data after the shift changes: an added time is
    // placed by the day's (new) shift.
    std::map<std::string, PeriodData> loaded;
    // Loaded only after the schedule writes, so employeeDayOf sees the new shift when an added
    // time is placed.
    auto periodData = [&](Date d) -> const PeriodData& {
        const data::Period p = *periods.of(d);
        auto it = loaded.find(p.month);
        if (it == loaded.end())
            it = loaded.emplace(p.month, loadPeriod(s, p, ids)).first;
        return it->second;
    };

    RecomputeResult result;
    int changed = 0;
    // A punch dated X is read by day X and by the night shift of day X - 1.
    auto punchTouched = [&](const std::string& e, Date x, Date edited) {
        if (x != edited)
            touch(days, e, x, Day::Stored);
        if (x - 1 != edited)
            touch(days, e, x - 1, Day::StoredNight);
    };
    for (const auto& c : corrections) {
        if (c.kind != Correction::Kind::Time || c.employee.empty() || !c.date.valid())
            continue;
        const PeriodData& pd = periodData(c.date);
        requireReferenceData(pd, c);
        const std::string fresh = *normaliseCellTime(c.newValue);
        const std::string old = cellPunchTime(c.oldValue);
        // A correction that clears an empty cell changes nothing.
        if (old.empty() && fresh.empty())
            continue;
        if (old.empty()) {
            Date at = c.date;
            // An employee outside the period's employees keeps the punch on the edited date.
            if (const EmployeeRow* e = pd.employee(c.employee)) {
                const engine::EmployeeDay day = employeeDayOf(*e, pd.ref, c.date);
                const auto choice
                    = engine::ResolveShiftText(c.date, day.monthly, day.hookText, day.defaultShift, day.weekly);
                // Minutes of the day, e.g. "07:30" gives 450.
                const int t = std::stoi(fresh.substr(0, 2)) * 60 + std::stoi(fresh.substr(3, 2));
                if (onlyNextMorning(pd.ref.shifts, choice.text, t))
                    at = c.date + 1;
            }
            changed += static_cast<int>(s.execute(data::Stmt::InsertHandPunch,
                {text(c.employee), text(at.toString()), text(fresh), text("1"), text("0")}));
            punchTouched(c.employee, at, c.date);
            continue;
        }
        // The old punch of the day, else of the next morning (a night shift's out-punch).
        int64_t n = 0;
        Date at;
        // The edited day is tried first and the next day only when nothing matched there, so a
        // punch of the same text on the edited day wins.
        for (Date d : {c.date, c.date + 1}) {
            n = fresh.empty() ? s.execute(data::Stmt::DeletePunch, {text(c.employee), d, text(old)})
                              : s.execute(data::Stmt::ChangePunchTime, {text(fresh), text(c.employee), d, text(old)});
            if (n > 0) {
                at = d;
                break;
            }
        }
        // An old punch found on neither day leaves the correction in unmatched; its day was
        // already touched as Edited and is still analysed.
        if (n == 0) {
            result.unmatched.push_back(c);
            continue;
        }
        changed += static_cast<int>(n);
        punchTouched(c.employee, at, c.date);
    }
    // Checked after the punch writes but before any analysis; a throw here leaves those writes
    // uncommitted.
    for (const Day& d : days)
        if (d.need == Day::Edited)
            requireReferenceData(periodData(d.date), Correction{Correction::Kind::Shift, d.employee, d.date, {}, {}});

    RecomputeResult r = evaluateDays(db, s, days, periods, loaded, ids, o);
    // The count of ONETIM rows inserted, changed or deleted, as answered by the statements.
    r.punchesChanged = changed;
    r.unmatched = std::move(result.unmatched);
    tx.commit();
    return r;
}

RecomputeResult RecomputeDays(
    data::Connection& db, const std::vector<std::pair<std::string, Date>>& list, const RecomputeOptions& o)
{
    data::StoredStatements s(db);
    NoProgress quiet;
    // Only DAYREP is claimed, because punches and schedules are read, not written.
    data::Transaction tx(db, writeClaim({"DAYREP"}, o.progress ? *o.progress : quiet));
    Periods periods(db, o.period);
    std::vector<Day> days;
    for (const auto& [e, d] : list)
        if (!e.empty() && d.valid()) {
            if (!periods.of(d))
                throw CorrectionRefused(CorrectionRefused::Reason::NoPeriod,
                    Correction{Correction::Kind::Shift, e, d, {}, {}},
                    "no attendance period holds the date " + d.toString());
            touch(days, e, d, Day::Edited);
        }
    std::map<std::string, PeriodData> loaded;
    const std::vector<std::string> ids = employeeIds(days);
    // Every day's period is loaded and checked before evaluateDays, so a period without rules or
    // shifts refuses the list before any row is deleted.
    for (const Day& d : days) {
        const data::Period p = *periods.of(d.date);
        auto it = loaded.find(p.month);
        if (it == loaded.end())
            it = loaded.emplace(p.month, loadPeriod(s, p, ids)).first;
        requireReferenceData(it->second, Correction{Correction::Kind::Shift, d.employee, d.date, {}, {}});
    }
    RecomputeResult r = evaluateDays(db, s, days, periods, loaded, ids, o);
    tx.commit();
    return r;
}

// Reads only: no transaction is opened and nothing is written; the trace of the analysis step is
// returned with its inputs.
DayExplanation ExplainEmployeeDay(
    data::Connection& db, const data::Period& fallback, const std::string& employee, Date d)
{
    DayExplanation x;
    x.employee = employee;
    x.day = d;
    data::StoredStatements s(db);
    Periods periods(db, fallback);
    const auto p = periods.of(d);
    // The fallback period serves when no stored period holds the day, even when it does not
    // contain the day either.
    const data::Period period = p ? *p : fallback;
    x.month = period.month;
    const std::vector<std::string> ids{employee};
    const PeriodData pd = loadPeriod(s, period, ids);
    const EmployeeRow* e = pd.employee(employee);
    // month is already set, so a caller can still tell which period was searched when found stays
    // false.
    if (!e || !d.valid())
        return x;
    x.found = true;
    // Punches up to the next day are read, as in evaluateDays, so a night shift's out-punch is
    // seen.
    const auto punches = loadPunches(db, d, d + 1, &ids);
    const auto leaves = loadLeaves(db, d, d);
    auto pi = punches.find(e->id);
    if (pi != punches.end())
        x.punches = pi->second;
    auto li = leaves.find(e->id);
    const std::vector<engine::LeaveRow> noLeaves;
    engine::EmployeeDay day = employeeDayOf(*e, pd.ref, d);
    day.day.punches = x.punches;
    AnalysisDayStep step;
    x.outcome = step.run(day, d, pd.ref, li == leaves.end() ? noLeaves : li->second, x.issues, &x.trace);
    x.row = step.row;
    x.leaves = step.leaves();
    x.holiday = day.day.holiday;
    x.rule = day.day.rule ? day.day.rule->id : std::string();
    const auto choice = engine::ResolveShiftText(d, day.monthly, day.hookText, day.defaultShift, day.weekly);
    x.shiftText = std::string(choice.text);
    x.shiftSource = choice.source;
    return x;
}

} // namespace horalog::jobs
