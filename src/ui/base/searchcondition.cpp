/*
 * Turns what the operator typed for one list column into condition terms that carry a display
 * text. It also checks a condition against values already at hand. searchTerms picks the operator
 * and value type from the column's search kind and field type, and reports bad input through error
 * with no terms. conditionOf gathers terms into a Condition. conditionMatches requires every term
 * to hold and stops at the first that fails.
 */
#include "ui/base/searchcondition.h"

#include "texts/language.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace horalog::ui {

namespace {

using Op = data::Condition::Op;

data::Date toDataDate(const QDate& d)
{
    return data::Date::fromYmd(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// The title is "upper|lower" when both captions exist, or the field name when there is no lower
// caption.
SearchTerm make(const ListColumn& c, const QString& display, const QString& field, Op op, data::Values values)
{
    SearchTerm t;
    t.title = c.lowerCaption().isEmpty() ? c.field : c.lowerCaption();
    if (!c.upperCaption().isEmpty())
        t.title = c.upperCaption() + QLatin1Char('|') + t.title;
    t.display = display;
    t.term = {field.toStdString(), op, std::move(values)};
    return t;
}

} // namespace

bool parseSearchNumber(const QString& text, double* value)
{
    bool ok = false;
    // Uses the C locale, so "1.5" parses and "1,5" does not; the finiteness test rejects "inf" and
    // "nan".
    const double d = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(d))
        return false;
    *value = d;
    return true;
}

QString normalizeClockTime(const QString& text)
{
    // One or two hour digits and exactly two minute digits are required.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (h > 23 || min > 59)
        return {};
    // "7:05" becomes "07:05", so text comparison orders times correctly; "24:00" and "7:5" give an
    // empty string.
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(min, 2, 10, QLatin1Char('0'));
}

QVector<SearchTerm> searchTerms(const ListColumn& column, const SearchInput& input, QString* error)
{
    QVector<SearchTerm> out;
    // Cleared first, so an empty result with no error means there was nothing to search.
    if (error)
        error->clear();
    const FieldType type = column.fieldType();
    switch (column.searchKind()) {
    case SearchKind::None:
    // These kinds produce no terms.
    case SearchKind::Auto:
        break;
    case SearchKind::Text: {
        const QString t = input.text.trimmed();
        if (t.isEmpty())
            break;
        out << make(
            column, QStringLiteral("Like ") + t, column.field, Op::ContainsIgnoreCase, {data::text(t.toStdString())});
        break;
    }
    case SearchKind::Lookup: {
        if (input.code.isEmpty() || !column.lookupSource)
            break;
        const LookupSource& l = *column.lookupSource;
        // The lookup may filter on a field of its own; Prefix gives StartsWith, EqualIgnoreCase
        // gives EqualsIgnoreCase, and anything else gives Eq.
        const QString field = l.conditionField.isEmpty() ? column.field : l.conditionField;
        const Op op = l.match == LookupSource::Match::Prefix  ? Op::StartsWith
            : l.match == LookupSource::Match::EqualIgnoreCase ? Op::EqualsIgnoreCase
                                                              : Op::Eq;
        // The name is only shown; the condition always compares the code.
        const QString shown = input.name.isEmpty() ? input.code : input.name;
        out << make(column, (op == Op::StartsWith ? QStringLiteral("Like ") : QStringLiteral("= ")) + shown, field, op,
            {data::text(input.code.toStdString())});
        break;
    }
    case SearchKind::DateRange: {
        if (!input.from.isValid() || !input.to.isValid())
            break;
        // A reversed range sets the error and yields no terms.
        if (input.from > input.to) {
            if (error)
                *error = texts::gloRs(QStringLiteral("BeginDateMoreThanEnd"));
            break;
        }
        // The day after the last one bounds the range: a date-time on the
        // last day is inside it.
        data::Value lo = toDataDate(input.from);
        // If "to" is the 31st, hi is the 1st of the next month and the comparison below is strict.
        data::Value hi = toDataDate(input.to.addDays(1));
        // DateTime fields compare against midnight of the same two days.
        if (type == FieldType::DateTime) {
            lo = data::DateTime{toDataDate(input.from), 0};
            hi = data::DateTime{toDataDate(input.to.addDays(1)), 0};
        }
        const QString f = input.from.toString(QStringLiteral("yyyy-MM-dd"));
        const QString t = input.to.toString(QStringLiteral("yyyy-MM-dd"));
        out << make(column, QStringLiteral(">=") + f, column.field, Op::Ge, {lo});
        // Shown as "<=" the last day, but compared with "<" the day after, which gives the same
        // rows.
        out << make(column, QStringLiteral("<=") + t, column.field, Op::Lt, {hi});
        break;
    }
    case SearchKind::Number: {
        const QString typed = input.text.trimmed();
        if (typed.isEmpty())
            break;
        // AtLeast maps to Ge and AtMost to Le; any other choice means equality.
        const Op op = input.compare == SearchInput::Compare::AtLeast ? Op::Ge
            : input.compare == SearchInput::Compare::AtMost          ? Op::Le
                                                                     : Op::Eq;
        const QString sign = op == Op::Ge ? QStringLiteral(">= ")
            : op == Op::Le                ? QStringLiteral("<= ")
                                          : QStringLiteral("= ");
        // Time columns and punch-time fields take a clock time instead of a number.
        if (type == FieldType::Time || isPunchTimeField(column.field)) {
            // Punch times are texts "hh:mm": compared as texts.
            const QString t = normalizeClockTime(typed);
            if (t.isEmpty()) {
                if (error)
                    *error = texts::gloRs(QStringLiteral("EnterClockTime"));
                break;
            }
            out << make(column, sign + t, column.field, op, {data::text(t.toStdString())});
            break;
        }
        double d = 0;
        if (!parseSearchNumber(typed, &d)) {
            if (error)
                *error = texts::gloRs(QStringLiteral("InputNumberAwoke"));
            break;
        }
        data::Value v = d;
        // Whole values below 9e15 are sent as integers: "5.0" becomes 5, while "5.5" stays a
        // double.
        if (d == std::floor(d) && std::fabs(d) < 9e15)
            v = static_cast<int64_t>(d);
        // On a text column "05" stays "05" and is not turned into 5.
        if (type == FieldType::Text) {
            // A number held as text compares as the text typed.
            v = data::text(typed.toStdString());
        }
        out << make(column, sign + typed, column.field, op, {v});
        break;
    }
    case SearchKind::YesNo: {
        // The Yes/No word is only for display.
        const QString word = texts::gloRs(input.yes ? QStringLiteral("Yes") : QStringLiteral("No"));
        // Boolean fields compare a bool; other fields compare "True" or "False" ignoring case.
        if (type == FieldType::Boolean)
            out << make(column, QStringLiteral("= ") + word, column.field, Op::Eq, {data::Value(input.yes)});
        else
            out << make(column, QStringLiteral("= ") + word, column.field, Op::EqualsIgnoreCase,
                {data::text(input.yes ? "True" : "False")});
        break;
    }
    }
    return out;
}

bool conditionMatches(
    const data::Condition& condition, const std::function<QString(const QString& field, bool* isNull)>& valueOf)
{
    for (const data::Condition::Term& t : condition.terms()) {
        QString field = QString::fromStdString(t.column);
        // Drops a one-letter alias prefix: "e.Name" becomes "Name".
        if (field.size() > 2 && field.at(1) == QLatin1Char('.'))
            field = field.mid(2);
        bool null = false;
        const QString v = valueOf(field, &null);
        auto arg = [&](size_t i) {
            // A missing value index reads as an empty string.
            return i < t.values.size() ? QString::fromStdString(data::valueToText(t.values[i])) : QString();
        };
        auto numeric = [&](size_t i) {
            return i < t.values.size()
                && (std::holds_alternative<int64_t>(t.values[i]) || std::holds_alternative<double>(t.values[i]));
        };
        // -1, 0, 1 like the database's comparison of the field with value i.
        auto compare = [&](size_t i) {
            double a = 0, b = 0;
            // Numbers compare as numbers only when the term's value is numeric and both texts
            // parse. Then "10" against 9 gives 1, while as texts "10" against "9" gives -1.
            if (numeric(i) && parseSearchNumber(v, &a) && parseSearchNumber(arg(i), &b))
                return a < b ? -1 : a > b ? 1 : 0;
            const int c = v.compare(arg(i));
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        };
        // A null value fails every operator except IsNull.
        bool ok = false;
        switch (t.op) {
        case Op::IsNull:
            ok = null;
            break;
        case Op::IsNotNull:
            ok = !null;
            break;
        case Op::Eq:
            ok = !null && compare(0) == 0;
            break;
        case Op::Ne:
            ok = !null && compare(0) != 0;
            break;
        case Op::Lt:
            ok = !null && compare(0) < 0;
            break;
        case Op::Le:
            ok = !null && compare(0) <= 0;
            break;
        case Op::Gt:
            ok = !null && compare(0) > 0;
            break;
        case Op::Ge:
            ok = !null && compare(0) >= 0;
            break;
        case Op::Between:
            // Between includes both ends.
            ok = !null && compare(0) >= 0 && compare(1) <= 0;
            break;
        case Op::StartsWith:
            ok = !null && v.startsWith(arg(0));
            break;
        case Op::Contains:
            ok = !null && v.contains(arg(0));
            break;
        case Op::ContainsIgnoreCase:
            ok = !null && v.contains(arg(0), Qt::CaseInsensitive);
            break;
        case Op::EqualsIgnoreCase:
            ok = !null && v.compare(arg(0), Qt::CaseInsensitive) == 0;
            break;
        case Op::Like: {
            // '%' any text, '_' one character, '!' escapes the next one.
            QString re;
            const QString p = arg(0);
            // "10!%%" becomes the literal "10%" followed by anything. A "!" in last place stays a
            // literal "!".
            for (int i = 0; i < p.size(); ++i) {
                const QChar ch = p.at(i);
                if (ch == QLatin1Char('!') && i + 1 < p.size())
                    re += QRegularExpression::escape(QString(p.at(++i)));
                else if (ch == QLatin1Char('%'))
                    re += QStringLiteral(".*");
                else if (ch == QLatin1Char('_'))
                    re += QLatin1Char('.');
                else
                    re += QRegularExpression::escape(QString(ch));
            }
            // The whole value must match, ignoring case.
            ok = !null
                && QRegularExpression(QRegularExpression::anchoredPattern(re),
                    QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption)
                       .match(v)
                       .hasMatch();
            break;
        }
        case Op::In:
            // True when any listed value compares equal; an empty list never matches.
            for (size_t i = 0; i < t.values.size() && !ok; ++i)
                ok = !null && compare(i) == 0;
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

data::Condition conditionOf(const QVector<SearchTerm>& terms)
{
    data::Condition c;
    // Display texts are dropped; terms keep their order.
    for (const SearchTerm& t : terms)
        c.add(t.term.column, t.term.op, t.term.values);
    return c;
}

} // namespace horalog::ui
