#pragma once
// GridActions: the standard list actions of a window's grid in one object,
// so that a window which has declared its columns gets them without code of
// its own:
//
//   "查询"        the search window; the window reopens its list with the
//                condition (onSearch) when the operator set one
//   "打印"        the print preview with the title, the subtitle and the
//                extra lines; "保存为PDF" in the preview
//   "导出"        the spreadsheet export with the same lines
//   "设定列"      the column chooser; afterwards the window's layout is saved
//
//   auto* actions = new GridActions(m_grid, this);
//   actions->title = QStringLiteral("请假登记一览表");
//   actions->onSearch = [this](const data::Condition& c) { m_filter = c; openList(); };
//   actions->attach(buttons());      // FindBtn, PrintBtn, ExportBtn of a button frame
//
// The subtitle and the extra lines are asked for when they are needed (a
// report's date range changes).

#include "data/statements.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QWidget;

namespace horalog::ui {

class ButtonFrame;
class GridView;

class GridActions : public QObject {
    Q_OBJECT
public:
    GridActions(GridView* grid, QWidget* window);

    QString title;
    std::function<QString()> subtitle;
    std::function<QStringList()> extraLines;
    std::function<void(const data::Condition& condition)> onSearch;
    // After the column chooser saved: by default the window's layout is
    // written to `layoutFile` (Grid.ini); a window may do more.
    std::function<void()> afterColumnsChosen;
    QString layoutFile;

    // Connects the frame's FindBtn, PrintBtn and ExportBtn.
    void attach(ButtonFrame* frame);
    // A "设定列" action on the window (Ctrl+A unless given another key).
    QAction* addColumnsAction(const QKeySequence& key);

    // The actions, callable directly.
    bool search();
    bool print();
    bool exportToSpreadsheet();
    bool chooseColumns();

    GridView* grid() const { return m_grid; }

private:
    QString currentSubtitle() const { return subtitle ? subtitle() : QString(); }
    QStringList currentExtraLines() const { return extraLines ? extraLines() : QStringList(); }

    GridView* m_grid;
    QWidget* m_window;
};

} // namespace horalog::ui
