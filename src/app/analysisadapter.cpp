// ADAPTER SPOT: where the analysis run of the batch jobs library (src/jobs)
// plugs into the analysis window.
//
// When src/jobs provides its analysis run, this file wraps it in an
// AnalysisRunner: translate AnalysisRequest into the job's selection, open the
// batch connection with ui::factory().openBatchConnection(), pass a
// jobs::Progress that forwards begin/step to the ui::ProgressReporter (step()
// answering false once the reporter is cancelled), catch jobs::Cancelled, and
// turn the job's stop reasons into AnalysisOutcome::stopMessage. CMake defines
// HORALOG_HAVE_JOBS_ANALYSIS when src/jobs/analysisrun.h exists.

#include "app/analysisrunner.h"

#if defined(HORALOG_HAVE_JOBS_ANALYSIS)
#include "jobs/analysisrun.h"
#endif

namespace horalog::app {

bool installJobsAnalysisRunner()
{
#if defined(HORALOG_HAVE_JOBS_ANALYSIS)
    // The jobs library's runner is wired here once its interface is settled.
    return false;
#else
    return false;
#endif
}

} // namespace horalog::app
