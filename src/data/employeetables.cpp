/*
 * Maps the EMPLOYEE record between column -> text maps and bound SQL, and checks work and enrol
 * numbers against a period's population. It also builds the editors' key/name lists and the code
 * lists of tables Table and BASE, and changes one column for many employees. A period's population
 * is the rows entered before endBound and not left before begin (EMPLEA null or on or after
 * begin). Column names are checked through requireColumn before they are concatenated into SQL.
 * fieldValue and cellText turn empty text into null and null back into empty text.
 */
#include "employeetables.h"

#include <algorithm>
#include <set>

namespace horalog::data {

namespace {

// Table order after EMPNTD; employeeByNtd reads entry i of this list from result column i + 1.
const std::vector<std::string> kColumns = {"EMPLID", "EMPCAR", "EMPSPA", "EMPNAM", "EMPDEP", "EMPSEX", "EMPBIR",
    "EMPAGE", "EMPNAT", "EMPPLA", "EMPEDU", "EMPIDC", "EMPMAR", "EMPTEL", "EMPMOB", "EMPADD", "EMPJOB", "EMPPOS",
    "EMPENT", "EMPLEA", "EMPHIR", "EMPEFF", "EMPEXP", "EMPPRO", "EMPQUA", "EMPROO", "EMPBED", "EMPSAL", "EMPATT",
    "EMPCLA", "EMPRES", "EMPSTA", "EMPREM", "EMPPHO", "EMPHIS"};

const std::set<std::string> kDateColumns = {"EMPBIR", "EMPENT", "EMPLEA", "EMPHIR", "EMPEFF", "EMPEXP"};

void requireColumn(const std::string& column)
{
    if (!isEmployeeColumn(column))
        throw DbError("unknown employee column: " + column);
}

// A field's text as the database takes it: dates as dates, empty as null.
Value fieldValue(const std::string& column, const std::string& textValue)
{
    // An empty text is stored as null in every column, dates included. A date column keeps only
    // its first 10 characters, so a "YYYY-MM-DD hh:mm" text keeps just its day. An unparseable or
    // invalid date throws instead of being stored.
    if (textValue.empty())
        return Null{};
    if (kDateColumns.count(column)) {
        auto d = Date::parse(textValue.substr(0, 10));
        if (!d || !d->valid())
            throw DbError("not a date in " + column + ": " + textValue);
        return *d;
    }
    return text(textValue);
}

std::string cellText(const Statement& st, int column)
{
    if (st.isNull(column))
        return {};
    std::string s = st.text(column);
    return s;
}

std::string trimmed(std::string s)
{
    // Strips spaces, tabs, CR and LF from both ends; an all-blank text becomes empty.
    const auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

KeyNames keyNames(Connection& db, const std::string& sql)
{
    KeyNames out;
    // The SQL goes through translate so bracketed names take the dialect's form. Keys are trimmed;
    // names are kept as stored.
    auto st = db.query(db.dialect().translate(sql));
    while (st->next())
        out.emplace_back(trimmed(cellText(*st, 0)), cellText(*st, 1));
    return out;
}

} // namespace

const std::vector<std::string>& employeeColumns()
{
    return kColumns;
}

bool isEmployeeColumn(const std::string& column)
{
    return std::find(kColumns.begin(), kColumns.end(), column) != kColumns.end();
}

bool isEmployeeDateColumn(const std::string& column)
{
    return kDateColumns.count(column) > 0;
}

std::optional<EmployeeRow> employeeByNtd(Connection& db, int64_t ntd)
{
    std::string sql = "SELECT EMPNTD";
    for (const auto& c : kColumns)
        sql += "," + c;
    sql += " FROM EMPLOYEE WHERE EMPNTD=?";
    auto st = db.query(sql, {integer(ntd)});
    if (!st->next())
        return std::nullopt;
    EmployeeRow row;
    row.ntd = st->toInt(0);
    for (size_t i = 0; i < kColumns.size(); ++i) {
        const int c = static_cast<int>(i) + 1;
        std::string v = cellText(*st, c);
        if (kDateColumns.count(kColumns[i]) && v.size() > 10)
            v.resize(10); // a PostgreSQL timestamp or an old date-time text
        row.fields[kColumns[i]] = v;
    }
    return row;
}

int64_t insertEmployee(Connection& db, const EmployeeRow& row)
{
    std::string columns, marks;
    Values values;
    // std::map iterates by column name, so the columns come in alphabetical order, not table
    // order; marks and values follow the same order.
    for (const auto& [column, v] : row.fields) {
        requireColumn(column);
        columns += (columns.empty() ? "" : ",") + column;
        marks += marks.empty() ? "?" : ",?";
        values.push_back(fieldValue(column, v));
    }
    if (columns.empty())
        throw DbError("an employee row without fields");
    // RETURNING EMPNTD hands back the row number the database assigned to the new row.
    auto st = db.query("INSERT INTO EMPLOYEE (" + columns + ") VALUES (" + marks + ") RETURNING EMPNTD", values);
    if (!st->next())
        throw DbError("the new employee row has no EMPNTD", st->sql());
    return st->toInt(0);
}

bool updateEmployee(Connection& db, const EmployeeRow& row)
{
    std::string sets;
    Values values;
    for (const auto& [column, v] : row.fields) {
        requireColumn(column);
        sets += (sets.empty() ? "" : ",") + column + "=?";
        values.push_back(fieldValue(column, v));
    }
    // With no fields nothing is written, and the answer is whether the row exists.
    if (sets.empty())
        return employeeByNtd(db, row.ntd).has_value();
    values.push_back(integer(row.ntd));
    return db.execute("UPDATE EMPLOYEE SET " + sets + " WHERE EMPNTD=?", values) > 0;
}

bool deleteEmployee(Connection& db, int64_t ntd)
{
    return db.execute("DELETE FROM EMPLOYEE WHERE EMPNTD=?", {integer(ntd)}) > 0;
}

bool workNumberInPeriod(
    Connection& db, const std::string& workNumber, Date begin, Date endBound, std::optional<int64_t> except)
{
    // Without except, -1 is bound, which excludes only a row numbered -1.
    auto st = db.query("SELECT EMPNTD FROM EMPLOYEE WHERE EMPLID=? AND EMPNTD<>? AND EMPENT<? AND "
                       "(EMPLEA IS NULL OR EMPLEA>=?)",
        {text(workNumber), integer(except.value_or(-1)), endBound, begin});
    return st->next();
}

bool workNumberExistsIgnoringCase(Connection& db, const std::string& workNumber)
{
    auto st = db.query("SELECT EMPNTD FROM EMPLOYEE WHERE UPPER(EMPLID)=UPPER(?)", {text(workNumber)});
    return st->next();
}

bool enrolNumberHeld(Connection& db, const std::string& enrolNumber, Date periodBegin, std::optional<int64_t> except)
{
    // Unlike workNumberInPeriod there is no entry-date bound, so an employee entering after the
    // period start still holds the number.
    auto st = db.query("SELECT EMPNTD FROM EMPLOYEE WHERE EMPCAR=? AND EMPNTD<>? AND (EMPLEA IS NULL OR EMPLEA>=?)",
        {text(enrolNumber), integer(except.value_or(-1)), periodBegin});
    return st->next();
}

int64_t countPeriodEmployees(Connection& db, Date begin, Date endBound, const Condition& filter)
{
    // The LEFT JOIN keeps employees whose department matches no DEPT row, and it lets the filter
    // use DEPT columns.
    std::string sql = "SELECT COUNT(*) FROM EMPLOYEE A LEFT JOIN DEPT ON A.EMPDEP=DEPTID WHERE A.EMPENT<? AND "
                      "(A.EMPLEA IS NULL OR A.EMPLEA>=?)";
    // endBound comes before begin to match the placeholder order; render appends the filter's text
    // and values after them.
    Values values{endBound, begin};
    filter.render(db.dialect(), sql, values);
    auto st = db.query(sql, values);
    return st->next() ? st->toInt(0) : 0;
}

const std::vector<std::string>& employeeListingColumns()
{
    static const std::vector<std::string> columns
        = {"EMPLID", "EMPCAR", "EMPSPA", "EMPNAM", "EMPDEP", "DEPNAM", "EMPENT", "EMPLEA", "EMPCLA", "EMPATT"};
    return columns;
}

std::vector<std::vector<std::string>> employeeListing(
    Connection& db, std::optional<std::pair<Date, Date>> period, const std::string& departmentPrefix)
{
    std::string sql = "SELECT A.EMPLID,A.EMPCAR,A.EMPSPA,A.EMPNAM,A.EMPDEP,DEPNAM,A.EMPENT,A.EMPLEA,A.EMPCLA,A.EMPATT "
                      "FROM EMPLOYEE A LEFT JOIN DEPT ON A.EMPDEP=DEPTID WHERE 1=1";
    Values values;
    if (period) {
        sql += " AND A.EMPENT<? AND (A.EMPLEA IS NULL OR A.EMPLEA>=?)";
        // period is (begin, endBound); its second member is bound first to match the placeholders.
        values = {period->second, period->first};
    }
    Condition filter;
    if (!departmentPrefix.empty())
        filter.startsWith("A.EMPDEP", departmentPrefix);
    filter.render(db.dialect(), sql, values);
    // EMPNTD breaks ties between rows that share a work number, so their order is fixed.
    sql += " ORDER BY A.EMPLID,A.EMPNTD";
    std::vector<std::vector<std::string>> out;
    auto st = db.query(sql, values);
    while (st->next()) {
        std::vector<std::string> row;
        for (int c = 0; c < st->columnCount(); ++c) {
            std::string v = cellText(*st, c);
            // Columns 6 and 7 are EMPENT and EMPLEA (see employeeListingColumns); a longer value
            // is cut to the day.
            if ((c == 6 || c == 7) && v.size() > 10)
                v.resize(10);
            row.push_back(std::move(v));
        }
        out.push_back(std::move(row));
    }
    return out;
}

KeyNames departmentNames(Connection& db)
{
    return keyNames(db, "SELECT DEPTID,DEPNAM FROM DEPT ORDER BY DEPTID");
}

KeyNames shiftNames(Connection& db)
{
    // CLASS and RULE are bracketed so translate writes them in the form the dialect requires.
    return keyNames(db, "SELECT CLASID,CLANAM FROM [CLASS] ORDER BY CLASID");
}

KeyNames ruleNames(Connection& db)
{
    return keyNames(db, "SELECT RULEID,RULNAM FROM [RULE] ORDER BY RULEID");
}

std::string departmentFolder(Connection& db, const std::string& departmentId)
{
    auto st = db.query("SELECT DEPFIL FROM DEPT WHERE DEPTID=?", {text(departmentId)});
    // No such department answers empty, and so does a null DEPFIL through cellText.
    if (!st->next())
        return {};
    return trimmed(cellText(*st, 0));
}

std::vector<CodeListRow> codeListRows(Connection& db, const std::string& list)
{
    std::vector<CodeListRow> out;
    auto st = db.query(
        db.dialect().translate("SELECT [KEY],DATA FROM [Table] WHERE [TABLE]=? ORDER BY [KEY]"), {text(list)});
    while (st->next())
        out.push_back({trimmed(cellText(*st, 0)), cellText(*st, 1)});
    return out;
}

void replaceCodeListRows(Connection& db, const std::string& list, const std::vector<CodeListRow>& rows)
{
    // The delete and the inserts run under one transaction claiming Table; an empty rows leaves
    // the list with no rows.
    Transaction tx(db, WriteClaim{{"Table"}, {}});
    db.execute(db.dialect().translate("DELETE FROM [Table] WHERE [TABLE]=?"), {text(list)});
    auto insert = db.prepare(db.dialect().translate("INSERT INTO [Table] ([TABLE],[KEY],DATA) VALUES (?,?,?)"));
    for (const auto& r : rows) {
        insert->bindAll({text(list), text(r.key), text(r.data)});
        insert->execute();
    }
    tx.commit();
}

std::vector<BaseCodeRow> baseCodes(Connection& db, const std::string& family)
{
    std::vector<BaseCodeRow> out;
    auto st = db.query(
        db.dialect().translate("SELECT BASEID,BASCHS,BASCHT,BASENG FROM [BASE] WHERE BASMOD=? ORDER BY BASEID"),
        {text(family)});
    while (st->next())
        out.push_back({trimmed(cellText(*st, 0)), cellText(*st, 1), cellText(*st, 2), cellText(*st, 3)});
    return out;
}

int64_t setEmployeeColumn(Connection& db, const std::vector<std::string>& workNumbers, const std::string& column,
    const Value& value, Date begin, Date endBound)
{
    // The column is checked before it is concatenated into the UPDATE.
    requireColumn(column);
    Transaction tx(db, WriteClaim{{"EMPLOYEE"}, {}});
    // A work number may belong to someone who left long ago as well: only
    // the period's holder of it changes.
    auto st = db.prepare(
        "UPDATE EMPLOYEE SET " + column + "=? WHERE EMPLID=? AND EMPENT<? AND (EMPLEA IS NULL OR EMPLEA>=?)");
    int64_t changed = 0;
    for (const auto& w : workNumbers) {
        st->bindAll({value, text(w), endBound, begin});
        // One prepared statement is rebound for each work number; a work number with no holder in
        // the period adds 0.
        changed += st->execute();
    }
    tx.commit();
    return changed;
}

} // namespace horalog::data
