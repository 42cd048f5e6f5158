/*
 * Describes the delivered tables as a list of TableDef values and turns that list into CREATE
 * TABLE and CREATE INDEX statements through the connection's Dialect. makeBaseTables builds the
 * list, and baseTables keeps a single copy of it. createBaseSchema, isKnownTable and isKnownColumn
 * all read that copy, and the column check adds the names that only the upgrade brings. The
 * remaining routines are upgrade steps that add, widen or retype one column through SQL the
 * Dialect supplies.
 */
#include "schema.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace horalog::data {

namespace {

using CT = ColumnType;

// Short ColumnDef builders that keep the table list readable: T is text of width w (0 for
// unlimited), ID is the identity integer, and the others set only the type.
ColumnDef T(std::string n, int w = 0)
{
    return {std::move(n), CT::Text, w, false};
}
ColumnDef I(std::string n)
{
    return {std::move(n), CT::Integer, 0, false};
}
ColumnDef ID(std::string n)
{
    return {std::move(n), CT::Integer, 0, true};
}
ColumnDef F(std::string n)
{
    return {std::move(n), CT::Float, 0, false};
}
ColumnDef B(std::string n)
{
    return {std::move(n), CT::Boolean, 0, false};
}
ColumnDef D(std::string n)
{
    return {std::move(n), CT::Date, 0, false};
}
ColumnDef DT(std::string n)
{
    return {std::move(n), CT::DateTime, 0, false};
}
ColumnDef L(std::string n)
{
    return {std::move(n), CT::LongText, 0, false};
}
ColumnDef BIN(std::string n)
{
    return {std::move(n), CT::Binary, 0, false};
}

// ASCII upper-casing. The unsigned char cast keeps toupper defined for bytes above 127. Every name
// comparison below goes through this, so the comparisons ignore case.
std::string upper(std::string_view s)
{
    std::string out(s);
    for (auto& ch : out)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Each entry is {name, columns, primary key, indexes, unique indexes}. Tables with an identity
// column (USERS, EMPLOYEE, SECTION, LEAVE, ONETIM) have an empty primary key.
std::vector<TableDef> makeBaseTables()
{
    std::vector<TableDef> t;
    // {{"USENAM"}} is the fourth field, so USENAM gets a plain index, not a unique one.
    t.push_back({"USERS", {ID("USERID"), T("USENAM", 20), T("USEPAS", 200), T("USEPOW", 400)}, {}, {{"USENAM"}}});
    t.push_back({"PERIOD", {T("PERMON", 6), D("PERBEG"), D("PEREND")}, {"PERMON"}, {}});
    t.push_back({"COMPANY", {T("COMNAM", 100)}, {}, {}});
    t.push_back({"DEPT", {T("DEPTID", 12), T("DEPNAM", 50), T("DEPFIL", 100)}, {"DEPTID"}, {}});
    t.push_back({"EMPLOYEE",
        {ID("EMPNTD"), T("EMPLID", 20), T("EMPCAR", 8), T("EMPSPA", 10), T("EMPNAM", 30), T("EMPDEP", 12),
            T("EMPSEX", 2), D("EMPBIR"), T("EMPAGE", 3), T("EMPNAT", 20), T("EMPPLA", 20), T("EMPEDU", 20),
            T("EMPIDC", 20), T("EMPMAR", 2), T("EMPTEL", 30), T("EMPMOB", 30), T("EMPADD", 100), T("EMPJOB", 20),
            T("EMPPOS", 20), D("EMPENT"), D("EMPLEA"), D("EMPHIR"), D("EMPEFF"), D("EMPEXP"), T("EMPPRO", 20),
            T("EMPQUA", 5), T("EMPROO", 20), T("EMPBED", 20), T("EMPSAL", 2), T("EMPATT", 3), T("EMPCLA", 3),
            T("EMPRES", 20), T("EMPSTA", 1), T("EMPREM", 200), T("EMPPHO", 100), T("EMPHIS", 20)},
        {}, {{"EMPLID"}, {"EMPCAR"}, {"EMPDEP"}}});
    // TABLE and KEY are SQL words used as column names; every name reaches SQL through
    // Dialect::ident.
    t.push_back({"Table", {T("TABLE", 10), T("KEY", 2), T("DATA", 50)}, {"TABLE", "KEY"}, {}});
    t.push_back(
        {"BASE", {T("BASTYP", 1), T("BASMOD", 10), T("BASEID", 10), T("BASCHS", 50), T("BASCHT", 50), T("BASENG", 50)},
            {}, {{"BASMOD", "BASEID"}}});
    // CLATIM takes kClatimWidth, so new databases start with the wide column.
    t.push_back({"CLASS", {T("CLASID", 3), T("CLANAM", 30), I("CLAPSJ"), T("CLATIM", kClatimWidth)}, {"CLASID"}, {}});
    t.push_back({"SECTION",
        {ID("SECNTD"), T("SECTID", 3), T("SECCLA", 3), T("SECTYP", 2), T("SECOND", 5), T("SECOFF", 5), T("SECBEG", 5),
            T("SECEND", 5), T("SECRES", 4), B("SECTIN"), B("SECOUT"), B("SECLAT"), B("SECLEA"), B("SECABS")},
        {}, {{"SECCLA", "SECTID"}}});
    t.push_back({"RULE",
        {T("RULEID", 3), T("RULNAM", 20), I("RULREP"), I("RULPSJ"), I("RULYCJ"), I("RULLA1"), I("RULLV1"), B("RULRE2"),
            B("RULREA"), I("RULRVA"), I("RULLA2"), I("RULLV2"), I("RULLA3"), I("RULLV3"), I("RULLA4"), I("RULLV4"),
            I("RULLV5"), I("RULPJC"), I("RULPJV"), F("RULPRA"), F("RULRRA"), F("RULHRA"), F("RULYRA"), F("RULLRA"),
            F("RULKRA")},
        {"RULEID"}, {}});
    t.push_back({"DEFINE",
        {T("DEFNAM", 10), T("DEFCHS", 30), T("DEFCHT", 30), T("DEFENG", 50), T("DEFUNI", 1), I("DEFTE1"), I("DEFTE2"),
            I("DEFVA1"), I("DEFVA2"), I("DEFVA3"), F("DEFTE3"), F("DEFVAL"), F("DEFMIN"), T("DEFMET", 1)},
        {"DEFNAM"}, {}});
    t.push_back({"HOLIDAY", {D("HOLDAT"), T("HOLMEM", 50)}, {}, {{"HOLDAT"}}});
    t.push_back({"LEAVE",
        {ID("LEANTD"), T("LEAEMP", 20), DT("LEABEG"), DT("LEAEND"), T("LEATYP", 4), T("LEASTA", 1), I("LEAMEM")}, {},
        {{"LEAEMP", "LEABEG"}}});
    t.push_back({"MEMO", {I("MEMNTD"), T("MEMTXT", 200), T("MEMTIM", 20), T("MEMUSE", 20)}, {"MEMNTD"}, {}});
    {
        TableDef shift{"SHIFT", {T("SHIEMP", 20), T("SHIMON", 6)}, {"SHIMON", "SHIEMP"}, {}};
        // Day columns are zero-padded to keep six characters: d=7 gives SHID07 and d=12 gives
        // SHID12, through SHID31.
        for (int d = 1; d <= 31; ++d)
            shift.columns.push_back(T((d < 10 ? "SHID0" : "SHID") + std::to_string(d), 32));
        shift.columns.push_back(T("SHISTA", 1));
        t.push_back(shift);
    }
    // A device punch is stored once: the same employee, day, time and device
    // again is the same punch collected twice. Hand-entered punches carry no
    // device and are never refused.
    t.push_back({"ONETIM",
        {ID("ONENTD"), T("ONEEMP", 20), D("ONEDAT"), T("ONETIM", 5), T("ONESTA", 1), I("ONEDEV"), I("ONEMEM")}, {},
        {{"ONEDAT"}}, {{"ONEEMP", "ONEDAT", "ONETIM", "ONEDEV"}}});
    {
        TableDef mul{"MULTIM", {T("MULEMP", 20), D("MULDAT")}, {"MULEMP", "MULDAT"}, {{"MULDAT"}}};
        // Eighteen punch slots MULT01 to MULT18, each a 12-character text.
        for (int n = 1; n <= 18; ++n)
            mul.columns.push_back(T((n < 10 ? "MULT0" : "MULT") + std::to_string(n), 12));
        t.push_back(mul);
    }
    {
        // A day's cell of the month punch card holds all that day's punches.
        TableDef oneday{"ONEDAY", {T("ONEEMP", 20)}, {}, {{"ONEEMP"}}};
        // D01 to D31 are long text, with no width, because a cell holds a whole day's punches.
        for (int d = 1; d <= 31; ++d)
            oneday.columns.push_back(L((d < 10 ? "D0" : "D") + std::to_string(d)));
        t.push_back(oneday);
    }
    {
        TableDef day{"DAYREP", {T("DAYEMP", 20), D("DAYDAT"), T("DAYMON", 6), T("DAYCLA", 32)}, {"DAYEMP", "DAYDAT"},
            {{"DAYDAT"}}};
        // Three in/out pairs of 12-character text come first, then the float totals, DAYC01 to
        // DAYC15 and the trailing mixed columns, in this order.
        for (const char* c : {"DAYIN1", "DAYOU1", "DAYIN2", "DAYOU2", "DAYIN3", "DAYOU3"})
            day.columns.push_back(T(c, 12));
        for (const char* c : {"DAYWOR", "DAYLAT", "DAYLTI", "DAYEAR", "DAYETI", "DAYABS", "DAYRES", "DAYCOM", "DAYOVE",
                 "DAYHOL", "DAYYCJ"})
            day.columns.push_back(F(c));
        for (int n = 1; n <= 15; ++n)
            day.columns.push_back(F((n < 10 ? "DAYC0" : "DAYC") + std::to_string(n)));
        day.columns.push_back(F("DAYLBJ"));
        day.columns.push_back(F("DAYKYJ"));
        day.columns.push_back(I("DAYATI"));
        day.columns.push_back(I("DAYLEK"));
        day.columns.push_back(T("DAYWCT", 20));
        day.columns.push_back(I("DAYWCL"));
        t.push_back(day);
    }
    // MONREP is delivered with only its two key-like columns and no key or index.
    t.push_back({"MONREP", {T("MONEMP", 20), T("MONMON", 6)}, {}, {}});
    t.push_back({"DEVICE",
        {I("DEVIID"), T("DEVNAM", 50), T("DEVCOM", 3), T("DEVTYP", 20), I("DEVPK2"), I("DEVPAS"), T("DEVIIP", 60),
            I("DEVBAU"), T("DEVLOC", 100), D("DEVBEG"), D("DEVEND")},
        {"DEVIID"}, {}});
    t.push_back({"Finger",
        {I("EnrollNumber"), I("EMachineNumber"), I("FingerNumber"), I("Privilige"), I("Password"), BIN("FPdata")}, {},
        {{"EnrollNumber", "FingerNumber"}}});
    t.push_back({"sql", {I("SQLNUM"), L("SQLSEN")}, {"SQLNUM"}, {}});
    t.push_back(
        {"ExcelFields", {I("FIEEXC"), I("FIENUM"), T("FIENAM", 20), T("FIECHS", 30)}, {}, {{"FIEEXC", "FIENUM"}}});
    t.push_back({"ExcelTable", {I("EXCNUM"), T("EXCNAM", 30)}, {"EXCNUM"}, {}});
    return t;
}

// Names that only the upgrade brings.
const std::set<std::string>& upgradeNames()
{
    // The names are upper case because isKnownColumn compares upper-cased names. The set holds
    // table names as well as column names, so the column check also accepts WEEKSHIFT and the
    // like.
    static const std::set<std::string> names{"WEEKSHIFT", "WEENTD", "WEEEMP", "WEEMON", "WEETUE", "WEEWED", "WEETHU",
        "WEEFRI", "WEESAT", "WEESUN", "VERRECORD", "VER", "ONLINE", "FLAG", "ONEFLG", "COMTYP", "RULCZC", "RULREC",
        "HOLEND", "DEFIJS", "DEFIFX", "DAYYCQ", "DAYCQR", "RULEA1", "ISWITHMACNO", "UPGRADEFIX", "FIXNAM"};
    return names;
}

// Joins identifiers with a comma and no space, each passed through ident; {"SECCLA","SECTID"}
// becomes the two identifiers separated by one comma.
std::string nameList(const Dialect& d, const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        out += i ? "," : "";
        out += d.ident(names[i]);
    }
    return out;
}

// Checking first makes a repeated upgrade step do nothing instead of failing on a duplicate
// column.
void addColumn(Connection& c, std::string_view table, std::string_view column, ColumnType type, int width)
{
    if (c.columnExists(table, column))
        return;
    const Dialect& d = c.dialect();
    c.exec("ALTER TABLE " + d.ident(table) + " ADD COLUMN " + d.ident(column) + " " + d.columnType(type, width, false));
}

} // namespace

const std::vector<TableDef>& baseTables()
{
    // A function-local static is built on the first call only, with thread-safe initialisation,
    // and shared afterwards.
    static const std::vector<TableDef> tables = makeBaseTables();
    return tables;
}

bool isKnownTable(std::string_view name)
{
    const std::string u = upper(name);
    // These upgrade-created tables and DRPREM are accepted by name here; upgradeNames is used only
    // by the column check.
    if (u == "WEEKSHIFT" || u == "VERRECORD" || u == "UPGRADEFIX" || u == "DRPREM")
        return true;
    // The comparison ignores case: "table", "Table" and "TABLE" all match the base table Table.
    for (const auto& t : baseTables())
        if (upper(t.name) == u)
            return true;
    return false;
}

bool isKnownColumn(std::string_view name)
{
    // The set is filled once: upgrade names, then every base column upper-cased, then the computed
    // names.
    static const std::set<std::string> columns = [] {
        std::set<std::string> s = upgradeNames();
        for (const auto& t : baseTables())
            for (const auto& c : t.columns)
                s.insert(upper(c.name));
        // Columns that statements compute and callers filter on.
        s.insert("DEPNAM");
        s.insert("DAYWEK");
        s.insert("MULWEK");
        return s;
    }();
    return columns.count(upper(name)) > 0;
}

// A table that already exists is skipped whole, so a missing index or column on an existing table
// is not added here.
void createBaseSchema(Connection& c)
{
    const Dialect& d = c.dialect();
    for (const auto& t : baseTables()) {
        if (c.tableExists(t.name))
            continue;
        // For PERIOD this gives CREATE TABLE PERIOD (PERMON …, PERBEG …, PEREND …, PRIMARY KEY
        // (PERMON)), with the Dialect's identifiers and types.
        std::string sql = "CREATE TABLE " + d.ident(t.name) + " (";
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const auto& col = t.columns[i];
            sql += (i ? ", " : "") + d.ident(col.name) + " " + d.columnType(col.type, col.width, col.identity);
        }
        if (!t.primaryKey.empty())
            sql += ", PRIMARY KEY (" + nameList(d, t.primaryKey) + ")";
        sql += ")";
        c.exec(sql);
        // Index names count per table: plain indexes first, then unique ones. ONETIM gets
        // ix_onetim_1 on ONEDAT and ix_onetim_2 as its unique key. Reordering the lists in
        // makeBaseTables changes these names.
        int n = 0;
        auto index = [&](const std::vector<std::string>& cols, bool unique) {
            std::string name = "ix_" + t.name + "_" + std::to_string(++n);
            for (auto& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // The index name is lower-cased and not passed through ident. IF NOT EXISTS lets a
            // rerun after a half-finished creation go through.
            c.exec(std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + "IF NOT EXISTS " + name + " ON "
                + d.ident(t.name) + " (" + nameList(d, cols) + ")");
        };
        for (const auto& idx : t.indexes)
            index(idx, false);
        for (const auto& idx : t.uniqueIndexes)
            index(idx, true);
    }
}

// The first element is the table name; each later element is one column. Parts missing from a
// field are padded with empty strings, so atoi reads them as 0 and identity as false. For example,
// "CODE,3,0,10" gives a text column of width 10. No key is created. An unknown type throws before
// any SQL runs.
void CreateTableFromList(Connection& c, const std::vector<std::string>& fieldList)
{
    if (fieldList.empty())
        throw DbError("empty field list");
    const Dialect& d = c.dialect();
    const std::string& table = fieldList.front();
    std::string clauses;
    for (size_t i = 1; i < fieldList.size(); ++i) {
        std::vector<std::string> parts;
        std::stringstream ss(fieldList[i]);
        std::string part;
        while (std::getline(ss, part, ','))
            parts.push_back(part);
        while (parts.size() < 5)
            parts.emplace_back();
        const std::string& name = parts[0];
        const int type = std::atoi(parts[1].c_str());
        const bool identity = parts[2] == "1";
        const int width = std::atoi(parts[3].c_str());
        ColumnType ct = CT::Text;
        switch (type) {
        case 1:
            ct = CT::Integer;
            break;
        case 2:
            ct = CT::Float;
            break;
        case 3:
            ct = CT::Text;
            break;
        case 4:
            ct = CT::Boolean;
            break;
        case 5:
            ct = CT::Date;
            break;
        default:
            throw DbError("unknown column type in field list: " + fieldList[i]);
        }
        if (!clauses.empty())
            clauses += ", ";
        // Identity is honoured only for integer columns; "X,2,1,0" gives a plain float.
        clauses += d.ident(name) + " " + d.columnType(ct, width, identity && ct == CT::Integer);
    }
    c.exec("CREATE TABLE " + d.ident(table) + " (" + clauses + ")");
}

void AddTextColumn(Connection& c, std::string_view table, std::string_view column, int width)
{
    addColumn(c, table, column, CT::Text, width);
}
// The column must be tested here, not only in addColumn, so that the backfill below runs only when
// the column was just added and a rerun keeps values already changed.
void AddBooleanColumn(Connection& c, std::string_view table, std::string_view column)
{
    if (c.columnExists(table, column))
        return;
    addColumn(c, table, column, CT::Boolean, 0);
    // New rule switches start with the value that keeps the old behaviour.
    if (upper(column) == "RULCZC")
        c.exec("UPDATE " + c.dialect().ident("RULE") + " SET RULCZC=TRUE");
    else if (upper(column) == "RULREC")
        c.exec("UPDATE " + c.dialect().ident("RULE") + " SET RULREC=FALSE");
}
void AddIntegerColumn(Connection& c, std::string_view table, std::string_view column)
{
    addColumn(c, table, column, CT::Integer, 0);
}
void AddFloatColumn(Connection& c, std::string_view table, std::string_view column)
{
    addColumn(c, table, column, CT::Float, 0);
}
void AddDateColumn(Connection& c, std::string_view table, std::string_view column)
{
    addColumn(c, table, column, CT::Date, 0);
}

// An empty string from the Dialect means it has no statement to run for this column.
void WidenTextColumn(Connection& c, std::string_view table, std::string_view column, int width)
{
    const std::string sql = c.dialect().widenColumn(table, column, width);
    if (!sql.empty())
        c.exec(sql);
}

// A missing column is left alone; no column is created.
void MakeBinaryColumn(Connection& c, std::string_view table, std::string_view column)
{
    if (c.columnExists(table, column))
        c.exec(c.dialect().textToBinaryColumn(table, column));
}

} // namespace horalog::data
