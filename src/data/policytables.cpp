/*
 * Reads and writes the attendance policy tables through a Connection, turning result rows into
 * plain record structs and records back into ordered parameter lists. Readers open a stored
 * statement or build SQL around dialect-quoted table names, resolve column indexes once, then walk
 * rows with next(), mapping NULL, blank or absent columns to defaults through the small helpers
 * below. Changes that take more than one statement run inside a Transaction that is committed only
 * after the last statement. shiftUse pairs a broad LIKE prefilter with the exact slot test in
 * dayCodeHasShift. ScheduleWriter caches one prepared upsert for each distinct set of day columns
 * it writes.
 */
#include "policytables.h"

#include "data/statements.h"

#include <cstdio>

namespace horalog::data {

namespace {

// An empty optional is bound as SQL NULL; a present value is widened to int64_t.
Value optInt(const std::optional<int>& v)
{
    return v ? Value(int64_t(*v)) : Value(Null{});
}

Value optDouble(const std::optional<double>& v)
{
    return v ? Value(*v) : Value(Null{});
}

// An invalid Date is stored as NULL, which is the reverse of dateAt, where a NULL column reads
// back as Date().
Value optDate(Date d)
{
    return d.valid() ? Value(d) : Value(Null{});
}

// A negative column index counts as an absent column. Text made only of blanks, or empty text,
// also gives nullopt, so a "   " cell reads as unset rather than whatever toInt would make of it.
std::optional<int> intAt(const Statement& st, int column)
{
    if (column < 0 || st.isNull(column))
        return std::nullopt;
    const std::string t(st.textView(column));
    if (t.find_first_not_of(' ') == std::string::npos)
        return std::nullopt;
    return static_cast<int>(st.toInt(column));
}

std::string textAt(const Statement& st, int column)
{
    return column < 0 || st.isNull(column) ? std::string() : st.text(column);
}

// `otherwise` is the answer for an absent or NULL column; every caller in this file passes false.
bool boolAt(const Statement& st, int column, bool otherwise)
{
    return column < 0 || st.isNull(column) ? otherwise : st.toBool(column);
}

Date dateAt(const Statement& st, int column)
{
    return column < 0 || st.isNull(column) ? Date() : st.toDate(column);
}

// Strips only spaces, not tabs: "  A1 " becomes "A1", and an empty or all-blank string becomes "".
std::string trimmed(std::string s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// dayColumns[d] holds the index for day d+1. name and dep may be negative, and EMPNAM and DEPNAM
// then stay empty.
ScheduleRecord readSchedule(const Statement& st, const int dayColumns[31], int emp, int mon, int name, int dep)
{
    ScheduleRecord r;
    r.SHIEMP = textAt(st, emp);
    r.SHIMON = textAt(st, mon);
    for (int d = 0; d < 31; ++d)
        r.days[static_cast<size_t>(d)] = textAt(st, dayColumns[d]);
    r.EMPNAM = textAt(st, name);
    r.DEPNAM = textAt(st, dep);
    return r;
}

// The 31 day columns and SHIEMP/SHIMON go through requireColumn, while EMPNAM and DEPNAM go
// through columnIndex and may be missing from the result. All indexes are resolved once, before
// the row loop.
std::vector<ScheduleRecord> readSchedules(Statement& st)
{
    int cols[31];
    for (int d = 0; d < 31; ++d)
        cols[d] = st.requireColumn(scheduleDayColumn(d + 1));
    const int emp = st.requireColumn("SHIEMP"), mon = st.requireColumn("SHIMON");
    const int name = st.columnIndex("EMPNAM"), dep = st.columnIndex("DEPNAM");
    std::vector<ScheduleRecord> out;
    while (st.next())
        out.push_back(readSchedule(st, cols, emp, mon, name, dep));
    return out;
}

} // namespace

// %02d zero-pads the day, so 5 gives "SHID05" and 31 gives "SHID31". The 8-byte buffer fits the
// four letters, two digits and the terminator.
std::string scheduleDayColumn(int day)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "SHID%02d", day);
    return buf;
}

// ---- shifts and sections ---------------------------------------------------

std::vector<ShiftRecord> shiftRecords(Connection& db)
{
    StoredStatements s(db);
    auto st = s.open(Stmt::ShiftsForEdit);
    const int id = st->requireColumn("CLASID"), name = st->requireColumn("CLANAM"), cap = st->requireColumn("CLAPSJ"),
              tim = st->requireColumn("CLATIM");
    std::vector<ShiftRecord> rows;
    while (st->next())
        rows.push_back({textAt(*st, id), textAt(*st, name), intAt(*st, cap).value_or(1440), textAt(*st, tim)});
    return rows;
}

std::optional<ShiftRecord> shiftRecord(Connection& db, const std::string& clasid)
{
    // The explicit column list fixes the positions 0..3 that the reads below use. When no row
    // matches, the answer is nullopt.
    auto st = db.query(
        "SELECT CLASID,CLANAM,CLAPSJ,CLATIM FROM " + db.dialect().ident("CLASS") + " WHERE CLASID=?", {text(clasid)});
    if (!st->next())
        return std::nullopt;
    return ShiftRecord{textAt(*st, 0), textAt(*st, 1), intAt(*st, 2).value_or(1440), textAt(*st, 3)};
}

void insertShiftRecord(Connection& db, const ShiftRecord& row)
{
    db.execute("INSERT INTO " + db.dialect().ident("CLASS") + " (CLASID,CLANAM,CLAPSJ,CLATIM) VALUES (?,?,?,?)",
        {text(row.CLASID), text(row.CLANAM), integer(row.CLAPSJ), text(row.CLATIM)});
}

void updateShiftRecord(Connection& db, const ShiftRecord& row)
{
    db.execute("UPDATE " + db.dialect().ident("CLASS") + " SET CLANAM=?,CLAPSJ=? WHERE CLASID=?",
        {text(row.CLANAM), integer(row.CLAPSJ), text(row.CLASID)});
}

void setShiftTimeString(Connection& db, const std::string& clasid, const std::string& clatim)
{
    StoredStatements(db).execute(Stmt::SetShiftTimeString, {text(clatim), text(clasid)});
}

void deleteShiftRecord(Connection& db, const std::string& clasid)
{
    // Both deletes share one Transaction. Sections go first, then the shift row, and the commit
    // runs only if neither statement threw.
    Transaction t(db);
    StoredStatements(db).execute(Stmt::DeleteSectionsOfShift, {text(clasid)});
    db.execute("DELETE FROM " + db.dialect().ident("CLASS") + " WHERE CLASID=?", {text(clasid)});
    t.commit();
}

namespace {

std::vector<SectionRecord> readSections(Statement& st)
{
    // Every section column goes through requireColumn. SECNTD is read with toInt directly, not
    // intAt. A NULL flag reads as false, even though a new SectionRecord defaults its flags to
    // true.
    const int ntd = st.requireColumn("SECNTD"), tid = st.requireColumn("SECTID"), cla = st.requireColumn("SECCLA"),
              typ = st.requireColumn("SECTYP"), beg = st.requireColumn("SECBEG"), on = st.requireColumn("SECOND"),
              off = st.requireColumn("SECOFF"), end = st.requireColumn("SECEND"), res = st.requireColumn("SECRES"),
              tin = st.requireColumn("SECTIN"), out = st.requireColumn("SECOUT"), lat = st.requireColumn("SECLAT"),
              lea = st.requireColumn("SECLEA"), abs = st.requireColumn("SECABS");
    std::vector<SectionRecord> rows;
    while (st.next()) {
        SectionRecord r;
        r.SECNTD = st.toInt(ntd);
        r.SECTID = textAt(st, tid);
        r.SECCLA = textAt(st, cla);
        r.SECTYP = textAt(st, typ);
        r.SECBEG = textAt(st, beg);
        r.SECOND = textAt(st, on);
        r.SECOFF = textAt(st, off);
        r.SECEND = textAt(st, end);
        r.SECRES = textAt(st, res);
        r.SECTIN = boolAt(st, tin, false);
        r.SECOUT = boolAt(st, out, false);
        r.SECLAT = boolAt(st, lat, false);
        r.SECLEA = boolAt(st, lea, false);
        r.SECABS = boolAt(st, abs, false);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The value order must match the column list in the INSERT and the SET list in the UPDATE. SECNTD
// is left out, so the insert lets the database assign it and the update appends it for its WHERE.
Values sectionValues(const SectionRecord& r)
{
    return {text(r.SECTID), text(r.SECCLA), text(r.SECTYP), text(r.SECBEG), text(r.SECOND), text(r.SECOFF),
        text(r.SECEND), text(r.SECRES), Value(r.SECTIN), Value(r.SECOUT), Value(r.SECLAT), Value(r.SECLEA),
        Value(r.SECABS)};
}

} // namespace

std::vector<SectionRecord> sectionRecords(Connection& db, const std::string& clasid)
{
    StoredStatements s(db);
    auto st = s.open(Stmt::SectionsOfShift, {text(clasid)});
    return readSections(*st);
}

std::vector<SectionRecord> allSectionRecords(Connection& db)
{
    // SELECT * works here because readSections finds its columns by name, not by position.
    auto st = db.query("SELECT * FROM " + db.dialect().ident("SECTION") + " ORDER BY SECCLA,SECTID");
    return readSections(*st);
}

int64_t insertSectionRecord(Connection& db, const SectionRecord& row)
{
    // RETURNING SECNTD produces a single-column row; next() steps onto it and column 0 holds the
    // newly assigned key.
    auto st = db.query("INSERT INTO " + db.dialect().ident("SECTION")
            + " (SECTID,SECCLA,SECTYP,SECBEG,SECOND,SECOFF,SECEND,SECRES,SECTIN,SECOUT,SECLAT,SECLEA,SECABS) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?) RETURNING SECNTD",
        sectionValues(row));
    st->next();
    return st->toInt(0);
}

void updateSectionRecord(Connection& db, const SectionRecord& row)
{
    Values v = sectionValues(row);
    // SECNTD goes last so that it binds the WHERE placeholder that follows the thirteen SET
    // placeholders.
    v.push_back(integer(row.SECNTD));
    db.execute("UPDATE " + db.dialect().ident("SECTION")
            + " SET SECTID=?,SECCLA=?,SECTYP=?,SECBEG=?,SECOND=?,SECOFF=?,SECEND=?,SECRES=?,SECTIN=?,SECOUT=?,"
              "SECLAT=?,SECLEA=?,SECABS=? WHERE SECNTD=?",
        v);
}

void deleteSectionRecord(Connection& db, int64_t secntd)
{
    db.execute("DELETE FROM " + db.dialect().ident("SECTION") + " WHERE SECNTD=?", {integer(secntd)});
}

// For example, "  001002 " trims to "001002" with slots "001" and "002", so "002" matches.
// "010001" has slots "010" and "001", so "100" does not match even though the substring appears. A
// clasid that is not 3 characters long, or a blank code, answers false. A tail shorter than three
// characters is never compared, so "0010" checks only "001".
bool dayCodeHasShift(std::string_view dayCode, std::string_view clasid)
{
    // Slots are three characters from the start; blanks around the code are
    // not part of it.
    const auto b = dayCode.find_first_not_of(' ');
    if (b == std::string_view::npos || clasid.size() != 3)
        return false;
    // find_last_not_of cannot be npos here, because b already found a non-blank character.
    dayCode = dayCode.substr(b, dayCode.find_last_not_of(' ') - b + 1);
    for (size_t i = 0; i + 3 <= dayCode.size(); i += 3)
        if (dayCode.substr(i, 3) == clasid)
            return true;
    return false;
}

// Each list keeps the ORDER BY of its query, and every reported key is trimmed. If clasid contains
// LIKE wildcards, the prefilter only widens the set of candidates; dayCodeHasShift still decides
// which rows count.
ShiftUse shiftUse(Connection& db, const std::string& clasid)
{
    ShiftUse use;
    const Dialect& d = db.dialect();
    {
        auto st = db.query("SELECT EMPLID FROM EMPLOYEE WHERE EMPCLA=? ORDER BY EMPLID", {text(clasid)});
        while (st->next())
            use.employees.push_back(trimmed(st->text(0)));
    }
    // The LIKE finds the candidates; the slot comparison decides ("010001"
    // holds "001" but not "100").
    const std::string pattern = "%" + clasid + "%";
    {
        // Builds "SHID01 LIKE ? OR … SHID31 LIKE ?" and binds the same pattern 31 times.
        std::string sql = "SELECT * FROM " + d.ident("SHIFT") + " WHERE ";
        Values v;
        for (int day = 1; day <= 31; ++day) {
            sql += (day > 1 ? " OR " : "") + scheduleDayColumn(day) + " LIKE ?";
            v.push_back(text(pattern));
        }
        sql += " ORDER BY SHIMON,SHIEMP";
        auto st = db.query(sql, v);
        // A schedule row is reported once, at its first matching day, because the break skips its
        // remaining days.
        for (const auto& r : readSchedules(*st))
            for (const auto& code : r.days)
                if (dayCodeHasShift(code, clasid)) {
                    use.schedules.push_back(trimmed(r.SHIEMP) + " " + trimmed(r.SHIMON));
                    break;
                }
    }
    // When the WEEKSHIFT table is absent, `weekly` stays empty and no query runs.
    if (db.tableExists("WEEKSHIFT")) {
        const char* cols[] = {"WEEMON", "WEETUE", "WEEWED", "WEETHU", "WEEFRI", "WEESAT", "WEESUN"};
        std::string sql = "SELECT WEEEMP";
        for (const char* c : cols)
            sql += std::string(",") + c;
        sql += " FROM " + d.ident("WEEKSHIFT") + " WHERE ";
        Values v;
        for (int i = 0; i < 7; ++i) {
            sql += std::string(i ? " OR " : "") + cols[i] + " LIKE ?";
            v.push_back(text(pattern));
        }
        sql += " ORDER BY WEEEMP";
        auto st = db.query(sql, v);
        // Column 0 is WEEEMP, and columns 1..7 are the weekday columns in the order of `cols`.
        while (st->next())
            for (int i = 1; i <= 7; ++i)
                if (dayCodeHasShift(textAt(*st, i), clasid)) {
                    use.weekly.push_back(trimmed(st->text(0)));
                    break;
                }
    }
    return use;
}

// ---- rules ---------------------------------------------------------------

std::vector<RuleRecord> ruleRecords(Connection& db)
{
    StoredStatements s(db);
    auto st = s.open(Stmt::Rules);
    // Every rule column goes through columnIndex, so any of them may be absent. Absent or NULL
    // values read as nullopt, false, or 0.0 for the rates. This differs from the struct defaults
    // of true for RULCZC, RULRE2 and RULREA, and 1 for the rates.
    auto c = [&](const char* n) { return st->columnIndex(n); };
    const int id = c("RULEID"), name = c("RULNAM"), rep = c("RULREP"), psj = c("RULPSJ"), la1 = c("RULLA1"),
              ea1 = c("RULEA1"), rva = c("RULRVA"), czc = c("RULCZC"), rec = c("RULREC"), mac = c("IsWithMacNo"),
              re2 = c("RULRE2"), rea = c("RULREA");
    std::vector<RuleRecord> rows;
    while (st->next()) {
        RuleRecord r;
        r.RULEID = textAt(*st, id);
        r.RULNAM = textAt(*st, name);
        r.RULREP = intAt(*st, rep);
        r.RULPSJ = intAt(*st, psj);
        r.RULLA1 = intAt(*st, la1);
        r.RULEA1 = intAt(*st, ea1);
        r.RULRVA = intAt(*st, rva);
        r.RULCZC = boolAt(*st, czc, false);
        r.RULREC = boolAt(*st, rec, false);
        r.IsWithMacNo = boolAt(*st, mac, false);
        r.RULRE2 = boolAt(*st, re2, false);
        r.RULREA = boolAt(*st, rea, false);
        // The rate column index is looked up again on every row.
        auto rate = [&](const char* n) {
            const int i = c(n);
            return i < 0 || st->isNull(i) ? 0.0 : st->toDouble(i);
        };
        r.RULYRA = rate("RULYRA");
        r.RULLRA = rate("RULLRA");
        r.RULKRA = rate("RULKRA");
        r.RULPRA = rate("RULPRA");
        r.RULRRA = rate("RULRRA");
        r.RULHRA = rate("RULHRA");
        rows.push_back(std::move(r));
    }
    return rows;
}

namespace {

// Must stay in one-to-one order with ruleValues (17 entries each). RULEID is absent because the
// insert puts it first and the update uses it in WHERE.
const char* kRuleColumns[] = {"RULNAM", "RULREP", "RULPSJ", "RULLA1", "RULEA1", "RULRVA", "RULCZC", "RULREC",
    "IsWithMacNo", "RULYRA", "RULLRA", "RULKRA", "RULPRA", "RULRRA", "RULHRA", "RULRE2", "RULREA"};

Values ruleValues(const RuleRecord& r)
{
    return {text(r.RULNAM), optInt(r.RULREP), optInt(r.RULPSJ), optInt(r.RULLA1), optInt(r.RULEA1), optInt(r.RULRVA),
        Value(r.RULCZC), Value(r.RULREC), Value(r.IsWithMacNo), Value(r.RULYRA), Value(r.RULLRA), Value(r.RULKRA),
        Value(r.RULPRA), Value(r.RULRRA), Value(r.RULHRA), Value(r.RULRE2), Value(r.RULREA)};
}

} // namespace

void insertRuleRecord(Connection& db, const RuleRecord& row)
{
    // With RULEID first this yields 18 columns and 18 placeholders. The table and column names are
    // quoted through the dialect, while RULEID itself is not.
    std::string cols = "RULEID", marks = "?";
    for (const char* c : kRuleColumns) {
        cols += std::string(",") + db.dialect().ident(c);
        marks += ",?";
    }
    Values v{text(row.RULEID)};
    for (auto& x : ruleValues(row))
        v.push_back(std::move(x));
    db.execute("INSERT INTO " + db.dialect().ident("RULE") + " (" + cols + ") VALUES (" + marks + ")", v);
}

void updateRuleRecord(Connection& db, const RuleRecord& row)
{
    std::string sets;
    for (const char* c : kRuleColumns)
        sets += (sets.empty() ? "" : ",") + db.dialect().ident(c) + "=?";
    Values v = ruleValues(row);
    // RULEID is bound last, for the WHERE after the 17 SET placeholders.
    v.push_back(text(row.RULEID));
    db.execute("UPDATE " + db.dialect().ident("RULE") + " SET " + sets + " WHERE RULEID=?", v);
}

void deleteRuleRecord(Connection& db, const std::string& ruleid)
{
    db.execute("DELETE FROM " + db.dialect().ident("RULE") + " WHERE RULEID=?", {text(ruleid)});
}

bool ruleInUse(Connection& db, const std::string& ruleid)
{
    // True as soon as any employee has this rule in EMPATT. LIMIT 1 stops the query after the
    // first such row.
    return db.query("SELECT 1 FROM EMPLOYEE WHERE EMPATT=? LIMIT 1", {text(ruleid)})->next();
}

// ---- statistic items -----------------------------------------------------

std::vector<StatisticItemRecord> statisticItemRecords(Connection& db)
{
    StoredStatements s(db);
    auto st = s.open(Stmt::StatisticItems);
    auto c = [&](const char* n) { return st->columnIndex(n); };
    // Columns are looked up with columnIndex. A missing or NULL integer column stays nullopt, and
    // DEFMIN is assigned only when present and not NULL.
    const int nam = c("DEFNAM"), chs = c("DEFCHS"), cht = c("DEFCHT"), eng = c("DEFENG"), uni = c("DEFUNI"),
              met = c("DEFMET"), te1 = c("DEFTE1"), te2 = c("DEFTE2"), va1 = c("DEFVA1"), va2 = c("DEFVA2"),
              va3 = c("DEFVA3"), min = c("DEFMIN");
    std::vector<StatisticItemRecord> rows;
    while (st->next()) {
        StatisticItemRecord r;
        r.DEFNAM = textAt(*st, nam);
        r.DEFCHS = textAt(*st, chs);
        r.DEFCHT = textAt(*st, cht);
        r.DEFENG = textAt(*st, eng);
        r.DEFUNI = textAt(*st, uni);
        r.DEFMET = textAt(*st, met);
        r.DEFTE1 = intAt(*st, te1);
        r.DEFTE2 = intAt(*st, te2);
        r.DEFVA1 = intAt(*st, va1);
        r.DEFVA2 = intAt(*st, va2);
        r.DEFVA3 = intAt(*st, va3);
        if (min >= 0 && !st->isNull(min))
            r.DEFMIN = st->toDouble(min);
        rows.push_back(std::move(r));
    }
    return rows;
}

void updateStatisticItemRecord(Connection& db, const StatisticItemRecord& r)
{
    // Empty optionals are written as NULL. DEFNAM is only the key and is never changed here.
    db.execute("UPDATE DEFINE SET DEFCHS=?,DEFCHT=?,DEFENG=?,DEFUNI=?,DEFMET=?,DEFTE1=?,DEFTE2=?,DEFVA1=?,DEFVA2=?,"
               "DEFVA3=?,DEFMIN=? WHERE DEFNAM=?",
        {text(r.DEFCHS), text(r.DEFCHT), text(r.DEFENG), text(r.DEFUNI), text(r.DEFMET), optInt(r.DEFTE1),
            optInt(r.DEFTE2), optInt(r.DEFVA1), optInt(r.DEFVA2), optInt(r.DEFVA3), optDouble(r.DEFMIN),
            text(r.DEFNAM)});
}

void setStatisticItemName(Connection& db, const std::string& defnam, const std::string& column, const std::string& name)
{
    // The column name is concatenated into the SQL rather than bound. Only the three fixed names
    // are accepted, and anything else throws DbError before the statement is executed.
    if (column != "DEFCHS" && column != "DEFCHT" && column != "DEFENG")
        throw DbError("not a name column of DEFINE: " + column);
    db.execute("UPDATE DEFINE SET " + column + "=? WHERE DEFNAM=?", {text(name), text(defnam)});
}

// ---- holidays, periods, company ------------------------------------------

std::vector<HolidayRecord> holidayRecords(Connection& db)
{
    StoredStatements s(db);
    auto st = s.open(Stmt::Holidays);
    // HOLEND may be absent from the result, and then every HOLEND reads as an invalid Date.
    const int mem = st->requireColumn("HOLMEM"), dat = st->requireColumn("HOLDAT"), end = st->columnIndex("HOLEND");
    std::vector<HolidayRecord> rows;
    while (st->next())
        rows.push_back({textAt(*st, mem), dateAt(*st, dat), dateAt(*st, end)});
    return rows;
}

void insertHolidayRecord(Connection& db, const HolidayRecord& r)
{
    db.execute("INSERT INTO HOLIDAY (HOLMEM,HOLDAT,HOLEND) VALUES (?,?,?)",
        {text(r.HOLMEM), optDate(r.HOLDAT), optDate(r.HOLEND)});
}

namespace {

// The row that holds exactly these values (the table has no key of its own);
// only the first such row is touched.
std::string holidayMatch(Connection& db, const HolidayRecord& r, Values& v)
{
    (void)db;
    // An SQL "HOLEND=?" comparison never matches NULL. An invalid end date is therefore matched
    // with IS NULL instead of being bound.
    std::string where = "HOLMEM=? AND HOLDAT=?";
    v.push_back(text(r.HOLMEM));
    v.push_back(optDate(r.HOLDAT));
    if (r.HOLEND.valid()) {
        where += " AND HOLEND=?";
        v.push_back(r.HOLEND);
    } else {
        where += " AND HOLEND IS NULL";
    }
    return where;
}

} // namespace

// The DELETE removes every identical row at once. For example, with gone = 3 the new row is
// inserted once and `old` is reinserted twice, so exactly one row changes and the answer is 1.
// When nothing matched, nothing is inserted and the answer is 0.
int64_t updateHolidayRecord(Connection& db, const HolidayRecord& old, const HolidayRecord& r)
{
    Transaction t(db);
    Values v;
    const std::string where = holidayMatch(db, old, v);
    const int64_t gone = db.execute("DELETE FROM HOLIDAY WHERE " + where, v);
    if (gone > 0) {
        insertHolidayRecord(db, r);
        // Identical twins of the old row stay as they were.
        for (int64_t i = 1; i < gone; ++i)
            insertHolidayRecord(db, old);
    }
    t.commit();
    return gone > 0 ? 1 : 0;
}

// As with the update, every identical copy is deleted and then gone - 1 copies are put back. With
// 3 matching rows, 2 remain and the answer is 1.
int64_t deleteHolidayRecord(Connection& db, const HolidayRecord& r)
{
    Transaction t(db);
    Values v;
    const std::string where = holidayMatch(db, r, v);
    const int64_t gone = db.execute("DELETE FROM HOLIDAY WHERE " + where, v);
    for (int64_t i = 1; i < gone; ++i)
        insertHolidayRecord(db, r);
    t.commit();
    return gone > 0 ? 1 : 0;
}

std::vector<PeriodRecord> periodRecords(Connection& db)
{
    StoredStatements s(db);
    auto st = s.open(Stmt::Periods);
    std::vector<PeriodRecord> rows;
    // Columns are read by position: 0 is the trimmed PERMON, 1 is the begin date and 2 is the end
    // date.
    while (st->next())
        rows.push_back({trimmed(textAt(*st, 0)), dateAt(*st, 1), dateAt(*st, 2)});
    return rows;
}

void insertPeriodRecord(Connection& db, const PeriodRecord& r)
{
    db.execute("INSERT INTO PERIOD (PERMON,PERBEG,PEREND) VALUES (?,?,?)",
        {text(r.PERMON), optDate(r.PERBEG), optDate(r.PEREND)});
}

// Matching on oldKey lets the same call change PERMON itself.
void updatePeriodRecord(Connection& db, const std::string& oldKey, const PeriodRecord& r)
{
    db.execute("UPDATE PERIOD SET PERMON=?,PERBEG=?,PEREND=? WHERE PERMON=?",
        {text(r.PERMON), optDate(r.PERBEG), optDate(r.PEREND), text(oldKey)});
}

void deletePeriodRecord(Connection& db, const std::string& key)
{
    db.execute("DELETE FROM PERIOD WHERE PERMON=?", {text(key)});
}

std::optional<std::string> companyName(Connection& db)
{
    StoredStatements s(db);
    auto st = s.open(Stmt::Company);
    // Only the first row is read; an empty table gives nullopt.
    if (!st->next())
        return std::nullopt;
    return textAt(*st, 0);
}

void setCompanyName(Connection& db, const std::string& name)
{
    Transaction t(db);
    // The UPDATE rewrites COMNAM on every COMPANY row. Only when it changed none is a single row
    // inserted. The Transaction keeps this check and the insert in one unit.
    if (db.execute("UPDATE COMPANY SET COMNAM=?", {text(name)}) == 0)
        db.execute("INSERT INTO COMPANY (COMNAM) VALUES (?)", {text(name)});
    t.commit();
}

// ---- monthly schedule ------------------------------------------------------

std::vector<ScheduleRecord> periodScheduleRecords(Connection& db, const std::string& month, Date begin, Date endBound)
{
    StoredStatements s(db);
    Condition filter;
    filter.eq("SHIMON", text(month));
    // The stored statement takes endBound, begin and endBound, in that order. The Condition adds
    // SHIMON = month on top of it.
    auto st = s.open(Stmt::PeriodSchedules, {endBound, begin, endBound}, filter);
    return readSchedules(*st);
}

std::vector<ScheduleRecord> scheduleRecordsOfMonth(Connection& db, const std::string& month)
{
    auto st
        = db.query("SELECT * FROM " + db.dialect().ident("SHIFT") + " WHERE SHIMON=? ORDER BY SHIEMP", {text(month)});
    return readSchedules(*st);
}

// Only a reference is kept, so the Connection must outlive the writer and its cached statements.
ScheduleWriter::ScheduleWriter(Connection& db)
    : m_db(db)
{
}

ScheduleWriter::~ScheduleWriter() = default;

// The cache key is the day list; for example, {3:"001", 5:"002"} gives "3,5,". Because DayCodes is
// a std::map, days come out in ascending order, so the column list and the bind order always
// agree. Empty codes give the key "".
void ScheduleWriter::write(const std::string& employee, const std::string& month, const DayCodes& codes)
{
    std::string key;
    for (const auto& [day, code] : codes) {
        (void)code;
        key += std::to_string(day) + ",";
    }
    auto& st = m_statements[key];
    if (!st) {
        // One upsert on the key (SHIMON, SHIEMP): the row is added once and
        // then only its day columns change.
        std::string cols = "SHIEMP,SHIMON", marks = "?,?", sets;
        for (const auto& [day, code] : codes) {
            (void)code;
            const std::string c = scheduleDayColumn(day);
            cols += "," + c;
            marks += ",?";
            // `excluded.c` refers to the value the rejected INSERT proposed. Only the listed day
            // columns are overwritten, and the other days in the row keep their values.
            sets += (sets.empty() ? "" : ",") + c + "=excluded." + c;
        }
        std::string sql = "INSERT INTO " + m_db.dialect().ident("SHIFT") + " (" + cols + ") VALUES (" + marks
            + ") ON CONFLICT (SHIMON,SHIEMP) DO ";
        // With no day codes the statement inserts just SHIEMP and SHIMON when the row is missing,
        // and does nothing otherwise.
        sql += sets.empty() ? "NOTHING" : "UPDATE SET " + sets;
        st = m_db.prepare(sql);
    }
    // Parameters are bound from index 0: the employee, the month, then each code in the same
    // ascending day order as the columns.
    int i = 0;
    st->bind(i++, text(employee));
    st->bind(i++, text(month));
    for (const auto& [day, code] : codes) {
        (void)day;
        st->bind(i++, text(code));
    }
    st->execute();
}

int64_t deleteScheduleRecord(Connection& db, const std::string& employee, const std::string& month)
{
    // Answers the number of rows the DELETE removed.
    return db.execute(
        "DELETE FROM " + db.dialect().ident("SHIFT") + " WHERE SHIEMP=? AND SHIMON=?", {text(employee), text(month)});
}

} // namespace horalog::data
