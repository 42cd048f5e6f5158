/*
 * Registers both security windows with WindowRegistry under their class names, each with the same
 * number its constructor passes to its base class.
 */
#include "ui/security/registration.h"

#include "ui/base/windowregistry.h"
#include "ui/security/passwordwindow.h"
#include "ui/security/rightswindow.h"

namespace horalog::ui {

void registerSecurityWindows()
{
    WindowRegistry::registerWindow<TFormSecurity>(QStringLiteral("TFormSecurity"), 22);
    WindowRegistry::registerWindow<TFormPasUpdate>(QStringLiteral("TFormPasUpdate"), 8);
}

} // namespace horalog::ui
