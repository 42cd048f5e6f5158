#pragma once
// The department tree of the departments and employees windows: a plain tree
// of DEPT below a root "部门", each node holding its department's code.
//
// TMyTreeViewMethod fills any QTreeWidget from the department rows;
// DepartmentTreeView is the tree widget itself (component name
// "DeptTreeView"), which tells its owner which department is current.
// Departments hang under their real parent (the code without its last two
// characters; when that is missing, the nearest ancestor that exists, else
// the root); codes of no level (odd length, longer than 12) are not shown.

#include "data/departmenttables.h"

#include <QString>
#include <QTreeWidget>

#include <vector>

namespace horalog::ui {

class TMyTreeViewMethod {
public:
    // Clears the tree and fills it: the root "部门" (no code) with every
    // department below it; the root is expanded one level.
    static void FillDeptTree(const std::vector<data::DepartmentRow>& rows, QTreeWidget* tree);
    // The level of a code under a pattern such as "222222"; -1 when none.
    static int LevelOf(const QString& pattern, const QString& code);
    // The department code a node holds; empty for the root and for null.
    static QString nodeCode(const QTreeWidgetItem* node);
    static void setNodeCode(QTreeWidgetItem* node, const QString& code);
    // A department node: caption, code and the department pictures.
    static QTreeWidgetItem* addDepartmentNode(QTreeWidgetItem* parent, const QString& code, const QString& name);
};

class DepartmentTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit DepartmentTreeView(QWidget* parent = nullptr);

    // Reads the departments (stored statement 1) and refills the tree; the
    // department that was current stays current when it still exists.
    // Throws data::DbError.
    void reload(data::Connection& db);
    void fill(const std::vector<data::DepartmentRow>& rows);

    QTreeWidgetItem* rootItem() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    QTreeWidgetItem* itemOfCode(const QString& code) const; // nullptr when absent; "" gives the root

    // The current department's code ("" for the root or no node) and name
    // (as shown; the root's caption for the root).
    QString currentDepartmentCode() const;
    QString currentDepartmentName() const;
    bool isRootCurrent() const;
    // Makes the department current; false when the tree has no such code.
    bool selectDepartment(const QString& code);

signals:
    // A node became current: its code ("" for the root) and caption.
    void currentDepartmentChanged(const QString& code, const QString& name);
};

} // namespace horalog::ui
