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

} // namespace horalog::reports
