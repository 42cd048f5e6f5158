/*
 * Runs real-time collection: a receiving server and a day rebuilder, both drawing database
 * connections from one factory, plus the service address, the port and buttons to start, stop and
 * send the server address to devices. Opening first checks whether a collector of the same
 * application folder already listens on the port. It then opens the server and starts the
 * rebuilder, and stopping undoes both. Each punch the server emits becomes a row in a sorted list.
 * closePage stops everything and is run by the destructor and by TFRealCollect::done, the window
 * that shows the page alone.
 */
#include "ui/devices/realtimepage.h"

#include "realtime/collectorstatus.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

realtime::ConnectionFactory batchConnections()
{
    // The factory is looked up at each call rather than when the lambda is made, and a DbError is
    // thrown when there is none.
    return [] {
        TFactoryEx* f = TFactoryEx::instance();
        if (!f)
            throw data::DbError("no database");
        return f->openBatchConnection();
    };
}

} // namespace

TRealCollectPage::TRealCollectPage(QWidget* parent, realtime::ConnectionFactory openDatabase, QString appFolder)
    : QWidget(parent)
    , m_appFolder(std::move(appFolder))
{
    setObjectName(QStringLiteral("tbsRealCollect"));
    // An empty std::function counts as not given.
    if (!openDatabase)
        openDatabase = batchConnections();
    // The folder comes from the factory when none is passed. With no factory it stays empty, and
    // refreshCollectorState then never reports a collector.
    if (m_appFolder.isEmpty() && TFactoryEx::instance())
        m_appFolder = TFactoryEx::instance()->appFolder();
    // The server and the rebuilder get the same factory, so each opens connections of its own.
    m_server = std::make_unique<realtime::THMRealSvr>(openDatabase);
    m_server->setObjectName(QStringLiteral("RealGetAttnData"));
    m_rebuilder = std::make_unique<realtime::DayRebuilder>(openDatabase);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvSelected"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Six headings, in the order addRow fills columns 0 to 5.
    m_list->setHeaderLabels({texts::gloRs(QStringLiteral("MacNo")), texts::gloRs(QStringLiteral("EMPCAR")),
        texts::gloRs(QStringLiteral("EMPNAM")), texts::gloRs(QStringLiteral("SwipeTime")),
        texts::gloRs(QStringLiteral("IPAddr")), texts::gloRs(QStringLiteral("InOutMode"))});
    m_list->setSortingEnabled(true);
    // Column 3 holds the swipe time as yyyy-MM-dd HH:mm:ss text, which sorts as text in time
    // order, so each punch falls into place.
    m_list->sortByColumn(3, Qt::AscendingOrder);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    markRightsExempt(m_list);

    auto* ipLabel = new QLabel(texts::gloRs(QStringLiteral("ServiceIPAddr")), this);
    ipLabel->setObjectName(QStringLiteral("lblServiceIPAddr"));
    m_ip = new QLineEdit(localIPAddress(), this);
    m_ip->setObjectName(QStringLiteral("edIp"));
    auto* portLabel = new QLabel(texts::gloRs(QStringLiteral("ServicePort")), this);
    portLabel->setObjectName(QStringLiteral("lblServicePort"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("EdPort"));
    // The full range of TCP ports; 0 is excluded.
    m_port->setRange(1, 65535);
    m_port->setValue(kDefaultPort);
    m_open = new QPushButton(texts::gloRs(QStringLiteral("OpenRealCollect")), this);
    m_open->setObjectName(QStringLiteral("btnOpenRealCollect"));
    m_stop = new QPushButton(texts::gloRs(QStringLiteral("StopRealCollect")), this);
    m_stop->setObjectName(QStringLiteral("btnStopRealCollect"));
    // Stop stays off until the server opens; set-info stays off until setServerInfoSetter supplies
    // a setter.
    m_stop->setEnabled(false);
    m_setInfo = new QPushButton(texts::gloRs(QStringLiteral("SetDeviceServerInfo")), this);
    m_setInfo->setObjectName(QStringLiteral("btnSetDeviceServerInfo"));
    m_setInfo->setEnabled(false);
    m_collector = new QLabel(this);
    m_collector->setObjectName(QStringLiteral("lblCollectorListening"));
    m_collector->setStyleSheet(QStringLiteral("color: #a04000;"));
    // Starting and stopping collection is not editing data.
    for (QWidget* w : {static_cast<QWidget*>(m_ip), static_cast<QWidget*>(m_port)})
        markRightsExempt(w);

    auto* controls = new QGridLayout;
    controls->addWidget(ipLabel, 0, 0);
    controls->addWidget(m_ip, 0, 1);
    controls->addWidget(portLabel, 0, 2);
    controls->addWidget(m_port, 0, 3);
    controls->addWidget(m_setInfo, 0, 4);
    controls->addWidget(m_open, 1, 3);
    controls->addWidget(m_stop, 1, 4);
    controls->addWidget(m_collector, 1, 0, 1, 3);
    controls->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_list, 1);

    connect(m_open, &QPushButton::clicked, this, &TRealCollectPage::openRealCollect);
    connect(m_stop, &QPushButton::clicked, this, &TRealCollectPage::stopRealCollect);
    connect(m_setInfo, &QPushButton::clicked, this, &TRealCollectPage::setDeviceServerInfo);
    // Changing the port checks again whether the collector holds the new one.
    connect(m_port, &QSpinBox::valueChanged, this, &TRealCollectPage::refreshCollectorState);
    connect(m_server.get(), &realtime::THMRealSvr::punchReceived, this, &TRealCollectPage::addRow);
    // Checked once at construction so the notice shows before the user presses open.
    refreshCollectorState();
}

TRealCollectPage::~TRealCollectPage()
{
    // Destroying the page stops listening and the rebuilder just as closing does; the unique_ptr
    // members are destroyed after this body, so closePage still finds them.
    closePage();
}

void TRealCollectPage::setServerInfoSetter(ServerInfoSetter setter)
{
    m_setter = std::move(setter);
    // An empty setter turns the button off again.
    m_setInfo->setEnabled(bool(m_setter));
}

QString TRealCollectPage::localIPAddress()
{
    // Takes the first non-loopback IPv4 address in the order Qt lists them, so a machine with
    // several adapters gets whichever comes first; with none the loopback address is used.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

void TRealCollectPage::refreshCollectorState()
{
    // The check is made only while this page's own server is not listening, because then the port
    // is ours. With the port at 7005, the server closed and the collector on 7005, the label reads
    // the collector text with 7005.
    const bool collector = !m_server->isListening() && !m_appFolder.isEmpty()
        && realtime::collectorListensOn(m_appFolder, m_port->value());
    m_collector->setText(
        collector ? texts::gloRs(QStringLiteral("CollectorListening")).arg(m_port->value()) : QString());
    // A hidden label is how openRealCollect learns that no collector holds the port.
    m_collector->setVisible(collector);
}

void TRealCollectPage::openRealCollect()
{
    const int port = m_port->value();
    // Checked again just before opening, since the collector may have started after the last port
    // change.
    refreshCollectorState();
    if (!m_collector->isHidden()) {
        // The service receives already: one receiver on a port.
        ShowInfo(m_collector->text(), this);
        return;
    }
    // Any result other than 1 counts as failure and is shown with the port.
    if (m_server->open(port) != 1) {
        ShowInfo(texts::gloRs(QStringLiteral("OpenPortFailed")).arg(port), this);
        return;
    }
    m_open->setEnabled(false);
    m_stop->setEnabled(true);
    // The port is locked while listening, so stopRealCollect closes the same port it opened.
    m_port->setEnabled(false);
    // What a receiver killed earlier left, then every 180 seconds.
    m_rebuilder->start();
}

void TRealCollectPage::stopRealCollect()
{
    const int port = m_port->value();
    if (m_server->close(port) != 1) {
        ShowInfo(texts::gloRs(QStringLiteral("ClosePortFailed")).arg(port), this);
        return;
    }
    m_open->setEnabled(true);
    m_stop->setEnabled(false);
    m_port->setEnabled(true);
    // Stopped with false here, but with true in closePage.
    m_rebuilder->stop(false);
    // Once our server is closed, the collector check applies again.
    refreshCollectorState();
}

void TRealCollectPage::setDeviceServerInfo()
{
    if (!m_setter)
        return;
    // The success text appears only when the setter returns true.
    if (m_setter(m_ip->text().trimmed(), m_port->value()))
        ShowInfo(texts::gloRs(QStringLiteral("SetSuccessAwoke")), this);
}

void TRealCollectPage::closePage()
{
    // The state checks make a second call, from done and then the destructor, do nothing more; the
    // server is closed on the port it actually opened.
    if (m_server && m_server->isListening())
        m_server->close(m_server->port());
    if (m_rebuilder && m_rebuilder->isActive())
        m_rebuilder->stop(true);
}

void TRealCollectPage::addRow(const realtime::ReceivedPunch& p)
{
    // Giving the list as parent appends the item, and with sorting on, the list places it by
    // column 3.
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::number(p.machine));
    item->setText(1, QString::number(p.enrollNumber));
    item->setText(2, p.name);
    item->setText(3, p.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    item->setText(4, p.address);
    item->setText(5, QString::number(p.inOutMode));
}

TFRealCollect::TFRealCollect(QWidget* parent)
    : TSenBasic(QStringLiteral("FRealCollect"), 12, parent)
    , m_page(new TRealCollectPage(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_page);
    resize(760, 480);
    finishSetup();
}

void TFRealCollect::done(int r)
{
    // Every way of ending the dialog goes through done, so accepting or rejecting both stop
    // collection.
    m_page->closePage();
    TSenBasic::done(r);
}

} // namespace horalog::ui
