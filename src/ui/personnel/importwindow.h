#pragma once
// TFormOpenExcel ("Excel导入"): employee import from a spreadsheet through a
// field map.
//
// ">>" chooses a file (.xlsx, .xls, .csv) and reads its first sheet into the
// preview grid; the field list VtFieldList offers the employee fields with
// check boxes, each mapped to a sheet column: automatically by caption, and
// changed with the drop-down of the sheet's column titles. The four
// mandatory fields (work number, enrol number, name, department) cannot be
// unchecked. "导入" imports the rows behind the progress window in one
// transaction (personnel/employeeimport.h) and shows the stored and skipped
// counts; "查看日志" opens the operation log at "人事导入"; "导入模板"
// exports an empty sheet whose titles are the field captions, through the
// list kit's export. Opened modally from the employee window (rights group
// 11).

#include "personnel/employeeimport.h"
#include "sheetreader/sheetreader.h"
#include "ui/base/basewindows.h"

class QLineEdit;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace horalog::ui {

class GridView;
class SheetTableModel;

class TFormOpenExcel : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFormOpenExcel(QWidget* parent = nullptr);
    ~TFormOpenExcel() override;

    // Reads the file and builds the field list; false (with the message
    // shown) when the file cannot be read.
    bool openFile(const QString& path);
    // The checked fields and their columns.
    personnel::ImportMap fieldMap() const;
    // Chooses the column of a field (an empty column unchecks it); false for
    // an unknown field or column.
    bool setFieldColumn(const QString& field, const QString& column);
    // The import button: checks the map, imports behind the progress window,
    // shows the end message. Answers the result (ok false when it did not run).
    personnel::ImportResult importRows();
    // The template button: the empty template through the list kit's export.
    bool exportTemplate();

    const sheetreader::Sheet& sheet() const { return m_sheet; }
    QTreeWidget* fieldList() const { return m_fields; }
    QTableView* sheetView() const { return m_preview; }
    QLineEdit* fileBox() const { return m_file; }

private:
    void chooseFile();
    void buildFieldList();
    void fieldChanged(QTreeWidgetItem* item, int column);

    QLineEdit* m_file;
    QTreeWidget* m_fields;
    QTableView* m_preview;
    SheetTableModel* m_model;
    GridView* m_template;
    sheetreader::Sheet m_sheet;
    std::vector<personnel::ImportField> m_offered;
    bool m_building = false;
};

} // namespace horalog::ui
