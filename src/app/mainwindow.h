#pragma once
// TFMain: the main window ("考勤管理系统 V" + version). Every function is an
// action; each opens one window, as a tab page (OpenChildWindow) or as a
// modal dialog (ShowModalByClassName). The same actions are reached from the
// menus, the group bar and the navigation labels over the background
// picture. With config.ini MultiSheet 0 the tab windows open modally.
//
// The window installs itself as the factory's WindowHost so that function
// windows can open others and remove their tab. Closing asks whether to
// leave and, when a backup can be made (factory hook backupOnExit), whether
// to back the database up; it then says where the backup went, or why it
// failed and stays open.

#include "app/navigationpanel.h"
#include "ui/base/factory.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVector>

class QAction;
class QCheckBox;
class QFrame;
class QMdiArea;
class QMdiSubWindow;
class QStackedWidget;
class QTabBar;
class QToolBox;

namespace horalog::app {

class TFMain : public QMainWindow, public ui::WindowHost {
    Q_OBJECT
public:
    explicit TFMain(QWidget* parent = nullptr);
    ~TFMain() override;

    void OpenChildWindow(const QString& className) override;
    void ShowModalByClassName(const QString& className) override;
    void CloseChildTab(const QString& caption) override;

    // The class names shown in normal state by ShowModalByClassName.
    const QStringList& normalSizeList() const { return m_normalSize; }
    bool isNormalSize(const QString& className) const;

    // Opens a function window by its class name as its navigation action
    // does, with the same rights checks (horalog --open CLASS). A class that
    // no function opens and no library registered, or one the operator may
    // not open, is refused with a message. Answers whether it was opened.
    bool openByClassName(const QString& className);

    QAction* action(const QString& name) const;
    QMdiArea* mdiArea() const { return m_mdi; }
    QTabBar* pageControl() const;
    QList<QWidget*> childWindows() const;
    QWidget* groupBar() const;
    QCheckBox* navigationCheck() const { return m_ckMap; }
    NavigationPanel* navigation() const { return m_nav; }

    // What the last ShowModalByClassName did (tests): the class name and
    // whether it showed the window maximised.
    QString lastModalClass() const { return m_lastModal; }
    bool lastModalMaximised() const { return m_lastModalMax; }

    // Label layout (config.ini ScreenWidth/Height, TopInc/LeftInc).
    void nudgeLabels(int dLeft, int dTop);
    QVector<LabelRecord> currentLayout() const;

    // Whether closing offers a backup: the maintenance part installed the
    // factory's backupOnExit and the database is the SQLite file.
    bool backupOnExitPossible() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addAction(const char* name, const char* key, const QString& builtIn);
    void buildActions();
    void buildMenus();
    void buildGroupBar(QWidget* host);
    void updatePages();
    void runUpgrade();
    QString windowClassOf(QWidget* w) const;

    QHash<QString, QAction*> m_actions;
    QStringList m_normalSize;
    QMdiArea* m_mdi = nullptr;
    QStackedWidget* m_stack = nullptr;
    NavigationPanel* m_nav = nullptr;
    QFrame* m_groupFrame = nullptr;
    QToolBox* m_groupBar = nullptr;
    QCheckBox* m_ckMap = nullptr;
    QString m_lastModal;
    bool m_lastModalMax = false;
    bool m_closing = false;
};

} // namespace horalog::app
