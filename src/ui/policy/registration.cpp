/*
 * Registers the policy windows with the window registry under their class names. Each gets the
 * number of its rights group, e.g. 15 for the schedule window, whose constructor passes 15 as
 * well.
 */
#include "ui/policy/registration.h"

#include "ui/base/windowregistry.h"
#include "ui/policy/policytablewindows.h"
#include "ui/policy/schedulewindow.h"
#include "ui/policy/shiftwindow.h"

namespace horalog::ui {

void registerPolicyWindows()
{
    WindowRegistry::registerWindow<TFormCompany>(QStringLiteral("TFormCompany"), 1);
    WindowRegistry::registerWindow<TFormPeriod>(QStringLiteral("TFormPeriod"), 2);
    WindowRegistry::registerWindow<TFormSimpleRule>(QStringLiteral("TFormSimpleRule"), 3);
    WindowRegistry::registerWindow<TFormDefine>(QStringLiteral("TFormDefine"), 4);
    WindowRegistry::registerWindow<TFormClass>(QStringLiteral("TFormClass"), 5);
    WindowRegistry::registerWindow<TFormHoliday>(QStringLiteral("TFormHoliday"), 6);
    WindowRegistry::registerWindow<TFormPB>(QStringLiteral("TFormPB"), 15);
}

} // namespace horalog::ui
