/*
 * Holds one process-wide factory in a function-local static: setAnalysisRunnerFactory() replaces
 * it, and makeAnalysisRunner() calls it or answers nullptr when none is set.
 */
#include "ui/analysis/analysisrunner.h"

namespace horalog::ui {

namespace {
AnalysisRunnerFactory& runnerFactory()
{
    static AnalysisRunnerFactory f;
    return f;
}
} // namespace

void setAnalysisRunnerFactory(AnalysisRunnerFactory factory)
{
    runnerFactory() = std::move(factory);
}

std::unique_ptr<AnalysisRunner> makeAnalysisRunner()
{
    return runnerFactory() ? runnerFactory()() : nullptr;
}

} // namespace horalog::ui
