#include "ui/reports/templatedesigner.h"

namespace horalog::ui {

void previewTemplateReport(QWidget*, const reports::ReportRequest&)
{
}

void designReportTemplate(QWidget*, const reports::ReportRequest&)
{
}

} // namespace horalog::ui
