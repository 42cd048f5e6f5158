/*
 * Runs the batch jobs' ad hoc SQL over one Connection, choosing SQLite or PostgreSQL forms by the
 * connection's kind. The anonymous helpers build the "?,?,?" list of an IN clause and the matching
 * parameter vector, and callers must pass the same employee span to both so the counts agree.
 * PunchWriter takes one of two paths: on SQLite each add() inserts at once; on PostgreSQL add()
 * only streams rows into a staging table, and finish() moves them into ONETIM. Because the staging
 * table empties at commit, on PostgreSQL add() through finish() must run inside one transaction.
 * The upkeep helpers must run outside any transaction.
 */
#include "jobtables.h"

#include "engine/text.h"

#include <algorithm>
#include <cstdlib>

namespace horalog::data {

namespace {
// Gives n question marks separated by commas, e.g. n = 3 gives "?,?,?"; n = 0 gives an empty
// string, so callers skip the IN clause for an empty list.
std::string placeholders(size_t n)
{
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i)
        s += i ? ",?" : "?";
    return s;
}

// The order is fixed: the two dates first, then one text per employee, matching "BETWEEN ? AND ?"
// followed by "IN (...)".
Values rangeAnd(Date from, Date to, std::span<const std::string> employees)
{
    Values v{from, to};
    for (const auto& e : employees)
        v.push_back(text(e));
    return v;
}
} // namespace

// Looks the row up first and inserts only when the look-up finds nothing; the new row has status
// '0'.
void ensureScheduleRow(Connection& db, const std::string& employee, const std::string& month)
{
    const std::string table = db.dialect().ident("SHIFT");
    auto st = db.query("SELECT 1 FROM " + table + " WHERE SHIEMP=? AND SHIMON=?", {text(employee), text(month)});
    if (!st->next())
        db.execute("INSERT INTO " + table + " (SHIEMP,SHIMON,SHISTA) VALUES (?,?,'0')", {text(employee), text(month)});
}

PunchWriter::PunchWriter(Connection& db)
    : m_db(db)
{
    // SQLite keeps one prepared insert for every add(); PostgreSQL instead opens a COPY into
    // punch_stage that stays open until finish().
    if (db.kind() == DbKind::Sqlite) {
        // The unique key (employee, day, time, device) turns a punch that is
        // collected again into nothing.
        m_insert = db.prepare(
            "INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',?) ON CONFLICT DO NOTHING");
    } else {
        // ON COMMIT DELETE ROWS empties the stage at each commit, so staged rows survive only
        // inside the caller's transaction. IF NOT EXISTS lets a second writer on the same
        // connection reuse the table.
        db.exec("CREATE TEMPORARY TABLE IF NOT EXISTS punch_stage (oneemp VARCHAR(20), onedat DATE, onetim VARCHAR(5), "
                "onedev INTEGER) ON COMMIT DELETE ROWS");
        m_stage = db.bulkWriter("punch_stage", {"oneemp", "onedat", "onetim", "onedev"});
    }
}

PunchWriter::~PunchWriter() = default;

int PunchWriter::add(const std::string& employee, Date day, const std::string& time, int device)
{
    // execute() gives the rows inserted: 1 for a new punch and 0 when ON CONFLICT skipped it;
    // m_new keeps the running total.
    if (m_insert) {
        m_insert->bindAll({text(employee), day, text(time), integer(device)});
        const int64_t added = m_insert->execute();
        m_new += added;
        return added ? 1 : 0;
    }
    // Columns 0 to 3 follow the column list given to bulkWriter in the constructor.
    m_stage->setText(0, employee);
    m_stage->setDate(1, day);
    m_stage->setText(2, time);
    m_stage->setInt(3, device);
    m_stage->endRow();
    return -1;
}

int64_t PunchWriter::finish()
{
    // Ends the COPY and drops the writer before the INSERT, because the connection cannot run
    // another command while the copy is open. ON CONFLICT then drops both punches already in
    // ONETIM and repeats within the stage, and m_new becomes the count actually inserted. A second
    // call finds m_stage empty and returns the same count.
    if (m_stage) {
        m_stage->finish();
        m_stage.reset();
        m_new = m_db.execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) "
                             "SELECT oneemp, onedat, onetim, '0', onedev FROM punch_stage ON CONFLICT DO NOTHING");
    }
    return m_new;
}

std::unique_ptr<Statement> queryPunches(Connection& db, Date from, Date to, std::span<const std::string> employees)
{
    std::string sql = "SELECT ONEEMP, ONEDAT, ONETIM, ONEDEV FROM ONETIM WHERE ONEDAT BETWEEN ? AND ?";
    // An empty list adds no filter, so every employee's punches in the range are read.
    if (!employees.empty())
        sql += " AND ONEEMP IN (" + placeholders(employees.size()) + ")";
    // The order of the unique key: no sort, little memory.
    return db.query(sql + " ORDER BY ONEEMP, ONEDAT, ONETIM, ONEDEV", rangeAnd(from, to, employees));
}

std::vector<std::string> employeesWithPunches(Connection& db, Date from, Date to)
{
    std::vector<std::string> out;
    // UNION merges both tables and removes duplicates, so an employee with rows in both appears
    // once; the order is not fixed.
    auto st = db.query("SELECT DISTINCT ONEEMP FROM ONETIM WHERE ONEDAT BETWEEN ? AND ? UNION "
                       "SELECT DISTINCT MULEMP FROM MULTIM WHERE MULDAT BETWEEN ? AND ?",
        {from, to, from, to});
    while (st->next())
        out.push_back(st->text(0));
    return out;
}

std::unordered_map<std::string, bool> deviceNumberFlags(Connection& db, std::span<const std::string> employees)
{
    std::unordered_map<std::string, bool> out;
    // Returns at once for an empty list, since "IN ()" is not valid SQL.
    if (employees.empty())
        return out;
    const std::string rule = db.dialect().ident("RULE");
    Values ids;
    for (const auto& e : employees)
        ids.push_back(text(e));
    auto st = db.query("SELECT EMPLID, " + rule + ".IsWithMacNo FROM EMPLOYEE JOIN " + rule
            + " ON EMPATT=RULEID WHERE EMPLID IN (" + placeholders(employees.size()) + ")",
        ids);
    while (st->next()) {
        // An employee joined to several RULE rows is flagged when any of them is true. An employee
        // with no matching rule is not in the map.
        bool& flag = out[st->text(0)];
        flag = flag || st->toBool(1);
    }
    return out;
}

void deleteDayPunches(Connection& db, Date from, Date to, std::span<const std::string> employees)
{
    // An empty list deletes nothing, unlike queryPunches, where it means everyone.
    if (employees.empty())
        return;
    db.execute("DELETE FROM MULTIM WHERE MULDAT BETWEEN ? AND ? AND MULEMP IN (" + placeholders(employees.size()) + ")",
        rangeAnd(from, to, employees));
}

// For example, the day after a period's end as beginBefore and its first day as endFrom select
// every leave that overlaps the period.
std::unique_ptr<Statement> queryLeaves(Connection& db, Date beginBefore, Date endFrom)
{
    return db.query(
        "SELECT LEAEMP, LEATYP, LEABEG, LEAEND FROM LEAVE WHERE LEABEG<? AND LEAEND>=? ORDER BY LEAEMP, LEABEG, LEANTD",
        {beginBefore, endFrom});
}

void optimizeAfterWrite(Connection& db)
{
    // Skipped inside a transaction and on PostgreSQL.
    if (db.kind() != DbKind::Sqlite || db.transactionDepth() != 0)
        return;
    // Without waiting: when another job holds the write lock the statistics
    // are refreshed another time.
    const std::string waited = db.query("PRAGMA busy_timeout")->scalarText();
    try {
        db.exec("PRAGMA busy_timeout=0; PRAGMA optimize");
    } catch (const DbError&) {
    }
    db.exec("PRAGMA busy_timeout=" + std::to_string(std::atoi(waited.c_str())));
}

// VACUUM cannot run inside a transaction on either database.
void compactDatabase(Connection& db)
{
    if (db.kind() == DbKind::Sqlite)
        db.exec("VACUUM; PRAGMA optimize");
    else
        db.exec("VACUUM (ANALYZE)");
}

int64_t rowCount(Connection& db, std::string_view table)
{
    // The name goes through the dialect's ident(), and an empty result counts as 0.
    auto st = db.query("SELECT COUNT(*) FROM " + db.dialect().ident(table));
    return st->next() ? st->toInt(0) : 0;
}

std::string databaseVersion(Connection& db)
{
    // Only the first row counts, with its blanks and line ends trimmed; an empty VerRecord gives
    // an empty string.
    auto st = db.query("SELECT Ver FROM VerRecord");
    if (!st->next())
        return {};
    return std::string(engine::trimmed(st->text(0), " \t\r\n"));
}

} // namespace horalog::data
