/*
 * Checks and writes the attendance-rule, statistic-item, holiday, period and company tables,
 * turning each editor's input into a PolicyResult. The data layer does the storage; these
 * functions trim keys, force fixed values, pick the first refusal in a set order and return before
 * any write when something is refused. Most refusals come from a single test, but SavePeriod also
 * compares against every stored period. ApplyStandardItemNames is the only function here that
 * opens its own transaction.
 */
#include "policy/rules.h"

#include "data/period.h"
#include "texts/language.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace horalog::policy {

namespace {

QString tr(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Trims only the space character, not tabs or other whitespace. "  01 " becomes "01", and a string
// of nothing but spaces becomes empty.
std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

// ---- rules ------------------------------------------------------------------

std::string nextRuleCode(const std::vector<std::string>& ids)
{
    // Starting from "001" means an empty id list still yields "002". Ids are compared as text
    // after trimming, so {"001", " 005"} gives "005".
    std::string highest = kDefaultRule;
    for (const auto& id : ids)
        highest = std::max(highest, trimmed(id));
    char buf[16];
    // atoi reads the leading digits of the highest id, and "%03d" pads the result back to three
    // places: "005" becomes 6, which prints as "006".
    std::snprintf(buf, sizeof buf, "%03d", std::atoi(highest.c_str()) + 1);
    return buf;
}

data::RuleRecord NewRule(data::Connection& db)
{
    std::vector<std::string> ids;
    for (const auto& r : data::ruleRecords(db))
        ids.push_back(r.RULEID);
    data::RuleRecord r;
    r.RULEID = nextRuleCode(ids);
    // RULEA1 gets no default and stays empty, which SaveRule accepts.
    r.RULREP = 5;
    r.RULPSJ = 30;
    r.RULLA1 = 5;
    r.RULRVA = 120;
    r.RULCZC = true;
    r.RULREC = false;
    return r;
}

PolicyResult SaveRule(data::Connection& db, data::RuleRecord& rule, bool isNew)
{
    // These values are written into the caller's record before any check runs, so the caller's
    // record holds them even when the save is refused.
    rule.RULYRA = rule.RULLRA = rule.RULKRA = rule.RULPRA = rule.RULRRA = rule.RULHRA = 1;
    rule.RULRE2 = rule.RULREA = true;
    auto empty = [](const char* caption) {
        return PolicyResult::refused(texts::joinTexts(tr(caption), tr("GloRs_CannotBeEmpty")));
    };
    if (trimmed(rule.RULNAM).empty())
        return empty("GloRs_RuleName");
    // Pointers into `rule` let both loops below report each field by its caption.
    const std::pair<const std::optional<int>*, const char*> limits[]
        = {{&rule.RULREP, "GloRs_RuleRepeatLimit"}, {&rule.RULPSJ, "GloRs_RuleOvertimeLimit"},
            {&rule.RULLA1, "GloRs_RuleLateLimit"}, {&rule.RULRVA, "GloRs_RuleAbsenceLimit"}};
    for (const auto& [value, caption] : limits)
        if (!value->has_value())
            return empty(caption);
    // All four fields are checked for emptiness before any is checked for a negative value. So if
    // RULREP is negative and RULRVA is empty, the empty RULRVA is what gets reported.
    for (const auto& [value, caption] : limits)
        if (**value < 0)
            return PolicyResult::refused(texts::joinTexts(tr(caption), tr("GloRs_CannotBeNegative")));
    // RULEA1 is optional: an empty value passes, and only a present negative value is refused.
    if (rule.RULEA1 && *rule.RULEA1 < 0)
        return PolicyResult::refused(texts::joinTexts(tr("GloRs_RuleEarlyLimit"), tr("GloRs_CannotBeNegative")));
    // The trimmed code is what gets stored and what the success result carries.
    rule.RULEID = trimmed(rule.RULEID);
    if (isNew)
        data::insertRuleRecord(db, rule);
    else
        data::updateRuleRecord(db, rule);
    return PolicyResult::success(rule.RULEID);
}

PolicyResult CheckRuleDelete(data::Connection& db, const std::string& ruleid)
{
    // Only the trimmed id is compared with "001", but ruleInUse receives the id exactly as given.
    if (trimmed(ruleid) == kDefaultRule)
        return PolicyResult::refused(tr("GloRs_DefaultRuleCannotDelete"));
    if (data::ruleInUse(db, ruleid))
        return PolicyResult::refused(tr("GloRs_RuleInUseCannotDelete"));
    return PolicyResult::success(ruleid);
}

PolicyResult DeleteRule(data::Connection& db, const std::string& ruleid)
{
    auto r = CheckRuleDelete(db, ruleid);
    // The row is deleted only when the check passes. The caller gets the check's result either
    // way.
    if (r)
        data::deleteRuleRecord(db, ruleid);
    return r;
}

// ---- statistic items ------------------------------------------------------

const std::vector<std::string>& standardItemNames()
{
    static const std::vector<std::string> names{
        "DAYWOR", "DAYLAT", "DAYEAR", "DAYABS", "DAYRES", "DAYCOM", "DAYOVE", "DAYHOL", "DAYYCJ", "DAYWCL"};
    return names;
}

std::string itemNameColumn(const QString& language)
{
    const QString l = language.trimmed().toUpper();
    if (l == QLatin1String("CHS"))
        return "DEFCHS";
    if (l == QLatin1String("CHT"))
        return "DEFCHT";
    return "DEFENG";
}

QString standardItemName(const std::string& defnam)
{
    return texts::gloRs(QStringLiteral("GloRs_Item") + QString::fromStdString(defnam));
}

int ApplyStandardItemNames(data::Connection& db, const QString& language)
{
    const std::string column = itemNameColumn(language);
    int changed = 0;
    // Every name update joins this one transaction, and it is committed only after the loop
    // finishes.
    data::Transaction t(db);
    for (const auto& row : data::statisticItemRecords(db)) {
        const std::string nam = trimmed(row.DEFNAM);
        const auto& std = standardItemNames();
        if (std::find(std.begin(), std.end(), nam) == std.end())
            continue;
        const std::string want = standardItemName(nam).toStdString();
        // The column choice mirrors itemNameColumn, so the value compared here is the same one
        // setStatisticItemName may overwrite.
        const std::string& have = column == "DEFCHS" ? row.DEFCHS : column == "DEFCHT" ? row.DEFCHT : row.DEFENG;
        if (have != want) {
            // The untrimmed DEFNAM is used as the key, so the row is found exactly as it was read.
            data::setStatisticItemName(db, row.DEFNAM, column, want);
            ++changed;
        }
    }
    t.commit();
    return changed;
}

PolicyResult SaveStatisticItem(data::Connection& db, const data::StatisticItemRecord& item)
{
    // Only the trimmed copies are checked. The item is stored with its fields as given.
    const std::string unit = trimmed(item.DEFUNI), method = trimmed(item.DEFMET);
    if (unit != "D" && unit != "H" && unit != "M")
        return PolicyResult::refused(tr("GloRs_ItemUnitInvalid"));
    if (method != "0" && method != "1")
        return PolicyResult::refused(tr("GloRs_ItemMethodInvalid"));
    data::updateStatisticItemRecord(db, item);
    return PolicyResult::success(item.DEFNAM);
}

// ---- holidays, periods, company --------------------------------------------

PolicyResult SaveHoliday(
    data::Connection& db, const std::optional<data::HolidayRecord>& old, const data::HolidayRecord& holiday)
{
    if (!holiday.HOLDAT.valid())
        return PolicyResult::refused(tr("GloRs_BeginDateEmpty"));
    // An invalid HOLEND passes, so a holiday without an end date is accepted.
    if (holiday.HOLEND.valid() && holiday.HOLEND < holiday.HOLDAT)
        return PolicyResult::refused(tr("GloRs_BeginDateMoreThanEnd"));
    if (old) {
        // An update that touches no row means the old holiday is gone, and that case is refused
        // rather than inserted.
        if (data::updateHolidayRecord(db, *old, holiday) == 0)
            return PolicyResult::refused(tr("GloRs_RecordNotExist"));
    } else {
        data::insertHolidayRecord(db, holiday);
    }
    return PolicyResult::success();
}

PolicyResult SavePeriod(
    data::Connection& db, const std::optional<std::string>& oldKey, const data::PeriodRecord& period)
{
    const std::string key = trimmed(period.PERMON);
    if (key.empty())
        return PolicyResult::refused(tr("GloRs_PeriodMonthEmpty"));
    if (!period.PERBEG.valid())
        return PolicyResult::refused(tr("GloRs_BeginDateEmpty"));
    if (!period.PEREND.valid())
        return PolicyResult::refused(tr("GloRs_EndDateEmpty"));
    // This runs after the emptiness checks, so a blank month is reported as empty, not as invalid.
    if (!data::Period::calendarMonth(key))
        return PolicyResult::refused(tr("GloRs_PeriodMonthInvalid"));
    if (period.PEREND < period.PERBEG)
        return PolicyResult::refused(tr("GloRs_BeginDateMoreThanEnd"));
    // Both ends count. 26 January to 25 February is 31 days and is accepted; 26 January to 26
    // February is 32 days and is refused.
    if (period.PEREND - period.PERBEG + 1 > kMaxPeriodDays)
        return PolicyResult::refused(tr("GloRs_PeriodTooLong").arg(kMaxPeriodDays));
    for (const auto& other : data::periodRecords(db)) {
        // Skipping the row being edited lets a period keep its own key and days. The stored PERMON
        // is compared untrimmed.
        if (oldKey && other.PERMON == trimmed(*oldKey))
            continue;
        if (other.PERMON == key)
            return PolicyResult::refused(tr("GloRs_PeriodMonthTaken").arg(QString::fromStdString(key)));
        // The test treats both ranges as closed. Two periods that share even one day overlap,
        // while 1–31 January and 1–29 February do not. Stored rows without valid dates are
        // ignored.
        if (other.PERBEG.valid() && other.PEREND.valid() && other.PERBEG <= period.PEREND
            && period.PERBEG <= other.PEREND)
            return PolicyResult::refused(tr("GloRs_PeriodOverlap").arg(QString::fromStdString(other.PERMON)));
    }
    data::PeriodRecord row = period;
    row.PERMON = key;
    // The row is looked up by the old key as passed, then rewritten with the trimmed new key.
    if (oldKey)
        data::updatePeriodRecord(db, *oldKey, row);
    else
        data::insertPeriodRecord(db, row);
    return PolicyResult::success(key);
}

void DeletePeriod(data::Connection& db, const std::string& key)
{
    data::deletePeriodRecord(db, key);
}

PolicyResult SaveCompany(data::Connection& db, const QString& name)
{
    // The name is trimmed and never refused.
    data::setCompanyName(db, name.trimmed().toStdString());
    return PolicyResult::success();
}

} // namespace horalog::policy
