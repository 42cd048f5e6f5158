#pragma once
// The personnel tree with check boxes: departments and the period's
// employees (personnel::PersonTree), shown in a QTreeView over
// PersonTreeModel. Used by the employee picker, the batch change, the report
// windows and the device manager.
//
//   auto* tree = new PersonTreeView(this);          // "VtEmplList"
//   TVtHelper::BuildPersonTree(tree, connection(), loginContext().Period);
//   ...
//   const QStringList ids = tree->checkedEmployeeIds();
//
// Columns: "人员列表" (caption), "工号" and "登记号码" (employees only), with
// setShowEntryDate "入职日期" and with setShowCard "ID卡号". Checking a
// department checks everything below it; a department shows partly checked
// while only some of its nodes are. All nodes start unchecked. The tree only reads: it never repairs
// departments (an employee whose department is not shown hangs under the
// root).

#include "personnel/persontree.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QTreeView>

#include <vector>

namespace horalog::ui {

class PersonTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The entry date and the card (ID卡号) are shown on request; the card
    // follows the entry date when both are.
    enum Column { CaptionColumn, IdColumn, CodeColumn, EntryDateColumn, CardColumn };
    // The node number of an index (personnel::PersonTree's), for views.
    static constexpr int NodeRole = Qt::UserRole + 1;

    explicit PersonTreeModel(QObject* parent = nullptr);

    void setTree(personnel::PersonTree tree);
    const personnel::PersonTree& tree() const { return m_tree; }
    void setShowEntryDate(bool show);
    bool showsEntryDate() const { return m_showEntryDate; }
    void setShowCard(bool show);
    bool showsCard() const { return m_showCard; }

    QModelIndex indexOfNode(int node, int column = 0) const;
    int nodeOf(const QModelIndex& index) const; // -1 for an invalid index

    Qt::CheckState checkState(int node) const;
    // Checks or unchecks a node and everything below it; the departments
    // above it follow (checked, partly checked or unchecked).
    void setChecked(int node, bool checked);
    void setAllChecked(bool checked);
    // Employee nodes that are checked, in tree order.
    std::vector<int> checkedEmployeeNodes() const;
    QStringList checkedEmployeeIds() const;
    // Department codes whose node is checked whole; with topmostOnly a
    // department below a checked department is left out.
    QStringList checkedDepartmentCodes(bool topmostOnly = false) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void checksChanged();

private:
    void setSubtree(int node, Qt::CheckState state);
    void updateAncestors(int node);
    void emitSubtreeChanged(int node);

    personnel::PersonTree m_tree;
    std::vector<Qt::CheckState> m_checks;
    std::vector<int> m_row; // row of each node under its parent
    bool m_showEntryDate = false;
    bool m_showCard = false;
    // What a column shows: the card takes the entry date's place when that
    // is not shown.
    int columnKind(int column) const;
};

class PersonTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit PersonTreeView(QWidget* parent = nullptr);

    PersonTreeModel* personModel() const { return m_model; }
    const personnel::PersonTree& tree() const { return m_model->tree(); }

    // Reads the departments and the period's employees and shows them, all
    // unchecked, the root expanded. Throws data::DbError.
    void load(data::Connection& db, const data::Period& period);
    void setTree(personnel::PersonTree tree);
    void setShowEntryDate(bool show) { m_model->setShowEntryDate(show); }
    void setShowCard(bool show) { m_model->setShowCard(show); }

    QStringList checkedEmployeeIds() const { return m_model->checkedEmployeeIds(); }
    QStringList checkedDepartmentCodes(bool topmostOnly = false) const
    {
        return m_model->checkedDepartmentCodes(topmostOnly);
    }
    void setAllChecked(bool checked) { m_model->setAllChecked(checked); }

    // The current node (-1 when none) and what it stands for.
    int currentNode() const;
    bool isEmployeeCurrent() const;
    QString currentEmployeeId() const; // empty unless an employee is current
    // The current department's code: a department's own, an employee's
    // department, "" for the root or no node.
    QString currentDepartmentCode() const;
    // Makes a node current and visible (its departments expanded).
    void selectNode(int node);

signals:
    void checksChanged();
    void currentNodeChanged(int node);
    // An employee node was double-clicked.
    void employeeActivated(int node);

private:
    PersonTreeModel* m_model;
};

// Fills a personnel tree (TVtHelper.BuildPersonTree): the departments and the
// period's employees, every node unchecked. Throws data::DbError.
class TVtHelper {
public:
    static void BuildPersonTree(PersonTreeView* tree, data::Connection& db, const data::Period& period);
    static void BuildPersonTree(PersonTreeView* tree, const std::vector<data::DepartmentRow>& departments,
        const std::vector<data::TreeEmployeeRow>& employees);
};

} // namespace horalog::ui
