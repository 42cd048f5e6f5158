/*
 * Builds the main window from the kActions table: each row becomes a named QAction whose enabled
 * state and trigger both go through functionAllowed, and the menus, tool bar and group bar only
 * fetch those actions by name, so one rights check covers every way in. A stacked widget shows the
 * navigation panel while no tab is open and the MDI area otherwise; updatePages keeps that choice
 * in step as sub-windows are activated or destroyed. Tab windows carry their class name as a
 * property so that asking for the same class again raises the open tab. m_closing, set on close
 * and on destruction, keeps late signals from touching the layout.
 */
#include "app/mainwindow.h"

#include "access/rights.h"
#include "data/dberror.h"
#include "data/upgrade.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/icons.h"
#include "ui/base/messages.h"
#include "ui/base/utility.h"
#include "ui/base/windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace horalog::app {

namespace {

// Dynamic property set on each tab window; windowClassOf reads it back so OpenChildWindow can find
// an already open window of the same class.
constexpr char kClassProperty[] = "horalogClassName";

// Tab goes to OpenChildWindow, Modal to ShowModalByClassName, Upgrade to runUpgrade, Exit closes
// the main window, None does nothing when triggered.
enum class How { Tab, Modal, Upgrade, Exit, None };

// The name is what action() looks up, case-insensitively; an empty opens or icon string means no
// window or no icon.
struct ActionDef {
    const char* name; // action name
    const char* key; // text key of its caption
    const char* builtIn; // caption as designed
    const char* opens; // window class
    How how;
    int group; // rights group of the window (0: everyone); a group of all zeros keeps it shut
    const char* icon;
};

// Each row becomes one QAction in buildActions; addAction stores it under the upper-cased name, so
// a second row with the same name would replace the first in m_actions. Two rows may share a text
// key (ActDevDJ and DeviceBtn), which only gives them the same caption.
const ActionDef kActions[] = {
    {"ActCom", "GloRs_CompanySetting", "公司设置", "TFormCompany", How::Modal, 1, "User"},
    {"ActPer", "GloRs_AttnPeriod", "考勤期间", "TFormPeriod", How::Modal, 2, "Log"},
    {"ActRul", "GloRs_AttnRule", "考勤规则", "TFormSimpleRule", How::Modal, 3, "Log"},
    {"ActDef", "GloRs_Statistic", "统计规则", "TFormDefine", How::Modal, 4, "Log"},
    {"ActCla", "GloRs_ClassSetting", "班次设定", "TFormClass", How::Modal, 5, "RefreshBtn"},
    {"ActHol", "GloRs_HolidaySetting", "节日设定", "TFormHoliday", How::Modal, 6, "Log"},
    {"ActUpd", "GloRs_DisplaySetting", "显示设定", "TFormUpdate", How::Modal, 7, "UpdateBtn"},
    {"PasUpdate", "GloRs_PasswordModify", "密码修改", "TFormPasUpdate", How::Modal, 8, "Key"},
    {"ActDep", "GloRs_DeptSetting", "部门设定", "TFormDept", How::Tab, 9, "CopyBtn"},
    {"ActHRS", "GloRs_DictSetting", "基础设定", "TFormTable", How::Tab, 10, "Log"},
    {"ActEmp", "GloRs_PersonnelEntry", "人事档案", "TFormEmployee", How::Tab, 11, "User"},
    {"ActDevDJ", "GloRs_MachineManage", "设备管理", "TFMacManage", How::Tab, 12, "PrintBtn"},
    {"ActiBK", "GloRs_PunchEditting", "人工补卡", "TFormBK", How::Tab, 13, "UpdateBtn"},
    {"ActiGX", "GloRs_WeekendEnrol", "公休登记", "TFormGX", How::Tab, 14, "Log"},
    {"ActiPB", "GloRs_ArrangeShiftEnrol", "排班登记", "TFormPB", How::Tab, 15, "RefreshBtn"},
    {"ActQJ", "GloRs_LeaveEnrol", "请假登记", "TFormQJ", How::Tab, 16, "ExportBtn"},
    {"ActSjfx", "GloRs_DataAnalyse", "数据分析", "TFormSjfx", How::Modal, 17, "Run"},
    {"ActOrg", "GloRs_ClockRecord", "原始数据", "TFormOrgData", How::Tab, 18, "FindBtn"},
    {"ActDayUpd", "GloRs_DailyReportEditting", "日报编辑", "TFormDayRepUpdate", How::Tab, 19, "UpdateBtn"},
    {"ActDay", "GloRs_DailyReport", "考勤日报", "TFormDayRep", How::Tab, 20, "Log"},
    {"ActMon", "GloRs_MonthReport", "考勤月报", "TFormMonRep", How::Tab, 21, "Log"},
    {"SecBtn", "GloRs_PrevilegeManage", "权限管理", "TFormSecurity", How::Tab, 22, "Key"},
    {"ActSup", "GloRs_DataManage", "数据维护", "TFormDbOperation", How::Modal, 23, "SaveBtn"},
    {"actConfig", "GloRs_SysConfig", "系统配置", "TFSysConfig", How::Modal, 24, "FindBtn"},
    {"actSysUpdate", "GloRs_SysUpdate", "系统升级", "", How::Upgrade, 0, "RefreshBtn"},
    {"actSysExit", "GloRs_SysExit", "退出系统", "", How::Exit, 0, "CloseBtn"},
    // Captions only.
    {"ActHR", "GloRs_PersonnelManage", "人事管理", "", How::None, 0, ""},
    {"ActAtt", "GloRs_AttnManage", "考勤管理", "", How::None, 0, ""},
    {"DeviceBtn", "GloRs_MachineManage", "设备管理", "", How::None, 0, ""},
    {"ActCha", "GloRs_AttnPeriod", "改变期间", "", How::None, 0, ""},
    {"ActGH", "GloRs_EmplID", "工号规则", "", How::None, 0, ""},
    {"ActSet", "GloRs_Save", "界面保存", "", How::None, 0, ""},
};

// Whether the operator may use the function that opens a window class: the
// registered class's rights group decides, else the group of the function.
bool functionAllowed(const QString& className, int group)
{
    // Read at each call, so the rights of the current login context are used.
    const QString& rights = ui::loginContext().UserRights;
    // A registered window class decides through its own rights check and the table's group is then
    // ignored; the group only counts for an empty or unregistered class name.
    if (!className.isEmpty())
        if (const ui::WindowClass* wc = ui::WindowRegistry::find(className))
            return ui::windowAllowed(*wc, rights);
    // Group 0 or below is open to everyone, which keeps the upgrade and exit rows enabled.
    return group <= 0 || access::rightsFlags(rights, group).opens();
}

// Rows with an empty opens string are skipped by the first test, so caption-only rows never match;
// the first matching row wins.
const ActionDef* actionOpening(const QString& className)
{
    for (const ActionDef& d : kActions)
        if (*d.opens && className.compare(QString::fromLatin1(d.opens), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- TFMain

TFMain::TFMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FMain"));
    // Listed classes keep their own size in ShowModalByClassName; every other modal window opens
    // maximised. isNormalSize compares case-insensitively.
    m_normalSize = {QStringLiteral("TFSysConfig"), QStringLiteral("TFormDept"), QStringLiteral("TFormSimpleRule"),
        QStringLiteral("TFormDevice"), QStringLiteral("TFormSjfx"), QStringLiteral("TFormCompany"),
        QStringLiteral("TFormHoliday"), QStringLiteral("TFormPeriod"), QStringLiteral("TFormDefine"),
        QStringLiteral("TFormDbOperation"), QStringLiteral("TFormDayRepUpdate"), QStringLiteral("TFMacManage"),
        QStringLiteral("TFormUpdate"), QStringLiteral("TFormPasUpdate"), QStringLiteral("TFormClass")};
    // Must run before buildGroupBar and buildMenus, which fetch actions by name through action();
    // before this, every lookup gives null.
    buildActions();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildGroupBar(central);
    row->addWidget(m_groupFrame);
    m_stack = new QStackedWidget(central);
    // The stack holds the navigation panel and the MDI area; updatePages switches by widget, not
    // by index.
    m_nav = new NavigationPanel(this, m_stack);
    m_mdi = new QMdiArea(m_stack);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setTabsClosable(true);
    m_mdi->setTabsMovable(true);
    m_mdi->setDocumentMode(true);
    m_stack->addWidget(m_nav);
    m_stack->addWidget(m_mdi);
    row->addWidget(m_stack, 1);
    setCentralWidget(central);
    // Covers a tab becoming current; a closed tab is caught by the destroyed connection made in
    // OpenChildWindow.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { updatePages(); });

    buildMenus();

    auto* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    const ui::LoginContext& ctx = ui::loginContext();
    auto* op = new QLabel(texts::gloRs(QStringLiteral("Operator")) + QStringLiteral(":") + ctx.UserName, sb);
    // The begin and end dates, in ISO form, are appended only when the period's begin date is
    // valid; otherwise just the month is shown.
    auto* per = new QLabel(texts::gloRs(QStringLiteral("AttnPeriod")) + QStringLiteral(":") + ctx.PeriodMonth()
            + (ctx.PeriodBegin().isValid()
                    ? QStringLiteral("  (%1 ~ %2)")
                          .arg(ctx.PeriodBegin().toString(Qt::ISODate), ctx.PeriodEnd().toString(Qt::ISODate))
                    : QString()),
        sb);
    // Fixed when the window is built; the label is not refreshed afterwards.
    auto* today = new QLabel(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), sb);
    sb->addWidget(op);
    sb->addWidget(per, 1);
    sb->addPermanentWidget(today);

    // The database version check; the upgrade runs silently.
    try {
        data::Connection& c = ui::factory().connection();
        // The upgrade only runs when the version check fails, and without the versionWritten
        // callback that runUpgrade passes.
        if (!data::CheckDatabaseVersion(c))
            data::RunUpgrade(c);
    } catch (const data::DbError&) {
        // The login has just read the database; a failing upgrade is retried
        // on the next start and reported by the upgrade action.
    }

    // Runs after the actions, menus and labels exist so all named children receive their texts.
    ui::ApplyTexts(this);
    const auto rm = texts::resources();
    setWindowTitle(ui::mainWindowCaption(
        rm->TextByName(QStringLiteral("FMain")), ui::FileVersionText(), ui::factory().configuration().CustomVersion));
    resize(1180, 760);
    // From here on function windows reach this window through the factory host to open others or
    // remove their tab.
    ui::factory().setHost(this);
    if (ui::factory().mainWindowCreated)
        ui::factory().mainWindowCreated(this);
}

TFMain::~TFMain()
{
    // The sub-windows die after this destructor; their signals must not
    // reach a half-destroyed window.
    m_closing = true;
    // Drops the subWindowActivated connection; m_closing also makes updatePages return early for
    // destroyed signals that still arrive.
    m_mdi->disconnect(this);
    // The factory may already be gone; the host is cleared only while it is still this window, so
    // a host set later is left alone.
    if (ui::TFactoryEx* f = ui::TFactoryEx::instance()) {
        if (f->host() == this)
            f->setHost(nullptr);
        if (f->mainWindowClosed)
            f->mainWindowClosed();
    }
}

// The caption given here is the built-in text; it is replaced only when the language resource
// returns a non-empty text for the key.
QAction* TFMain::addAction(const char* name, const char* key, const QString& builtIn)
{
    auto* a = new QAction(builtIn, this);
    a->setObjectName(QString::fromLatin1(name));
    const QString t = texts::resources()->text(QString::fromLatin1(key));
    if (!t.isEmpty())
        a->setText(t);
    // Upper-cased keys make "actSysExit" and "ACTSYSEXIT" find the same action.
    m_actions.insert(QString::fromLatin1(name).toUpper(), a);
    return a;
}

QAction* TFMain::action(const QString& name) const
{
    return m_actions.value(name.toUpper());
}

void TFMain::buildActions()
{
    for (const ActionDef& d : kActions) {
        QAction* a = addAction(d.name, d.key, QString::fromUtf8(d.builtIn));
        if (*d.icon)
            a->setIcon(ui::frameIcon(QString::fromLatin1(d.icon)));
        const QString cls = QString::fromLatin1(d.opens);
        const How how = d.how;
        const int group = d.group;
        // What the operator may not use is greyed out in the menus, the tool
        // bar, the group bar and on the navigation picture.
        a->setEnabled(functionAllowed(cls, group));
        // Class, kind and group are copied into the lambda so it does not refer back to the table
        // row.
        connect(a, &QAction::triggered, this, [this, cls, how, group] {
            // Checked again at trigger time, so the rights are enforced when the window is opened
            // as well as in the enabled state.
            if (!functionAllowed(cls, group))
                return;
            switch (how) {
            case How::Tab:
                OpenChildWindow(cls);
                break;
            case How::Modal:
                ShowModalByClassName(cls);
                break;
            case How::Upgrade:
                runUpgrade();
                break;
            case How::Exit:
                close();
                break;
            case How::None:
                break;
            }
        });
    }
}

void TFMain::buildMenus()
{
    const auto rm = texts::resources();
    // The caption comes from TextByName on the menu's name, else the built-in text; the object
    // name gets a "Menu" suffix, e.g. "actBaseMenu".
    auto menu = [&](QMenu* parent, const char* name, const QString& builtIn) {
        const QString t = rm->TextByName(QString::fromLatin1(name));
        QMenu* m = parent ? parent->addMenu(t.isEmpty() ? builtIn : t) : menuBar()->addMenu(t.isEmpty() ? builtIn : t);
        m->setObjectName(QString::fromLatin1(name) + QStringLiteral("Menu"));
        return m;
    };
    // action() gives null for a name not in kActions, so each name used here must appear in the
    // table.
    auto add = [this](QMenu* m, const char* name) { m->addAction(action(QString::fromLatin1(name))); };

    QMenu* base = menu(nullptr, "actBase", QStringLiteral("基础设置"));
    add(base, "ActCom");
    add(base, "ActPer");
    // The rules submenu sits inside the base menu, between the period and shift entries.
    QMenu* rules = menu(base, "actRuleSetting", QStringLiteral("规则设定"));
    add(rules, "ActRul");
    add(rules, "ActDef");
    add(base, "ActCla");
    add(base, "ActHol");
    base->addSeparator();
    add(base, "ActUpd");
    add(base, "PasUpdate");

    QMenu* person = menu(nullptr, "actPerson", QStringLiteral("人事管理"));
    add(person, "ActDep");
    add(person, "ActHRS");
    add(person, "ActEmp");

    QMenu* device = menu(nullptr, "actDevice", QStringLiteral("设备管理"));
    add(device, "ActDevDJ");

    QMenu* attend = menu(nullptr, "actAttend", QStringLiteral("考勤管理"));
    add(attend, "ActiBK");
    add(attend, "ActiGX");
    add(attend, "ActiPB");
    add(attend, "ActQJ");

    QMenu* report = menu(nullptr, "actReport", QStringLiteral("报表查询"));
    add(report, "ActSjfx");
    report->addSeparator();
    add(report, "ActOrg");
    add(report, "ActDayUpd");
    add(report, "ActDay");
    add(report, "ActMon");
    // The correction window is reached from this menu: nothing else opens it.

    QMenu* sys = menu(nullptr, "actSys", QStringLiteral("系统维护"));
    add(sys, "SecBtn");
    add(sys, "ActSup");
    add(sys, "actConfig");
    // The upgrade's menu entry is hidden; the group bar offers it.
    sys->addSeparator();
    add(sys, "actSysExit");

    QToolBar* tb = addToolBar(QStringLiteral("ToolBar1"));
    tb->setObjectName(QStringLiteral("ToolBar1"));
    tb->setMovable(false);
    tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tb->setIconSize(QSize(24, 24));
    for (const char* n : {"ActEmp", "ActDevDJ", "ActiPB", "ActQJ", "ActSjfx", "ActDay", "ActMon"})
        tb->addAction(action(QString::fromLatin1(n)));
    tb->addSeparator();
    // Checked at start, so the group bar is visible until the operator unticks it.
    m_ckMap = new QCheckBox(rm->TextByName(QStringLiteral("ckMap")), tb);
    m_ckMap->setObjectName(QStringLiteral("ckMap"));
    m_ckMap->setChecked(true);
    tb->addWidget(m_ckMap);
    auto* spacer = new QWidget(tb);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tb->addWidget(spacer);
    tb->addAction(action(QStringLiteral("actSysExit")));
    // widgetForAction returns the tool button made for the exit action; naming it makes it
    // findable by object name.
    if (auto* exitButton = qobject_cast<QToolButton*>(tb->widgetForAction(action(QStringLiteral("actSysExit")))))
        exitButton->setObjectName(QStringLiteral("btnSysExit"));
    // Showing or hiding the group bar changes the width left to the navigation panel, so its
    // labels are laid out again.
    connect(m_ckMap, &QCheckBox::toggled, this, [this](bool on) {
        m_groupFrame->setVisible(on);
        m_nav->relayout();
    });
}

void TFMain::buildGroupBar(QWidget* host)
{
    m_groupFrame = new QFrame(host);
    m_groupFrame->setObjectName(QStringLiteral("GroupBar"));
    m_groupFrame->setFixedWidth(178);
    auto* l = new QVBoxLayout(m_groupFrame);
    l->setContentsMargins(4, 6, 4, 6);
    m_groupBar = new QToolBox(m_groupFrame);
    m_groupBar->setObjectName(QStringLiteral("RzGroupBar1"));
    l->addWidget(m_groupBar);
    struct Group {
        const char* name;
        const char* key;
        QStringList actions;
    };
    // Groups reuse menu names and actions that also appear in menus; actSysUpdate is listed only
    // here.
    const Group groups[] = {
        {"actPerson", "GloRs_PersonnelManage", {QStringLiteral("ActDep"), QStringLiteral("ActEmp")}},
        {"actAttend", "GloRs_AttnManage",
            {QStringLiteral("ActCla"), QStringLiteral("ActRul"), QStringLiteral("ActiPB"), QStringLiteral("ActQJ"),
                QStringLiteral("ActiBK"), QStringLiteral("ActiGX")}},
        {"actDevice", "GloRs_MachineManage", {QStringLiteral("ActDevDJ")}},
        {"actSjfx", "GloRs_DataAnalyse", {QStringLiteral("ActSjfx")}},
        {"actReport", "GloRs_ReportMange",
            {QStringLiteral("ActOrg"), QStringLiteral("ActDay"), QStringLiteral("ActMon")}},
        {"actSys", "GloRs_SysManage", {QStringLiteral("ActSup"), QStringLiteral("actSysUpdate")}},
    };
    for (const Group& g : groups) {
        auto* page = new QWidget(m_groupBar);
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(2, 2, 2, 2);
        pl->setSpacing(1);
        for (const QString& an : g.actions) {
            auto* b = new QToolButton(page);
            b->setDefaultAction(action(an));
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setAutoRaise(true);
            b->setIconSize(QSize(20, 20));
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            pl->addWidget(b);
        }
        pl->addStretch(1);
        m_groupBar->addItem(page, texts::resources()->text(QString::fromLatin1(g.key)));
    }
    // Starts with the second page (attendance management) expanded.
    m_groupBar->setCurrentIndex(1);
}

QWidget* TFMain::groupBar() const
{
    return m_groupFrame;
}

QTabBar* TFMain::pageControl() const
{
    // QMdiArea creates its tab bar itself in tabbed view; findChild returns the first QTabBar
    // found, or null when there is none.
    return m_mdi->findChild<QTabBar*>();
}

QList<QWidget*> TFMain::childWindows() const
{
    QList<QWidget*> list;
    // Sub-windows without a content widget are left out of the list.
    for (QMdiSubWindow* s : m_mdi->subWindowList())
        if (s->widget())
            list << s->widget();
    return list;
}

QString TFMain::windowClassOf(QWidget* w) const
{
    // A null widget yields an empty string.
    return w ? w->property(kClassProperty).toString() : QString();
}

bool TFMain::isNormalSize(const QString& className) const
{
    for (const QString& n : m_normalSize)
        if (n.compare(className, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TFMain::updatePages()
{
    if (m_closing)
        return;
    // Any open sub-window shows the MDI area; when the last one is gone the navigation panel
    // returns.
    const bool any = !m_mdi->subWindowList().isEmpty();
    m_stack->setCurrentWidget(any ? static_cast<QWidget*>(m_mdi) : static_cast<QWidget*>(m_nav));
    if (QTabBar* tabs = pageControl()) {
        // The internal tab bar is named and set to non-expanding tabs on each call.
        tabs->setObjectName(QStringLiteral("pCtrl"));
        tabs->setVisible(any);
        tabs->setExpanding(false);
    }
}

void TFMain::OpenChildWindow(const QString& className)
{
    // With MultiSheet 0 every tab function takes the modal path, including that path's rights
    // check.
    if (ui::factory().configuration().MultiSheet == 0) {
        ShowModalByClassName(className);
        return;
    }
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        // Case-sensitive comparison with the stored class name, unlike isNormalSize.
        if (windowClassOf(sub->widget()) == className) {
            if (sub->isMinimized())
                sub->showNormal();
            sub->show();
            m_mdi->setActiveSubWindow(sub);
            sub->raise();
            sub->widget()->setFocus();
            updatePages();
            return;
        }
    }
    // Created without a parent; addSubWindow takes it into the MDI area.
    QWidget* w = ui::createWindowByClassName(className, nullptr, ui::loginContext().UserRights);
    if (!w)
        return;
    w->setProperty(kClassProperty, className);
    // Removes window flags so the widget is embedded in the sub-window rather than shown on its
    // own.
    w->setWindowFlags(Qt::Widget);
    QMdiSubWindow* sub = m_mdi->addSubWindow(w);
    // Closing deletes the sub-window, which emits destroyed and lets updatePages fall back to the
    // navigation panel when it was the last tab.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(w->windowTitle());
    sub->setWindowIcon(ui::frameIcon(QStringLiteral("Log"), 16));
    // A dialog-based window closes its tab when it finishes, by accept or reject.
    if (auto* dlg = qobject_cast<QDialog*>(w))
        connect(dlg, &QDialog::finished, sub, &QMdiSubWindow::close);
    connect(sub, &QObject::destroyed, this, [this] { updatePages(); });
    updatePages();
    sub->showMaximized();
    m_mdi->setActiveSubWindow(sub);
    // Called again after the new tab is shown and activated so the stack and tab bar reflect it.
    updatePages();
}

void TFMain::ShowModalByClassName(const QString& className)
{
    const ui::WindowClass* wc = ui::WindowRegistry::find(className);
    // An unregistered or forbidden class returns with no message, unlike openByClassName.
    if (!wc || !ui::windowAllowed(*wc, ui::loginContext().UserRights))
        return;
    QWidget* w = wc->create(this);
    if (!w)
        return;
    auto* dlg = qobject_cast<QDialog*>(w);
    // A plain widget is wrapped in a margin-less dialog so exec can run it modally; its title is
    // carried over.
    if (!dlg) {
        dlg = new QDialog(this);
        auto* l = new QVBoxLayout(dlg);
        l->setContentsMargins(0, 0, 0, 0);
        w->setParent(dlg);
        l->addWidget(w);
        dlg->setWindowTitle(w->windowTitle());
    }
    dlg->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Records the registry's spelling of the class name, not the caller's.
    m_lastModal = wc->className;
    m_lastModalMax = !isNormalSize(className);
    if (m_lastModalMax) {
        dlg->setWindowState(Qt::WindowMaximized);
    } else {
        // The size the window chose for itself, never smaller than its layout needs.
        dlg->resize(dlg->size().expandedTo(dlg->sizeHint()));
        // Centres the dialog on the main window's frame: with a frame centre at (640, 400) and a
        // 600 by 400 dialog it moves to (340, 200).
        dlg->move(frameGeometry().center() - QPoint(dlg->width() / 2, dlg->height() / 2));
    }
    dlg->exec();
    // Deleting the dialog also deletes a wrapped widget, since it was reparented into it.
    delete dlg;
}

void TFMain::CloseChildTab(const QString& caption)
{
    // Matches on the exact caption, so every tab bearing that title is closed.
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->windowTitle() == caption)
            sub->close();
    updatePages();
}

void TFMain::nudgeLabels(int dLeft, int dTop)
{
    m_nav->nudge(dLeft, dTop);
}

QVector<LabelRecord> TFMain::currentLayout() const
{
    return m_nav->layout();
}

bool TFMain::openByClassName(const QString& className)
{
    // Surrounding blanks are removed, so " TFormEmployee " still matches.
    const QString cls = className.trimmed();
    const ActionDef* d = actionOpening(cls);
    const ui::WindowClass* wc = ui::WindowRegistry::find(cls);
    if (!d && !wc) {
        ui::ShowInfo(texts::gloRs(QStringLiteral("UnknownWindow")).arg(cls), this);
        return false;
    }
    // The registry's name is preferred; the table's opens string is used only for an unregistered
    // class.
    const QString name = wc ? wc->className : QString::fromLatin1(d->opens);
    // The table row's group is passed when there is one, otherwise 0; a registered class is judged
    // by its own rights either way.
    if (!functionAllowed(name, d ? d->group : 0)) {
        ui::ShowInfo(texts::gloRs(QStringLiteral("WindowNotAllowed")).arg(name), this);
        return false;
    }
    if (d) {
        // Going through the action keeps the tab or modal choice identical to the menus.
        action(QString::fromLatin1(d->name))->trigger();
        return true;
    }
    // A registered class with no table row opens as a tab, or modally when MultiSheet is 0.
    OpenChildWindow(name);
    return true;
}

void TFMain::runUpgrade()
{
    try {
        data::UpgradeOptions options;
        const settings::AppConfig cfg = ui::factory().config();
        // The configuration is copied into the callback, which saves each version the upgrade
        // reports as written.
        options.versionWritten = [cfg](const std::string& v) { cfg.saveSysUpdatedVer(QString::fromStdString(v)); };
        data::RunUpgrade(ui::factory().connection(), options);
        ui::ShowInfo(
            texts::joinTexts(texts::gloRs(QStringLiteral("SysUpdate")), texts::gloRs(QStringLiteral("Success"))), this);
    } catch (const data::DbError& e) {
        // A database error is shown with its text and does not end the program.
        ui::ShowInfo(
            texts::joinTexts(texts::gloRs(QStringLiteral("SysUpdate")), texts::gloRs(QStringLiteral("Failure")))
                + QStringLiteral("\n") + QString::fromUtf8(e.what()),
            this);
    }
}

bool TFMain::backupOnExitPossible() const
{
    // Both kinds of database: the file is copied through SQLite's backup,
    // a server database is dumped with pg_dump, each into DbBak/.
    const ui::TFactoryEx* f = ui::TFactoryEx::instance();
    // Only whether the factory exists and its backupOnExit hook is set.
    return f && f->backupOnExit;
}

void TFMain::closeEvent(QCloseEvent* event)
{
    // Declining leaves the main window open.
    if (!ui::AskYesNo(texts::gloRs(QStringLiteral("SysExitAwoke")), QStringLiteral("YES"), this)) {
        event->ignore();
        return;
    }
    // The backup question is asked only when a backup can be made; answering no exits without one.
    if (backupOnExitPossible() && ui::AskYesNo(texts::gloRs(QStringLiteral("DBBackUp")), QStringLiteral("YES"), this)) {
        ui::BackupResult r;
        try {
            // An exception from the hook becomes a failed result, so both kinds of failure show
            // the same message and keep the window open.
            r = ui::factory().backupOnExit();
        } catch (const std::exception& e) {
            r = ui::BackupResult{false, QString(), QString::fromUtf8(e.what())};
        }
        if (!r.ok) {
            // The operator wanted a backup before leaving: stay, so that it
            // can be tried again or made from the data maintenance window.
            ui::ShowInfo(
                texts::joinTexts(texts::gloRs(QStringLiteral("DbBackup2")), texts::gloRs(QStringLiteral("Failure")))
                    + QStringLiteral("\n") + r.error,
                this);
            event->ignore();
            return;
        }
        ui::ShowInfo(
            texts::joinTexts(texts::gloRs(QStringLiteral("DbBackup2")), texts::gloRs(QStringLiteral("Success")))
                + QStringLiteral("\n") + QDir::toNativeSeparators(r.file),
            this);
    }
    // Set before closing the sub-windows so their destroyed signals do not switch pages during
    // shutdown.
    m_closing = true;
    m_mdi->closeAllSubWindows();
    event->accept();
}

} // namespace horalog::app
