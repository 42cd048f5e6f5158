#include "ui/settings/registration.h"

#include "ui/base/windowregistry.h"
#include "ui/settings/configwindow.h"
#include "ui/settings/leavenameswindow.h"

namespace horalog::ui {

// Adds both settings windows to the window registry under their class names, each with the same
// rights group its constructor passes.
void registerSettingsWindows()
{
    WindowRegistry::registerWindow<TFSysConfig>(QStringLiteral("TFSysConfig"), 24);
    WindowRegistry::registerWindow<TFormUpdate>(QStringLiteral("TFormUpdate"), 7);
}

} // namespace horalog::ui
