// The batch jobs from the command line: punch import, consolidation, the
// analysis run, corrections, month totals and explain.
#include "commands.h"

#include "data/jobtables.h"
#include "data/period.h"
#include "data/qtdate.h"
#include "jobs/analysis.h"
#include "jobs/monthtotals.h"
#include "jobs/punchstore.h"
#include "jobs/recompute.h"

#include <QDate>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <pwd.h>
#include <unistd.h>

namespace horalog::cli {

namespace {

using engine::Date;

// This flag belongs to this file's anonymous namespace, so it is separate from the import
// command's flag. The handler installed by TerminalProgress sets it, and nothing clears it.
std::atomic<bool> g_interrupted{false};

// A progress line on a terminal; Ctrl+C cancels the job (its transaction is
// rolled back, nothing is half-written).
class TerminalProgress final : public jobs::Progress {
public:
    // Constructing the object installs the SIGINT handler. Each job builds one just before its
    // work starts, so Ctrl+C during option checks or database setup keeps its default effect.
    TerminalProgress()
        : m_tty(isatty(STDERR_FILENO) != 0)
    {
        std::signal(SIGINT, [](int) { g_interrupted = true; });
    }
    // A maximum of zero or less is raised to 1 so that step never divides by zero. m_last is reset
    // so the first step(0) always draws 0%, even when the previous run also ended on 0%.
    void begin(const std::string& caption, long long maximum) override
    {
        m_caption = caption;
        m_max = maximum > 0 ? maximum : 1;
        m_last = -1;
        step(0);
    }
    bool step(long long position) override
    {
        // The position is capped at the maximum, so the value never exceeds 100. With maximum 400,
        // position 150 gives 15000/400 = 37, and position 500 is capped to 400, giving 100.
        const int percent = static_cast<int>(100 * std::min(position, m_max) / m_max);
        if (m_tty && percent != m_last) {
            std::fprintf(stderr, "\r%s %3d%%", m_caption.c_str(), percent);
            std::fflush(stderr);
            m_last = percent;
        }
        // The return value tells the job whether to go on; it turns false after Ctrl+C.
        return !g_interrupted;
    }
    void end() override
    {
        // Always draws 100% and a newline, whatever the last step showed, so the next output
        // starts on its own line.
        if (m_tty)
            std::fprintf(stderr, "\r%s 100%%\n", m_caption.c_str());
    }

private:
    bool m_tty;
    std::string m_caption;
    long long m_max = 1;
    int m_last = -1;
};

// Beyond what Date::parse accepts, the text must be exactly ten characters long, the width of
// YYYY-MM-DD. On failure, out is left unchanged.
bool parseDate(const QString& text, Date& out)
{
    auto d = Date::parse(text.toStdString());
    if (!d || text.size() != 10)
        return false;
    out = *d;
    return true;
}

// Everything a job command needs: the home, the database, the period, the
// operator and the dates.
struct JobContext {
    // Opened by prepare: its folder is ensured and its operator set before the database is first
    // used.
    CliHome home;
    // Filled by prepare from --period, or from the anchor date when --period is absent.
    data::Period period;
    QString operatorName;
    // Set only for range commands and, for one-day commands, from --date. Otherwise from stays
    // invalid, which makes prepare fall back to today when it looks up the period.
    Date from, to;
    explicit JobContext(const QString& h)
        : home(h)
    {
    }
};

// Answers an exit code when the context cannot be made, -1 when it is ready.
int prepare(JobContext& c, const CommandArgs& o, bool needRange)
{
    // Both dates must parse. Equal dates are allowed, because only to before from is rejected.
    if (needRange) {
        if (!parseDate(o.get("from"), c.from) || !parseDate(o.get("to"), c.to)) {
            printError(QStringLiteral("--from and --to take dates as YYYY-MM-DD"));
            return kExitUsage;
        }
        if (c.to < c.from) {
            printError(QStringLiteral("开始日期不能大于结束日期! (--to is before --from)"));
            return kExitUsage;
        }
    }
    // The one-day commands find their period by --date.
    if (!needRange && o.has("date"))
        parseDate(o.get("date"), c.from);
    // The operator name is resolved before the home is opened and is passed to the home once its
    // folder exists.
    c.operatorName = operatorName(o);
    if (!c.home.ensureFolder())
        return kExitFailed;
    c.home.setOperator(c.operatorName);
    try {
        data::Connection& db = c.home.database();
        // An explicit --period is ensured as given. Otherwise the period holding the anchor date
        // is looked up, and if there is none, the anchor's month key is ensured.
        if (o.has("period")) {
            c.period = data::Period::ensure(db, o.get("period").toStdString());
        } else {
            // Without dates (a punch import) the period is this month's, as
            // after a login.
            const Date anchor = c.from.valid() ? c.from : data::toDate(QDate::currentDate());
            auto p = data::Period::findContaining(db, anchor);
            c.period = p ? *p : data::Period::ensure(db, data::monthKey(anchor));
        }
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        // Uses the same message-prefix test as the import command to tell a connection failure
        // apart from other database errors.
        return QString::fromStdString(e.what()).startsWith(QStringLiteral("数据库连接失败!")) ? kExitDatabase
                                                                                              : kExitFailed;
    }
    // Every exit code is zero or more, so -1 can mean "ready", which is how runJob's rc >= 0 tests
    // tell the two apart.
    return -1;
}

// Catch clauses are tried in order, so jobs::Cancelled and data::DbError get their own messages
// and codes before the general std::exception clause is reached.
template <typename F> int guarded(F&& f)
{
    try {
        return f();
    } catch (const jobs::Cancelled&) {
        printError(QStringLiteral("Cancelled: nothing was changed."));
        return kExitCancelled;
    } catch (const data::DbError& e) {
        printError(QStringLiteral("数据库读写错误: ") + QString::fromStdString(e.what()));
        return kExitFailed;
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailed;
    }
}

// Every job command accepts --period and --operator in addition to its own options.
const QStringList kCommon{QStringLiteral("period"), QStringLiteral("operator")};

// The frame of every job command: its options, the home, the database and
// the period opened, then the job with its failures turned into exit codes.
// check: further command-line checks before anything is opened (an exit
// code, or -1 to go on).
int runJob(GlobalOptions& g, const QStringList& options, bool needRange,
    const std::function<int(const CommandArgs&)>& check, const std::function<int(JobContext&, const CommandArgs&)>& job)
{
    // No flag list is passed, so none of the job commands takes a bare flag.
    const CommandArgs o = parseCommandArgs(g.args, kCommon + options);
    if (!o.error.isEmpty()) {
        printError(o.error);
        return kExitUsage;
    }
    // check runs before the home or database is opened, so a usage error or an unreadable input
    // file never touches the database.
    if (check)
        if (int rc = check(o); rc >= 0)
            return rc;
    JobContext c(g.home);
    if (int rc = prepare(c, o, needRange); rc >= 0)
        return rc;
    // Failures while preparing are already handled inside prepare. Only the job itself runs under
    // guarded.
    return guarded([&] { return job(c, o); });
}

int runImport(GlobalOptions& g)
{
    // The check closure fills this vector and the job closure reads it. Both capture it by
    // reference, and check always runs first.
    std::vector<std::string> records;
    const auto check = [&](const CommandArgs& o) {
        if (o.positional.size() != 1) {
            printError(QStringLiteral("import-punches takes one FILE"));
            return int(kExitUsage);
        }
        QFile f(o.positional.front());
        if (!f.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("Cannot read %1: %2").arg(f.fileName(), f.errorString()));
            return int(kExitFailed);
        }
        // Lines are trimmed and kept as raw bytes without any decoding. Blank lines are dropped,
        // so they are never counted as invalid records.
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (!line.isEmpty())
                records.emplace_back(line.constData(), static_cast<size_t>(line.size()));
        }
        return -1;
    };
    // Passes no options of its own, so only --period and --operator are accepted. With needRange
    // false the period comes from today.
    return runJob(g, {}, false, check, [&](JobContext& c, const CommandArgs&) {
        TerminalProgress progress;
        jobs::PunchStoreOptions options{c.period, c.operatorName, &progress};
        const auto r = jobs::SavePunchRecords(c.home.database(), records, options);
        printLine(QStringLiteral("%1 punches stored, %2 already stored, %3 invalid, %4 with unknown enrol numbers.")
                      .arg(r.stored)
                      .arg(r.duplicates)
                      .arg(r.invalid)
                      .arg(r.unknown));
        // The rebuild line is printed only when the result carries a valid start date.
        if (r.from.valid())
            printLine(QStringLiteral("Day punches rebuilt for %1 employees from %2 to %3.")
                          .arg(r.employees.size())
                          .arg(QString::fromStdString(r.from.toString()), QString::fromStdString(r.to.toString())));
        // Invalid records or unknown enrol numbers give kExitPartial. Duplicates alone still give
        // kExitOk.
        return r.invalid + r.unknown > 0 ? kExitPartial : kExitOk;
    });
}

const QStringList kRange{QStringLiteral("from"), QStringLiteral("to")};

int runRebuild(GlobalOptions& g)
{
    // --emp narrows the rebuild to that one work number as given. Without it, the list comes from
    // the employees with punches in the range.
    return runJob(g, kRange + QStringList{QStringLiteral("emp")}, true, {}, [](JobContext& c, const CommandArgs& o) {
        data::Connection& db = c.home.database();
        std::vector<std::string> employees;
        if (o.has("emp")) {
            employees.push_back(o.get("emp").toStdString());
        } else {
            employees = data::employeesWithPunches(db, c.from, c.to);
        }
        TerminalProgress progress;
        jobs::RebuildDayPunches(db, employees, c.from, c.to, &progress);
        printLine(QStringLiteral("Day punches rebuilt for %1 employees.").arg(employees.size()));
        return int(kExitOk);
    });
}

int runDayCard(GlobalOptions& g)
{
    return runJob(g, kRange, true, {}, [](JobContext& c, const CommandArgs&) {
        TerminalProgress progress;
        // The returned count of day rows is printed as it is.
        const long long rows = jobs::ConvertDayCards(c.home.database(), c.from, c.to, &progress);
        printLine(QStringLiteral("天卡转换: %1 day rows written.").arg(rows));
        return int(kExitOk);
    });
}

int runAnalyse(GlobalOptions& g)
{
    // The check closure fills the selection, and the job closure adds the range, period, operator
    // and progress before the run.
    jobs::AnalysisOptions a;
    const auto check = [&](const CommandArgs& o) {
        int selections = 0;
        // Each option that is present overwrites the selection and is counted, so two or more are
        // rejected after the loop. With none given, a keeps its default selection.
        for (auto [key, sel] : {std::pair{"dept", jobs::Selection::Department}, {"emp", jobs::Selection::WorkNumber},
                 {"card", jobs::Selection::CardNumber}, {"name", jobs::Selection::Name}}) {
            if (o.has(key)) {
                a.selection = sel;
                a.value = o.get(key).toStdString();
                ++selections;
            }
        }
        if (selections > 1) {
            printError(QStringLiteral("Choose one of --dept, --emp, --card, --name"));
            return int(kExitUsage);
        }
        return -1;
    };
    const QStringList selection{
        QStringLiteral("dept"), QStringLiteral("emp"), QStringLiteral("card"), QStringLiteral("name")};
    return runJob(g, kRange + selection, true, check, [&](JobContext& c, const CommandArgs&) {
        TerminalProgress progress;
        a.from = c.from;
        a.to = c.to;
        a.period = c.period;
        a.operatorName = c.operatorName;
        a.progress = &progress;
        const auto r = jobs::RunAnalysis(c.home.database(), a);
        // The job's message is printed even when the run failed, before the exit code is chosen.
        if (!r.message.isEmpty())
            printLine(r.message);
        if (!r.ok)
            return int(kExitFailed);
        printLine(QStringLiteral("%1 employees, %2 daily rows written (period %3).")
                      .arg(r.employees)
                      .arg(r.rows)
                      .arg(QString::fromStdString(c.period.month)));
        // Days that failed turn an otherwise successful run into kExitPartial.
        return r.failedDays > 0 ? int(kExitPartial) : int(kExitOk);
    });
}

// --emp ID --date D of the one-day commands.
struct OneDay {
    std::string employee;
    Date day;
    // Both --emp and a valid --date are required, and the same usage text is printed for either
    // fault. On success it records the employee, and day holds the parsed date.
    int check(const CommandArgs& o, const char* usage)
    {
        if (!o.has("emp") || !parseDate(o.get("date"), day)) {
            printError(QString::fromLatin1(usage));
            return kExitUsage;
        }
        employee = o.get("emp").toStdString();
        return -1;
    }
};

// With neither --shift nor --time, the day is only evaluated again. With either, the corrections
// are applied through ApplyCorrections.
int runRecompute(GlobalOptions& g)
{
    OneDay one;
    std::vector<jobs::Correction> corrections;
    const auto check = [&](const CommandArgs& o) {
        if (int rc = one.check(o, "recompute needs --emp ID and --date YYYY-MM-DD"); rc >= 0)
            return rc;
        // The shift correction is queued first, then each --time in command-line order.
        if (o.has("shift"))
            corrections.push_back(
                {jobs::Correction::Kind::Shift, one.employee, one.day, o.get("shift").toStdString(), {}});
        for (const QString& t : o.all("time")) {
            // The text is split at the first '=': "0812=" has an empty new side, and "=0900" has
            // an empty old side. Only the new side is checked with normaliseCellTime, and a
            // missing '=' is a usage error.
            const int eq = t.indexOf(QLatin1Char('='));
            if (eq < 0) {
                printError(QStringLiteral("--time takes OLD=NEW (either side may be empty): %1").arg(t));
                return int(kExitUsage);
            }
            const std::string fresh = t.mid(eq + 1).toStdString();
            if (!jobs::normaliseCellTime(fresh)) {
                printError(QStringLiteral("时间格式不正确 (HHMM): %1").arg(t.mid(eq + 1)));
                return int(kExitUsage);
            }
            corrections.push_back(
                {jobs::Correction::Kind::Time, one.employee, one.day, fresh, t.left(eq).toStdString()});
        }
        return -1;
    };
    const QStringList options{
        QStringLiteral("emp"), QStringLiteral("date"), QStringLiteral("shift"), QStringLiteral("time")};
    return runJob(g, options, false, check, [&](JobContext& c, const CommandArgs&) {
        TerminalProgress progress;
        jobs::RecomputeOptions options{c.period, c.operatorName, &progress};
        // Both calls take the same options. RecomputeDays gets the single employee-day pair.
        const auto r = corrections.empty() ? jobs::RecomputeDays(c.home.database(), {{one.employee, one.day}}, options)
                                           : jobs::ApplyCorrections(c.home.database(), corrections, options);
        // Each correction that found no matching punch is reported on stderr. Any such report
        // makes the exit code kExitPartial.
        for (const auto& u : r.unmatched)
            printError(QStringLiteral("No punch of %1 at %2 on %3 or the next day: nothing changed for it.")
                           .arg(QString::fromStdString(u.employee), QString::fromStdString(u.oldValue),
                               QString::fromStdString(u.date.toString())));
        printLine(QStringLiteral("%1 punches changed; %2 days evaluated again, %3 rows written.")
                      .arg(r.punchesChanged)
                      .arg(r.days)
                      .arg(r.rows));
        return r.unmatched.empty() ? int(kExitOk) : int(kExitPartial);
    });
}

int runMonthTotals(GlobalOptions& g)
{
    return runJob(g, kRange + QStringList{QStringLiteral("csv")}, true, {}, [](JobContext& c, const CommandArgs& o) {
        const auto totals = jobs::LoadMonthTotals(c.home.database(), c.period, c.from, c.to);
        const std::string csv = jobs::monthTotalsCsv(totals);
        // Without --csv the CSV goes to stdout with no further line.
        if (!o.has("csv")) {
            std::fputs(csv.c_str(), stdout);
            return int(kExitOk);
        }
        QFile f(o.get("csv"));
        // Truncate replaces an existing file's whole content. An open failure or a write returning
        // a negative count gives kExitFailed.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(csv.data(), static_cast<qint64>(csv.size())) < 0) {
            printError(QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString()));
            return int(kExitFailed);
        }
        printLine(QStringLiteral("%1 employees written to %2.").arg(totals.rows.size()).arg(f.fileName()));
        return int(kExitOk);
    });
}

int runExplain(GlobalOptions& g)
{
    OneDay one;
    return runJob(
        g, {QStringLiteral("emp"), QStringLiteral("date")}, false,
        [&](const CommandArgs& o) { return one.check(o, "explain needs --emp ID and --date YYYY-MM-DD"); },
        [&](JobContext& c, const CommandArgs&) {
            std::string error;
            // An empty text means the day could not be explained, and ExplainDay's error text is
            // printed instead.
            const std::string text = jobs::ExplainDay(c.home.database(), c.period, one.employee, one.day, &error);
            if (text.empty()) {
                printError(QString::fromStdString(error));
                return int(kExitFailed);
            }
            std::fputs(text.c_str(), stdout);
            return int(kExitOk);
        });
}

// Appended to each job command's usage text.
const QString kJobOptions
    = QStringLiteral("\n  --period YYYYMM   the attendance period (default: the PERIOD row that holds the first\n"
                     "                    date, else that date's calendar month, created as the login creates it)\n"
                     "  --operator NAME   the operator named in the logs (default: the system user)\n");

} // namespace

// Each entry holds the command name, its one-line summary, its usage text and the handler.
std::vector<Command> jobCommands()
{
    return {
        {QStringLiteral("import-punches"),
            QStringLiteral("store a file of punch records (one 26-character record a line)"),
            QStringLiteral("horalog-cli [--home DIR] import-punches FILE [--period YYYYMM] [--operator NAME]\n\n"
                           "Stores every punch record of FILE (device number, yyyymmddhhmmss, a flag character,\n"
                           "the 8-digit enrol number: 00120090305080700000004567), logs every record that was\n"
                           "not stored (type 数据采集), and rebuilds the day punches of the touched employees\n"
                           "over every date the file touched. A punch stored before is not stored again.\n"
                           "Exit 0 all stored, 5 some records were rejected (see the operation log).")
                + kJobOptions,
            runImport},
        {QStringLiteral("rebuild-day-punches"), QStringLiteral("rebuild the consolidated day punches"),
            QStringLiteral("horalog-cli [--home DIR] rebuild-day-punches --from D --to D [--emp ID]\n\n"
                           "Deletes and rebuilds the day punches (MULTIM) of every employee with punches in the\n"
                           "range, or of one employee, in batches of at most 500 employees.")
                + kJobOptions,
            runRebuild},
        {QStringLiteral("day-card"), QStringLiteral("天卡转换: rebuild the day punches of a range, bare times"),
            QStringLiteral("horalog-cli [--home DIR] day-card --from D --to D\n\n"
                           "The day-card conversion: rebuilds the day punches of everybody in the range with\n"
                           "bare hh:mm texts.")
                + kJobOptions,
            runDayCard},
        {QStringLiteral("analyse"), QStringLiteral("数据分析: evaluate a range into the daily results"),
            QStringLiteral("horalog-cli [--home DIR] analyse --from D --to D [--dept CODE | --emp ID | --card NO | "
                           "--name NAME]\n\n"
                           "Evaluates every selected employee on every date of the range and replaces the daily\n"
                           "results (DAYREP) in one transaction: a failed or cancelled run (Ctrl+C) leaves the\n"
                           "previous results. --dept takes the department and its sub-departments.\n"
                           "Exit 0 done, 1 failed (no rules, no shifts, database), 5 some days failed.")
                + kJobOptions,
            runAnalyse},
        {QStringLiteral("recompute"), QStringLiteral("correct a day's shift or punches and evaluate it again"),
            QStringLiteral("horalog-cli [--home DIR] recompute --emp ID --date D [--shift CODE] [--time OLD=NEW]...\n\n"
                           "--shift writes CODE into the day's cell of the monthly schedule. --time OLD=NEW\n"
                           "changes the punch OLD to NEW, OLD= deletes the punch OLD, =NEW adds a punch NEW\n"
                           "(times as HHMM or HH:MM; OLD may carry a device suffix as shown, 08:12(3)).\n"
                           "The day is then evaluated again; all of it in one transaction.")
                + kJobOptions,
            runRecompute},
        {QStringLiteral("month-totals"), QStringLiteral("each employee's totals of a range with the attendance rate"),
            QStringLiteral("horalog-cli [--home DIR] month-totals --from D --to D [--csv FILE]\n\n"
                           "Prints (or writes to FILE) the sums of the daily results per employee of the period\n"
                           "with the attendance rate DAYCQR = DAYWOR / DAYYCQ, as CSV.")
                + kJobOptions,
            runMonthTotals},
        {QStringLiteral("explain"), QStringLiteral("explain how a day's figures came about"),
            QStringLiteral("horalog-cli [--home DIR] explain --emp ID --date D\n\n"
                           "Evaluates the day as the analysis run does and prints which punch became which\n"
                           "section's in- and out-punch and why, which leave cut which section, and the rule\n"
                           "step behind every figure. Nothing is stored.")
                + kJobOptions,
            runExplain},
    };
}

} // namespace horalog::cli
