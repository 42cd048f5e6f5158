#pragma once
// How the analysis window drives the analysis run.
//
// The window collects the date range and the selection of employees and
// hands them to an AnalysisRunner, which runs on a worker thread behind the
// progress window: it reports through the ProgressReporter, stops when the
// reporter says the operator cancelled (leaving the old daily results as they
// were), and answers what the operator should read. The runner opens its own
// database connection (TFactoryEx::openBatchConnection()).
//
// The batch jobs library provides the real runner; analysisadapter.cpp is the
// one place where it is plugged in. Tests install their own factory.

#include "ui/base/progressform.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

namespace horalog::ui {

struct AnalysisRequest {
    enum class Selection { All, Department, WorkNumber, EnrolNumber, Name };
    QDate from;
    QDate to;
    Selection selection = Selection::All;
    // Department: the chosen DEPTID (its sub-departments are included).
    // WorkNumber/EnrolNumber/Name: the combo text; employeeId is set too when
    // the employee was picked from the list.
    QString value;
    QString employeeId;
    QString userName; // the operator, for the operation log
    QString periodMonth; // the login's period
};

struct AnalysisOutcome {
    // Empty: the run finished and "数据分析成功" is shown. Otherwise the text
    // the run stopped with ("系统未定义考勤规则!").
    QString stopMessage;
    // The run found nobody to analyse and stays silent.
    bool silent = false;
    long long rowsWritten = 0;
};

class AnalysisRunner {
public:
    virtual ~AnalysisRunner() = default;
    // Runs on a worker thread. Throws on a database failure; the window
    // reports the text.
    virtual AnalysisOutcome run(const AnalysisRequest& request, ui::ProgressReporter& progress) = 0;
};

using AnalysisRunnerFactory = std::function<std::unique_ptr<AnalysisRunner>()>;

// Replaces the runner (tests, or a site with its own analysis).
void setAnalysisRunnerFactory(AnalysisRunnerFactory factory);
// The runner to use now; nullptr when none is installed.
std::unique_ptr<AnalysisRunner> makeAnalysisRunner();

// Installs the runner of the batch jobs library when the program is built
// with it (analysisadapter.cpp). Answers whether one was installed.
void installJobsAnalysisRunner();

} // namespace horalog::ui
