/*
 * Implements the shared parts of Statement and Connection on top of their virtual primitives:
 * binding by position, case-insensitive column lookup, conversion of a column's text into numbers,
 * flags and dates, and nested transactions counted in m_depth. Each conversion reads textView()
 * and parses it, so a backend only has to supply text and null checks. Depth 0 maps to BEGIN,
 * COMMIT and ROLLBACK, and each inner level to a savepoint named "sp" plus the depth, so every
 * begin must be paired with a commit or a rollback.
 */
#include "connection.h"

#include <charconv>
#include <cstdlib>
#include <strings.h>

namespace horalog::data {

void Statement::bindAll(const Values& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i), values[i]);
}

// Binds Null at as many positions as m_bound currently holds.
void Statement::clearBindings()
{
    for (size_t i = 0; i < m_bound.size(); ++i)
        bind(static_cast<int>(i), Null{});
}

int Statement::columnIndex(std::string_view name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        const std::string c = columnName(i);
        // The length check comes first, so strncasecmp over c.size() compares whole names:
        // "deptid" matches "DEPTID", but "DEPT" does not.
        if (c.size() == name.size() && strncasecmp(c.data(), name.data(), c.size()) == 0)
            return i;
    }
    return -1;
}

int Statement::requireColumn(std::string_view name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        fail("the result has no column " + std::string(name));
    return i;
}

int64_t Statement::toInt(int column) const
{
    const std::string_view t = textView(column);
    int64_t n = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    if (r.ec != std::errc())
        return static_cast<int64_t>(toDouble(column));
    if (r.ptr != t.data() + t.size() && *r.ptr == '.')
        return static_cast<int64_t>(toDouble(column));
    return n;
}

double Statement::toDouble(int column) const
{
    const std::string s = text(column);
    if (s.empty())
        return 0;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // If strtod consumed nothing, there was no number: "abc" gives 0 and "3x" gives 3.
    return end == s.c_str() ? 0 : d;
}

bool Statement::toBool(int column) const
{
    const std::string_view t = textView(column);
    if (t.empty())
        return false;
    const char c = t.front();
    // Only the first character decides: "1", "true", "Yes", "7" and "-1" give true; "0", "f", "N"
    // and empty text give false.
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y' || (c >= '2' && c <= '9') || c == '-';
}

Date Statement::toDate(int column) const
{
    const std::string_view t = textView(column);
    // Only the first ten characters are parsed, so any time part is ignored. Shorter or unparsable
    // text gives a default Date.
    return t.size() >= 10 ? Date::parse(t.substr(0, 10)).value_or(Date()) : Date();
}

DateTime Statement::toDateTime(int column) const
{
    DateTime dt;
    if (!DateTime::parse(textView(column), dt))
        return {};
    return dt;
}

Value Statement::value(int column) const
{
    if (isNull(column))
        return Null{};
    return text(column);
}

std::string Statement::scalarText()
{
    query();
    // An empty result, a result without columns, or a NULL first value all give an empty string.
    if (!next() || columnCount() == 0 || isNull(0))
        return {};
    return text(0);
}

void Statement::fail(const std::string& message) const
{
    throw DbError(message, m_sql, describeValues(m_bound));
}

int64_t Connection::execute(std::string_view sql, const Values& values)
{
    auto st = prepare(sql);
    st->bindAll(values);
    return st->execute();
}

std::unique_ptr<Statement> Connection::query(std::string_view sql, const Values& values)
{
    auto st = prepare(sql);
    st->bindAll(values);
    st->query();
    return st;
}

void Connection::begin()
{
    if (m_depth == 0)
        exec("BEGIN");
    else
        exec("SAVEPOINT sp" + std::to_string(m_depth));
    ++m_depth;
}

void Connection::begin(const WriteClaim& claim)
{
    if (m_depth == 0)
        beginWriting(claim);
    else
        exec("SAVEPOINT sp" + std::to_string(m_depth));
    ++m_depth;
    // The claim is taken after the depth was raised, so the rollback on failure undoes exactly
    // this level; at the outermost level it issues ROLLBACK.
    try {
        claimTables(claim);
    } catch (...) {
        rollback();
        throw;
    }
}

void Connection::beginWriting(const WriteClaim&)
{
    exec("BEGIN");
}

// By default nothing is claimed beyond what beginWriting did.
void Connection::claimTables(const WriteClaim&)
{
}

void Connection::commit()
{
    if (m_depth <= 0)
        throw DbError("commit without a transaction");
    // The depth is lowered before choosing the statement: committing at depth 2 releases sp1, the
    // savepoint begin() created when the depth was 1.
    --m_depth;
    if (m_depth == 0)
        exec("COMMIT");
    else
        exec("RELEASE SAVEPOINT sp" + std::to_string(m_depth));
}

void Connection::rollback()
{
    // Unlike commit, a rollback with no open transaction is silently ignored.
    if (m_depth <= 0)
        return;
    --m_depth;
    if (m_depth == 0)
        exec("ROLLBACK");
    else
        exec("ROLLBACK TO SAVEPOINT sp" + std::to_string(m_depth) + "; RELEASE SAVEPOINT sp" + std::to_string(m_depth));
}

bool Connection::columnExists(std::string_view table, std::string_view column)
{
    std::string want(column);
    // Upper-cased so it can be compared with columnNames(), whose names are upper-cased.
    for (auto& c : want)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& c : columnNames(table))
        if (c == want)
            return true;
    return false;
}

} // namespace horalog::data
