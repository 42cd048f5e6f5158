/*
 * Reads the work and enrol number lists an import checks against, and looks up a column's text
 * width in the schema definition. It also appends employee rows through the connection's bulk
 * writer.
 */
#include "importtables.h"

#include "data/employeetables.h"
#include "data/schema.h"

namespace horalog::data {

namespace {

std::vector<std::string> firstColumn(Statement& st)
{
    std::vector<std::string> out;
    // Null values are skipped, so the list may be shorter than the row count.
    while (st.next())
        if (!st.isNull(0))
            out.push_back(st.text(0));
    return out;
}

} // namespace

std::vector<std::string> allEmployeeWorkNumbers(Connection& db)
{
    auto st = db.query("SELECT EMPLID FROM EMPLOYEE");
    return firstColumn(*st);
}

std::vector<std::string> enrolNumbersHeldSince(Connection& db, Date periodBegin)
{
    // There is no entry-date bound: anyone who has not left before periodBegin counts.
    auto st = db.query("SELECT EMPCAR FROM EMPLOYEE WHERE EMPLEA IS NULL OR EMPLEA>=?", {periodBegin});
    return firstColumn(*st);
}

int employeeTextWidth(const std::string& column)
{
    // Answers 0 for a non-text column, for an unknown column, or when baseTables has no EMPLOYEE.
    for (const TableDef& t : baseTables()) {
        if (t.name != "EMPLOYEE")
            continue;
        for (const ColumnDef& c : t.columns)
            if (c.name == column)
                return c.type == ColumnType::Text ? c.width : 0;
    }
    return 0;
}

EmployeeAppender::EmployeeAppender(Connection& db, std::vector<std::string> columns)
    : m_db(db)
    , m_columns(std::move(columns))
{
    // Columns are checked here, before any writer exists, because add passes them to bulkWriter.
    if (m_columns.empty())
        throw DbError("an employee row without fields");
    for (const auto& c : m_columns)
        if (!isEmployeeColumn(c))
            throw DbError("unknown employee column: " + c);
}

EmployeeAppender::~EmployeeAppender() = default;

void EmployeeAppender::add(const Values& row)
{
    if (row.size() != m_columns.size())
        throw DbError("an employee row with " + std::to_string(row.size()) + " values for "
            + std::to_string(m_columns.size()) + " columns");
    // The writer opens on the first row, so an appender given no rows never opens one.
    if (!m_writer)
        m_writer = m_db.bulkWriter("EMPLOYEE", m_columns);
    for (size_t i = 0; i < row.size(); ++i)
        m_writer->set(static_cast<int>(i), row[i]);
    m_writer->endRow();
}

int64_t EmployeeAppender::finish()
{
    // With no row added, finish answers 0; after finishing, the writer is released and a later add
    // opens a new one.
    if (!m_writer)
        return 0;
    m_writer->finish();
    const int64_t n = m_writer->rowsWritten();
    m_writer.reset();
    return n;
}

} // namespace horalog::data
