/*
 * Registers TFormSjfx under its class name with rights group 17, then installs the jobs analysis
 * runner.
 */
#include "ui/analysis/registration.h"

#include "ui/analysis/analysisrunner.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/base/windowregistry.h"

namespace horalog::ui {

void registerAnalysisWindows()
{
    WindowRegistry::registerWindow<TFormSjfx>(QStringLiteral("TFormSjfx"), 17);
    installJobsAnalysisRunner();
}

} // namespace horalog::ui
