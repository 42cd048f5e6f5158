#pragma once
// Hand-entered punches ("补卡"): one punch time for several employees on
// every day of a date range, sharing one remark row; changing the day and
// time of one, deleting several. Each is an ONETIM row with ONESTA "1" and no
// device, treated from then on like a collected punch; the consolidated day
// punches (MULTIM) of what was touched are rebuilt in the same transaction.
//
// Bad input (an empty or impossible time, a range that ends before it
// begins, no employees, employees who are not the period's) is refused
// before anything is written; a row the database refuses takes the whole
// registration back and the message names the employee and the reason.

#include "registrations/outcome.h"

#include "data/connection.h"
#include "jobs/progress.h"

#include <optional>

namespace horalog::registrations {

// "8:05", "08:05" -> "08:05"; nullopt for an empty or impossible time.
std::optional<QString> normalPunchTime(const QString& text);

struct HandPunchEntry {
    QStringList employees; // work numbers
    QDate from, to; // both days included
    QString time; // "HH:MM"
    QString remark;
};

// Adds the punches and rebuilds the day punches of the employees from `from`
// to `to`. Refused: "开始日期不能大于结束日期!", "请输入时间!" (empty),
// "时间不正确!" (impossible), "请选择人员!", employees not of the period.
Outcome AddHandPunches(data::Connection& db, const data::Period& period, const HandPunchEntry& entry,
    const QString& operatorName, const QDate& today, jobs::Progress* progress = nullptr);

// Moves one hand-entered punch to another day and time; its remark stays.
// The day punches of the employee's old and new day are rebuilt.
Outcome ChangeHandPunch(
    data::Connection& db, int64_t punch, const QDate& day, const QString& time, jobs::Progress* progress = nullptr);

// What DeleteHandPunches touched.
struct DeletedPunches {
    Outcome outcome;
    QDate from, to; // the range rebuilt (invalid when nothing was deleted)
    QStringList employees;
};

// Deletes the hand-entered punches (collected punches among the keys are
// left alone) and rebuilds the day punches of their employees over the range
// from the earliest to the latest deleted day. Nothing marked: nothing
// happens. Their remark rows stay.
DeletedPunches DeleteHandPunches(
    data::Connection& db, const std::vector<int64_t>& punches, jobs::Progress* progress = nullptr);

} // namespace horalog::registrations
