#include "ui/reports/registration.h"

#include "ui/base/windowregistry.h"

namespace horalog::ui {

void registerReportsWindows()
{
    // Each window registers itself here with its rights group.
}

} // namespace horalog::ui
