/*
 * Picks the day's shift text and checks employment, then runs the per-day step. ResolveShiftText
 * tries the schedules in a fixed order and IsEmployedOn tests the employment window. AnalyseDay
 * clears the reused outputs and resolves the text, and a "000" day stops there. Otherwise it runs
 * the evaluator and copies its warnings into the log, plus its errors when the day failed, before
 * deciding whether a row is stored.
 */
#include "dayplan.h"
#include "text.h"

namespace horalog::engine {

// Each source is trimmed before it is tested, so a cell of blanks falls through to the next one.
// The returned view points into the caller's schedule or strings, which must outlive the choice.
ShiftTextChoice ResolveShiftText(Date d, const MonthlySchedule* monthly, std::string_view hookText,
    std::string_view defaultShift, const WeeklySchedule* weekly, EvaluationMode mode)
{
    if (!d.valid())
        return {};
    if (monthly) {
        // The cells are indexed by day of month minus one, so the 5th reads days[4].
        const std::string_view cell = trimmed(monthly->days[d.day() - 1]);
        if (!cell.empty())
            return {cell, ShiftSource::Monthly};
    }
    const bool analysis = mode == EvaluationMode::Analysis;
    if (analysis) {
        const std::string_view hook = trimmed(hookText);
        if (!hook.empty())
            return {hook, ShiftSource::Hook};
    }
    const std::string_view def = trimmed(defaultShift);
    if (!def.empty())
        return {def, ShiftSource::Default};
    // Weekly cells are indexed by ISO weekday minus one: Monday reads days[0] and Sunday days[6].
    // The correction never reaches them.
    if (analysis && weekly) {
        const std::string_view cell = trimmed(weekly->days[d.isoWeekday() - 1]);
        if (!cell.empty())
            return {cell, ShiftSource::Weekly};
    }
    return {};
}

bool IsEmployedOn(const Employment& e, Date d, EvaluationMode mode)
{
    // Without a leave date only the entry bound applies, in both modes.
    if (!e.leave.valid())
        return d >= e.entry;
    // Once a leave date exists, the correction ignores the entry date: every day up to the leave
    // date counts.
    if (mode == EvaluationMode::Correction)
        return d <= e.leave;
    return e.entry <= d && d <= e.leave;
}

DayOutcome AnalyseDay(DayEvaluator& evaluator, const EmployeeDay& day, const StatisticItems& items, DayRow& row,
    DayResult& result, std::vector<Issue>& log, DayTrace* trace)
{
    const Date d = day.day.date;
    const EvaluationMode mode = day.day.mode;
    const bool analysis = mode == EvaluationMode::Analysis;
    // The caller reuses result, row and trace across days. Clearing them first means a Failed or
    // NoRow day never carries the previous day's values.
    result.clear();
    row.clear();
    if (trace)
        trace->clear();
    if (!d.valid() || !day.day.rule) {
        log.push_back({IssueCode::InvalidDate, Severity::Error,
            "工号" + std::string(day.employee) + " " + "日期" + d.toString() + " " + "处理失败!"});
        return DayOutcome::Failed;
    }

    const ShiftTextChoice choice = ResolveShiftText(d, day.monthly, day.hookText, day.defaultShift, day.weekly, mode);
    // A missing schedule is only a warning, and only in analysis. The empty text still goes on to
    // the evaluator.
    if (choice.text.empty() && analysis)
        log.push_back(
            {IssueCode::NoShiftScheduled, Severity::Warning, "工号" + std::string(day.employee) + "," + "未设定班次!"});

    const bool employed = IsEmployedOn(day.employment, d, mode);
    // A "000" day never reaches the evaluator. Employment was computed first because it decides
    // whether analysis stores the empty row.
    if (choice.text == "000") {
        // A day without shift; the correction writes it whatever the employment.
        if (!analysis || employed) {
            WriteEmptyDayRow(row);
            return DayOutcome::WriteRow;
        }
        return DayOutcome::NoRow;
    }

    // The input is copied so the resolved text can be set without touching the caller's
    // EmployeeDay.
    DayInput in = day.day;
    in.shiftText = choice.text;
    evaluator.EvaluateDay(in, result, trace);
    // Warnings are logged even for days that end without a row.
    for (const Issue& i : result.issues)
        if (i.severity == Severity::Warning)
            log.push_back(i);
    if (result.failed) {
        for (const Issue& i : result.issues)
            if (i.severity == Severity::Error)
                log.push_back(i);
        log.push_back({IssueCode::UnusableShift, Severity::Error,
            "工号" + std::string(day.employee) + " " + "日期" + d.toString() + " " + "处理失败!"});
        return DayOutcome::Failed;
    }
    if (employed) {
        WriteDayRow(result, *day.day.rule, items, row);
        return DayOutcome::WriteRow;
    }
    // This warning needs all of these: analysis mode, no leave date, a day before entry, and punch
    // text produced by the evaluation.
    if (analysis && !day.employment.leave.valid() && d < day.employment.entry && result.hasPunchText())
        log.push_back({IssueCode::PunchesBeforeEntry, Severity::Warning,
            "因考勤日期" + d.toString() + "小于入职日期" + day.employment.entry.toString()
                + "虽有打卡记录,但不记考勤!"});
    return DayOutcome::NoRow;
}

} // namespace horalog::engine
