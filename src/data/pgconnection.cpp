// PostgreSQL side of the data layer, on libpq. Parameters travel as text and
// the server infers their types from the statement; large results are read
// row by row (single-row mode) so a month of punches never sits in memory at
// once; bulk appends use COPY.
#include "connection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <thread>

namespace horalog::data {

namespace {

// The advisory locks of Horalog's write jobs: the first key names the
// program, the second the table (a hash of its upper-cased name).
constexpr int32_t kLockSpace = 0x486c6f67; // "Hlog"

// 32-bit FNV-1a over the upper-cased bytes, so "shift" and "SHIFT" give one key. The unsigned hash
// is reinterpreted as int32 to fit the integer arguments of the advisory lock calls. Two names
// whose hashes collide share one lock.
int32_t tableLockKey(std::string_view table)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (char c : table) {
        h ^= static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

// Turns each ? outside quotes into $1, $2, ... and sets count to how many there were. For example,
// "A=? AND B='?'" becomes "A=$1 AND B='?'" with count 1. A doubled quote inside a literal closes
// and reopens it, so the literal stays quoted.
std::string numberPlaceholders(std::string_view sql, int& count)
{
    std::string out;
    out.reserve(sql.size() + 16);
    char quote = 0;
    count = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + std::to_string(++count);
        } else {
            out += c;
        }
    }
    return out;
}

class PgConnection;

// A server-side prepared statement. Parameters are kept as ready-made libpq text or raw bytes.
// Results arrive one PGresult per row: m_pending holds the first one fetched by query(),
// m_buffered the rest after a detach, and m_row the current row.
class PgStatement final : public Statement {
public:
    PgStatement(PgConnection& c, PGconn* conn, std::string_view sql, int serial);
    ~PgStatement() override;

    // Any unread result of an earlier run is dropped first, so binding while rows are still being
    // read ends that reading. The index is zero-based, but the error message counts from 1.
    void bind(int index, const Value& value) override
    {
        finishRun();
        if (index < 0 || static_cast<size_t>(index) >= m_bound.size())
            fail("parameter " + std::to_string(index + 1) + " does not exist");
        m_bound[static_cast<size_t>(index)] = value;
        m_null[static_cast<size_t>(index)] = isNull(value);
        // Binary data travels as it is (the binary form of bytea is the
        // bytes themselves); everything else as text.
        const auto* b = std::get_if<Bytes>(&value);
        m_binary[static_cast<size_t>(index)] = b != nullptr;
        m_params[static_cast<size_t>(index)] = b ? b->data : valueToText(value);
    }

    int64_t execute() override;
    void query() override;
    bool next() override;

    int columnCount() const override { return m_meta ? PQnfields(m_meta) : 0; }
    std::string columnName(int column) const override { return m_meta ? PQfname(m_meta, column) : ""; }
    // Also true when there is no current row, as before the first next() or after the last. Each
    // accessor reads row 0, since in single-row mode every result holds one row.
    bool isNull(int column) const override { return !m_row || PQgetisnull(m_row, 0, column); }
    std::string_view textView(int column) const override
    {
        if (!m_row)
            return {};
        return {PQgetvalue(m_row, 0, column), static_cast<size_t>(PQgetlength(m_row, 0, column))};
    }
    std::string bytes(int column) const override
    {
        if (!m_row || PQgetisnull(m_row, 0, column))
            return {};
        constexpr Oid kByteaOid = 17;
        // A non-bytea column returns its text. Bytea comes in its text form and is unescaped to
        // raw bytes, then libpq's buffer is freed after the copy.
        if (PQftype(m_row, column) != kByteaOid)
            return text(column);
        size_t length = 0;
        unsigned char* raw
            = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_row, 0, column)), &length);
        if (!raw)
            fail("the binary value of column " + columnName(column) + " cannot be read");
        std::string out(reinterpret_cast<const char*>(raw), length);
        PQfreemem(raw);
        return out;
    }

    // Reads and discards what is left of a running query, so that the
    // connection is free for the next command.
    void finishRun();
    // Another command needs the connection while this query is still being
    // read: the rest of its rows is fetched now and kept, so that reading
    // goes on where it was.
    void detach();

private:
    using Statement::isNull;
    // Tests a bound Value; the public overload tests a result column.
    static bool isNull(const Value& v) { return std::holds_alternative<Null>(v); }
    // The arrays that PQexecPrepared and PQsendQueryPrepared take. The values point into m_params,
    // so they are valid only until the next bind.
    struct ParamArrays {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
    };
    void paramArrays(ParamArrays& p) const;
    void ensurePrepared();

    PgConnection& m_connection;
    PGconn* m_conn;
    // "hs" plus the connection's serial, so each statement of a connection has its own server-side
    // name.
    std::string m_name;
    std::string m_pgSql;
    bool m_prepared = false;
    std::vector<std::string> m_params;
    // m_null starts at 1 for every parameter, so one never bound is sent as NULL.
    std::vector<char> m_null;
    std::vector<char> m_binary;
    PGresult* m_meta = nullptr; // the result that gave the column names
    PGresult* m_row = nullptr; // the current row
    PGresult* m_pending = nullptr;
    std::deque<PGresult*> m_buffered;
    // True while the server may still be sending rows of this statement's query.
    bool m_running = false;
};

// Builds rows in COPY text format, with tab-separated cells, a newline per row and \N for NULL.
// Rows gather in m_buffer and are sent in pieces of at least 256 KiB.
class PgBulkWriter final : public BulkWriter {
public:
    PgBulkWriter(PgConnection& c, PGconn* conn, std::string sql, size_t columns);
    ~PgBulkWriter() override;
    void set(int column, const Value& v) override
    {
        if (isNull(v))
            setNull(column);
        else if (auto dt = std::get_if<Date>(&v))
            setDate(column, *dt);
        else
            setText(column, valueToText(v)); // binary data: bytea's hex form "\x..."
    }
    // Escapes what COPY text format would read as structure, e.g. a tab in "a<tab>b" becomes
    // backslash-t, so it is not taken as a cell separator.
    void setText(int column, std::string_view t) override
    {
        std::string& cell = m_cells[static_cast<size_t>(column)];
        cell.clear();
        for (char c : t) {
            switch (c) {
            case '\\':
                cell += "\\\\";
                break;
            case '\t':
                cell += "\\t";
                break;
            case '\n':
                cell += "\\n";
                break;
            case '\r':
                cell += "\\r";
                break;
            default:
                cell += c;
            }
        }
        m_set[static_cast<size_t>(column)] = 1;
    }
    void setInt(int column, int64_t n) override
    {
        m_cells[static_cast<size_t>(column)] = std::to_string(n);
        m_set[static_cast<size_t>(column)] = 1;
    }
    void setDouble(int column, double d) override { setText(column, valueToText(d)); }
    void setDate(int column, Date d) override
    {
        // An invalid date is written as NULL.
        if (!d.valid())
            return setNull(column);
        m_cells[static_cast<size_t>(column)] = d.toString();
        m_set[static_cast<size_t>(column)] = 1;
    }
    void setNull(int column) override
    {
        m_cells[static_cast<size_t>(column)] = "\\N";
        m_set[static_cast<size_t>(column)] = 1;
    }
    void endRow() override
    {
        // A cell not set since the last row is written as \N, and every flag is cleared, so no row
        // inherits the previous row's values. 1 << 18 is 262144 bytes.
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (i)
                m_buffer += '\t';
            m_buffer += m_set[i] ? m_cells[i] : std::string("\\N");
            m_set[i] = 0;
        }
        m_buffer += '\n';
        ++m_rows;
        if (m_buffer.size() >= (1u << 18))
            flush();
    }
    void finish() override;

private:
    void flush();

    PgConnection& m_connection;
    PGconn* m_conn;
    std::string m_sql;
    std::vector<std::string> m_cells;
    std::vector<char> m_set;
    std::string m_buffer;
    bool m_finished = false;
};

class PgConnection final : public Connection {
public:
    explicit PgConnection(const std::string& conninfo)
        : Connection(DbKind::Postgres)
    {
        m_conn = PQconnectdb(conninfo.c_str());
        // On failure the libpq message, without its trailing newline, goes into the DbError, and
        // the handle is released before the throw.
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            std::string msg = m_conn ? PQerrorMessage(m_conn) : "out of memory";
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
                msg.pop_back();
            PQfinish(m_conn);
            m_conn = nullptr;
            throw DbError("数据库连接失败! " + msg);
        }
        // The client encoding is UTF8. Dates are read as ISO year-month-day, only warnings and
        // worse are reported, and backslashes in string literals are literal.
        PQsetClientEncoding(m_conn, "UTF8");
        exec("SET DateStyle='ISO, YMD'; SET client_min_messages=WARNING; SET standard_conforming_strings=on");
    }
    ~PgConnection() override { PQfinish(m_conn); }

    std::unique_ptr<Statement> prepare(std::string_view sql) override
    {
        // The serial grows with every prepare, keeping names unique. The server-side PREPARE waits
        // until the first run (ensurePrepared).
        freeConnection();
        return std::make_unique<PgStatement>(*this, m_conn, sql, ++m_serial);
    }

    void exec(std::string_view sql) override
    {
        freeConnection();
        const std::string s(sql);
        // PQexec also takes several commands separated by semicolons, and a command that returns
        // rows is accepted too.
        PGresult* r = PQexec(m_conn, s.c_str());
        const auto st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            std::string msg = PQresultErrorMessage(r);
            PQclear(r);
            throw DbError(trim(msg), s);
        }
        PQclear(r);
    }

    std::unique_ptr<BulkWriter> bulkWriter(std::string_view table, const std::vector<std::string>& columns) override
    {
        // The writer's constructor sends the COPY, and until its finish() the connection is in
        // copy mode and takes no other command.
        freeConnection();
        std::string sql = "COPY " + dialect().ident(table) + " (";
        for (size_t i = 0; i < columns.size(); ++i) {
            sql += i ? "," : "";
            sql += dialect().ident(columns[i]);
        }
        sql += ") FROM STDIN";
        return std::make_unique<PgBulkWriter>(*this, m_conn, sql, columns.size());
    }

    bool tableExists(std::string_view table) override
    {
        // The name is lower-cased because PostgreSQL folds unquoted identifiers to lower case;
        // columnNames upper-cases the stored names back.
        auto st = query(
            "SELECT 1 FROM information_schema.tables WHERE table_schema=current_schema() AND table_name=lower(?)",
            {text(table)});
        return st->next();
    }

    std::vector<std::string> columnNames(std::string_view table) override
    {
        std::vector<std::string> out;
        auto st = query("SELECT column_name FROM information_schema.columns WHERE table_schema=current_schema() "
                        "AND table_name=lower(?) ORDER BY ordinal_position",
            {text(table)});
        while (st->next()) {
            std::string n = st->text(0);
            for (auto& c : n)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.push_back(std::move(n));
        }
        return out;
    }

protected:
    // Each table that jobs write has its own transaction-level advisory
    // lock. A job takes the locks of its tables in the order of their keys,
    // so two jobs never wait for each other in a circle; the locks end with
    // the transaction.
    void claimTables(const WriteClaim& claim) override
    {
        std::vector<int32_t> keys;
        for (const auto& t : claim.tables)
            keys.push_back(tableLockKey(t));
        // Sorting gives every job the same order, which rules out circular waits. Duplicates and
        // colliding names are locked once, and an empty claim takes no lock.
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        if (keys.empty())
            return;
        // With no waiting callback, pg_advisory_xact_lock blocks until the lock is free. The CASTs
        // choose the two-integer form, because parameters travel as text.
        if (!claim.waiting) {
            auto lock = prepare("SELECT pg_advisory_xact_lock(CAST(? AS INTEGER), CAST(? AS INTEGER))");
            for (int32_t k : keys) {
                lock->bindAll({integer(kLockSpace), integer(k)});
                lock->execute();
            }
            return;
        }
        // With a callback, each key is tried every 250 ms with no limit, and the callback runs
        // after each failed try.
        auto tryLock = prepare("SELECT pg_try_advisory_xact_lock(CAST(? AS INTEGER), CAST(? AS INTEGER))");
        for (int32_t k : keys) {
            for (;;) {
                tryLock->bindAll({integer(kLockSpace), integer(k)});
                tryLock->query();
                bool got = false;
                // Reading the result to its end frees the connection before the next try.
                while (tryLock->next())
                    got = tryLock->toBool(0);
                if (got)
                    break;
                claim.waiting();
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        }
    }

public:
    static std::string trim(std::string s)
    {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        return s;
    }

    // Only one statement may be reading from the server at a time; any other
    // command first lets the reading one finish.
    void setActive(PgStatement* st)
    {
        // Only one statement may read at a time; the one reading before is detached, so its
        // remaining rows are buffered and it can go on reading.
        if (m_active && m_active != st)
            m_active->detach();
        m_active = st;
    }
    void clearActive(PgStatement* st)
    {
        if (m_active == st)
            m_active = nullptr;
    }
    void freeConnection()
    {
        // m_active is cleared before detach(), so detach's own clearActive finds nothing left.
        // Every command calls this before it uses the connection.
        if (m_active) {
            PgStatement* a = m_active;
            m_active = nullptr;
            a->detach();
        }
    }

private:
    PGconn* m_conn = nullptr;
    int m_serial = 0;
    PgStatement* m_active = nullptr;
};

PgStatement::PgStatement(PgConnection& c, PGconn* conn, std::string_view sql, int serial)
    : Statement(std::string(sql))
    , m_connection(c)
    , m_conn(conn)
    , m_name("hs" + std::to_string(serial))
{
    // The SQL is rewritten once, and the placeholder count sizes every parameter vector.
    int count = 0;
    m_pgSql = numberPlaceholders(sql, count);
    m_bound.resize(static_cast<size_t>(count));
    m_params.resize(static_cast<size_t>(count));
    m_null.assign(static_cast<size_t>(count), 1);
    m_binary.assign(static_cast<size_t>(count), 0);
}

// Drains any running query first, because DEALLOCATE is another command on the same connection.
// DEALLOCATE runs only when the server really prepared the statement.
PgStatement::~PgStatement()
{
    finishRun();
    m_connection.clearActive(this);
    PQclear(m_meta);
    if (m_prepared) {
        const std::string dealloc = "DEALLOCATE " + m_name;
        PQclear(PQexec(m_conn, dealloc.c_str()));
    }
}

void PgStatement::ensurePrepared()
{
    if (m_prepared)
        return;
    m_connection.freeConnection();
    // Runs on first use. With no parameter types given, the server infers each type from the
    // statement.
    PGresult* r = PQprepare(m_conn, m_name.c_str(), m_pgSql.c_str(), static_cast<int>(m_params.size()), nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::string msg = PQresultErrorMessage(r);
        PQclear(r);
        throw DbError(PgConnection::trim(msg), m_sql, describeValues(m_bound));
    }
    PQclear(r);
    m_prepared = true;
}

void PgStatement::paramArrays(ParamArrays& p) const
{
    const size_t n = m_params.size();
    p.values.resize(n);
    p.lengths.resize(n);
    p.formats.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // A NULL parameter is passed as a null pointer. libpq reads lengths only for binary
        // (format 1) parameters.
        p.values[i] = m_null[i] ? nullptr : m_params[i].data();
        p.lengths[i] = static_cast<int>(m_params[i].size());
        p.formats[i] = m_binary[i] ? 1 : 0;
    }
}

int64_t PgStatement::execute()
{
    finishRun();
    ensurePrepared();
    m_connection.freeConnection();
    ParamArrays p;
    paramArrays(p);
    PGresult* r = PQexecPrepared(m_conn, m_name.c_str(), static_cast<int>(p.values.size()), p.values.data(),
        p.lengths.data(), p.formats.data(), 0);
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::string msg = PQresultErrorMessage(r);
        PQclear(r);
        fail(PgConnection::trim(msg));
    }
    // PQcmdTuples is empty for commands without a row count, which then count as 0; the final 0
    // asks for text results.
    const char* n = PQcmdTuples(r);
    const int64_t changed = (n && *n) ? std::stoll(n) : 0;
    PQclear(r);
    return changed;
}

void PgStatement::query()
{
    finishRun();
    ensurePrepared();
    m_connection.freeConnection();
    ParamArrays p;
    paramArrays(p);
    if (!PQsendQueryPrepared(m_conn, m_name.c_str(), static_cast<int>(p.values.size()), p.values.data(),
            p.lengths.data(), p.formats.data(), 0))
        fail(PgConnection::trim(PQerrorMessage(m_conn)));
    // Single-row mode must be set right after the send, before the first PQgetResult, or it has no
    // effect.
    PQsetSingleRowMode(m_conn);
    m_running = true;
    m_connection.setActive(this);
    // The first result brings the column names, also for an empty result.
    m_pending = PQgetResult(m_conn);
    const auto st = PQresultStatus(m_pending);
    if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
        std::string msg = PQresultErrorMessage(m_pending);
        finishRun();
        fail(PgConnection::trim(msg));
    }
    PQclear(m_meta);
    // PG_COPYRES_ATTRS copies only the column descriptions, so m_meta outlives the row results
    // that are freed as reading goes on.
    m_meta = PQcopyResult(m_pending, PG_COPYRES_ATTRS);
}

bool PgStatement::next()
{
    if (m_row) {
        PQclear(m_row);
        m_row = nullptr;
    }
    PGresult* r = nullptr;
    // Rows come from m_pending first, then from rows buffered by detach(), then live from the
    // server. A null result means the query has ended.
    if (m_pending) {
        r = m_pending;
        m_pending = nullptr;
    } else if (!m_buffered.empty()) {
        r = m_buffered.front();
        m_buffered.pop_front();
    } else if (m_running) {
        r = PQgetResult(m_conn);
    }
    if (!r) {
        m_running = false;
        m_connection.clearActive(this);
        return false;
    }
    const auto st = PQresultStatus(r);
    if (st == PGRES_SINGLE_TUPLE) {
        m_row = r;
        return true;
    }
    // TUPLES_OK closes the query; finishRun then reads the null result that must follow before the
    // next command.
    if (st == PGRES_TUPLES_OK) {
        PQclear(r);
        finishRun();
        return false;
    }
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    finishRun();
    fail(PgConnection::trim(msg));
}

void PgStatement::detach()
{
    if (!m_running)
        return;
    m_running = false;
    // Every remaining row is kept in memory here, so a detached query loses single-row reading for
    // the rest of its rows.
    while (PGresult* r = PQgetResult(m_conn))
        m_buffered.push_back(r);
    m_connection.clearActive(this);
}

void PgStatement::finishRun()
{
    for (PGresult* r : m_buffered)
        PQclear(r);
    m_buffered.clear();
    if (m_row) {
        PQclear(m_row);
        m_row = nullptr;
    }
    if (m_pending) {
        PQclear(m_pending);
        m_pending = nullptr;
    }
    // libpq needs PQgetResult to be called until it returns null before the connection takes
    // another command.
    if (!m_running)
        return;
    m_running = false;
    while (PGresult* r = PQgetResult(m_conn))
        PQclear(r);
    m_connection.clearActive(this);
}

PgBulkWriter::PgBulkWriter(PgConnection& c, PGconn* conn, std::string sql, size_t columns)
    : m_connection(c)
    , m_conn(conn)
    , m_sql(std::move(sql))
    , m_cells(columns)
    , m_set(columns, 0)
{
    // Sends the COPY statement at once. Any state but COPY_IN throws, and the buffer reserves 512
    // KiB, twice the flush size.
    PGresult* r = PQexec(m_conn, m_sql.c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        std::string msg = PQresultErrorMessage(r);
        PQclear(r);
        throw DbError(PgConnection::trim(msg), m_sql);
    }
    PQclear(r);
    m_buffer.reserve(1u << 19);
}

PgBulkWriter::~PgBulkWriter()
{
    if (!m_finished) {
        // Abandon the copy: the server discards every row of it.
        PQputCopyEnd(m_conn, "abandoned");
        while (PGresult* r = PQgetResult(m_conn))
            PQclear(r);
    }
}

void PgBulkWriter::flush()
{
    if (m_buffer.empty())
        return;
    // PQputCopyData returns 1 once the data is queued.
    if (PQputCopyData(m_conn, m_buffer.data(), static_cast<int>(m_buffer.size())) != 1)
        throw DbError(PgConnection::trim(PQerrorMessage(m_conn)), m_sql);
    m_buffer.clear();
}

void PgBulkWriter::finish()
{
    if (m_finished)
        return;
    flush();
    // Marked finished before the end is sent, so a failed end never makes the destructor abort the
    // copy as well. Every result is drained, but only the first error is reported.
    m_finished = true;
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        throw DbError(PgConnection::trim(PQerrorMessage(m_conn)), m_sql);
    std::string error;
    while (PGresult* r = PQgetResult(m_conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && error.empty())
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    if (!error.empty())
        throw DbError(PgConnection::trim(error), m_sql);
}

} // namespace

// Throws DbError when the connection or its session settings fail.
std::unique_ptr<Connection> openPostgres(const std::string& conninfo)
{
    return std::make_unique<PgConnection>(conninfo);
}

} // namespace horalog::data
