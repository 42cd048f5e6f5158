// SQLite side of the data layer, straight on SQLite's C API.
#include "connection.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>

namespace horalog::data {

namespace {

// How long a statement waits for another connection's write lock before it
// fails with "database is locked".
constexpr int kBusyTimeoutMs = 10000;
// The step of a write job's wait for the write lock, after which it says
// again that it waits.
constexpr int kClaimStepMs = 250;

// Wraps one prepared sqlite3_stmt. After execute or query the statement stays in its stepped state
// until the next bind, execute or query resets it. sqlite3_reset keeps bindings, so only changed
// parameters need binding again between runs.
class SqliteStatement final : public Statement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql)
        : Statement(std::string(sql))
        , m_db(db)
    {
        // On failure the handle may be null or partly built; finalizing a null handle is a no-op
        // in SQLite, so both cases are released before the throw.
        if (sqlite3_prepare_v2(db, m_sql.c_str(), static_cast<int>(m_sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
            const std::string msg = sqlite3_errmsg(db);
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw DbError(msg, m_sql);
        }
        // m_bound is sized to the number of ? marks, which lets bind reject an index the SQL does
        // not have.
        m_bound.resize(static_cast<size_t>(sqlite3_bind_parameter_count(m_stmt)));
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    // index is zero-based, while SQLite counts from 1: index 0 binds the first ?. The error
    // message reports the one-based number.
    void bind(int index, const Value& value) override
    {
        resetIfRun();
        if (index < 0 || static_cast<size_t>(index) >= m_bound.size())
            fail("parameter " + std::to_string(index + 1) + " does not exist");
        m_bound[static_cast<size_t>(index)] = value;
        const int i = index + 1;
        int rc = SQLITE_OK;
        // Booleans are bound as 1 or 0. Text and blobs are copied by SQLite (SQLITE_TRANSIENT), so
        // the Value may go away after bind. Any other alternative, such as a date, is bound as its
        // valueToText text.
        if (std::holds_alternative<Null>(value))
            rc = sqlite3_bind_null(m_stmt, i);
        else if (auto n = std::get_if<int64_t>(&value))
            rc = sqlite3_bind_int64(m_stmt, i, *n);
        else if (auto d = std::get_if<double>(&value))
            rc = sqlite3_bind_double(m_stmt, i, *d);
        else if (auto b = std::get_if<bool>(&value))
            rc = sqlite3_bind_int(m_stmt, i, *b ? 1 : 0);
        else if (auto s = std::get_if<std::string>(&value))
            rc = sqlite3_bind_text(m_stmt, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        else if (auto b = std::get_if<Bytes>(&value))
            rc = sqlite3_bind_blob(m_stmt, i, b->data.data(), static_cast<int>(b->data.size()), SQLITE_TRANSIENT);
        else {
            const std::string t = valueToText(value);
            rc = sqlite3_bind_text(m_stmt, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail(sqlite3_errmsg(m_db));
    }

    // Steps past every row until SQLITE_DONE, discarding any rows. The answer is
    // sqlite3_changes64: the rows changed by the most recent completed INSERT, UPDATE or DELETE on
    // this connection, which is 0 for an insert skipped by ON CONFLICT DO NOTHING.
    int64_t execute() override
    {
        resetIfRun();
        m_run = true;
        int rc;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) { }
        if (rc != SQLITE_DONE)
            fail(sqlite3_errmsg(m_db));
        return sqlite3_changes64(m_db);
    }

    // Only rewinds; the first next() performs the first step, so rows always start from the first
    // one again.
    void query() override
    {
        resetIfRun();
        m_run = true;
        m_hasRow = false;
    }

    // Each call steps once: a row answers true, SQLITE_DONE answers false, and any other code
    // throws with SQLite's message.
    bool next() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return m_hasRow = true;
        m_hasRow = false;
        if (rc != SQLITE_DONE)
            fail(sqlite3_errmsg(m_db));
        return false;
    }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    std::string columnName(int column) const override
    {
        const char* n = sqlite3_column_name(m_stmt, column);
        return n ? n : "";
    }
    // Column readers look at the current row, so they are meaningful only after next() has
    // answered true.
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    // The text is read before its byte length, as SQLite requires for the length to match the
    // text. The view points into SQLite's memory and stays valid only until the next step, reset
    // or finalize. NULL gives an empty view.
    std::string_view textView(int column) const override
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        if (!p)
            return {};
        return {p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))};
    }
    // A NULL column and a zero-length blob both come back as a null pointer, and so as an empty
    // string.
    std::string bytes(int column) const override
    {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        if (!p)
            return {};
        return {p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))};
    }
    // A native integer is returned as is, and a float is truncated toward zero (3.9 gives 3, -3.9
    // gives -3). Text and NULL go to the base class's conversion.
    int64_t toInt(int column) const override
    {
        const int t = sqlite3_column_type(m_stmt, column);
        if (t == SQLITE_INTEGER)
            return sqlite3_column_int64(m_stmt, column);
        if (t == SQLITE_FLOAT)
            return static_cast<int64_t>(sqlite3_column_double(m_stmt, column));
        return Statement::toInt(column);
    }
    double toDouble(int column) const override
    {
        const int t = sqlite3_column_type(m_stmt, column);
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
            return sqlite3_column_double(m_stmt, column);
        return Statement::toDouble(column);
    }

private:
    // The reset rewinds the statement without clearing its bindings.
    void resetIfRun()
    {
        if (m_run) {
            sqlite3_reset(m_stmt);
            m_run = false;
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_run = false;
    bool m_hasRow = false;
};

class SqliteConnection;

// Inserts rows one at a time through a single prepared INSERT. With ownTransaction it opens a
// transaction when built and commits it in finish(). A writer destroyed before finish() rolls
// back, so none of its rows stay. Inside a caller's transaction, the rows belong to that
// transaction.
class SqliteBulkWriter final : public BulkWriter {
public:
    SqliteBulkWriter(Connection& c, sqlite3* db, std::string sql, bool ownTransaction)
        : m_connection(c)
        , m_db(db)
        , m_sql(std::move(sql))
        , m_ownTransaction(ownTransaction)
    {
        // The transaction is opened before preparing, so a prepare failure must roll it back
        // before throwing.
        if (m_ownTransaction)
            m_connection.begin();
        if (sqlite3_prepare_v2(db, m_sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK) {
            const std::string msg = sqlite3_errmsg(db);
            if (m_ownTransaction)
                m_connection.rollback();
            throw DbError(msg, m_sql);
        }
    }
    // The statement is finalized before the rollback. A rollback error is swallowed because a
    // destructor must not throw.
    ~SqliteBulkWriter() override
    {
        sqlite3_finalize(m_stmt);
        if (m_ownTransaction && !m_finished) {
            try {
                m_connection.rollback();
            } catch (...) {
            }
        }
    }
    void set(int column, const Value& v) override
    {
        if (std::holds_alternative<Null>(v))
            setNull(column);
        else if (auto n = std::get_if<int64_t>(&v))
            setInt(column, *n);
        else if (auto d = std::get_if<double>(&v))
            setDouble(column, *d);
        else if (auto b = std::get_if<bool>(&v))
            setInt(column, *b ? 1 : 0);
        else if (auto dt = std::get_if<Date>(&v))
            setDate(column, *dt);
        else if (auto s = std::get_if<std::string>(&v))
            setText(column, *s);
        else if (auto b = std::get_if<Bytes>(&v))
            check(sqlite3_bind_blob(
                m_stmt, column + 1, b->data.data(), static_cast<int>(b->data.size()), SQLITE_TRANSIENT));
        else
            setText(column, valueToText(v));
    }
    void setText(int column, std::string_view t) override
    {
        check(sqlite3_bind_text(m_stmt, column + 1, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT));
    }
    void setInt(int column, int64_t n) override { check(sqlite3_bind_int64(m_stmt, column + 1, n)); }
    void setDouble(int column, double d) override { check(sqlite3_bind_double(m_stmt, column + 1, d)); }
    // An invalid date is stored as NULL. A valid one is written as fixed "YYYY-MM-DD" digits: year
    // 2024, month 3, day 7 gives "2024-03-07".
    void setDate(int column, Date d) override
    {
        if (!d.valid())
            return setNull(column);
        const auto ymd = d.ymd();
        char buf[11];
        buf[0] = static_cast<char>('0' + ymd.year / 1000 % 10);
        buf[1] = static_cast<char>('0' + ymd.year / 100 % 10);
        buf[2] = static_cast<char>('0' + ymd.year / 10 % 10);
        buf[3] = static_cast<char>('0' + ymd.year % 10);
        buf[4] = '-';
        buf[5] = static_cast<char>('0' + ymd.month / 10);
        buf[6] = static_cast<char>('0' + ymd.month % 10);
        buf[7] = '-';
        buf[8] = static_cast<char>('0' + ymd.day / 10);
        buf[9] = static_cast<char>('0' + ymd.day % 10);
        check(sqlite3_bind_text(m_stmt, column + 1, buf, 10, SQLITE_TRANSIENT));
    }
    void setNull(int column) override { check(sqlite3_bind_null(m_stmt, column + 1)); }
    // One step per row, which must reach SQLITE_DONE. On error the statement is reset so it can be
    // used again, and the message names the row counting from 1. After success the bindings are
    // cleared, so a column left unset in the next row is NULL rather than the previous row's
    // value.
    void endRow() override
    {
        if (sqlite3_step(m_stmt) != SQLITE_DONE) {
            const std::string msg = sqlite3_errmsg(m_db);
            sqlite3_reset(m_stmt);
            throw DbError(msg, m_sql, "row " + std::to_string(m_rows + 1));
        }
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        ++m_rows;
    }
    // Commits only a transaction this writer opened. A second call does nothing, and once finished
    // the destructor no longer rolls back.
    void finish() override
    {
        if (m_ownTransaction && !m_finished)
            m_connection.commit();
        m_finished = true;
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw DbError(sqlite3_errmsg(m_db), m_sql);
    }

    Connection& m_connection;
    sqlite3* m_db;
    std::string m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ownTransaction;
    bool m_finished = false;
};

class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string& path, bool create)
        : Connection(DbKind::Sqlite)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        // A filesystem error leaves ec set and existed false, so that path is treated as a missing
        // file.
        const bool existed = fs::exists(path, ec);
        if (!existed && !create)
            throw DbError("数据库连接失败! The database file does not exist: " + path);
        // NOMUTEX opens the connection without SQLite's per-connection mutex, so one connection
        // must not be used by two threads at once.
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
        // SQLite may hand back a handle even when opening fails, so it is closed in every case; a
        // null handle means allocation failed.
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            const std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError("数据库连接失败! " + msg + ": " + path);
        }
        // Read the header before anything writes: a file that is not a
        // database is reported and left exactly as it is.
        char* err = nullptr;
        // For a file just created here, the query succeeds and counts zero tables.
        if (sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : "unreadable";
            sqlite3_free(err);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError("数据库连接失败! " + path + " is not a Horalog database (" + msg + ")");
        }
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // analysis_limit bounds what "PRAGMA optimize" may cost after a
        // large write: it samples instead of reading whole indexes.
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF; "
             "PRAGMA cache_size=-65536; PRAGMA analysis_limit=400");
        // SQLite's LIKE is case-insensitive for ASCII, as the other database's
        // ILIKE would be; the stored statements rely on case-sensitive codes
        // only through '='.
    }
    ~SqliteConnection() override
    {
        if (m_db) {
            sqlite3_exec(m_db, "PRAGMA optimize", nullptr, nullptr, nullptr);
            sqlite3_close_v2(m_db);
        }
    }

    std::unique_ptr<Statement> prepare(std::string_view sql) override
    {
        return std::make_unique<SqliteStatement>(m_db, sql);
    }

protected:
    // BEGIN IMMEDIATE takes the file's write lock at once. A deferred
    // transaction that reads first and writes later fails at its first write
    // when another connection has written in between ("database is locked",
    // without waiting); this one waits for the lock instead, in short steps so
    // that the job can say that it waits and can be cancelled.
    void beginWriting(const WriteClaim& claim) override
    {
        // Puts the 10-second timeout back on every exit from this function, whether it returns or
        // throws.
        struct RestoreTimeout {
            sqlite3* db;
            ~RestoreTimeout() { sqlite3_busy_timeout(db, kBusyTimeoutMs); }
        } restore{m_db};
        // With a waiting callback each BEGIN IMMEDIATE gives up after about 250 ms, the callback
        // runs, and the loop tries again. Without one, a single attempt waits up to the full 10
        // seconds, then throws.
        if (claim.waiting)
            sqlite3_busy_timeout(m_db, kClaimStepMs);
        for (;;) {
            char* err = nullptr;
            const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, &err);
            if (rc == SQLITE_OK)
                return;
            const std::string msg = err ? err : sqlite3_errmsg(m_db);
            sqlite3_free(err);
            // Masking with 0xff reduces extended result codes to their primary code, so every
            // SQLITE_BUSY variant counts as busy.
            if ((rc & 0xff) != SQLITE_BUSY || !claim.waiting)
                throw DbError(msg, "BEGIN IMMEDIATE");
            claim.waiting();
        }
    }

public:
    void exec(std::string_view sql) override
    {
        const std::string s(sql);
        char* err = nullptr;
        if (sqlite3_exec(m_db, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : sqlite3_errmsg(m_db);
            sqlite3_free(err);
            throw DbError(msg, s);
        }
    }

    // For columns {a, b} this builds INSERT INTO t (a,b) VALUES (?,?). The writer opens its own
    // transaction only when no transaction is already open.
    std::unique_ptr<BulkWriter> bulkWriter(std::string_view table, const std::vector<std::string>& columns) override
    {
        std::string sql = "INSERT INTO " + dialect().ident(table) + " (";
        std::string marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            sql += i ? "," : "";
            sql += dialect().ident(columns[i]);
            marks += i ? ",?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        return std::make_unique<SqliteBulkWriter>(*this, m_db, sql, transactionDepth() == 0);
    }

    // COLLATE NOCASE makes the lookup ignore ASCII case, so "realday" finds REALDAY.
    bool tableExists(std::string_view table) override
    {
        auto st = query("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", {text(table)});
        return st->next();
    }

    std::vector<std::string> columnNames(std::string_view table) override
    {
        std::vector<std::string> out;
        auto st = query("SELECT name FROM pragma_table_info(?)", {text(table)});
        while (st->next()) {
            std::string n = st->text(0);
            for (auto& c : n)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.push_back(std::move(n));
        }
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace

// Any failure to open or recognise the file surfaces here as the constructor's DbError.
std::unique_ptr<Connection> openSqlite(const std::string& path, bool create)
{
    return std::make_unique<SqliteConnection>(path, create);
}

} // namespace horalog::data
