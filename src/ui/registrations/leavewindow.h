#pragma once
// TFormQJ ("请假登记"): the leave registrations of the current period's
// employees; registers one leave for several employees with one shared
// remark, changes one leave (asking whether a changed remark is the leave's
// own or the whole registration's), deletes the ticked leaves and, with
// "批量修改", makes the ticked leaves last to 23:59 of their last day.
//
// The list opens with the period's leaves (begun on or after the period's
// first day and before the day after its last); "查询" narrows that,
// "刷新" shows every leave of the period's employees whatever its dates.

#include "registrations/leaves.h"
#include "ui/registrations/registrationwindow.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;

namespace horalog::ui {

class TFormQJ : public RegistrationWindow {
    Q_OBJECT
public:
    explicit TFormQJ(QWidget* parent = nullptr);

    QDateTimeEdit* startBox() const { return m_rq1; }
    QDateTimeEdit* endBox() const { return m_rq2; }
    QComboBox* typeBox() const { return m_type; }
    QLineEdit* remarkBox() const { return m_remark; }
    QAction* batchModifyAction() const { return m_modify; }

    // Chooses a leave type by its key ("lv03").
    void setLeaveType(const QString& key);
    // "批量修改" on the ticked rows.
    void endMarkedAtDayEnd();
    // Every leave of the period's employees, whatever its dates.
    void refresh() override;

protected:
    std::unique_ptr<data::Statement> openStatement() override;
    bool saveEntry() override;
    bool deleteMarked() override;
    data::Condition searchFilter(const data::Condition& c) override;
    void showCurrentRow(int row) override;

private:
    data::Condition periodFilter() const;
    registrations::LeaveEntry entry() const;

    QDateTimeEdit* m_rq1;
    QDateTimeEdit* m_rq2;
    QComboBox* m_type;
    QLineEdit* m_remark;
    QAction* m_modify;
};

} // namespace horalog::ui
