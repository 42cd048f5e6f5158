#pragma once
// TFormBK ("人工补卡"): the manual punches of the current period's
// employees; adds one punch time for several employees on every day from
// rq1 to rq2 with one shared reason, moves one punch to another day and time
// (its reason stays), deletes the ticked punches; the day punches of every
// day touched are rebuilt.

#include "registrations/handpunches.h"
#include "ui/registrations/registrationwindow.h"

class QDateEdit;
class QLineEdit;

namespace horalog::ui {

class TFormBK : public RegistrationWindow {
    Q_OBJECT
public:
    explicit TFormBK(QWidget* parent = nullptr);

    QDateEdit* fromBox() const { return m_rq1; }
    QDateEdit* toBox() const { return m_rq2; }
    QLineEdit* timeBox() const { return m_sj; }
    QLineEdit* reasonBox() const { return m_reason; }

protected:
    std::unique_ptr<data::Statement> openStatement() override;
    bool saveEntry() override;
    bool deleteMarked() override;
    data::Condition searchFilter(const data::Condition& c) override;
    void showCurrentRow(int row) override;

private:
    data::Condition periodFilter() const;

    QDateEdit* m_rq1;
    QDateEdit* m_rq2;
    QLineEdit* m_sj;
    QLineEdit* m_reason;
};

} // namespace horalog::ui
