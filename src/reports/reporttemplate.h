#pragma once
// Report templates: how a report's rows are laid out on paper. A template is
// data, a small JSON file in the home folder's ReportFile/ (one per report:
// SwipeReport.json, DailyReport.json, MonthReport.json, MonthCard.json), never
// code: page set-up, a title and subtitle with named variables, the column
// band over chosen columns, grouping by department, sums and page numbers.
// docs/report-templates.md describes the format.
//
// Texts in a template may hold the variables [Title], [BeginDate],
// [EndDate], [From], [To], [Group], [Page], [Pages], [PrintDate] and
// [RecordCount]; anything else in brackets is printed as it stands.
//
// Loading never throws: a malformed file gives an error text. A missing home
// template is written from the delivered one (a Qt resource of this
// library); a broken one is left as it is and the delivered one is used.

#include "reports/reportdefs.h"

#include <QByteArray>
#include <QMarginsF>
#include <QString>

#include <optional>
#include <vector>

namespace horalog::reports {

// One column of the band. Empty caption: the report's own title of the
// column in the current language; width 0: the report's width. Widths are
// relative (the grid's pixels), the band always fills the page width.
struct TemplateColumn {
    static constexpr int kReportDecimals = -2;

    QString field; // "DAYWOR"
    QString caption;
    int width = 0;
    QString align; // "left", "center", "right"; empty: numbers right, others left
    int decimals = kReportDecimals; // -1 as stored, 0.. fixed decimals
    std::optional<bool> sum; // unset: the report's choice

    bool operator==(const TemplateColumn&) const = default;
};

struct ReportTemplate {
    QString pageSize = QStringLiteral("A4"); // A3, A4, A5, B5, Letter, Legal
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10}; // millimetres: left, top, right, bottom
    QString fontFamily; // empty: the system's default
    double fontSize = 9; // points
    QString title = QStringLiteral("[Title]");
    QString subtitle = QStringLiteral("[From] [BeginDate] [To] [EndDate]");
    QString pageHeader; // above the band on every page
    QString pageFooter = QStringLiteral("[Page] / [Pages]");
    QString groupBy; // a field ("DEPNAM"); empty: no groups
    QString groupHeader = QStringLiteral("[Group]");
    bool groupSums = true; // a sum row under each group
    bool totalSums = true; // a total row at the end
    std::vector<TemplateColumn> columns; // empty: every column of the report

    bool operator==(const ReportTemplate&) const = default;
};

// The page sizes a template may name.
QStringList templatePageSizes();

// Parses a template; nullopt with a message (where and what) when the text is
// not a valid template.
std::optional<ReportTemplate> parseTemplate(const QByteArray& text, QString* error);
QByteArray serializeTemplate(const ReportTemplate& t);

bool loadTemplateFile(const QString& path, ReportTemplate& out, QString* error);
// Writes through a temporary file: an existing template is only replaced by
// a whole one.
bool saveTemplateFile(const ReportTemplate& t, const QString& path, QString* error);

// "DailyReport" etc.
QString templateBaseName(ReportKind kind);
// appFolder + "ReportFile/" + base name + ".json"
QString templatePath(const QString& appFolder, ReportKind kind);
// The template delivered with the program.
ReportTemplate deliveredTemplate(ReportKind kind);
QByteArray deliveredTemplateText(ReportKind kind);

struct TemplateLoad {
    ReportTemplate tpl;
    QString path; // the home file
    QString warning; // set when the home file was broken and the delivered one is used
};
// The template a report prints with: the home folder's, written there from
// the delivered one when missing; the delivered one when the home file
// cannot be read.
TemplateLoad loadReportTemplate(const QString& appFolder, ReportKind kind);
// Writes the delivered templates that the home folder's ReportFile/ lacks.
void writeMissingTemplates(const QString& appFolder);

} // namespace horalog::reports
