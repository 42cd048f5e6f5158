/*
 * Works out each list column's type, search kind and alignment, and builds the lookups that coded
 * columns use. A column left as Auto takes its type from a name-keyed table, which is built once
 * from the base schema plus the columns the upgrade adds; its Auto search kind and alignment then
 * follow from that type. The lookup builders fill a LookupSource with the statement, argument,
 * code, name and tested field. splitCaption divides two-level titles for the caption accessors.
 */
#include "ui/base/listcolumn.h"

#include "data/schema.h"
#include "texts/language.h"

#include <QHash>

namespace horalog::ui {

namespace {

// Both text kinds map to Text. So does any value the switch does not name, because control falls
// through to the final return.
FieldType fromColumnType(data::ColumnType t)
{
    switch (t) {
    case data::ColumnType::Integer:
        return FieldType::Integer;
    case data::ColumnType::Float:
        return FieldType::Float;
    case data::ColumnType::Boolean:
        return FieldType::Boolean;
    case data::ColumnType::Date:
        return FieldType::Date;
    case data::ColumnType::DateTime:
        return FieldType::DateTime;
    case data::ColumnType::Text:
    case data::ColumnType::LongText:
        break;
    }
    return FieldType::Text;
}

// The table is built on the first call and shared afterwards. Keys are upper-cased field names.
// Where two base tables share a column name, the first table's type is kept because later
// duplicates are skipped. The upgrade's columns are inserted without that check, so they replace
// any type the schema gave.
const QHash<QString, FieldType>& schemaTypes()
{
    static const QHash<QString, FieldType> types = [] {
        QHash<QString, FieldType> t;
        for (const data::TableDef& table : data::baseTables())
            for (const data::ColumnDef& c : table.columns) {
                const QString name = QString::fromStdString(c.name).toUpper();
                if (!t.contains(name))
                    t.insert(name, fromColumnType(c.type));
            }
        // Columns the upgrade adds.
        for (const char* f : {"DAYYCQ", "DAYCQR"})
            t.insert(QString::fromLatin1(f), FieldType::Float);
        for (const char* f : {"COMTYP", "DEFIJS", "DEFIFX", "RULEA1", "WEENTD"})
            t.insert(QString::fromLatin1(f), FieldType::Integer);
        for (const char* f : {"FLAG", "RULCZC", "RULREC", "ISWITHMACNO"})
            t.insert(QString::fromLatin1(f), FieldType::Boolean);
        t.insert(QStringLiteral("HOLEND"), FieldType::Date);
        return t;
    }();
    return types;
}

} // namespace

LookupSource departmentLookup()
{
    LookupSource s;
    s.statement = data::Stmt::Departments;
    s.argument = QStringLiteral("Nil");
    s.codeField = QStringLiteral("DEPTID");
    s.displayField = QStringLiteral("DEPNAM");
    s.conditionField = QStringLiteral("EMPDEP");
    s.match = LookupSource::Match::Prefix;
    return s;
}

LookupSource shiftLookup()
{
    LookupSource s;
    s.statement = data::Stmt::ShiftPickList;
    s.argument = QStringLiteral("Nil");
    s.codeField = QStringLiteral("CLASID");
    s.displayField = QStringLiteral("CLANAM");
    s.conditionField = QStringLiteral("EMPCLA");
    return s;
}

LookupSource salaryTypeLookup()
{
    LookupSource s;
    s.statement = data::Stmt::BaseCodesOfFamily;
    s.argument = QStringLiteral("SALA");
    s.codeField = QStringLiteral("BASEID");
    s.displayField = QStringLiteral("BASCHS");
    s.conditionField = QStringLiteral("EMPSAL");
    return s;
}

LookupSource baseCodeLookup(const QString& family, const QString& field)
{
    // Starts from the salary lookup to reuse its statement and BASEID/BASCHS fields. Only the
    // family, the tested field and showName differ, so the grid shows the family's name instead of
    // the stored code.
    LookupSource s = salaryTypeLookup();
    s.argument = family;
    s.conditionField = field;
    s.showName = true;
    return s;
}

LookupSource leaveTypeLookup()
{
    LookupSource s;
    s.statement = data::Stmt::LeaveTypePickList;
    s.argument = QStringLiteral("LEAV");
    s.codeField = QStringLiteral("BASEID");
    s.displayField = QStringLiteral("BASCHS");
    s.conditionField = QStringLiteral("LEATYP");
    s.match = LookupSource::Match::EqualIgnoreCase;
    return s;
}

// The title comes from the language texts rather than from the caller. Forcing Text and
// SearchKind::None keeps the tick column out of the schema lookup and out of the search window.
ListColumn ListColumn::mark(const QString& fieldName, int pixels)
{
    ListColumn c(fieldName, texts::gloRs(QStringLiteral("TickColumn")), pixels);
    c.isMark = true;
    c.type = FieldType::Text;
    c.search = SearchKind::None;
    c.alignment = Qt::AlignCenter;
    return c;
}

FieldType ListColumn::fieldType() const
{
    // Auto is resolved on every call through the schema table. ofType() fixes the type instead.
    return type == FieldType::Auto ? schemaFieldType(field) : type;
}

SearchKind ListColumn::searchKind() const
{
    // An explicit kind wins even over isMark, and that includes the Lookup set by lookup(). Only
    // Auto is derived.
    if (search != SearchKind::Auto)
        return search;
    if (isMark)
        return SearchKind::None;
    switch (fieldType()) {
    case FieldType::Integer:
    case FieldType::Float:
    // Punch-time fields are offered number conditions even though they hold text.
    case FieldType::Time:
        return SearchKind::Number;
    case FieldType::Date:
    case FieldType::DateTime:
        return SearchKind::DateRange;
    case FieldType::Boolean:
        return SearchKind::YesNo;
    default:
        return SearchKind::Text;
    }
}

bool ListColumn::isNumeric() const
{
    const FieldType t = fieldType();
    return t == FieldType::Integer || t == FieldType::Float;
}

Qt::Alignment ListColumn::effectiveAlignment() const
{
    // An empty Qt::Alignment converts to false, so any explicit flag set by align() or mark()
    // takes precedence.
    if (alignment)
        return alignment;
    if (isNumeric())
        return Qt::AlignRight | Qt::AlignVCenter;
    if (fieldType() == FieldType::Boolean)
        return Qt::AlignCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The caption is split on each call. For "Work|Days" the upper part is "Work"; a title without a
// bar has an empty upper part.
QString ListColumn::upperCaption() const
{
    QString u, l;
    splitCaption(caption, &u, &l);
    return u;
}

QString ListColumn::lowerCaption() const
{
    QString u, l;
    splitCaption(caption, &u, &l);
    return l;
}

FieldType schemaFieldType(const QString& field)
{
    // Punch times are checked first, so they resolve to Time whatever the schema table holds for
    // them. The name is trimmed and upper-cased before the lookup, so " daywor" finds the same
    // entry as "DAYWOR".
    if (isPunchTimeField(field))
        return FieldType::Time;
    return schemaTypes().value(field.trimmed().toUpper(), FieldType::Text);
}

bool isPunchTimeField(const QString& field)
{
    const QString f = field.trimmed().toUpper();
    // A MULT name must be exactly six characters with a number from 1 to 18. "MULT01" and "MULT18"
    // pass; "MULT00" and "MULT19" fail. The fifth character must itself be a digit.
    if (f.size() == 6 && f.startsWith(QLatin1String("MULT"))) {
        bool ok = false;
        const int n = f.mid(4).toInt(&ok);
        return ok && n >= 1 && n <= 18 && f.at(4).isDigit();
    }
    static const QStringList times = {QStringLiteral("DAYIN1"), QStringLiteral("DAYOU1"), QStringLiteral("DAYIN2"),
        QStringLiteral("DAYOU2"), QStringLiteral("DAYIN3"), QStringLiteral("DAYOU3"), QStringLiteral("ONETIM")};
    return times.contains(f);
}

void splitCaption(const QString& caption, QString* upper, QString* lower)
{
    // Only the first bar splits the title: "A|B|C" gives upper "A" and lower "B|C". With no bar,
    // the whole caption becomes the lower part and the upper part is cleared.
    const int bar = caption.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        *upper = QString();
        *lower = caption;
        return;
    }
    *upper = caption.left(bar);
    *lower = caption.mid(bar + 1);
}

} // namespace horalog::ui
