#include "ui/maintenance/registration.h"

#include "maintenance/maintenance.h"
#include "ui/base/factory.h"
#include "ui/base/windowregistry.h"
#include "ui/maintenance/maintenancewindow.h"

namespace horalog::ui {

void registerMaintenanceWindows()
{
    WindowRegistry::registerWindow<TFormDbOperation>(QStringLiteral("TFormDbOperation"), 23);
    if (TFactoryEx* f = TFactoryEx::instance()) {
        // The database the session used, into DbBak/yyyymm: the same name all
        // month, replaced once the new copy is complete.
        f->backupOnExit = [] {
            const TFactoryEx* now = TFactoryEx::instance();
            if (!now)
                return BackupResult{false, QString(), QStringLiteral("no session")};
            const maintenance::Result r = maintenance::backupOnExit(maintenance::Site::of(now->config()));
            return BackupResult{r.ok(), r.ok() ? r.file : QString(), r.ok() ? QString() : r.fullText()};
        };
    }
}

} // namespace horalog::ui
