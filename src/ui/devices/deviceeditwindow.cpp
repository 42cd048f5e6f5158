/*
 * Implements the add-or-modify device dialog. The constructor builds the controls, fills the port
 * box and copies the online devices into MacHelper's OnlineDevices. next() checks the input,
 * fillInfo copies the controls into m_info, the link is tested through searchM7OnUsb or
 * testConnection (both via tryOnline), and store writes the DEVICE row. m_oper carries the
 * operation object from the test to MacHelper's CurrentOper on success, and dropOperation releases
 * it on each failure path that is shown. m_retry is the one state kept between two presses of
 * next.
 */
#include "ui/devices/deviceeditwindow.h"

#include "data/dberror.h"
#include "devicejobs/devicestore.h"
#include "devices/m6/tmacoperfp.h"
#include "devices/m7/tmacopersb100.h"
#include "devices/m9/tmacoperhmattend.h"
#include "devices/machelper.h"
#include "devices/macoperbase.h"
#include "devices/macoperfactory.h"
#include "settings/filelog.h"
#include "texts/language.h"
#include "ui/base/busyinfo.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"
#include "ui/base/utility.h"
#include "ui/logs/logwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

using devices::TMacInfo;
using devices::TMacOperBase;

// The manager window's online check writes under the same log type, so the log button here shows
// both windows' lines.
const QString kOnlineLog = QStringLiteral("在线检测");
const QString kM7 = QStringLiteral("M7");
// Every M7 probe on USB uses this rate, whatever the baud box says.
constexpr int kUsbM7Baud = 38400;

QString t(const char* key)
{
    return texts::gloRs(QLatin1String(key));
}

// Makes the three families known to MacOperFactory; the constructor calls it before buildControls
// fills the model box from MacOperFactory::models().
void registerFamilies()
{
    devices::m6::RegisterFamily();
    devices::m7::RegisterFamily();
    devices::m9::RegisterFamily();
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QString appFolderOfRun()
{
    // An empty folder when there is no factory instance.
    const TFactoryEx* f = TFactoryEx::instance();
    return f ? f->appFolder() : QString();
}

} // namespace

TFMacEdit::TFMacEdit(QWidget* parent, const std::vector<devices::TMacRec>& list, const devices::TMacRec* entry)
    : TFBaseForm(QStringLiteral("FMacEdit"), 12, parent)
    , m_modify(entry != nullptr)
    , m_list(list)
    , m_ports(devicejobs::SerialPorts::system(appFolderOfRun()))
{
    // Registration must come before buildControls, which reads the model list.
    registerFamilies();
    m_ports.registerPaths();
    buildControls();

    // Creation: the first model, the computer's ports, USB, no panel.
    m_model->setCurrentIndex(0);
    // The signals are connected only at the end of the constructor, so setting these indexes here
    // triggers neither commChanged nor modelChanged.
    fillPorts(false);
    m_comm->setCurrentIndex(CommUsb);
    // Both panels start hidden because USB, which needs neither, is the chosen connection.
    m_pnlCom->setVisible(false);
    m_pnlTcp->setVisible(false);
    finishSetup();
    setWindowTitle(t("AddModifyMac"));

    // The online devices the manager had when the window opened: the
    // conflict checks look at them and the manager learns from them which
    // ones the window disconnected.
    auto& online = devices::MacHelper::instance().OnlineDevices;
    // The snapshot is taken from the list passed in, not from the manager's live entries, and
    // replaces whatever OnlineDevices held before.
    online.clear();
    for (const auto& rec : m_list)
        if (rec.IsDevice && rec.Online)
            online.append(rec);

    // showEntry runs before the signals are connected, so choosing the stored model does not
    // rescan and reorder the port box, and choosing the stored connection does not override the
    // panel visibility that showEntry sets.
    if (entry)
        showEntry(*entry);
    connect(m_comm, &QComboBox::currentIndexChanged, this, &TFMacEdit::commChanged);
    connect(m_model, &QComboBox::currentIndexChanged, this, &TFMacEdit::modelChanged);
}

TFMacEdit::~TFMacEdit() = default;

void TFMacEdit::buildControls()
{
    resize(420, 360);
    auto* root = new QVBoxLayout(this);
    auto* hint = label(this, "lblAddAndModifyMacAwoke", t("AddAndModifyMacAwoke"));
    hint->setWordWrap(true);
    root->addWidget(hint);

    auto* grid = new QGridLayout;
    int row = 0;
    m_model = new QComboBox(this);
    m_model->setObjectName(QStringLiteral("cbMacModel"));
    m_model->addItems(devices::MacOperFactory::models());
    // The model box is never left empty: with no family registered, M9 is offered.
    if (m_model->count() == 0)
        m_model->addItem(QStringLiteral("M9"));
    grid->addWidget(label(this, "lblMacType", t("MacType")), row, 0);
    grid->addWidget(m_model, row++, 1);

    m_comm = new QComboBox(this);
    m_comm->setObjectName(QStringLiteral("cbComm"));
    // The item order must stay serial, network, USB to match Comm; fillInfo stores the index plus
    // one as the connection kind.
    m_comm->addItems({QStringLiteral("RS232/485"), QStringLiteral("TCP/IP"), QStringLiteral("USB")});
    grid->addWidget(label(this, "lblCommunicationType", t("CommunicationType")), row, 0);
    grid->addWidget(m_comm, row++, 1);

    m_macNo = new QLineEdit(QStringLiteral("1"), this);
    m_macNo->setObjectName(QStringLiteral("edtMacNo"));
    // The punch records carry the machine number in three digits.
    m_macNo->setMaxLength(3);
    DigitsOnlyKey(m_macNo);
    grid->addWidget(label(this, "lblMacNo", t("MacNo")), row, 0);
    grid->addWidget(m_macNo, row++, 1);
    root->addLayout(grid);

    // Serial line.
    m_pnlCom = new QWidget(this);
    m_pnlCom->setObjectName(QStringLiteral("pnlCom"));
    auto* com = new QGridLayout(m_pnlCom);
    com->setContentsMargins(0, 0, 0, 0);
    m_com = new QComboBox(m_pnlCom);
    m_com->setObjectName(QStringLiteral("cbCom"));
    m_com->setMinimumWidth(220);
    m_baud = new QComboBox(m_pnlCom);
    m_baud->setObjectName(QStringLiteral("cbBaut"));
    m_baud->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
        QStringLiteral("115200")});
    // Preselected, and also the rate every network device is stored with.
    m_baud->setCurrentText(QStringLiteral("38400"));
    com->addWidget(label(m_pnlCom, "lblComPort", t("ComPort")), 0, 0);
    com->addWidget(m_com, 0, 1);
    com->addWidget(label(m_pnlCom, "lblBaut", t("Baut")), 1, 0);
    com->addWidget(m_baud, 1, 1);
    root->addWidget(m_pnlCom);

    // Network.
    m_pnlTcp = new QWidget(this);
    m_pnlTcp->setObjectName(QStringLiteral("pnlTCP"));
    auto* tcp = new QGridLayout(m_pnlTcp);
    tcp->setContentsMargins(0, 0, 0, 0);
    m_ip = new QLineEdit(QStringLiteral("192.168.1.224"), m_pnlTcp);
    m_ip->setObjectName(QStringLiteral("edIp"));
    m_domain = new QLineEdit(m_pnlTcp);
    m_domain->setObjectName(QStringLiteral("edtDomainName"));
    // Shown only while the domain box is ticked, in place of the IP box.
    m_domain->setVisible(false);
    m_isDomain = new QCheckBox(t("IsDomain"), m_pnlTcp);
    m_isDomain->setObjectName(QStringLiteral("ckIsDomain"));
    m_port = new QLineEdit(QStringLiteral("5005"), m_pnlTcp);
    m_port->setObjectName(QStringLiteral("edPort"));
    // Five digits allow ports up to 99999; checkInput only refuses an empty box.
    m_port->setMaxLength(5);
    DigitsOnlyKey(m_port);
    m_pass = new QLineEdit(QStringLiteral("0"), m_pnlTcp);
    m_pass->setObjectName(QStringLiteral("edPass"));
    m_pass->setEchoMode(QLineEdit::Password);
    // Nine digits keep the value within int: 999,999,999 is below 2,147,483,647, so toInt in
    // fillInfo cannot overflow.
    m_pass->setMaxLength(9);
    DigitsOnlyKey(m_pass);
    m_ipLabel = label(m_pnlTcp, "lblIPAddr", t("IPAddr"));
    auto* address = new QHBoxLayout;
    address->addWidget(m_ip, 1);
    address->addWidget(m_domain, 1);
    address->addWidget(m_isDomain);
    tcp->addWidget(m_ipLabel, 0, 0);
    tcp->addLayout(address, 0, 1);
    tcp->addWidget(label(m_pnlTcp, "lblPort", t("Port")), 1, 0);
    tcp->addWidget(m_port, 1, 1);
    tcp->addWidget(label(m_pnlTcp, "lblPass", t("Psd")), 2, 0);
    tcp->addWidget(m_pass, 2, 1);
    root->addWidget(m_pnlTcp);
    connect(m_isDomain, &QCheckBox::toggled, this, &TFMacEdit::domainToggled);

    auto* bottom = new QGridLayout;
    m_location = new QLineEdit(this);
    m_location->setObjectName(QStringLiteral("EdLocation"));
    m_location->setMaxLength(100);
    bottom->addWidget(label(this, "lblLocation", t("Location")), 0, 0);
    bottom->addWidget(m_location, 0, 1);
    m_notSearch = new QCheckBox(t("NotCheckMacIsOnline"), this);
    m_notSearch->setObjectName(QStringLiteral("ckNotSearch"));
    bottom->addWidget(m_notSearch, 1, 1);
    root->addLayout(bottom);
    root->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* log = new QPushButton(t("BrowseLog"), this);
    log->setObjectName(QStringLiteral("btnBrowseLog"));
    auto* next = new QPushButton(t("Next"), this);
    next->setObjectName(QStringLiteral("btnNext"));
    next->setDefault(true);
    auto* cancel = new QPushButton(t("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(log);
    buttons->addStretch(1);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    // The log button filters on kOnlineLog, where tryOnline writes.
    connect(log, &QPushButton::clicked, this, [this] { TFOperLog::showLog(this, kOnlineLog); });
    connect(next, &QPushButton::clicked, this, &TFMacEdit::next);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFMacEdit::fillPorts(bool reversed)
{
    m_com->clear();
    auto ports = m_ports.scan();
    // modelChanged asks for the reverse order; searchM7OnUsb walks the box from the top, so after
    // a model change the ports are tried from the other end of the scan.
    if (reversed)
        std::reverse(ports.begin(), ports.end());
    for (const auto& p : ports)
        m_com->addItem(p.label(), p.number);
    // An empty scan leaves the index at -1; selectedPort then answers 0 and checkInput refuses a
    // serial device.
    if (m_com->count() > 0)
        m_com->setCurrentIndex(0);
}

void TFMacEdit::selectPort(int number)
{
    // A stored port that the scan did not find is appended with its label so the entry's value is
    // not lost. Port 0 or below adds nothing, and the selection becomes -1.
    int at = m_com->findData(number);
    if (at < 0 && number > 0) {
        // The stored port is not plugged in now: keep it on offer.
        m_com->addItem(m_ports.labelOf(number), number);
        at = m_com->count() - 1;
    }
    m_com->setCurrentIndex(at);
}

int TFMacEdit::selectedPort() const
{
    if (m_com->currentIndex() < 0)
        return 0;
    const QVariant data = m_com->currentData();
    if (data.isValid())
        return data.toInt();
    // An item without data falls back to the number parsed from its label, and 0 when that fails.
    return devicejobs::SerialPorts::numberFromLabel(m_com->currentText()).value_or(0);
}

void TFMacEdit::showEntry(const devices::TMacRec& entry)
{
    m_macNo->setText(QString::number(entry.MachineNumber));
    // In modify mode the machine number identifies the row and cannot be edited.
    m_macNo->setEnabled(false);
    // Every model has its own entry; a model no family knows is shown as
    // stored.
    int model = m_model->findText(entry.Model);
    if (model < 0) {
        m_model->addItem(entry.Model);
        model = m_model->count() - 1;
    }
    m_model->setCurrentIndex(model);
    if (entry.ConnectionKind == devices::kSerialLine) {
        // A serial-line row whose kind text reads USB (case ignored) is shown as USB. Its port is
        // still selected, so the port that answered stays in the box.
        const bool usb = entry.KindText.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0;
        m_comm->setCurrentIndex(usb ? CommUsb : CommSerial);
        selectPort(entry.Port);
        const QString baud = QString::number(entry.BaudRate);
        if (m_baud->findText(baud) < 0)
            m_baud->addItem(baud);
        m_baud->setCurrentText(baud);
        // The baud and port panel is shown only for a real serial line; for USB it stays hidden.
        m_pnlCom->setVisible(!usb);
    } else if (entry.ConnectionKind == devices::kNetwork) {
        m_comm->setCurrentIndex(CommNetwork);
        // The address goes into whichever box the stored domain flag selects, and the toggle shows
        // that box.
        m_isDomain->setChecked(entry.AddressIsDomain);
        (entry.AddressIsDomain ? m_domain : m_ip)->setText(entry.Address);
        m_port->setText(QString::number(entry.Port));
        // The stored password stays out of the box; left empty it is kept.
        m_storedPassword = entry.Password;
        m_keepsPassword = true;
        m_pass->clear();
        m_pass->setPlaceholderText(t("MacEditPasswordKept"));
        m_pnlTcp->setVisible(true);
    } else {
        // Any other stored connection kind is shown as USB.
        m_comm->setCurrentIndex(CommUsb);
    }
    m_location->setText(entry.Location);
    // m_info starts from the stored record, so fields this window does not edit keep their values
    // through fillInfo.
    m_info = devices::macInfoFromRec(entry);
    m_info.KindText = entry.KindText;
    m_info.Location = entry.Location;
}

void TFMacEdit::commChanged(int index)
{
    m_pnlCom->setVisible(index == CommSerial);
    m_pnlTcp->setVisible(index == CommNetwork);
}

void TFMacEdit::modelChanged()
{
    // Rescans in reverse order unless the online test is switched off.
    if (!m_notSearch->isChecked())
        fillPorts(true);
}

void TFMacEdit::domainToggled(bool on)
{
    m_ip->setVisible(!on);
    m_domain->setVisible(on);
}

bool TFMacEdit::checkInput()
{
    // Returns false so that each check can return the call directly after the message and the
    // focus change.
    auto refuse = [this](const QString& message, QWidget* focus) {
        ShowInfo(message, this);
        SafeFocus(focus);
        return false;
    };
    const int comm = m_comm->currentIndex();
    if (comm == CommSerial) {
        if (selectedPort() <= 0)
            return refuse(t("SelectPortAwoke"), m_com);
        if (m_baud->currentText().trimmed().toInt() <= 0)
            return refuse(t("SelectBautAwoke"), m_baud);
    } else if (comm == CommNetwork) {
        if (m_port->text().trimmed().isEmpty())
            return refuse(t("MacEditInputPortNo"), m_port);
        // Only a network device being modified may leave the box empty; fillInfo then uses the
        // stored password.
        if (m_pass->text().trimmed().isEmpty() && !m_keepsPassword)
            return refuse(t("MacEditInputPassword"), m_pass);
    }
    // Checked after the connection fields. An empty box, "0" and "000" all give 0 and are refused.
    if (m_macNo->text().trimmed().toInt() <= 0)
        return refuse(t("MacEditInputMacNo"), m_macNo);
    return true;
}

void TFMacEdit::fillInfo()
{
    const int comm = m_comm->currentIndex();
    // The stored kind is the box index plus one: serial, index 0, stores 1.
    m_info.ConnectionKind = comm + 1;
    if (comm == CommNetwork) {
        m_info.Port = m_port->text().trimmed().toInt();
        const QString pass = m_pass->text().trimmed();
        // An empty box means the stored password: 0 when adding, the row's value when modifying.
        m_info.Password = pass.isEmpty() ? m_storedPassword : pass.toInt();
        m_info.AddressIsDomain = m_isDomain->isChecked();
        m_info.Address = (m_info.AddressIsDomain ? m_domain : m_ip)->text().trimmed();
        m_info.KindText = QStringLiteral("T");
        // Every network device is stored at 38400 baud, whatever the baud box says.
        m_info.BaudRate = 38400;
    } else if (comm == CommUsb) {
        m_info.KindText = QStringLiteral("USB");
        m_info.Port = 0;
        m_info.Address.clear();
        m_info.AddressIsDomain = false;
        m_info.Password = 0;
    } else {
        // Serial line: the port comes from the box and the baud rate from its text, and the
        // network fields are cleared.
        m_info.Port = selectedPort();
        m_info.BaudRate = m_baud->currentText().trimmed().toInt();
        m_info.KindText = QStringLiteral("R");
        m_info.Address.clear();
        m_info.AddressIsDomain = false;
        m_info.Password = 0;
    }
    m_info.Model = m_model->currentText();
    m_info.MachineNumber = m_macNo->text().trimmed().toInt();
}

bool TFMacEdit::tryOnline(const std::shared_ptr<TMacOperBase>& oper, const QString& model)
{
    const int number = m_info.MachineNumber;
    const QString port = QString::number(m_info.Port);
    TFBusyInfo::ShowBusy(t("MacEditConnecting").arg(number), this);
    bool online = false;
    if (oper && oper->Connect()) {
        settings::logger()->WriteLog(
            kOnlineLog, QStringLiteral("设备类型%1机号%2打开端口%3成功").arg(model).arg(number).arg(port));
        // A serial port opens whether or not a device is behind it: the
        // device is online only when it answers.
        online = oper->IsConnected() && oper->GetDeviceTime().isValid();
        if (online) {
            settings::logger()->WriteLog(
                kOnlineLog, QStringLiteral("设备类型%1机号%2端口%3建立连接").arg(model).arg(number).arg(port));
        } else {
            // Disconnects only when the port opened but no device answered; a failed Connect
            // opened nothing.
            oper->Disconnect();
            settings::logger()->WriteLog(kOnlineLog,
                QStringLiteral("设备类型%1机号%2端口%3未能建立连接,关闭端口!").arg(model).arg(number).arg(port));
        }
    }
    // Reached on every path, so the busy notice never outlives the test.
    TFBusyInfo::HideBusy();
    return online;
}

bool TFMacEdit::searchM7OnUsb(bool& accepted)
{
    // Walks the port box in its current order. Each usable port is written into m_info as a serial
    // line at 38400 baud, so an M7 that answers is stored as a serial device on that port. The
    // walk stops at the first answer. With the no-search box ticked, the first usable port is
    // accepted untested. If no port answers, accepted stays false, and m_info keeps the last port
    // that was tried.
    for (int i = 0; i < m_com->count(); ++i) {
        const int port = m_com->itemData(i).isValid()
            ? m_com->itemData(i).toInt()
            : devicejobs::SerialPorts::numberFromLabel(m_com->itemText(i)).value_or(0);
        if (port <= 0)
            continue;
        m_info.ConnectionKind = devices::kSerialLine;
        m_info.Port = port;
        m_info.BaudRate = kUsbM7Baud;
        TMacInfo m7 = m_info;
        m7.Model = kM7;
        // The object for the previous port is released before each new attempt.
        dropOperation();
        m_oper = devices::MacOperFactory::create(m7);
        if (m_notSearch->isChecked()) {
            accepted = true;
            return false;
        }
        if (tryOnline(m_oper, kM7)) {
            accepted = true;
            return true;
        }
    }
    return false;
}

void TFMacEdit::resolveConflicts()
{
    // Only network and USB links are checked; a serial device never asks.
    const bool network = m_info.ConnectionKind == devices::kNetwork;
    const bool usb = m_info.ConnectionKind == devices::kUsb;
    if (!network && !usb)
        return;
    auto& online = devices::MacHelper::instance().OnlineDevices;
    for (auto& rec : online) {
        if (!rec.IsDevice || !rec.Online || (m_modify && rec.MachineNumber == m_info.MachineNumber))
            continue;
        // A network device clashes with an online network device at the same address, compared
        // without regard to case. A USB device clashes with any online USB device. In modify mode,
        // the device's own number is skipped.
        const bool clash = network
            ? rec.ConnectionKind == devices::kNetwork && rec.Address.compare(m_info.Address, Qt::CaseInsensitive) == 0
            : rec.ConnectionKind == devices::kUsb;
        if (!clash)
            continue;
        // Only the first clash is asked about; yes or no, the loop ends after it. On yes, the copy
        // in OnlineDevices is marked offline and its number is recorded; the manager reads those
        // copies when the dialog closes.
        if (AskYesNo(t("MacEditPortOccupied"), QStringLiteral("YES"), this)) {
            rec.Online = false;
            if (rec.Oper)
                rec.Oper->Disconnect();
            m_disconnected.append(rec.MachineNumber);
        }
        return;
    }
}

bool TFMacEdit::testConnection(bool& accepted)
{
    dropOperation();
    m_oper = devices::MacOperFactory::create(m_info);
    // The test is skipped: accepted but not online, so the row is stored as offline, and no
    // conflict is checked.
    if (m_notSearch->isChecked()) {
        accepted = true;
        return false;
    }
    resolveConflicts();
    const bool online = tryOnline(m_oper, m_info.Model);
    accepted = online;
    return online;
}

void TFMacEdit::dropOperation()
{
    // Disconnects only when this window holds the last reference; an object also held elsewhere,
    // for example by MacHelper's CurrentOper, keeps its link.
    if (m_oper && m_oper.use_count() == 1)
        m_oper->Disconnect();
    m_oper.reset();
}

void TFMacEdit::next()
{
    if (!checkInput())
        return;

    // Again after "exists": the M7 found on USB before is tried first.
    if (m_retry && m_info.Model == kM7 && m_info.KindText == QLatin1String("USB") && m_model->currentText() == kM7
        && m_comm->currentIndex() == CommUsb) {
        // Reached only after store refused an existing number for an M7 found on USB, and only
        // while M7 and USB are still chosen. m_info still holds the port that answered, so that
        // port is tried with the new number before any search.
        m_retry = false;
        // Only the machine number is read from the controls; fillInfo is skipped so the found port
        // is kept.
        m_info.MachineNumber = m_macNo->text().trimmed().toInt();
        dropOperation();
        m_oper = devices::MacOperFactory::create(m_info);
        if (tryOnline(m_oper, kM7)) {
            m_info.Location = m_location->text();
            store(true);
            return;
        }
    }
    // Cleared whatever the outcome, so the shortcut is offered for one press only.
    m_retry = false;

    fillInfo();
    bool accepted = false;
    bool online = false;
    if (m_info.Model == kM7 && m_comm->currentIndex() == CommUsb)
        online = searchM7OnUsb(accepted);
    else
        online = testConnection(accepted);

    m_info.Location = m_location->text();
    // Not accepted means the test ran and failed. A skipped test counts as accepted.
    if (!accepted) {
        dropOperation();
        ShowInfo(t("MacEditCannotConnect"), this);
        return;
    }
    // online is false when the test was skipped, so the row records an offline device.
    store(online);
}

void TFMacEdit::store(bool online)
{
    m_info.Online = online;
    // One try covers the duplicate check and the write: a database error at any step drops the
    // operation object, reports the error and leaves the dialog open.
    try {
        auto& db = factory().connection();
        // Only add mode refuses a number that already has a row; modify writes the device's own
        // row.
        if (!m_modify && devicejobs::findDevice(db, m_info.MachineNumber)) {
            // The M7 found on USB is looked for there first next time.
            m_retry = online && m_info.Model == kM7 && m_info.KindText == QLatin1String("USB");
            dropOperation();
            ShowInfo(texts::joinTexts(
                         texts::joinTexts(t("MacNo"), QString::number(m_info.MachineNumber)), t("MacEditExists")),
                this);
            return;
        }
        // A modify that updates no row drops the operation object and says there is no such
        // machine.
        const devicejobs::DeviceRow row = devicejobs::deviceRowOf(m_info);
        if (m_modify) {
            if (!devicejobs::updateDevice(db, row)) {
                dropOperation();
                ShowInfo(t("MacEditNoSuchMac").arg(m_info.MachineNumber), this);
                return;
            }
        } else {
            devicejobs::addDevice(db, row);
        }
    } catch (const data::DbError& e) {
        dropOperation();
        ShowInfo(t("MacEditStoreFailed") + QString::fromStdString(e.what()), this);
        return;
    }
    // stored() reads true from here on, and editDevice returns it.
    m_stored = true;
    ShowInfo(m_modify ? t("MacEditModifySuccess") : texts::joinTexts(t("MacEditAddTitle"), t("Success")), this);
    auto& helper = devices::MacHelper::instance();
    // The manager reads these once the dialog has closed.
    helper.CurrentDevice = m_info;
    helper.CurrentOper = m_oper;
    accept();
}

bool TFMacEdit::editDevice(QWidget* parent, const std::vector<devices::TMacRec>& list, const devices::TMacRec* entry)
{
    // An online device is refused before the dialog is built.
    if (entry && entry->Online) {
        ShowInfo(t("MacEditOnlineAwoke"), parent);
        return false;
    }
    // The dialog lives on the stack: stored() is read after exec and before the window is
    // destroyed on return.
    TFMacEdit w(parent, list, entry);
    w.exec();
    return w.stored();
}

} // namespace horalog::ui
