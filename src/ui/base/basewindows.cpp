/*
 * Implements the window bases: TSenBasic and TFBaseForm each keep a rights group that drives
 * rights application and write checks, and TFormBase and TFSupportBase build on TSenBasic. Most
 * getters read the login context afresh, and database work goes through stored statements created
 * lazily on the factory's connection. A derived window builds its widgets and then calls
 * finishSetup, which applies texts, then rights, then the saved layout. TFormBase builds the
 * standard frame and a pop-up menu whose entries forward to the button frame's actions and follow
 * their enabled state.
 */
#include "ui/base/basewindows.h"

#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/buttonframes.h"
#include "ui/base/gridview.h"
#include "ui/base/statusbarex.h"
#include "ui/base/windowregistry.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

// A window hosted as a tab page has a QMdiSubWindow as its direct parent; any other parent, or
// none, gives null.
QMdiSubWindow* hostingSubWindow(QWidget* w)
{
    return qobject_cast<QMdiSubWindow*>(w->parentWidget());
}

} // namespace

QString operatorPanelText(const QString& userName)
{
    // A user name "U1" gives the Operator text followed by ":U1", with no space.
    return texts::gloRs(QStringLiteral("Operator")) + QStringLiteral(":") + userName;
}

// ---- TSenBasic

TSenBasic::TSenBasic(const QString& name, int rightsGroup, QWidget* parent)
    : QDialog(parent)
    , m_rightsGroup(rightsGroup)
{
    setObjectName(name);
    // With WA_DeleteOnClose off, closing only hides the dialog and the object survives it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TSenBasic::~TSenBasic() = default;

QString TSenBasic::appFolder() const
{
    return loginContext().AppFolder;
}
QString TSenBasic::userName() const
{
    return loginContext().UserName;
}
QString TSenBasic::language() const
{
    return loginContext().Language;
}
QString TSenBasic::dbKind() const
{
    return loginContext().DbKind;
}
QString TSenBasic::userRights() const
{
    return loginContext().UserRights;
}
QString TSenBasic::periodMonth() const
{
    return loginContext().PeriodMonth();
}
QDate TSenBasic::periodBegin() const
{
    return loginContext().PeriodBegin();
}
QDate TSenBasic::periodEndBound() const
{
    return loginContext().PeriodEndBound();
}

QString TSenBasic::message(const QString& section, const QString& key) const
{
    // Without a factory instance the message is empty and factory() is not called.
    return TFactoryEx::instance() ? factory().config().basicMessage(section, key) : QString();
}

data::Connection& TSenBasic::connection() const
{
    return factory().connection();
}

data::StoredStatements& TSenBasic::statements()
{
    // Created on first use and then reused for the window's lifetime; the connection is fetched
    // only at that first call.
    if (!m_statements)
        m_statements = std::make_unique<data::StoredStatements>(connection());
    return *m_statements;
}

access::RightsFlags TSenBasic::rights() const
{
    // Read from the login context on each call, so a change of the user's rights string is seen at
    // once.
    return access::rightsFlags(userRights(), m_rightsGroup);
}

bool TSenBasic::mayWrite(access::Right right) const
{
    // A group of 0 or below means no rights check, so every write is allowed.
    return m_rightsGroup <= 0 || rights().has(right);
}

void TSenBasic::applyRights()
{
    if (m_rightsGroup > 0)
        ApplyRights(this, access::rightsGroup(userRights(), m_rightsGroup));
}

bool TSenBasic::saveLayout(const QString& fileName) const
{
    return SaveLayout(fileName, this);
}

void TSenBasic::loadLayout(const QString& fileName)
{
    LoadLayout(fileName, this);
}

QString TSenBasic::layoutFile() const
{
    // The file name is appended without a separator, so appFolder must end with one, as
    // picturesFolder also assumes.
    return appFolder() + QString::fromLatin1(settings::kGridIni);
}

void TSenBasic::setLeaveColumnTitles(QTableView* grid)
{
    if (!grid || !grid->model())
        return;
    QHash<QString, QString> names;
    auto rows = statements().open(data::Stmt::BaseCodesOfFamily, {data::text("LEAV")});
    const int id = rows->requireColumn("BASEID");
    const int name = rows->requireColumn(language() == QLatin1String("CHS") ? "BASCHS" : "BASENG");
    // Codes are trimmed and upper-cased so the lookup below ignores padding and case.
    while (rows->next())
        names.insert(
            QString::fromStdString(rows->text(id)).trimmed().toUpper(), QString::fromStdString(rows->text(name)));
    QAbstractItemModel* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString field = m->headerData(c, Qt::Horizontal, kFieldNameRole).toString();
        // Only the last two characters count: field "QTY07" looks up "LV07", matching a BASEID "
        // lv07 "; fields shorter than two characters are skipped and unmatched columns keep their
        // titles.
        if (field.size() < 2)
            continue;
        const auto it = names.constFind(QStringLiteral("LV") + field.right(2).toUpper());
        if (it != names.constEnd())
            m->setHeaderData(c, Qt::Horizontal, it.value(), Qt::DisplayRole);
    }
}

bool TSenBasic::showModalByName(const QString& className)
{
    return showModalWindow(className, this, userRights());
}

void TSenBasic::closeWindow()
{
    // When hosted, the sub-window is closed so the tab page goes away with it; otherwise the
    // dialog ends as rejected.
    if (QMdiSubWindow* sub = hostingSubWindow(this)) {
        sub->close();
        return;
    }
    reject();
}

void TSenBasic::finishSetup()
{
    ApplyTexts(this);
    applyRights();
    // layoutFile is virtual; when finishSetup runs from a derived constructor, the override of the
    // class being constructed is the one used.
    loadLayout(layoutFile());
}

// ---- TFormBase

TFormBase::TFormBase(const QString& name, int rightsGroup, QWidget* parent)
    : TSenBasic(name, rightsGroup, parent)
{
    // Button frame, then the employee panel beside the client panel, then the status bar, stacked
    // with no margins; the middle row takes all spare height.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_buttons = new TFrameBtn2(this);
    m_buttons->setObjectName(QStringLiteral("FrameBtn21"));
    outer->addWidget(m_buttons);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(4, 4, 4, 4);
    m_emplPanel = new QWidget(this);
    m_emplPanel->setObjectName(QStringLiteral("EmplPanel"));
    m_emplPanel->setFixedWidth(180);
    auto* ep = new QVBoxLayout(m_emplPanel);
    auto* sel = new QPushButton(texts::gloRs(QStringLiteral("EmployeeSelection")), m_emplPanel);
    sel->setObjectName(QStringLiteral("btnEmployeeSelection"));
    auto* selected = new QLabel(texts::gloRs(QStringLiteral("SelectedEmployee")), m_emplPanel);
    selected->setObjectName(QStringLiteral("lblSelectedEmployee"));
    ep->addWidget(sel);
    ep->addWidget(selected);
    ep->addStretch(1);
    middle->addWidget(m_emplPanel);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientPanel"));
    middle->addWidget(m_client, 1);
    outer->addLayout(middle, 1);

    // Panel widths 200, 150, 180 and 50; panel 0 holds the operator line.
    m_status = new TStatusBarEx({200, 150, 180, 50}, this);
    m_status->setPanelText(0, operatorPanelText(userName()));
    outer->addWidget(m_status);

    m_popup = new QMenu(this);
    struct Entry {
        const char* action;
        const char* key;
        const char* shortcut;
    };
    const Entry entries[] = {
        {"AddBtn", "Add", "Ctrl+N"},
        {"UpdateBtn", "Modify", "Ctrl+E"},
        {"DelBtn", "Del", "Ctrl+D"},
        {"ImportBtn", "Import", "Ctrl+I"},
        {"RefreshBtn", "Refresh", "Ctrl+R"},
        {"FindBtn", "Find", "Ctrl+F"},
        {"PrintBtn", "Print", "Ctrl+P"},
        {"ExportBtn", "Export", "Ctrl+M"},
        {"CloseBtn", "Close", "Ctrl+C"},
    };
    for (const Entry& e : entries) {
        QAction* target = m_buttons->action(QString::fromLatin1(e.action));
        auto* a = m_popup->addAction(texts::gloRs(QString::fromLatin1(e.key)));
        a->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
        // WidgetWithChildrenShortcut makes a shortcut fire only while focus is inside this window,
        // so several open windows can use the same keys.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        // A setEnabled on the frame's action, such as ApplyRights makes, emits changed, so the
        // menu entry follows it; an action missing from the frame leaves its entry disabled.
        if (target) {
            connect(a, &QAction::triggered, target, &QAction::trigger);
            connect(target, &QAction::changed, a, [a, target] { a->setEnabled(target->isEnabled()); });
        } else {
            a->setEnabled(false);
        }
    }
    auto* clear = new QAction(this);
    clear->setObjectName(QStringLiteral("actClearEmployees"));
    clear->setText(QStringLiteral("清除员工列表"));
    // The employee panel shows only its own actions on right-click, apart from the window's custom
    // menu.
    m_emplPanel->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_emplPanel->addAction(clear);

    auto* setBtn = new QAction(this);
    // Named SetBtn so that ApplyTexts and ApplyRights can find it by name.
    setBtn->setObjectName(QStringLiteral("SetBtn"));
    setBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    setBtn->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(setBtn);
    connect(setBtn, &QAction::triggered, this, [this] { saveLayout(layoutFile()); });
    connect(m_buttons->action(QStringLiteral("CloseBtn")), &QAction::triggered, this, &TSenBasic::closeWindow);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { m_popup->popup(mapToGlobal(p)); });
}

void TFormBase::showEvent(QShowEvent* event)
{
    // Hidden at each show, so a derived window that needs the panel must show it again afterwards.
    m_emplPanel->hide();
    TSenBasic::showEvent(event);
}

// ---- TFSupportBase

TFSupportBase::TFSupportBase(const QString& name, int rightsGroup, QWidget* parent)
    : TSenBasic(name, rightsGroup, parent)
{
}

QString TFSupportBase::layoutFile() const
{
    // Data maintenance windows store their layout in the login file instead of the grid file.
    return appFolder() + QString::fromLatin1(settings::kLoginIni);
}

// ---- TFBaseForm

TFBaseForm::TFBaseForm(const QString& name, int rightsGroup, QWidget* parent)
    : QDialog(parent)
    , m_rightsGroup(rightsGroup)
{
    setObjectName(name);
}

access::RightsFlags TFBaseForm::rights() const
{
    // The same reading as TSenBasic's, taken straight from the login context, since TFBaseForm
    // does not derive from TSenBasic.
    return access::rightsFlags(loginContext().UserRights, m_rightsGroup);
}

bool TFBaseForm::mayWrite(access::Right right) const
{
    return m_rightsGroup <= 0 || rights().has(right);
}

QString TFBaseForm::layoutFile() const
{
    return texts::resources()->languageFile();
}

void TFBaseForm::closeWindow()
{
    if (QMdiSubWindow* sub = hostingSubWindow(this)) {
        sub->close();
        return;
    }
    reject();
}

void TFBaseForm::finishSetup()
{
    ApplyTexts(this);
    if (m_rightsGroup > 0)
        ApplyRights(this, access::rightsGroup(loginContext().UserRights, m_rightsGroup));
    // An empty language file name skips loading here and saving in done.
    if (!layoutFile().isEmpty())
        LoadLayout(layoutFile(), this);
}

void TFBaseForm::done(int r)
{
    // Saved on accept and reject alike, so layout changes are kept however the dialog ends.
    if (!layoutFile().isEmpty())
        SaveLayout(layoutFile(), this);
    QDialog::done(r);
}

} // namespace horalog::ui
