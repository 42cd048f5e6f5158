#pragma once
// The SQL of the registrations that is not a stored statement: the remark
// rows (MEMO) whose numbers the database assigns, leaves (LEAVE), hand-entered
// punches (ONETIM rows with ONESTA "1") and the weekly rest code of employees
// (EMPRES), and the upgrade step that gives the remark table its
// database-assigned key and the leave types Lv12 to Lv15.
//
// Every value is bound: remarks and operator names are stored as typed.
// These routines run inside the caller's transaction; failures throw
// DbError.

#include "data/connection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace horalog::data {

// ---- upgrade

// Gives MEMO.MEMNTD a number assigned by the database (SQLite: the table's
// integer key; PostgreSQL: an identity continuing after the highest stored
// number), and adds the leave types Lv12 to Lv15 to BASE where they are
// missing, named in the site's language (languageText answers a "GloRs_"
// key's text; unset or empty: the built-in name). Running it again changes
// nothing.
void upgradeRegistrationTables(Connection& c, const std::function<std::string(const std::string&)>& languageText);

// Whether MEMO's number is assigned by the database.
bool remarkKeyIsAssigned(Connection& c);

// ---- remarks

// Inserts a remark row; answers the number the database gave it.
int64_t insertRemark(
    Connection& c, const std::string& operatorName, const std::string& timeText, const std::string& remark);
void setRemarkText(Connection& c, int64_t remark, const std::string& text);
// How many leaves point to the remark row.
int64_t leavesOfRemark(Connection& c, int64_t remark);

// ---- leaves

struct LeaveRecord {
    int64_t ntd = 0; // LEANTD
    std::string employee; // LEAEMP
    DateTime begin, end; // LEABEG, LEAEND
    std::string type; // LEATYP
    std::optional<int64_t> remark; // LEAMEM
};

// Inserts a leave; answers its LEANTD.
int64_t insertLeave(Connection& c, const LeaveRecord& leave);
std::optional<LeaveRecord> leaveByNtd(Connection& c, int64_t ntd);
// Writes begin, end, type and remark number of the leave with that LEANTD;
// false when there is none.
bool updateLeave(Connection& c, const LeaveRecord& leave);
int64_t deleteLeaves(Connection& c, const std::vector<int64_t>& ntds);

// ---- hand-entered punches

struct HandPunchRecord {
    int64_t ntd = 0; // ONENTD
    std::string employee; // ONEEMP
    Date day; // ONEDAT
    std::string time; // ONETIM "HH:MM"
    std::optional<int64_t> remark; // ONEMEM
};

// Prepares the insert of hand-entered punches (ONESTA "1", no device); bind
// employee, day, time and remark number, then run it once per punch.
std::unique_ptr<Statement> prepareHandPunchInsert(Connection& c);
// The hand-entered punch with that ONENTD; nullopt for none or for a punch
// collected from a device.
std::optional<HandPunchRecord> handPunchByNtd(Connection& c, int64_t ntd);
bool updateHandPunch(Connection& c, int64_t ntd, Date day, const std::string& time);
// Deletes hand-entered punches only; answers how many were deleted.
int64_t deleteHandPunch(Connection& c, int64_t ntd);

// ---- weekly rest

// The work numbers of the list that belong to no employee of the period
// [begin, endBound).
std::vector<std::string> employeesNotInPeriod(
    Connection& c, const std::vector<std::string>& workNumbers, Date begin, Date endBound);
// Sets EMPRES of the period's employees with these work numbers (an empty
// code stores none); answers the rows changed.
int64_t setRestCode(
    Connection& c, const std::vector<std::string>& workNumbers, Date begin, Date endBound, const std::string& code);
// Clears EMPRES of the employees with these EMPNTD; answers the rows changed.
int64_t clearRestCodes(Connection& c, const std::vector<int64_t>& employeeNtds);
// EMPRES of an employee row of the period (nullopt: no such employee; empty:
// no code).
std::optional<std::string> restCodeOf(Connection& c, const std::string& workNumber, Date begin, Date endBound);

} // namespace horalog::data
