#pragma once
// 排班登记 (TFormPB): the monthly schedule of one period, one row per
// employee with the tick column "选", the month, work number, name,
// department and the 31 day columns (Saturday and Sunday titles of the shown
// period in blue). "新增"/"修改" show the employee panel; "保存" writes the
// code box into the chosen days (a date range, or the list of dates of
// 日期选择) of every chosen employee; a double-click stamps the code box into
// one cell; "复制上月排班" copies the previous period; "删除" deletes the
// ticked rows; "上期"/"下期" switch periods. The legend lists the codes; a
// double-click on a line puts its code into the code box. Writing is bound
// to the window's rights (group 15); opening writes nothing.
//
// 日期选择 (TFormDate): a calendar whose clicked days collect as
// "yyyy-mm-dd" + weekday lines; "删除" removes the selected line.
// 智能班次 (TFSmartClass): every shift with a check box; "确定" answers the
// checked codes run together in list order.

#include "ui/base/basewindows.h"

#include <QDate>

#include <optional>

#include <vector>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace horalog::ui {

class GridView;
class ListModel;
class GridActions;

class TFormDate : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFormDate(QWidget* parent = nullptr);
    QCalendarWidget* calendar() const { return m_calendar; }
    QListWidget* list() const { return m_list; }
    // Adds the line of a day unless a line of that day exists.
    void addDay(const QDate& day);
    QStringList lines() const;
    static std::optional<QStringList> pick(QWidget* parent);

private:
    QCalendarWidget* m_calendar;
    QListWidget* m_list;
};

// The line of a chosen day: "2024-01-05星期五".
QString dateLine(const QDate& day);
// The day of a line; invalid when the line holds none.
QDate dayOfLine(const QString& line);

class TFSmartClass : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFSmartClass(QWidget* parent = nullptr);
    // Throws data::DbError.
    void load(data::Connection& db);
    QTreeWidget* list() const { return m_list; }
    QString checkedCodes() const;
    static std::optional<QString> pick(QWidget* parent);

private:
    QTreeWidget* m_list;
};

class TFormPB : public TFormBase {
    Q_OBJECT
public:
    explicit TFormPB(QWidget* parent = nullptr);

    GridView* grid() const { return m_grid; }
    ListModel* list() const { return m_list; }
    QLineEdit* codeBox() const { return m_code; }
    QDateEdit* fromBox() const { return m_from; }
    QDateEdit* toBox() const { return m_to; }
    QCheckBox* manualBox() const { return m_manual; }
    QListWidget* dateList() const { return m_dates; }
    QListWidget* legend() const { return m_legend; }
    QComboBox* shiftPick() const { return m_pick; }
    QTreeWidget* selectedList() const { return m_selected; }
    QLabel* periodLabel() const { return m_periodLabel; }
    QString shownPeriod() const { return m_period; }
    QDate shownBegin() const { return m_begin; }
    QDate shownEndBound() const { return m_endBound; }

    void setSelectedEmployees(const QStringList& workNumbers);
    QStringList selectedEmployees() const;

    // The window's actions, also for tests.
    bool schedule(); // 保存
    bool stamp(int row, int column); // the double-click
    bool copyPreviousPeriod();
    int deleteMarked(bool ask = true);
    bool switchPeriod(int step); // -1 上期, +1 下期
    void reload();
    // Whether a day column's title is drawn in blue (Saturday or Sunday).
    bool isWeekendColumn(int day) const;

private:
    void buildLegend();
    void setEditing(bool on);
    void updateDayTitles();
    void pickEmployees();

    GridView* m_grid = nullptr;
    ListModel* m_list = nullptr;
    GridActions* m_actions = nullptr;
    QLineEdit* m_code = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QCheckBox* m_manual = nullptr;
    QListWidget* m_dates = nullptr;
    QListWidget* m_legend = nullptr;
    QComboBox* m_pick = nullptr;
    QTreeWidget* m_selected = nullptr;
    QLabel* m_periodLabel = nullptr;
    QString m_period;
    QDate m_begin, m_endBound;
    QString m_periodMissing; // the period shown has no PERIOD row
    QString m_rangeFrom, m_rangeTo; // after scheduling: the periods written
    data::Condition m_filterTerms; // the search window's condition
    bool m_editing = false;
};

} // namespace horalog::ui
