#pragma once
// RegistrationWindow: what the three registration windows share on top of
// TFormBase: the list grid with its tick column, search, print, export and
// column chooser; the employee list lvSelected filled by the employee picker;
// browse mode and edit mode ("add" or "change"), in which only saving and
// cancelling are enabled; and the rights every writing action is bound to
// (add, change, delete, save; an action without a right character of its
// own, such as "批量修改", goes with the change right).
//
// Opening a list writes nothing: the ticks live in the grid. A database
// failure is shown with its message; the window stays as it was.

#include "access/rights.h"
#include "ui/base/basewindows.h"

#include <QStringList>

#include <functional>

class QTreeWidget;
class QVBoxLayout;

namespace horalog::ui {

class GridActions;
class GridView;
class ListModel;
struct ListColumn;

class RegistrationWindow : public TFormBase {
    Q_OBJECT
public:
    enum class Mode { Browse, Add, Change };

    RegistrationWindow(const QString& name, int rightsGroup, QWidget* parent = nullptr);

    GridView* grid() const { return m_grid; }
    ListModel* list() const { return m_list; }
    GridActions* gridActions() const { return m_actions; }
    QTreeWidget* selectedList() const { return m_selected; }
    Mode mode() const { return m_mode; }

    // The employees of lvSelected (work numbers), and filling it without the
    // picker (work number, enrol number, name per row).
    QStringList selectedEmployees() const;
    void setSelectedEmployees(const QList<QStringList>& rows);

    // The list's condition: the window's filter; reopens the list.
    const data::Condition& filter() const { return m_filter; }
    void setFilter(const data::Condition& c) { m_filter = c; }
    // Reopens the list with the window's filter; false when it could not be read.
    bool openList();

    // The keys of the ticked rows (every row, also those not read yet).
    std::vector<int64_t> markedKeys(const QString& field) const;

    // The actions, callable directly (tests drive them so).
    void add();
    void change();
    void cancel();
    void save();
    void remove();
    // Reopens the list with the window's filter.
    virtual void refresh();
    void pickEmployees();

protected:
    // Built by the derived window: the entry panel above the grid, then the
    // grid's columns, then finishWindow().
    QVBoxLayout* entryLayout() const { return m_entry; }
    void setColumns(QVector<ListColumn> columns, const QString& title);
    void finishWindow();

    virtual std::unique_ptr<data::Statement> openStatement() = 0;
    // Saving in the current mode: true when done (the window then returns to
    // browse mode and reopens its list).
    virtual bool saveEntry() = 0;
    virtual bool deleteMarked() = 0;
    // What the search's condition becomes (by default the condition alone).
    virtual data::Condition searchFilter(const data::Condition& c) { return c; }
    virtual void showCurrentRow(int row) { Q_UNUSED(row); }
    virtual bool employeePanelInChange() const { return false; }
    // The right saving in the current mode needs besides 保存: adding in
    // "add", changing in "change".
    virtual access::Right saveRight() const { return m_mode == Mode::Add ? access::Right::Add : access::Right::Modify; }

    // Whether a writing action may run; the operator is told when not.
    bool allowed(access::Right right) const;
    void setMode(Mode m);
    // Runs a registration call: a database failure is shown; false then.
    bool guarded(const std::function<bool()>& work);

    // Actions added by the derived window that go with a right.
    void bindAction(QAction* action, access::Right right);

private:
    void updateActions();

    GridView* m_grid = nullptr;
    ListModel* m_list = nullptr;
    GridActions* m_actions = nullptr;
    QTreeWidget* m_selected = nullptr;
    QVBoxLayout* m_entry = nullptr;
    QVBoxLayout* m_client = nullptr;
    data::Condition m_filter;
    Mode m_mode = Mode::Browse;
    QList<QPair<QAction*, access::Right>> m_bound;
};

} // namespace horalog::ui
