#pragma once
// Every difference between the two database kinds in one place: column types,
// quoting of reserved names, weekday and day-of-month expressions, width
// changes. Nothing else in the program writes dialect-specific SQL.

#include <string>
#include <string_view>

namespace horalog::data {

// The login context's DbKind: "1" the SQLite file in the home folder, "2" a
// PostgreSQL server.
enum class DbKind { Sqlite = 1, Postgres = 2 };

enum class ColumnType { Integer, Float, Text, Boolean, Date, DateTime, LongText, Binary };

class Dialect {
public:
    explicit Dialect(DbKind kind)
        : m_kind(kind)
    {
    }
    DbKind kind() const { return m_kind; }
    bool isSqlite() const { return m_kind == DbKind::Sqlite; }
    const char* name() const { return isSqlite() ? "sqlite" : "postgresql"; }

    // Column clause type; an identity column is the table's integer key.
    std::string columnType(ColumnType type, int width, bool identity) const;

    // A table or column name as it must appear in SQL. Reserved words
    // ("Table", "KEY") are quoted; on PostgreSQL every name is folded to lower
    // case so that name comparisons stay case-insensitive.
    std::string ident(std::string_view name) const;

    // Rewrites bracketed names ("[Table]") of a SQL text into this dialect's
    // form and expands the helper macros {DOW:expr} (weekday 0 Sunday .. 6),
    // {DAY:expr} (day of the month) and {STARTS:text,prefix} (startsWith).
    // Used when the stored statements and the schema are written.
    std::string translate(std::string_view sql) const;

    // A condition that is true when `text` begins with `prefix`, letter case
    // included (SQLite's LIKE ignores it, PostgreSQL's does not; neither
    // takes part here).
    std::string startsWith(std::string_view text, std::string_view prefix) const;

    // SQL that turns a text column into a binary one, keeping the bytes of
    // every stored text; nothing happens to a column that is binary already.
    std::string textToBinaryColumn(std::string_view table, std::string_view column) const;

    // SQL that widens a text column to at least `width` characters, or empty
    // when the database does not enforce widths.
    std::string widenColumn(std::string_view table, std::string_view column, int width) const;

private:
    DbKind m_kind;
};

bool isReservedWord(std::string_view name);

} // namespace horalog::data
