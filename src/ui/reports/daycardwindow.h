#pragma once
// TFormDayCard ("汇总导出"): the day-card conversion and the month punch card
// over a date range. The raw-data window runs either action through it.

#include "ui/base/basewindows.h"

#include <QDate>

namespace horalog::ui {

class TFormDayCard : public TSenBasic {
    Q_OBJECT
public:
    explicit TFormDayCard(QWidget* parent = nullptr);

    // The actions as the raw-data window runs them over its date range:
    // progress, messages and (for the card) the export included. Answer
    // true when the work was done.
    static bool runMonthCard(QWidget* parent, const QDate& from, const QDate& to);
    static bool runDayCardConversion(QWidget* parent, const QDate& from, const QDate& to);
};

} // namespace horalog::ui
