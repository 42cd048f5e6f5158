#pragma once
// What each report shows: its stored statement, its title, its template, the
// rights group of its window, the employee column its filters use, and its
// columns in order. Plus the report filters (quick filter, tree filter) as
// structured conditions with bound values.

#include "data/statements.h"

#include <QString>

#include <optional>
#include <vector>

namespace horalog::reports {

enum class ReportKind { Raw, Daily, Monthly, Card };

struct ReportColumn {
    QString field; // "DAYEMP"
    QString caption; // current language; "upper|lower" for a two-level title
    int width = 60;
    int decimals = -1; // 2 for the columns shown as 0.00
    bool sum = false; // summed in footers and template totals
};

struct ReportDef {
    ReportKind kind = ReportKind::Daily;
    QString windowClass; // "TFormDayRep"
    int rightsGroup = 0;
    data::Stmt statement = data::Stmt::DailyResults;
    QString employeeField; // "MULEMP", "DAYEMP", "ONEEMP"
    QString title; // print and export title, current language
    QString templateName; // file name under ReportFile/
};

const ReportDef& reportDef(ReportKind kind);
QString reportKindName(ReportKind kind); // "raw", "daily", "monthly", "card"
std::optional<ReportKind> reportKindFromName(const QString& name);

// The columns of the report in order, titled in the current language.
std::vector<ReportColumn> reportColumns(ReportKind kind);

// The quick filter: each non-empty text narrows the rows. Work number, card
// and name match anywhere in the value (as typed, bound, wildcards taken
// literally); a department code matches itself and its sub-departments.
data::Condition quickFilter(
    ReportKind kind, const QString& workNumber, const QString& card, const QString& name, const QString& deptCode);
// The tree filter: one employee, or a department with its sub-departments
// ("0", the root "所有人员": every department).
data::Condition employeeFilter(ReportKind kind, const QString& employee);
data::Condition departmentFilter(ReportKind kind, const QString& deptCode);

} // namespace horalog::reports
