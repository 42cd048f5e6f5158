// horalog-cli schedule and schedule-copy: the monthly schedule of the
// schedule window for sites that schedule from scripts, with the same rules
// (known shifts only, one row per employee and period, the days of other
// dates kept).
#include "commands.h"

#include "data/departmenttables.h"
#include "data/period.h"
#include "data/qtdate.h"
#include "policy/schedule.h"

#include <QDate>

#include <set>

namespace horalog::cli {

namespace {

// Text that is not exactly 10 characters after trimming gives an invalid QDate; this includes an
// absent option, which reads as empty.
QDate parseDay(const QString& text)
{
    const QString t = text.trimmed();
    return t.size() == 10 ? QDate::fromString(t, QStringLiteral("yyyy-MM-dd")) : QDate();
}

// The employees chosen by --emp or --dept among the population of the days
// [begin, endBound); without either, the whole population. Unknown work
// numbers are an error.
bool chooseEmployees(
    data::Connection& db, const CommandArgs& a, data::Date begin, data::Date endBound, std::vector<std::string>& out)
{
    // Both ways of choosing draw from the employees of the days [begin, endBound), so an employee
    // outside those days can never be chosen.
    const auto population = data::periodTreeEmployees(db, begin, endBound);
    // --emp is checked before --dept. Both callers reject a command line that gives both.
    if (a.has("emp")) {
        std::set<std::string> known;
        for (const auto& e : population)
            known.insert(e.EMPLID);
        // Values may be comma-separated and repeated. Blank pieces are skipped and duplicates are
        // kept, so --emp 7,7 pushes 7 twice.
        for (const QString& v : a.all("emp"))
            for (const QString& id : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const std::string e = id.trimmed().toStdString();
                if (e.empty())
                    continue;
                // The first unknown id stops the loop with a message. Ids already pushed stay in
                // out, but both callers then return kExitFailed.
                if (!known.count(e)) {
                    printError(QStringLiteral("no employee %1 in these days").arg(id.trimmed()));
                    return false;
                }
                out.push_back(e);
            }
        return true;
    }
    const std::string dept = a.get("dept").trimmed().toStdString();
    // The department test is a prefix match on EMPDEP, so --dept 01 takes 01, 0102 and 0103; an
    // empty dept takes the whole population.
    for (const auto& e : population)
        if (dept.empty() || e.EMPDEP.rfind(dept, 0) == 0)
            out.push_back(e.EMPLID);
    return true;
}

int runSchedule(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(g.args,
        {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("shift"), QStringLiteral("dept"),
            QStringLiteral("emp"), QStringLiteral("operator")});
    // Both dates are parsed before the error check; an invalid date simply joins the other usage
    // failures below.
    const QDate from = parseDay(a.get("from")), to = parseDay(a.get("to"));
    // A parse error prints itself. Any other problem, including a missing --shift or both --dept
    // and --emp, prints the usage line.
    if (!a.error.isEmpty() || !a.positional.isEmpty() || !from.isValid() || !to.isValid() || !a.has("shift")
        || (a.has("dept") && a.has("emp"))) {
        printError(a.error.isEmpty() ? QStringLiteral(
                       "schedule --from YYYY-MM-DD --to YYYY-MM-DD --shift CODE [--dept CODE | --emp ID[,ID...]]")
                                     : a.error);
        return kExitUsage;
    }
    CliHome home(g.home);
    if (!home.ensureFolder())
        return kExitFailed;
    // The operator is set before the database is opened.
    home.setOperator(operatorName(a));
    try {
        data::Connection& db = home.database();
        policy::ScheduleRequest req;
        req.from = data::toDate(from);
        req.to = data::toDate(to);
        req.code = a.get("shift");
        // The bound is one day past --to because the population range excludes its end: --to
        // 2024-05-31 gives 2024-06-01, so the last day still counts. On failure chooseEmployees
        // has already printed its message.
        if (!chooseEmployees(db, a, req.from, req.to + 1, req.employees))
            return kExitFailed;
        // A false result carries the refusal text in out.result.error, which is printed as it is.
        const auto out = policy::AssignShift(db, req);
        if (!out.result) {
            printError(out.result.error);
            return kExitFailed;
        }
        // The first count is the number of chosen ids, duplicates included. It is printed beside
        // the rows written and the two period names AssignShift reports.
        printLine(QStringLiteral("%1 employees scheduled, %2 rows written (periods %3 to %4)")
                      .arg(req.employees.size())
                      .arg(out.rowsWritten)
                      .arg(QString::fromStdString(out.fromPeriod), QString::fromStdString(out.toPeriod)));
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
    return kExitOk;
}

int runScheduleCopy(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(
        g.args, {QStringLiteral("period"), QStringLiteral("dept"), QStringLiteral("emp"), QStringLiteral("operator")});
    // An absent --period reads as empty and fails calendarMonth, so the option is in effect
    // required.
    const std::string month = a.get("period").trimmed().toStdString();
    if (!a.error.isEmpty() || !a.positional.isEmpty() || !data::Period::calendarMonth(month)
        || (a.has("dept") && a.has("emp"))) {
        printError(a.error.isEmpty() ? QStringLiteral("schedule-copy --period YYYYMM [--dept CODE | --emp ID[,ID...]]")
                                     : a.error);
        return kExitUsage;
    }
    CliHome home(g.home);
    if (!home.ensureFolder())
        return kExitFailed;
    home.setOperator(operatorName(a));
    try {
        data::Connection& db = home.database();
        // The employees are chosen among the days of --period itself, from its begin to its
        // endBound.
        const data::Period period = data::Period::ensure(db, month);
        std::vector<std::string> employees;
        if (!chooseEmployees(db, a, period.begin, period.endBound(), employees))
            return kExitFailed;
        // CopyPreviousPeriod receives the month text, not the Period just ensured.
        const auto out = policy::CopyPreviousPeriod(db, month, employees);
        if (!out.result) {
            printError(out.result.error);
            return kExitFailed;
        }
        printLine(QStringLiteral("%1 rows copied from %2 to %3")
                      .arg(out.rowsWritten)
                      .arg(QString::fromStdString(out.fromPeriod), QString::fromStdString(out.toPeriod)));
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
    return kExitOk;
}

} // namespace

std::vector<Command> policyCommands()
{
    return {
        {QStringLiteral("schedule"), QStringLiteral("assign a shift to employees for a date range"),
            QStringLiteral("horalog-cli [--home DIR] schedule --from YYYY-MM-DD --to YYYY-MM-DD --shift CODE\n"
                           "            [--dept CODE | --emp ID[,ID...]] [--operator NAME]\n\n"
                           "Writes the day code into every day from --from to --to (both included) of the\n"
                           "monthly schedule of each chosen employee; the other days keep their codes. A\n"
                           "date belongs to the attendance period whose days hold it, else to its calendar\n"
                           "month, so a range may write two periods.\n\n"
                           "  --shift CODE   a shift code (001), several run together (001002: any of them),\n"
                           "                 or 000 for a rest day; every code must name an existing shift\n"
                           "  --dept CODE    the employees of that department and the ones below it\n"
                           "  --emp IDS      these work numbers (comma-separated or repeated)\n"
                           "Without --dept and --emp: every employee employed in those days."),
            runSchedule},
        {QStringLiteral("schedule-copy"), QStringLiteral("copy the previous period's schedule"),
            QStringLiteral("horalog-cli [--home DIR] schedule-copy --period YYYYMM [--dept CODE | --emp ID[,ID...]]\n\n"
                           "Copies the 31 day codes of each chosen employee's row of the period before\n"
                           "into the row of --period (day 5 to day 5), adding the row when missing.\n"
                           "Employees without a row in the period before keep what they have.\n"
                           "Without --dept and --emp: every employee of the period."),
            runScheduleCopy},
    };
}

} // namespace horalog::cli
