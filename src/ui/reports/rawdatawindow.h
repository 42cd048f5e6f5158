#pragma once
// TFormOrgData ("原始数据报表"): the day punches of the period's employees,
// one row per employee and day with up to sixteen punch times, printed and
// exported as "打卡记录一览表". Opens on an empty grid; the quick filter, the
// tree or the search fill it. Its columns action is "设定列A" (Ctrl+S).
//
// "月卡报表" builds the month punch card of the date range and exports it.
// The pop-up menu holds the hidden "天卡转换" (the day punches rebuilt from
// the punches of the range), which writes and so needs the window's change
// right: without it the item is disabled and refused when called.

#include "ui/reports/reportbase.h"

class QPushButton;

namespace horalog::ui {

class TFormOrgData : public TFReportBase {
    Q_OBJECT
public:
    explicit TFormOrgData(QWidget* parent = nullptr);

    QPushButton* monthCardButton() const { return m_monthCard; }
    QAction* dayCardAction() const { return m_dayCard; }

    bool monthCard();
    // False (and a message) without the change right.
    bool dayCardConversion();

    void applySearch(const data::Condition& condition) override;

private:
    QPushButton* m_monthCard;
    QAction* m_dayCard;
};

} // namespace horalog::ui
