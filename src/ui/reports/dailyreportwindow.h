#pragma once
// TFormDayRep ("考勤日报表"): the daily results of the period's employees,
// one row per employee and day, under two-level titles (员工资料, 工作时间,
// 统计结果) with the leave columns titled by the leave names of the
// operator's language. Printed and exported as "考勤日报表". Opens on an
// empty grid; the quick filter, the tree or the search fill it, the search
// within the period.
//
// Late and early figures show in blue and absence in red when above zero.
// "解释当天" (a toggle) shows under the grid how the engine reached the
// current row's figures, following the current row.
//
// The correction window derives from it: it reaches the grid and the list,
// may refuse a re-query (confirmRequery) and hears of each one (afterRequery).

#include "ui/reports/reportbase.h"

namespace horalog::ui {

class TDayExplainPane;

class TFormDayRep : public TFReportBase {
    Q_OBJECT
public:
    explicit TFormDayRep(QWidget* parent = nullptr);

    QAction* explainAction() const { return m_explainAction; }
    TDayExplainPane* explainPane() const { return m_explain; }
    // Shows or hides the explain pane (the toggle's effect).
    void setExplainShown(bool on);

    void applySearch(const data::Condition& condition) override;

protected:
    TFormDayRep(const QString& name, int rightsGroup, QWidget* parent);

private:
    void build();
    void explainCurrentRow();

    QAction* m_explainAction = nullptr;
    TDayExplainPane* m_explain = nullptr;
};

} // namespace horalog::ui
