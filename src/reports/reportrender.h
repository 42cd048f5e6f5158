#pragma once
// Printing a report table through a template: the rows become a
// QTextDocument (title, subtitle, a table whose column titles repeat on every
// page, department groups with their sums, the total row) that is paginated
// and painted on a paged device: QPrinter for the preview and the printer,
// QPdfWriter for PDF files. Every text that comes from the rows or the
// template is escaped: nothing in a template or a field is ever markup or
// code.

#include "reports/reporttable.h"
#include "reports/reporttemplate.h"

#include <QHash>
#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;
class QPainter;

namespace horalog::reports {

// The template's variables answered for one table (without [Page] and
// [Pages], which the pages answer): Title, BeginDate, EndDate (yyyy-MM-dd),
// From, To, PrintDate, RecordCount.
QHash<QString, QString> reportVariables(const ReportTable& table);
// Replaces every [Name] whose name is in `vars`; other brackets stay as text.
QString expandVariables(const QString& text, const QHash<QString, QString>& vars);

// A value as the report prints it: dates yyyy-MM-dd, numbers with the
// column's decimals (-1: as stored, whole numbers without decimals).
QString formatReportValue(const QVariant& value, int decimals);

// The template's page set-up.
QPageLayout templatePageLayout(const ReportTemplate& t);

// The document body (title, subtitle, the band) as HTML.
QString reportHtml(const ReportTable& table, const ReportTemplate& t);

// Paints every page on an open painter of `device`, whose page layout is
// already set. Answers the number of pages.
int paintReport(QPainter& painter, QPagedPaintDevice& device, const ReportTable& table, const ReportTemplate& t);
// Sets the template's page layout on the device and paints; 0 with an error
// text when the device cannot be painted on.
int renderReport(QPagedPaintDevice& device, const ReportTable& table, const ReportTemplate& t, QString* error);
// A PDF file; written beside the target and renamed when complete.
bool writeReportPdf(
    const QString& path, const ReportTable& table, const ReportTemplate& t, QString* error, int* pages = nullptr);

} // namespace horalog::reports
