#pragma once
// What a list window says about each column of its grid, once: the field, the
// title, the width, whether it shows, what it holds, how the search window
// asks for it, where a lookup's codes and names come from, how its values are
// written and whether the footer sums it. Everything else (search, column
// chooser, export, print, sorting, marking, the footer) follows from it.
//
//   ListColumn::mark("LEASTA")                                   the tick column "选"
//   ListColumn("LEAEMP", "工号", 70)                              text, searched with LIKE
//   ListColumn("BASCHS", "请假类别", 80).lookup(leaveTypeLookup()) a drop-down of leave types
//   ListColumn("DAYDAT", "工作时间|日期", 80)                       a date range (from the schema)
//   ListColumn("DAYWOR", "统计结果|出勤", 60).format("0.00").sum()  a number with a footer sum
//
// The field type defaults to the column's type in the database schema (text
// for computed columns such as DAYWEK); the search kind defaults to the one
// that suits the type.

#include "data/statements.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace horalog::ui {

// What a field holds; decides storage, sorting, sums, display and export.
enum class FieldType {
    Auto, // the schema's type of the field, text when the schema does not know it
    Text,
    Integer,
    Float,
    Date,
    DateTime,
    Boolean,
    Time, // a clock time held as text "hh:mm" (punch times); compared as text
};

// How the search window asks for a condition on the column.
enum class SearchKind {
    Auto, // by field type: text, number, date range or yes/no
    Text, // a text box; the field contains the text
    Lookup, // a drop-down of codes and names; the field holds the chosen code
    DateRange, // two dates, both days included
    Number, // equal to, at least, at most
    YesNo, // yes or no (boolean fields, and texts holding "True"/"False")
    None, // not offered
};

// Where a lookup column's drop-down comes from and what its condition tests.
struct LookupSource {
    enum class Match {
        Equal, // conditionField = code
        Prefix, // conditionField starts with the code (a department and the ones below it)
        EqualIgnoreCase, // conditionField = code, whatever the letter case
    };
    data::Stmt statement = data::Stmt::Departments;
    QString argument; // the statement's one text argument ("Nil" when it takes none)
    QString codeField; // "DEPTID"
    QString displayField; // "DEPNAM"
    QString conditionField; // the field the condition tests; empty: the column's own field
    Match match = Match::Equal;
    // The column's field holds the code and the grid shows the code's name.
    bool showName = false;
};

// The lookups of the system's lists.
LookupSource departmentLookup(); // statement 1, DEPTID/DEPNAM, EMPDEP by prefix
LookupSource shiftLookup(); // statement 13, CLASID/CLANAM, EMPCLA
LookupSource salaryTypeLookup(); // statement 14 "SALA", BASEID/BASCHS, EMPSAL
LookupSource leaveTypeLookup(); // statement 36 "LEAV", BASEID/BASCHS, LEATYP ignoring case
// A coded field whose names are the BASE codes of one family ("SEX" for
// EMPSEX, "MARR" for EMPMAR): the grid shows the name, the search compares
// the code.
LookupSource baseCodeLookup(const QString& family, const QString& field);

struct ListColumn {
    QString field; // "EMPCAR"; the result column of the list's statement
    QString caption; // title; "upper|lower" for a two-level title
    int width = 80; // pixels
    bool visible = true;
    FieldType type = FieldType::Auto;
    SearchKind search = SearchKind::Auto;
    std::optional<LookupSource> lookupSource;
    // Display and export format: numbers "0", "0.00", "#,##0.00"; dates and
    // times "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss" ("nn" minutes). Empty: the
    // type's default.
    QString displayFormat;
    bool footerSum = false;
    bool isMark = false; // the tick column: one tick per row, kept in the view only
    Qt::Alignment alignment = {}; // empty: numbers right, everything else left
    QColor foreground; // invalid: the grid's own
    QColor background;

    ListColumn() = default;
    ListColumn(QString fieldName, QString title, int pixels = 80)
        : field(std::move(fieldName))
        , caption(std::move(title))
        , width(pixels)
    {
    }

    // The tick column "选" of a list (EMPSTA, SHISTA, LEASTA, ONEFLG).
    static ListColumn mark(const QString& fieldName, int pixels = 30);

    ListColumn& hidden()
    {
        visible = false;
        return *this;
    }
    ListColumn& ofType(FieldType t)
    {
        type = t;
        return *this;
    }
    ListColumn& searchAs(SearchKind k)
    {
        search = k;
        return *this;
    }
    ListColumn& lookup(LookupSource source)
    {
        lookupSource = std::move(source);
        search = SearchKind::Lookup;
        return *this;
    }
    ListColumn& format(QString f)
    {
        displayFormat = std::move(f);
        return *this;
    }
    ListColumn& sum()
    {
        footerSum = true;
        return *this;
    }
    ListColumn& align(Qt::Alignment a)
    {
        alignment = a;
        return *this;
    }
    ListColumn& colors(QColor text, QColor fill = {})
    {
        foreground = std::move(text);
        background = std::move(fill);
        return *this;
    }

    // The type after Auto is resolved.
    FieldType fieldType() const;
    // The search kind after Auto is resolved.
    SearchKind searchKind() const;
    Qt::Alignment effectiveAlignment() const;
    bool isNumeric() const;

    // The two parts of a two-level title; upper is empty for a plain title.
    QString upperCaption() const;
    QString lowerCaption() const;
};

// The schema's type of a field ("DAYWOR" Float, "EMPENT" Date, "SECTIN"
// Boolean, "MULT01" Time); Text for a field the schema does not know.
FieldType schemaFieldType(const QString& field);

// Whether a field holds clock times as text ("MULT01".."MULT18", "DAYIN1"..
// "DAYOU3", "ONETIM"), compared as text in number conditions.
bool isPunchTimeField(const QString& field);

// Splits "upper|lower" at its first "|".
void splitCaption(const QString& caption, QString* upper, QString* lower);

} // namespace horalog::ui
