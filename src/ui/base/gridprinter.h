#pragma once
// The "打印" of every list: the grid's shown columns and every row of its list
// laid out on pages, previewed with QPrintPreviewDialog and printed, or saved
// as PDF through the same rendering.
//
// Every page carries the title, the subtitle (the date range of a report) and
// the column titles (two levels where the grid has them), and at its foot the
// page number "第 n 页 / 共 m 页"; the first page carries the extra lines
// (a schedule's legend) below the titles; the last row is followed by the
// footer sums of the columns that have them. Columns wider than the paper
// are narrowed to fit; a list wider than a portrait page prints landscape.

#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace horalog::ui {

class GridView;

class GridPrinter {
public:
    explicit GridPrinter(GridView* grid);

    QString title;
    QString subtitle;
    QStringList extraLines;

    // Where the rows fall: rows on the first page, on every later page, and
    // the number of pages for the list (every row read).
    struct Layout {
        int firstPageRows = 0;
        int pageRows = 0;
        int rows = 0;
        int pages = 1;
    };
    Layout layout(QPrinter* printer);

    // Chooses the page orientation for the list's width.
    void preparePrinter(QPrinter* printer);
    // Renders every page; answers the number of pages.
    int print(QPrinter* printer);

private:
    struct Page;
    GridView* m_grid;
};

// The preview of a grid's print, with a "保存为PDF" button beside the print
// button. Answers whether the operator printed.
bool printGrid(GridView* grid, const QString& title, const QString& subtitle, const QStringList& extraLines,
    QWidget* parent = nullptr);

// Writes a grid's print into a PDF file; false when it cannot be written.
bool saveGridAsPdf(GridView* grid, const QString& title, const QString& subtitle, const QStringList& extraLines,
    const QString& fileName);

// Tests and the screenshot script take the preview dialog instead of its
// modal run (the dialog is ready, its pages laid out); empty: run it.
using PrintPreviewHook = std::function<void(QPrintPreviewDialog& dialog)>;
void setPrintPreviewHook(PrintPreviewHook hook);

} // namespace horalog::ui
