#pragma once
// The tables of real-time collection: punches pushed by network devices are
// stored one by one as they arrive, and the (employee, day) pairs whose
// consolidated day punches (MULTIM) wait for their rebuild are kept in
// REALDAY, written in the same transaction as the punch. A receiver that is
// killed leaves them there; the next rebuild finds them.

#include "data/connection.h"

#include <string>
#include <vector>

namespace horalog::data {

// Creates REALDAY (REAEMP employee key, READAT day) when it is missing.
void createRealtimeTables(Connection& db);

// One punch received from a device.
struct RealtimePunch {
    std::string enrol; // the enrol number, eight digits
    Date day;
    std::string time; // "hh:mm"
    int device = 0;
    // Filled by storeRealtimePunches():
    std::string employee; // EMPLID of the employee whose EMPCAR is the enrol number, else the enrol number
    std::string name; // that employee's EMPNAM; empty when none
    bool stored = false; // a new ONETIM row (false: the same punch was stored already)
};

// Stores the punches in one transaction that claims ONETIM and REALDAY when
// it begins: each becomes an ONETIM row (ONESTA "0"; a punch already stored
// is not stored again) and its (employee, day) pair waits in REALDAY. The
// employees are read at the time of the call. Throws DbError; nothing is
// stored then.
void storeRealtimePunches(Connection& db, std::vector<RealtimePunch>& punches);

struct PendingDay {
    std::string employee;
    Date day;
    bool operator==(const PendingDay&) const = default;
};

// The pairs waiting for their rebuild, ordered by employee and day.
std::vector<PendingDay> pendingDays(Connection& db);
// Removes these pairs (inside the caller's transaction).
void removePendingDays(Connection& db, const std::vector<PendingDay>& days);

} // namespace horalog::data
