#pragma once
// 部门设置 (TFormDept): the department tree and its editing — add a
// department under the selected one, rename it, delete it, print and export
// the department list.
//
// The window has three modes: browsing, adding (AddBtn: the name box is
// cleared; the selected node is the parent) and renaming (UpdateBtn). In
// adding and renaming only SaveBtn and CancelBtn are enabled; a successful
// save or CancelBtn returns to browsing. A refusal (empty or duplicate name,
// the root, a full parent, a seventh level, a department that still has
// sub-departments or employees) is shown and nothing is written. On opening,
// the employees whose department code names no department are repaired
// (personnel::RepairDepartments). Rights group 9.

#include "ui/base/basewindows.h"

class QAction;
class QLabel;
class QLineEdit;

namespace horalog::ui {

class DepartmentTreeView;
class GridActions;
class GridView;
class ListModel;

class TFormDept : public TSenBasic {
    Q_OBJECT
public:
    enum class Mode { Browsing, Adding, Renaming };

    explicit TFormDept(QWidget* parent = nullptr);

    // The display settings live in Login.ini.
    QString layoutFile() const override;

    Mode mode() const { return m_mode; }
    DepartmentTreeView* tree() const { return m_tree; }
    QLineEdit* nameBox() const { return m_name; }
    ButtonFrame* buttons() const;
    GridActions* listActions() const { return m_actions; }

    // The actions, callable directly (as the buttons and shortcuts do).
    void add();
    void rename();
    // Answers whether the save was done (false: refused, nothing written).
    bool save();
    void cancel();
    bool deleteCurrent();
    void refresh();
    bool print();
    bool exportList();

private:
    void setMode(Mode mode);
    void showCurrent();
    void fillList();

    Mode m_mode = Mode::Browsing;
    TFrameBtn2* m_buttons;
    DepartmentTreeView* m_tree;
    QLineEdit* m_name;
    QLabel* m_code;
    GridView* m_grid;
    ListModel* m_list;
    GridActions* m_actions;
};

} // namespace horalog::ui
