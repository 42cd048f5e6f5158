#pragma once
// The conditions of the search window, apart from the window: what the
// operator chose for a column becomes terms of a data::Condition (a known
// column, an operator and bound values), never SQL text.
//
//   text        the field contains the text, whatever its letter case
//               (wildcards and quotes are plain characters)
//   lookup      the field holds the chosen code: equal, by prefix (a
//               department and the ones below it) or ignoring case (leave types)
//   date range  on or after the first day and before the day after the last,
//               so the last day counts whole
//   number      "等于" =, "大于" >=, "小于" <=; clock-time fields compare as text
//   yes/no      a boolean field is true/false; a text field holds "True"/"False"
//
// An empty input adds no condition. A number box that holds no number is
// refused with a message.

#include "ui/base/listcolumn.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <functional>

namespace horalog::ui {

// What the operator chose for one column.
struct SearchInput {
    enum class Compare { Equal, AtLeast, AtMost };
    QString text; // text; number (as typed)
    QString code; // lookup: the chosen row's code, empty when none
    QString name; // lookup: the chosen row's shown name
    QDate from, to; // date range, both included
    Compare compare = Compare::Equal; // number
    bool yes = true; // yes/no
};

// One entry of the condition list: the column's title, what the list shows
// ("Like 张", ">= 8", "= 是") and the term it adds.
struct SearchTerm {
    QString title;
    QString display;
    data::Condition::Term term;
};

// The terms one input gives for a column: none for an empty input, two for a
// date range. `error` receives the message of an input that cannot be used
// (not a number, a range that ends before it begins); no terms then.
QVector<SearchTerm> searchTerms(const ListColumn& column, const SearchInput& input, QString* error);

// The condition of a list of terms, joined by AND.
data::Condition conditionOf(const QVector<SearchTerm>& terms);

// Whether a row held in memory (a log file's records) meets a condition, as
// the database would decide it: `valueOf` answers a field's text and whether
// it is empty (null). Numbers compare as numbers, everything else as text
// (ISO dates and times sort as text).
bool conditionMatches(
    const data::Condition& condition, const std::function<QString(const QString& field, bool* isNull)>& valueOf);

// A typed number ("8", "-1.5"); false when it is none.
bool parseSearchNumber(const QString& text, double* value);
// A typed clock time "8:05" or "08:05" as "08:05"; empty when it is none.
QString normalizeClockTime(const QString& text);

} // namespace horalog::ui
