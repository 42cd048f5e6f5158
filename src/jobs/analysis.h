#pragma once
// The analysis run ("数据分析"): for a date range and a selection of
// employees, evaluates every employee-day and replaces the range's daily
// results (DAYREP). Rules and shifts are checked and every punch and leave of
// the range is read before anything is deleted; the old rows are deleted and
// the new ones written in one transaction, so a failed, cancelled or killed
// run leaves the previous results. The transaction claims DAYREP before it
// reads anything: a second run (or a correction) started meanwhile waits for
// this one. Problems go to the operation log (type "数据分析").

#include "jobs/progress.h"

#include "data/connection.h"
#include "data/period.h"

#include <QString>

#include <string>

namespace horalog::jobs {

using engine::Date;

enum class Selection { All, Department, WorkNumber, CardNumber, Name };

struct AnalysisOptions {
    Date from, to;
    Selection selection = Selection::All;
    // Department code (the department and its sub-departments: the codes
    // that begin with it), or EMPLID, EMPCAR or EMPNAM. Compared exactly,
    // letter case included.
    std::string value;
    data::Period period; // DAYMON and the employee population
    QString operatorName;
    Progress* progress = nullptr;
};

struct AnalysisResult {
    bool ok = false; // the run wrote its rows
    // The selection found nobody in the period: nothing was changed and
    // nothing is shown (the message is empty).
    bool silent = false;
    long long rows = 0; // DAYREP rows written
    int employees = 0;
    int failedDays = 0; // "处理失败!"
    QString message; // what the window shows at the end
};

// Throws data::DbError when the database fails (nothing changed) and
// Cancelled when the operator cancels (nothing changed).
AnalysisResult RunAnalysis(data::Connection& db, const AnalysisOptions& options);

} // namespace horalog::jobs
