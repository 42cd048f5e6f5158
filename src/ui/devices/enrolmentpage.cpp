#include "ui/devices/enrolmentpage.h"

#include "ui/devices/deviceselection.h"

namespace horalog::ui {

TEnrollPage::TEnrollPage(IDeviceSelection& selection, QWidget* parent)
    : QWidget(parent)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("tbsEmployeeRegister"));
}

void TEnrollPage::applyRights()
{
}

void TEnrollPage::refreshEmployees()
{
}

} // namespace horalog::ui
