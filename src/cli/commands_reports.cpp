// report raw|daily|monthly|card: the report windows' rows to .xlsx, PDF or CSV.
#include "commands.h"

#include "data/period.h"
#include "data/qtdate.h"
#include "jobs/monthcard.h"
#include "reports/reportrender.h"
#include "reports/reporttable.h"
#include "reports/reporttemplate.h"
#include "spreadsheet/workbookwriter.h"
#include "texts/language.h"

#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstring>
#include <stdexcept>

namespace horalog::cli {

namespace {

using reports::ReportKind;

QDate parseDay(const QString& text)
{
    // Only text of exactly ten characters is parsed, so "2024-1-5" or a date with anything after
    // it yields an invalid QDate, which runReport turns into a usage error.
    return text.size() == 10 ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
}

QString dateRangeSubtitle(const QDate& from, const QDate& to)
{
    const QString f = QStringLiteral("yyyy-MM-dd");
    // The translated labels are joined with no spaces added, so 2024-03-01 to 2024-03-31 gives the
    // Date label, ":", the From label, "2024-03-01", the To label and "2024-03-31"; writeXlsx uses
    // it as the sheet's subtitle.
    return texts::gloRs(QStringLiteral("Date")) + QStringLiteral(":") + texts::gloRs(QStringLiteral("From"))
        + from.toString(f) + texts::gloRs(QStringLiteral("To")) + to.toString(f);
}

// RFC 4180: fields with a comma, a quote or a line break in quotes, quotes
// doubled, lines ended by CR LF.
QString csvField(const QString& v)
{
    // A value with none of the four characters is returned as it is: "abc" stays abc, while "a,b"
    // becomes "a,b" in quotes.
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) && !v.contains(QLatin1Char('\r'))
        && !v.contains(QLatin1Char('\n')))
        return v;
    QString out = v;
    // Quotes are doubled before the value is wrapped, so a"b comes out as "a""b" in quotes.
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

bool writeCsv(const QString& path, const reports::ReportTable& t, QString* error)
{
    // The whole file is built in memory first, so nothing reaches the disk until every row has
    // been formatted.
    QString out;
    for (size_t i = 0; i < t.columns.size(); ++i)
        out += (i ? QStringLiteral(",") : QString()) + csvField(t.columns[i].field);
    out += QStringLiteral("\r\n");
    for (const auto& row : t.rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            // Values are formatted with their column's decimals, so a row is indexed against
            // t.columns and must not hold more values than there are columns.
            out += csvField(reports::formatReportValue(row[i], t.columns[i].decimals));
        }
        out += QStringLiteral("\r\n");
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file at the path as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out.toUtf8()) < 0 || !f.commit()) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

bool writeXlsx(const QString& path, const reports::ReportTable& t, QString* error)
{
    std::vector<spreadsheet::Column> columns;
    std::vector<int> kinds; // 0 text, 1 number, 2 date
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const reports::ReportColumn& rc = t.columns[i];
        spreadsheet::Column c;
        // The caption as the window's export writes it, "统计结果|出勤" for a
        // two-level title.
        c.title = rc.caption.toStdString();
        // The grid's pixel width in characters, as the window's export does.
        c.width = rc.width * 0.1433;
        // The first non-null value of a column decides its type for the whole column: Double gives
        // a number, QDate a date and anything else text. A column whose values are all null stays
        // text.
        int kind = 0;
        for (const auto& row : t.rows) {
            const QVariant& v = row[i];
            if (v.isNull())
                continue;
            kind = v.typeId() == QMetaType::Double ? 1 : v.typeId() == QMetaType::QDate ? 2 : 0;
            break;
        }
        if (kind == 1) {
            c.type = spreadsheet::CellType::Float;
            c.align = spreadsheet::Align::Right;
            // Two decimals give the format "0.00" and zero gives "0"; a negative count leaves the
            // writer's default format.
            if (rc.decimals >= 0)
                c.displayFormat = rc.decimals == 0 ? "0" : "0." + std::string(static_cast<size_t>(rc.decimals), '0');
        } else if (kind == 2) {
            c.type = spreadsheet::CellType::Date;
            c.displayFormat = "yyyy-mm-dd";
        }
        kinds.push_back(kind);
        columns.push_back(c);
    }
    spreadsheet::Options o;
    o.title = t.def.title.toStdString();
    o.subtitle = dateRangeSubtitle(t.from, t.to).toStdString();
    spreadsheet::WorkbookWriter w;
    if (!w.open(path.toStdString(), columns, o)) {
        *error = path + QStringLiteral(": ") + QString::fromStdString(w.error());
        return false;
    }
    // The text of each column is kept in texts, which lives for the whole row loop, so the string
    // behind a text cell stays alive at least until addRow has taken its row.
    std::vector<std::string> texts(t.columns.size());
    std::vector<spreadsheet::Cell> cells(t.columns.size());
    const QDate epoch(1970, 1, 1);
    for (const auto& row : t.rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            const QVariant& v = row[i];
            // Null or invalid values become empty cells; each slot of cells is set again for every
            // row.
            if (v.isNull() || !v.isValid()) {
                cells[i] = spreadsheet::Cell();
            } else if (v.typeId() == QMetaType::Double) {
                cells[i] = spreadsheet::Cell::ofNumber(v.toDouble());
            } else if (v.typeId() == QMetaType::QDate) {
                // Dates go out as days since 1970-01-01: 1970-01-02 gives 1 and 2024-01-01 gives
                // 19723.
                cells[i] = spreadsheet::Cell::ofDate(static_cast<int32_t>(epoch.daysTo(v.toDate())));
            } else {
                // Text cells are formatted with -1 decimals, unlike the CSV, which passes the
                // column's decimals.
                texts[i] = reports::formatReportValue(v, -1).toStdString();
                cells[i] = spreadsheet::Cell::ofText(texts[i]);
            }
        }
        if (!w.addRow(cells.data(), cells.size())) {
            *error = path + QStringLiteral(": ") + QString::fromStdString(w.error());
            return false;
        }
    }
    if (!w.close()) {
        *error = path + QStringLiteral(": ") + QString::fromStdString(w.error());
        return false;
    }
    return true;
}

int runReport(GlobalOptions& g)
{
    // Checks run in a fixed order: the options, exactly one report name, a known kind, both dates,
    // their order, --dept against --emp, and exactly one output. Each failure returns kExitUsage
    // before the home folder or the database is touched.
    const CommandArgs o = parseCommandArgs(g.args,
        {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("dept"), QStringLiteral("emp"),
            QStringLiteral("xlsx"), QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("period")});
    if (!o.error.isEmpty()) {
        printError(o.error);
        return kExitUsage;
    }
    if (o.positional.size() != 1) {
        printError(QStringLiteral("report takes one of raw, daily, monthly, card"));
        return kExitUsage;
    }
    const auto kind = reports::reportKindFromName(o.positional.front());
    if (!kind) {
        printError(QStringLiteral("Unknown report %1: raw, daily, monthly or card").arg(o.positional.front()));
        return kExitUsage;
    }
    const QDate from = parseDay(o.get("from")), to = parseDay(o.get("to"));
    if (!from.isValid() || !to.isValid()) {
        printError(QStringLiteral("--from and --to take dates as YYYY-MM-DD"));
        return kExitUsage;
    }
    // Equal dates pass, so --from and --to may name a single day.
    if (to < from) {
        printError(QStringLiteral("开始日期不能大于结束日期! (--to is before --from)"));
        return kExitUsage;
    }
    if (o.has("dept") && o.has("emp")) {
        printError(QStringLiteral("Choose one of --dept and --emp"));
        return kExitUsage;
    }
    int outputs = 0;
    for (const char* k : {"xlsx", "pdf", "csv"})
        outputs += o.has(k) ? 1 : 0;
    // Naming no output or two outputs, for example both --csv and --pdf, is a usage error.
    if (outputs != 1) {
        printError(QStringLiteral("Name one output: --xlsx FILE, --pdf FILE or --csv FILE"));
        return kExitUsage;
    }

    CliHome home(g.home);
    // No message is printed here when the home folder cannot be prepared; only the exit code
    // kExitFailed reports it.
    if (!home.ensureFolder())
        return kExitFailed;
    try {
        data::Connection& db = home.database();
        data::Period period;
        // The period is chosen in this order: the one named by --period (an unknown name fails),
        // then the stored period that holds --from, then the calendar month of --from.
        if (o.has("period")) {
            auto p = data::Period::find(db, o.get("period").toStdString());
            if (!p) {
                printError(QStringLiteral("There is no attendance period %1").arg(o.get("period")));
                return kExitFailed;
            }
            period = *p;
        } else if (auto p = data::Period::findContaining(db, data::toDate(from))) {
            period = *p;
        } else {
            // No stored period holds the dates: the calendar month of the
            // first one, as the login would make it (nothing is written).
            period = *data::Period::calendarMonth(data::monthKey(data::toDate(from)));
        }

        // The card report first rebuilds the month card over the dates, so the table is loaded
        // from freshly built cards. Skipped punches are only reported and do not change the exit
        // code.
        if (*kind == ReportKind::Card) {
            const auto r = jobs::BuildMonthCard(db, data::toDate(from), data::toDate(to));
            if (r.skipped > 0)
                printError(
                    QStringLiteral("%1 punches of employees missing from the card plan were left out.").arg(r.skipped));
        }

        reports::ReportRequest request;
        request.kind = *kind;
        request.period = period;
        request.from = from;
        request.to = to;
        if (o.has("dept"))
            request.filter = reports::departmentFilter(*kind, o.get("dept"));
        else if (o.has("emp"))
            request.filter = reports::employeeFilter(*kind, o.get("emp"));
        const reports::ReportTable table = reports::loadReportTable(db, request);

        QString error;
        QString path;
        if (o.has("csv")) {
            path = o.get("csv");
            if (!writeCsv(path, table, &error)) {
                printError(error);
                return kExitFailed;
            }
        } else if (o.has("xlsx")) {
            path = o.get("xlsx");
            if (!writeXlsx(path, table, &error)) {
                printError(error);
                return kExitFailed;
            }
        } else {
            path = o.get("pdf");
            // PDF pages need a QGuiApplication, which createApplication makes only when "report"
            // and "--pdf" both appear on the command line.
            if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                printError(QStringLiteral("PDF needs the graphics library; it could not be started"));
                return kExitFailed;
            }
            const reports::TemplateLoad tpl = reports::loadReportTemplate(home.appFolder(), *kind);
            // A template warning is printed, but the PDF is still written through the template
            // that was returned.
            if (!tpl.warning.isEmpty())
                printError(tpl.warning);
            int pages = 0;
            if (!reports::writeReportPdf(path, table, tpl.tpl, &error, &pages)) {
                printError(error);
                return kExitFailed;
            }
            // The PDF branch returns on its own so that the page count can be printed; one page
            // gives "page", any other count "pages".
            printLine(QStringLiteral("%1 rows written to %2 (%3 %4).")
                          .arg(table.rows.size())
                          .arg(path)
                          .arg(pages)
                          .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages")));
            return kExitOk;
        }
        printLine(QStringLiteral("%1 rows written to %2.").arg(table.rows.size()).arg(path));
        return kExitOk;
    } catch (const data::DbError& e) {
        printError(QStringLiteral("数据库读写错误: ") + QString::fromStdString(e.what()));
        return QString::fromStdString(e.what()).startsWith(QStringLiteral("数据库连接失败!")) ? kExitDatabase
                                                                                              : kExitFailed;
    } catch (const std::invalid_argument& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitUsage;
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailed;
    }
}

} // namespace

std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv)
{
    bool report = false, pdf = false;
    // Every argument is checked wherever it stands, and only an exact "--pdf" counts, so
    // "--pdf=FILE" keeps the plain QCoreApplication.
    for (int i = 1; i < argc; ++i) {
        report = report || std::strcmp(argv[i], "report") == 0;
        pdf = pdf || std::strcmp(argv[i], "--pdf") == 0;
    }
    if (!(report && pdf))
        return std::make_unique<QCoreApplication>(argc, argv);
    // Pages are painted with the system's fonts; without a display the
    // offscreen platform serves.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

std::vector<Command> reportCommands()
{
    return {
        {QStringLiteral("report"), QStringLiteral("a report's rows to .xlsx, PDF or CSV"),
            QStringLiteral(
                "horalog-cli [--home DIR] report raw|daily|monthly|card --from D --to D [--dept CODE | --emp ID]\n"
                "            (--xlsx FILE | --pdf FILE | --csv FILE) [--period YYYYMM]\n\n"
                "The rows of a report window over the dates: raw (打卡记录一览表, the day punches),\n"
                "daily (考勤日报表), monthly (考勤月报表, each employee's totals with the attendance\n"
                "rate) or card (月卡报表, the month punch card, built again for the dates first).\n"
                "--dept takes the department and its sub-departments, --emp one work number.\n"
                "--xlsx writes the title and the date range above the table; --pdf prints through the\n"
                "report's template in the home folder's ReportFile/ (the delivered one when it is\n"
                "missing or broken); --csv writes UTF-8 with the field names as header (RFC 4180).\n"
                "--period YYYYMM: the attendance period whose employees are listed (default: the\n"
                "period that holds --from, else its calendar month).\n"
                "Exit 0 written, 1 failed, 2 wrong command line, 3 no database."),
            runReport},
    };
}

} // namespace horalog::cli
