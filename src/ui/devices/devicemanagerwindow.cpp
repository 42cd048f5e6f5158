/*
 * Implements the device manager: a tree lists one entry per DEVICE row under a root item, and four
 * pages (settings, collection, enrolment and real time) act on the ticked entries. Each entry is a
 * heap TMacRec owned by m_entries. Tree items point at it through kRecRole, and m_states holds the
 * state each one shows. Device work runs through runDeviceWork, which opens a batch connection,
 * points m_router at that job's services and runs the job under a progress form. The job reports
 * to the list only through postState and addResultLine, which queue their changes to the window's
 * thread. loadList rebuilds the list and carries over online entries whose connection is
 * unchanged.
 */
#include "ui/devices/devicemanagerwindow.h"

#include "devicejobs/devicestore.h"
#include "devices/m6/tmacoperfp.h"
#include "devices/m7/tmacopersb100.h"
#include "devices/m9/tmacoperhmattend.h"
#include "devices/machelper.h"
#include "devices/macoperfactory.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/icons.h"
#include "ui/base/messages.h"
#include "ui/devices/deviceeditwindow.h"
#include "ui/devices/devicepropertywindow.h"
#include "ui/devices/enrolmentpage.h"
#include "ui/devices/realtimepage.h"
#include "ui/logs/logwindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace horalog::ui {

using devices::TMacRec;
using EntryState = TFMacManage::EntryState;

namespace {

QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

const QString kOnlineLogType = QStringLiteral("在线检测");
const QString kUsbImportLogType = QStringLiteral("U盘导入");
// An item stores its entry's address as a quintptr under this role, so an entry must outlive its
// item; every path that frees entries clears or deletes the items first.
constexpr int kRecRole = Qt::UserRole + 1;

void registerFamilies()
{
    // The static initialiser runs the registrations once per process, however many manager windows
    // are opened.
    static const bool once = [] {
        devices::m6::RegisterFamily();
        devices::m7::RegisterFamily();
        devices::m9::RegisterFamily();
        return true;
    }();
    (void)once;
}

// The list's pictures: the root, a device online (green tick), offline
// (red cross), busy (blue dots) and failed (orange warning).
QIcon stateIcon(int image)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The image numbers are the ones updateItem's table uses. Image 1, and any number not listed,
    // gives a blank transparent icon.
    switch (image) {
    case 0: // root: a little clock face
        p.setPen(QPen(QColor(60, 90, 140), 1.5));
        p.setBrush(QColor(220, 232, 250));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9));
        break;
    case 2: // online
        p.setPen(QPen(QColor(20, 150, 40), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    case 3: // offline
        p.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case 4: // busy
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 100, 200));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(1.5 + i * 4.7, 6.5, 3.4, 3.4));
        break;
    case 5: { // failed
        QPainterPath tri;
        tri.moveTo(8, 1.5);
        tri.lineTo(15, 14.5);
        tri.lineTo(1, 14.5);
        tri.closeSubpath();
        p.setPen(QPen(QColor(170, 90, 0), 1));
        p.setBrush(QColor(250, 170, 40));
        p.drawPath(tri);
        p.setPen(QPen(Qt::black, 1.6));
        p.drawLine(QPointF(8, 6), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.5));
        break;
    }
    default:
        break;
    }
    return QIcon(pm);
}

// The device layer's progress and notices during worker-thread work.
class ReporterProgress final : public devices::IProgress {
public:
    ReporterProgress(ProgressReporter& reporter, std::function<void(const QString&)> notice)
        : m_reporter(reporter)
        , m_notice(std::move(notice))
    {
    }
    void begin(const QString& title, int maximum) override
    {
        m_reporter.setCaption(title);
        m_reporter.setMaximum(maximum);
        m_reporter.setPosition(0);
    }
    // Adds to the current position, so steps count up from the zero that begin sets.
    void step(int by) override { m_reporter.setPosition(m_reporter.position() + by); }
    // Nothing to close: the progress form belongs to runDeviceWork.
    void end() override { }
    void busy(const QString& text) override { m_reporter.setCaption(text); }
    // runDeviceWork's callback appends these under m_infoLock to m_deviceInfo, where failureReason
    // collects them.
    void information(const QString& text) override { m_notice(text); }
    bool cancelled() override { return m_reporter.cancelled(); }

private:
    ProgressReporter& m_reporter;
    std::function<void(const QString&)> m_notice;
};

TFMacManage::Prompts standardPrompts()
{
    TFMacManage::Prompts p;
    // Answers whether the operator confirmed the dialog; the text comes back through typed.
    p.confirmText = [](QWidget* parent, QString* typed) {
        bool ok = false;
        *typed = QInputDialog::getText(parent, t("AskConfirm"), t("InputOkConfirm"), QLineEdit::Normal, QString(), &ok);
        return ok;
    };
    p.openFile = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    };
    return p;
}

// Compares every connection field of the live entry with the row as makeDeviceEntry reads it.
// Location is left out, so a changed location alone does not cost an entry its link.
bool sameConnection(const TMacRec& a, const devices::DeviceRowTexts& row)
{
    const TMacRec b = devices::makeDeviceEntry(row);
    return a.MachineNumber == b.MachineNumber && a.Model == b.Model && a.KindText == b.KindText
        && a.ConnectionKind == b.ConnectionKind && a.Port == b.Port && a.Address == b.Address
        && a.BaudRate == b.BaudRate && a.Password == b.Password && a.AddressIsDomain == b.AddressIsDomain;
}

} // namespace

TFMacManage::TFMacManage(QWidget* parent)
    : TFBaseForm(QStringLiteral("FMacManage"), 12, parent)
    , m_prompts(standardPrompts())
{
    registerFamilies();
    setWindowTitle(t("MachineManage"));
    // Without a factory instance there are no main services and no router fallback.
    if (TFactoryEx* f = TFactoryEx::instance()) {
        // The login's application folder is preferred; the factory's folder is used when that one
        // is empty.
        const QString home = loginContext().AppFolder.isEmpty() ? f->appFolder() : loginContext().AppFolder;
        devicejobs::applyPortSettings(home);
        try {
            m_mainServices = std::make_unique<devicejobs::DeviceServices>(
                f->connection(), loginContext().Period, loginContext().UserName);
            m_router.setFallback(m_mainServices->context());
        } catch (const data::DbError&) {
            // The list says so when it is loaded.
        }
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlTop"));
    buildToolbar(bar);
    outer->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splMain"));
    outer->addWidget(split, 1);

    m_list = new QTreeWidget(split);
    m_list->setObjectName(QStringLiteral("VtMacList"));
    m_list->setHeaderLabels({t("MacList")});
    m_list->setToolTip(t("VtMacListHint"));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMinimumWidth(260);
    markRightsExempt(m_list);
    // Double-clicking an offline device ticks it alone and unticks every other entry, so
    // connectDevice, which takes the first ticked offline entry, connects this one. The root and
    // online devices are ignored.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const auto* rec = reinterpret_cast<TMacRec*>(item->data(0, kRecRole).value<quintptr>());
        if (!rec || !rec->IsDevice || rec->Online)
            return;
        for (int i = 0; m_root && i < m_root->childCount(); ++i)
            m_root->child(i)->setCheckState(0, m_root->child(i) == item ? Qt::Checked : Qt::Unchecked);
        connectDevice();
    });

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmMacList"));
    m_actConnect = m_menu->addAction(QString(), this, &TFMacManage::connectDevice);
    m_actConnect->setObjectName(QStringLiteral("actConnectMac"));
    m_actDisconnect = m_menu->addAction(QString(), this, &TFMacManage::disconnectDevice);
    m_actDisconnect->setObjectName(QStringLiteral("actDisconnectMac"));
    m_actModify = m_menu->addAction(QString(), this, &TFMacManage::modifyDevice);
    m_actModify->setObjectName(QStringLiteral("actModifyMacParam"));
    m_actDelete = m_menu->addAction(QString(), this, &TFMacManage::deleteDevice);
    m_actDelete->setObjectName(QStringLiteral("actDeleteMac"));
    // The menu's actions belong to the window, so that texts and rights find them.
    for (QAction* a : m_menu->actions())
        addAction(a);
    connect(m_list, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { m_menu->popup(m_list->viewport()->mapToGlobal(at)); });

    // The hidden pair that keeps the window's layout in its store.
    auto* save = new QAction(this);
    save->setObjectName(QStringLiteral("actSaveToIni"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    // The layout pair has no visible control; the shortcuts reach it because the actions are added
    // to the window.
    connect(save, &QAction::triggered, this, [this] { SaveLayout(layoutFile(), this); });
    addAction(save);
    auto* load = new QAction(this);
    load->setObjectName(QStringLiteral("actLoadFromIni"));
    load->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    connect(load, &QAction::triggered, this, [this] { LoadLayout(layoutFile(), this); });
    addAction(load);

    m_pages = new QStackedWidget(split);
    m_pages->setObjectName(QStringLiteral("pcMain"));
    m_pages->addWidget(buildSettingsPage());
    m_pages->addWidget(buildCollectPage());
    m_enroll = new TEnrollPage(*this, m_pages);
    m_pages->addWidget(m_enroll);
    m_realtime = new TRealCollectPage(m_pages);
    // The server's address and port are no data of the database.
    markRightsExempt(m_realtime);
    m_pages->addWidget(m_realtime);
    // Called by the real-time page. Sends the server address and port to the ticked online network
    // M9 entries and answers true only when the job completed and every device accepted.
    m_realtime->setServerInfoSetter([this](const QString& address, int port) {
        std::vector<TMacRec*> targets;
        for (TMacRec* rec : tickedOnlineEntries())
            if (rec->Model == QLatin1String("M9") && rec->ConnectionKind == devices::kNetwork)
                targets.push_back(rec);
        // No ticked online network M9: the guard has spoken, or there is
        // nobody to tell.
        if (targets.empty())
            return false;
        QStringList failed;
        const bool ran = runDeviceWork(t("SetDeviceServerInfo"), [&](ProgressReporter& r) {
            for (TMacRec* rec : targets) {
                if (r.cancelled())
                    break;
                // Any result other than 1 counts as a failure, and the collected log lines and
                // notices give the reason.
                if (rec->Oper->SetServerAddress(address, port) != 1)
                    failed
                        << t("MacCommandFailed").arg(rec->MachineNumber).arg(t("SetDeviceServerInfo"), failureReason());
            }
        });
        if (!failed.isEmpty())
            ShowInfo(failed.join(QLatin1Char('\n')), this);
        return ran && failed.isEmpty();
    });
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({280, 620});

    finishSetup();
    // The menu's captions are the manager's own, not the edit window's.
    m_actConnect->setText(t("ConnectMac"));
    m_actDisconnect->setText(t("DisconnectMac"));
    m_actModify->setText(t("ModifyMac"));
    m_actDelete->setText(t("DeleteMac"));
    applyGroupRights();
    m_enroll->refreshEmployees();
    loadList();
    showPage(0);
    resize(920, 600);
}

TFMacManage::~TFMacManage()
{
    freeEntries();
}

void TFMacManage::buildToolbar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    auto* group = new QButtonGroup(bar);
    group->setExclusive(true);
    // Each button's id in the group is its page index, and idClicked passes that id to showPage.
    // showPage's names table must list the same buttons in the same order.
    const struct {
        const char* name;
        const char* icon;
        int page;
    } buttons[] = {
        {"btnMacSetting", "Key", 0},
        {"btnDataCollect", "Run", 1},
        {"btnEmployeeRegister", "User", 2},
        {"btnRealCollect", "Clock", 3},
    };
    for (const auto& b : buttons) {
        auto* tb = new QToolButton(bar);
        tb->setObjectName(QString::fromLatin1(b.name));
        tb->setIcon(frameIcon(QString::fromLatin1(b.icon)));
        tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tb->setCheckable(true);
        tb->setMinimumWidth(72);
        group->addButton(tb, b.page);
        row->addWidget(tb);
        markRightsExempt(tb);
    }
    connect(group, &QButtonGroup::idClicked, this, &TFMacManage::showPage);
    row->addStretch(1);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setText(t("Close"));
    close->setIcon(frameIcon(QStringLiteral("CloseBtn")));
    close->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    close->setMinimumWidth(60);
    connect(close, &QToolButton::clicked, this, &TFMacManage::closeWindow);
    row->addWidget(close);
}

QWidget* TFMacManage::buildSettingsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tbsMacSetting"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(14);
    const struct {
        const char* button;
        const char* awoke; // the line beside it
        void (TFMacManage::*run)();
    } rows[] = {
        {"btnCheckIsOnline", nullptr, &TFMacManage::checkIsOnline},
        {"btnAddMac", "lblAddMac_Awoke", &TFMacManage::addDevice},
        {"btnPropertySetting", "lblPropertySetting_Awoke", &TFMacManage::propertySetting},
        {"btnCancelManagerPrevilege", "lblCancelManagerPrevilege_Awoke", &TFMacManage::cancelManagers},
        {"btnClearAttnData", "lblClearAttnData_Awoke", &TFMacManage::clearLogs},
        {"btnMacInitialization", "lblMacInitialization_Awoke", &TFMacManage::initializeDevice},
        {"btnBrowseLog", nullptr, &TFMacManage::browseLog},
    };
    int r = 0;
    for (const auto& row : rows) {
        auto* b = new QPushButton(page);
        b->setObjectName(QString::fromLatin1(row.button));
        b->setMinimumWidth(150);
        // The buttons and labels get no text here; they are named so that the window's texts reach
        // them by object name.
        connect(b, &QPushButton::clicked, this, row.run);
        grid->addWidget(b, r, 0);
        if (row.awoke) {
            auto* l = new QLabel(page);
            l->setObjectName(QString::fromLatin1(row.awoke));
            l->setWordWrap(true);
            grid->addWidget(l, r, 1);
        }
        ++r;
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(r, 1);
    // Looked up by object name so that applyGroupRights can enable them; the strings must match
    // the table above.
    m_btnAddMac = page->findChild<QPushButton*>(QStringLiteral("btnAddMac"));
    m_btnCancelManagers = page->findChild<QPushButton*>(QStringLiteral("btnCancelManagerPrevilege"));
    m_btnClearLogs = page->findChild<QPushButton*>(QStringLiteral("btnClearAttnData"));
    m_btnInitialize = page->findChild<QPushButton*>(QStringLiteral("btnMacInitialization"));
    return page;
}

QWidget* TFMacManage::buildCollectPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tbsDataCollect"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(10);

    // What to collect only chooses what is read: no data of the database.
    auto* options = new QWidget(page);
    options->setObjectName(QStringLiteral("pnlOptions"));
    markRightsExempt(options);
    auto* ov = new QVBoxLayout(options);
    ov->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QHBoxLayout;
    m_newData = new QRadioButton(options);
    m_newData->setObjectName(QStringLiteral("ckNewData"));
    m_newData->setChecked(true);
    m_allData = new QRadioButton(options);
    m_allData->setObjectName(QStringLiteral("ckAllData"));
    modes->addWidget(m_newData);
    modes->addWidget(m_allData);
    modes->addStretch(1);
    ov->addLayout(modes);

    m_filterPanel = new QWidget(options);
    m_filterPanel->setObjectName(QStringLiteral("pnlFilter"));
    auto* fh = new QHBoxLayout(m_filterPanel);
    fh->setContentsMargins(20, 0, 0, 0);
    m_dateFilter = new QCheckBox(m_filterPanel);
    m_dateFilter->setObjectName(QStringLiteral("ckOpenDateFilter"));
    auto* fromLabel = new QLabel(m_filterPanel);
    fromLabel->setObjectName(QStringLiteral("lblFrom"));
    m_from = new QDateEdit(QDate::currentDate(), m_filterPanel);
    m_from->setObjectName(QStringLiteral("dtFrom"));
    auto* toLabel = new QLabel(m_filterPanel);
    toLabel->setObjectName(QStringLiteral("lblTo"));
    m_to = new QDateEdit(QDate::currentDate(), m_filterPanel);
    m_to->setObjectName(QStringLiteral("dtEnd"));
    for (QDateEdit* d : {m_from, m_to}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setEnabled(false);
    }
    fh->addWidget(m_dateFilter);
    fh->addSpacing(8);
    fh->addWidget(fromLabel);
    fh->addWidget(m_from);
    fh->addWidget(toLabel);
    fh->addWidget(m_to);
    fh->addStretch(1);
    ov->addWidget(m_filterPanel);
    m_filterPanel->setVisible(false);
    // The date filter appears only with "all data". collectRequest ignores it while "new data" is
    // chosen.
    connect(m_allData, &QRadioButton::toggled, m_filterPanel, &QWidget::setVisible);
    connect(m_dateFilter, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
    });

    m_syncTime = new QCheckBox(options);
    m_syncTime->setObjectName(QStringLiteral("ckSynTime"));
    m_syncTime->setChecked(true);
    ov->addWidget(m_syncTime);
    v->addWidget(options);

    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(10);
    const struct {
        const char* name;
        void (TFMacManage::*run)();
    } rows[] = {
        {"btnDataCollect2", &TFMacManage::collect},
        {"btnImportAttnDataFromU", &TFMacManage::importFromDeviceFiles},
        {"BitBtn6", &TFMacManage::importUsbFile},
        {"btnImportAttnDataFromTxt", &TFMacManage::importTextFile},
        {"btnBrowseLog2", &TFMacManage::browseLog},
    };
    int i = 0;
    for (const auto& row : rows) {
        auto* b = new QPushButton(page);
        b->setObjectName(QString::fromLatin1(row.name));
        connect(b, &QPushButton::clicked, this, row.run);
        // Three buttons per row: the fifth (index 4) lands in row 1, column 1.
        buttons->addWidget(b, i / 3, i % 3);
        ++i;
    }
    v->addLayout(buttons);

    m_info = new QListWidget(page);
    m_info->setObjectName(QStringLiteral("lbInfo"));
    markRightsExempt(m_info);
    v->addWidget(m_info, 1);
    return page;
}

void TFMacManage::setPrompts(Prompts prompts)
{
    // An empty prompt falls back to the standard dialog, so m_prompts never holds an empty
    // function and initializeDevice can call confirmText unchecked.
    const Prompts standard = standardPrompts();
    if (!prompts.confirmText)
        prompts.confirmText = standard.confirmText;
    if (!prompts.openFile)
        prompts.openFile = standard.openFile;
    m_prompts = std::move(prompts);
}

void TFMacManage::applyGroupRights()
{
    using access::Right;
    m_btnAddMac->setEnabled(mayWrite(Right::Add));
    m_actModify->setEnabled(mayWrite(Right::Modify));
    for (QAction* a : {m_actDelete})
        a->setEnabled(mayWrite(Right::Delete));
    // The three destructive buttons follow the delete right, like the delete action.
    for (QPushButton* b : {m_btnCancelManagers, m_btnClearLogs, m_btnInitialize})
        b->setEnabled(mayWrite(Right::Delete));
    m_enroll->applyRights();
}

bool TFMacManage::mayWrite(access::Right right) const
{
    // The handlers call this again when they run, so a disabled control is not the only check.
    return TFBaseForm::mayWrite(right);
}

void TFMacManage::showPage(int page)
{
    // Any id outside the pages is ignored.
    if (page < 0 || page >= m_pages->count())
        return;
    m_pages->setCurrentIndex(page);
    // Indexed by page, in the same order as the toolbar table.
    static const char* const names[] = {"btnMacSetting", "btnDataCollect", "btnEmployeeRegister", "btnRealCollect"};
    if (auto* b = findChild<QToolButton*>(QString::fromLatin1(names[page])))
        b->setChecked(true);
}

// ---- the list

void TFMacManage::freeEntries()
{
    // Disconnects each online entry and drops its operation object. For a serial-line entry it
    // also removes the model's entry from the shared control registry; that entry is keyed by
    // model, so it goes for every device of that model. Then the tree, m_states and m_entries are
    // emptied. Null slots are entries that loadList moved into the fresh list, and they are
    // skipped.
    auto& registry = devices::MacHelper::instance().ControlRegistry;
    for (auto& rec : m_entries) {
        if (!rec)
            continue; // carried over into the reloaded list
        if (rec->Oper && rec->Online)
            rec->Oper->Disconnect();
        // A serial-line device of a family that shares one control among its
        // devices leaves the registry with it.
        if (rec->ConnectionKind == devices::kSerialLine)
            registry.remove(rec->Model);
        rec->Oper.reset();
    }
    if (m_list) {
        m_list->clear();
        m_root = nullptr;
    }
    m_states.clear();
    m_entries.clear();
}

void TFMacManage::loadList()
{
    // Entries online with the same connection as their row keep their link.
    std::vector<std::unique_ptr<TMacRec>> old;
    // Reads DEVICE and builds a fresh entry list. An old online entry is reused when its operation
    // object has the row's machine number and all its connection fields match: its link survives,
    // and only Location is refreshed. Every other row gets a new entry bound to the router's
    // context.
    old.swap(m_entries);
    std::vector<devices::DeviceRowTexts> rows;
    bool read = true;
    try {
        rows = devicejobs::listDevices(factory().connection());
    } catch (const data::DbError& e) {
        read = false;
        ShowInfo(QString::fromUtf8(e.what()), this);
    }
    std::vector<std::unique_ptr<TMacRec>> fresh;
    for (const auto& row : rows) {
        std::unique_ptr<TMacRec> rec;
        for (auto& o : old) {
            // Both the operation object's own machine number and every connection field of the row
            // must match.
            if (o && o->Online && o->Oper && o->Oper->machineNumber() == devices::makeDeviceEntry(row).MachineNumber
                && sameConnection(*o, row)) {
                // Moving the entry out leaves a null in old, which freeEntries skips.
                rec = std::move(o);
                rec->Location = devices::makeDeviceEntry(row).Location;
                break;
            }
        }
        if (!rec)
            rec = std::make_unique<TMacRec>(devices::MacOperFactory::loadEntry(row, m_router.context()));
        fresh.push_back(std::move(rec));
    }
    // A failed read leaves rows empty, so no old entry was moved and the old list goes back whole,
    // tree included.
    if (!read) {
        // The list stays as it was when DEVICE cannot be read.
        m_entries.swap(old);
        return;
    }
    // freeEntries works on m_entries, so the leftovers of the old list are swapped back in to be
    // freed (which also clears the tree) before the fresh list takes their place.
    m_entries.swap(old);
    freeEntries(); // what was not carried over
    m_entries = std::move(fresh);

    m_rootRec = devices::makeRootEntry();
    m_rootRec.Address = t("AllDevices");
    m_root = new QTreeWidgetItem(m_list);
    m_root->setText(0, m_rootRec.Address);
    m_root->setIcon(0, stateIcon(0));
    // Auto-tristate: ticking the root ticks every device, and the root's own mark follows its
    // children.
    m_root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    m_root->setCheckState(0, Qt::Unchecked);
    // The root points at the member m_rootRec, which is not in m_entries, so the tick and entry
    // lookups never reach it.
    m_root->setData(0, kRecRole, QVariant::fromValue<quintptr>(quintptr(&m_rootRec)));
    for (auto& rec : m_entries) {
        auto* item = new QTreeWidgetItem(m_root);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setData(0, kRecRole, QVariant::fromValue<quintptr>(quintptr(rec.get())));
        // Entries carried over online start ticked and shown online; all the others start offline
        // and unticked.
        item->setCheckState(0, rec->Online ? Qt::Checked : Qt::Unchecked);
        m_states.insert(rec.get(), rec->Online ? EntryState::Online : EntryState::Offline);
        updateItem(rec.get());
    }
    m_root->setExpanded(true);
}

std::vector<TMacRec*> TFMacManage::entries() const
{
    std::vector<TMacRec*> out;
    for (const auto& rec : m_entries)
        out.push_back(rec.get());
    return out;
}

TMacRec* TFMacManage::entryOf(int machineNumber) const
{
    // nullptr when no entry has the number; itemOf and m_states.value both accept that.
    for (const auto& rec : m_entries)
        if (rec->MachineNumber == machineNumber)
            return rec.get();
    return nullptr;
}

QTreeWidgetItem* TFMacManage::itemOf(const TMacRec* rec) const
{
    if (!m_root || !rec)
        return nullptr;
    for (int i = 0; i < m_root->childCount(); ++i)
        if (m_root->child(i)->data(0, kRecRole).value<quintptr>() == quintptr(rec))
            return m_root->child(i);
    return nullptr;
}

void TFMacManage::setTicked(int machineNumber, bool ticked)
{
    if (QTreeWidgetItem* item = itemOf(entryOf(machineNumber)))
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

bool TFMacManage::isTicked(int machineNumber) const
{
    QTreeWidgetItem* item = itemOf(entryOf(machineNumber));
    return item && item->checkState(0) == Qt::Checked;
}

TFMacManage::EntryState TFMacManage::entryState(int machineNumber) const
{
    // An unknown number, or an entry with no recorded state, reads as Offline.
    return m_states.value(entryOf(machineNumber), EntryState::Offline);
}

QString TFMacManage::entryText(const TMacRec& rec)
{
    // The root, and any other non-device entry, shows its Address text.
    if (!rec.IsDevice)
        return rec.Address;
    QString where;
    switch (rec.ConnectionKind) {
    case devices::kSerialLine:
        where = QStringLiteral("COM%1").arg(rec.Port);
        break;
    case devices::kNetwork:
        where = rec.Address;
        break;
    case devices::kUsb:
        where = QStringLiteral("USB");
        break;
    default:
        where = rec.KindText;
        break;
    }
    // The format gets the number, the place and the location; trimmed removes any space an empty
    // location may leave.
    return t("MacListEntry").arg(rec.MachineNumber).arg(where, rec.Location).trimmed();
}

void TFMacManage::setState(const TMacRec* rec, EntryState state)
{
    m_states.insert(rec, state);
    updateItem(rec);
}

void TFMacManage::updateItem(const TMacRec* rec)
{
    QTreeWidgetItem* item = itemOf(rec);
    if (!item)
        return;
    const EntryState state = m_states.value(rec, EntryState::Offline);
    static const struct {
        int image;
        const char* text;
    } looks[] = {{3, "MacStateOffline"}, {2, "MacStateOnline"}, {4, "MacStateBusy"}, {5, "MacStateFailed"}};
    // The table is indexed by the state's integer value in the order offline, online, busy,
    // failed; for example, a busy entry draws image 4, the blue dots.
    const auto& look = looks[int(state)];
    item->setText(0, entryText(*rec));
    item->setIcon(0, stateIcon(look.image));
    item->setToolTip(0, QStringLiteral("%1 (%2)").arg(entryText(*rec), t(look.text)));
}

void TFMacManage::postState(TMacRec* rec, EntryState state, int tick, int online)
{
    // Can be called from the worker: the change is queued to the window's thread. A negative tick
    // or online leaves that part as it is, and an entry whose item is gone by delivery time is
    // skipped.
    QMetaObject::invokeMethod(
        this,
        [this, rec, state, tick, online] {
            QTreeWidgetItem* item = itemOf(rec);
            if (!item)
                return;
            // The online flag changes before setState redraws the item.
            if (online >= 0)
                rec->Online = online != 0;
            setState(rec, state);
            if (tick >= 0)
                item->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
        },
        Qt::QueuedConnection);
}

std::vector<TMacRec*> TFMacManage::tickedEntries()
{
    std::vector<TMacRec*> out;
    for (const auto& rec : m_entries)
        if (isTicked(rec->MachineNumber) && rec->IsDevice)
            out.push_back(rec.get());
    // Callers return on an empty result; this message is the only feedback the operator gets.
    if (out.empty())
        ShowInfo(t("SelectKqjAwoke"), this);
    return out;
}

std::vector<TMacRec*> TFMacManage::tickedOnlineEntries()
{
    // Two messages are possible: nothing is ticked (from tickedEntries), or none of the ticked
    // entries is online with an operation object.
    std::vector<TMacRec*> ticked = tickedEntries();
    if (ticked.empty())
        return {};
    std::vector<TMacRec*> out;
    for (TMacRec* rec : ticked)
        if (rec->Online && rec->Oper)
            out.push_back(rec);
    if (out.empty())
        ShowInfo(texts::joinTexts(t("KqjNotOnline"), t("CheckIsOnline")), this);
    return out;
}

TMacRec* TFMacManage::firstTicked(const std::function<bool(const TMacRec&)>& qualifies)
{
    for (const auto& rec : m_entries)
        if (isTicked(rec->MachineNumber) && rec->IsDevice && qualifies(*rec))
            return rec.get();
    return nullptr;
}

bool TFMacManage::ensureOper(TMacRec& rec)
{
    // Creates the operation object lazily, bound to the router's context. It answers false when
    // none could be made, which connectDevice reports as an unknown model.
    if (!rec.Oper && rec.IsDevice)
        rec.Oper = devices::MacOperFactory::create(devices::macInfoFromRec(rec), m_router.context());
    return rec.Oper != nullptr;
}

void TFMacManage::addResultLine(const QString& line)
{
    // Called from a job on the worker: the list is touched only on the window's thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, line] { m_info->addItem(line); }, Qt::QueuedConnection);
        return;
    }
    m_info->addItem(line);
}

QStringList TFMacManage::resultLines() const
{
    QStringList out;
    for (int i = 0; i < m_info->count(); ++i)
        out << m_info->item(i)->text();
    return out;
}

QString TFMacManage::failureReason()
{
    // Taking the reasons also empties the router's log lines and the notices gathered under
    // m_infoLock, joined with "; ". With neither it answers the no-answer text. The loops call it
    // once before each command so that an earlier device's reasons are not reported again.
    QStringList lines = m_router.takeLogLines();
    {
        std::lock_guard<std::mutex> lock(m_infoLock);
        lines += m_deviceInfo;
        m_deviceInfo.clear();
    }
    return lines.isEmpty() ? t("MacNoAnswer") : lines.join(QStringLiteral("; "));
}

QString TFMacManage::chooseFile(const QString& title, const QString& filter)
{
    return m_prompts.openFile ? m_prompts.openFile(this, title, filter) : QString();
}

bool TFMacManage::runDeviceWork(const QString& title, const std::function<void(ProgressReporter&)>& work)
{
    // Opens a separate batch connection and device services on it, and clears earlier log lines
    // and notices. It then runs work under the progress form, with notices going to m_deviceInfo
    // and a Route pointing m_router at this job's context for the job's lifetime. It answers true
    // only when the job completed. A failure is shown; a cancel is silent.
    std::unique_ptr<data::Connection> db;
    try {
        db = factory().openBatchConnection();
    } catch (const data::DbError& e) {
        ShowInfo(QString::fromUtf8(e.what()), this);
        return false;
    }
    devicejobs::DeviceServices services(*db, loginContext().Period, loginContext().UserName);
    m_router.takeLogLines();
    {
        std::lock_guard<std::mutex> lock(m_infoLock);
        m_deviceInfo.clear();
    }
    const TProgressForm::Result result = TProgressForm::runJob(this, title, [&](ProgressReporter& reporter) {
        ReporterProgress progress(reporter, [this](const QString& text) {
            std::lock_guard<std::mutex> lock(m_infoLock);
            m_deviceInfo.append(text);
        });
        devices::DeviceContext c = services.context();
        c.progress = &progress;
        devicejobs::ServiceRouter::Route route(m_router, c);
        // m_jobServices is valid only while the job runs; the import handlers reach the punch
        // store through it.
        m_jobServices = &services;
        try {
            work(reporter);
        } catch (...) {
            // Cleared before the exception is rethrown, so no dangling pointer outlives the job's
            // services.
            m_jobServices = nullptr;
            throw;
        }
        m_jobServices = nullptr;
    });
    // What the work showed on the list arrives before anything else.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (result.outcome == TProgressForm::Outcome::Failed) {
        ShowInfo(result.error, this);
        return false;
    }
    return result.outcome == TProgressForm::Outcome::Completed;
}

// ---- settings page

void TFMacManage::checkIsOnline()
{
    // Snapshot taken on the window's thread before the job starts. The conflict test sees the
    // flags as they were, plus the ones the loop itself sets in p.online.
    struct Probe {
        TMacRec* rec;
        bool online;
        int kind;
        QString address;
    };
    std::vector<Probe> probes;
    for (const auto& rec : m_entries) {
        // Operation objects are made here, not on the worker.
        ensureOper(*rec);
        probes.push_back({rec.get(), rec->Online, rec->ConnectionKind, rec->Address});
    }
    runDeviceWork(t("CheckIsOnline"), [&](ProgressReporter& r) {
        r.setMaximum(qint64(probes.size()));
        for (size_t i = 0; i < probes.size(); ++i) {
            if (r.cancelled())
                break;
            Probe& p = probes[i];
            TMacRec* rec = p.rec;
            r.setPosition(qint64(i));
            if (!rec->IsDevice)
                continue;
            if (p.online) {
                // An entry that is already online is only shown as online and ticked; it is not
                // tested again.
                postState(rec, EntryState::Online, 1);
                continue;
            }
            // One network address and the USB port take one link at a time.
            bool conflict = false;
            // An offline network entry is skipped when another online entry has the same address.
            // An offline USB entry is skipped when any other entry is online, whatever its kind. A
            // skipped entry keeps its current state.
            for (const Probe& other : probes)
                if (&other != &p && other.online
                    && ((p.kind == devices::kNetwork && other.kind == devices::kNetwork && other.address == p.address)
                        || p.kind == devices::kUsb))
                    conflict = true;
            if (conflict)
                continue;
            if (!rec->Oper) {
                postState(rec, EntryState::Failed, 0);
                continue;
            }
            postState(rec, EntryState::Busy);
            const QString who
                = QStringLiteral("%1%2,%3%4").arg(t("MacType"), rec->Model, t("MacNo")).arg(rec->MachineNumber);
            bool online = false;
            // Here IsConnected alone decides; no device time is read, unlike the edit window's
            // test.
            const bool opened = rec->Oper->Connect();
            if (opened) {
                m_router.WriteLog(kOnlineLogType, who + t("OpenPort") + QString::number(rec->Port) + t("Success"));
                online = rec->Oper->IsConnected();
                if (online) {
                    m_router.WriteLog(
                        kOnlineLogType, who + t("Port") + QString::number(rec->Port) + t("ConnectionMade"));
                } else {
                    rec->Oper->Disconnect();
                    m_router.WriteLog(
                        kOnlineLogType, who + t("Port") + QString::number(rec->Port) + t("ConnectionNotMade"));
                }
            }
            p.online = online;
            // The tick and the online flag both follow the result.
            postState(rec, online ? EntryState::Online : EntryState::Failed, online ? 1 : 0, online ? 1 : 0);
        }
    });
    // Repaints once the queued states have been applied.
    m_list->viewport()->update();
}

void TFMacManage::connectDevice()
{
    if (tickedEntries().empty())
        return;
    // Only the first ticked offline entry is connected, even when several are ticked.
    TMacRec* rec = firstTicked([](const TMacRec& r) { return !r.Online; });
    if (!rec)
        return;
    if (!ensureOper(*rec)) {
        setState(rec, EntryState::Failed);
        ShowInfo(
            t("MacConnectFailed").arg(rec->MachineNumber) + QLatin1Char(' ') + t("UnknownMacModel").arg(rec->Model),
            this);
        return;
    }
    bool online = false;
    QString reason;
    const bool ran = runDeviceWork(t("ConnectingMac"), [&](ProgressReporter&) {
        postState(rec, EntryState::Busy);
        if (rec->Oper->Connect()) {
            online = rec->Oper->IsConnected();
            if (!online)
                rec->Oper->Disconnect();
        }
        // Read inside the job, right after the failed attempt, while its log lines and notices are
        // still waiting.
        if (!online)
            reason = failureReason();
        postState(rec, online ? EntryState::Online : EntryState::Failed, -1, online ? 1 : 0);
    });
    // A job that was cancelled or failed shows nothing more here; runDeviceWork has already shown
    // any failure.
    if (ran && !online)
        ShowInfo(t("MacConnectFailed").arg(rec->MachineNumber) + QLatin1Char(' ') + reason, this);
}

void TFMacManage::disconnectDevice()
{
    if (tickedEntries().empty())
        return;
    TMacRec* rec = firstTicked([](const TMacRec& r) { return r.Online && r.Oper; });
    if (!rec)
        return;
    // Done directly on the window's thread, without a progress form.
    rec->Oper->Disconnect();
    rec->Online = false;
    setState(rec, EntryState::Offline);
    setTicked(rec->MachineNumber, false);
}

void TFMacManage::addDevice()
{
    if (!mayWrite(access::Right::Add))
        return;
    editEntry(nullptr);
}

void TFMacManage::modifyDevice()
{
    if (!mayWrite(access::Right::Modify))
        return;
    if (tickedEntries().empty())
        return;
    TMacRec* rec = firstTicked([](const TMacRec&) { return true; });
    if (!rec)
        return;
    if (rec->Online) {
        ShowInfo(t("ModifyOnlineMacRefused"), this);
        return;
    }
    editEntry(rec);
}

void TFMacManage::editEntry(TMacRec* rec)
{
    auto& helper = devices::MacHelper::instance();
    // Fills the MacHelper state the edit window reads and writes: copies of every entry as its
    // list, copies of the online ones in OnlineDevices, and the current device.
    helper.OnlineDevices.clear();
    std::vector<TMacRec> list;
    for (const auto& e : m_entries) {
        list.push_back(*e);
        if (e->Online)
            helper.OnlineDevices.append(*e);
    }
    helper.CurrentDevice = rec ? devices::macInfoFromRec(*rec) : devices::TMacInfo();
    if (rec) {
        helper.CurrentDevice.KindText = rec->KindText;
        helper.CurrentDevice.Location = rec->Location;
    }
    helper.CurrentOper.reset();
    const bool stored = TFMacEdit::editDevice(this, list, rec);
    // The devices the edit window took offline to test its link are offline here too.
    for (const TMacRec& copy : helper.OnlineDevices)
        if (!copy.Online)
            if (TMacRec* e = entryOf(copy.MachineNumber); e && e->Online) {
                // Matched by machine number: a copy that the edit window marked offline takes the
                // live entry offline and unticks it.
                e->Online = false;
                setState(e, EntryState::Offline);
                setTicked(e->MachineNumber, false);
            }
    // The edit window's own operation object only tested the link; the
    // entry gets one bound to this window's services when the list is read.
    helper.CurrentOper.reset();
    helper.OnlineDevices.clear();
    // The list is read again only after a row was written, so every link that was not carried over
    // is rebuilt.
    if (stored)
        loadList();
}

// Deletes only the first ticked entry, after one confirmation. The row goes first; when no row was
// removed, or the database fails, the entry stays as it is.
void TFMacManage::deleteDevice()
{
    if (!mayWrite(access::Right::Delete))
        return;
    if (tickedEntries().empty())
        return;
    if (!AskYesNo(t("IsDeleteKqjAwoke"), QStringLiteral("YES"), this))
        return;
    TMacRec* rec = firstTicked([](const TMacRec&) { return true; });
    if (!rec)
        return;
    QString reason;
    bool removed = false;
    try {
        removed = devicejobs::removeDevice(factory().connection(), rec->MachineNumber);
        if (!removed)
            reason = t("NoDeviceRow");
    } catch (const data::DbError& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!removed) {
        ShowInfo(t("DeleteMacRowFailed").arg(rec->MachineNumber).arg(reason), this);
        return;
    }
    // The link and the model's registry entry go only after the row is gone.
    if (rec->Oper && rec->Online)
        rec->Oper->Disconnect();
    if (rec->ConnectionKind == devices::kSerialLine)
        devices::MacHelper::instance().ControlRegistry.remove(rec->Model);
    // The item is deleted before the entry is erased, so no item is left pointing at a freed
    // TMacRec.
    delete itemOf(rec);
    m_states.remove(rec);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->get() == rec) {
            m_entries.erase(it);
            break;
        }
    m_list->viewport()->update();
}

void TFMacManage::propertySetting()
{
    const auto online = tickedOnlineEntries();
    if (online.empty())
        return;
    // The property window works on the first ticked online entry only.
    TMacRec* rec = online.front();
    std::vector<TMacRec> list;
    for (const auto& e : m_entries)
        list.push_back(*e);
    // Answers the new machine number, or 0 or less when the device was not renumbered.
    const int renumbered = TFMacProperty::showProperties(this, *rec, list);
    // The device and its row have the new number: the entry takes it and
    // keeps its link while the list is read again.
    if (renumbered > 0) {
        // The entry takes the new number before loadList, so it matches its row again and keeps
        // its link.
        rec->MachineNumber = renumbered;
        loadList();
    }
}

void TFMacManage::runOnOnline(
    const QString& what, bool everyTicked, const std::function<bool(devices::TMacOperBase&)>& command)
{
    std::vector<TMacRec*> targets = tickedOnlineEntries();
    if (targets.empty())
        return;
    // Clearing logs and initialising act only on the first target; cancelling managers acts on all
    // of them.
    if (!everyTicked)
        targets.resize(1);
    QStringList failures;
    int done = 0;
    const bool ran = runDeviceWork(what, [&](ProgressReporter& r) {
        r.setMaximum(qint64(targets.size()));
        for (TMacRec* rec : targets) {
            if (r.cancelled())
                break;
            postState(rec, EntryState::Busy);
            failureReason(); // what was logged before is no reason for this one
            const bool ok = command(*rec->Oper);
            if (!ok)
                failures << t("MacCommandFailed").arg(rec->MachineNumber).arg(what, failureReason());
            ++done;
            r.step();
            // The entry goes back to online whether the command succeeded or not.
            postState(rec, EntryState::Online);
        }
    });
    if (!failures.isEmpty()) {
        ShowInfo(failures.join(QLatin1Char('\n')), this);
        return;
    }
    // Anything short of every target done counts as cancelled; for example, 2 of 3 devices done.
    if (!ran || done < int(targets.size())) {
        ShowInfo(texts::joinTexts(what, t("CommandCancelled")), this);
        return;
    }
    ShowInfo(texts::joinTexts(what, t("Success")), this);
}

// The destructive commands: the delete right, a ticked online device, and
// the operator's yes.
bool TFMacManage::confirmDestructive(const QString& question)
{
    // The delete right is checked again here, at run time, even though applyGroupRights already
    // disabled the buttons.
    if (!mayWrite(access::Right::Delete))
        return false;
    if (tickedOnlineEntries().empty())
        return false;
    return AskYesNo(question, QStringLiteral("YES"), this);
}

void TFMacManage::cancelManagers()
{
    if (!confirmDestructive(t("IsCancelManagersAwoke")))
        return;
    runOnOnline(t("CancelManagerRight"), true, [](devices::TMacOperBase& o) { return o.ClearManagers(); });
}

void TFMacManage::clearLogs()
{
    if (!confirmDestructive(t("IsClearKqjLogsAwoke")))
        return;
    runOnOnline(t("ClearAttnData"), false, [](devices::TMacOperBase& o) { return o.ClearLogs(); });
}

void TFMacManage::initializeDevice()
{
    if (!confirmDestructive(t("IsInitializeKqjAwoke")))
        return;
    QString typed;
    // The typed text must read OK in any case: "ok" passes, " ok" does not, because nothing is
    // trimmed.
    if (!m_prompts.confirmText(this, &typed) || typed.toUpper() != QLatin1String("OK"))
        return;
    runOnOnline(t("MacInitialization"), false, [](devices::TMacOperBase& o) { return o.InitializeDevice(); });
}

void TFMacManage::browseLog()
{
    TFOperLog::showLog(this, kOnlineLogType);
}

// ---- collection page

bool TFMacManage::validateRange()
{
    // Dates matter only for "all data" with the filter ticked; otherwise any dates pass.
    if (!m_allData->isChecked() || !m_dateFilter->isChecked())
        return true;
    if (!m_from->date().isValid() || !m_to->date().isValid()) {
        ShowInfo(t("InputAttnDateRange"), this);
        return false;
    }
    if (m_from->date() > m_to->date()) {
        ShowInfo(t("BeginDateMoreThanEnd"), this);
        return false;
    }
    return true;
}

devicejobs::CollectRequest TFMacManage::collectRequest() const
{
    devicejobs::CollectRequest req;
    // "New data" wins. Otherwise a ticked filter asks for the range, and an unticked one asks for
    // all data.
    if (m_newData->isChecked()) {
        req.mode = devicejobs::CollectMode::NewData;
    } else if (m_dateFilter->isChecked()) {
        req.mode = devicejobs::CollectMode::Range;
        req.from = m_from->date();
        req.to = m_to->date();
    } else {
        req.mode = devicejobs::CollectMode::AllData;
    }
    req.syncTime = m_syncTime->isChecked();
    return req;
}

void TFMacManage::collect()
{
    const std::vector<TMacRec*> targets = tickedOnlineEntries();
    if (targets.empty())
        return;
    if (!validateRange())
        return;
    // The result list is cleared only once the targets and range have passed.
    m_info->clear();
    const devicejobs::CollectRequest req = collectRequest();
    runDeviceWork(t("DataCollect"), [&](ProgressReporter& r) {
        for (TMacRec* rec : targets) {
            if (r.cancelled()) {
                addResultLine(t("CollectCancelled"));
                break;
            }
            postState(rec, EntryState::Busy);
            failureReason();
            // m_jobServices is set for the job's lifetime; when it is null, no punch store is
            // passed.
            const devicejobs::CollectResult res
                = devicejobs::collectPunches(*rec->Oper, req, m_jobServices ? &m_jobServices->punches : nullptr);
            addResultLine(t("ReadFromMacLine").arg(rec->MachineNumber).arg(res.read));
            if (!res.complete)
                addResultLine(t("CollectIncomplete").arg(rec->MachineNumber).arg(failureReason()));
            else if (!res.saved)
                addResultLine(t("CollectNotSaved").arg(rec->MachineNumber).arg(failureReason()));
            if (res.syncTried && !res.synced)
                addResultLine(t("MacLineNotice").arg(rec->MachineNumber).arg(t("SynMacTimeFailureAwoke")));
            postState(rec, EntryState::Online);
            // Cancelling during the last device writes no line. A cancel with devices still left
            // writes one and stops.
            if (r.cancelled() && rec != targets.back()) {
                addResultLine(t("CollectCancelled"));
                break;
            }
        }
    });
}

void TFMacManage::importFromDeviceFiles()
{
    const std::vector<TMacRec*> ticked = tickedEntries();
    if (ticked.empty())
        return;
    if (!validateRange())
        return;
    struct Plan {
        TMacRec* rec;
        QString file;
    };
    std::vector<Plan> plans;
    // Files are chosen here, before any device is busy.
    for (TMacRec* rec : ticked) {
        if (!ensureOper(*rec))
            continue;
        // M7 and M9 read a file chosen per device, and an empty choice skips that device. Other
        // models plan no file and read the device itself.
        if (rec->Model == QLatin1String("M7") || rec->Model == QLatin1String("M9")) {
            const QString file = chooseFile(t("ImportFileOfMac").arg(rec->MachineNumber),
                rec->Model == QLatin1String("M7") ? QStringLiteral("*.txt *.TXT *.*") : QStringLiteral("*.*"));
            if (file.isEmpty())
                continue;
            plans.push_back({rec, file});
        } else {
            plans.push_back({rec, QString()});
        }
    }
    if (plans.empty())
        return;
    m_info->clear();
    devicejobs::CollectRequest req = collectRequest();
    runDeviceWork(t("ImportAttnDataFromU"), [&](ProgressReporter& r) {
        for (const Plan& plan : plans) {
            if (r.cancelled()) {
                addResultLine(t("CollectCancelled"));
                break;
            }
            TMacRec* rec = plan.rec;
            failureReason();
            // An M7's file goes straight into the punch store without the device; only the time
            // sync needs the device online.
            if (rec->Model == QLatin1String("M7")) {
                // The range chosen holds for the file's lines too.
                const bool range = req.mode == devicejobs::CollectMode::Range;
                const auto res = devicejobs::importExportFile(plan.file, range ? req.from : QDate(),
                    range ? req.to : QDate(), m_jobServices->punches, m_router, kUsbImportLogType);
                if (!res.opened) {
                    addResultLine(t("ImportFileFailed").arg(plan.file, res.error));
                    continue;
                }
                addResultLine(t("ReadFromMacLine").arg(rec->MachineNumber).arg(res.read));
                addResultLine(t("FileImportCounts")
                                  .arg(res.lines)
                                  .arg(res.read)
                                  .arg(res.stored)
                                  .arg(res.rejected)
                                  .arg(res.outside));
                if (!res.saved)
                    addResultLine(t("CollectNotSaved").arg(rec->MachineNumber).arg(failureReason()));
                if (req.syncTime && rec->Online && !rec->Oper->SyncDeviceTime())
                    addResultLine(t("MacLineNotice").arg(rec->MachineNumber).arg(t("SynMacTimeFailureAwoke")));
                continue;
            }
            if (plan.file.isEmpty() && !rec->Online) {
                // A family that reads its device, not a file, needs the device.
                addResultLine(t("MacLineNotice").arg(rec->MachineNumber).arg(t("MacIsNotOnline")));
                continue;
            }
            // A per-device copy, so the file and sync settings of one device do not carry over to
            // the next.
            devicejobs::CollectRequest one = req;
            one.fileImport = true;
            one.importFile = plan.file;
            // The time is synced only on an online device.
            one.syncTime = req.syncTime && rec->Online;
            postState(rec, EntryState::Busy);
            const auto res = devicejobs::collectPunches(*rec->Oper, one, &m_jobServices->punches);
            addResultLine(t("ReadFromMacLine").arg(rec->MachineNumber).arg(res.read));
            if (!res.complete)
                addResultLine(t("CollectIncomplete").arg(rec->MachineNumber).arg(failureReason()));
            else if (!res.saved)
                addResultLine(t("CollectNotSaved").arg(rec->MachineNumber).arg(failureReason()));
            if (res.syncTried && !res.synced)
                addResultLine(t("MacLineNotice").arg(rec->MachineNumber).arg(t("SynMacTimeFailureAwoke")));
            // The entry goes back to the state that its online flag says.
            postState(rec, rec->Online ? EntryState::Online : EntryState::Offline);
        }
    });
}

void TFMacManage::importUsbFile()
{
    const QString file = chooseFile(t("ImportUsbFile"), QStringLiteral("*.txt *.TXT *.*"));
    // The result list is cleared even when no file was chosen.
    m_info->clear();
    if (file.isEmpty())
        return;
    devicejobs::FileImportResult res;
    runDeviceWork(t("ImportUsbFile"), [&](ProgressReporter&) {
        res = devicejobs::importExportFile(file, QDate(), QDate(), m_jobServices->punches, m_router, kUsbImportLogType);
    });
    if (!res.opened) {
        ShowInfo(t("ImportFileFailed").arg(file, res.error), this);
        return;
    }
    // The read line is shown only when something was read; the counts line always follows.
    if (res.read > 0)
        addResultLine(t("UsbImportLine").arg(res.read));
    addResultLine(
        t("FileImportCounts").arg(res.lines).arg(res.read).arg(res.stored).arg(res.rejected).arg(res.outside));
    if (!res.saved)
        addResultLine(t("RecordsNotSaved"));
}

void TFMacManage::importTextFile()
{
    const QString file = chooseFile(t("ImportAttnDataFromTxt"), QStringLiteral("*.txt *.TXT *.*"));
    if (file.isEmpty())
        return;
    m_info->clear();
    devicejobs::TextImportResult res;
    runDeviceWork(t("ImportAttnDataFromTxt"),
        [&](ProgressReporter&) { res = devicejobs::importPunchTextFile(file, m_jobServices->punches); });
    if (!res.opened) {
        ShowInfo(t("ImportFileFailed").arg(file, res.error), this);
        return;
    }
    addResultLine(t("TextImportLine").arg(res.lines));
    // The third count is the lines neither stored nor duplicates: 10 lines with 7 stored and 2
    // duplicates leaves 1.
    addResultLine(
        t("TextImportStored").arg(res.stored).arg(res.duplicates).arg(res.lines - res.stored - res.duplicates));
    if (!res.saved)
        addResultLine(t("RecordsNotSaved"));
}

void TFMacManage::done(int r)
{
    // done can run more than once; m_closed makes the close-down happen once. The destructor's
    // later freeEntries then finds nothing left.
    if (!m_closed) {
        m_closed = true;
        m_realtime->closePage();
        freeEntries();
    }
    TFBaseForm::done(r);
}

} // namespace horalog::ui
