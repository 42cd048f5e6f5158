#pragma once
// What a registration answers: done, with the remark row it wrote and the
// rows it stored or changed, or refused with the message the operator reads
// (nothing is written then). Database failures of a registration come back
// as a refusal naming the employee whose row failed; the whole registration
// is then taken back.

#include "data/period.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace horalog::registrations {

struct Outcome {
    bool ok = false;
    QString error;
    int64_t remark = 0; // MEMNTD of the registration's remark row, 0 when none was written
    int rows = 0; // rows stored, changed or deleted

    explicit operator bool() const { return ok; }
    static Outcome done(int rows, int64_t remark = 0) { return {true, {}, remark, rows}; }
    static Outcome refused(QString error) { return {false, std::move(error), 0, 0}; }
};

// The text of a "GloRs_" key in the operator's language.
QString tr(const char* key);

// MEMTIM of a remark written today: "yyyy-MM-dd".
std::string remarkTime(const QDate& today);

// The trimmed, distinct work numbers of a list, in list order.
std::vector<std::string> workNumbers(const QStringList& employees);

// Refusal of the work numbers that are not the period's employees ("003:
// 不是本考勤期间的员工"), or an empty text when all are.
QString checkPopulation(data::Connection& db, const data::Period& period, const std::vector<std::string>& employees);

} // namespace horalog::registrations
