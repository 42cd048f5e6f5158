#pragma once
// The punch store: every punch that reaches Horalog, collected from a device,
// imported from a file or entered by hand, becomes one ONETIM row here, and
// the day's distinct punch texts of each touched employee are consolidated
// into MULTIM.
//
// A punch record is 26 characters: device number (3 digits), yyyymmddhhmmss,
// one flag character, enrol number (8 digits), e.g.
// "00120090305080700000004567". The store works in one transaction, which
// claims ONETIM and MULTIM when it begins (another job that writes them is
// waited for): either every good record is stored and consolidated, or
// nothing is. Every rejected record goes to the operation log (type
// "数据采集"), whatever becomes of the others; nothing is shown.

#include "data/period.h"
#include "jobs/joblog.h"
#include "jobs/progress.h"

#include "data/connection.h"

#include <string>
#include <string_view>
#include <vector>

namespace horalog::jobs {

using engine::Date;

// True when the record has its 26 characters and its date and time fields
// form a real day and time.
bool CheckPunchRecord(std::string_view record);

// The parts of a good record.
struct PunchRecord {
    int device = 0;
    Date date;
    int minutes = 0; // time of day
    std::string enrol; // 8 digits
};
bool parsePunchRecord(std::string_view record, PunchRecord& out);

struct SaveResult {
    int stored = 0; // new ONETIM rows
    int duplicates = 0; // the same device punch was stored already
    int invalid = 0; // "不正确!"
    int unknown = 0; // no employee with that enrol number
    Date from, to; // the range the consolidation covered (invalid when nothing was stored)
    std::vector<std::string> employees; // the employees whose days were consolidated
};

struct PunchStoreOptions {
    data::Period period; // the employees that may own punches
    QString operatorName; // for the log
    Progress* progress = nullptr;
};

// Stores the records, logs every record that was not stored, and rebuilds
// MULTIM for the touched employees over every date the records touched.
// Throws data::DbError (nothing stored) or Cancelled.
SaveResult SavePunchRecords(
    data::Connection& db, const std::vector<std::string>& records, const PunchStoreOptions& options);

// Deletes and rebuilds the MULTIM rows of the employees from `from` to `to`
// inclusive, in batches of at most 500 employees. Runs inside the caller's
// transaction when there is one, else in its own.
void RebuildDayPunches(
    data::Connection& db, const std::vector<std::string>& employees, Date from, Date to, Progress* progress = nullptr);

// The day-card conversion ("天卡转换"): rebuilds MULTIM of every employee for
// the range, with bare hh:mm texts. Answers the number of MULTIM rows written.
long long ConvertDayCards(data::Connection& db, Date from, Date to, Progress* progress = nullptr);

// Cheap upkeep after a large write; never blocks the operator. The full
// compaction is data::compactDatabase().
void CompactAfterWrite(data::Connection& db);

// The punch text of a MULTIM slot: "hh:mm", or with the device number
// "hh:mm(3)", device 0 written "(*)".
std::string punchText(std::string_view time, bool withDevice, long long device);

} // namespace horalog::jobs
