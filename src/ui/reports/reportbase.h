#pragma once
// TFReportBase ("报表基窗"): what the raw-data, daily and monthly report
// windows share.
//
//   left      the personnel tree "VtEmplList": a click on a department (or
//             the root "所有人员", the whole company) shows that department
//             with its sub-departments, a click on an employee that employee
//   top       "从" date_begin and "至" date_end (the current period at
//             opening), the quick filter "工号" IDCombox, "卡号" CardCombox,
//             "姓名" NameCombox, "部门" DeptCombox ("code-name" entries) and
//             "查询" btnFind
//   middle    the report grid
//   bottom    "共有记录数" followed by the rows of the last query
//
// Actions (button frame and pop-up menu): 刷新 Ctrl+R (refills the combos,
// runs the query again), 查询 Ctrl+F (the search window over the grid), 打印
// Ctrl+P (the report template when OpenCustomReport is set, else the grid
// print under the window's title), 导出 Ctrl+M (spreadsheet with the subtitle
// "日期:从yyyy-MM-dd至yyyy-MM-dd"), 关闭 Ctrl+C, 设定列 Ctrl+A and the
// template design Ctrl+Shift+F1 (only when OpenCustomReport is set).
//
// Every filter is a condition with bound values: what the operator types is
// only ever compared, never run. The report windows only read.
//
// A report needs the current attendance period: createReportWindow() tells
// the operator when none is loaded instead of opening.

#include "data/statements.h"
#include "reports/reportdefs.h"
#include "reports/reporttable.h"
#include "ui/base/basewindows.h"

#include <QColor>
#include <QDate>
#include <QMenu>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDateEdit;

class QPushButton;
class QSplitter;
class QVBoxLayout;

namespace horalog::ui {

class GridActions;
class GridView;
class ListModel;
class PersonTreeView;
class TFrameBtn4;
class TStatusBarEx;

// The colour of a daily or monthly report cell for its value: DAYLAT,
// DAYEAR, DAYLTI and DAYETI blue and DAYABS red when above 0, DAYWCL (daily
// only) red above 60, the value read as a whole number; invalid otherwise.
QColor reportValueColour(const QString& field, const QVariant& value, bool daily);

class TFReportBase : public TSenBasic {
    Q_OBJECT
public:
    TFReportBase(const QString& name, int rightsGroup, reports::ReportKind kind, QWidget* parent = nullptr);
    ~TFReportBase() override;

    // Whether a report window may open: the current period is known. When it
    // is not, the operator is told and false comes back.
    static bool periodLoaded(QWidget* parent);
    // Registers a report window class whose creation first asks periodLoaded().
    template <typename T> static void registerReportWindow(const QString& className, int rightsGroup)
    {
        registerReportCreator(className, rightsGroup, [](QWidget* parent) -> QWidget* { return new T(parent); });
    }

    reports::ReportKind kind() const { return m_kind; }
    TFrameBtn4* buttons() const { return m_buttons; }
    QWidget* clientPanel() const { return m_client; }
    TStatusBarEx* statusBar() const { return m_status; }
    QMenu* popupMenu() const { return m_popup; }
    GridView* grid() const { return m_grid; }
    ListModel* list() const { return m_list; }
    GridActions* gridActions() const { return m_actions; }
    PersonTreeView* personTree() const { return m_tree; }
    QDateEdit* dateBegin() const { return m_dateBegin; }
    QDateEdit* dateEnd() const { return m_dateEnd; }
    QComboBox* idCombo() const { return m_idCombo; }
    QComboBox* cardCombo() const { return m_cardCombo; }
    QComboBox* nameCombo() const { return m_nameCombo; }
    QComboBox* deptCombo() const { return m_deptCombo; }
    QPushButton* findButton() const { return m_find; }
    // The pop-up menu's actions by their names ("actRefresh", "actSearch",
    // "actPrint", "actExport", "actClose", "actColumns", "Action1").
    QAction* menuAction(const QString& name) const;

    QDate from() const;
    QDate to() const;
    // The filter of the last query (quick, tree or search).
    const data::Condition& currentFilter() const { return m_filter; }
    // Whether the window's query has run since it opened.
    bool queryOpen() const { return m_queryOpen; }
    // The text of the status bar: "共有记录数" and the row count, empty before
    // the first query.
    QString recordCountText() const;
    // The window's report for printing through a template, the charts and
    // the correction: its kind, the period, the date range and the filter.
    virtual reports::ReportRequest reportRequest() const;
    // "日期:从2024-05-01至2024-05-31".
    QString exportSubtitle() const;
    QString reportTitle() const;

    // The actions, callable directly.
    void refresh();
    void quickFind();
    // The tree filter for the current node; nothing without one.
    void treeFind();
    // The search window, then applySearch() with its condition.
    virtual bool search();
    // Runs the window's query with the search condition (the raw and daily
    // reports keep it within the period).
    virtual void applySearch(const data::Condition& condition);
    bool print();
    bool exportReport();
    bool chooseColumns();
    void designTemplate();
    // Runs the window's query with a filter; false when it did not run (the
    // window declined or the database failed; the grid keeps its rows).
    bool requery(const data::Condition& filter);

protected:
    // Built by the derived window: the grid's columns (from the report's
    // definition), then finishReport() once its own controls are in place.
    void setupReport();
    void finishReport();
    // The derived window's row source for a filter; by default the window's
    // statement with the date range. Throws data::DbError.
    virtual std::unique_ptr<data::Statement> openReportStatement(const data::Condition& filter);
    // Asked before every re-query; a window with unsaved edits may refuse.
    virtual bool confirmRequery() { return true; }
    // Called after each query that ran.
    virtual void afterRequery() { }
    // Opens the rows of a query into the list; the monthly report computes
    // its attendance rate on the way.
    virtual void openRows(const data::Condition& filter);
    // Shows an empty grid with its columns (raw data and daily report).
    void showEmpty();
    // Late and early figures in blue, absence in red when above zero (read
    // as whole numbers); in the daily report also time out above 60.
    void installValueColours(bool daily);
    // The layout of the client area below the filter panel, for a pane under
    // the grid.
    QVBoxLayout* gridLayout() const { return m_gridLayout; }
    void fillCombos();
    void showEvent(QShowEvent* event) override;

    // The seven weekday names in the statements' order (Sunday first) and the
    // arguments before the date range.
    data::Values weekdayArguments() const;
    data::Values periodArguments() const;

private:
    static void registerReportCreator(
        const QString& className, int rightsGroup, std::function<QWidget*(QWidget*)> create);
    QAction* addMenuAction(const QString& name, const QString& caption, const QString& shortcut, QAction* target);
    void applyColumnTitles();
    void updateCount();

    reports::ReportKind m_kind;
    TFrameBtn4* m_buttons = nullptr;
    QWidget* m_client = nullptr;
    TStatusBarEx* m_status = nullptr;
    QMenu* m_popup = nullptr;
    GridView* m_grid = nullptr;
    ListModel* m_list = nullptr;
    GridActions* m_actions = nullptr;
    PersonTreeView* m_tree = nullptr;
    QDateEdit* m_dateBegin = nullptr;
    QDateEdit* m_dateEnd = nullptr;
    QComboBox* m_idCombo = nullptr;
    QComboBox* m_cardCombo = nullptr;
    QComboBox* m_nameCombo = nullptr;
    QComboBox* m_deptCombo = nullptr;
    QPushButton* m_find = nullptr;
    QVBoxLayout* m_gridLayout = nullptr;
    QSplitter* m_splitter = nullptr;
    data::Condition m_filter;
    bool m_queryOpen = false;
    bool m_combosFilled = false;
};

} // namespace horalog::ui
