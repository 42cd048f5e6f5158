#pragma once
// "报表模板设计": printing a report through its template (ReportFile/) and the
// template editor with its live preview.

#include "reports/reporttable.h"

class QDialog;
class QWidget;

namespace horalog::ui {

// Renders the window's rows through its template into a print preview
// (print and PDF from there). A missing template falls back to the
// delivered one.
void previewTemplateReport(QWidget* parent, const reports::ReportRequest& request);

// Opens the template editor on the window's template, modally, with a live
// preview over the window's rows.
void designReportTemplate(QWidget* parent, const reports::ReportRequest& request);

// The editor itself, not yet shown (tests and screenshots show it without a
// modal loop). Null when the rows cannot be read (the operator has been told).
QDialog* createTemplateDesigner(QWidget* parent, const reports::ReportRequest& request);

} // namespace horalog::ui
