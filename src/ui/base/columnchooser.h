#pragma once
// TFrmColSelect ("表格设置"): the column chooser of every list. Every column of
// the grid, shown or not, is listed left to right as title + "[" + field +
// "]", ticked when shown; "顶", "上", "下", "底" move the chosen entry; the
// panel "表格参数" holds the general settings the grid has: the footer row
// with the sums, the number of frozen columns, alternating row colours and
// sorting by a click on a title. "保存" applies the order, the ticks and the
// settings to the grid; "取消" leaves it as it was. The calling window then
// saves its layout, so the choice holds the next time it opens.

#include <QDialog>
#include <QVector>

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace horalog::ui {

class GridView;

class TFrmColSelect : public QDialog {
    Q_OBJECT
public:
    explicit TFrmColSelect(GridView* grid, QWidget* parent = nullptr);

    QListWidget* columnList() const { return m_list; }
    QCheckBox* footerBox() const { return m_footer; }
    QSpinBox* frozenBox() const { return m_frozen; }
    QCheckBox* alternateBox() const { return m_alternate; }
    QCheckBox* sortMarksBox() const { return m_sortMarks; }

    // 0 top, 1 up, 2 down, 3 bottom: moves the chosen entry.
    void moveCurrent(int how);
    // "保存": applies the list and the settings to the grid.
    void apply();

private:
    GridView* m_grid;
    QListWidget* m_list;
    QCheckBox* m_footer;
    QSpinBox* m_frozen;
    QCheckBox* m_alternate;
    QCheckBox* m_sortMarks;
};

// Shows the chooser for a grid; true when the operator saved. Does nothing
// (false) for a grid without a list.
bool ChooseColumns(GridView* grid, QWidget* parent = nullptr);

} // namespace horalog::ui
