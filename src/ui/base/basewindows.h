#pragma once
// The base windows of the function windows.
//
//   TSenBasic      common base of data-entry and report windows: the login
//                  context, the period, stored statements on the shared
//                  connection, the rights group, layouts, opening windows by
//                  class name, closing (also when hosted as a tab page)
//   TFormBase      list-and-edit window: TFrameBtn2 on top, employee panel on
//                  the left, client panel, status bar of four panels, pop-up
//                  menu with the standard shortcuts; layout in Grid.ini
//   TFSupportBase  base of the data maintenance window; layout in Login.ini
//   (TFReportBase, the base of the report windows, is in ui/reports.)
//   TFBaseForm     lighter base of device, selection and configuration
//                  windows; layout in the language file
//
// A derived window builds its controls in its constructor and then calls
// finishSetup(), which applies the language texts, the rights of its group
// and the saved grid layout. Database failures reach the caller as
// data::DbError; windows report them with ShowInfo.

#include "access/rights.h"
#include "data/statements.h"
#include "ui/base/factory.h"

#include <QDialog>
#include <QString>

#include <memory>

class QMenu;
class QTableView;
class QWidget;

namespace horalog::ui {

class ButtonFrame;
class TFrameBtn2;
class TFrameBtn4;
class TStatusBarEx;

class TSenBasic : public QDialog {
    Q_OBJECT
public:
    // name: the component name ("FormSecurity"); rightsGroup: the tag (0: none).
    TSenBasic(const QString& name, int rightsGroup, QWidget* parent = nullptr);
    ~TSenBasic() override;

    int rightsGroup() const { return m_rightsGroup; }

    // The login context.
    QString appFolder() const;
    QString picturesFolder() const { return appFolder() + QStringLiteral("BMP/"); }
    QString userName() const;
    QString language() const;
    QString dbKind() const;
    QString userRights() const;
    QString periodMonth() const;
    QDate periodBegin() const;
    QDate periodEndBound() const;

    // BasicMessage.ini text.
    QString message(const QString& section, const QString& key) const;

    // The shared connection and its stored statements. Throw data::DbError.
    data::Connection& connection() const;
    data::StoredStatements& statements();

    // This window's rights group read out.
    access::RightsFlags rights() const;
    // Whether an action that writes may run; every write handler asks first.
    bool mayWrite(access::Right right) const;
    void applyRights();

    // The layout store.
    bool saveLayout(const QString& fileName) const;
    void loadLayout(const QString& fileName);
    virtual QString layoutFile() const;

    // Titles of the leave columns of a grid: a column whose field name ends in
    // two digits nn takes the name of leave type "Lv" + nn from BASE (BASCHS
    // for Language "CHS", BASENG otherwise). Throws data::DbError.
    void setLeaveColumnTitles(QTableView* grid);

    // Opens a registered window modally, without the main window's sizing.
    bool showModalByName(const QString& className);

    // Closes the window, also when it is hosted as a tab page.
    void closeWindow();

protected:
    void finishSetup();

private:
    int m_rightsGroup;
    std::unique_ptr<data::StoredStatements> m_statements;
};

class TFormBase : public TSenBasic {
    Q_OBJECT
public:
    TFormBase(const QString& name, int rightsGroup, QWidget* parent = nullptr);

    TFrameBtn2* buttons() const { return m_buttons; }
    QWidget* emplPanel() const { return m_emplPanel; }
    QWidget* clientPanel() const { return m_client; }
    TStatusBarEx* statusBar() const { return m_status; }
    QMenu* popupMenu() const { return m_popup; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFrameBtn2* m_buttons;
    QWidget* m_emplPanel;
    QWidget* m_client;
    TStatusBarEx* m_status;
    QMenu* m_popup;
};

class TFSupportBase : public TSenBasic {
    Q_OBJECT
public:
    TFSupportBase(const QString& name, int rightsGroup, QWidget* parent = nullptr);
    QString layoutFile() const override;
};

class TFBaseForm : public QDialog {
    Q_OBJECT
public:
    TFBaseForm(const QString& name, int rightsGroup, QWidget* parent = nullptr);
    int rightsGroup() const { return m_rightsGroup; }
    access::RightsFlags rights() const;
    bool mayWrite(access::Right right) const;
    // The layout store of these windows is the language file.
    QString layoutFile() const;
    void closeWindow();

protected:
    void finishSetup();
    void done(int r) override;

private:
    int m_rightsGroup;
};

// The operator line of the status bars: "操作员" + ":" + name.
QString operatorPanelText(const QString& userName);

} // namespace horalog::ui
