#pragma once
// Weekly rest days (EMPRES): the code and the fourteen morning and afternoon
// boxes of the rest-day window, and the assignment of one code to several
// employees.
//
// A code is a sequence of two-character pairs in weekday order: the weekday
// ("1" Monday .. "7" Sunday) and the half ("1" morning, "2" afternoon, "3" the
// whole day). "73" is Sunday, "6273" Saturday afternoon and Sunday; an empty
// code means no weekly rest. Weekday n has boxes 2n-1 (morning) and 2n
// (afternoon), counted from 1; in the arrays below box k is element k-1.

#include "registrations/outcome.h"

#include "data/connection.h"

#include <array>
#include <optional>

namespace horalog::registrations {

using RestBoxes = std::array<bool, 14>;

// The code the boxes give, weekdays 1 to 7 in order.
QString restCodeFromBoxes(const RestBoxes& boxes);

// The boxes a stored code checks. The code is trimmed and read pair by pair;
// a trailing odd character, a pair whose weekday is not 1..7 and a pair whose
// half is not 1, 2 or 3 are ignored. Pairs out of order count as well:
// "7311" is Sunday and Monday morning; in "7371" both pairs are Sunday's.
RestBoxes restBoxesFromCode(const QString& code);

// The code in its ordered form when every pair is good ("7311" -> "1173",
// " 73 " -> "73", "" -> ""); nullopt when a pair is bad or the length is odd.
std::optional<QString> normalRestCode(const QString& code);

// Sets the code of the period's employees with these work numbers in one
// transaction (an empty code stores none). Refused for an empty list
// ("请选择人员!") and for work numbers that are not the period's; nothing
// is changed then. Answers the rows changed.
Outcome AssignRestCode(
    data::Connection& db, const data::Period& period, const QStringList& employees, const QString& code);

// Clears the code of the employees with these EMPNTD: they stay, their
// weekly rest is removed.
Outcome ClearRestCodes(data::Connection& db, const std::vector<int64_t>& employeeNtds);

} // namespace horalog::registrations
