#include "ui/reports/daycardwindow.h"

namespace horalog::ui {

TFormDayCard::TFormDayCard(QWidget* parent)
    : TSenBasic(QStringLiteral("FormDayCard"), 18, parent)
{
}

bool TFormDayCard::runMonthCard(QWidget*, const QDate&, const QDate&)
{
    return false;
}

bool TFormDayCard::runDayCardConversion(QWidget*, const QDate&, const QDate&)
{
    return false;
}

} // namespace horalog::ui
