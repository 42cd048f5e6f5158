#pragma once
// TFormDbOperation ("数据维护"): the operations on the database as a whole —
// system initialisation, backup, restore, compaction, the factory rules and
// the purge of punches or daily results of a date range. Each action needs
// its own right of rights group 23:
//
//   系统初始化      delete and modify      数据恢复   import and delete
//   数据备份        export                  数据压缩   save
//   恢复出厂设置    modify                  删除数据   delete
//
// The work runs on a worker thread behind the progress window; the status
// bar's first panel shows the last result. Initialisation, restore and purge
// make an automatic backup first and name it there. Ctrl+A stores the
// window's layout in Login.ini.

#include "maintenance/maintenance.h"
#include "ui/base/basewindows.h"

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;

namespace horalog::ui {

class TStatusBarEx;

// What the window asks besides Yes/No questions (those go through
// AskYesNo). Tests answer these instead of the operator.
struct DbOperationPrompts {
    // The input box "请确认"; false when cancelled.
    std::function<bool(QWidget* parent, QString* typed)> confirmText;
    // The save dialog of a SQLite backup, starting in `folder`; empty when
    // cancelled.
    std::function<QString(QWidget* parent, const QString& folder)> backupFile;
    // The open dialog of a restore; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& folder, bool sqlite)> restoreFile;
};

class TFormDbOperation : public TFSupportBase {
    Q_OBJECT
public:
    explicit TFormDbOperation(QWidget* parent = nullptr);

    void setPrompts(DbOperationPrompts prompts);

    // The actions, as the buttons and the pop-up menu run them.
    void ActIni();
    void ActBak();
    void ActRes();
    void ActCom();
    void ActDel();
    void DefaultSetting();

    QPushButton* button(const QString& name) const; // by component name
    QDateEdit* fromDate() const { return m_rq1; }
    QDateEdit* toDate() const { return m_rq2; }
    QComboBox* tableCombo() const { return m_table; }
    TStatusBarEx* statusBar() const { return m_status; }
    // The result of the last action (also when it showed a message box).
    const maintenance::Result& lastResult() const { return m_last; }

    // The database the actions work on.
    maintenance::Site site() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPushButton* addButton(const QString& name, const QString& icon, const QString& text);
    void updateRights();
    // Runs the work behind the progress window; answers its result.
    maintenance::Result runWork(
        const QString& title, std::function<maintenance::Result(const maintenance::Progress&)> work);
    void showResult(const maintenance::Result& r, bool box);
    void logResult(const maintenance::Result& r);

    QList<QPushButton*> m_buttons;
    QDateEdit* m_rq1;
    QDateEdit* m_rq2;
    QComboBox* m_table;
    QGroupBox* m_group;
    TStatusBarEx* m_status;
    QList<QAction*> m_actions;
    DbOperationPrompts m_prompts;
    maintenance::Result m_last;
};

} // namespace horalog::ui
