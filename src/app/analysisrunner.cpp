/*
 * Holds one process-wide runner factory in a function-local static. setAnalysisRunnerFactory
 * replaces it; makeAnalysisRunner calls it, or returns null while none is set.
 */
#include "app/analysisrunner.h"

namespace horalog::app {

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

} // namespace horalog::app
