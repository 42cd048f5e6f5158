#pragma once
// TFormSearch ("过滤"): the search window of every list. The operator picks
// columns of the grid one after the other and states a condition for each (a
// text, a drop-down choice, a date range, a number, yes or no); "查询" closes
// the window and hands back the conditions joined by AND as a
// data::Condition, which the list window puts at its statement's filter slot.
// Closing the window otherwise hands back an empty condition: the list stays
// as it was.
//
// RunFilter(grid) shows it modally over a GridView. What each column offers
// follows from its ListColumn (searchcondition.h says what each condition
// means); lookup drop-downs are filled from their stored statement on the
// shared connection.

#include "ui/base/searchcondition.h"

#include <QDialog>
#include <QVector>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace horalog::ui {

class GridView;

class TFormSearch : public QDialog {
    Q_OBJECT
public:
    // statements: where lookup drop-downs are read from; null: the shared
    // connection when there is one.
    TFormSearch(GridView* grid, data::StoredStatements* statements = nullptr, QWidget* parent = nullptr);
    ~TFormSearch() override;

    // The result: the conditions of the list after "查询"; empty otherwise.
    data::Condition condition() const;
    bool searched() const { return m_searched; }
    // The entries of the condition list, sorted by title.
    QVector<SearchTerm> terms() const;

    // What a click on entry `row` of the column list does.
    void chooseColumn(int row);
    int currentColumn() const; // the grid column of the chosen entry, -1 for none
    // "添加": adds the current input's conditions; false when the input was
    // refused (the message has been shown).
    bool addCondition();
    // "清除": removes the chosen entry of the condition list.
    void removeCondition();
    // "查询" (also Enter): adds the current input and closes; false when the
    // input was refused.
    bool search();
    // "时段选择": 0 today, 1 this week, 2 last week, 3 this month, 4 last month.
    void selectPeriod(int which);

    QListWidget* columnList() const { return m_columns; }
    QLineEdit* textEdit() const { return m_text; }
    QComboBox* lookupCombo() const { return m_combo; }
    QDateEdit* fromDate() const { return m_from; }
    QDateEdit* toDate() const { return m_to; }
    QLineEdit* numberEdit() const { return m_number; }
    QRadioButton* numberChoice(int i) const { return m_numberChoice[i]; } // 0 等于, 1 大于, 2 小于
    QRadioButton* yesButton() const { return m_yes; }
    QRadioButton* noButton() const { return m_no; }
    QTreeWidget* conditionList() const { return m_list; }
    QWidget* inputPage() const; // the input shown for the chosen column

protected:
    void showEvent(QShowEvent* event) override;

private:
    SearchInput currentInput() const;
    void fillLookup(const ListColumn& column);

    GridView* m_grid;
    data::StoredStatements* m_statements;
    std::unique_ptr<data::StoredStatements> m_ownStatements;
    QVector<int> m_gridColumns; // grid column of each entry of the column list
    QVector<SearchTerm> m_terms; // parallel to the condition list's items (by item data)
    bool m_searched = false;
    bool m_shownOnce = false;

    QListWidget* m_columns;
    QLabel* m_title;
    QStackedWidget* m_pages;
    QLineEdit* m_text;
    QComboBox* m_combo;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QToolButton* m_period;
    QLineEdit* m_number;
    QRadioButton* m_numberChoice[3];
    QRadioButton* m_yes;
    QRadioButton* m_no;
    QTreeWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_del;
    QPushButton* m_search;
};

// Shows the search window over a grid and answers its condition (empty when
// the operator closed it without searching or set nothing).
data::Condition RunFilter(GridView* grid, QWidget* parent = nullptr);

} // namespace horalog::ui
