#include "ui/reports/dayexplainpane.h"

namespace horalog::ui {

TDayExplainPane::TDayExplainPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DayExplainPane"));
}

void TDayExplainPane::explain(const QString&, const QDate&)
{
}

void TDayExplainPane::clear()
{
}

} // namespace horalog::ui
