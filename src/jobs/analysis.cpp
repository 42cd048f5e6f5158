/*
 * RunAnalysis rejects a bad range, then opens a transaction that claims DAYREP before anything is
 * read. Inside it, it loads the selected employees, the reference data, the punches and the
 * leaves, and stops with a message when rules or shifts are missing. Only after that does
 * deleteOldRows remove the selection's old daily rows. Each employee-day then goes through
 * AnalysisDayStep, and written rows go to DayRowWriter. The commit comes only after the writer has
 * finished, so any throw or early return before it leaves the previous rows. selectionFilter and
 * deleteOldRows turn the same options into the read filter and the delete parameters.
 */
#include "analysis.h"

#include "jobs/joblog.h"
#include "jobs/punchstore.h"
#include "jobs/reference.h"
#include "jobs/writeclaim.h"

#include "data/jobtables.h"
#include "data/statements.h"

namespace horalog::jobs {

using data::Condition;

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The employee statements' filter for the chosen selection. A department
// takes its sub-departments: codes that begin with it.
Condition selectionFilter(const AnalysisOptions& o)
{
    // An empty condition leaves the employee statements unnarrowed, which is what Selection::All
    // needs.
    Condition c;
    switch (o.selection) {
    case Selection::All:
        break;
    case Selection::Department:
        // A prefix match, so a department code "01" also selects "0101" and "0150".
        c.startsWith("DEPTID", o.value);
        break;
    case Selection::WorkNumber:
        c.eq("EMPLID", data::text(o.value));
        break;
    case Selection::CardNumber:
        c.eq("EMPCAR", data::text(o.value));
        break;
    case Selection::Name:
        c.eq("EMPNAM", data::text(o.value));
        break;
    }
    return c;
}

void deleteOldRows(data::StoredStatements& s, const AnalysisOptions& o)
{
    // A full run deletes by date range alone, with no column or period bounds.
    if (o.selection == Selection::All) {
        s.execute(data::Stmt::DeleteDailyResultsInRange, {o.from, o.to});
        return;
    }
    // WorkNumber reaches the default branch and keeps EMPLID.
    const char* column = "EMPLID";
    switch (o.selection) {
    case Selection::Department:
        column = "EMPDEP";
        break;
    case Selection::CardNumber:
        column = "EMPCAR";
        break;
    case Selection::Name:
        column = "EMPNAM";
        break;
    default:
        break;
    }
    // The parameters follow the statement's placeholders: the range, the column name and the
    // value, then the period bounds with endBound appearing twice.
    s.execute(data::Stmt::DeleteDailyResultsOfSelection,
        {o.from, o.to, data::text(column), data::text(o.value), o.period.endBound(), o.period.begin,
            o.period.endBound()});
}

} // namespace

AnalysisResult RunAnalysis(data::Connection& db, const AnalysisOptions& o)
{
    NoProgress quiet;
    Progress& progress = o.progress ? *o.progress : quiet;
    JobLog log(QStringLiteral("数据分析"), o.operatorName);
    AnalysisResult result;
    // A missing date or a reversed range returns before any transaction is opened, and the message
    // is not logged.
    if (!o.from.valid() || !o.to.valid() || o.to < o.from) {
        result.message = QStringLiteral("开始日期不能大于结束日期!");
        return result;
    }

    data::StoredStatements s(db);
    // Everything is read inside the transaction that holds DAYREP: a run that
    // had to wait evaluates what the other job left.
    data::Transaction tx(db, writeClaim({"DAYREP"}, progress));
    const Condition selection = selectionFilter(o);
    const std::vector<EmployeeRow> employees = loadEmployees(s, o.period, selection);
    // An empty selection only counts as "nobody selected" when EMPLOYEE has rows; with an empty
    // table the run goes on and reports the missing rules or shifts instead.
    if (employees.empty() && data::rowCount(db, "EMPLOYEE") > 0) {
        // Nobody of the period is selected: nothing to do and nothing to say.
        result.ok = true;
        result.silent = true;
        return result;
    }
    ReferenceData ref = loadReferenceData(s, o.period, selection);
    // These early returns happen before deleteOldRows, and the transaction is never committed.
    if (ref.rules.empty()) {
        result.message = QStringLiteral("系统未定义考勤规则!");
        log.write(result.message);
        return result;
    }
    if (!ref.anyShift) {
        result.message = QStringLiteral("系统未定义班次,请先进行班次定义!");
        log.write(result.message);
        return result;
    }
    // Reference issues are only logged: the run still goes on.
    for (const auto& issue : ref.issues)
        log.write(q(issue.text));

    std::vector<std::string> ids;
    ids.reserve(employees.size());
    for (const auto& e : employees)
        ids.push_back(e.id);
    // Punches up to the day after the range: a night shift ends on it.
    const auto punches = loadPunches(db, o.from, o.to + 1, o.selection == Selection::All ? nullptr : &ids);
    const auto leaves = loadLeaves(db, o.from, o.to);

    // The range is inclusive: from the 1st to the 31st gives 31 days, so 200 employees make 6200
    // progress steps.
    const int days = (o.to - o.from) + 1;
    progress.begin("正在进行数据分析...", static_cast<long long>(employees.size()) * days);

    deleteOldRows(s, o);
    DayRowWriter writer(db);
    AnalysisDayStep step;
    std::vector<engine::Issue> issues;
    // These are shared empty inputs for employees who are absent from the punch or leave maps.
    const std::vector<engine::Punch> noPunches;
    const std::vector<engine::LeaveRow> noLeaves;
    long long position = 0;
    for (const auto& e : employees) {
        auto p = punches.find(e.id);
        auto l = leaves.find(e.id);
        const std::vector<engine::LeaveRow>& empLeaves = l == leaves.end() ? noLeaves : l->second;
        // The day state is built once per employee, and step.run is given each date of the range
        // in turn.
        engine::EmployeeDay day = employeeDayOf(e, ref, o.from);
        day.day.punches = p == punches.end() ? noPunches : p->second;
        for (Date d = o.from; d <= o.to; d = d + 1) {
            // Cleared per day so that each day's issues are logged exactly once.
            issues.clear();
            const auto outcome = step.run(day, d, ref, empLeaves, issues);
            for (const auto& issue : issues)
                log.write(q(issue.text));
            // NoRow days are neither written nor counted as failures.
            if (outcome == engine::DayOutcome::WriteRow)
                writer.write(e.id, d, o.period.month, step.row);
            else if (outcome == engine::DayOutcome::Failed)
                ++result.failedDays;
        }
        position += days;
        // A cancel throws before commit, so the deletions are not kept.
        if (!progress.step(position))
            throw Cancelled{};
    }
    result.rows = writer.finish();
    tx.commit();
    progress.end();

    result.ok = true;
    result.employees = static_cast<int>(employees.size());
    // Compaction runs after the commit, and only for full and department runs.
    if (o.selection == Selection::All || o.selection == Selection::Department)
        CompactAfterWrite(db);
    result.message = result.failedDays == 0
        ? QStringLiteral("数据分析成功")
        : QStringLiteral("数据分析完成,但有%1个员工日处理失败,详见日志!").arg(result.failedDays);
    return result;
}

} // namespace horalog::jobs
