#pragma once
// TFormSecurity ("权限管理"): operators and their rights. Left the users, right
// the check tree of the 24 rights groups (six headings, a node per window,
// nine operation nodes below each). Choosing a user ticks the tree from its
// permission string; saving builds the string from the tree, where a window
// node counts only when fully ticked (a partly ticked one stores "0").
//
// No password is ever shown: the window sets a new one (typed twice) when
// asked to. The administrator cannot be renamed or deleted, and its rights
// change only after F1 was pressed in this window. Adding, modifying, saving
// and deleting need the matching rights of group 22; deleting asks first, and
// an empty new password is refused.

#include "data/users.h"
#include "ui/base/basewindows.h"

#include <vector>

class QLineEdit;
class QStandardItemModel;
class QTreeWidget;
class QTreeWidgetItem;

namespace horalog::ui {
class GridView;
class TFrameBtn1;
} // namespace horalog::ui

namespace horalog::ui {

class TFormSecurity : public TSenBasic {
    Q_OBJECT
public:
    explicit TFormSecurity(QWidget* parent = nullptr);

    void reload();
    void selectUser(int row);
    int currentRow() const { return m_row; }
    int userCount() const { return static_cast<int>(m_users.size()); }
    const data::UserRecord& user(int row) const { return m_users.at(row); }

    // The tree as a permission string, and the other way round.
    QString treeRights() const;
    void setTreeRights(const QString& rights);
    QTreeWidgetItem* windowNode(int group) const;
    QTreeWidgetItem* operationNode(int group, access::Right right) const;
    QTreeWidget* tree() const { return m_tree; }

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* newPasswordEdit() const { return m_password; }
    QLineEdit* confirmEdit() const { return m_confirm; }
    ui::TFrameBtn1* buttons() const { return m_buttons; }

    // The button actions.
    void addUser();
    void modifyUser();
    bool saveUser();
    bool deleteUser();
    void unlockAdministrator() { m_adminFlag = true; }

    void setHashIterations(int n) { m_iterations = n; }

private:
    void buildTree();
    // Shows a window node as its operations are ticked: all of them ticked,
    // some partly, none unticked — or ticked when windowRight says the
    // window's own right stands alone.
    void showOperations(QTreeWidgetItem* windowNode, bool windowRight);
    void setEditing(bool on);

    ui::TFrameBtn1* m_buttons;
    ui::GridView* m_grid;
    QStandardItemModel* m_model;
    QTreeWidget* m_tree;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    std::vector<data::UserRecord> m_users;
    int m_row = -1;
    bool m_adding = false;
    bool m_adminFlag = false;
    bool m_loadingTree = false;
    int m_iterations = 120000;
};

} // namespace horalog::ui
