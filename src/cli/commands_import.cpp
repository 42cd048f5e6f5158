// horalog-cli import-employees: the employee import of the import window,
// from a file named on the command line.
#include "commands.h"

#include "data/period.h"
#include "data/qtdate.h"
#include "personnel/employeeimport.h"
#include "sheetreader/sheetreader.h"
#include "texts/language.h"

#include <QDate>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace horalog::cli {

namespace {

// Set by the SIGINT handler installed just before the import and read by the progress callback. It
// is atomic so the handler's write is seen by the importing code. Nothing resets it, so once set
// it stays set for the rest of the process.
std::atomic<bool> g_interrupted{false};

// Returns a process exit code. The steps run in this order: command line, sheet file, database,
// map (built, printed, checked), period, import. Each failing step returns before any later one
// runs.
int runImportEmployees(GlobalOptions& g)
{
    // "map", "period" and "operator" take values and "dry-run" is a bare flag. "map" may be given
    // several times, because every occurrence is read through all("map").
    const CommandArgs a = parseCommandArgs(g.args,
        {QStringLiteral("map"), QStringLiteral("period"), QStringLiteral("operator")}, {QStringLiteral("dry-run")});
    // When the parser found nothing wrong but there is not exactly one positional argument, the
    // generic one-FILE message is printed instead of the parser's error.
    if (!a.error.isEmpty() || a.positional.size() != 1) {
        printError(a.error.isEmpty() ? QStringLiteral("import-employees takes one FILE") : a.error);
        return kExitUsage;
    }
    // The syntax of --period is checked before the file or the database is touched, so a malformed
    // month fails with the usage code and no side effects.
    if (a.has("period") && !data::Period::calendarMonth(a.get("period").toStdString())) {
        printError(QStringLiteral("--period takes a month YYYYMM"));
        return kExitUsage;
    }
    // The file first: a file that cannot be read never opens the database.
    const sheetreader::ReadResult read = sheetreader::readSheetFile(a.positional.front());
    if (!read.ok) {
        printError(read.error);
        return kExitFailed;
    }

    // A folder that cannot be made ends the command with kExitFailed. No message is printed here.
    CliHome home(g.home);
    if (!home.ensureFolder())
        return kExitFailed;
    // The operator is set before home.database() is first called, so the name is already in place
    // for anything the import logs.
    home.setOperator(operatorName(a));
    try {
        data::Connection& db = home.database();
        const auto fields = personnel::importFields(db);
        // The map starts from what automaticMap derives from the fields and the sheet's column
        // titles. Each --map option is then applied in command-line order, and the first option
        // that yields an error stops the command with the usage code.
        personnel::ImportMap map = personnel::automaticMap(fields, read.sheet.columns);
        for (const QString& option : a.all("map")) {
            const QString error = personnel::applyMapOption(fields, read.sheet.columns, option, map);
            if (!error.isEmpty()) {
                printError(error);
                return kExitUsage;
            }
        }
        // The whole map is printed before checkMap runs, so a map that is then rejected is still
        // shown. Each line reads "FIELD (caption) <- COLUMN", and a field with no column shows
        // "-".
        for (const auto& m : map)
            printLine(QStringLiteral("%1 (%2) <- %3")
                          .arg(m.field, personnel::fieldCaption(m.field),
                              m.column.isEmpty() ? QStringLiteral("-") : m.column));
        // When the map is rejected, every column title of the sheet is listed after the error so
        // the user can choose titles for --map.
        if (const QString error = personnel::checkMap(fields, map, read.sheet.columns); !error.isEmpty()) {
            printError(
                error + QStringLiteral("\nColumns of the sheet: ") + read.sheet.columns.join(QStringLiteral(", ")));
            return kExitUsage;
        }
        // --dry-run returns before any period is looked up or ensured, so it writes nothing.
        if (a.flags.contains(QStringLiteral("dry-run")))
            return kExitOk;

        personnel::ImportOptions options;
        options.today = QDate::currentDate();
        // With --period the month is passed to Period::ensure. Otherwise the period containing
        // today is used, falling back to today's month key.
        if (a.has("period")) {
            options.period = data::Period::ensure(db, a.get("period").toStdString());
        } else {
            const data::Date today = data::toDate(options.today);
            auto p = data::Period::findContaining(db, today);
            options.period = p ? *p : data::Period::ensure(db, data::monthKey(today));
        }
        options.defaults = personnel::NewEmployeeDefaults::fromConfiguration(home.config().LoadConfiguration());
        // Ctrl+C cancels: the import's transaction is rolled back.
        std::signal(SIGINT, [](int) { g_interrupted = true; });
        // Progress is drawn only on a terminal, so redirected stderr is not filled with
        // carriage-return lines.
        const bool tty = isatty(STDERR_FILENO) != 0;
        int lastPercent = -1;
        const QByteArray caption = texts::gloRs(QStringLiteral("ImportingPersonnel")).toUtf8();
        options.progress = [&](int done, int total) {
            // Integer arithmetic: done 37 of total 200 gives 3700/200 = 18. A total of 0 gives 100
            // instead of dividing by zero. The line is redrawn only when the percentage changes.
            const int percent = total > 0 ? 100 * done / total : 100;
            if (tty && percent != lastPercent) {
                std::fprintf(stderr, "\r%s %3d%%", caption.constData(), percent);
                std::fflush(stderr);
                lastPercent = percent;
            }
            // Returning false once Ctrl+C has been pressed is the callback's only way of asking
            // the import to stop.
            return !g_interrupted;
        };
        const personnel::ImportResult r = personnel::importEmployees(db, read.sheet, map, options);
        // Ends the carriage-return progress line so later messages start on a fresh line.
        if (tty)
            std::fputs("\n", stderr);
        if (!r.ok) {
            printError(r.error);
            // Only a result marked cancelled maps to kExitCancelled; every other failure is
            // kExitFailed.
            return r.cancelled ? kExitCancelled : kExitFailed;
        }
        printLine(r.summary());
        printLine(QStringLiteral("%1 stored, %2 skipped, %3 departments added (period %4).")
                      .arg(r.stored)
                      .arg(r.skipped)
                      .arg(r.departmentsCreated)
                      .arg(QString::fromStdString(options.period.month)));
        // Skipped rows give kExitPartial even though the other rows were stored.
        return r.skipped > 0 ? kExitPartial : kExitOk;
    } catch (const data::DbError& e) {
        printError(QString::fromUtf8(e.what()));
        // A connection failure is recognised only by the start of the exception text and gives
        // kExitDatabase. Any other database error gives kExitFailed.
        return QString::fromUtf8(e.what()).startsWith(QStringLiteral("数据库连接失败!")) ? kExitDatabase : kExitFailed;
    }
}

} // namespace

// Each entry holds the command name, its one-line summary, its usage text and the handler.
std::vector<Command> importCommands()
{
    return {
        {QStringLiteral("import-employees"), QStringLiteral("人事导入: add employees from a spreadsheet"),
            QStringLiteral(
                "horalog-cli [--home DIR] import-employees FILE [--map FIELD=COLUMN,...] [--period YYYYMM]\n"
                "                         [--operator NAME] [--dry-run]\n\n"
                "Reads the first sheet of FILE (.xlsx, .xls, or .csv in UTF-8 or GB18030); its first row\n"
                "holds the column titles. Each employee field takes the column titled with its caption\n"
                "(工号, 登记号码, 姓名, 部门, ...) or with its field name (EMPLID, EMPCAR, EMPNAM, EMPDEP, ...);\n"
                "--map changes that: FIELD (a field name or caption) = COLUMN (a column title), several\n"
                "separated by commas, an empty COLUMN leaves the field out. Work number, enrol number,\n"
                "name and department are always imported. The map is printed first; --dry-run stops there.\n\n"
                "One employee is added per row, all in one transaction. A row with a bad cell (a key\n"
                "field empty, a work number or enrol number already held, a name of sex without a code, a\n"
                "text too long) is skipped and logged under 人事导入 with its row number; a department\n"
                "that no department has is added at the top level. A failure, or Ctrl+C, stores nothing.\n\n"
                "  --period YYYYMM   the attendance period whose holders of enrol numbers count (default:\n"
                "                    the PERIOD row that holds today, else this calendar month)\n"
                "  --operator NAME   the operator named in the log (default: the system user)\n\n"
                "Exit 0 every row stored, 5 some rows skipped (see the operation log), 1 the file cannot\n"
                "be read or the import failed, 2 wrong command line or map, 4 cancelled."),
            runImportEmployees},
    };
}

} // namespace horalog::cli
