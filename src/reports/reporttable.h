#pragma once
// A report's rows read into memory by the same statements as the report
// windows: for templates, charts and horalog-cli report.

#include "data/connection.h"
#include "data/period.h"
#include "data/statements.h"
#include "reports/reportdefs.h"

#include <QDate>
#include <QVariant>

#include <vector>

namespace horalog::reports {

struct ReportRequest {
    ReportKind kind = ReportKind::Daily;
    data::Period period;
    QDate from;
    QDate to;
    data::Condition filter; // the window's current filter (quick, tree or search)
};

struct ReportTable {
    ReportDef def;
    std::vector<ReportColumn> columns;
    std::vector<std::vector<QVariant>> rows; // one value per column; null: empty
    QDate from;
    QDate to;
};

// Throws data::DbError.
ReportTable loadReportTable(data::Connection& db, const ReportRequest& request);

} // namespace horalog::reports
