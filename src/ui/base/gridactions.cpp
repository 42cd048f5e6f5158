/*
 * Connects a window's grid to the search dialog, the printer, the spreadsheet export and the
 * column chooser. The title, subtitle and extra lines are read when each action runs.
 */
#include "ui/base/gridactions.h"

#include "texts/language.h"
#include "ui/base/buttonframes.h"
#include "ui/base/columnchooser.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridprinter.h"
#include "ui/base/gridview.h"
#include "ui/base/searchdialog.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace horalog::ui {

// The window is the QObject parent, so these actions are deleted with the window.
GridActions::GridActions(GridView* grid, QWidget* window)
    : QObject(window)
    , m_grid(grid)
    , m_window(window)
{
}

void GridActions::attach(ButtonFrame* frame)
{
    if (!frame)
        return;
    // A frame without one of these buttons simply leaves that action unconnected.
    if (QAction* a = frame->action(QStringLiteral("FindBtn")))
        connect(a, &QAction::triggered, this, [this] { search(); });
    if (QAction* a = frame->action(QStringLiteral("PrintBtn")))
        connect(a, &QAction::triggered, this, [this] { print(); });
    if (QAction* a = frame->action(QStringLiteral("ExportBtn")))
        connect(a, &QAction::triggered, this, [this] { exportToSpreadsheet(); });
}

QAction* GridActions::addColumnsAction(const QKeySequence& key)
{
    auto* a = new QAction(texts::gloRs(QStringLiteral("SetColumns")), m_window);
    a->setObjectName(QStringLiteral("actColumns"));
    a->setShortcut(key);
    // The shortcut works only while focus is inside the window.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_window->addAction(a);
    connect(a, &QAction::triggered, this, [this] { chooseColumns(); });
    return a;
}

bool GridActions::search()
{
    // An empty condition means the operator set nothing, so onSearch is not called and the result
    // is false.
    const data::Condition c = RunFilter(m_grid, m_window);
    if (c.empty())
        return false;
    if (onSearch)
        onSearch(c);
    return true;
}

bool GridActions::print()
{
    return printGrid(m_grid, title, currentSubtitle(), currentExtraLines(), m_window);
}

bool GridActions::exportToSpreadsheet()
{
    TDBGridEhAsExcel exporter;
    const QStringList lines = currentExtraLines();
    exporter.SetExtraLines(lines);
    // The extra lines are used only when there are some.
    return exporter.ExportGrid(m_grid, title, currentSubtitle(), !lines.isEmpty(), m_window);
}

bool GridActions::chooseColumns()
{
    if (!ChooseColumns(m_grid, m_window))
        return false;
    // afterColumnsChosen replaces the default save. With neither it nor a layoutFile, nothing is
    // saved, yet the result is still true.
    if (afterColumnsChosen)
        afterColumnsChosen();
    else if (!layoutFile.isEmpty())
        SaveLayout(layoutFile, m_window);
    return true;
}

} // namespace horalog::ui
