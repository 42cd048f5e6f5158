#include "ui/personnel/registration.h"

#include "ui/base/windowregistry.h"
#include "ui/personnel/departmentwindow.h"

namespace horalog::ui {

void registerPersonnelWindows()
{
    WindowRegistry::registerWindow<TFormDept>(QStringLiteral("TFormDept"), 9);
}

} // namespace horalog::ui
