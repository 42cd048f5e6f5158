#pragma once
// The figures behind the monthly charts: per department the attendance
// rate, late and early time, absence and overtime of a range (from the month
// totals), and one employee's days of the range as a strip of worked, late,
// absent, leave and rest (from the daily results).

#include "data/connection.h"
#include "data/period.h"
#include "data/statements.h"

#include <QString>

#include <optional>
#include <vector>

namespace horalog::reports {

struct DepartmentFigures {
    QString code; // DEPTID
    QString name; // DEPNAM
    int employees = 0;
    double worked = 0; // sum of DAYWOR
    double expected = 0; // sum of DAYYCQ
    std::optional<double> ratePercent; // worked / expected in percent; empty without expected work
    double late = 0; // DAYLAT
    double early = 0; // DAYEAR
    double absent = 0; // DAYABS
    double overtime = 0; // DAYCOM + DAYYCJ + DAYOVE + DAYHOL
};

struct MonthChartData {
    std::vector<DepartmentFigures> departments; // in code order
    // The employees behind the figures: work number and name, in department
    // and work-number order.
    std::vector<std::pair<std::string, QString>> employees;
};

// The figures of the period's employees that the filter (a condition on the
// month totals' columns) leaves, for [from, to]. Throws data::DbError.
MonthChartData loadMonthChartData(data::Connection& db, const data::Period& period, engine::Date from, engine::Date to,
    const data::Condition& filter = {});

// What one day of an employee was, as the strip shows it; the worst wins:
// absent, then leave, then late (or early), then worked, then rest.
enum class DayState { None, Rest, Worked, Late, Leave, Absent };

struct StripDay {
    engine::Date date;
    DayState state = DayState::None;
    double worked = 0; // DAYWOR
    double late = 0; // DAYLAT + DAYEAR
    double absent = 0; // DAYABS
    double leave = 0; // DAYC01 .. DAYC11
    double rest = 0; // DAYRES
};

// Every day of [from, to] for the employee; a day without a daily result is
// DayState::None. Throws data::DbError.
std::vector<StripDay> employeeStrip(
    data::Connection& db, const data::Period& period, const std::string& employee, engine::Date from, engine::Date to);

} // namespace horalog::reports
