/*
 * Registers TFOperLog with the window registry by its class name, under rights group 0.
 */
#include "ui/logs/registration.h"

#include "ui/base/windowregistry.h"
#include "ui/logs/logwindow.h"

namespace horalog::ui {

void registerLogsWindows()
{
    WindowRegistry::registerWindow<TFOperLog>(QStringLiteral("TFOperLog"), 0);
}

} // namespace horalog::ui
