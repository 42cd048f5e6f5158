/*
 * Keeps a numbered catalogue of SQL texts and runs them by number. writeStatementCatalogue passes
 * each catalogue text through the dialect's translate and stores the result in table sql.
 * StoredStatements::fetchText reads a text back from that table and caches it by number. expand
 * turns the text's marks into ? parameters, checked identifiers and the rendered Condition.
 * prepare binds the collected values, open runs the query and execute runs a change. Errors raised
 * past expansion are tagged with the statement number, and for statements with secret arguments
 * the error is rebuilt with "***".
 */
#include "statements.h"

#include "data/schema.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace horalog::data {

// The employees of a period: entered before the end bound and either still
// employed or left on or after the period's begin. Arguments: end bound,
// begin, end bound.
#define POP "((EMPENT<%F AND EMPLEA IS NULL) OR (EMPLEA>=%F) AND (EMPENT<%F))"
// Takes seven arguments, the texts for weekday numbers 0 to 6, and picks one by the value of the
// {DOW:...} token; expand copies that token through unchanged, since only '%' and quotes are
// special to it.
#define WEEKDAY_CASE(col)                                                                                              \
    "CASE {DOW:" col "} WHEN 0 THEN %S WHEN 1 THEN %S WHEN 2 THEN %S WHEN 3 THEN %S WHEN 4 THEN %S WHEN 5 THEN %S "    \
    "WHEN 6 THEN %S END"

namespace {

const std::vector<CatalogueEntry> kCatalogue = {
    {1, "SELECT DEPTID,DEPNAM FROM DEPT ORDER BY DEPTID"},
    {2,
        "SELECT MAX(CAST(DEPTID AS BIGINT))+1 AS NUM FROM DEPT WHERE LENGTH(DEPTID)=CAST(%S AS INTEGER) AND DEPTID "
        "LIKE %S"},
    {3, "SELECT DEPTID,DEPNAM FROM DEPT WHERE DEPNAM=%S"},
    {4, "INSERT INTO DEPT (DEPNAM,DEPTID) VALUES (%S,%S)"},
    {5, "UPDATE DEPT SET DEPNAM=%S WHERE DEPTID=%S"},
    {6, "SELECT EMPLID FROM EMPLOYEE WHERE EMPDEP=%S"},
    {7, "DELETE FROM DEPT WHERE DEPTID=%S"},
    {10, "SELECT COUNT(*) AS CNT FROM [CLASS]"},
    {12,
        "SELECT A.*,DEPNAM,DEPTID FROM EMPLOYEE A LEFT JOIN DEPT ON A.EMPDEP=DEPTID WHERE " POP
        " %C ORDER BY A.EMPLID"},
    {13, "SELECT CLASID,CLANAM FROM [CLASS] ORDER BY CLASID"},
    {14, "SELECT BASEID,BASCHS,BASCHT,BASENG FROM [BASE] WHERE BASMOD=%S ORDER BY BASEID"},
    {16, "SELECT EMPLID,EMPNAM FROM EMPLOYEE WHERE EMPNTD<>%F AND EMPLID=%S AND " POP},
    {17, "SELECT EMPLID,EMPNAM FROM EMPLOYEE WHERE EMPLID=%S AND " POP},
    {18, "SELECT EMPLID,EMPNAM FROM EMPLOYEE WHERE EMPNTD<>%F AND EMPCAR=%S AND EMPENT<%F"},
    {19, "SELECT EMPLID,EMPNAM FROM EMPLOYEE WHERE EMPCAR=%S AND EMPENT<%F"},
    {22, "SELECT FIENUM,FIENAM,FIECHS FROM ExcelFields,ExcelTable WHERE FIEEXC=EXCNUM AND EXCNAM=%S ORDER BY FIENUM"},
    {24, "SELECT MAX(MEMNTD)+1 AS MEMNTD FROM [MEMO]"},
    {25, "INSERT INTO [MEMO] (MEMNTD,MEMUSE,MEMTIM,MEMTXT) VALUES (%S,%S,%S,%S)"},
    {26, "INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEFLG) VALUES (%S,%S,%S,%S,%S)"},
    {27, "SELECT ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV FROM ONETIM WHERE ONEDAT>%F AND 1=0 %C"},
    {28,
        "SELECT A.*,EMPNAM,DEPNAM FROM [SHIFT] A,EMPLOYEE,DEPT WHERE A.SHIEMP=EMPLID AND EMPDEP=DEPTID AND "
        "((EMPENT<%F AND EMPLEA IS NULL) OR (EMPLEA>=%F) AND (EMPENT<%F)) %C ORDER BY EMPLID"},
    {29, "SELECT CLASID,CLANAM,CLATIM,CLAPSJ FROM [CLASS] ORDER BY CLASID"},
    {36, "SELECT BASEID,BASCHS,BASCHT,BASENG FROM [BASE] WHERE BASMOD=%S ORDER BY BASEID"},
    {37, "SELECT * FROM [RULE] ORDER BY RULEID"},
    {38, "SELECT CLASID,CLANAM,CLAPSJ,CLATIM FROM [CLASS] ORDER BY CLASID"},
    {39, "SELECT * FROM [SECTION] WHERE SECCLA=%S ORDER BY SECTID"},
    {40, "SELECT * FROM HOLIDAY ORDER BY HOLDAT"},
    {41,
        "SELECT SHIEMP,SHID01,SHID02,SHID03,SHID04,SHID05,SHID06,SHID07,SHID08,SHID09,SHID10,SHID11,SHID12,SHID13,"
        "SHID14,SHID15,SHID16,SHID17,SHID18,SHID19,SHID20,SHID21,SHID22,SHID23,SHID24,SHID25,SHID26,SHID27,SHID28,"
        "SHID29,SHID30,SHID31 FROM [SHIFT] WHERE SHIMON=%S"},
    {42,
        "SELECT EMPLID,EMPENT,EMPLEA,EMPCLA,EMPRES,RULPSJ,RULREP,RULYCJ,RULLA1,RULLV1,RULLA2,RULLV2,RULLA3,RULLV3,"
        "RULLA4,RULLV4,RULLV5,RULPRA,RULRRA,RULHRA,RULYRA,RULLRA,RULKRA,RULREA,RULRVA,RULRE2,RULPJC,RULPJV,RULCZC,"
        "RULREC FROM EMPLOYEE,[RULE],DEPT WHERE EMPATT=RULEID AND EMPDEP=DEPTID AND " POP " %C"},
    {43, "SELECT * FROM DAYREP WHERE 1=0"},
    {44, "SELECT HOLDAT,HOLEND,HOLMEM FROM HOLIDAY ORDER BY HOLDAT"},
    {45, "SELECT ONEDAT,ONETIM,ONEDEV FROM ONETIM WHERE ONEEMP=%S AND ONEDAT BETWEEN %F AND %F ORDER BY ONEDAT,ONETIM"},
    // Leaves that reach into a day: begun before the first bound, not ended
    // before the second. The analysis passes the day after next as the first
    // bound (a night shift reaches into the next day), the correction the
    // next day.
    {46, "SELECT LEATYP,LEABEG,LEAEND FROM LEAVE WHERE LEAEMP=%S AND LEABEG<%F AND LEAEND>=%F ORDER BY LEABEG,LEANTD"},
    // The daily results and the day punches of a range, employee by employee.
    // The employees come first and in work-number order, so that a list can
    // show its first rows at once: SQLite reads them through the work-number
    // index and sorts only each employee's days (CROSS JOIN keeps its join
    // order), instead of sorting every row of the range before the first.
    {47,
        "SELECT EMPCAR,EMPNAM,DEPNAM," WEEKDAY_CASE(
            "A.DAYDAT") " AS DAYWEK,A.* FROM EMPLOYEE CROSS JOIN DAYREP A CROSS JOIN DEPT "
                        "WHERE A.DAYEMP=EMPLID AND EMPDEP=DEPTID AND " POP
                        " AND A.DAYDAT BETWEEN %F AND %F %C ORDER BY EMPLID,A.DAYDAT"},
    {52,
        "SELECT A.*," WEEKDAY_CASE(
            "A.MULDAT") " AS MULWEK,EMPCAR,EMPNAM,DEPNAM FROM EMPLOYEE CROSS JOIN MULTIM A CROSS JOIN DEPT "
                        "WHERE A.MULEMP=EMPLID AND EMPDEP=DEPTID AND " POP
                        " AND A.MULDAT BETWEEN %F AND %F %C ORDER BY EMPLID,A.MULDAT"},
    {53, "DELETE FROM MULTIM WHERE MULDAT BETWEEN %F AND %F"},
    {54, "SELECT ONEEMP,ONEDAT,ONETIM,ONEDEV FROM ONETIM WHERE ONEDAT BETWEEN %F AND %F ORDER BY ONEEMP,ONEDAT,ONETIM"},
    {55, "SELECT * FROM MULTIM WHERE MULDAT BETWEEN %F AND %F AND 1=0"},
    // The selection column and its value, compared exactly (letter case
    // included); the department column also takes the sub-departments, the
    // codes that begin with the department's (%2:S and %3:S are the column
    // and the value again).
    {61,
        "DELETE FROM DAYREP WHERE DAYDAT BETWEEN %F AND %F AND DAYEMP IN (SELECT EMPLID FROM EMPLOYEE WHERE (%I=%S "
        "OR (UPPER(%2:S)='EMPDEP' AND {STARTS:EMPDEP,%3:S})) AND " POP ")"},
    {62, "SELECT EMPCAR,EMPSPA,EMPLID FROM EMPLOYEE WHERE EMPLEA IS NULL AND EMPENT<%F %C"},
    {63, "SELECT EMPCAR,EMPSPA,EMPLID,EMPLEA FROM EMPLOYEE WHERE EMPLEA IS NOT NULL AND EMPLEA>=%F AND EMPENT<%F %C"},
    {64, "SELECT USERID,USENAM,USEPAS,USEPOW FROM USERS ORDER BY USERID"},
    {72, "SELECT PERMON,PERBEG,PEREND FROM PERIOD ORDER BY PERMON"},
    {73, "SELECT PERBEG,PEREND FROM PERIOD WHERE PERMON=%S"},
    {75, "SELECT COMNAM FROM COMPANY"},
    {79, "SELECT * FROM DEFINE ORDER BY DEFNAM"},
    {80, "UPDATE ONETIM SET ONETIM=%S WHERE ONEEMP=%S AND ONEDAT=%F AND ONETIM=%S"},
    {81, "UPDATE [SHIFT] SET %I=%S WHERE SHIEMP=%S AND SHIMON=%S"},
    {82, "DELETE FROM %I"},
    {83, "DELETE FROM %I WHERE %I BETWEEN %F AND %F"},
    {84, "DELETE FROM DAYREP WHERE DAYDAT BETWEEN %F AND %F"},
    {85, "SELECT BASEID,BASCHS,BASCHT,BASENG FROM [BASE] WHERE BASMOD='LEAV' ORDER BY BASEID"},
    {88,
        "SELECT EMPNTD,EMPSTA,EMPLID,EMPCAR,EMPNAM,DEPNAM,EMPRES FROM EMPLOYEE,DEPT WHERE EMPDEP=DEPTID AND " POP
        " %C ORDER BY EMPLID"},
    {91,
        "SELECT * FROM (SELECT ONENTD,ONEEMP,ONEDAT,ONETIM,EMPCAR,EMPNAM,DEPNAM,ONESTA,ONEMEM,EMPDEP,ONEFLG FROM "
        "ONETIM,"
        "EMPLOYEE,DEPT WHERE ONEEMP=EMPLID AND EMPDEP=DEPTID AND ONESTA='1' AND " POP ") A LEFT JOIN [MEMO] B ON "
        "B.MEMNTD=A.ONEMEM WHERE 1=1 %C ORDER BY A.ONEEMP,A.ONEDAT,A.ONETIM"},
    {92,
        "SELECT * FROM (SELECT LEANTD,LEAEMP,LEABEG,LEAEND,LEATYP,BASCHS,EMPNAM,DEPNAM,EMPDEP,LEASTA,LEAMEM FROM LEAVE,"
        "EMPLOYEE,DEPT,[BASE] WHERE LEAEMP=EMPLID AND EMPDEP=DEPTID AND BASMOD='LEAV' AND LOWER(LEATYP)=LOWER(BASEID) "
        "AND " POP ") A LEFT JOIN [MEMO] B ON B.MEMNTD=A.LEAMEM WHERE 1=1 %C ORDER BY A.LEAEMP,A.LEABEG"},
    {104, "DELETE FROM [SECTION] WHERE SECCLA=%S"},
    {105, "SELECT EMPLID FROM EMPLOYEE WHERE " POP " AND EMPNAM=%S"},
    {111, "UPDATE [CLASS] SET CLATIM=%S WHERE CLASID=%S"},
    {140, "DELETE FROM ONETIM WHERE ONEEMP=%S AND ONEDAT=%F AND ONETIM=%S"},
    {143, "UPDATE USERS SET USEPAS=%S WHERE USENAM=%S"},
    {146,
        "SELECT EMPLID AS DAYEMP,MAX(EMPCAR) AS EMPCAR,MAX(EMPNAM) AS EMPNAM,MAX(DEPTID) AS DEPTID,"
        "MAX(DEPNAM) AS DEPNAM,SUM(DAYWOR) AS DAYWOR,SUM(DAYLAT) AS DAYLAT,SUM(DAYLTI) AS DAYLTI,"
        "SUM(DAYEAR) AS DAYEAR,SUM(DAYETI) AS DAYETI,SUM(DAYABS) AS DAYABS,SUM(DAYRES) AS DAYRES,SUM(DAYCOM) AS DAYCOM,"
        "SUM(DAYOVE) AS DAYOVE,SUM(DAYHOL) AS DAYHOL,SUM(DAYC01) AS DAYC01,SUM(DAYC02) AS DAYC02,SUM(DAYC03) AS DAYC03,"
        "SUM(DAYC04) AS DAYC04,SUM(DAYC05) AS DAYC05,SUM(DAYC06) AS DAYC06,SUM(DAYC07) AS DAYC07,SUM(DAYC08) AS DAYC08,"
        "SUM(DAYC09) AS DAYC09,SUM(DAYC10) AS DAYC10,SUM(DAYC11) AS DAYC11,SUM(DAYC12) AS DAYC12,SUM(DAYC13) AS DAYC13,"
        "SUM(DAYC14) AS DAYC14,SUM(DAYC15) AS DAYC15,SUM(DAYLBJ) AS DAYLBJ,SUM(DAYKYJ) AS DAYKYJ,SUM(DAYATI) AS DAYATI,"
        "SUM(DAYLEK) AS DAYLEK,SUM(DAYYCJ) AS DAYYCJ,SUM(DAYCQR) AS DAYCQR,SUM(DAYYCQ) AS DAYYCQ FROM EMPLOYEE "
        "CROSS JOIN DAYREP CROSS JOIN DEPT WHERE DAYEMP=EMPLID AND EMPDEP=DEPTID AND " POP
        " AND DAYDAT BETWEEN %F AND %F %C GROUP BY EMPLID ORDER BY 4,1"},
    {149, "DELETE FROM Finger WHERE EnrollNumber=%S"},
    {150, "SELECT * FROM ONEDAY WHERE 1=0"},
    {151,
        "SELECT DISTINCT ONEEMP,ONETIM,ONEDEV FROM ONETIM WHERE {DAY:ONEDAT}=CAST(%S AS INTEGER) AND ONEDAT BETWEEN %F "
        "AND %F ORDER BY ONEEMP,ONETIM"},
    {152,
        "SELECT SUM(MaxNum) AS TotalRowCount FROM (SELECT ONEEMP,MAX(N) AS MaxNum FROM (SELECT ONEEMP,ONEDAT,"
        "COUNT(DISTINCT ONETIM) AS N FROM ONETIM WHERE ONEDAT BETWEEN %F AND %F GROUP BY ONEEMP,ONEDAT) T GROUP BY "
        "ONEEMP) M"},
    {153,
        "SELECT ONEEMP,MAX(N) AS MaxNum FROM (SELECT ONEEMP,ONEDAT,COUNT(DISTINCT ONETIM) AS N FROM ONETIM WHERE "
        "ONEDAT BETWEEN %F AND %F GROUP BY ONEEMP,ONEDAT) T GROUP BY ONEEMP ORDER BY ONEEMP"},
    {154,
        "SELECT A.*,EMPNAM,DEPNAM FROM ONEDAY A,EMPLOYEE,DEPT WHERE A.ONEEMP=EMPLID AND EMPDEP=DEPTID AND " POP
        " ORDER BY A.ONEEMP"},
    {155, "SELECT * FROM [CLASS] A LEFT JOIN [SECTION] B ON A.CLASID=B.SECCLA ORDER BY A.CLASID,B.SECTID"},
    {156, "DELETE FROM MULTIM WHERE MULDAT BETWEEN %F AND %F %C"},
    {157, "SELECT * FROM ONETIM WHERE ONEDAT BETWEEN %F AND %F %C ORDER BY ONEEMP,ONEDAT,ONETIM"},
    {160,
        "SELECT A.*,EMPNAM,EMPCAR,DEPNAM FROM WEEKSHIFT A,EMPLOYEE,DEPT WHERE A.WEEEMP=EMPLID AND EMPDEP=DEPTID "
        "AND " POP " %C ORDER BY EMPLID"},
};

// Statements whose arguments are secrets: their values never appear in an
// error text (errors end up in logs).
bool hasSecretArguments(int number)
{
    // Only statement 143 is treated so; prepare and execute then rebuild its errors with "***" in
    // place of the argument values.
    return number == 143;
}

// Accepts only a letter followed by letters, digits or underscores, at most 64 characters, because
// the result is spliced into SQL text. For example "EMPDEP" passes, while "A.EMPDEP", "1X" and ""
// fail.
bool isIdentifierText(std::string_view s)
{
    if (s.empty() || s.size() > 64)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(s.front())))
        return false;
    return std::all_of(
        s.begin(), s.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; });
}

// Removes one pair of enclosing brackets, so "[SHIFT]" gives "SHIFT"; a lone "[" or a text without
// both ends is returned as it is.
std::string stripBrackets(std::string_view s)
{
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']')
        return std::string(s.substr(1, s.size() - 2));
    return std::string(s);
}

} // namespace

const std::vector<CatalogueEntry>& statementCatalogue()
{
    return kCatalogue;
}

// Linear search over the catalogue; returns nullptr for a number it does not hold.
const char* catalogueText(int number)
{
    for (const auto& e : kCatalogue)
        if (e.number == number)
            return e.text;
    return nullptr;
}

// Escapes with '!', which matches the ESCAPE '!' that render writes, so that a value is matched
// literally. For example "50%_a!" becomes "50!%!_a!!".
std::string likeEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == '%' || ch == '_' || ch == '!')
            out += '!';
        out += ch;
    }
    return out;
}

// Returns *this so that terms can be chained; the values are only checked later, in render.
Condition& Condition::add(std::string column, Op op, Values values)
{
    m_terms.push_back({std::move(column), op, std::move(values)});
    return *this;
}

// Each term is appended as " AND ...", so a %C mark has to follow a WHERE clause that already
// holds a condition, as "WHERE 1=1 %C" does. Values go into bound in the same order as the ? marks
// they answer.
void Condition::render(const Dialect& d, std::string& sql, Values& bound) const
{
    for (const auto& t : m_terms) {
        // A column with an optional one-letter table alias, and only a column
        // this database has.
        std::string_view col = t.column;
        std::string alias;
        // A single letter and a dot are split off as a table alias: "A.DAYDAT" gives alias "A."
        // and column "DAYDAT". Longer prefixes stay part of the name and then fail the identifier
        // check.
        if (col.size() > 2 && col[1] == '.' && std::isalpha(static_cast<unsigned char>(col[0]))) {
            alias = std::string(1, col[0]) + ".";
            col.remove_prefix(2);
        }
        // Only the column part is checked and quoted; the alias is kept as written.
        if (!isIdentifierText(col) || !isKnownColumn(col))
            throw DbError("filter on an unknown column: " + t.column);
        const std::string lhs = alias + d.ident(col);
        // Throws when a term has the wrong number of values; it is used by every operator except
        // In, IsNull and IsNotNull.
        auto need = [&](size_t n) {
            if (t.values.size() != n)
                throw DbError("filter on " + t.column + " has " + std::to_string(t.values.size()) + " values, needs "
                    + std::to_string(n));
        };
        switch (t.op) {
        case Op::Eq:
            need(1);
            sql += " AND " + lhs + "=?";
            bound.push_back(t.values[0]);
            break;
        case Op::Ne:
            need(1);
            sql += " AND " + lhs + "<>?";
            bound.push_back(t.values[0]);
            break;
        case Op::Lt:
            need(1);
            sql += " AND " + lhs + "<?";
            bound.push_back(t.values[0]);
            break;
        case Op::Le:
            need(1);
            sql += " AND " + lhs + "<=?";
            bound.push_back(t.values[0]);
            break;
        case Op::Gt:
            need(1);
            sql += " AND " + lhs + ">?";
            bound.push_back(t.values[0]);
            break;
        case Op::Ge:
            need(1);
            sql += " AND " + lhs + ">=?";
            bound.push_back(t.values[0]);
            break;
        case Op::Like:
            need(1);
            // The value is bound as given, so the caller supplies its own wildcards and escapes
            // them with '!'.
            sql += " AND " + lhs + " LIKE ? ESCAPE '!'";
            bound.push_back(t.values[0]);
            break;
        case Op::StartsWith:
            need(1);
            // The dialect builds the prefix test; the value is bound as text and cast, so that a
            // number is compared as its digits.
            sql += " AND " + d.startsWith(lhs, "CAST(? AS TEXT)");
            bound.push_back(valueToText(t.values[0]));
            break;
        case Op::Contains:
            need(1);
            sql += " AND " + lhs + " LIKE ? ESCAPE '!'";
            // The value is escaped and then wrapped in wildcards: "a_b" binds as "%a!_b%".
            bound.push_back("%" + likeEscape(valueToText(t.values[0])) + "%");
            break;
        case Op::In:
            // An empty list renders "1=0", so the term matches no row, instead of writing "IN ()".
            if (t.values.empty()) {
                sql += " AND 1=0";
                break;
            }
            sql += " AND " + lhs + " IN (";
            for (size_t i = 0; i < t.values.size(); ++i) {
                sql += i ? ",?" : "?";
                bound.push_back(t.values[i]);
            }
            sql += ")";
            break;
        case Op::Between:
            need(2);
            sql += " AND " + lhs + " BETWEEN ? AND ?";
            bound.push_back(t.values[0]);
            bound.push_back(t.values[1]);
            break;
        case Op::EqualsIgnoreCase:
            need(1);
            // Both sides are lowered, so "Smith" matches "SMITH".
            sql += " AND LOWER(" + lhs + ")=LOWER(CAST(? AS TEXT))";
            bound.push_back(valueToText(t.values[0]));
            break;
        case Op::ContainsIgnoreCase:
            need(1);
            sql += " AND LOWER(" + lhs + ") LIKE LOWER(CAST(? AS TEXT)) ESCAPE '!'";
            bound.push_back("%" + likeEscape(valueToText(t.values[0])) + "%");
            break;
        // Takes no values, and any values the term holds are neither checked nor bound.
        case Op::IsNull:
            sql += " AND " + lhs + " IS NULL";
            break;
        case Op::IsNotNull:
            sql += " AND " + lhs + " IS NOT NULL";
            break;
        }
    }
}

void StoredStatements::expand(const Dialect& d, int number, const std::string& stored, const Values& args,
    const Condition& filter, std::string& sql, Values& bound)
{
    sql.clear();
    bound.clear();
    size_t next = 0;
    bool filterPlaced = false;
    auto takeArg = [&]() -> const Value& {
        if (next >= args.size())
            throw DbError("stored statement " + std::to_string(number) + " needs more than "
                    + std::to_string(args.size()) + " arguments",
                stored, {}, number);
        return args[next++];
    };
    // Characters inside '...' or "..." are copied verbatim, so a '%' in a literal such as LIKE
    // 'LEAV%' stays a character and takes no argument.
    char quote = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
        const char ch = stored[i];
        if (quote) {
            if (ch == quote)
                quote = 0;
            sql += ch;
            continue;
        }
        if (ch == '\'' || ch == '"') {
            quote = ch;
            sql += ch;
            continue;
        }
        // A '%' as the last character has nothing after it and is copied as it is.
        if (ch != '%' || i + 1 >= stored.size()) {
            sql += ch;
            continue;
        }
        // "%3:S": the argument of that index (from 0), as the program's
        // format routine writes it; the marks after it go on from there.
        size_t at = i + 1;
        // Reads a decimal index after '%'. If no ':' and mark letter follow the digits, at stays
        // on the first digit, and the default branch copies only the '%'; "%5" therefore stays
        // "%5".
        if (std::isdigit(static_cast<unsigned char>(stored[at]))) {
            size_t k = at;
            size_t index = 0;
            while (k < stored.size() && std::isdigit(static_cast<unsigned char>(stored[k])))
                index = index * 10 + static_cast<size_t>(stored[k++] - '0');
            // The '\0' test is needed because strchr also finds the terminating zero of "SsFfI".
            if (k + 1 < stored.size() && stored[k] == ':' && stored[k + 1] != '\0'
                && std::strchr("SsFfI", stored[k + 1])) {
                // Later marks go on from index+1, because takeArg advances next past this one.
                next = index;
                at = k + 1;
            }
        }
        const char p = stored[at];
        switch (p) {
        case 'S':
        case 's':
        case 'F':
        case 'f':
            sql += '?';
            bound.push_back(takeArg());
            i = at;
            break;
        case 'I': {
            // The argument is used as text with any brackets removed. It must be a known table or
            // column and is then quoted by the dialect, so "[SHIFT]" is written as the dialect's
            // form of SHIFT.
            const std::string name = stripBrackets(valueToText(takeArg()));
            if (!isIdentifierText(name) || !(isKnownTable(name) || isKnownColumn(name)))
                throw DbError(
                    "stored statement " + std::to_string(number) + ": not a table or column of this database: " + name,
                    stored, {}, number);
            sql += d.ident(name);
            i = at;
            break;
        }
        case 'C':
            // The filter's values join bound at this point, between the values of the marks before
            // and after %C.
            filter.render(d, sql, bound);
            filterPlaced = true;
            i = at;
            break;
        // "%%" writes a single '%' and takes no argument.
        case '%':
            sql += '%';
            i = at;
            break;
        // An unknown mark letter copies only the '%'; the letter itself is copied on the next
        // pass, so "%d" stays "%d".
        default:
            sql += ch;
        }
    }
    // A non-empty filter for a text that has no %C is an error rather than being dropped, since
    // dropping it would widen a delete or a query.
    if (!filter.empty() && !filterPlaced)
        throw DbError("stored statement " + std::to_string(number) + " takes no filter", stored, {}, number);
}

// Each number is read from table sql once and then served from m_texts. A missing row, or a NULL
// text, throws with the number attached.
const std::string& StoredStatements::fetchText(Stmt statement)
{
    const int number = data::number(statement);
    auto it = m_texts.find(number);
    if (it != m_texts.end())
        return it->second;
    auto st = m_connection.query(
        "SELECT SQLSEN FROM " + m_connection.dialect().ident("sql") + " WHERE SQLNUM=?", {integer(number)});
    if (!st->next() || st->isNull(0))
        throw DbError("stored statement " + std::to_string(number) + " does not exist in table sql", {}, {}, number);
    return m_texts.emplace(number, st->text(0)).first->second;
}

std::unique_ptr<Statement> StoredStatements::prepare(Stmt statement, const Values& args, const Condition& filter)
{
    const int number = data::number(statement);
    std::string sql;
    Values bound;
    // Errors from expand propagate unchanged, because they already carry the number.
    expand(m_connection.dialect(), number, fetchText(statement), args, filter, sql, bound);
    try {
        auto st = m_connection.prepare(sql);
        st->bindAll(bound);
        return st;
    } catch (const DbError& e) {
        // For statement 143 the error is rebuilt from message and SQL only, so that no argument
        // value goes on into it.
        if (hasSecretArguments(number))
            throw DbError(e.message(), e.sql(), "***", number);
        throw e.withStatementNumber(number);
    }
}

// Prepares and then runs the query; a failure of the run is tagged with the statement number.
std::unique_ptr<Statement> StoredStatements::open(Stmt statement, const Values& args, const Condition& filter)
{
    const int number = data::number(statement);
    auto st = prepare(statement, args, filter);
    try {
        st->query();
    } catch (const DbError& e) {
        throw e.withStatementNumber(number);
    }
    return st;
}

int64_t StoredStatements::execute(Stmt statement, const Values& args, const Condition& filter)
{
    const int number = data::number(statement);
    auto st = prepare(statement, args, filter);
    try {
        // Returns the count that the statement's execute reports.
        return st->execute();
    } catch (const DbError& e) {
        if (hasSecretArguments(number))
            throw DbError(e.message(), e.sql(), "***", number);
        throw e.withStatementNumber(number);
    }
}

// Stores each catalogue entry after dialect translation, so table sql holds texts for this
// database's dialect. With onlyMissing, rows that already exist keep their text; otherwise their
// text is overwritten. The three statements are prepared once and rebound for each entry.
void writeStatementCatalogue(Connection& c, bool onlyMissing)
{
    const std::string table = c.dialect().ident("sql");
    auto exists = c.prepare("SELECT 1 FROM " + table + " WHERE SQLNUM=?");
    auto insert = c.prepare("INSERT INTO " + table + " (SQLNUM,SQLSEN) VALUES (?,?)");
    auto update = c.prepare("UPDATE " + table + " SET SQLSEN=? WHERE SQLNUM=?");
    for (const auto& e : kCatalogue) {
        const std::string text = c.dialect().translate(e.text);
        exists->bind(0, integer(e.number));
        exists->query();
        // A returned row means the number is already stored.
        const bool present = exists->next();
        if (present && onlyMissing)
            continue;
        if (present) {
            update->bind(0, text);
            update->bind(1, integer(e.number));
            update->execute();
        } else {
            insert->bind(0, integer(e.number));
            insert->bind(1, text);
            insert->execute();
        }
    }
}

} // namespace horalog::data
