/*
 * Validates and writes monthly schedule rows in the SHIFT table, and builds the window's shift
 * legend. Each day code is checked against the known shift codes, and each date is mapped to a
 * period key through PeriodKeys. Every write function opens a transaction claiming "SHIFT" and
 * writes through one ScheduleWriter, so its rows are committed together. AssignShift first groups
 * its chosen days by period key, then writes the same day codes for each employee.
 */
#include "policy/schedule.h"

#include "data/period.h"
#include "texts/language.h"

#include <QStringList>

#include <map>

namespace horalog::policy {

namespace {

QString tr(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// An empty string counts as all digits, so callers test emptiness on their own.
bool allDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

data::WriteClaim scheduleClaim()
{
    return data::WriteClaim{{"SHIFT"}, {}};
}

} // namespace

std::string previousPeriodKey(const std::string& key)
{
    const auto p = data::Period::calendarMonth(key);
    if (!p)
        return key;
    // The day before a month's first day falls in the previous month: "202401" begins on
    // 2024-01-01, one day earlier is 2023-12-31, so the key is "202312".
    return data::monthKey(p->begin - 1);
}

std::string nextPeriodKey(const std::string& key)
{
    const auto p = data::Period::calendarMonth(key);
    if (!p)
        return key;
    return data::monthKey(p->end + 1);
}

PeriodKeys::PeriodKeys(data::Connection& db)
    : m_periods(data::periodRecords(db))
{
}

std::string PeriodKeys::keyOf(data::Date day) const
{
    // The first stored period whose closed range holds the day wins, in the order the rows were
    // read. Rows without valid dates never match.
    for (const auto& p : m_periods)
        if (p.PERBEG.valid() && p.PEREND.valid() && p.PERBEG <= day && day <= p.PEREND)
            return p.PERMON;
    return data::monthKey(day);
}

std::optional<data::PeriodRecord> PeriodKeys::find(const std::string& key) const
{
    for (const auto& p : m_periods)
        if (p.PERMON == key)
            return p;
    return std::nullopt;
}

std::set<std::string> knownShiftCodes(data::Connection& db)
{
    std::set<std::string> codes;
    for (const auto& s : data::shiftRecords(db))
        codes.insert(trimmed(s.CLASID));
    return codes;
}

QString dayCodeError(const QString& code, const std::set<std::string>& shifts)
{
    const QString c = code.trimmed();
    if (c.isEmpty() || c == QLatin1String(kRestDayCode))
        return {};
    // This rejects letters and partial codes: "01" and "0010" both fail, while "001002" passes on
    // to the slot check.
    if (!allDigits(c) || c.size() % 3 != 0)
        return tr("GloRs_DayCodeInvalid").arg(c);
    // Each three-character slot must name a known shift. In "001002", both "001" and "002" are
    // looked up.
    for (qsizetype i = 0; i < c.size(); i += 3) {
        const std::string slot = c.mid(i, 3).toStdString();
        if (!shifts.count(slot))
            return tr("GloRs_UnknownShiftCode").arg(QString::fromStdString(slot));
    }
    return {};
}

ScheduleOutcome AssignShift(
    data::Connection& db, const ScheduleRequest& req, const std::function<void(int done)>& progress)
{
    ScheduleOutcome out;
    auto refuse = [&](QString message) {
        out.result = PolicyResult::refused(std::move(message));
        return out;
    };
    // The range is validated only when not in manual mode. Manual mode ignores `from` and `to`.
    if (!req.manual && (!req.from.valid() || !req.to.valid()))
        return refuse(texts::joinTexts(tr("GloRs_SelectAwoke"), tr("GloRs_Date")));
    if (!req.manual && req.to < req.from)
        return refuse(tr("GloRs_BeginDateMoreThanEnd"));
    const PeriodKeys keys(db);
    if (req.manual && req.dates.empty())
        return refuse(texts::joinTexts(tr("GloRs_SelectAwoke"), tr("GloRs_Date")));
    const QString code = req.code.trimmed();
    // A blank code is refused here, so AssignShift never clears days. "000" passes both this test
    // and dayCodeError.
    if (code.isEmpty() || !allDigits(code) || code.size() % 3 != 0)
        return refuse(texts::joinTexts(tr("GloRs_SelectAwoke"), tr("GloRs_EmplShift")));
    if (const QString e = dayCodeError(code, knownShiftCodes(db)); !e.isEmpty())
        return refuse(e);
    if (req.employees.empty())
        return refuse(tr("GloRs_SelectPersonAwoke"));

    // The days by period key: the same for every employee.
    std::map<std::string, data::DayCodes> byPeriod;
    const std::string c = code.toStdString();
    // The column is the day of the month within the date's period key. If a period "202402" runs
    // 26 January to 25 February, then 27 January is written to SHID27 of "202402".
    auto addDay = [&](data::Date d) {
        if (d.valid())
            byPeriod[keys.keyOf(d)][static_cast<int>(d.day())] = c;
    };
    if (req.manual) {
        for (data::Date d : req.dates)
            addDay(d);
    } else {
        for (data::Date d = req.from; d <= req.to; d = d + 1)
            addDay(d);
    }
    if (byPeriod.empty())
        return refuse(texts::joinTexts(tr("GloRs_SelectAwoke"), tr("GloRs_Date")));
    // The map is ordered by key as text, so these are the smallest and largest period keys
    // written.
    out.fromPeriod = byPeriod.begin()->first;
    out.toPeriod = byPeriod.rbegin()->first;

    data::Transaction t(db, scheduleClaim());
    data::ScheduleWriter writer(db);
    int done = 0;
    for (const auto& emp : req.employees) {
        // Blank work numbers are skipped, and they neither advance `done` nor call `progress`.
        const std::string e = trimmed(emp);
        if (e.empty())
            continue;
        // One upsert per employee and period key, so a range spanning two keys counts two rows per
        // employee.
        for (const auto& [month, days] : byPeriod) {
            writer.write(e, month, days);
            ++out.rowsWritten;
        }
        if (progress)
            progress(++done);
    }
    t.commit();
    out.result = PolicyResult::success(c);
    return out;
}

PolicyResult StampDay(
    data::Connection& db, const std::string& employee, const std::string& month, int day, const QString& code)
{
    // All four bad inputs get the same "record not exist" refusal.
    if (day < 1 || day > 31 || trimmed(employee).empty() || trimmed(month).empty())
        return PolicyResult::refused(tr("GloRs_RecordNotExist"));
    if (const QString e = dayCodeError(code, knownShiftCodes(db)); !e.isEmpty())
        return PolicyResult::refused(e);
    const std::string c = code.trimmed().toStdString();
    data::Transaction t(db, scheduleClaim());
    // A blank code is written as an empty entry, which clears the day.
    data::ScheduleWriter(db).write(trimmed(employee), trimmed(month), {{day, c}});
    t.commit();
    return PolicyResult::success(c);
}

ScheduleOutcome CopyPreviousPeriod(
    data::Connection& db, const std::string& month, const std::vector<std::string>& employees)
{
    ScheduleOutcome out;
    if (employees.empty()) {
        out.result = PolicyResult::refused(tr("GloRs_SelectPersonAwoke"));
        return out;
    }
    // The previous key is the calendar month before, whatever the PERIOD rows say. A key that is
    // not a month maps to itself.
    const std::string last = previousPeriodKey(month);
    out.fromPeriod = last;
    out.toPeriod = month;
    std::map<std::string, data::ScheduleRecord> lastRows;
    for (auto& r : data::scheduleRecordsOfMonth(db, last))
        lastRows.emplace(trimmed(r.SHIEMP), std::move(r));
    data::Transaction t(db, scheduleClaim());
    data::ScheduleWriter writer(db);
    for (const auto& emp : employees) {
        const auto it = lastRows.find(trimmed(emp));
        if (it == lastRows.end())
            continue;
        data::DayCodes days;
        // All 31 codes are copied, including blank ones, so days that were empty last period are
        // cleared here too.
        for (int d = 1; d <= 31; ++d)
            days[d] = it->second.days[static_cast<size_t>(d - 1)];
        writer.write(trimmed(emp), month, days);
        ++out.rowsWritten;
    }
    t.commit();
    out.result = PolicyResult::success(month);
    return out;
}

int64_t DeleteScheduleRows(data::Connection& db, const std::vector<std::pair<std::string, std::string>>& rows)
{
    data::Transaction t(db, scheduleClaim());
    int64_t n = 0;
    // The result adds up the counts the data layer returns, so pairs with no matching row add
    // nothing.
    for (const auto& [emp, month] : rows)
        n += data::deleteScheduleRecord(db, emp, month);
    t.commit();
    return n;
}

QStringList scheduleLegend(data::Connection& db)
{
    QStringList lines;
    lines << tr("GloRs_ShiftLegendTitle");
    lines << QStringLiteral("   =") + tr("GloRs_Del");
    lines << QStringLiteral("000=") + tr("GloRs_RestShift");
    std::map<std::string, QStringList> times;
    // Section times are grouped by trimmed shift code, each written as on-off, in the order the
    // sections are read.
    for (const auto& s : data::allSectionRecords(db))
        times[trimmed(s.SECCLA)] << QString::fromStdString(trimmed(s.SECOND) + "-" + trimmed(s.SECOFF));
    for (const auto& s : data::shiftRecords(db)) {
        const std::string id = trimmed(s.CLASID);
        QString line = QString::fromStdString(id) + QLatin1Char('=') + QString::fromStdString(trimmed(s.CLANAM));
        // Only shifts that have sections get the bracketed times. A shift with none shows just
        // "code=name".
        if (const auto it = times.find(id); it != times.end() && !it->second.isEmpty())
            line += QLatin1Char('(') + it->second.join(QLatin1Char(' ')) + QLatin1Char(')');
        lines << line;
    }
    return lines;
}

} // namespace horalog::policy
