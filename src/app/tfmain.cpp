/*
 * Builds the main window. A table of actions feeds the menus, the toolbar, the left group bar and
 * the navigation labels, and each action opens a window class either as a tab in a QMdiArea or as
 * a modal dialog. A QStackedWidget shows the NavigationPanel while no tab is open and the MDI area
 * otherwise; updatePages() makes that switch whenever sub-windows are activated, opened or
 * destroyed. Actions are kept under their upper-cased names, so action() lookups ignore case, and
 * buildActions() must run before anything that looks actions up. The NavigationPanel defined here
 * paints the start page and keeps its label layout scaled to its size.
 */
#include "app/tfmain.h"

#include "data/dberror.h"
#include "data/language.h"
#include "data/rights.h"
#include "data/upgrade.h"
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

// Dynamic property that tags each tab's widget with the class name it was opened under;
// OpenChildWindow finds an already open tab by it.
constexpr char kClassProperty[] = "horalogClassName";

// What a triggered action does: Tab opens an MDI tab, Modal a dialog, Upgrade the database
// upgrade, Exit closes the main window, and None does nothing.
enum class How { Tab, Modal, Upgrade, Exit, None };

struct ActionDef {
    const char* name;       // action name
    const char* key;        // text key of its caption
    const char* builtIn;    // caption as designed
    const char* opens;      // window class
    How how;
    int gateGroup;          // rights group that must not be all zeros (0: none)
    // Icon name passed to ui::frameIcon; an empty string means no icon.
    const char* icon;
};

// Each entry becomes one QAction named by its first field. The last six entries only carry
// captions, since their triggered handler does nothing.
const ActionDef kActions[] = {
    {"ActCom", "GloRs_CompanySetting", "公司设置", "TFormCompany", How::Modal, 0, "User"},
    {"ActPer", "GloRs_AttnPeriod", "考勤期间", "TFormPeriod", How::Modal, 0, "Log"},
    {"ActRul", "GloRs_AttnRule", "考勤规则", "TFormSimpleRule", How::Modal, 0, "Log"},
    {"ActDef", "GloRs_Statistic", "统计规则", "TFormDefine", How::Modal, 0, "Log"},
    {"ActCla", "GloRs_ClassSetting", "班次设定", "TFormClass", How::Modal, 0, "RefreshBtn"},
    {"ActHol", "GloRs_HolidaySetting", "节日设定", "TFormHoliday", How::Modal, 0, "Log"},
    {"ActUpd", "GloRs_DisplaySetting", "显示设定", "TFormUpdate", How::Modal, 0, "UpdateBtn"},
    {"PasUpdate", "GloRs_PasswordModify", "密码修改", "TFormPasUpdate", How::Modal, 0, "Key"},
    {"ActDep", "GloRs_DeptSetting", "部门设定", "TFormDept", How::Tab, 0, "CopyBtn"},
    {"ActHRS", "GloRs_DictSetting", "基础设定", "TFormTable", How::Tab, 0, "Log"},
    {"ActEmp", "GloRs_PersonnelEntry", "人事档案", "TFormEmployee", How::Tab, 0, "User"},
    {"ActDevDJ", "GloRs_MachineManage", "设备管理", "TFMacManage", How::Tab, 12, "PrintBtn"},
    {"ActiBK", "GloRs_PunchEditting", "人工补卡", "TFormBK", How::Tab, 0, "UpdateBtn"},
    {"ActiGX", "GloRs_WeekendEnrol", "公休登记", "TFormGX", How::Tab, 0, "Log"},
    {"ActiPB", "GloRs_ArrangeShiftEnrol", "排班登记", "TFormPB", How::Tab, 0, "RefreshBtn"},
    {"ActQJ", "GloRs_LeaveEnrol", "请假登记", "TFormQJ", How::Tab, 0, "ExportBtn"},
    {"ActSjfx", "GloRs_DataAnalyse", "数据分析", "TFormSjfx", How::Modal, 0, "Run"},
    {"ActOrg", "GloRs_ClockRecord", "原始数据", "TFormOrgData", How::Tab, 0, "FindBtn"},
    {"ActDayUpd", "GloRs_DailyReportEditting", "日报编辑", "TFormDayRepUpdate", How::Tab, 0, "UpdateBtn"},
    {"ActDay", "GloRs_DailyReport", "考勤日报", "TFormDayRep", How::Tab, 0, "Log"},
    {"ActMon", "GloRs_MonthReport", "考勤月报", "TFormMonRep", How::Tab, 0, "Log"},
    {"SecBtn", "GloRs_PrevilegeManage", "权限管理", "TFormSecurity", How::Tab, 22, "Key"},
    {"ActSup", "GloRs_DataManage", "数据维护", "TFormDbOperation", How::Modal, 23, "SaveBtn"},
    {"actConfig", "GloRs_SysConfig", "系统配置", "TFSysConfig", How::Modal, 0, "FindBtn"},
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

// Label name, action, design rectangle on a 900 x 520 area.
struct NavDef {
    const char* label;
    const char* action;
    // x, y, width and height on the design area; the constructor stores y as top and x as left.
    QRect rect;
};
// paintEvent refers to these entries by index to draw its flow groups, so their order matters.
const NavDef kNav[] = {
    {"lblDevice", "ActDevDJ", {40, 80, 128, 44}},
    {"lblEmpl", "ActEmp", {40, 200, 128, 44}},
    {"lblDept", "ActDep", {40, 320, 128, 44}},
    {"lblRule", "ActRul", {250, 40, 128, 44}},
    {"lblClass", "ActCla", {250, 125, 128, 44}},
    {"lblPb", "ActiPB", {250, 210, 128, 44}},
    {"lblQJ", "ActQJ", {250, 295, 128, 44}},
    {"lblPunchEditting", "ActiBK", {250, 380, 128, 44}},
    {"lblSjfx", "ActSjfx", {460, 210, 128, 44}},
    {"lblOrgData", "ActOrg", {670, 110, 128, 44}},
    {"lblDailyReport", "ActDay", {670, 210, 128, 44}},
    {"lblMonthReport", "ActMon", {670, 310, 128, 44}},
};
// Initial m_area, so the first relayout scales from 900 x 520 to the real size.
const QSize kDesignArea(900, 520);

QSize screenSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // 1024 x 768 when there is no primary screen.
    return s ? s->size() : QSize(1024, 768);
}

} // namespace

// ---------------------------------------------------------------- NavigationPanel

NavigationPanel::NavigationPanel(TFMain* main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_area(kDesignArea)
    , m_screenAtCreation(screenSize())
{
    setObjectName(QStringLiteral("Image1"));
    const data::Configuration& cfg = ui::factory().configuration();
    m_topInc = cfg.TopInc;
    m_leftInc = cfg.LeftInc;
    // A screen size differing from the stored one sets the vertical offset to 10 on an 800-wide
    // screen and to -20 otherwise, and records the new size in the in-memory configuration without
    // saving it.
    if (QSize(cfg.ScreenWidth, cfg.ScreenHeight) != m_screenAtCreation) {
        m_topInc = m_screenAtCreation.width() == 800 ? 10 : -20;
        ui::factory().configuration().ScreenWidth = m_screenAtCreation.width();
        ui::factory().configuration().ScreenHeight = m_screenAtCreation.height();
    }
    for (const NavDef& d : kNav) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(d.label));
        l->setAlignment(Qt::AlignCenter);
        l->setCursor(Qt::PointingHandCursor);
        // Read back by eventFilter to find the action a click triggers.
        l->setProperty("navAction", QString::fromLatin1(d.action));
        l->setStyleSheet(QStringLiteral(
            "QLabel{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #ffffff,stop:1 #e4eefa);"
            "border:1px solid #7fa6d6;border-radius:8px;color:#17406f;font-size:14px;font-weight:bold;}"
            "QLabel:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #fffbe9,stop:1 #ffe7a8);"
            "border-color:#d69a2d;color:#6a4200;}"));
        l->installEventFilter(this);
        // Arguments follow LabelRecord's order, top before left. m_created is kept unchanged so a
        // screen change can return to it.
        const LabelRecord r{l->objectName(), d.rect.top(), d.rect.left(), d.rect.width(), d.rect.height()};
        m_current << r;
        m_created << r;
    }
    // The four arrows at the bottom left nudge the labels.
    const char* arrows[4][2] = {{"Image2", "◀"}, {"Image3", "▶"}, {"Image4", "▲"}, {"Image5", "▼"}};
    // The arrows have no records; place() sets their position apart from the offsets.
    for (int i = 0; i < 4; ++i) {
        auto* a = new QLabel(QString::fromUtf8(arrows[i][1]), this);
        a->setObjectName(QString::fromLatin1(arrows[i][0]));
        a->setAlignment(Qt::AlignCenter);
        a->setFixedSize(18, 18);
        a->setCursor(Qt::PointingHandCursor);
        a->setStyleSheet(QStringLiteral("QLabel{color:#6b85a6;font-size:10px;} QLabel:hover{color:#17406f;}"));
        a->installEventFilter(this);
    }
    place();
}

const QStringList& NavigationPanel::labelNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const NavDef& d : kNav)
            n << QString::fromLatin1(d.label);
        return n;
    }();
    return names;
}

// Answers the first QLabel descendant whose upper-cased name matches, arrows included, or null.
QLabel* NavigationPanel::label(const QString& name) const
{
    // Labels are looked up by their upper-cased name.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->objectName().toUpper() == name.toUpper())
            return l;
    return nullptr;
}

void NavigationPanel::place()
{
    // Stored position plus the offsets; a missing label is skipped.
    for (const LabelRecord& r : m_current)
        if (QLabel* l = label(r.name))
            l->setGeometry(r.left + m_leftInc, r.top + m_topInc, r.width, r.height);
    const char* arrows[4] = {"Image2", "Image3", "Image4", "Image5"};
    // x = 6, 26, 46, 66 and 24 pixels above the bottom, recomputed from the current height.
    for (int i = 0; i < 4; ++i)
        if (auto* a = findChild<QLabel*>(QString::fromLatin1(arrows[i])))
            a->move(6 + i * 20, height() - 24);
    update();
}

void NavigationPanel::capture()
{
    // Reads the placed geometry back minus the offsets, so m_current holds what the labels
    // actually took.
    for (LabelRecord& r : m_current)
        if (QLabel* l = label(r.name)) {
            r.left = l->x() - m_leftInc;
            r.top = l->y() - m_topInc;
            r.width = l->width();
            r.height = l->height();
        }
}

void NavigationPanel::relayout()
{
    const QSize area = size();
    // Nothing changes for an empty size, so the scale factors are never zero.
    if (area.isEmpty())
        return;
    if (screenSize() == m_screenAtCreation) {
        // Ratio of the new size to the last one. Example: 520 to 780 high gives sy = 1.5, turning
        // lblEmpl's top of 200 into 300 and its height of 44 into 66.
        const double sx = double(area.width()) / qMax(1, m_area.width());
        const double sy = double(area.height()) / qMax(1, m_area.height());
        for (LabelRecord& r : m_current) {
            r.left = int(std::lround(r.left * sx));
            r.width = int(std::lround(r.width * sx));
            r.top = int(std::lround(r.top * sy));
            r.height = int(std::lround(r.height * sy));
        }
        place();
        capture();
    } else {
        // On a new primary screen the design layout returns with zero offsets, and the new size is
        // saved with offsets 0, 0.
        m_current = m_created;
        m_screenAtCreation = screenSize();
        m_topInc = 0;
        m_leftInc = 0;
        place();
        capture();
        ui::factory().configuration().ScreenWidth = m_screenAtCreation.width();
        ui::factory().configuration().ScreenHeight = m_screenAtCreation.height();
        ui::factory().config().SaveScreenLayout(m_screenAtCreation.width(), m_screenAtCreation.height(), 0, 0);
    }
    // The next resize scales from this size.
    m_area = area;
}

void NavigationPanel::nudge(int dLeft, int dTop)
{
    // Each call shifts every label and saves the accumulated offsets with the current screen size.
    m_leftInc += dLeft;
    m_topInc += dTop;
    place();
    data::Configuration& cfg = ui::factory().configuration();
    cfg.TopInc = m_topInc;
    cfg.LeftInc = m_leftInc;
    ui::factory().config().SaveScreenLayout(m_screenAtCreation.width(), m_screenAtCreation.height(), m_topInc, m_leftInc);
}

void NavigationPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every resize passes through relayout.
    relayout();
}

bool NavigationPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse release on a watched label is consumed, even without a matching action.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* l = qobject_cast<QLabel*>(watched);
        if (!l)
            return false;
        const QString n = l->objectName();
        // Arrow names map to one-pixel moves left, right, up and down; up is -1 because y grows
        // downward.
        if (n == QLatin1String("Image2"))
            nudge(-1, 0);
        else if (n == QLatin1String("Image3"))
            nudge(1, 0);
        else if (n == QLatin1String("Image4"))
            nudge(0, -1);
        else if (n == QLatin1String("Image5"))
            nudge(0, 1);
        else if (QAction* a = m_main->action(l->property("navAction").toString()))
            a->trigger();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NavigationPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(0xf4, 0xf8, 0xfd));
    bg.setColorAt(1, QColor(0xdc, 0xe8, 0xf6));
    p.fillRect(rect(), bg);
    // A faint clock face as the picture's watermark.
    const QPointF c(width() * 0.86, height() * 0.80);
    const qreal rr = qMin(width(), height()) * 0.22;
    p.setPen(QPen(QColor(0x2f, 0x6f, 0xc0, 26), rr * 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rr, rr);
    for (int i = 0; i < 12; ++i) {
        // 30-degree steps starting at twelve o'clock and turning clockwise, with ticks from 78% to
        // 90% of the radius.
        const qreal a = i * M_PI / 6;
        p.drawLine(c + QPointF(std::sin(a), -std::cos(a)) * rr * 0.78, c + QPointF(std::sin(a), -std::cos(a)) * rr * 0.9);
    }
    p.drawLine(c, c + QPointF(0, -rr * 0.6));
    p.drawLine(c, c + QPointF(rr * 0.45, rr * 0.15));

    // Flow lines: devices and personnel -> attendance -> analysis -> reports.
    const QVector<QVector<int>> groups = {{0, 1, 2}, {3, 4, 5, 6, 7}, {8}, {9, 10, 11}};
    QPen line(QColor(0x6b, 0x93, 0xc9), 2);
    p.setPen(line);
    p.setBrush(QColor(0x6b, 0x93, 0xc9));
    auto geo = [this](int i) -> QRect {
        QLabel* l = label(QString::fromLatin1(kNav[i].label));
        return l ? l->geometry() : QRect();
    };
    for (int g = 0; g + 1 < groups.size(); ++g) {
        int right = 0, left = INT_MAX;
        for (int i : groups[g])
            right = qMax(right, geo(i).right());
        for (int i : groups[g + 1])
            left = qMin(left, geo(i).left());
        // Midway between one group's rightmost edge and the next group's leftmost; with the design
        // layout, 167 and 250 give x = 208.
        const int bus = (right + left) / 2;
        int top = INT_MAX, bottom = 0;
        for (int i : groups[g]) {
            const int y = geo(i).center().y();
            p.drawLine(QPoint(geo(i).right() + 2, y), QPoint(bus, y));
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
        for (int i : groups[g + 1]) {
            const int y = geo(i).center().y();
            // The line stops 6 pixels short, and the triangle from 2 to 10 pixels short covers the
            // gap.
            p.drawLine(QPoint(bus, y), QPoint(geo(i).left() - 6, y));
            QPolygon head;
            head << QPoint(geo(i).left() - 2, y) << QPoint(geo(i).left() - 10, y - 5) << QPoint(geo(i).left() - 10, y + 5);
            p.drawPolygon(head);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
        // The bus spans from the highest to the lowest centre line of both groups.
        p.drawLine(QPoint(bus, top), QPoint(bus, bottom));
    }
}

// ---------------------------------------------------------------- TFMain

TFMain::TFMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FMain"));
    // Classes listed here are shown at their own size by ShowModalByClassName, and every other
    // class is maximized; the match ignores case.
    m_normalSize = {QStringLiteral("TFSysConfig"),      QStringLiteral("TFormDept"),      QStringLiteral("TFormSimpleRule"),
                    QStringLiteral("TFormDevice"),      QStringLiteral("TFormSjfx"),      QStringLiteral("TFormCompany"),
                    QStringLiteral("TFormHoliday"),     QStringLiteral("TFormPeriod"),    QStringLiteral("TFormDefine"),
                    QStringLiteral("TFormDbOperation"), QStringLiteral("TFormDayRepUpdate"), QStringLiteral("TFMacManage"),
                    QStringLiteral("TFormUpdate"),      QStringLiteral("TFormPasUpdate"), QStringLiteral("TFormClass")};
    // Must come before buildGroupBar and buildMenus, which look actions up by name.
    buildActions();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Creates m_groupFrame, which the row takes right after.
    buildGroupBar(central);
    row->addWidget(m_groupFrame);
    m_stack = new QStackedWidget(central);
    // The navigation panel is the stack's first page and the MDI area its second; updatePages
    // picks between them.
    m_nav = new NavigationPanel(this, m_stack);
    m_mdi = new QMdiArea(m_stack);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    // Tabbed view shows each sub-window as a closable, movable tab; the tab bar it creates is what
    // pageControl() finds.
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setTabsClosable(true);
    m_mdi->setTabsMovable(true);
    m_mdi->setDocumentMode(true);
    m_stack->addWidget(m_nav);
    m_stack->addWidget(m_mdi);
    row->addWidget(m_stack, 1);
    setCentralWidget(central);
    // Every activation change, including activating none, re-runs updatePages.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { updatePages(); });

    // Runs after m_nav and m_groupFrame exist, because the ckMap toggle handler uses both.
    buildMenus();

    auto* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    const ui::LoginContext& ctx = ui::loginContext();
    auto* op = new QLabel(data::gloRs(QStringLiteral("Operator")) + QStringLiteral(":") + ctx.UserName, sb);
    // The period label adds " (begin ~ end)" in ISO dates only when the period's begin date is
    // valid.
    auto* per = new QLabel(data::gloRs(QStringLiteral("AttnPeriod")) + QStringLiteral(":") + ctx.PeriodMonth
                               + (ctx.PeriodBegin.isValid()
                                      ? QStringLiteral("  (%1 ~ %2)").arg(ctx.PeriodBegin.toString(Qt::ISODate),
                                                                          ctx.periodEnd().toString(Qt::ISODate))
                                      : QString()),
                           sb);
    // The date is read once at construction and not refreshed.
    auto* today = new QLabel(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), sb);
    sb->addWidget(op);
    sb->addWidget(per, 1);
    sb->addPermanentWidget(today);

    // The database version check; the upgrade runs silently.
    try {
        data::Connection& c = ui::factory().connection();
        // When the version check fails, the upgrade runs with default options and without any
        // message.
        if (!data::CheckDatabaseVersion(c))
            data::RunUpgrade(c);
    } catch (const data::DbError&) {
        // The login has just read the database; a failing upgrade is retried
        // on the next start and reported by the upgrade action.
    }

    // Runs once every action, menu and child widget has been created.
    ui::ApplyTexts(this);
    const auto rm = data::resources();
    setWindowTitle(ui::mainWindowCaption(rm->TextByName(QStringLiteral("FMain")), ui::FileVersionText(),
                                         ui::factory().configuration().CustomVersion));
    resize(1180, 760);
    // Registers this window as the factory's host, then calls mainWindowCreated only when such a
    // callback is set.
    ui::factory().setHost(this);
    if (ui::factory().mainWindowCreated)
        ui::factory().mainWindowCreated(this);
}

TFMain::~TFMain()
{
    // The sub-windows die after this destructor; their signals must not
    // reach a half-destroyed window.
    m_closing = true;
    // Disconnecting the MDI area's signals keeps subWindowActivated from reaching updatePages
    // during teardown; m_closing also makes updatePages return at once.
    m_mdi->disconnect(this);
    // Clears the factory's host only if it still points to this window, then calls
    // mainWindowClosed when set; without a factory instance both are skipped.
    if (ui::TFactoryEx* f = ui::TFactoryEx::instance()) {
        if (f->host() == this)
            f->setHost(nullptr);
        if (f->mainWindowClosed)
            f->mainWindowClosed();
    }
}

QAction* TFMain::addAction(const char* name, const char* key, const QString& builtIn)
{
    // The built-in caption stays when the resource text for the key is empty.
    auto* a = new QAction(builtIn, this);
    a->setObjectName(QString::fromLatin1(name));
    const QString t = data::resources()->text(QString::fromLatin1(key));
    if (!t.isEmpty())
        a->setText(t);
    m_actions.insert(QString::fromLatin1(name).toUpper(), a);
    return a;
}

QAction* TFMain::action(const QString& name) const
{
    // Upper-cases the name first, so "actemp" finds ActEmp.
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
        const int gate = d.gateGroup;
        // The handler captures copies of the class name, the kind and the gate, so it does not
        // depend on the table entry.
        connect(a, &QAction::triggered, this, [this, cls, how, gate] {
            // A non-zero gate checks the operator's rights for that group on every trigger (12 for
            // ActDevDJ, 22 for SecBtn, 23 for ActSup); without the opening right the trigger is
            // silently ignored.
            if (gate > 0 && !data::rightsFlags(ui::loginContext().UserRights, gate).opens())
                return;
            switch (how) {
            case How::Tab: OpenChildWindow(cls); break;
            case How::Modal: ShowModalByClassName(cls); break;
            case How::Upgrade: runUpgrade(); break;
            case How::Exit: close(); break;
            case How::None: break;
            }
        });
    }
}

void TFMain::buildMenus()
{
    const auto rm = data::resources();
    // Captions come from the resource text by name, falling back to the built-in caption. A null
    // parent adds the menu to the menu bar, and each menu is named after its name plus "Menu".
    auto menu = [&](QMenu* parent, const char* name, const QString& builtIn) {
        const QString t = rm->TextByName(QString::fromLatin1(name));
        QMenu* m = parent ? parent->addMenu(t.isEmpty() ? builtIn : t) : menuBar()->addMenu(t.isEmpty() ? builtIn : t);
        m->setObjectName(QString::fromLatin1(name) + QStringLiteral("Menu"));
        return m;
    };
    auto add = [this](QMenu* m, const char* name) { m->addAction(action(QString::fromLatin1(name))); };

    QMenu* base = menu(nullptr, "actBase", QStringLiteral("基础设置"));
    add(base, "ActCom");
    add(base, "ActPer");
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
    // Hiding the action also removes it from the menu, though action() can still trigger it.
    action(QStringLiteral("ActDayUpd"))->setVisible(false);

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
    // The toolbar shows these seven actions in this order.
    for (const char* n : {"ActEmp", "ActDevDJ", "ActiPB", "ActQJ", "ActSjfx", "ActDay", "ActMon"})
        tb->addAction(action(QString::fromLatin1(n)));
    tb->addSeparator();
    m_ckMap = new QCheckBox(rm->TextByName(QStringLiteral("ckMap")), tb);
    m_ckMap->setObjectName(QStringLiteral("ckMap"));
    // Starts checked, matching the group bar's initial visibility.
    m_ckMap->setChecked(true);
    tb->addWidget(m_ckMap);
    // The expanding spacer pushes the exit action to the toolbar's right end.
    auto* spacer = new QWidget(tb);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tb->addWidget(spacer);
    tb->addAction(action(QStringLiteral("actSysExit")));
    // Gives the exit button its own object name so it can be found by name.
    if (auto* exitButton = qobject_cast<QToolButton*>(tb->widgetForAction(action(QStringLiteral("actSysExit")))))
        exitButton->setObjectName(QStringLiteral("btnSysExit"));
    // Shows or hides the group bar, then reflows the navigation labels; the panel's resize event
    // calls relayout again once its size has changed.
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
    // Each group becomes one toolbox page with one button per action, titled by the resource text
    // of its key.
    struct Group { const char* name; const char* key; QStringList actions; };
    const Group groups[] = {
        {"actPerson", "GloRs_PersonnelManage", {QStringLiteral("ActDep"), QStringLiteral("ActEmp")}},
        {"actAttend", "GloRs_AttnManage",
         {QStringLiteral("ActCla"), QStringLiteral("ActRul"), QStringLiteral("ActiPB"), QStringLiteral("ActQJ"),
          QStringLiteral("ActiBK"), QStringLiteral("ActiGX")}},
        {"actDevice", "GloRs_MachineManage", {QStringLiteral("ActDevDJ")}},
        {"actSjfx", "GloRs_DataAnalyse", {QStringLiteral("ActSjfx")}},
        {"actReport", "GloRs_ReportMange", {QStringLiteral("ActOrg"), QStringLiteral("ActDay"), QStringLiteral("ActMon")}},
        {"actSys", "GloRs_SysManage", {QStringLiteral("ActSup"), QStringLiteral("actSysUpdate")}},
    };
    for (const Group& g : groups) {
        auto* page = new QWidget(m_groupBar);
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(2, 2, 2, 2);
        pl->setSpacing(1);
        for (const QString& an : g.actions) {
            auto* b = new QToolButton(page);
            // The default action supplies the button's text, icon and enabled state, and a click
            // triggers the action with its rights gate.
            b->setDefaultAction(action(an));
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setAutoRaise(true);
            b->setIconSize(QSize(20, 20));
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            pl->addWidget(b);
        }
        // The stretch keeps the buttons at the top of the page.
        pl->addStretch(1);
        m_groupBar->addItem(page, data::resources()->text(QString::fromLatin1(g.key)));
    }
    // Opens the second page, attendance, at start.
    m_groupBar->setCurrentIndex(1);
}

QWidget* TFMain::groupBar() const
{
    return m_groupFrame;
}

QTabBar* TFMain::pageControl() const
{
    // The tab bar QMdiArea keeps in tabbed view; callers check for null.
    return m_mdi->findChild<QTabBar*>();
}

QList<QWidget*> TFMain::childWindows() const
{
    QList<QWidget*> list;
    // Sub-windows without a widget are skipped.
    for (QMdiSubWindow* s : m_mdi->subWindowList())
        if (s->widget())
            list << s->widget();
    return list;
}

QString TFMain::windowClassOf(QWidget* w) const
{
    // Empty for null and for widgets that OpenChildWindow did not tag.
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
    // Returns at once while closing, so teardown signals do not switch pages.
    if (m_closing)
        return;
    const bool any = !m_mdi->subWindowList().isEmpty();
    // The MDI area is shown as soon as one sub-window exists, and the navigation panel otherwise.
    m_stack->setCurrentWidget(any ? static_cast<QWidget*>(m_mdi) : static_cast<QWidget*>(m_nav));
    // On each call the tab bar is renamed pCtrl, hidden while there are no tabs, and its tabs are
    // sized to their text.
    if (QTabBar* tabs = pageControl()) {
        tabs->setObjectName(QStringLiteral("pCtrl"));
        tabs->setVisible(any);
        tabs->setExpanding(false);
    }
}

void TFMain::OpenChildWindow(const QString& className)
{
    // With MultiSheet at 0, every tab request opens a modal dialog instead.
    if (ui::factory().configuration().MultiSheet == 0) {
        ShowModalByClassName(className);
        return;
    }
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        // An exact, case-sensitive compare with the tag set below; a matching tab is restored,
        // activated and focused instead of opening a second copy.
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
    // Created without a parent and given the operator's rights; a null result ends quietly.
    QWidget* w = ui::createWindowByClassName(className, nullptr, ui::loginContext().UserRights);
    if (!w)
        return;
    w->setProperty(kClassProperty, className);
    // Qt::Widget strips the window flags so the widget embeds in the sub-window instead of being
    // its own top-level window.
    w->setWindowFlags(Qt::Widget);
    QMdiSubWindow* sub = m_mdi->addSubWindow(w);
    // Closing the tab deletes the sub-window, and its destroyed signal then re-runs updatePages,
    // which falls back to the navigation panel after the last one.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(w->windowTitle());
    sub->setWindowIcon(ui::frameIcon(QStringLiteral("Log"), 16));
    // A dialog that finishes inside a tab, by accept or reject, closes its tab.
    if (auto* dlg = qobject_cast<QDialog*>(w))
        connect(dlg, &QDialog::finished, sub, &QMdiSubWindow::close);
    connect(sub, &QObject::destroyed, this, [this] { updatePages(); });
    // Called before maximizing so the MDI page is current, and again once the new sub-window is
    // active.
    updatePages();
    sub->showMaximized();
    m_mdi->setActiveSubWindow(sub);
    updatePages();
}

void TFMain::ShowModalByClassName(const QString& className)
{
    const ui::WindowClass* wc = ui::WindowRegistry::find(className);
    // An unknown class, or one not allowed by the operator's rights, returns without a message.
    if (!wc || !ui::windowAllowed(*wc, ui::loginContext().UserRights))
        return;
    QWidget* w = wc->create(this);
    if (!w)
        return;
    auto* dlg = qobject_cast<QDialog*>(w);
    // A widget that is not a dialog is wrapped in a margin-free QDialog and lends it its title;
    // deleting the dialog later also deletes the widget as its child.
    if (!dlg) {
        dlg = new QDialog(this);
        auto* l = new QVBoxLayout(dlg);
        l->setContentsMargins(0, 0, 0, 0);
        w->setParent(dlg);
        l->addWidget(w);
        dlg->setWindowTitle(w->windowTitle());
    }
    dlg->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Records the registry's class name and whether the window opened maximized.
    m_lastModal = wc->className;
    m_lastModalMax = !isNormalSize(className);
    if (m_lastModalMax) {
        dlg->setWindowState(Qt::WindowMaximized);
    } else {
        // The size the window chose for itself, never smaller than its layout needs.
        dlg->resize(dlg->size().expandedTo(dlg->sizeHint()));
        // Centres on the main window's frame. Example: frame centre (640, 400) and a 400 x 300
        // dialog give a top-left of (440, 250).
        dlg->move(frameGeometry().center() - QPoint(dlg->width() / 2, dlg->height() / 2));
    }
    // exec blocks until the dialog closes, and the dialog is deleted right after.
    dlg->exec();
    delete dlg;
}

void TFMain::CloseChildTab(const QString& caption)
{
    // Every sub-window whose title equals the caption exactly is closed, not only the first.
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

void TFMain::runUpgrade()
{
    try {
        data::UpgradeOptions options;
        const data::AppConfig cfg = ui::factory().config();
        // The callback holds a copy of the configuration and saves each version string the upgrade
        // reports writing.
        options.versionWritten = [cfg](const std::string& v) { cfg.saveSysUpdatedVer(QString::fromStdString(v)); };
        data::RunUpgrade(ui::factory().connection(), options);
        // Reached only without a DbError; a DbError gives the failure message with the error text
        // on a second line.
        ui::ShowInfo(data::joinTexts(data::gloRs(QStringLiteral("SysUpdate")), data::gloRs(QStringLiteral("Success"))), this);
    } catch (const data::DbError& e) {
        ui::ShowInfo(data::joinTexts(data::gloRs(QStringLiteral("SysUpdate")), data::gloRs(QStringLiteral("Failure")))
                         + QStringLiteral("\n") + QString::fromUtf8(e.what()),
                     this);
    }
}

void TFMain::closeEvent(QCloseEvent* event)
{
    // Refusing the exit confirmation ignores the event, so the window stays open.
    if (!ui::AskYesNo(data::gloRs(QStringLiteral("SysExitAwoke")), QStringLiteral("YES"), this)) {
        event->ignore();
        return;
    }
    // The backup question is asked whenever exit is confirmed. The backup runs only on a yes, with
    // DbKind "1" and a backupOnExit callback set.
    if (ui::AskYesNo(data::gloRs(QStringLiteral("DBBackUp")), QStringLiteral("YES"), this)
        && ui::loginContext().DbKind == QLatin1String("1") && ui::factory().backupOnExit) {
        ui::factory().backupOnExit(this);
    }
    // Set before the sub-windows close, so their destroyed signals make updatePages return instead
    // of switching pages.
    m_closing = true;
    m_mdi->closeAllSubWindows();
    event->accept();
}

} // namespace horalog::app
