/*
 * Turns a loaded report table and a template into printed pages. resolveBand matches the
 * template's columns to the table's columns by field name, ignoring case, and settles each
 * column's caption, width, decimals, sum and alignment. reportHtml turns that band into escaped
 * HTML with grouped rows, subtotals and a total row. paintReport lays the HTML out in a
 * QTextDocument, cuts it into slices of body height and paints each slice between the page header
 * and the page footer. renderReport sets the page layout and opens the painter, and writeReportPdf
 * drives it into a temporary PDF beside the target, which is then renamed over the target.
 */
#include "reports/reportrender.h"

#include "texts/language.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextDocument>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace horalog::reports {

namespace {

// One column of the band, resolved against the report's columns.
struct Band {
    // Position of the column in ReportTable::columns, and so also the cell index in every row.
    int index; // into ReportTable::columns and each row
    // Split at the first '|' of the caption: "Late|Minutes" gives upper "Late" and lower
    // "Minutes".
    QString upper, lower; // lower empty: one-level title
    int width;
    // "right" or "left": taken from the template, or chosen by resolveBand from the data.
    QString align;
    int decimals;
    bool sum;
};

// Only these four types count as numbers. A number that arrives as text is treated as text, so it
// is neither summed nor right-aligned because of its data.
bool isNumber(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Float;
}

// Template columns that the table lacks are skipped. The template's own caption, width, decimals,
// sum flag and alignment win over the report column's values when they are set.
std::vector<Band> resolveBand(const ReportTable& table, const ReportTemplate& t)
{
    // Keys are upper case so that template fields match in any case; emplace keeps the first index
    // when a field appears twice.
    std::map<QString, int> byField;
    for (size_t i = 0; i < table.columns.size(); ++i)
        byField.emplace(table.columns[i].field.toUpper(), static_cast<int>(i));
    std::vector<TemplateColumn> wanted = t.columns;
    bool any = false;
    for (const TemplateColumn& c : wanted)
        any = any || byField.count(c.field.toUpper());
    if (!any) {
        // A template whose columns this report does not have prints them all
        // rather than an empty band.
        wanted.clear();
        for (const ReportColumn& c : table.columns)
            wanted.push_back(TemplateColumn{c.field});
    }
    std::vector<Band> band;
    for (const TemplateColumn& c : wanted) {
        auto it = byField.find(c.field.toUpper());
        if (it == byField.end())
            continue;
        const ReportColumn& rc = table.columns[static_cast<size_t>(it->second)];
        Band b;
        b.index = it->second;
        const QString caption = c.caption.isEmpty() ? rc.caption : c.caption;
        const qsizetype bar = caption.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            b.upper = caption.left(bar);
            b.lower = caption.mid(bar + 1);
        } else {
            b.upper = caption;
        }
        // Example: template width 0 and report width 80 give 80; if both are 0, the width is 60.
        b.width = c.width > 0 ? c.width : (rc.width > 0 ? rc.width : 60);
        // kReportDecimals means that the template takes the report column's decimals.
        b.decimals = c.decimals == TemplateColumn::kReportDecimals ? rc.decimals : c.decimals;
        // A sum flag left unset in the template inherits the report column's flag.
        b.sum = c.sum.value_or(rc.sum);
        b.align = c.align;
        if (b.align.isEmpty()) {
            // A summed column, or one with fixed decimals, is right-aligned. Otherwise the first
            // 50 rows are sampled, and a single numeric value is enough to right-align the column.
            bool numeric = b.sum || b.decimals >= 0;
            for (size_t r = 0; r < table.rows.size() && r < 50 && !numeric; ++r)
                numeric = isNumber(table.rows[r][static_cast<size_t>(b.index)]);
            b.align = numeric ? QStringLiteral("right") : QStringLiteral("left");
        }
        band.push_back(b);
    }
    return band;
}

// Escapes markup first, then turns line breaks into <br/>. The CRLF pair is replaced before a lone
// LF, so it gives one break, not two.
QString esc(const QString& s)
{
    QString e = s.toHtmlEscaped();
    e.replace(QLatin1String("\r\n"), QLatin1String("<br/>"));
    e.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return e;
}

// Empty text gives an empty cell. extra carries further attributes, each with its leading space.
QString cell(const QString& tag, const QString& text, const QString& align, const QString& extra = {})
{
    return QStringLiteral("<%1 align=\"%2\"%3>%4</%1>").arg(tag, align, extra, text.isEmpty() ? QString() : esc(text));
}

} // namespace

QHash<QString, QString> reportVariables(const ReportTable& table)
{
    QHash<QString, QString> v;
    // From and To below are translated words, not dates. PrintDate is read from the clock at each
    // call.
    v.insert(QStringLiteral("Title"), table.def.title);
    v.insert(QStringLiteral("BeginDate"), table.from.toString(QStringLiteral("yyyy-MM-dd")));
    v.insert(QStringLiteral("EndDate"), table.to.toString(QStringLiteral("yyyy-MM-dd")));
    v.insert(QStringLiteral("From"), texts::gloRs(QStringLiteral("From")));
    v.insert(QStringLiteral("To"), texts::gloRs(QStringLiteral("To")));
    v.insert(QStringLiteral("PrintDate"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    v.insert(QStringLiteral("RecordCount"), QString::number(table.rows.size()));
    return v;
}

QString expandVariables(const QString& text, const QHash<QString, QString>& vars)
{
    // Names consist of letters only, so "[Page 1]" or "[x_y]" never match and stay as written. A
    // replaced value is not scanned again.
    static const QRegularExpression re(QStringLiteral("\\[([A-Za-z]+)\\]"));
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Copies the text between the previous match and this one unchanged; unknown names are
        // copied with their brackets.
        out += text.mid(last, m.capturedStart() - last);
        const auto v = vars.constFind(m.captured(1));
        out += v != vars.constEnd() ? *v : m.captured(0);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QString formatReportValue(const QVariant& value, int decimals)
{
    // Null and invalid values print as empty cells.
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    if (isNumber(value)) {
        const double d = value.toDouble();
        if (decimals >= 0)
            return QString::number(d, 'f', decimals);
        // With no decimals set, a whole number prints without a point: 8.0 gives "8", while 7.5
        // gives "7.5" with up to 12 significant digits. The 1e15 bound keeps the cast within
        // qint64.
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 12);
    }
    return value.toString();
}

QPageLayout templatePageLayout(const ReportTemplate& t)
{
    // Empty or unknown page size names fall back to A4; the margins are read in millimetres.
    QPageSize::PageSizeId id = QPageSize::A4;
    if (t.pageSize == QLatin1String("A3"))
        id = QPageSize::A3;
    else if (t.pageSize == QLatin1String("A5"))
        id = QPageSize::A5;
    else if (t.pageSize == QLatin1String("B5"))
        id = QPageSize::B5;
    else if (t.pageSize == QLatin1String("Letter"))
        id = QPageSize::Letter;
    else if (t.pageSize == QLatin1String("Legal"))
        id = QPageSize::Legal;
    return QPageLayout(QPageSize(id), t.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, t.margins,
        QPageLayout::Millimeter);
}

QString reportHtml(const ReportTable& table, const ReportTemplate& t)
{
    const auto vars = reportVariables(table);
    const std::vector<Band> band = resolveBand(table, t);
    const int n = static_cast<int>(band.size());

    QString h;
    // Estimates about 40 characters per cell plus room for the head; this only avoids regrowing
    // the string.
    h.reserve(static_cast<qsizetype>(table.rows.size()) * n * 40 + 4096);
    h += QStringLiteral("<html><body>");
    const QString title = expandVariables(t.title, vars);
    // The title is set at 1.6 times the template font size: a 10 pt font gives a "16.0" pt title.
    if (!title.trimmed().isEmpty())
        h += QStringLiteral("<p align=\"center\" style=\"font-size:%1pt; font-weight:bold\">%2</p>")
                 .arg(t.fontSize * 1.6, 0, 'f', 1)
                 .arg(esc(title));
    const QString subtitle = expandVariables(t.subtitle, vars);
    if (!subtitle.trimmed().isEmpty())
        h += QStringLiteral("<p align=\"center\">%1</p>").arg(esc(subtitle));

    h += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"1\" "
                        "style=\"border-collapse:collapse; border-color:#404040\">");
    // Column titles: two rows when any column has an upper and a lower
    // title; neighbours with the same upper title share one cell.
    bool twoLevel = false;
    // Column widths become percentages of the sum of all band widths.
    int totalWidth = 0;
    for (const Band& b : band) {
        twoLevel = twoLevel || !b.lower.isEmpty();
        totalWidth += b.width;
    }
    auto widthAttr = [&](const Band& b) {
        // Example: widths 60, 60 and 80 give 30.00%, 30.00% and 40.00%.
        return QStringLiteral(" width=\"%1%\"").arg(totalWidth > 0 ? 100.0 * b.width / totalWidth : 0, 0, 'f', 2);
    };
    const QString headStyle = QStringLiteral(" bgcolor=\"#e0e0e0\"");
    h += QStringLiteral("<thead><tr>");
    // A one-level column spans both head rows. A run of neighbouring two-level columns with the
    // same upper title shares one colspan cell, and their lower titles fill the second row in the
    // same order. "Late|Times" next to "Late|Minutes" gives one "Late" cell with colspan 2.
    for (int i = 0; i < n;) {
        const Band& b = band[static_cast<size_t>(i)];
        if (!twoLevel || b.lower.isEmpty()) {
            h += cell(QStringLiteral("th"), b.upper, QStringLiteral("center"),
                headStyle + widthAttr(b) + (twoLevel ? QStringLiteral(" rowspan=\"2\"") : QString()));
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < n && !band[static_cast<size_t>(j)].lower.isEmpty() && band[static_cast<size_t>(j)].upper == b.upper)
            ++j;
        h += cell(QStringLiteral("th"), b.upper, QStringLiteral("center"),
            headStyle + QStringLiteral(" colspan=\"%1\"").arg(j - i));
        i = j;
    }
    h += QStringLiteral("</tr>");
    if (twoLevel) {
        h += QStringLiteral("<tr>");
        for (const Band& b : band)
            if (!b.lower.isEmpty())
                h += cell(QStringLiteral("th"), b.lower, QStringLiteral("center"), headStyle + widthAttr(b));
        h += QStringLiteral("</tr>");
    }
    h += QStringLiteral("</thead>");

    // Sum rows are written only when at least one band column is summed.
    bool anySum = false;
    for (const Band& b : band)
        anySum = anySum || b.sum;
    // Summed columns show their sum with the column's decimals. The first column carries the
    // caption when it is not summed; all other cells stay empty and left-aligned.
    auto sumRow = [&](const std::vector<double>& sums, const QString& caption) {
        h += QStringLiteral("<tr>");
        for (int i = 0; i < n; ++i) {
            const Band& b = band[static_cast<size_t>(i)];
            QString text;
            if (b.sum)
                text = formatReportValue(sums[static_cast<size_t>(i)], b.decimals);
            else if (i == 0)
                text = caption;
            h += cell(QStringLiteral("td"), text, b.sum ? b.align : QStringLiteral("left"),
                QStringLiteral(" bgcolor=\"#f2f2f2\" style=\"font-weight:bold\""));
        }
        h += QStringLiteral("</tr>");
    };

    // Rows in the order of the query; with groups, stably by the group field
    // so that each department's rows stand together.
    std::vector<size_t> order(table.rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // When several columns have the group field's name, the last one is used. With no match, there
    // is no grouping.
    int groupIndex = -1;
    if (!t.groupBy.isEmpty())
        for (size_t i = 0; i < table.columns.size(); ++i)
            if (table.columns[i].field.compare(t.groupBy, Qt::CaseInsensitive) == 0)
                groupIndex = static_cast<int>(i);
    if (groupIndex >= 0)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return table.rows[a][static_cast<size_t>(groupIndex)].toString()
                < table.rows[b][static_cast<size_t>(groupIndex)].toString();
        });

    // Sums indexed by band position: one set for the whole report, one reset at each group.
    std::vector<double> total(static_cast<size_t>(n), 0.0), group(static_cast<size_t>(n), 0.0);
    QString currentGroup;
    bool inGroup = false;
    auto groupVars = vars;
    for (size_t k = 0; k < order.size(); ++k) {
        const auto& row = table.rows[order[k]];
        if (groupIndex >= 0) {
            const QString g = row[static_cast<size_t>(groupIndex)].toString();
            // A group begins at the first row and at each change of value. The previous group's
            // subtotal comes first, then the group sums are reset, and a header row spanning all
            // columns is written with [Group] set.
            if (!inGroup || g != currentGroup) {
                if (inGroup && t.groupSums && anySum)
                    sumRow(group, texts::gloRs(QStringLiteral("Subtotal")));
                std::fill(group.begin(), group.end(), 0.0);
                currentGroup = g;
                inGroup = true;
                groupVars.insert(QStringLiteral("Group"), g);
                h += QStringLiteral(
                    "<tr><td colspan=\"%1\" bgcolor=\"#eaeaf4\" style=\"font-weight:bold\">%2</td></tr>")
                         .arg(n)
                         .arg(esc(expandVariables(t.groupHeader, groupVars)));
            }
        }
        h += QStringLiteral("<tr>");
        for (int i = 0; i < n; ++i) {
            const Band& b = band[static_cast<size_t>(i)];
            const QVariant& v = row[static_cast<size_t>(b.index)];
            // Only numeric values are added; nulls and text in a summed column add nothing but
            // still print.
            if (b.sum && isNumber(v)) {
                total[static_cast<size_t>(i)] += v.toDouble();
                group[static_cast<size_t>(i)] += v.toDouble();
            }
            h += cell(QStringLiteral("td"), formatReportValue(v, b.decimals), b.align);
        }
        h += QStringLiteral("</tr>");
    }
    // Closes the last group's subtotal before the grand total.
    if (inGroup && t.groupSums && anySum)
        sumRow(group, texts::gloRs(QStringLiteral("Subtotal")));
    if (t.totalSums && anySum)
        sumRow(total, texts::gloRs(QStringLiteral("FooterTotal")));
    h += QStringLiteral("</table></body></html>");
    return h;
}

int paintReport(QPainter& painter, QPagedPaintDevice& device, const ReportTable& table, const ReportTemplate& t)
{
    // The printable area inside the margins, in device pixels.
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    QFont font = painter.font();
    if (!t.fontFamily.isEmpty())
        font.setFamily(t.fontFamily);
    font.setPointSizeF(t.fontSize);

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&device);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setHtml(reportHtml(table, t));

    const QFontMetricsF fm(font, &device);
    const double line = fm.height();
    // Header and footer each reserve 1.6 lines, and only when their template text is not blank.
    const double headerH = t.pageHeader.trimmed().isEmpty() ? 0 : line * 1.6;
    const double footerH = t.pageFooter.trimmed().isEmpty() ? 0 : line * 1.6;
    // The body keeps at least four lines even on a tiny page, so the page height used for
    // pagination is never zero or negative.
    const double bodyH = std::max(line * 4, page.height() - headerH - footerH);
    doc.setPageSize(QSizeF(page.width(), bodyH));
    // The document is cut into pages of body height; an empty document still gives one page.
    const int pages = std::max(1, doc.pageCount());

    auto vars = reportVariables(table);
    vars.insert(QStringLiteral("Pages"), QString::number(pages));
    painter.setFont(font);
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            device.newPage();
        vars.insert(QStringLiteral("Page"), QString::number(p + 1));
        // The header goes on the first line, left-aligned; the footer goes on the last line,
        // centred.
        if (headerH > 0)
            painter.drawText(QRectF(0, 0, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                expandVariables(t.pageHeader, vars));
        painter.save();
        // Page p shows the document slice that starts at p*bodyH, shifted up to just below the
        // header. Example: with bodyH 3000 and header 80, the second page translates by 80-3000
        // and draws the rectangle starting at y 3000.
        painter.translate(0, headerH - p * bodyH);
        doc.drawContents(&painter, QRectF(0, p * bodyH, page.width(), bodyH));
        painter.restore();
        if (footerH > 0)
            painter.drawText(QRectF(0, page.height() - line, page.width(), line),
                Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, expandVariables(t.pageFooter, vars));
    }
    return pages;
}

int renderReport(QPagedPaintDevice& device, const ReportTable& table, const ReportTemplate& t, QString* error)
{
    // The layout is set before the painter opens, so the first page already has the template's
    // size and margins.
    device.setPageLayout(templatePageLayout(t));
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("the pages cannot be painted");
        return 0;
    }
    const int pages = paintReport(painter, device, table, t);
    // Ending the painter completes the output on the device.
    painter.end();
    return pages;
}

bool writeReportPdf(const QString& path, const ReportTable& table, const ReportTemplate& t, QString* error, int* pages)
{
    const QFileInfo target(path);
    // A missing folder is reported here, before any temporary file is attempted.
    if (!target.absoluteDir().exists()) {
        if (error)
            *error = path + QStringLiteral(": the folder does not exist");
        return false;
    }
    // The temporary file is named after the target with a leading dot and a random suffix, in the
    // same folder, so the later rename stays on one file system.
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!tmp.open()) {
        if (error)
            *error = path + QStringLiteral(": ") + tmp.errorString();
        return false;
    }
    int n = 0;
    {
        QPdfWriter pdf(&tmp);
        pdf.setResolution(300);
        pdf.setCreator(QStringLiteral("Horalog"));
        pdf.setTitle(table.def.title);
        n = renderReport(pdf, table, t, error);
    }
    // On failure, tmp is still removed automatically, and the target is left as it was.
    if (n == 0)
        return false;
    tmp.close();
    // rename() replaces an existing report in one step.
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // After the rename, the temporary name no longer exists; auto-remove is turned off so that the
    // destructor does not try to delete it.
    tmp.setAutoRemove(false);
    // QTemporaryFile creates its file readable by the owner only; a report
    // is an ordinary file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The page count is written only on success and only when asked for.
    if (pages)
        *pages = n;
    return true;
}

} // namespace horalog::reports
