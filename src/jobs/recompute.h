#pragma once
// Corrections of the daily report: a changed shift code becomes the day's
// cell of the monthly schedule, a changed, added or cleared in/out time
// becomes a changed, added or deleted punch; then every touched employee-day
// is evaluated again, once. Everything happens in one transaction, which
// claims the tables it writes before it reads: a failed save changes nothing,
// and a save started while another job writes them waits for it.

#include "data/period.h"
#include "jobs/progress.h"

#include "data/connection.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace horalog::jobs {

using engine::Date;

struct Correction {
    enum class Kind { Shift, Time };
    Kind kind = Kind::Time;
    std::string employee;
    Date date;
    std::string newValue; // shift code, or "hh:mm" / empty
    std::string oldValue; // as the cell showed it ("08:12" or "08:12(3)"), or empty
};

// A time typed into an in/out cell: empty, or four digits HHMM (also
// accepted as "HH:MM"); answers "hh:mm" or empty, nullopt when it is no time
// ("TimeFormatNotValid").
std::optional<std::string> normaliseCellTime(const std::string& typed);

struct RecomputeOptions {
    data::Period period;
    QString operatorName;
    Progress* progress = nullptr;
};

struct RecomputeResult {
    int days = 0; // employee-days evaluated again
    int rows = 0; // DAYREP rows written
    int punchesChanged = 0;
};

// Throws data::DbError (nothing changed) or an std::invalid_argument for a
// correction whose time is not a time.
RecomputeResult ApplyCorrections(
    data::Connection& db, const std::vector<Correction>& corrections, const RecomputeOptions& options);

// Evaluates the employee-days again (as a correction does) without changing
// anything else.
RecomputeResult RecomputeDays(
    data::Connection& db, const std::vector<std::pair<std::string, Date>>& days, const RecomputeOptions& options);

} // namespace horalog::jobs
