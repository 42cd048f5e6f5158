// horalog-cli employees list.
#include "commands.h"

#include "data/employeetables.h"
#include "data/period.h"

#include <QDate>

namespace horalog::cli {

namespace {

// Values with no comma, double quote, LF or CR pass unchanged. Others are wrapped in quotes with
// inner quotes doubled, so a"b,c becomes "a""b,c".
QString csvField(const QString& v)
{
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) && !v.contains(QLatin1Char('\n'))
        && !v.contains(QLatin1Char('\r')))
        return v;
    QString q = v;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A field of a tab-separated line: tabs and line breaks would split it.
QString tsvField(QString v)
{
    // Each tab, LF and CR becomes one space, so "a\tb" prints as "a b"; tab-separated output has
    // no quoting that could keep them.
    v.replace(QLatin1Char('\t'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return v;
}

int runEmployees(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(
        g.args, {QStringLiteral("period"), QStringLiteral("dept"), QStringLiteral("format")}, {QStringLiteral("all")});
    // Exactly one positional argument, "list", is accepted. A parse error is printed as it is; any
    // other problem prints the usage line.
    if (!a.error.isEmpty() || a.positional.size() != 1 || a.positional.at(0) != QLatin1String("list")) {
        printError(a.error.isEmpty() ? QStringLiteral("employees list [--period YYYYMM | --all] [--dept CODE] "
                                                      "[--format tsv|csv]")
                                     : a.error);
        return kExitUsage;
    }
    // The format defaults to tsv and is lowercased first, so CSV is accepted as well.
    const QString format = a.has("format") ? a.get("format").toLower() : QStringLiteral("tsv");
    if (format != QLatin1String("tsv") && format != QLatin1String("csv")) {
        printError(QStringLiteral("--format is tsv or csv"));
        return kExitUsage;
    }
    const bool all = a.flags.contains(QStringLiteral("all"));
    // --all and --period exclude each other; --dept combines with either.
    if (all && a.has("period")) {
        printError(QStringLiteral("--all lists every employee; it takes no --period"));
        return kExitUsage;
    }
    // The month is checked before the home folder or database is touched, so a bad --period causes
    // no side effects.
    if (a.has("period") && !data::Period::calendarMonth(a.get("period").toStdString())) {
        printError(QStringLiteral("--period takes a month YYYYMM"));
        return kExitUsage;
    }
    CliHome home(g.home);
    if (!home.ensureFolder())
        return kExitFailed;
    try {
        data::Connection& db = home.database();
        // With --all the range stays empty, and employeeListing gets no date bounds.
        std::optional<std::pair<data::Date, data::Date>> range;
        if (!all) {
            data::Period period;
            if (a.has("period")) {
                period = data::Period::ensure(db, a.get("period").toStdString());
            } else {
                // Without --period, today chooses the period: the one that contains it, or else
                // the one Period::ensure gives for today's month key.
                const QDate today = QDate::currentDate();
                const data::Date day = data::Date::fromYmd(
                    today.year(), static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
                auto p = data::Period::findContaining(db, day);
                period = p ? *p : data::Period::ensure(db, data::monthKey(day));
            }
            // The pair handed on is the chosen period's begin and its endBound.
            range = std::make_pair(period.begin, period.endBound());
        }
        // An absent --dept reads as an empty string and is passed on trimmed.
        const auto rows = data::employeeListing(db, range, a.get("dept").trimmed().toStdString());
        const bool csv = format == QLatin1String("csv");
        QStringList header;
        // The header names come from employeeListingColumns and are joined with the same separator
        // as the rows, without escaping.
        for (const auto& c : data::employeeListingColumns())
            header << QString::fromStdString(c);
        printLine(header.join(csv ? QLatin1Char(',') : QLatin1Char('\t')));
        for (const auto& row : rows) {
            QStringList fields;
            // Each value is escaped for the chosen format: quoted for csv, with breaks and tabs
            // flattened for tsv.
            for (const auto& v : row)
                fields << (csv ? csvField(QString::fromStdString(v)) : tsvField(QString::fromStdString(v)));
            printLine(fields.join(csv ? QLatin1Char(',') : QLatin1Char('\t')));
        }
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitDatabase;
    }
    return kExitOk;
}

} // namespace

std::vector<Command> personnelCommands()
{
    return {
        {QStringLiteral("employees"), QStringLiteral("list the employees of a period"),
            QStringLiteral("horalog-cli [--home DIR] employees list [--period YYYYMM | --all] [--dept CODE]\n"
                           "            [--format tsv|csv]\n\n"
                           "One line per employee, by work number, after a header line: EMPLID, EMPCAR,\n"
                           "EMPSPA, EMPNAM, EMPDEP, DEPNAM, EMPENT, EMPLEA, EMPCLA, EMPATT; dates as\n"
                           "YYYY-MM-DD, empty when not set.\n\n"
                           "  --period YYYYMM   the employees of that attendance period: everyone still\n"
                           "                    employed who entered before its end, and everyone who left\n"
                           "                    on or after its first day (default: the period of today)\n"
                           "  --all             every employee row, leavers of any time included\n"
                           "  --dept CODE       only that department and the ones below it\n"
                           "  --format tsv|csv  tab-separated (default) or comma-separated with quotes"),
            runEmployees},
    };
}

} // namespace horalog::cli
