/*
 * Reads and changes departments and their employees for the department tree. Most calls use stored
 * statements opened by number through StoredStatements; a few run direct queries on EMPLOYEE. Each
 * function builds its own StoredStatements on the given connection and looks up columns by name
 * with requireColumn, so a stored text without the expected column throws DbError.
 */
#include "departmenttables.h"

#include "data/statements.h"

namespace horalog::data {

std::vector<DepartmentRow> departmentRows(Connection& db)
{
    StoredStatements s(db);
    auto st = s.open(Stmt::Departments);
    // Column indexes are resolved once, before the row loop.
    const int id = st->requireColumn("DEPTID");
    const int name = st->requireColumn("DEPNAM");
    std::vector<DepartmentRow> rows;
    while (st->next())
        rows.push_back({st->text(id), st->text(name)});
    return rows;
}

std::optional<std::string> nextDepartmentNumber(Connection& db, const std::string& parent)
{
    StoredStatements s(db);
    // The parent is a code of digits, so the prefix needs no LIKE escapes;
    // the stored text has no ESCAPE clause either.
    auto st = s.open(Stmt::NextDepartmentCode, {text(std::to_string(parent.size() + 2)), text(parent + "%")});
    if (!st->next())
        return std::nullopt;
    const int num = st->requireColumn("NUM");
    // A NULL NUM gives no number.
    if (st->isNull(num))
        return std::nullopt;
    std::string n = st->text(num);
    // A number read back as floating-point text ("103.0") keeps its digits.
    if (const auto dot = n.find('.'); dot != std::string::npos)
        n.resize(dot);
    if (n.empty())
        return std::nullopt;
    return n;
}

std::optional<std::string> departmentCodeByName(Connection& db, const std::string& name)
{
    StoredStatements s(db);
    auto st = s.open(Stmt::DepartmentByName, {text(name)});
    if (!st->next())
        return std::nullopt;
    return st->text(st->requireColumn("DEPTID"));
}

void insertDepartment(Connection& db, const std::string& code, const std::string& name)
{
    // The stored statement takes the name first, then the code.
    StoredStatements(db).execute(Stmt::InsertDepartment, {text(name), text(code)});
}

void renameDepartment(Connection& db, const std::string& code, const std::string& name)
{
    StoredStatements(db).execute(Stmt::RenameDepartment, {text(name), text(code)});
}

void deleteDepartmentRow(Connection& db, const std::string& code)
{
    StoredStatements(db).execute(Stmt::DeleteDepartment, {text(code)});
}

bool departmentHasEmployees(Connection& db, const std::string& code)
{
    StoredStatements s(db);
    // True as soon as one row exists; no row is read.
    return s.open(Stmt::EmployeesOfDepartment, {text(code)})->next();
}

std::vector<std::string> orphanDepartmentCodes(Connection& db)
{
    auto st = db.query("SELECT DISTINCT E.EMPDEP FROM EMPLOYEE E WHERE E.EMPDEP IS NULL OR NOT EXISTS "
                       "(SELECT 1 FROM DEPT D WHERE D.DEPTID=E.EMPDEP) ORDER BY E.EMPDEP");
    std::vector<std::string> codes;
    bool blank = false;
    while (st->next()) {
        std::string c = st->isNull(0) ? std::string() : st->text(0);
        // NULL, empty and all-space codes are merged into one empty entry, added only once: NULL
        // and "  " together give a single "".
        if (c.find_first_not_of(' ') == std::string::npos) {
            if (!blank)
                codes.push_back({});
            blank = true;
            continue;
        }
        codes.push_back(std::move(c));
    }
    return codes;
}

int64_t moveEmployeesToDepartment(Connection& db, const std::string& from, const std::string& to)
{
    // A blank from matches NULL or an empty trimmed EMPDEP, the same set that
    // orphanDepartmentCodes reports as one empty entry.
    if (from.find_first_not_of(' ') == std::string::npos)
        return db.execute("UPDATE EMPLOYEE SET EMPDEP=? WHERE EMPDEP IS NULL OR TRIM(EMPDEP)=''", {text(to)});
    return db.execute("UPDATE EMPLOYEE SET EMPDEP=? WHERE EMPDEP=?", {text(to), text(from)});
}

std::vector<TreeEmployeeRow> periodTreeEmployees(Connection& db, Date begin, Date endBound)
{
    // The period's population: still employed and entered before the end
    // bound, or left on or after the period's first day.
    auto st = db.query("SELECT EMPLID,EMPCAR,EMPDEP,EMPNAM,EMPSPA,EMPENT,EMPLEA,EMPCLA FROM EMPLOYEE WHERE "
                       "((EMPENT<? AND EMPLEA IS NULL) OR (EMPLEA>=? AND EMPENT<?)) ORDER BY EMPLID",
        {endBound, begin, endBound});
    std::vector<TreeEmployeeRow> rows;
    while (st->next()) {
        TreeEmployeeRow r;
        r.EMPLID = st->text(0);
        r.EMPCAR = st->text(1);
        r.EMPDEP = st->text(2);
        r.EMPNAM = st->text(3);
        r.EMPSPA = st->text(4);
        // A NULL date becomes a default Date.
        r.EMPENT = st->isNull(5) ? Date() : st->toDate(5);
        r.EMPLEA = st->isNull(6) ? Date() : st->toDate(6);
        r.EMPCLA = st->text(7);
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace horalog::data
