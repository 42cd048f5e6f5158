/*
 * Lays a grid out on printer pages and paints it, and hooks that rendering into a print preview
 * and a PDF save. Page measures fonts, row heights and column edges for one printer. Its count
 * splits the rows into a first page, which also holds the extra lines, and later pages. layout
 * reads the list to its end before counting. print uses that layout and walks every page,
 * advancing past the rows of pages outside the printer's range so each row lands on the page it
 * would fill in a full print. printGrid and saveGridAsPdf set up a GridPrinter the same way,
 * calling preparePrinter before rendering so the orientation is fixed first.
 */
#include "ui/base/gridprinter.h"

#include "texts/language.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridrows.h"
#include "ui/base/gridview.h"
#include "ui/base/messages.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

#include <cmath>

namespace horalog::ui {

namespace {

PrintPreviewHook& previewHook()
{
    // A function-local static, so the hook is built on first use whatever order other statics
    // start in.
    static PrintPreviewHook h;
    return h;
}

QString cellText(GridView* grid, ListModel* lm, int row, const GridColumn& c)
{
    // Boolean columns print "√" for a true value and nothing otherwise, null included; other
    // columns take the list model's display text, or the plain model's display role when the grid
    // has no ListModel.
    if (lm) {
        if (c.column.fieldType() == FieldType::Boolean) {
            const CellValue v = lm->cell(row, c.logical);
            return v.kind == CellValue::Kind::Boolean && v.boolean ? QStringLiteral("√") : QString();
        }
        return lm->displayText(row, c.logical);
    }
    return grid->model()->index(row, c.logical).data(Qt::DisplayRole).toString();
}

} // namespace

// Measures of one print, in printer pixels.
struct GridPrinter::Page {
    QFont titleFont, lineFont, headerFont, bodyFont, pageFont;
    int width = 0, height = 0;
    int rowH = 0, headerH = 0, titleH = 0, subH = 0, lineH = 0, extraH = 0, pageNoH = 0;
    bool twoLevel = false;
    bool sums = false;
    QVector<GridColumn> columns;
    // x holds one edge more than there are columns, so column i spans x[i] to x[i + 1].
    QVector<int> x; // left edge of each column; x.last() the right edge
    Layout layout;

    Page(GridView* grid, QPrinter* printer, const GridPrinter& p)
    {
        const QRect paint = printer->pageLayout().paintRectPixels(printer->resolution());
        width = paint.width();
        height = paint.height();
        columns = outputColumns(grid);
        const QFont base = grid->font();
        bodyFont = base;
        bodyFont.setPointSizeF(9);
        headerFont = bodyFont;
        headerFont.setBold(true);
        titleFont = base;
        titleFont.setPointSizeF(14);
        titleFont.setBold(true);
        lineFont = base;
        lineFont.setPointSizeF(10);
        pageFont = base;
        pageFont.setPointSizeF(8);
        const QFontMetrics body(bodyFont, printer), title(titleFont, printer), line(lineFont, printer),
            page(pageFont, printer);
        // Rows are one and a half body lines tall; the header, the sums line and the cell padding
        // are all derived from this height.
        rowH = static_cast<int>(std::ceil(body.height() * 1.5));
        for (const GridColumn& c : columns) {
            twoLevel = twoLevel || c.title.contains(QLatin1Char('|'));
            sums = sums || c.column.footerSum;
        }
        headerH = rowH * (twoLevel ? 2 : 1);
        // A blank title or subtitle takes no height at all.
        titleH = p.title.trimmed().isEmpty() ? 0 : static_cast<int>(std::ceil(title.height() * 1.6));
        lineH = static_cast<int>(std::ceil(line.height() * 1.4));
        subH = p.subtitle.trimmed().isEmpty() ? 0 : lineH;
        extraH = lineH * static_cast<int>(p.extraLines.size());
        pageNoH = static_cast<int>(std::ceil(page.height() * 2.0));
        // Grid pixels at 96 per inch, narrowed to the paper when wider.
        const double dpi = printer->resolution();
        double total = 0;
        for (const GridColumn& c : columns)
            total += c.width * dpi / 96.0;
        // For example, columns totalling 1200 grid pixels on a 600 dpi printer need 7500 printer
        // pixels; on a 4800-pixel paint width the factor is 0.64, and every column shrinks by that
        // same ratio.
        const double factor = total > width && total > 0 ? width / total : 1.0;
        double at = 0;
        x.clear();
        for (const GridColumn& c : columns) {
            // Each edge is rounded from a running double total, so rounding errors do not add up
            // and the last edge matches the scaled sum.
            x << static_cast<int>(std::lround(at));
            at += c.width * dpi / 96.0 * factor;
        }
        x << static_cast<int>(std::lround(at));
    }

    void count(int rows)
    {
        layout.rows = rows;
        const int common = titleH + subH + headerH + pageNoH;
        // qMax(1, ...) keeps at least one row per page when the headings fill the paper, so the
        // page count stays finite; the extra lines shorten only the first page.
        layout.firstPageRows = qMax(1, (height - common - extraH) / rowH);
        layout.pageRows = qMax(1, (height - common) / rowH);
        const int lines = rows + (sums ? 1 : 0);
        // The sums line counts as one more line: 100 rows with sums, 40 on the first page and 50
        // on the others, gives 101 lines and 1 + (61 + 49) / 50 = 3 pages of 40, 50 and 11 lines.
        layout.pages = lines <= layout.firstPageRows
            ? 1
            : 1 + (lines - layout.firstPageRows + layout.pageRows - 1) / layout.pageRows;
    }
};

GridPrinter::GridPrinter(GridView* grid)
    : m_grid(grid)
{
}

GridPrinter::Layout GridPrinter::layout(QPrinter* printer)
{
    // Without a grid or model the default Layout answers one page and no rows.
    if (!m_grid || !m_grid->model())
        return {};
    // Both the list model and any plain model are read to their end, so rowCount covers the whole
    // list and not only its loaded part.
    if (ListModel* lm = m_grid->listModel())
        lm->fetchAll();
    QAbstractItemModel* m = m_grid->model();
    while (m->canFetchMore({}))
        m->fetchMore({});
    Page p(m_grid, printer, *this);
    p.count(m->rowCount());
    return p.layout;
}

void GridPrinter::preparePrinter(QPrinter* printer)
{
    if (!m_grid)
        return;
    // Widths in grid pixels at 96 per inch are summed to inches and compared with the portrait
    // paint width, read from a copy of the page layout; 900 pixels is 9.375 inches, and any
    // narrower portrait paint width selects landscape.
    double inches = 0;
    for (const GridColumn& c : outputColumns(m_grid))
        inches += c.width / 96.0;
    QPageLayout portrait = printer->pageLayout();
    portrait.setOrientation(QPageLayout::Portrait);
    const double room = portrait.paintRect(QPageLayout::Inch).width();
    printer->setPageOrientation(inches > room ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int GridPrinter::print(QPrinter* printer)
{
    if (!m_grid || !m_grid->model())
        return 0;
    // layout reads every row; the Page measures are then built again here, with the counted rows
    // applied to them.
    const Layout l = layout(printer);
    Page p(m_grid, printer, *this);
    p.count(l.rows);
    ListModel* lm = m_grid->listModel();
    QPainter painter;
    if (!painter.begin(printer))
        return 0;
    const QColor line(0x80, 0x80, 0x80);
    const QColor fill(0xEE, 0xEE, 0xEE);
    const int pad = qMax(2, p.rowH / 6);
    const int right = p.x.isEmpty() ? 0 : p.x.last();
    // A zero fromPage or toPage means no range was chosen, so printing starts at page 1 or runs to
    // the last page; toPage is clamped to the page count.
    const int first = printer->fromPage() > 0 ? printer->fromPage() : 1;
    const int last = printer->toPage() > 0 ? qMin(printer->toPage(), p.layout.pages) : p.layout.pages;

    // Each cell gets a grey border and black text, elided at the right to the width left after
    // padding on both sides, and always centred vertically.
    auto cell = [&](const QRect& r, const QString& text, Qt::Alignment a, bool shade) {
        if (shade)
            painter.fillRect(r, fill);
        painter.setPen(line);
        painter.drawRect(r);
        painter.setPen(Qt::black);
        const QRect inner = r.adjusted(pad, 0, -pad, 0);
        painter.drawText(inner, int((a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
            painter.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
    };

    int row = 0;
    bool firstPrinted = true;
    for (int page = 1; page <= p.layout.pages; ++page) {
        const int rowsHere = page == 1 ? p.layout.firstPageRows : p.layout.pageRows;
        const bool printed = page >= first && page <= last;
        // Skipped pages still advance row by their capacity, so printing only pages 2 to 3 starts
        // at row firstPageRows.
        if (!printed) {
            row += rowsHere;
            continue;
        }
        // A new page is started only between printed pages, so the output never begins with a
        // blank page.
        if (!firstPrinted)
            printer->newPage();
        firstPrinted = false;
        int y = 0;
        if (p.titleH > 0) {
            painter.setFont(p.titleFont);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, y, p.width, p.titleH), Qt::AlignCenter, title.trimmed());
            y += p.titleH;
        }
        painter.setFont(p.lineFont);
        if (p.subH > 0) {
            painter.drawText(QRect(0, y, p.width, p.subH), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
            y += p.subH;
        }
        if (page == 1) {
            for (const QString& e : extraLines) {
                painter.drawText(QRect(0, y, p.width, p.lineH), Qt::AlignLeft | Qt::AlignVCenter, e);
                y += p.lineH;
            }
        }
        // Column titles; neighbours with the same upper caption share it.
        painter.setFont(p.headerFont);
        for (int i = 0; i < p.columns.size(); ++i) {
            QString upper, lower;
            splitCaption(p.columns.at(i).title, &upper, &lower);
            const int x0 = p.x.at(i), x1 = p.x.at(i + 1);
            // On a one-level header, or for a column without an upper caption, one cell covers the
            // full header height.
            if (!p.twoLevel || upper.isEmpty()) {
                cell(QRect(x0, y, x1 - x0, p.headerH), lower, Qt::AlignHCenter, true);
                continue;
            }
            cell(QRect(x0, y + p.rowH, x1 - x0, p.rowH), lower, Qt::AlignHCenter, true);
            QString prevUpper, prevLower;
            if (i > 0)
                splitCaption(p.columns.at(i - 1).title, &prevUpper, &prevLower);
            // Only the first column of a run draws the shared upper cell; j then stops one past
            // the run, so x.at(j) is the run's right edge.
            if (i > 0 && prevUpper == upper)
                continue;
            int j = i + 1;
            for (; j < p.columns.size(); ++j) {
                QString u, w;
                splitCaption(p.columns.at(j).title, &u, &w);
                if (u != upper)
                    break;
            }
            cell(QRect(x0, y, p.x.at(j) - x0, p.rowH), upper, Qt::AlignHCenter, true);
        }
        y += p.headerH;

        painter.setFont(p.bodyFont);
        // The loop also stops at the last row, so the final page may be only partly filled.
        for (int k = 0; k < rowsHere && row < p.layout.rows; ++k, ++row) {
            for (int i = 0; i < p.columns.size(); ++i) {
                const GridColumn& c = p.columns.at(i);
                cell(QRect(p.x.at(i), y, p.x.at(i + 1) - p.x.at(i), p.rowH), cellText(m_grid, lm, row, c),
                    c.column.effectiveAlignment(), false);
            }
            y += p.rowH;
        }
        // The sums line follows the last row on the last page, in the line count reserved for it.
        if (page == p.layout.pages && p.sums) {
            painter.setFont(p.headerFont);
            for (int i = 0; i < p.columns.size(); ++i) {
                const GridColumn& c = p.columns.at(i);
                cell(QRect(p.x.at(i), y, p.x.at(i + 1) - p.x.at(i), p.rowH), m_grid->footerText(c.logical),
                    c.column.effectiveAlignment(), true);
            }
            y += p.rowH;
        }
        painter.setFont(p.pageFont);
        painter.setPen(Qt::black);
        // The page number is centred over the wider of the table and the paper, and the date sits
        // at the right on the same line.
        painter.drawText(QRect(0, p.height - p.pageNoH, qMax(right, p.width), p.pageNoH), Qt::AlignCenter,
            texts::gloRs(QStringLiteral("PageOfPages")).arg(page).arg(p.layout.pages));
        painter.drawText(QRect(0, p.height - p.pageNoH, p.width, p.pageNoH), Qt::AlignRight | Qt::AlignVCenter,
            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }
    painter.end();
    return p.layout.pages;
}

bool saveGridAsPdf(GridView* grid, const QString& title, const QString& subtitle, const QStringList& extraLines,
    const QString& fileName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    GridPrinter gp(grid);
    gp.title = title;
    gp.subtitle = subtitle;
    gp.extraLines = extraLines;
    gp.preparePrinter(&printer);
    const int pages = gp.print(&printer);
    // Success needs pages rendered, no printer error and a non-empty file on disk.
    return pages > 0 && printer.printerState() != QPrinter::Error && QFileInfo(fileName).size() > 0;
}

void setPrintPreviewHook(PrintPreviewHook hook)
{
    previewHook() = std::move(hook);
}

bool printGrid(
    GridView* grid, const QString& title, const QString& subtitle, const QStringList& extraLines, QWidget* parent)
{
    if (!grid || !grid->model())
        return false;
    QWidget* owner = parent ? parent : grid->window();
    QPrinter printer(QPrinter::HighResolution);
    GridPrinter gp(grid);
    gp.title = title;
    gp.subtitle = subtitle;
    gp.extraLines = extraLines;
    gp.preparePrinter(&printer);
    QPrintPreviewDialog dialog(&printer, owner);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(texts::gloRs(QStringLiteral("Print")) + QStringLiteral(" - ") + title.trimmed());
    // The preview repaints through gp.print whenever it needs pages; gp and the dialog are both
    // locals of this call.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&gp](QPrinter* p) { gp.print(p); });
    // The PDF action is added to the first toolbar found inside the preview; without one, the
    // preview offers no PDF save.
    if (QToolBar* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* pdf = bar->addAction(texts::gloRs(QStringLiteral("SaveAsPdf")));
        pdf->setObjectName(QStringLiteral("SaveAsPdf"));
        QObject::connect(pdf, &QAction::triggered, &dialog, [&, owner] {
            // proposedName answers the title with ".xlsx"; chopping its five characters puts
            // ".pdf" in its place, and the name is proposed in the home directory.
            QString proposed = TDmExport::proposedName(title);
            proposed = QDir(QDir::homePath())
                           .filePath(proposed.isEmpty() ? QString() : proposed.chopped(5) + QStringLiteral(".pdf"));
            const QString chosen = exportFileChooser(&dialog, proposed, QStringLiteral("PDF (*.pdf)"));
            if (chosen.trimmed().isEmpty())
                return;
            const QString file = chosen.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                ? chosen
                : chosen + QStringLiteral(".pdf");
            // An existing file is replaced only when the operator answers Yes.
            if (QFileInfo::exists(file)
                && !AskYesNo(texts::gloRs(QStringLiteral("FileExistsReplace")) + QStringLiteral("\n") + file,
                    QStringLiteral("NO"), &dialog))
                return;
            // A failed save is reported, and the preview stays open.
            if (!saveGridAsPdf(grid, title, subtitle, extraLines, file))
                ShowInfo(
                    texts::joinTexts(texts::gloRs(QStringLiteral("SaveAsPdf")), texts::gloRs(QStringLiteral("Failure")))
                        + QStringLiteral("\n") + file,
                    owner);
        });
    }
    // With a hook installed, the dialog is handed to it instead of being run modally, and the
    // answer reflects whatever result the hook left on it.
    if (previewHook()) {
        previewHook()(dialog);
        return dialog.result() == QDialog::Accepted;
    }
    return dialog.exec() == QDialog::Accepted;
}

} // namespace horalog::ui
