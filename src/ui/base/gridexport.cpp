/*
 * Exports a grid to an .xlsx spreadsheet. TDBGridEhAsExcel passes its extra lines to TDmExport.
 * TDmExport has the operator choose a file, asks before replacing one, writes under a wait cursor
 * and then opens the result. TDBGrid2Excel maps each grid column to a spreadsheet column with its
 * type, format, font, fill and alignment, and streams the rows through WorkbookWriter.
 * Function-local statics hold the replaceable file chooser, the file opener and the last folder;
 * they are shared by every export of the run.
 */
#include "ui/base/gridexport.h"

#include "spreadsheet/workbookwriter.h"
#include "texts/language.h"
#include "ui/base/gridrows.h"
#include "ui/base/gridview.h"
#include "ui/base/messages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QUrl>

namespace horalog::ui {

namespace {

// Empty until setSaveFileChooser installs a chooser; while it is empty, the Qt file dialog is used
// instead.
SaveFileChooser& chooser()
{
    static SaveFileChooser c;
    return c;
}

FileOpener& opener()
{
    static FileOpener o;
    return o;
}

// Remembered only for the rest of the run.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

// Any field type not listed here is exported as text.
spreadsheet::CellType cellType(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
        return spreadsheet::CellType::Integer;
    case FieldType::Float:
        return spreadsheet::CellType::Float;
    case FieldType::Date:
        return spreadsheet::CellType::Date;
    case FieldType::DateTime:
        return spreadsheet::CellType::DateTime;
    case FieldType::Boolean:
        return spreadsheet::CellType::Boolean;
    default:
        return spreadsheet::CellType::Text;
    }
}

// Right alignment wins over centre, and centre wins over left. AlignRight|AlignVCenter gives
// Right; vertical flags alone give General.
spreadsheet::Align cellAlign(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return spreadsheet::Align::Right;
    if (a & Qt::AlignHCenter)
        return spreadsheet::Align::Center;
    if (a & Qt::AlignLeft)
        return spreadsheet::Align::Left;
    return spreadsheet::Align::General;
}

int32_t rgb(const QColor& c)
{
    // Keeps the 24-bit RGB value and drops the alpha: QColor(255,0,0) gives 0xFF0000. An invalid
    // colour gives kNoColor.
    return c.isValid() ? static_cast<int32_t>(c.rgb() & 0xFFFFFF) : spreadsheet::kNoColor;
}

spreadsheet::Font fontOf(const QFont& f, const QColor& color)
{
    spreadsheet::Font out;
    out.name = f.family().toStdString();
    // pointSizeF is -1 for a font sized in pixels, so such fonts are exported at 10 points.
    out.size = f.pointSizeF() > 0 ? f.pointSizeF() : 10;
    out.bold = f.bold();
    out.italic = f.italic();
    out.underline = f.underline();
    out.strikeOut = f.strikeOut();
    out.color = rgb(color);
    return out;
}

spreadsheet::Cell toCell(const CellValue& v)
{
    spreadsheet::Cell c;
    // A Null value leaves the default-constructed cell.
    switch (v.kind) {
    case CellValue::Kind::Null:
        break;
    case CellValue::Kind::Text:
        c.kind = spreadsheet::Cell::Kind::Text;
        c.text = v.text;
        break;
    case CellValue::Kind::Number:
        c.kind = spreadsheet::Cell::Kind::Number;
        c.number = v.number;
        break;
    case CellValue::Kind::Date:
        c.kind = spreadsheet::Cell::Kind::Date;
        c.days = v.days;
        break;
    case CellValue::Kind::DateTime:
        c.kind = spreadsheet::Cell::Kind::DateTime;
        c.days = v.days;
        c.seconds = v.seconds;
        break;
    case CellValue::Kind::Boolean:
        c.kind = spreadsheet::Cell::Kind::Boolean;
        c.boolean = v.boolean;
        break;
    }
    return c;
}

} // namespace

void setSaveFileChooser(SaveFileChooser c)
{
    chooser() = std::move(c);
}

QString exportFileChooser(QWidget* parent, const QString& proposedName, const QString& filter)
{
    // An installed chooser receives only the parent and the proposed name, not the filter.
    if (chooser())
        return chooser()(parent, proposedName);
    // Replacing a file is asked after the extension is settled.
    return QFileDialog::getSaveFileName(parent, texts::gloRs(QStringLiteral("Export")), proposedName, filter, nullptr,
        QFileDialog::DontConfirmOverwrite);
}

void setFileOpener(FileOpener o)
{
    opener() = std::move(o);
}

// ---- TDBGrid2Excel

bool TDBGrid2Excel::SaveToFile(GridView* grid, const QString& fileName)
{
    // Both are reset first, so error() and the sheet count describe this call only.
    m_error.clear();
    m_sheets = 0;
    if (!grid || !grid->model()) {
        m_error = QStringLiteral("no list to export");
        return false;
    }
    const QVector<GridColumn> columns = outputColumns(grid);
    std::vector<spreadsheet::Column> out;
    const QFont headerFont = grid->horizontalHeader()->font();
    const QColor headerFill = grid->horizontalHeader()->palette().color(QPalette::Button);
    for (const GridColumn& c : columns) {
        spreadsheet::Column col;
        col.title = c.title.toStdString();
        // Grid pixels to the spreadsheet's character widths.
        col.width = SetColumnsWidth ? c.width * 0.1433 : 10;
        col.type = cellType(c.column.fieldType());
        col.displayFormat = c.column.displayFormat.toStdString();
        col.font = fontOf(grid->font(), c.column.foreground);
        col.fill = rgb(c.column.background);
        col.align = cellAlign(c.column.effectiveAlignment());
        // The header font is given no colour, so it is written as kNoColor.
        col.headerFont = fontOf(headerFont, QColor());
        col.headerFill = rgb(headerFill);
        col.headerAlign = spreadsheet::Align::Center;
        out.push_back(std::move(col));
    }
    spreadsheet::Options o;
    o.title = Title.toStdString();
    o.subtitle = Subtitle.toStdString();
    for (const QString& l : ExtraLines)
        o.extraLines.push_back(l.toStdString());
    if (!WorksheetName.isEmpty())
        o.sheetName = WorksheetName.toStdString();
    o.rowsPerSheet = RowsPerSheet;
    o.header = ExportHeader;
    // In Auto mode, constant memory is used unless isShortList reports the grid within
    // kConstantMemoryRows rows.
    m_constant
        = Memory == MemoryMode::Constant || (Memory == MemoryMode::Auto && !isShortList(grid, kConstantMemoryRows));
    o.constantMemory = m_constant;

    spreadsheet::WorkbookWriter w;
    if (!w.open(QFile::encodeName(fileName).toStdString(), std::move(out), std::move(o))) {
        m_error = QString::fromStdString(w.error());
        return false;
    }
    // One row buffer, sized to the column count, is reused for every row.
    std::vector<spreadsheet::Cell> row(static_cast<size_t>(columns.size()));
    QString readError;
    bool writeFailed = false;
    const bool ok = visitGridRows(
        grid, columns,
        [&](const std::vector<CellValue>& cells) {
            for (size_t i = 0; i < cells.size(); ++i)
                row[i] = toCell(cells[i]);
            // Returning false stops the row visit. writeFailed tells a write error apart from a
            // read error when the visit ends early.
            if (!w.addRow(row.data(), row.size())) {
                writeFailed = true;
                return false;
            }
            return true;
        },
        &readError);
    if (!ok) {
        m_error = writeFailed ? QString::fromStdString(w.error()) : readError;
        return false; // the writer is discarded: nothing reaches the file
    }
    if (!w.close()) {
        m_error = QString::fromStdString(w.error());
        return false;
    }
    // The sheet count is recorded only after a successful close.
    m_sheets = w.sheetCount();
    return true;
}

// ---- TDmExport

TDmExport::TDmExport(QWidget* parent)
    : m_parent(parent)
{
}

QString TDmExport::proposedName(const QString& title)
{
    // Path separators, colons and control characters become '_': "a/b:c" gives "a_b_c.xlsx". A
    // leading dot is prefixed: ".x" gives "_.x.xlsx". A blank title gives an empty name, so only
    // the folder is proposed.
    QString name = title.trimmed();
    // A title never leads the file out of the chosen folder.
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    if (name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name.isEmpty() ? QString() : name + QStringLiteral(".xlsx");
}

QString TDmExport::withExtension(const QString& chosen)
{
    // The check ignores case: "r.XLSX" is kept as it is, while "r.xls" becomes "r.xls.xlsx".
    return chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".xlsx");
}

bool TDmExport::Execute(GridView* grid, const QString& title, const QString& subtitle, const QStringList& extraLines)
{
    m_fileName.clear();
    // The first export of the run starts in the home folder.
    if (lastFolder().isEmpty())
        lastFolder() = QDir::homePath();
    const QString proposed = QDir(lastFolder()).filePath(proposedName(title));
    const QString chosen = exportFileChooser(m_parent, proposed, QStringLiteral("Excel Files (*.xlsx)"));
    // A cancelled or blank choice returns false with no file written.
    if (chosen.trimmed().isEmpty())
        return false;
    const QString file = withExtension(chosen);
    // Declining the replacement returns false and leaves the remembered folder unchanged.
    if (QFileInfo::exists(file)
        && !AskYesNo(texts::gloRs(QStringLiteral("FileExistsReplace")) + QStringLiteral("\n") + file,
            QStringLiteral("NO"), m_parent))
        return false;
    // The folder is remembered once the file is settled, before writing, so it is kept even if the
    // write then fails.
    lastFolder() = QFileInfo(file).absolutePath();

    TDBGrid2Excel writer;
    writer.Title = title;
    writer.Subtitle = subtitle;
    writer.ExtraLines = extraLines;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = writer.SaveToFile(grid, file);
    QApplication::restoreOverrideCursor();
    if (!written) {
        ShowInfo(texts::joinTexts(texts::gloRs(QStringLiteral("Export")), texts::gloRs(QStringLiteral("Failure")))
                + QStringLiteral("\n") + writer.error(),
            m_parent);
        return false;
    }
    // The file name is set only when the write succeeded.
    m_fileName = file;
    const bool opened = opener() ? opener()(file)
                                 : QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    // Failing to open the file still counts as success; the operator is told where the file was
    // saved.
    if (!opened)
        ShowInfo(texts::gloRs(QStringLiteral("ExportSavedAt")) + QStringLiteral("\n")
                + QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()) + QStringLiteral("\n")
                + texts::gloRs(QStringLiteral("NoSpreadsheetProgram")),
            m_parent);
    return true;
}

// ---- TDBGridEhAsExcel

bool TDBGridEhAsExcel::ExportGrid(
    GridView* grid, const QString& title, const QString& subtitle, bool useExtraLines, QWidget* parent)
{
    // The parent falls back to the grid's window, or to none when there is no grid.
    TDmExport run(parent ? parent : (grid ? grid->window() : nullptr));
    // When useExtraLines is false, an empty list is passed even if SetExtraLines was called.
    const bool ok = run.Execute(grid, title, subtitle, useExtraLines ? m_extraLines : QStringList());
    m_fileName = run.fileName();
    return ok;
}

} // namespace horalog::ui
