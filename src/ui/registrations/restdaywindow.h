#pragma once
// TFormGX ("公休设定"): the current period's employees with their weekly
// rest code (EMPRES); the fourteen boxes CheckBox1..CheckBox14 (weekday n:
// 2n-1 morning, 2n afternoon) show the current row's code, and saving gives
// the code of the boxes to every employee of lvSelected; deleting clears the
// code of the ticked rows (the employees stay).

#include "registrations/restdays.h"
#include "ui/registrations/registrationwindow.h"

#include <array>

class QCheckBox;
class QLabel;

namespace horalog::ui {

class TFormGX : public RegistrationWindow {
    Q_OBJECT
public:
    explicit TFormGX(QWidget* parent = nullptr);

    QCheckBox* box(int number) const { return m_boxes.at(static_cast<size_t>(number - 1)); } // 1..14
    // The code the boxes give now.
    QString code() const;
    // Shows a code in the boxes.
    void showCode(const QString& code);

protected:
    std::unique_ptr<data::Statement> openStatement() override;
    bool saveEntry() override;
    bool deleteMarked() override;
    void showCurrentRow(int row) override;
    bool employeePanelInChange() const override { return true; }
    // Giving employees a rest code changes their record, whichever button
    // began it.
    access::Right saveRight() const override { return access::Right::Modify; }

private:
    std::array<QCheckBox*, 14> m_boxes{};
    QLabel* m_code;
};

} // namespace horalog::ui
