#pragma once
// TFormSjfx ("数据分析"): chooses a date range and the employees (all, a
// department with its sub-departments, a work number, an enrol number or a
// name) and runs the analysis behind the progress window, whose Cancel stops
// it. "查看日志" shows the operation log of type "数据分析". Running needs the
// window's own right of rights group 17, since the run rewrites the daily
// results.

#include "ui/analysis/analysisrunner.h"
#include "ui/base/basewindows.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QPushButton;
class QRadioButton;

namespace horalog::ui {

class TFormSjfx : public TSenBasic {
    Q_OBJECT
public:
    explicit TFormSjfx(QWidget* parent = nullptr);

    QRadioButton* radio(AnalysisRequest::Selection s) const;
    void choose(AnalysisRequest::Selection s);
    QComboBox* combo() const { return m_combo; }
    QDateEdit* fromDate() const { return m_from; }
    QDateEdit* toDate() const { return m_to; }
    QPushButton* confirmButton() const { return m_confirm; }

    // The request the current choices make.
    AnalysisRequest request() const;
    // btnConfirmClick: runs the analysis; answers the outcome of the
    // progress window (Completed also when the run stopped with a message).
    ui::TProgressForm::Outcome btnConfirmClick();

private:
    void fillCombo();
    AnalysisRequest::Selection selection() const;

    QRadioButton* m_radios[5];
    QButtonGroup* m_group;
    QComboBox* m_combo;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QPushButton* m_confirm;
    QPushButton* m_log;
    QPushButton* m_close;
    bool m_listOpen = false;
};

} // namespace horalog::ui
