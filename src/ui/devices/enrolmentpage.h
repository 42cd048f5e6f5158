#pragma once
// The employee-registration page (tbsEmployeeRegister) of the device
// manager: the employee tree VtEmplList and the enrolment transfer between
// the ticked devices and the database.

#include <QWidget>

namespace horalog::ui {

class IDeviceSelection;

class TEnrollPage : public QWidget {
    Q_OBJECT
public:
    TEnrollPage(IDeviceSelection& selection, QWidget* parent = nullptr);

    // Applies the rights of group 12 to the page's buttons.
    void applyRights();
    // Rebuilds the employee tree.
    void refreshEmployees();

private:
    IDeviceSelection& m_selection;
};

} // namespace horalog::ui
