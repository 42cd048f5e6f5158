/*
 * Imports employees from a sheet that has already been read. The import fields come from the
 * stored field map of the "Employee" import, are paired with sheet columns automatically or from
 * an option text, and the pairing is checked. Importer resolves the map to column indexes and a
 * column order before the transaction opens. Inside a transaction over DEPT and EMPLOYEE it loads
 * existing department names, work numbers and enrol numbers, checks each sheet row against them,
 * and appends the accepted rows only at the end. A bad row adds a log line and is skipped. A
 * refused department, a cancel from the progress callback or a database error throws, and the
 * result then reports nothing stored. The log is written once the outcome is known.
 */
#include "personnel/employeeimport.h"

#include "data/departmenttables.h"
#include "data/employeetables.h"
#include "data/importtables.h"
#include "data/qtdate.h"
#include "data/statements.h"
#include "personnel/departments.h"
#include "settings/filelog.h"
#include "texts/language.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>

namespace horalog::personnel {

namespace {

// Captions and messages are looked up by text key, so they follow the operator's language.
QString tr(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// The fields the import offers, by catalogue number; the first four are the
// ones every row must carry.
constexpr std::array<int, 17> kOfferedNumbers = {1, 2, 3, 4, 5, 8, 9, 10, 12, 14, 17, 18, 19, 20, 26, 27, 28};
// Each of these four is read directly by importRow and passed over in its loop over the other
// mapped fields.
const QStringList kMandatory
    = {QStringLiteral("EMPLID"), QStringLiteral("EMPCAR"), QStringLiteral("EMPNAM"), QStringLiteral("EMPDEP")};

// Trimming and case folding make " EmplID" and "emplid" equal; column, field and caption
// comparisons in this file all go through it.
QString folded(const QString& s)
{
    return s.trimmed().toCaseFolded();
}

// A person's key in a set: blanks around it and letter case do not count.
QString key(const QString& s)
{
    return folded(s);
}

// Raised inside the transaction to stop the import and take everything back.
struct ImportStopped {
    // This text becomes the result's error and its only log line.
    QString message;
    // Set only when the progress callback asks to stop.
    bool cancelled = false;
};

// The entry date of a cell: a date cell as it is; a text as year, month and
// day separated by "-" or "/" (a time after it is ignored). nullopt when the
// cell says no such thing.
std::optional<QDate> entryDate(const sheetreader::Cell& cell)
{
    using Kind = sheetreader::Cell::Kind;
    // A date cell holding an invalid date gives nullopt; it is not parsed as text.
    if (cell.kind == Kind::Date || cell.kind == Kind::DateTime)
        return cell.date.isValid() ? std::optional<QDate>(cell.date) : std::nullopt;
    if (cell.kind != Kind::Text)
        return std::nullopt;
    // The back-reference \2 requires the same separator twice, so mixing "-" and "/" fails. Month
    // and day may have one or two digits, and an optional time after a space or "T" is ignored.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{4})([-/])(\d{1,2})\2(\d{1,2})(?:[ T]\d{1,2}:\d{2}(?::\d{2})?)?\s*$)"));
    const auto m = re.match(cell.string);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern accepts any one- or two-digit month and day, such as month 13; QDate rejects
    // impossible ones, which then give nullopt.
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QString rowSuffix(int row)
{
    // Every skip line ends with this suffix, which names the sheet row number.
    return QStringLiteral(",行号为") + QString::number(row);
}

} // namespace

QString fieldCaption(const QString& field)
{
    // A field without a caption in the text resources shows its own name.
    const QString caption = texts::resources()->TextByName(field);
    return caption.isEmpty() ? field : caption;
}

std::vector<ImportField> importFields(data::Connection& db)
{
    std::vector<ImportField> out;
    data::StoredStatements statements(db);
    auto st = statements.open(data::Stmt::ImportFieldMap, {data::text("Employee")});
    const int cNumber = st->requireColumn("FIENUM");
    const int cName = st->requireColumn("FIENAM");
    const int cTitle = st->requireColumn("FIECHS");
    while (st->next()) {
        const int number = static_cast<int>(st->toInt(cNumber));
        // Entries whose number is not in kOfferedNumbers are dropped, and the rest are sorted by
        // number at the end, whatever order the query returned them in.
        if (std::find(kOfferedNumbers.begin(), kOfferedNumbers.end(), number) == kOfferedNumbers.end())
            continue;
        ImportField f;
        f.number = number;
        // Trimmed and upper-cased, so the names compare equal to kMandatory and the other
        // upper-case names used later.
        f.field = fromStd(st->text(cName)).trimmed().toUpper();
        f.caption = fieldCaption(f.field);
        f.title = fromStd(st->text(cTitle)).trimmed();
        // Numbers 1 to 4 are the four fields every row must carry.
        f.mandatory = number <= 4;
        out.push_back(f);
    }
    std::sort(out.begin(), out.end(), [](const ImportField& a, const ImportField& b) { return a.number < b.number; });
    return out;
}

ImportMap automaticMap(const std::vector<ImportField>& fields, const QStringList& columns)
{
    // A blank title matches no column, not even a blank one.
    auto find = [&](const QString& title) -> QString {
        for (const QString& c : columns)
            if (!title.trimmed().isEmpty() && folded(c) == folded(title))
                return c;
        return {};
    };
    // chosen is indexed like fields. The first pass tries captions only, so captions claim their
    // columns before field names or stored titles compete for them.
    std::vector<QString> chosen(fields.size());
    QSet<QString> taken;
    for (size_t i = 0; i < fields.size(); ++i) {
        chosen[i] = find(fields[i].caption);
        if (!chosen[i].isEmpty())
            taken.insert(folded(chosen[i]));
    }
    // A sheet titled in another language than the operator's, or with the
    // field names themselves, still finds its columns.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!chosen[i].isEmpty())
            continue;
        // The field name is tried before the stored title, and a column that an earlier field has
        // already claimed is passed over in this pass.
        for (const QString& title : {fields[i].field, fields[i].title}) {
            const QString c = find(title);
            if (!c.isEmpty() && !taken.contains(folded(c))) {
                chosen[i] = c;
                taken.insert(folded(c));
                break;
            }
        }
    }
    ImportMap map;
    // Mandatory fields stay in the map even without a column, so checkMap reports them as missing;
    // optional fields appear only when a column was found.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].mandatory || !chosen[i].isEmpty())
            map.push_back({fields[i].field, chosen[i]});
    return map;
}

QString checkMap(const std::vector<ImportField>& fields, const ImportMap& map, const QStringList& columns)
{
    auto missing = [](const QString& caption) { return tr("SetExcelColumnOf").arg(caption); };
    for (const ImportField& f : fields) {
        if (!f.mandatory)
            continue;
        // Only the first problem found is reported: a mandatory field that is absent or mapped to
        // a blank column.
        const auto it = std::find_if(map.begin(), map.end(), [&](const FieldMapping& m) { return m.field == f.field; });
        if (it == map.end() || it->column.trimmed().isEmpty())
            return missing(f.caption);
    }
    for (const FieldMapping& m : map) {
        if (m.column.trimmed().isEmpty())
            return missing(fieldCaption(m.field));
        // The column must still exist in the sheet, compared trimmed and case-folded, as in
        // automaticMap.
        if (std::none_of(
                columns.begin(), columns.end(), [&](const QString& c) { return folded(c) == folded(m.column); }))
            return missing(fieldCaption(m.field));
    }
    return {};
}

QString applyMapOption(
    const std::vector<ImportField>& fields, const QStringList& columns, const QString& option, ImportMap& map)
{
    // The option reads "field=column,field=column", where field may be a field name or its
    // caption. The first bad part stops processing, and changes made by earlier parts stay in map.
    for (const QString& part : option.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        // eq <= 0 covers both a part with no "=" and a part with nothing before it.
        if (eq <= 0)
            return tr("ImportMapSyntax").arg(part);
        const QString name = part.left(eq).trimmed();
        const QString column = part.mid(eq + 1).trimmed();
        const auto field = std::find_if(fields.begin(), fields.end(),
            [&](const ImportField& f) { return folded(f.field) == folded(name) || folded(f.caption) == folded(name); });
        if (field == fields.end())
            return tr("ImportUnknownField").arg(name);
        auto it = std::find_if(map.begin(), map.end(), [&](const FieldMapping& m) { return m.field == field->field; });
        // An empty column removes an optional field's mapping; for a mandatory field it is
        // refused.
        if (column.isEmpty()) {
            if (field->mandatory)
                return tr("MandatoryImportField").arg(field->caption);
            if (it != map.end())
                map.erase(it);
            continue;
        }
        const auto c = std::find_if(
            columns.begin(), columns.end(), [&](const QString& t) { return folded(t) == folded(column); });
        if (c == columns.end())
            return tr("ImportUnknownColumn").arg(column);
        // The sheet's own spelling of the column is stored rather than the option's, so the later
        // column lookup in resolve finds it.
        if (it != map.end())
            it->column = *c;
        else
            map.push_back({field->field, *c});
    }
    return {};
}

QString ImportResult::summary() const
{
    // A failed import is summarised by its error alone; the skipped count is added only when rows
    // were skipped.
    if (!ok)
        return error;
    QString s = tr("ImportStoredCount").arg(stored);
    if (skipped > 0)
        s += QStringLiteral(", ") + tr("ImportSkippedCount").arg(skipped);
    return s;
}

QStringList templateFields()
{
    // The department appears as DEPNAM because importRow takes department names and looks up or
    // creates their codes.
    return {QStringLiteral("EMPLID"), QStringLiteral("EMPCAR"), QStringLiteral("EMPNAM"), QStringLiteral("DEPNAM"),
        QStringLiteral("EMPENT"), QStringLiteral("EMPSEX"), QStringLiteral("EMPJOB"), QStringLiteral("EMPIDC"),
        QStringLiteral("EMPPLA"), QStringLiteral("EMPNAT"), QStringLiteral("EMPEDU"), QStringLiteral("EMPPOS"),
        QStringLiteral("EMPTEL"), QStringLiteral("EMPMOB"), QStringLiteral("EMPADD")};
}

namespace {

// The import's run inside its transaction.
class Importer {
public:
    Importer(data::Connection& db, const sheetreader::Sheet& sheet, const ImportOptions& options, ImportResult& result)
        : m_db(db)
        , m_sheet(sheet)
        , m_options(options)
        , m_result(result)
    {
    }

    // Column index of each mapped field; ImportStopped when the map is not
    // usable.
    void resolve(const ImportMap& map)
    {
        for (const FieldMapping& m : map) {
            // A blank column or a column the sheet does not have gives c < 0, and the import stops
            // naming that field.
            const int c = m.column.trimmed().isEmpty() ? -1 : m_sheet.columnIndex(m.column);
            if (c < 0)
                throw ImportStopped{tr("SetExcelColumnOf").arg(fieldCaption(m.field))};
            // Only EMPLOYEE columns are accepted, plus EMPDEP, whose name importRow turns into a
            // code.
            if (!data::isEmployeeColumn(m.field.toStdString()) && m.field != QLatin1String("EMPDEP"))
                throw ImportStopped{tr("ImportUnknownField").arg(m.field)};
            m_columns.insert(m.field, c);
        }
        // This runs before the transaction opens, so a map lacking any of the four stops the
        // import before any database read.
        for (const QString& f : kMandatory)
            if (!m_columns.contains(f))
                throw ImportStopped{tr("SetExcelColumnOf").arg(fieldCaption(f))};
        // Stored in this order: the four keys, the defaults, then the other
        // mapped fields.
        m_order = kMandatory;
        // The defaults get columns even when unmapped because importRow always sets them; a mapped
        // field already in the order keeps its earlier place.
        for (const char* f : {"EMPATT", "EMPENT", "EMPCLA", "EMPRES"})
            m_order << QString::fromLatin1(f);
        for (const FieldMapping& m : map)
            if (!m_order.contains(m.field))
                m_order << m.field;
    }

    void run()
    {
        // These sets are loaded once inside the transaction and grown as rows are accepted, so
        // duplicates within the sheet are caught as well as existing ones.
        for (const auto& d : data::departmentRows(m_db))
            m_departments.insert(key(fromStd(d.DEPNAM)), fromStd(d.DEPTID).trimmed());
        for (const auto& w : data::allEmployeeWorkNumbers(m_db))
            m_workNumbers.insert(key(fromStd(w)));
        // Numbers held since the period begin are normalised like the sheet's; one that does not
        // normalise is kept as trimmed text.
        for (const auto& e : data::enrolNumbersHeldSince(m_db, m_options.period.begin)) {
            const auto n = normaliseEnrolNumber(fromStd(e));
            m_enrolNumbers.insert(n ? *n : fromStd(e).trimmed());
        }

        const int total = static_cast<int>(m_sheet.rows.size());
        for (int i = 0; i < total; ++i) {
            importRow(m_sheet.rows[i]);
            // Progress is reported after each row. A false return throws, so no row is appended
            // and any department created so far is not committed.
            if (m_options.progress && !m_options.progress(i + 1, total))
                throw ImportStopped{tr("ImportCancelled"), true};
        }

        std::vector<std::string> columns;
        for (const QString& f : m_order)
            columns.push_back(f.toStdString());
        // Rows are appended only after every row was checked, with columns in m_order, the same
        // order in which importRow builds each Values.
        data::EmployeeAppender appender(m_db, columns);
        for (const auto& row : m_rows)
            appender.add(row);
        appender.finish();
    }

private:
    QString cellText(const sheetreader::Row& row, const QString& field) const
    {
        // An unmapped field reads as empty text.
        const int c = m_columns.value(field, -1);
        return c < 0 ? QString() : row.cell(c).text().trimmed();
    }

    void skip(const QString& line)
    {
        m_result.log << line;
        ++m_result.skipped;
    }

    // A text too long for its column: the row is skipped.
    bool fits(const QString& field, const QString& value, int row)
    {
        const int width = data::employeeTextWidth(field.toStdString());
        // A width of zero or less sets no limit.
        if (width <= 0 || value.size() <= width)
            return true;
        // The log shows at most 40 characters of the value.
        skip(QStringLiteral("EXCEL表中%1为%2,超过%3个字符").arg(fieldCaption(field), value.left(40)).arg(width)
            + rowSuffix(row));
        return false;
    }

    void importRow(const sheetreader::Row& row)
    {
        const int n = row.number;
        const QString id = cellText(row, QStringLiteral("EMPLID"));
        const QString enrolText = cellText(row, QStringLiteral("EMPCAR"));
        const QString name = cellText(row, QStringLiteral("EMPNAM"));
        const QString department = cellText(row, QStringLiteral("EMPDEP"));
        // The four mandatory cells are checked first; any empty one skips the row.
        if (id.isEmpty() || enrolText.isEmpty() || name.isEmpty() || department.isEmpty())
            return skip(QStringLiteral("EXCEL表中工号、登记号码、姓名或部门为空,行号为") + QString::number(n));
        // Work numbers are compared by key, so "a01" duplicates an existing "A01".
        if (m_workNumbers.contains(key(id)))
            return skip(QStringLiteral("EXCEL表中工号为") + id + QStringLiteral("已重复") + rowSuffix(n));
        const auto enrol = normaliseEnrolNumber(enrolText);
        if (!enrol)
            return skip(QStringLiteral("EXCEL表中登记号码为") + enrolText + QStringLiteral("不是有效的登记号码")
                + rowSuffix(n));
        if (m_enrolNumbers.contains(*enrol))
            return skip(QStringLiteral("EXCEL表中登记号码为") + enrolText + QStringLiteral("已重复") + rowSuffix(n));
        // Length checks come before any department work, so a row skipped here creates no
        // department.
        if (!fits(QStringLiteral("EMPLID"), id, n) || !fits(QStringLiteral("EMPNAM"), name, n))
            return;
        if (department.size() > kMaxDepartmentNameLength) {
            return skip(
                QStringLiteral("EXCEL表中部门为%1,超过%2个字符").arg(department.left(40)).arg(kMaxDepartmentNameLength)
                + rowSuffix(n));
        }

        QHash<QString, data::Value> values;
        values.insert(QStringLiteral("EMPLID"), data::text(id.toStdString()));
        values.insert(QStringLiteral("EMPCAR"), data::text(enrol->toStdString()));
        values.insert(QStringLiteral("EMPNAM"), data::text(name.toStdString()));
        QStringList notes; // logged only when the row is stored
        // Values are gathered in a hash, so the order of this loop does not affect the stored row,
        // which is built in m_order. The first field that fails skips the whole row.
        for (auto it = m_columns.begin(); it != m_columns.end(); ++it) {
            const QString& field = it.key();
            if (kMandatory.contains(field))
                continue;
            const sheetreader::Cell& cell = row.cell(it.value());
            const QString text = cell.text().trimmed();
            // An empty entry-date cell gives today. An unreadable one also gives today, plus a
            // note that is logged only if the row is stored.
            if (field == QLatin1String("EMPENT")) {
                QDate d = m_options.today;
                if (!text.isEmpty()) {
                    if (const auto e = entryDate(cell))
                        d = *e;
                    else
                        notes << QStringLiteral("入职日期不合法,系统自动设为当前日期,行号为") + QString::number(n);
                }
                values.insert(field, data::toDate(d));
                continue;
            }
            // An empty optional cell is stored as null.
            if (text.isEmpty()) {
                values.insert(field, data::Null{});
                continue;
            }
            QString stored = text;
            if (field == QLatin1String("EMPSPA")) {
                const auto card = normaliseCardNumber(text);
                if (!card)
                    return skip(
                        QStringLiteral("EXCEL表中%1为%2不是有效的卡号").arg(fieldCaption(field), text) + rowSuffix(n));
                stored = *card;
            } else if (isCodedField(field)) {
                const QString code = codeOf(field, text);
                if (code.isEmpty())
                    return skip(
                        QStringLiteral("EXCEL表中%1为%2,没有对应的代码").arg(fieldCaption(field), text) + rowSuffix(n));
                stored = code;
            }
            if (!fits(field, stored, n))
                return;
            values.insert(field, data::text(stored.toStdString()));
        }

        // The department last: a row skipped for another reason creates none.
        QString code = m_departments.value(key(department));
        if (code.isEmpty()) {
            // A department name that is not yet known is created inside the transaction. A refusal
            // stops the whole import, not just this row.
            const DepartmentResult created = FindOrCreateDepartment(m_db, department);
            if (!created)
                throw ImportStopped{tr("ImportDeptRefused").arg(department, created.error)};
            code = fromStd(created.code);
            m_departments.insert(key(department), code);
            ++m_result.departmentsCreated;
            m_result.log << QStringLiteral("因未设此部门名称：") + department + QStringLiteral(",部门表自动新增一个!");
        }
        values.insert(QStringLiteral("EMPDEP"), data::text(code.toStdString()));

        // What a new employee gets where the sheet says nothing.
        values.insert(QStringLiteral("EMPATT"), data::text(kDefaultRule));
        // Only an unmapped EMPENT is still missing here; a mapped one was set in the loop.
        if (!values.contains(QStringLiteral("EMPENT")))
            values.insert(QStringLiteral("EMPENT"), data::toDate(m_options.today));
        values.insert(QStringLiteral("EMPCLA"),
            m_options.defaults.defaultClass ? data::text(kDefaultShift) : data::Value(data::Null{}));
        values.insert(QStringLiteral("EMPRES"),
            m_options.defaults.defaultRest ? data::text(kDefaultRest) : data::Value(data::Null{}));

        data::Values out;
        out.reserve(m_order.size());
        // Fields this row did not set are stored as null.
        for (const QString& f : m_order)
            out.push_back(values.value(f, data::Null{}));
        m_rows.push_back(std::move(out));
        // The numbers are added only when the row is accepted, so a skipped row does not block a
        // later row carrying the same numbers.
        m_workNumbers.insert(key(id));
        m_enrolNumbers.insert(*enrol);
        m_result.log << notes;
        ++m_result.stored;
    }

    // The code of a name of a coded field, asked once per name.
    QString codeOf(const QString& field, const QString& name)
    {
        // The cache key joins the field and the folded name with a newline. A name without a code
        // is cached as empty, so the database is asked only once per name.
        const QString k = field + QLatin1Char('\n') + key(name);
        const auto it = m_codes.constFind(k);
        if (it != m_codes.constEnd())
            return *it;
        const auto code = codeForName(m_db, field, name);
        m_codes.insert(k, code ? *code : QString());
        return code ? *code : QString();
    }

    data::Connection& m_db;
    const sheetreader::Sheet& m_sheet;
    const ImportOptions& m_options;
    ImportResult& m_result;
    QHash<QString, int> m_columns; // field -> sheet column
    QStringList m_order; // stored columns
    QHash<QString, QString> m_departments; // name key -> code
    QSet<QString> m_workNumbers; // keys
    QSet<QString> m_enrolNumbers; // eight digits
    QHash<QString, QString> m_codes;
    std::vector<data::Values> m_rows;
};

void writeLog(const QStringList& lines)
{
    auto log = settings::logger();
    // Every line goes to the logger under the import log type.
    const QString type = QString::fromUtf16(kImportLogType);
    for (const QString& line : lines)
        log->WriteLog(type, line);
}

} // namespace

ImportResult importEmployees(
    data::Connection& db, const sheetreader::Sheet& sheet, const ImportMap& map, const ImportOptions& options)
{
    ImportResult result;
    // An empty sheet returns its error before any transaction or log write.
    if (sheet.rows.isEmpty()) {
        result.error = tr("NoEmployeeToImport");
        return result;
    }
    try {
        Importer importer(db, sheet, options, result);
        // resolve runs before the transaction, so a bad map never opens one.
        importer.resolve(map);
        // The transaction claims DEPT and EMPLOYEE for writing.
        data::Transaction tx(db, data::WriteClaim{{"DEPT", "EMPLOYEE"}, {}});
        importer.run();
        result.log << QStringLiteral("本次成功导入%1人事记录").arg(result.stored)
                + (result.skipped ? QStringLiteral(",跳过%1行").arg(result.skipped) : QString());
        // ok and the log are set only after commit returns; if commit throws, the handlers below
        // reset the result.
        tx.commit();
        result.ok = true;
        writeLog(result.log);
        return result;
    } catch (const ImportStopped& e) {
        result.error = e.message;
        result.cancelled = e.cancelled;
    } catch (const data::DbError& e) {
        // Database failures and other exceptions get the same message, carrying the exception's
        // text.
        result.error = tr("ImportFailedNothingSaved").arg(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        result.error = tr("ImportFailedNothingSaved").arg(QString::fromUtf8(e.what()));
    }
    // Nothing of the run was stored: what the rows said is not logged, only
    // why the import stopped.
    result.ok = false;
    // The counts are reset because the transaction was not committed; rows counted as stored or
    // departments counted as created are not in the database.
    result.stored = 0;
    result.skipped = 0;
    result.departmentsCreated = 0;
    result.log = QStringList{result.error};
    writeLog(result.log);
    return result;
}

} // namespace horalog::personnel
