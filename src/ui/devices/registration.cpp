/*
 * Registers the two device windows under their class names, both in rights group 12, so they can
 * be created by name.
 */
#include "ui/devices/registration.h"

#include "ui/base/windowregistry.h"
#include "ui/devices/devicemanagerwindow.h"
#include "ui/devices/realtimepage.h"

namespace horalog::ui {

void registerDevicesWindows()
{
    // The device manager's rights group.
    WindowRegistry::registerWindow<TFRealCollect>(QStringLiteral("TFRealCollect"), 12);
    WindowRegistry::registerWindow<TFMacManage>(QStringLiteral("TFMacManage"), 12);
}

} // namespace horalog::ui
