#pragma once
// The thin data layer: a connection to the SQLite file or to a PostgreSQL
// server, prepared statements with bound values, forward-only reading, an RAII
// transaction guard and a bulk writer for the batch jobs.
//
// One connection belongs to one thread. Every failure throws DbError with the
// SQL and the bound values. SQL texts use '?' for parameters in both dialects;
// the PostgreSQL side numbers them. Result column names are compared without
// regard to letter case (PostgreSQL folds unquoted names to lower case).

#include "data/dberror.h"
#include "data/dialect.h"
#include "data/value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace horalog::data {

class Statement {
public:
    virtual ~Statement() = default;

    const std::string& sql() const { return m_sql; }

    // Parameters are numbered from 0. Binding after a run starts a new run.
    virtual void bind(int index, const Value& value) = 0;
    void bindAll(const Values& values);
    void clearBindings();

    // Runs a statement that returns no rows; answers the number of rows it
    // changed.
    virtual int64_t execute() = 0;

    // Runs a query; rows are then read with next().
    virtual void query() = 0;
    virtual bool next() = 0;

    virtual int columnCount() const = 0;
    virtual std::string columnName(int column) const = 0;
    int columnIndex(std::string_view name) const; // -1 when absent
    int requireColumn(std::string_view name) const; // throws when absent

    virtual bool isNull(int column) const = 0;
    virtual std::string_view textView(int column) const = 0;
    std::string text(int column) const { return std::string(textView(column)); }
    virtual int64_t toInt(int column) const;
    virtual double toDouble(int column) const;
    bool toBool(int column) const;
    Date toDate(int column) const;
    DateTime toDateTime(int column) const;
    // The bytes of a binary column (a BLOB, a bytea), every byte as stored.
    virtual std::string bytes(int column) const { return text(column); }
    Value value(int column) const; // as text, or Null

    // Convenience for single-value queries: the first column of the first row.
    std::string scalarText();

protected:
    explicit Statement(std::string sql)
        : m_sql(std::move(sql))
    {
    }
    [[noreturn]] void fail(const std::string& message) const;

    std::string m_sql;
    Values m_bound;
};

// Appends many rows to one table as fast as the database allows: a prepared
// INSERT inside the caller's transaction on SQLite, COPY on PostgreSQL. Values
// are set per column for the current row, then endRow(). finish() must be
// called; a writer destroyed without it discards what it buffered.
class BulkWriter {
public:
    virtual ~BulkWriter() = default;
    virtual void set(int column, const Value& value) = 0;
    virtual void setText(int column, std::string_view text) = 0;
    virtual void setInt(int column, int64_t n) = 0;
    virtual void setDouble(int column, double d) = 0;
    virtual void setDate(int column, Date d) = 0;
    virtual void setNull(int column) = 0;
    virtual void endRow() = 0;
    virtual void finish() = 0;
    int64_t rowsWritten() const { return m_rows; }

protected:
    int64_t m_rows = 0;
};

// What a write job claims when its transaction begins: the tables it writes.
// The transaction then holds the right to write them from its first
// statement on, so that two jobs never find out half-way that the other one
// got there first. SQLite has one writer for the whole file (BEGIN
// IMMEDIATE); PostgreSQL serialises the jobs that write the same table
// (transaction-level advisory locks, taken in one order).
struct WriteClaim {
    std::vector<std::string> tables;
    // Called when another job holds the right to write, then about four times
    // a second until it is free. It may throw to stop waiting; the
    // transaction is then rolled back. Without it the claim waits as long as
    // any other write waits for a busy database, then fails.
    std::function<void()> waiting;
};

class Connection {
public:
    virtual ~Connection() = default;

    const Dialect& dialect() const { return m_dialect; }
    DbKind kind() const { return m_dialect.kind(); }

    virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
    // Runs SQL text without parameters (schema changes, pragmas); several
    // statements separated by ';' are allowed.
    virtual void exec(std::string_view sql) = 0;

    // Shortcuts that prepare, bind and run once.
    int64_t execute(std::string_view sql, const Values& values = {});
    std::unique_ptr<Statement> query(std::string_view sql, const Values& values = {});

    // Transactions nest: an inner level is a savepoint.
    void begin();
    // A transaction of a write job: see WriteClaim. An inner level only
    // claims the tables (PostgreSQL).
    void begin(const WriteClaim& claim);
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    virtual std::unique_ptr<BulkWriter> bulkWriter(std::string_view table, const std::vector<std::string>& columns) = 0;

    // Schema questions, case-insensitive.
    virtual bool tableExists(std::string_view table) = 0;
    virtual std::vector<std::string> columnNames(std::string_view table) = 0; // upper-cased
    bool columnExists(std::string_view table, std::string_view column);

protected:
    explicit Connection(DbKind kind)
        : m_dialect(kind)
    {
    }
    // The outermost BEGIN of a write transaction (SQLite waits here for the
    // file's write lock).
    virtual void beginWriting(const WriteClaim& claim);
    // Claims the tables inside the open transaction (PostgreSQL waits here).
    virtual void claimTables(const WriteClaim& claim);

private:
    Dialect m_dialect;
    int m_depth = 0;
};

// Commits on commit(), rolls back when destroyed without it (an exception, an
// early return, a cancelled job): the data stays as it was before.
class Transaction {
public:
    explicit Transaction(Connection& c)
        : m_connection(c)
    {
        m_connection.begin();
    }
    Transaction(Connection& c, const WriteClaim& claim)
        : m_connection(c)
    {
        m_connection.begin(claim);
    }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_connection.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_connection.commit();
        m_done = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& m_connection;
    bool m_done = false;
};

// Opens the SQLite database file, creating an empty file when `create` is true
// and it does not exist. Throws DbError when the file is not a database; the
// file is never changed then.
std::unique_ptr<Connection> openSqlite(const std::string& path, bool create = true);

// Opens a PostgreSQL connection from a libpq connection string. Throws DbError
// when the server cannot be reached.
std::unique_ptr<Connection> openPostgres(const std::string& conninfo);

} // namespace horalog::data
