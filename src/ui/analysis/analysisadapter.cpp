// ADAPTER SPOT: the analysis run of the batch jobs library (src/jobs) plugs
// into the analysis window here. The window's request becomes the job's
// options, the job's progress goes to the progress window, and the progress
// window's Cancel reaches the job through Progress::step() answering false.

#include "ui/analysis/analysisrunner.h"

#include "data/period.h"
#include "data/qtdate.h"
#include "jobs/analysis.h"
#include "jobs/progress.h"
#include "ui/base/factory.h"

namespace horalog::ui {

namespace {

// Forwards the job's progress calls to the progress window's reporter, which it holds by
// reference. It must not outlive the reporter.
class ReporterProgress : public jobs::Progress {
public:
    explicit ReporterProgress(ui::ProgressReporter& r)
        : m_reporter(r)
    {
    }
    void begin(const std::string& caption, long long maximum) override
    {
        if (!caption.empty())
            m_reporter.setCaption(QString::fromStdString(caption));
        // Resets the position so that a second begin() restarts the bar.
        m_reporter.setMaximum(maximum);
        m_reporter.setPosition(0);
    }
    // The reporter's answer is passed back: false means the operator pressed Cancel, and the job
    // is expected to stop.
    bool step(long long position) override { return m_reporter.setPosition(position); }
    void end() override { }

private:
    ui::ProgressReporter& m_reporter;
};

class JobsAnalysisRunner : public AnalysisRunner {
public:
    AnalysisOutcome run(const AnalysisRequest& request, ui::ProgressReporter& progress) override
    {
        // The run uses its own connection, not the window's. Its period lookup and the job both go
        // through it.
        auto db = ui::factory().openBatchConnection();
        jobs::AnalysisOptions options;
        options.from = data::toDate(request.from);
        options.to = data::toDate(request.to);
        switch (request.selection) {
        case AnalysisRequest::Selection::All:
            options.selection = jobs::Selection::All;
            break;
        case AnalysisRequest::Selection::Department:
            options.selection = jobs::Selection::Department;
            break;
        case AnalysisRequest::Selection::WorkNumber:
            options.selection = jobs::Selection::WorkNumber;
            break;
        case AnalysisRequest::Selection::EnrolNumber:
            options.selection = jobs::Selection::CardNumber;
            break;
        case AnalysisRequest::Selection::Name:
            options.selection = jobs::Selection::Name;
            break;
        }
        // An employee picked from the list is selected by work number.
        if (!request.employeeId.isEmpty() && request.selection == AnalysisRequest::Selection::WorkNumber)
            options.value = request.employeeId.toStdString();
        else
            options.value = request.value.toStdString();
        // Runs before the job, on the same connection. Any exception it throws leaves run()
        // uncaught.
        options.period = data::Period::ensure(*db, request.periodMonth.toStdString());
        options.operatorName = request.userName;
        ReporterProgress jobProgress(progress);
        // Points at a stack object, so options must not be kept past this call.
        options.progress = &jobProgress;

        AnalysisOutcome outcome;
        try {
            const jobs::AnalysisResult result = jobs::RunAnalysis(*db, options);
            outcome.rowsWritten = result.rows;
            outcome.silent = result.silent;
            // A failed result with no message counts as silent, so the window shows nothing. A
            // message becomes the stop text.
            if (!result.ok) {
                outcome.stopMessage = result.message;
                outcome.silent = result.message.isEmpty();
            }
        } catch (const jobs::Cancelled&) {
            progress.cancel();
        }
        return outcome;
    }
};

} // namespace

void installJobsAnalysisRunner()
{
    // Each makeAnalysisRunner() call gets a fresh runner.
    setAnalysisRunnerFactory([] { return std::make_unique<JobsAnalysisRunner>(); });
}

} // namespace horalog::ui
