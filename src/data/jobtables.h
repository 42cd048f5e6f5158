#pragma once
// The SQL of the batch jobs that is not a stored statement: bulk reads of a
// range's punches and leaves, the punch writer that stores a device punch
// once, the consolidated day punches, schedule rows, and upkeep.

#include "data/connection.h"

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace horalog::data {

// ---- schedules

// The employee's SHIFT row of the month, created empty when missing.
void ensureScheduleRow(Connection& db, const std::string& employee, const std::string& month);

// ---- punches

// Stores device punches; a punch already stored (same employee, day, time
// and device) is not stored again. SQLite inserts with ON CONFLICT DO
// NOTHING; PostgreSQL copies into a staging table first.
class PunchWriter {
public:
    explicit PunchWriter(Connection& db);
    ~PunchWriter();
    // Answers 1 when the punch was new, 0 when it was stored already, -1
    // when that is known only at finish() (PostgreSQL).
    int add(const std::string& employee, Date day, const std::string& time, int device);
    // The number of new punches of the rows added since construction.
    int64_t finish();

private:
    Connection& m_db;
    std::unique_ptr<Statement> m_insert;
    std::unique_ptr<BulkWriter> m_stage;
    int64_t m_new = 0;
};

// The punches of the employees (all when the list is empty) from `from` to
// `to` inclusive: ONEEMP, ONEDAT, ONETIM, ONEDEV ordered by employee, day,
// time and device. At most 500 employees a call.
std::unique_ptr<Statement> queryPunches(Connection& db, Date from, Date to, std::span<const std::string> employees);

// The employees with punches or day punches in the range.
std::vector<std::string> employeesWithPunches(Connection& db, Date from, Date to);

// Whose day texts carry the device number (IsWithMacNo of their rule).
std::unordered_map<std::string, bool> deviceNumberFlags(Connection& db, std::span<const std::string> employees);

// Deletes the day punches (MULTIM) of the employees in the range.
void deleteDayPunches(Connection& db, Date from, Date to, std::span<const std::string> employees);

// ---- leaves

// LEAEMP, LEATYP, LEABEG, LEAEND of the leaves begun before `beginBefore`
// and not ended before `endFrom`, ordered by employee, begin and key (LEANTD),
// so that two leaves of one begin always come in the same order.
std::unique_ptr<Statement> queryLeaves(Connection& db, Date beginBefore, Date endFrom);

// ---- upkeep

// Cheap upkeep after a large write (SQLite refreshes its planner statistics
// when stale); never blocks the operator: skipped while another job writes.
void optimizeAfterWrite(Connection& db);
// The full compaction: VACUUM.
void compactDatabase(Connection& db);

// Rows of a table, and the version the database was last upgraded to.
int64_t rowCount(Connection& db, std::string_view table);
std::string databaseVersion(Connection& db);

} // namespace horalog::data
