#include "recompute.h"

#include "jobs/joblog.h"
#include "jobs/reference.h"
#include "jobs/writeclaim.h"

#include "data/jobtables.h"
#include "data/statements.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace horalog::jobs {

using data::text;

namespace {

// "08:12(3)" as the cell shows it is the punch of 08:12.
std::string cellPunchTime(const std::string& shown)
{
    const auto paren = shown.find('(');
    std::string t = paren == std::string::npos ? shown : shown.substr(0, paren);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

RecomputeResult recompute(data::Connection& db, data::StoredStatements& s,
    const std::vector<std::pair<std::string, Date>>& days, const RecomputeOptions& o)
{
    NoProgress quiet;
    Progress& progress = o.progress ? *o.progress : quiet;
    RecomputeResult result;
    ReferenceData ref = loadReferenceData(s, o.period, data::Condition().add("EMPLID", data::Condition::Op::In, {}));
    JobLog log(QStringLiteral("数据分析"), o.operatorName);
    engine::DayEvaluator evaluator;
    engine::DayRow row;
    engine::DayResult dayResult;
    std::vector<engine::Issue> issues;
    progress.begin("正在处理数据", static_cast<long long>(days.size()));
    struct Pending {
        std::string employee;
        Date day;
        engine::DayRow row;
    };
    std::vector<Pending> rows;
    for (const auto& [employee, d] : days) {
        if (employee.empty() || !d.valid())
            continue;
        const auto employees = loadEmployees(s, o.period, data::Condition().eq("EMPLID", text(employee)));
        s.execute(data::Stmt::DeleteDailyResultsOfSelection,
            {d, d, text("EMPLID"), text(employee), o.period.endBound(), o.period.begin, o.period.endBound()});
        ++result.days;
        if (employees.empty())
            continue;
        const EmployeeRow& e = employees.front();
        // Only the day's own punches: a correction does not look into the next morning.
        std::vector<engine::Punch> punches;
        {
            auto st = s.open(data::Stmt::EmployeePunchesInRange, {text(e.id), d, d});
            while (st->next())
                punches.push_back({st->toDate(0), st->text(1), st->isNull(2) ? 0 : static_cast<int>(st->toInt(2))});
        }
        std::vector<engine::LeaveRow> leaves;
        {
            auto st = s.open(data::Stmt::EmployeeLeavesIntoDay, {text(e.id), d + 1, d});
            while (st->next()) {
                const data::DateTime b = st->toDateTime(1), en = st->toDateTime(2);
                leaves.push_back({st->text(0), b.date, b.seconds / 60, en.date, en.seconds / 60});
            }
        }
        engine::EmployeeDay day = employeeDayOf(e, ref, d);
        day.day.date = d;
        day.day.mode = engine::EvaluationMode::Correction;
        day.day.punches = punches;
        day.day.leaves = leaves;
        day.day.holiday = engine::IsHoliday(ref.holidays, d, engine::EvaluationMode::Correction);
        issues.clear();
        if (engine::AnalyseDay(evaluator, day, ref.items, row, dayResult, issues) == engine::DayOutcome::WriteRow)
            rows.push_back({e.id, d, row});
        for (const auto& i : issues)
            log.write(QString::fromStdString(i.text));
        if (!progress.step(result.days))
            throw Cancelled{};
    }
    DayRowWriter writer(db);
    for (const auto& p : rows)
        writer.write(p.employee, p.day, o.period.month, p.row);
    result.rows = static_cast<int>(writer.finish());
    progress.end();
    return result;
}

} // namespace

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
    data::StoredStatements s(db);
    std::vector<std::pair<std::string, Date>> days;
    auto touch = [&](const std::string& e, Date d) {
        if (std::find(days.begin(), days.end(), std::pair{e, d}) == days.end())
            days.emplace_back(e, d);
    };
    for (const auto& c : corrections)
        if (c.kind == Correction::Kind::Shift)
            touch(c.employee, c.date);
    for (const auto& c : corrections)
        if (c.kind == Correction::Kind::Time)
            touch(c.employee, c.date);

    NoProgress quiet;
    data::Transaction tx(db, writeClaim({"DAYREP", "ONETIM", "SHIFT"}, o.progress ? *o.progress : quiet));
    int changed = 0;
    for (const auto& c : corrections) {
        if (c.kind != Correction::Kind::Shift)
            continue;
        char column[8];
        std::snprintf(column, sizeof column, "SHID%02u", c.date.day());
        // A day of an employee without a schedule row for the month gets
        // one, so that the correction is not lost.
        data::ensureScheduleRow(db, c.employee, o.period.month);
        s.execute(data::Stmt::SetScheduleDay, {text(column), text(c.newValue), text(c.employee), text(o.period.month)});
    }
    for (const auto& c : corrections) {
        if (c.kind != Correction::Kind::Time)
            continue;
        const auto fresh = normaliseCellTime(c.newValue);
        if (!fresh)
            throw std::invalid_argument("not a time (HHMM): " + c.newValue);
        const std::string old = cellPunchTime(c.oldValue);
        if (!old.empty() && !fresh->empty())
            changed += static_cast<int>(
                s.execute(data::Stmt::ChangePunchTime, {text(*fresh), text(c.employee), c.date, text(old)}));
        else if (!old.empty())
            changed += static_cast<int>(s.execute(data::Stmt::DeletePunch, {text(c.employee), c.date, text(old)}));
        else if (!fresh->empty())
            changed += static_cast<int>(s.execute(data::Stmt::InsertHandPunch,
                {text(c.employee), text(c.date.toString()), text(*fresh), text("1"), text("0")}));
    }
    RecomputeResult r = recompute(db, s, days, o);
    r.punchesChanged = changed;
    tx.commit();
    return r;
}

RecomputeResult RecomputeDays(
    data::Connection& db, const std::vector<std::pair<std::string, Date>>& days, const RecomputeOptions& o)
{
    data::StoredStatements s(db);
    NoProgress quiet;
    data::Transaction tx(db, writeClaim({"DAYREP"}, o.progress ? *o.progress : quiet));
    RecomputeResult r = recompute(db, s, days, o);
    tx.commit();
    return r;
}

} // namespace horalog::jobs
