/*
 * Loads the rows of one report into a ReportTable of QVariants, one value per report column, in
 * column order. Each column's value type is looked up by field name in the base schema, so a field
 * is read as a number, date, date-time or text in every report alike. Monthly reports come from
 * the month totals, whose cells are text and are converted by that type. The other kinds run their
 * stored statement with weekday names and period bounds as arguments. The card statement cannot
 * take the filter, so the filter first selects the period's employees, and rows of other employees
 * are skipped.
 */
#include "reports/reporttable.h"

#include "data/qtdate.h"
#include "data/schema.h"
#include "jobs/monthtotals.h"
#include "texts/language.h"

#include <QDateTime>
#include <QHash>

#include <set>

namespace horalog::reports {

namespace {

enum class Kind { Text, Number, Date, DateTime };

Kind fieldKind(const QString& field)
{
    // Built once on first use. When a name appears in several tables, the first table's type is
    // kept; unknown names read as text.
    static const QHash<QString, Kind> kinds = [] {
        QHash<QString, Kind> k;
        for (const data::TableDef& table : data::baseTables())
            for (const data::ColumnDef& c : table.columns) {
                const QString name = QString::fromStdString(c.name).toUpper();
                if (k.contains(name))
                    continue;
                switch (c.type) {
                case data::ColumnType::Integer:
                case data::ColumnType::Float:
                    k.insert(name, Kind::Number);
                    break;
                case data::ColumnType::Date:
                    k.insert(name, Kind::Date);
                    break;
                case data::ColumnType::DateTime:
                    k.insert(name, Kind::DateTime);
                    break;
                default:
                    k.insert(name, Kind::Text);
                }
            }
        // Columns the upgrade adds to the daily results.
        k.insert(QStringLiteral("DAYYCQ"), Kind::Number);
        k.insert(QStringLiteral("DAYCQR"), Kind::Number);
        return k;
    }();
    return kinds.value(field.toUpper(), Kind::Text);
}

// A column missing from the statement (index -1) and an SQL null both give an invalid QVariant,
// which prints empty.
QVariant valueOf(data::Statement& st, int column, Kind kind)
{
    if (column < 0 || st.isNull(column))
        return {};
    switch (kind) {
    case Kind::Number:
        return st.toDouble(column);
    case Kind::Date:
        return data::toQDate(st.toDate(column));
    case Kind::DateTime: {
        const auto dt = st.toDateTime(column);
        // A date-time arrives as a date plus seconds since midnight; QTime::addSecs wraps past 24
        // hours.
        return QDateTime(data::toQDate(dt.date), QTime(0, 0).addSecs(dt.seconds));
    }
    case Kind::Text:
        break;
    }
    // The text is copied out of the statement's view into an owned QString.
    const auto t = st.textView(column);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// The seven weekday names as the statements take them: Sunday first.
data::Values weekdayArguments()
{
    data::Values v;
    // Passes 7 and then 1 to 6 to texts::weekdayName: seven arguments in all.
    for (int d : {7, 1, 2, 3, 4, 5, 6})
        v.push_back(data::text(texts::weekdayName(d).toStdString()));
    return v;
}

} // namespace

ReportTable loadReportTable(data::Connection& db, const ReportRequest& request)
{
    ReportTable t;
    t.def = reportDef(request.kind);
    t.columns = reportColumns(request.kind);
    t.from = request.from;
    t.to = request.to;
    const data::Period& p = request.period;
    const engine::Date from = data::toDate(request.from), to = data::toDate(request.to);

    std::vector<Kind> kinds;
    for (const ReportColumn& c : t.columns)
        kinds.push_back(fieldKind(c.field));

    if (request.kind == ReportKind::Monthly) {
        // The attendance rate is worked out per row by the month totals.
        const jobs::MonthTotals m = jobs::LoadMonthTotals(db, p, from, to, request.filter);
        std::vector<int> index;
        for (const ReportColumn& c : t.columns)
            index.push_back(m.column(c.field.toUpper().toStdString()));
        for (const auto& src : m.rows) {
            std::vector<QVariant> row;
            row.reserve(t.columns.size());
            for (size_t i = 0; i < t.columns.size(); ++i) {
                const int c = index[i];
                if (c < 0 || !src[static_cast<size_t>(c)]) {
                    row.emplace_back();
                    continue;
                }
                const QString text = QString::fromStdString(*src[static_cast<size_t>(c)]);
                // Text that is not a number converts to 0. Dates keep only their leading
                // yyyy-MM-dd part.
                if (kinds[i] == Kind::Number)
                    row.emplace_back(text.toDouble());
                else if (kinds[i] == Kind::Date)
                    row.emplace_back(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")));
                else
                    row.emplace_back(text);
            }
            t.rows.push_back(std::move(row));
        }
        return t;
    }

    data::StoredStatements s(db);
    data::Values args;
    switch (request.kind) {
    case ReportKind::Raw:
    case ReportKind::Daily:
        // For raw and daily reports, the arguments are the seven weekday names, then the period
        // end bound, the period begin and the end bound again, then the report's from and to
        // dates.
        args = weekdayArguments();
        for (const data::Value& v : {data::Value(p.endBound()), data::Value(p.begin), data::Value(p.endBound()),
                 data::Value(from), data::Value(to)})
            args.push_back(v);
        break;
    case ReportKind::Card:
        args = {data::Value(p.endBound()), data::Value(p.begin), data::Value(p.endBound())};
        break;
    case ReportKind::Monthly:
        break;
    }
    // The card statement has no filter slot: its rows are narrowed to the
    // period's employees that the filter selects.
    const bool cardFilter = request.kind == ReportKind::Card && !request.filter.empty();
    std::set<std::string> selected;
    if (cardFilter) {
        data::Condition c;
        for (const auto& term : request.filter.terms())
            c.add(term.column == "ONEEMP" ? std::string("EMPLID") : term.column, term.op, term.values);
        auto e = s.open(data::Stmt::PeriodEmployees, {p.endBound(), p.begin, p.endBound()}, c);
        const int id = e->requireColumn("EMPLID");
        while (e->next())
            selected.insert(e->text(id));
    }
    // With the card filter in use, the statement runs unfiltered and the set of selected employees
    // narrows the rows below.
    auto st = s.open(t.def.statement, args, cardFilter ? data::Condition() : request.filter);
    const int employeeColumn = st->columnIndex(t.def.employeeField.toStdString());
    std::vector<int> index;
    for (const ReportColumn& c : t.columns)
        index.push_back(st->columnIndex(c.field.toStdString()));
    while (st->next()) {
        // If the statement has no employee column, every card row is dropped while the filter is
        // in use.
        if (cardFilter && (employeeColumn < 0 || !selected.count(st->text(employeeColumn))))
            continue;
        std::vector<QVariant> row;
        row.reserve(t.columns.size());
        for (size_t i = 0; i < t.columns.size(); ++i)
            row.push_back(valueOf(*st, index[i], kinds[i]));
        t.rows.push_back(std::move(row));
    }
    return t;
}

} // namespace horalog::reports
