#pragma once
// What the employee import reads and writes in one go: the work numbers of
// every employee, the enrol numbers that are held in a period, the widths of
// the employee columns, and the new employee rows appended in bulk.
//
// Every value is bound; column names are checked against the EMPLOYEE
// columns before they reach SQL. Failures throw DbError.

#include "data/connection.h"

#include <memory>
#include <string>
#include <vector>

namespace horalog::data {

// EMPLID of every employee, left or not, as stored.
std::vector<std::string> allEmployeeWorkNumbers(Connection& db);

// EMPCAR of every employee who is active (no leave date) or left on or after
// `periodBegin`, as stored.
std::vector<std::string> enrolNumbersHeldSince(Connection& db, Date periodBegin);

// The width of an EMPLOYEE text column as created (0: unlimited or not a
// text column); a value longer than this many characters cannot be stored.
int employeeTextWidth(const std::string& column);

// Appends new EMPLOYEE rows, all with the same columns, inside the caller's
// transaction (a prepared insert on SQLite, COPY on PostgreSQL). Nothing
// else may run on the connection between the first add() and finish().
class EmployeeAppender {
public:
    // Throws DbError for a column that is not an EMPLOYEE column or is EMPNTD.
    EmployeeAppender(Connection& db, std::vector<std::string> columns);
    ~EmployeeAppender();
    EmployeeAppender(const EmployeeAppender&) = delete;
    EmployeeAppender& operator=(const EmployeeAppender&) = delete;

    // One row: a value per column, in the order given (texts, dates, Null).
    void add(const Values& row);
    // Answers the rows written.
    int64_t finish();

private:
    Connection& m_db;
    std::vector<std::string> m_columns;
    std::unique_ptr<BulkWriter> m_writer;
};

} // namespace horalog::data
