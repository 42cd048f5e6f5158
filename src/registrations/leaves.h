#pragma once
// Leave registration: one leave (or overtime registration) for several
// employees at once, sharing one remark row; changing, deleting and the
// batch change that makes leaves last to the end of their last day.
//
// A registration is stored in one transaction: every employee's row and the
// remark, or nothing. Its remark number is assigned by the database. Bad
// input is refused with the operator's message before anything is written;
// a row the database refuses takes the whole registration back and the
// message names the employee and the database's reason. Overlapping leaves
// are accepted as entered.

#include "registrations/outcome.h"

#include "data/connection.h"

#include <optional>
#include <utility>
#include <vector>

namespace horalog::registrations {

// A leave type of the pick list: the key stored in LEATYP, the language key
// and the built-in name.
struct LeaveTypeChoice {
    const char* key; // "lv01" .. "lv15"
    const char* textKey; // "GloRs_AffairsLeave"
    const char* name; // "事假"
};
const std::vector<LeaveTypeChoice>& leaveTypeChoices();
// The stored form of a leave type ("LV03" -> "lv03"); empty when the text
// is no leave type lv01..lv15.
QString leaveTypeKey(const QString& text);

// What the entry controls hold.
struct LeaveEntry {
    QStringList employees; // work numbers (ignored by a change)
    std::optional<data::DateTime> begin, end; // nullopt: the box is empty
    QString type; // a key of leaveTypeChoices(), any letter case
    QString remark;
};

// The span a new leave starts with: the whole of today, 00:00 to 23:59,
// when today lies in the period, else of the period's first day.
std::pair<data::DateTime, data::DateTime> defaultLeaveSpan(const data::Period& period, const QDate& today);

// Checks of a save, in the window's order: "请选择起止时间", "开始日期不能大于
// 结束日期!" (equal begin and end are accepted), "请选择请假类别".
QString checkLeaveEntry(const LeaveEntry& entry);

// Registers the leave for every employee of the entry (each once) with one
// remark row (operator, today's date, remark). Refused as checkLeaveEntry
// says, for an empty employee list ("请选择员工!"), and for employees who
// are not the period's (by work number). Throws data::DbError only when the
// remark row itself cannot be written.
Outcome RegisterLeave(data::Connection& db, const data::Period& period, const LeaveEntry& entry,
    const QString& operatorName, const QDate& today);

// Where a changed remark goes: to this leave alone (a remark row shared with
// other leaves is left to them and this leave gets its own), or to the
// remark row of the whole registration.
enum class RemarkScope { ThisLeave, WholeRegistration };

// Whether changing the leave's remark to `remark` touches other leaves too:
// the text differs and its remark row is shared. The window then asks.
bool remarkChangeIsShared(data::Connection& db, int64_t leave, const QString& remark);

// Changes begin, end, type and remark of one leave. Refused as
// checkLeaveEntry says and when the leave no longer exists.
Outcome ChangeLeave(data::Connection& db, int64_t leave, const LeaveEntry& entry, RemarkScope scope,
    const QString& operatorName, const QDate& today);

// Deletes the leaves; their remark rows stay. Answers the rows deleted.
Outcome DeleteLeaves(data::Connection& db, const std::vector<int64_t>& leaves);

// "批量修改": every leave ends at 23:59 of the day it ends on.
Outcome EndLeavesAtDayEnd(data::Connection& db, const std::vector<int64_t>& leaves);

} // namespace horalog::registrations
