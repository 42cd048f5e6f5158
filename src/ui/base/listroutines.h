#pragma once
// Routines the list windows share around their grids: the message of a list
// that cannot be read, the period range of a list's date column, the
// navigator with its editing buttons and its question about a pending edit,
// and the titles of the employee lists.

#include "data/statements.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QWidget>

class QAction;
class QTableView;
class QToolButton;
class QTreeWidget;

namespace horalog::data {
class DbError;
}

namespace horalog::ui {

// The message of a stored statement that cannot be opened or read: its text,
// "--", "数据库读写错误", "--" and the statement that fetches it, then the
// database's own message.
QString readErrorText(const data::DbError& error);

// The period range of a list's date column: on or after the period's begin
// and before its end bound (PeriodEnd + 1), so the period's last day counts
// whole and the day after it does not.
data::Condition& addPeriodRange(
    data::Condition& condition, const QString& field, const QDate& begin, const QDate& endBound);

// A record a window edits (a list row being changed or added), as its
// navigator sees it.
class RecordEditor {
public:
    virtual ~RecordEditor() = default;
    virtual bool isEditing() const = 0; // changed or added and not yet saved
    virtual bool post() = 0; // saves; false when it could not
    virtual void cancel() = 0; // drops the change
};

// The navigator of an editing window: first, prior, next, last move the
// current row of a grid; insert, edit, delete, post and cancel are actions
// ("NavInsert", "NavEdit", "NavDelete", "NavPost", "NavCancel") the window
// connects to. Post and cancel are enabled while the editor edits.
class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);

    void setGrid(QTableView* grid) { m_grid = grid; }
    void setEditor(RecordEditor* editor);
    RecordEditor* editor() const { return m_editor; }
    // Enables post and cancel as the editor's state says.
    void updateButtons();

    QAction* action(const QString& name) const; // "First" ... "NavCancel"
    QToolButton* button(const QString& name) const;

private:
    void move(int how);

    QTableView* m_grid = nullptr;
    RecordEditor* m_editor = nullptr;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QToolButton*> m_buttons;
};

// ConfirmPendingEdit: when the navigator's record is being edited, asks
// "记录已修改,保存吗?" (default Yes) and saves or drops the change. Answers
// false when saving failed (the record stays in editing).
bool ConfirmPendingEdit(TDBNavigator* navigator);

// The navigator pictures: insert, edit, delete, post and cancel show
// appFolder + "BMP/" + "add.bmp", "Edit.bmp", "Del.bmp", "Post.bmp",
// "Cancel.bmp" (the built-in pictures where a file is missing) above the
// captions "新增", "修改", "删除", "保存", "取消"; the navigator becomes 36
// pixels high.
void setNavigatorPictures(TDBNavigator* navigator, const QString& appFolder);

// The first three column titles of an employee list: "工号", "登记号码", "姓名".
void setEmployeeListTitles(QTreeWidget* list);

} // namespace horalog::ui
