#pragma once
// Printing a report through its template (ReportFile/) and the template
// editor with its live preview.

#include "reports/reporttable.h"

class QWidget;

namespace horalog::ui {

// Renders the window's rows through its template into a print preview
// (print and PDF from there). A missing template falls back to the
// delivered one.
void previewTemplateReport(QWidget* parent, const reports::ReportRequest& request);

// Opens the template editor on the window's template, modally, with a live
// preview over the window's rows.
void designReportTemplate(QWidget* parent, const reports::ReportRequest& request);

} // namespace horalog::ui
