/*
 * Calls the window registration of each feature in a fixed order: logs, devices, security,
 * settings, analysis, maintenance, personnel, registrations, policy and reports. Once
 * registerAllWindows returns, every one of these features has registered its windows by class
 * name.
 */
#include "app/windowregistration.h"

#include "ui/analysis/registration.h"
#include "ui/devices/registration.h"
#include "ui/logs/registration.h"
#include "ui/maintenance/registration.h"
#include "ui/personnel/registration.h"
#include "ui/registrations/registration.h"
#include "ui/reports/registration.h"
#include "ui/policy/registration.h"
#include "ui/security/registration.h"
#include "ui/settings/registration.h"

namespace horalog::app {

// Each call registers only its own feature's windows. Nothing here checks for duplicates between
// the features.
void registerAllWindows()
{
    ui::registerLogsWindows();
    ui::registerDevicesWindows();
    ui::registerSecurityWindows();
    ui::registerSettingsWindows();
    ui::registerAnalysisWindows();
    ui::registerMaintenanceWindows();
    ui::registerPersonnelWindows();
    ui::registerRegistrationsWindows();
    ui::registerPolicyWindows();
    ui::registerReportsWindows();
}

} // namespace horalog::app
