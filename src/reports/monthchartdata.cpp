/*
 * Builds chart figures from two sources: the month totals, summed per department code, and one
 * employee's daily results, laid out over every day of a range. A missing column, a NULL or an
 * unreadable number counts as 0.
 */
#include "reports/monthchartdata.h"

#include "engine/statisticitems.h"
#include "jobs/monthtotals.h"
#include "texts/language.h"

#include <cmath>
#include <map>

namespace horalog::reports {

namespace {

double number(const std::optional<std::string>& cell)
{
    if (!cell || cell->empty())
        return 0;
    try {
        // std::stod reads a leading number: "7.5" gives 7.5, while "abc" throws and gives 0.
        return std::stod(*cell);
    } catch (...) {
        return 0;
    }
}

} // namespace

MonthChartData loadMonthChartData(
    data::Connection& db, const data::Period& period, engine::Date from, engine::Date to, const data::Condition& filter)
{
    const jobs::MonthTotals totals = jobs::LoadMonthTotals(db, period, from, to, filter);
    // Column indexes are looked up once. -1 means the totals lack the column, and text and value
    // then answer empty or 0.
    const int emp = totals.column("DAYEMP"), name = totals.column("EMPNAM"), dept = totals.column("DEPTID"),
              deptName = totals.column("DEPNAM");
    auto value = [&](const std::vector<std::optional<std::string>>& row, const char* field) {
        const int c = totals.column(field);
        return c < 0 ? 0.0 : number(row[static_cast<size_t>(c)]);
    };
    auto text = [](const std::vector<std::optional<std::string>>& row, int c) {
        return c < 0 || !row[static_cast<size_t>(c)] ? QString()
                                                     : QString::fromStdString(*row[static_cast<size_t>(c)]).trimmed();
    };
    MonthChartData out;
    // Keyed by the trimmed DEPTID, so departments come out in code order and rows without one
    // gather under an empty code; each department keeps the name of its last row.
    std::map<QString, DepartmentFigures> byCode;
    for (const auto& row : totals.rows) {
        const QString code = text(row, dept);
        DepartmentFigures& d = byCode[code];
        d.code = code;
        d.name = text(row, deptName);
        ++d.employees;
        d.worked += value(row, "DAYWOR");
        d.expected += value(row, "DAYYCQ");
        d.late += value(row, "DAYLAT");
        d.early += value(row, "DAYEAR");
        d.absent += value(row, "DAYABS");
        d.overtime += value(row, "DAYCOM") + value(row, "DAYYCJ") + value(row, "DAYOVE") + value(row, "DAYHOL");
        if (emp >= 0 && row[static_cast<size_t>(emp)])
            out.employees.emplace_back(text(row, emp).toStdString(), text(row, name));
    }
    for (auto& [code, d] : byCode) {
        if (const auto rate = engine::AttendanceRate(d.worked, d.expected))
            d.ratePercent = std::round(*rate * 10000) / 100; // two decimals as percent
        out.departments.push_back(std::move(d));
    }
    return out;
}

std::vector<StripDay> employeeStrip(
    data::Connection& db, const data::Period& period, const std::string& employee, engine::Date from, engine::Date to)
{
    std::vector<StripDay> days;
    if (!from.valid() || !to.valid() || to < from)
        return days;
    // Every day is filled first, so a result lands at index d - from; a day with no result stays
    // None.
    for (engine::Date d = from; d <= to; d = d + 1)
        days.push_back({d});
    data::Values args;
    // Sunday first, as the statement numbers the weekdays.
    for (int iso : {7, 1, 2, 3, 4, 5, 6})
        args.push_back(data::text(texts::weekdayName(iso).toStdString()));
    // After the seven weekday names come the period's end bound, its begin and its end bound
    // again, then the range, in the statement's parameter order.
    args.insert(args.end(), {period.endBound(), period.begin, period.endBound(), from, to});
    data::Condition only;
    only.eq("DAYEMP", data::text(employee));
    data::StoredStatements statements(db);
    auto st = statements.open(data::Stmt::DailyResults, args, only);
    const int date = st->requireColumn("DAYDAT");
    auto num = [&](const char* field) {
        const int c = st->columnIndex(field);
        return c < 0 || st->isNull(c) ? 0.0 : st->toDouble(c);
    };
    while (st->next()) {
        const engine::Date d = st->toDate(date);
        // Rows outside the range are dropped, so the index stays inside days.
        if (d < from || d > to)
            continue;
        StripDay& s = days[static_cast<size_t>(d - from)];
        s.worked = num("DAYWOR");
        s.late = num("DAYLAT") + num("DAYEAR");
        s.absent = num("DAYABS");
        s.rest = num("DAYRES");
        s.leave = 0;
        for (int n = 1; n <= 11; ++n) {
            const std::string field = (n < 10 ? "DAYC0" : "DAYC") + std::to_string(n);
            s.leave += num(field.c_str());
        }
        // The worst state wins: 0.5 hours late on a day with 4 hours of leave is Leave.
        s.state = s.absent > 0 ? DayState::Absent
            : s.leave > 0      ? DayState::Leave
            : s.late > 0       ? DayState::Late
            : s.worked > 0     ? DayState::Worked
            : s.rest > 0       ? DayState::Rest
                               : DayState::None;
    }
    return days;
}

} // namespace horalog::reports
