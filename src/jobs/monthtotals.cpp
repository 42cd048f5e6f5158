/*
 * LoadMonthTotals runs the month-totals statement, upper-cases its column names and copies each
 * row as optional strings. It then overwrites the DAYCQR cell with a rate computed from that row's
 * DAYWOR and DAYYCQ. column() finds a column by name without regard to letter case. monthTotalsCsv
 * serialises the result. ExplainDay turns ExplainEmployeeDay's evaluation of one employee-day into
 * readable text: the punches, the leaves, the trace, the issues and every non-empty figure of the
 * day row.
 */
#include "monthtotals.h"

#include "jobs/recompute.h"
#include "jobs/reference.h"

#include "engine/statisticitems.h"

#include <cctype>
#include <cstdio>

namespace horalog::jobs {

// This is a linear search that returns the first name matching regardless of letter case, or -1.
int MonthTotals::column(const std::string& name) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& c = columns[i];
        // The lengths are compared first, so names only match when they are the same length.
        if (c.size() == name.size() && std::equal(c.begin(), c.end(), name.begin(), [](char a, char b) {
                return std::toupper(a) == std::toupper(b);
            }))
            return static_cast<int>(i);
    }
    return -1;
}

MonthTotals LoadMonthTotals(
    data::Connection& db, const data::Period& period, Date from, Date to, const data::Condition& filter)
{
    MonthTotals t;
    data::StoredStatements s(db);
    // The period bounds narrow the employee population and from/to narrow the days; the optional
    // filter is applied on top.
    auto st = s.open(data::Stmt::MonthTotals, {period.endBound(), period.begin, period.endBound(), from, to}, filter);
    for (int i = 0; i < st->columnCount(); ++i) {
        std::string name = st->columnName(i);
        // Names are upper-cased so that lookups and the CSV header are the same however the
        // database reports the names.
        for (auto& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        t.columns.push_back(name);
    }
    // Each index is looked up once; -1 means the statement has no such column.
    const int wor = t.column("DAYWOR"), ycq = t.column("DAYYCQ"), cqr = t.column("DAYCQR");
    while (st->next()) {
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < st->columnCount(); ++i)
            row.push_back(st->isNull(i) ? std::nullopt : std::optional<std::string>(st->text(i)));
        // Without a DAYCQR column the rows are copied unchanged.
        if (cqr >= 0) {
            auto num = [&](int c) {
                // A missing column or a null cell becomes nullopt, and AttendanceRate receives it
                // as such.
                return c >= 0 && !st->isNull(c) ? std::optional<double>(st->toDouble(c)) : std::nullopt;
            };
            const auto rate = engine::AttendanceRate(num(wor), num(ycq));
            if (rate) {
                char b[32];
                // The rate is written with two decimals, for example 95.5 becomes "95.50".
                std::snprintf(b, sizeof b, "%.2f", *rate);
                row[static_cast<size_t>(cqr)] = b;
            } else {
                // When there is no rate, the cell becomes null and whatever the statement returned
                // for DAYCQR is dropped.
                row[static_cast<size_t>(cqr)] = std::nullopt;
            }
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

std::string monthTotalsCsv(const MonthTotals& t)
{
    // Only fields containing a comma, a quote, CR or LF are quoted, with inner quotes doubled: a"b
    // becomes "a""b".
    auto field = [](const std::string& v) {
        if (v.find_first_of(",\"\r\n") == std::string::npos)
            return v;
        std::string out = "\"";
        for (char c : v)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    std::string out;
    for (size_t i = 0; i < t.columns.size(); ++i)
        out += (i ? "," : "") + field(t.columns[i]);
    out += "\r\n";
    for (const auto& r : t.rows) {
        for (size_t i = 0; i < r.size(); ++i) {
            if (i)
                out += ",";
            // A null cell leaves nothing between its commas.
            if (r[i])
                out += field(*r[i]);
        }
        // Every line, the last one included, ends in CR LF.
        out += "\r\n";
    }
    return out;
}

std::string ExplainDay(
    data::Connection& db, const data::Period& period, const std::string& employee, Date d, std::string* error)
{
    // The analysis run's own per-day step, as the correction uses it.
    const DayExplanation x = ExplainEmployeeDay(db, period, employee, d);
    // When the employee is missing, the error text is set only if the caller gave a pointer, and
    // the result is empty.
    if (!x.found) {
        if (error)
            *error = "工号" + employee + " is not an employee of the period " + x.month;
        return {};
    }
    const engine::DayRow& row = x.row;
    const auto& trace = x.trace;
    const auto& issues = x.issues;
    const auto& dayLeaves = x.leaves;
    const auto outcome = x.outcome;
    std::string out = "工号 " + x.employee + "  日期 " + d.toString() + "  规则 "
        + (x.rule.empty() ? std::string("-") : x.rule) + "\n";
    out += "Punches:";
    for (const auto& p : x.punches)
        out += " " + p.date.toString().substr(5) + " " + p.time;
    out += "\nLeaves:";
    for (const auto& l : dayLeaves)
        out += " " + l.type + " " + l.beginDate.toString() + " " + engine::formatHhmm(l.beginMinute) + "-"
            + l.endDate.toString() + " " + engine::formatHhmm(l.endMinute);
    out += "\n\n" + trace.format();
    for (const auto& i : issues)
        out += "! " + i.text + "\n";
    // NoRow is shown as "not employed on the day"; any other outcome that is not WriteRow is shown
    // as failed.
    out += "\nResult ("
        + std::string(outcome == engine::DayOutcome::WriteRow ? "row written"
                : outcome == engine::DayOutcome::NoRow        ? "no row: not employed on the day"
                                                              : "failed")
        + "):\n";
    auto num = [](const char* name, const std::optional<double>& v) {
        char b[64];
        // std::to_string prints six decimals, so 8.5 shows as "8.500000", and a missing value
        // leaves the figure blank.
        std::snprintf(b, sizeof b, "  %s %s\n", name, v ? std::to_string(*v).c_str() : "");
        return std::string(b);
    };
    out += "  DAYCLA " + row.shiftCode + "\n";
    const char* texts[] = {"DAYIN1", "DAYOU1", "DAYIN2", "DAYOU2", "DAYIN3", "DAYOU3"};
    for (int i = 0; i < 6; ++i)
        if (!row.punchTexts[static_cast<size_t>(i)].empty())
            out += std::string("  ") + texts[i] + " " + row.punchTexts[static_cast<size_t>(i)] + "\n";
    out += num("DAYYCQ", row.expected) + num("DAYWOR", row.worked) + num("DAYCOM", row.ordinaryOvertime)
        + num("DAYABS", row.absence) + num("DAYRES", row.publicRest) + num("DAYOVE", row.restDayOvertime)
        + num("DAYHOL", row.holidayOvertime) + num("DAYYCJ", row.extendedOvertime);
    auto cnt = [](const char* name, const std::optional<int>& v) {
        return std::string("  ") + name + " " + (v ? std::to_string(*v) : std::string()) + "\n";
    };
    out += cnt("DAYLAT", row.late) + cnt("DAYLTI", row.lateCount) + cnt("DAYEAR", row.early)
        + cnt("DAYETI", row.earlyCount) + cnt("DAYATI", row.absenceCount) + cnt("DAYLEK", row.missingPunches);
    // There are eleven leave figures, named DAYC01 to DAYC11, and only those with a value are
    // listed; name[8] holds "DAYC11" and its terminator.
    for (int n = 0; n < 11; ++n)
        if (row.leave[static_cast<size_t>(n)]) {
            char name[8];
            std::snprintf(name, sizeof name, "DAYC%02d", n + 1);
            out += num(name, row.leave[static_cast<size_t>(n)]);
        }
    return out;
}

} // namespace horalog::jobs
