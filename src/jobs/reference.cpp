/*
 * Loads what an evaluation job reads once (rules, shift times, statistic items, holiday spans,
 * monthly and weekly schedules, employees) and, in bulk, the punches and leaves of a date range,
 * grouped per employee. employeeDayOf builds an employee-day that points into an EmployeeRow and
 * the loaded ReferenceData. AnalysisDayStep::run adds the date, holiday flag and leave rows, then
 * hands the day to engine::AnalyseDay, which leaves the day's row and result in the step's
 * members. DayRowWriter binds each row to the 41 DAYREP columns of one bulk writer and counts the
 * rows until finish.
 */
#include "reference.h"

#include "data/jobtables.h"
#include "engine/text.h"

#include <algorithm>

namespace horalog::jobs {

using data::Statement;
using data::text;
using data::Values;

namespace {

std::string trimmed(const std::string& s)
{
    // engine::trimmed strips spaces, tabs and line breaks; its result is copied into an owned
    // string.
    return std::string(engine::trimmed(s, " \t\r\n"));
}

int intOf(const Statement& st, int col)
{
    // A negative column index or a NULL value gives 0, so a rule or item column the statement
    // lacks reads as zero instead of failing; toInt's result is narrowed to int.
    return col < 0 || st.isNull(col) ? 0 : static_cast<int>(st.toInt(col));
}
double doubleOf(const Statement& st, int col)
{
    return col < 0 || st.isNull(col) ? 0 : st.toDouble(col);
}
bool boolOf(const Statement& st, int col)
{
    // A negative index or NULL gives false.
    return col >= 0 && !st.isNull(col) && st.toBool(col);
}

// Reads one rule row by column name through intOf/doubleOf/boolOf, so every absent or NULL column
// becomes 0 or false. RULEID is trimmed so ruleFor can match it against a trimmed EMPATT code.
engine::Rule readRule(const Statement& st)
{
    engine::Rule r;
    auto c = [&](const char* name) { return st.columnIndex(name); };
    r.id = trimmed(st.text(c("RULEID")));
    r.repeatLimit = intOf(st, c("RULREP"));
    r.overtimeMinimum = intOf(st, c("RULPSJ"));
    r.restOnTimeLimit = intOf(st, c("RULYCJ"));
    r.graceA = intOf(st, c("RULLA1"));
    r.valueB = intOf(st, c("RULLV1"));
    r.absenceC = intOf(st, c("RULRVA"));
    r.absenceD = intOf(st, c("RULLA2"));
    r.absenceE = intOf(st, c("RULLV2"));
    r.absenceF = intOf(st, c("RULLA3"));
    r.absenceG = intOf(st, c("RULLV3"));
    r.absenceH = intOf(st, c("RULLA4"));
    r.absenceI = intOf(st, c("RULLV4"));
    r.valueLv5 = intOf(st, c("RULLV5"));
    r.actualLateness = boolOf(st, c("RULRE2"));
    r.actualAbsence = boolOf(st, c("RULREA"));
    r.ordinaryRaiseFrom = intOf(st, c("RULPJC"));
    r.ordinaryRaiseTo = intOf(st, c("RULPJV"));
    r.rateOrdinary = doubleOf(st, c("RULPRA"));
    r.rateRestDay = doubleOf(st, c("RULRRA"));
    r.rateHoliday = doubleOf(st, c("RULHRA"));
    r.rateExtended = doubleOf(st, c("RULYRA"));
    r.rateContinuous = doubleOf(st, c("RULLRA"));
    r.rateOvernight = doubleOf(st, c("RULKRA"));
    r.lateEarlyCountAsWork = boolOf(st, c("RULCZC"));
    r.restCountsAsWork = boolOf(st, c("RULREC"));
    r.restEarlyGrace = intOf(st, c("RULEA1"));
    r.withDeviceNumber = boolOf(st, c("IsWithMacNo"));
    return r;
}

Values populationArgs(const data::Period& p)
{
    // The three bind values of the population statements, in this order: end bound, period begin,
    // end bound. WeeklySchedules and PeriodEmployees both take them, so both select the same
    // period population.
    return {p.endBound(), p.begin, p.endBound()};
}

} // namespace

const engine::Rule* ReferenceData::ruleFor(const std::string& code) const
{
    // The code is trimmed before matching. An empty or unknown code falls back to the first rule
    // in read order, and only an empty rule list gives null. Example: rules A and B, code " B "
    // gives B, code "X" gives A.
    const std::string key = trimmed(code);
    if (!key.empty())
        for (const auto& r : rules)
            if (r.id == key)
                return &r;
    return rules.empty() ? nullptr : &rules.front();
}

engine::EmployeeDay employeeDayOf(const EmployeeRow& e, const ReferenceData& ref, Date entryWhenEmpty)
{
    // The day holds pointers into ref (schedules, shift table, rule), so ref must outlive it and
    // ref.rules must not grow while it is used, since a growing vector moves its elements.
    engine::EmployeeDay day;
    auto m = ref.monthly.find(e.id);
    auto w = ref.weekly.find(e.id);
    day.employee = e.id;
    // An employee without a monthly or weekly schedule row gets a null pointer for it.
    day.monthly = m == ref.monthly.end() ? nullptr : &m->second;
    day.weekly = w == ref.weekly.end() ? nullptr : &w->second;
    day.defaultShift = e.shift;
    // An invalid (empty) EMPENT is replaced by entryWhenEmpty; the leave date is passed on as
    // read, valid or not.
    day.employment = {e.entry.valid() ? e.entry : entryWhenEmpty, e.leave};
    day.day.shifts = &ref.shifts;
    day.day.rule = ref.ruleFor(e.rule);
    day.day.restPattern = e.rest;
    return day;
}

ReferenceData loadReferenceData(data::StoredStatements& s, const data::Period& period, const data::Condition& selection)
{
    ReferenceData ref;
    {
        // Each statement lives in its own block, so it is released before the next one is opened.
        auto st = s.open(data::Stmt::Rules);
        while (st->next())
            ref.rules.push_back(readRule(*st));
    }
    {
        auto st = s.open(data::Stmt::ShiftTimes);
        const int id = st->requireColumn("CLASID"), tim = st->requireColumn("CLATIM");
        while (st->next()) {
            // Set on the first row read, even when add rejects that row and logs it in ref.issues.
            ref.anyShift = true;
            ref.shifts.add(st->textView(id), st->textView(tim), &ref.issues);
        }
    }
    {
        std::vector<engine::StatisticItem> items;
        auto st = s.open(data::Stmt::StatisticItems);
        auto c = [&](const char* n) { return st->columnIndex(n); };
        while (st->next()) {
            engine::StatisticItem it;
            it.name = trimmed(st->text(c("DEFNAM")));
            it.bound1 = intOf(*st, c("DEFTE1"));
            it.bound2 = intOf(*st, c("DEFTE2"));
            it.value1 = intOf(*st, c("DEFVA1"));
            it.value2 = intOf(*st, c("DEFVA2"));
            it.value3 = intOf(*st, c("DEFVA3"));
            it.minutesPerUnit = doubleOf(*st, c("DEFMIN"));
            it.method = trimmed(st->text(c("DEFMET")));
            items.push_back(std::move(it));
        }
        // The items are gathered first and built in one go; items that cannot be read go to
        // ref.issues.
        ref.items = engine::StatisticItems(items, &ref.issues);
    }
    {
        auto st = s.open(data::Stmt::HolidaySpans);
        // Read by position: column 0 is the span's first day, column 1 its last.
        while (st->next())
            ref.holidays.push_back({st->toDate(0), st->toDate(1)});
    }
    {
        // Only the period's month is read, and without the selection. Column 0 is the employee and
        // columns 1 to 31 the days, so days[0] is day 1. A second row for the same employee
        // replaces the first.
        auto st = s.open(data::Stmt::MonthSchedules, {text(period.month)});
        while (st->next()) {
            engine::MonthlySchedule m;
            for (int d = 0; d < 31; ++d)
                m.days[static_cast<size_t>(d)] = trimmed(st->text(1 + d));
            ref.monthly[trimmed(st->text(0))] = std::move(m);
        }
    }
    {
        auto st = s.open(data::Stmt::WeeklySchedules, populationArgs(period), selection);
        const char* cols[] = {"WEEMON", "WEETUE", "WEEWED", "WEETHU", "WEEFRI", "WEESAT", "WEESUN"};
        int idx[7];
        // requireColumn looks the columns up by name, so days[0] holds WEEMON through days[6] for
        // WEESUN whatever order the statement returns them in.
        for (int i = 0; i < 7; ++i)
            idx[i] = st->requireColumn(cols[i]);
        const int emp = st->requireColumn("WEEEMP");
        while (st->next()) {
            engine::WeeklySchedule w;
            for (int i = 0; i < 7; ++i)
                w.days[static_cast<size_t>(i)] = trimmed(st->text(idx[i]));
            // A second row for the same employee replaces the first.
            ref.weekly[trimmed(st->text(emp))] = std::move(w);
        }
    }
    return ref;
}

std::vector<EmployeeRow> loadEmployees(
    data::StoredStatements& s, const data::Period& period, const data::Condition& selection)
{
    std::vector<EmployeeRow> out;
    auto st = s.open(data::Stmt::PeriodEmployees, populationArgs(period), selection);
    const int id = st->requireColumn("EMPLID"), ent = st->requireColumn("EMPENT"), lea = st->requireColumn("EMPLEA"),
              att = st->requireColumn("EMPATT"), cla = st->requireColumn("EMPCLA"), res = st->requireColumn("EMPRES");
    while (st->next())
        out.push_back({trimmed(st->text(id)), st->toDate(ent), st->toDate(lea), st->text(att), trimmed(st->text(cla)),
            st->text(res)});
    return out;
}

std::unordered_map<std::string, std::vector<engine::Punch>> loadPunches(
    data::Connection& db, Date from, Date to, const std::vector<std::string>* employees)
{
    std::unordered_map<std::string, std::vector<engine::Punch>> out;
    // Looks the map up only when the employee column changes; a non-contiguous employee still
    // appends to its existing list.
    auto read = [&](Statement& st) {
        std::string last;
        std::vector<engine::Punch>* list = nullptr;
        while (st.next()) {
            const std::string_view emp = st.textView(0);
            if (!list || emp != last) {
                last.assign(emp);
                // A pointer to an unordered_map value stays valid when later keys are inserted, so
                // list can be cached across rows.
                list = &out[last];
            }
            // A NULL in column 3 is stored as 0.
            list->push_back({st.toDate(1), st.text(2), st.isNull(3) ? 0 : static_cast<int>(st.toInt(3))});
        }
    };
    // With no list, or more than 500 employees, one unfiltered query reads every employee's
    // punches, so the map may also hold employees outside the list. Example: 600 ids give one
    // query for everyone.
    if (!employees || employees->size() > 500) {
        read(*data::queryPunches(db, from, to, {}));
        return out;
    }
    // Only lists of at most 500 ids reach here, so this runs one query with the whole list. An
    // empty list runs no query and gives an empty map.
    for (size_t start = 0; start < employees->size(); start += 500) {
        const size_t n = std::min<size_t>(500, employees->size() - start);
        read(*data::queryPunches(db, from, to, std::span<const std::string>(employees->data() + start, n)));
    }
    return out;
}

std::unordered_map<std::string, std::vector<engine::LeaveRow>> loadLeaves(data::Connection& db, Date from, Date to)
{
    std::unordered_map<std::string, std::vector<engine::LeaveRow>> out;
    // The arguments go to queryLeaves in the order to + 2, then from.
    auto st = data::queryLeaves(db, to + 2, from);
    while (st->next()) {
        const data::DateTime b = st->toDateTime(2), e = st->toDateTime(3);
        // A row whose begin or end date is invalid is skipped.
        if (!b.date.valid() || !e.date.valid())
            continue;
        // Column 0 is the employee and column 1 the leave code, both trimmed. Seconds are divided
        // into whole minutes, so 08:30:59 becomes 510.
        out[trimmed(st->text(0))].push_back({trimmed(st->text(1)), b.date, b.seconds / 60, e.date, e.seconds / 60});
    }
    return out;
}

void leavesAround(const std::vector<engine::LeaveRow>& all, Date d, Date bound, std::vector<engine::LeaveRow>& out)
{
    // Clearing first lets the caller reuse one buffer for every day.
    out.clear();
    for (const auto& l : all)
        if (l.beginDate < bound && l.endDate >= d)
            out.push_back(l);
}

engine::DayOutcome AnalysisDayStep::run(engine::EmployeeDay& day, Date d, const ReferenceData& ref,
    const std::vector<engine::LeaveRow>& employeeLeaves, std::vector<engine::Issue>& log, engine::DayTrace* trace)
{
    day.day.date = d;
    day.day.mode = engine::EvaluationMode::Analysis;
    day.day.holiday = engine::IsHoliday(ref.holidays, d);
    // Bound d + 2 keeps a leave that starts on the next day, which a night shift reaches into; the
    // list is rebuilt in this step's own m_leaves.
    leavesAround(employeeLeaves, d, d + 2, m_leaves);
    day.day.leaves = m_leaves;
    // Each run overwrites the row and result members, so a caller stores row before the next call.
    return engine::AnalyseDay(m_evaluator, day, ref.items, row, result, log, trace);
}

DayRowWriter::DayRowWriter(data::Connection& db)
{
    // The order of this list fixes the indices write binds: 26 named columns, then DAYC01 to
    // DAYC15, 41 in all.
    std::vector<std::string> cols{"DAYEMP", "DAYDAT", "DAYMON", "DAYCLA", "DAYIN1", "DAYOU1", "DAYIN2", "DAYOU2",
        "DAYIN3", "DAYOU3", "DAYYCQ", "DAYWOR", "DAYCOM", "DAYABS", "DAYRES", "DAYOVE", "DAYHOL", "DAYYCJ", "DAYLBJ",
        "DAYKYJ", "DAYLAT", "DAYLTI", "DAYEAR", "DAYETI", "DAYATI", "DAYLEK"};
    for (int n = 1; n <= 15; ++n)
        cols.push_back((n < 10 ? "DAYC0" : "DAYC") + std::to_string(n));
    m_writer = db.bulkWriter("DAYREP", cols);
}

void DayRowWriter::write(const std::string& employee, Date day, const std::string& month, const engine::DayRow& row)
{
    auto& w = *m_writer;
    // Columns 0 to 3 are the key, month and shift; 4 to 9 the six punch texts; 10 to 19 the
    // amounts as doubles; 20 to 25 the counts as ints; 26 to 40 the fifteen leave values.
    w.setText(0, employee);
    w.setDate(1, day);
    w.setText(2, month);
    w.setText(3, row.shiftCode);
    for (int i = 0; i < 6; ++i)
        w.setText(4 + i, row.punchTexts[static_cast<size_t>(i)]);
    // An empty optional is stored as NULL, not 0, so a value the evaluation did not produce stays
    // distinct from zero.
    auto num = [&](int col, const std::optional<double>& v) {
        if (v)
            w.setDouble(col, *v);
        else
            w.setNull(col);
    };
    auto count = [&](int col, const std::optional<int>& v) {
        if (v)
            w.setInt(col, *v);
        else
            w.setNull(col);
    };
    num(10, row.expected);
    num(11, row.worked);
    num(12, row.ordinaryOvertime);
    num(13, row.absence);
    num(14, row.publicRest);
    num(15, row.restDayOvertime);
    num(16, row.holidayOvertime);
    num(17, row.extendedOvertime);
    num(18, row.continuousOvertime);
    num(19, row.overnightOvertime);
    count(20, row.late);
    count(21, row.lateCount);
    count(22, row.early);
    count(23, row.earlyCount);
    count(24, row.absenceCount);
    count(25, row.missingPunches);
    for (int n = 0; n < 15; ++n)
        num(26 + n, row.leave[static_cast<size_t>(n)]);
    w.endRow();
    // Counts rows handed to the writer; whether they are stored depends on finish and the
    // surrounding transaction.
    ++m_rows;
}

long long DayRowWriter::finish()
{
    // Flushes the bulk writer and returns the rows passed to write.
    m_writer->finish();
    return m_rows;
}

} // namespace horalog::jobs
