#pragma once
// TFormMonRep ("考勤月报表"): each employee's totals over the date range with
// the expected attendance (DAYYCQ) and the attendance rate DAYCQR (worked /
// expected, computed per row, empty where nothing was expected). Opens on
// the whole period's totals. Printed and exported as "考勤月报表".
//
// The search works within the period: a date range reaching outside it is
// refused with the message file's DateRangeError and nothing is re-queried.
// "图表" opens the charts of the range for the rows' filter.

#include "ui/reports/reportbase.h"

namespace horalog::ui {

class TFormMonRep : public TFReportBase {
    Q_OBJECT
public:
    explicit TFormMonRep(QWidget* parent = nullptr);

    QAction* chartsAction() const { return m_charts; }
    void showCharts();

    bool search() override;
    // False (and the message) when the range lies outside the period.
    bool rangeInPeriod();

protected:
    void openRows(const data::Condition& filter) override;

private:
    QAction* m_charts = nullptr;
};

} // namespace horalog::ui
