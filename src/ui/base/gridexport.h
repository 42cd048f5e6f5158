#pragma once
// The "导出" of every list: what the grid shows (its shown columns, left to
// right, and every row of its list) goes into a new .xlsx file that the
// operator names, with the title, the subtitle and the extra lines above the
// table; the file is then opened with the desktop's spreadsheet program.
//
//   TDBGridEhAsExcel   the exporter a window creates, optionally gives extra
//                      lines (a schedule legend), and asks to export a grid
//   TDmExport          one export: the save dialog, the writing, the opening
//   TDBGrid2Excel      the grid-to-workbook writer over spreadsheet::WorkbookWriter
//
// The save dialog proposes the title + ".xlsx"; ".xlsx" is appended unless
// the name ends with it; an existing file is replaced only after a Yes. When
// no program can open the file it stays saved and the message says where.
// The tick column "选" is the view's own and is not exported.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace horalog::ui {

class GridView;

// Writes a grid into a workbook file; no dialogs.
class TDBGrid2Excel {
public:
    enum class MemoryMode { Auto, Constant, Normal };

    QString WorksheetName; // empty: "Sheet1"
    int RowsPerSheet = 65535; // header included; taken when 2 .. 65535
    bool ExportHeader = true;
    bool SetColumnsWidth = true;
    // Auto: constant memory when the list is long or not read to its end.
    MemoryMode Memory = MemoryMode::Auto;
    QString Title;
    QString Subtitle;
    QStringList ExtraLines;

    // Writes every row of the grid's list; false with error() on failure
    // (the file is then not written).
    bool SaveToFile(GridView* grid, const QString& fileName);
    QString error() const { return m_error; }
    bool usedConstantMemory() const { return m_constant; }
    int sheetCount() const { return m_sheets; }

    // Lists at least this long are written in constant memory.
    static constexpr int kConstantMemoryRows = 20000;

private:
    QString m_error;
    bool m_constant = false;
    int m_sheets = 0;
};

// One export, from the file name to the opened file.
class TDmExport {
public:
    explicit TDmExport(QWidget* parent);
    // Runs the export of `grid`; false when cancelled or failed (a failure
    // has been shown).
    bool Execute(GridView* grid, const QString& title, const QString& subtitle, const QStringList& extraLines);
    QString fileName() const { return m_fileName; }

    // The file name the save dialog proposes for a title.
    static QString proposedName(const QString& title);
    // The chosen name with ".xlsx" appended unless it ends with it.
    static QString withExtension(const QString& chosen);

private:
    QWidget* m_parent;
    QString m_fileName;
};

class TDBGridEhAsExcel {
public:
    void SetExtraLines(const QStringList& lines) { m_extraLines = lines; }
    // Exports the grid; the extra lines go along when useExtraLines is set.
    bool ExportGrid(
        GridView* grid, const QString& title, const QString& subtitle, bool useExtraLines, QWidget* parent = nullptr);
    QString fileName() const { return m_fileName; }

private:
    QStringList m_extraLines;
    QString m_fileName;
};

// The save dialog and the opening of the written file, replaceable by tests
// and the screenshot script. The chooser answers the chosen file name (empty:
// cancelled); the opener answers whether a program took the file.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& proposedName)>;
using FileOpener = std::function<bool(const QString& fileName)>;
void setSaveFileChooser(SaveFileChooser chooser); // empty: the desktop's dialog
// The save dialog, or the installed chooser: the chosen name, empty when cancelled.
QString exportFileChooser(QWidget* parent, const QString& proposedName, const QString& filter);
void setFileOpener(FileOpener opener); // empty: the desktop's default program

} // namespace horalog::ui
