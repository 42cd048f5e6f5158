#pragma once
// Attendance rules, statistic items, holidays, periods and the company name:
// the defaults, forced values and refusals of their editors.
//
// Refusals change nothing; database failures throw data::DbError.

#include "data/policytables.h"
#include "policy/policyresult.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace horalog::policy {

// ---- rules ------------------------------------------------------------------

inline constexpr const char* kDefaultRule = "001";

// The highest RULEID (trimmed, compared as text) plus one, "000" form; the
// system's rule "001" counts as present, so the first new rule is "002".
std::string nextRuleCode(const std::vector<std::string>& ids);

// A new rule with its code and defaults (RULREP 5, RULPSJ 30, RULLA1 5,
// RULRVA 120, late/early as attendance, rest not).
data::RuleRecord NewRule(data::Connection& db);

// Saves a rule: the six overtime rates become 1 and RULRE2/RULREA true,
// whatever they held; then RULNAM, RULREP, RULPSJ, RULLA1 and RULRVA must
// not be empty (the first empty one is refused by its caption followed by
// "不能为空!"); limits may not be negative.
PolicyResult SaveRule(data::Connection& db, data::RuleRecord& rule, bool isNew);

// Refused: the system's rule "001", a rule an employee uses.
PolicyResult CheckRuleDelete(data::Connection& db, const std::string& ruleid);
// CheckRuleDelete, then the delete (the editor has asked before).
PolicyResult DeleteRule(data::Connection& db, const std::string& ruleid);

// ---- statistic items --------------------------------------------------------

// The ten standard items in their order.
const std::vector<std::string>& standardItemNames();
// The name column of a language: "DEFCHS" for "CHS", "DEFCHT" for "CHT",
// "DEFENG" otherwise.
std::string itemNameColumn(const QString& language);
// The name the window keeps for a standard item, in the current texts.
QString standardItemName(const std::string& defnam);
// Gives the standard items present in the table their standard names in the
// language's column only; answers the rows changed. Missing items are not
// created.
int ApplyStandardItemNames(data::Connection& db, const QString& language);
// Saves an item. Refused: a unit other than D, H, M; a method other than
// 0, 1.
PolicyResult SaveStatisticItem(data::Connection& db, const data::StatisticItemRecord& item);

// ---- holidays, periods, company --------------------------------------------

// Refused: no begin date, an end before the begin. `old` names the row being
// changed (none for a new holiday).
PolicyResult SaveHoliday(
    data::Connection& db, const std::optional<data::HolidayRecord>& old, const data::HolidayRecord& holiday);

inline constexpr int kMaxPeriodDays = 31;

// Refused: an empty PERMON, PERBEG or PEREND (in this order); a PERMON that is
// not a real year and month; PERBEG after PEREND; more than 31 days; a key
// another period has; days that overlap another period. `oldKey` names the
// row being changed (none for a new period).
PolicyResult SavePeriod(
    data::Connection& db, const std::optional<std::string>& oldKey, const data::PeriodRecord& period);
void DeletePeriod(data::Connection& db, const std::string& key);

PolicyResult SaveCompany(data::Connection& db, const QString& name);

} // namespace horalog::policy
