#include "ui/reports/monthcharts.h"

namespace horalog::ui {

void showMonthCharts(QWidget*, const QDate&, const QDate&, const data::Condition&)
{
}

} // namespace horalog::ui
