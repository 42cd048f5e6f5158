#pragma once
// The attendance policy tables: shifts (CLASS) and their sections (SECTION),
// rules (RULE), statistic items (DEFINE), holidays (HOLIDAY), periods
// (PERIOD), the company row (COMPANY), and the monthly schedule (SHIFT), as
// the policy editors and the schedule window read and write them.
//
// Every name, code and day code is bound; failures throw DbError. The checks
// an operator meets live in the policy library, not here.

#include "data/connection.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace horalog::data {

// ---- shifts and sections -------------------------------------------------

struct ShiftRecord {
    std::string CLASID;
    std::string CLANAM;
    int CLAPSJ = 1440;
    std::string CLATIM;
};

// Every shift ordered by CLASID (stored statement 38).
std::vector<ShiftRecord> shiftRecords(Connection& db);
std::optional<ShiftRecord> shiftRecord(Connection& db, const std::string& clasid);
void insertShiftRecord(Connection& db, const ShiftRecord& row);
// Name and cap; CLATIM is written only by setShiftTimeString.
void updateShiftRecord(Connection& db, const ShiftRecord& row);
void setShiftTimeString(Connection& db, const std::string& clasid, const std::string& clatim);
// Removes the shift and its sections (stored statement 104, then the row).
void deleteShiftRecord(Connection& db, const std::string& clasid);

struct SectionRecord {
    int64_t SECNTD = 0; // assigned by the database; 0 for a new section
    std::string SECTID;
    std::string SECCLA;
    std::string SECTYP;
    std::string SECBEG, SECOND, SECOFF, SECEND;
    std::string SECRES;
    bool SECTIN = true, SECOUT = true, SECLAT = true, SECLEA = true, SECABS = true;
};

// The sections of a shift ordered by SECTID (stored statement 39).
std::vector<SectionRecord> sectionRecords(Connection& db, const std::string& clasid);
// Every section of every shift, by shift and number (the legend).
std::vector<SectionRecord> allSectionRecords(Connection& db);
// Inserts and answers the new SECNTD.
int64_t insertSectionRecord(Connection& db, const SectionRecord& row);
void updateSectionRecord(Connection& db, const SectionRecord& row); // by SECNTD
void deleteSectionRecord(Connection& db, int64_t secntd);

// Where a shift is still named: employees' default shift (EMPCLA), monthly
// schedule rows and weekly schedule rows whose day codes hold it as one of
// their three-digit slots.
struct ShiftUse {
    std::vector<std::string> employees; // EMPLID
    std::vector<std::string> schedules; // "SHIEMP SHIMON"
    std::vector<std::string> weekly; // WEEEMP
    bool empty() const { return employees.empty() && schedules.empty() && weekly.empty(); }
};
ShiftUse shiftUse(Connection& db, const std::string& clasid);

// Whether a day code names the shift in one of its three-digit slots.
bool dayCodeHasShift(std::string_view dayCode, std::string_view clasid);

// ---- rules ------------------------------------------------------------------

struct RuleRecord {
    std::string RULEID;
    std::string RULNAM;
    std::optional<int> RULREP, RULPSJ, RULLA1, RULEA1, RULRVA;
    bool RULCZC = true, RULREC = false, IsWithMacNo = false;
    // Written on every save.
    double RULYRA = 1, RULLRA = 1, RULKRA = 1, RULPRA = 1, RULRRA = 1, RULHRA = 1;
    bool RULRE2 = true, RULREA = true;
};

std::vector<RuleRecord> ruleRecords(Connection& db); // stored statement 37
void insertRuleRecord(Connection& db, const RuleRecord& row);
void updateRuleRecord(Connection& db, const RuleRecord& row);
void deleteRuleRecord(Connection& db, const std::string& ruleid);
bool ruleInUse(Connection& db, const std::string& ruleid);

// ---- statistic items ----------------------------------------------------

struct StatisticItemRecord {
    std::string DEFNAM, DEFCHS, DEFCHT, DEFENG, DEFUNI, DEFMET;
    std::optional<int> DEFTE1, DEFTE2, DEFVA1, DEFVA2, DEFVA3;
    std::optional<double> DEFMIN;
};

std::vector<StatisticItemRecord> statisticItemRecords(Connection& db); // stored statement 79
void updateStatisticItemRecord(Connection& db, const StatisticItemRecord& row);
// Sets one name column ("DEFCHS", "DEFCHT" or "DEFENG") of one item.
void setStatisticItemName(
    Connection& db, const std::string& defnam, const std::string& column, const std::string& name);

// ---- holidays, periods, company ------------------------------------------

struct HolidayRecord {
    std::string HOLMEM;
    Date HOLDAT;
    Date HOLEND;
    auto operator<=>(const HolidayRecord&) const = default;
};

std::vector<HolidayRecord> holidayRecords(Connection& db); // stored statement 40
void insertHolidayRecord(Connection& db, const HolidayRecord& row);
// Replaces the row that holds exactly `old`; answers the rows changed.
int64_t updateHolidayRecord(Connection& db, const HolidayRecord& old, const HolidayRecord& row);
int64_t deleteHolidayRecord(Connection& db, const HolidayRecord& row);

struct PeriodRecord {
    std::string PERMON;
    Date PERBEG;
    Date PEREND;
};

std::vector<PeriodRecord> periodRecords(Connection& db); // stored statement 72
void insertPeriodRecord(Connection& db, const PeriodRecord& row);
void updatePeriodRecord(Connection& db, const std::string& oldKey, const PeriodRecord& row);
void deletePeriodRecord(Connection& db, const std::string& key);

std::optional<std::string> companyName(Connection& db); // stored statement 75
void setCompanyName(Connection& db, const std::string& name); // the one row, added when missing

// ---- monthly schedule ---------------------------------------------------

// One SHIFT row with the names the schedule window shows.
struct ScheduleRecord {
    std::string SHIEMP;
    std::string SHIMON;
    std::array<std::string, 31> days; // SHID01..SHID31 as stored
    std::string EMPNAM;
    std::string DEPNAM;
};

// The SHIFT rows of one period key for the period's population (stored
// statement 28: entered before endBound and not left before begin), by
// work number.
std::vector<ScheduleRecord> periodScheduleRecords(Connection& db, const std::string& month, Date begin, Date endBound);
// The rows of one key whatever the population (the copy from the previous
// period, tests), by work number.
std::vector<ScheduleRecord> scheduleRecordsOfMonth(Connection& db, const std::string& month);

// The day codes to write into one (SHIEMP, SHIMON) row: day of the month
// (1..31) -> code.
using DayCodes = std::map<int, std::string>;

// Writes day codes into the rows of (employee, month), inserting the row when
// it does not exist: one upsert on the table's key, never a second row.
// Keep one writer for many rows: it keeps its prepared statements.
class ScheduleWriter {
public:
    explicit ScheduleWriter(Connection& db);
    ~ScheduleWriter();
    void write(const std::string& employee, const std::string& month, const DayCodes& codes);

private:
    Connection& m_db;
    std::map<std::string, std::unique_ptr<Statement>> m_statements; // by column set
};

int64_t deleteScheduleRecord(Connection& db, const std::string& employee, const std::string& month);

// The column name of a day of the month: "SHID05".
std::string scheduleDayColumn(int day);

} // namespace horalog::data
