#pragma once
// The search bar over a personnel tree (TframeEmplSelect) and the modal
// employee picker TFEmployeeSelect ("员工选择").
//
// TframeEmplSelect: search box edtSearch, button btnFind, radio buttons
// rbName (default), rbGh (work number), rbKh (enrol number) and the check box
// ckMix (mixed search, checked by default: name, work number or enrol
// number). Typing searches from the first node; the button searches on after
// the current node and wraps around. A found employee becomes current.
//
// TFEmployeeSelect: the personnel tree VtEmplList with the search bar on the
// left, the chosen employees lvSelected (work number, enrol number, name;
// sorted) on the right. BtnAdd2 adds the checked employees, btnAddAll every
// employee, a double-click on an employee adds it; btnDel (or a double-click
// in the list) removes the selected rows, btnDelAll all. An employee is in
// the list at most once. BtnConfirm closes with OK, BtnClose with Cancel.
//
//   if (auto chosen = TFEmployeeSelect::pick(this)) for (const auto& e : *chosen) ...

#include "ui/base/basewindows.h"
#include "ui/personnel/persontreeview.h"

#include <QFrame>
#include <QList>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace horalog::ui {

class TframeEmplSelect : public QFrame {
    Q_OBJECT
public:
    explicit TframeEmplSelect(QWidget* parent = nullptr);

    void setTree(PersonTreeView* tree) { m_tree = tree; }
    PersonTreeView* tree() const { return m_tree; }

    // Finds the next employee whose field contains the text (letter case
    // ignored) and makes it current: from the first node, or after the
    // current one and around. False when none matches or the text is empty.
    bool FindInTree(const QString& text, bool fromStart);

    QLineEdit* searchEdit() const { return m_edit; }
    QPushButton* findButton() const { return m_find; }
    QRadioButton* byName() const { return m_name; }
    QRadioButton* byWorkNumber() const { return m_workNumber; }
    QRadioButton* byEnrolNumber() const { return m_enrolNumber; }
    QCheckBox* mixed() const { return m_mixed; }

private:
    PersonTreeView* m_tree = nullptr;
    QLineEdit* m_edit;
    QPushButton* m_find;
    QRadioButton* m_name;
    QRadioButton* m_workNumber;
    QRadioButton* m_enrolNumber;
    QCheckBox* m_mixed;
};

// One employee of the picker's list.
struct SelectedEmployee {
    QString id; // EMPLID
    QString card; // EMPCAR, the enrol number
    QString name; // EMPNAM
    bool operator==(const SelectedEmployee&) const = default;
};

class TFEmployeeSelect : public TFBaseForm {
    Q_OBJECT
public:
    // Loads the tree from the shared connection and the login period when a
    // program factory exists (a failure is shown); otherwise call load().
    explicit TFEmployeeSelect(QWidget* parent = nullptr);

    // Throws data::DbError.
    void load(data::Connection& db, const data::Period& period);

    PersonTreeView* tree() const { return m_tree; }
    TframeEmplSelect* searchBar() const { return m_search; }
    QTreeWidget* selectedList() const { return m_selected; }

    void addChecked();
    void addAll();
    // Adds one employee node; false when it is no employee or listed already.
    bool addEmployee(int node);
    void removeSelected();
    void removeAll();

    // The list's rows in their shown order.
    QList<SelectedEmployee> selectedEmployees() const;

    // Shows the picker modally over the shared connection and the login
    // period; the chosen employees on OK, nullopt on Cancel.
    static std::optional<QList<SelectedEmployee>> pick(QWidget* parent);

private:
    void addNodes(const std::vector<int>& nodes);

    PersonTreeView* m_tree;
    TframeEmplSelect* m_search;
    QTreeWidget* m_selected;
};

} // namespace horalog::ui
