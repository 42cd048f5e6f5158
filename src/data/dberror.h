#pragma once
// The one error type of the data layer. It carries what is needed to find the
// fault without a debugger: the stored statement number (0 when the SQL did not
// come from table `sql`), the SQL text as sent and the bound values. Values of
// statements that carry secrets are replaced by "***" before they get here.

#include <stdexcept>
#include <string>

namespace horalog::data {

class DbError : public std::runtime_error {
public:
    DbError(std::string message, std::string sql = {}, std::string values = {}, int statementNumber = 0)
        : std::runtime_error(compose(message, sql, values, statementNumber))
        , m_message(std::move(message))
        , m_sql(std::move(sql))
        , m_values(std::move(values))
        , m_statementNumber(statementNumber)
    {
    }

    // The database's own message, without the context.
    const std::string& message() const { return m_message; }
    const std::string& sql() const { return m_sql; }
    const std::string& values() const { return m_values; }
    int statementNumber() const { return m_statementNumber; }

    DbError withStatementNumber(int number) const { return DbError(m_message, m_sql, m_values, number); }

private:
    static std::string compose(
        const std::string& message, const std::string& sql, const std::string& values, int number)
    {
        std::string out = message;
        if (number > 0)
            out += "\nstatement " + std::to_string(number);
        if (!sql.empty())
            out += "\nSQL: " + sql;
        if (!values.empty())
            out += "\nvalues: " + values;
        return out;
    }

    std::string m_message;
    std::string m_sql;
    std::string m_values;
    int m_statementNumber;
};

} // namespace horalog::data
