#include "ui/personnel/registration.h"

#include "ui/base/windowregistry.h"

namespace horalog::ui {

void registerPersonnelWindows()
{
}

} // namespace horalog::ui
