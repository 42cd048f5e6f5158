/*
 * Registers the three registration windows under their class names with the numbers 13, 14 and 16;
 * 13 and 16 match what TFormBK and TFormQJ pass to RegistrationWindow.
 */
#include "ui/registrations/registration.h"

#include "ui/base/windowregistry.h"
#include "ui/registrations/handpunchwindow.h"
#include "ui/registrations/leavewindow.h"
#include "ui/registrations/restdaywindow.h"

namespace horalog::ui {

void registerRegistrationsWindows()
{
    WindowRegistry::registerWindow<TFormBK>(QStringLiteral("TFormBK"), 13);
    WindowRegistry::registerWindow<TFormGX>(QStringLiteral("TFormGX"), 14);
    WindowRegistry::registerWindow<TFormQJ>(QStringLiteral("TFormQJ"), 16);
}

} // namespace horalog::ui
