// horalog-cli leave add, punch add and rest-days: the registrations of the
// leave, manual-punch and rest-day windows, with the same rules (one
// registration, one remark; stored whole or not at all).
#include "commands.h"

#include "data/qtdate.h"
#include "registrations/handpunches.h"
#include "registrations/leaves.h"
#include "registrations/restdays.h"

#include <QDate>
#include <QDateTime>

#include <functional>

namespace horalog::cli {

namespace {

using engine::Date;

// Repeated --emp values and comma lists are merged in order, each id trimmed and blanks dropped.
// "--emp 7,' 8' --emp 9" gives 7, 8, 9, and duplicates are kept.
QStringList employeeList(const CommandArgs& o)
{
    QStringList out;
    for (const QString& v : o.all("emp"))
        for (const QString& id : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!id.trimmed().isEmpty())
                out << id.trimmed();
    return out;
}

QDate parseDay(const QString& text)
{
    const QString t = text.trimmed();
    return t.size() == 10 ? QDate::fromString(t, QStringLiteral("yyyy-MM-dd")) : QDate();
}

// "YYYY-MM-DD HH:MM"; the time also as H:MM.
std::optional<data::DateTime> parseDayTime(const QString& text)
{
    // simplified trims and collapses runs of whitespace, so the one remaining space must sit at
    // index 10, right after a 10-character date; "2024-05-06 8:30" passes this test.
    const QString t = text.simplified();
    const qsizetype space = t.indexOf(QLatin1Char(' '));
    if (space != 10)
        return std::nullopt;
    const QDate day = parseDay(t.left(10));
    // normalPunchTime normalises the time text. Its result is read as hours in the first two
    // characters and minutes from the fourth, so 08:30 gives 8*3600 + 30*60 = 30600 seconds.
    const auto time = registrations::normalPunchTime(t.mid(11));
    if (!day.isValid() || !time)
        return std::nullopt;
    return data::DateTime{data::toDate(day), time->left(2).toInt() * 3600 + time->mid(3).toInt() * 60};
}

// The frame of the three commands: the options, the home, the database and
// the period of `anchor` (or --period), then the registration.
int runRegistration(GlobalOptions& g, const QStringList& options, const std::function<int(const CommandArgs&)>& check,
    const std::function<QDate(const CommandArgs&)>& anchor,
    const std::function<int(data::Connection&, const data::Period&, const QString&, const CommandArgs&)>& run)
{
    // --period and --operator are added to the options of every command that uses this frame.
    const CommandArgs o
        = parseCommandArgs(g.args, options + QStringList{QStringLiteral("period"), QStringLiteral("operator")});
    if (!o.error.isEmpty()) {
        printError(o.error);
        return kExitUsage;
    }
    // check answers a negative value to go on, or an exit code to stop. It runs before the home
    // folder is touched and fills the state the callers' anchor and run lambdas read later, so
    // this order must hold.
    if (int rc = check(o); rc >= 0)
        return rc;
    CliHome home(g.home);
    if (!home.ensureFolder())
        return kExitFailed;
    // The same name goes to the home and to run; leave and punch pass it on with their
    // registrations.
    const QString who = operatorName(o);
    home.setOperator(who);
    try {
        data::Connection& db = home.database();
        data::Period period;
        // --period takes precedence, and anchor is called only without it.
        if (o.has("period")) {
            period = data::Period::ensure(db, o.get("period").toStdString());
        } else {
            // The anchor date picks the period that holds it, or else the period Period::ensure
            // gives for its month key.
            const Date day = data::toDate(anchor(o));
            auto p = data::Period::findContaining(db, day);
            period = p ? *p : data::Period::ensure(db, data::monthKey(day));
        }
        return run(db, period, who, o);
    } catch (const jobs::Cancelled&) {
        printError(QStringLiteral("Cancelled: nothing was changed."));
        return kExitCancelled;
    } catch (const data::DbError& e) {
        printError(QStringLiteral("数据库读写错误: ") + QString::fromUtf8(e.what()));
        // The exit code depends on the message text. One starting with the connection-failure text
        // answers kExitDatabase; any other DbError answers kExitFailed.
        return QString::fromUtf8(e.what()).startsWith(QStringLiteral("数据库连接失败!")) ? kExitDatabase : kExitFailed;
    }
}

// Prints the refusal text of an outcome and answers kExitFailed.
int refused(const registrations::Outcome& r)
{
    printError(r.error);
    return kExitFailed;
}

// Answers -1 to go on, or kExitUsage. The positional arguments must be exactly the single word
// add, and at least one employee must be named.
int subcommandAdd(const CommandArgs& o, const char* command)
{
    if (o.positional != QStringList{QStringLiteral("add")}) {
        printError(QStringLiteral("Usage: horalog-cli %1 add ... (see horalog-cli %1 --help)")
                       .arg(QString::fromLatin1(command)));
        return kExitUsage;
    }
    if (employeeList(o).isEmpty()) {
        printError(QStringLiteral("--emp ID[,ID...] is needed"));
        return kExitUsage;
    }
    return -1;
}

int runLeave(GlobalOptions& g)
{
    registrations::LeaveEntry entry;
    // check fills entry, which is captured by reference, so the anchor and run lambdas below see
    // what it parsed.
    const auto check = [&](const CommandArgs& o) {
        if (int rc = subcommandAdd(o, "leave"); rc >= 0)
            return rc;
        entry.employees = employeeList(o);
        // An absent --from or --to reads as empty and gives nullopt, just like a malformed value.
        entry.begin = parseDayTime(o.get("from"));
        entry.end = parseDayTime(o.get("to"));
        if (!entry.begin || !entry.end) {
            printError(QStringLiteral("--from and --to take \"YYYY-MM-DD HH:MM\""));
            return int(kExitUsage);
        }
        // An empty key from leaveTypeKey means the type is not known.
        entry.type = registrations::leaveTypeKey(o.get("type"));
        if (entry.type.isEmpty()) {
            printError(QStringLiteral("--type takes a leave type lv01 to lv15"));
            return int(kExitUsage);
        }
        entry.remark = o.get("remark");
        return -1;
    };
    // entry.begin is dereferenced without a test because check returns early unless it was set,
    // and anchor runs only after check answered -1.
    const auto anchor = [&](const CommandArgs&) { return data::toQDate(entry.begin->date); };
    return runRegistration(g,
        {QStringLiteral("emp"), QStringLiteral("type"), QStringLiteral("from"), QStringLiteral("to"),
            QStringLiteral("remark")},
        check, anchor, [&](data::Connection& db, const data::Period& p, const QString& who, const CommandArgs&) {
            // The current date is handed to RegisterLeave alongside the entry and the operator.
            const auto r = registrations::RegisterLeave(db, p, entry, who, QDate::currentDate());
            if (!r)
                return refused(r);
            printLine(QStringLiteral("%1 leaves registered with remark %2.").arg(r.rows).arg(r.remark));
            return int(kExitOk);
        });
}

int runPunch(GlobalOptions& g)
{
    registrations::HandPunchEntry entry;
    const auto check = [&](const CommandArgs& o) {
        if (int rc = subcommandAdd(o, "punch"); rc >= 0)
            return rc;
        entry.employees = employeeList(o);
        entry.from = parseDay(o.get("from"));
        entry.to = parseDay(o.get("to"));
        if (!entry.from.isValid() || !entry.to.isValid()) {
            printError(QStringLiteral("--from and --to take dates as YYYY-MM-DD"));
            return int(kExitUsage);
        }
        // Only the presence of --time is checked here; its text is passed on as given.
        if (!o.has("time")) {
            printError(QStringLiteral("--time HH:MM is needed"));
            return int(kExitUsage);
        }
        entry.time = o.get("time");
        entry.remark = o.get("remark");
        return -1;
    };
    // Without --period, the punch period is the one that holds the first day.
    const auto anchor = [&](const CommandArgs&) { return entry.from; };
    return runRegistration(g,
        {QStringLiteral("emp"), QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("time"),
            QStringLiteral("remark")},
        check, anchor, [&](data::Connection& db, const data::Period& p, const QString& who, const CommandArgs&) {
            const auto r = registrations::AddHandPunches(db, p, entry, who, QDate::currentDate());
            if (!r)
                return refused(r);
            printLine(QStringLiteral("%1 punches registered with remark %2; day punches rebuilt from %3 to %4.")
                          .arg(r.rows)
                          .arg(r.remark)
                          .arg(entry.from.toString(Qt::ISODate), entry.to.toString(Qt::ISODate)));
            return int(kExitOk);
        });
}

int runRestDays(GlobalOptions& g)
{
    QString code;
    QStringList employees;
    const auto check = [&](const CommandArgs& o) {
        // Unlike leave and punch, rest-days takes no add word, so any positional argument is a
        // usage error.
        if (!o.positional.isEmpty()) {
            printError(QStringLiteral("rest-days takes no %1").arg(o.positional.front()));
            return int(kExitUsage);
        }
        employees = employeeList(o);
        // --code must be present, but its value may be empty: the help text uses --code "" to
        // remove the weekly rest.
        if (employees.isEmpty() || !o.has("code")) {
            printError(QStringLiteral("rest-days needs --emp ID[,ID...] and --code CODE"));
            return int(kExitUsage);
        }
        // An empty optional means the code is not valid. The normalised text is what gets stored
        // and printed.
        const auto normal = registrations::normalRestCode(o.get("code"));
        if (!normal) {
            printError(QStringLiteral("Not a rest-day code: %1 (pairs of weekday 1-7 and half 1 morning, 2 "
                                      "afternoon, 3 whole day, e.g. 6273)")
                           .arg(o.get("code")));
            return int(kExitUsage);
        }
        code = *normal;
        return -1;
    };
    // Rest codes carry no dates, so today chooses the period unless --period is given.
    const auto anchor = [](const CommandArgs&) { return QDate::currentDate(); };
    return runRegistration(g, {QStringLiteral("emp"), QStringLiteral("code")}, check, anchor,
        [&](data::Connection& db, const data::Period& p, const QString&, const CommandArgs&) {
            // The employee count printed below is r.rows from AssignRestCode, not the length of
            // the list named on the command line.
            const auto r = registrations::AssignRestCode(db, p, employees, code);
            if (!r)
                return refused(r);
            printLine(QStringLiteral("Rest-day code \"%1\" set for %2 employees.").arg(code).arg(r.rows));
            return int(kExitOk);
        });
}

// This text is appended to the help of each of the three commands, because runRegistration adds
// these two options to all of them.
const QString kOptions
    = QStringLiteral("\n  --period YYYYMM   the attendance period whose employees may be named (default: the\n"
                     "                    period that holds the first date, or today for rest-days)\n"
                     "  --operator NAME   the operator named in the remark and the logs (default: the\n"
                     "                    system user)\n");

} // namespace

std::vector<Command> registrationCommands()
{
    return {
        {QStringLiteral("leave"), QStringLiteral("请假登记: register a leave for employees"),
            QStringLiteral("horalog-cli [--home DIR] leave add --emp ID[,ID...] --type lvNN --from \"D HH:MM\"\n"
                           "                    --to \"D HH:MM\" [--remark TEXT]\n\n"
                           "Registers one leave (lv01 to lv11) or overtime registration (lv12 to lv15) for every\n"
                           "employee named, with one shared remark, in one transaction: all of it or nothing.\n"
                           "Dates as YYYY-MM-DD; the start may equal the end but not follow it.")
                + kOptions,
            runLeave},
        {QStringLiteral("punch"), QStringLiteral("人工补卡: add a manual punch for employees and days"),
            QStringLiteral("horalog-cli [--home DIR] punch add --emp ID[,ID...] --from D --to D --time HH:MM\n"
                           "                    [--remark TEXT]\n\n"
                           "Adds the punch time for every employee named on every day from D to D, with one\n"
                           "shared remark, and rebuilds their day punches of those days; all in one\n"
                           "transaction.")
                + kOptions,
            runPunch},
        {QStringLiteral("rest-days"), QStringLiteral("公休设定: set the weekly rest days of employees"),
            QStringLiteral("horalog-cli [--home DIR] rest-days --emp ID[,ID...] --code CODE\n\n"
                           "Sets the weekly rest code of every employee named: pairs of weekday (1 Monday to\n"
                           "7 Sunday) and half (1 morning, 2 afternoon, 3 whole day), \"73\" Sunday, \"6273\"\n"
                           "Saturday afternoon and Sunday; --code \"\" removes the weekly rest.")
                + kOptions,
            runRestDays},
    };
}

} // namespace horalog::cli
