/*
 * Runs the server side of the push protocol over Qt TCP sockets. accept gives each socket a Client
 * whose PushServerSession admits a device through the device gate, reloaded at each lookup, by
 * family, machine and peer address. read feeds that session the socket's bytes, acknowledges
 * unusable events at once and queues the usable ones, keyed so that a resent event is queued once.
 * flush stores the retry batch and the queue in one call through the server's own database
 * connection, acknowledges each event only after the store returns, then emits the punch signals;
 * a failed store keeps the batch in m_retry and restarts a single-shot timer with a doubling
 * delay.
 */
#include "thmrealsvr.h"

#include "data/realtimetables.h"
#include "devices/logline.h"
#include "settings/filelog.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace horalog::realtime {

namespace {

const QString kLogType = QStringLiteral("实时采集");
constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 10000;

// An IPv4 peer seen through an IPv6 socket arrives as an IPv4-mapped address; it is turned back
// into plain IPv4 text, so the log and the signals show the address as the device registry holds
// it.
QString peerText(QTcpSocket* s)
{
    QHostAddress a = s->peerAddress();
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    if (v4)
        a = QHostAddress(ip4);
    return a.toString();
}

// Identifies an event by family, machine, session and sequence, joined by slashes, so the same
// frame sent again on a new connection gets the same key.
QString eventKey(const devices::Frame& f)
{
    return QStringLiteral("%1/%2/%3/%4").arg(int(f.family)).arg(f.machine).arg(f.session).arg(f.sequence);
}

void log(const QString& text)
{
    settings::logger()->WriteLog(kLogType, text);
}

} // namespace

// problemLogged keeps invalid-data logging to one line per connection; read holds its own
// shared_ptr copy because refuse can disconnect the socket, and drop may then remove the map entry
// before read is done.
struct THMRealSvr::Client {
    explicit Client(PushServerSession::Lookup lookup)
        : session(std::move(lookup))
    {
    }
    PushServerSession session;
    QString address;
    int port = 0;
    bool problemLogged = false;
};

THMRealSvr::THMRealSvr(ConnectionFactory openDatabase, QObject* parent)
    : QObject(parent)
    , m_openDatabase(std::move(openDatabase))
    , m_server(new QTcpServer(this))
    , m_retryTimer(new QTimer(this))
{
    // Registering the type lets punchReceived cross queued connections between threads.
    qRegisterMetaType<horalog::realtime::ReceivedPunch>();
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &THMRealSvr::flush);
    connect(m_server, &QTcpServer::newConnection, this, &THMRealSvr::accept);
}

THMRealSvr::~THMRealSvr()
{
    // Closing with m_port passes close's port check, so punches still held are stored and
    // acknowledged first.
    if (isListening())
        close(m_port);
}

bool THMRealSvr::isListening() const
{
    return m_server->isListening();
}

// Opens the connection lazily and keeps it; a DbError leaves m_db empty with the message in
// m_error, while a factory that returns null gives false with m_error unchanged.
bool THMRealSvr::ensureDatabase()
{
    if (m_db)
        return true;
    try {
        m_db = m_openDatabase();
        // An acknowledged punch is deleted on the device: its commit must
        // survive a power cut, not only a crash of this program.
        if (m_db && m_db->kind() == data::DbKind::Sqlite)
            m_db->exec("PRAGMA synchronous=FULL");
        return bool(m_db);
    } catch (const data::DbError& e) {
        m_error = QString::fromUtf8(e.what());
        m_db.reset();
        return false;
    }
}

int THMRealSvr::open(int port)
{
    m_portInUse = false;
    m_error.clear();
    // Opening the port already in use by this server counts as success; any other port while
    // listening is refused.
    if (isListening()) {
        if (port == m_port)
            return 1;
        m_error = QStringLiteral("already listening on port %1").arg(m_port);
        return 0;
    }
    if (port < 1 || port > 65535) {
        m_error = QStringLiteral("port %1 is not a TCP port").arg(port);
        return 0;
    }
    if (!ensureDatabase())
        return 0;
    // The registrations are loaded before listen, so no device is accepted before the gate knows
    // them.
    try {
        m_gate.reload(*m_db);
    } catch (const data::DbError& e) {
        m_error = QString::fromUtf8(e.what());
        return 0;
    }
    if (!m_server->listen(m_address, quint16(port))) {
        // portInUse is set only for AddressInUseError, not for other listen failures.
        m_portInUse = m_server->serverError() == QAbstractSocket::AddressInUseError;
        m_error = m_server->errorString();
        return 0;
    }
    m_port = port;
    log(QStringLiteral("实时采集服务器在端口 %1 启动").arg(port));
    return 1;
}

int THMRealSvr::close(int port)
{
    // Closing a server that is not listening succeeds whatever the port.
    if (!isListening())
        return 1;
    if (port != m_port) {
        m_error = QStringLiteral("not listening on port %1").arg(port);
        return 0;
    }
    // Stopping the listener before flush keeps new connections from arriving while the held
    // punches are stored.
    m_server->close();
    // What arrived is stored and acknowledged before the devices go.
    flush();
    const auto clients = m_clients.keys();
    for (QTcpSocket* s : clients) {
        // The acknowledgements that flush wrote are pushed out before each socket is asked to
        // disconnect.
        s->flush();
        s->disconnectFromHost();
    }
    // Whatever is left in m_retry after flush failed to store and was never acknowledged.
    if (!m_retry.empty())
        log(QStringLiteral("实时采集服务器关闭时还有 %1 条记录未能保存 (设备会重新发送)").arg(m_retry.size()));
    log(QStringLiteral("实时采集服务器在端口 %1 关闭").arg(port));
    return 1;
}

void THMRealSvr::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const QHostAddress peer = s->peerAddress();
        auto client = std::make_shared<Client>([this, peer](devices::Family f, int machine, QString* why) {
            // The registrations as they are now: a device added in the
            // device manager meanwhile is served without a restart.
            try {
                // On a DbError the connection is dropped, so ensureDatabase opens a new one next
                // time, and admit answers from the registrations as last loaded.
                if (ensureDatabase())
                    m_gate.reload(*m_db);
            } catch (const data::DbError&) {
                m_db.reset();
            }
            return m_gate.admit(f, machine, peer, why);
        });
        client->address = peerText(s);
        client->port = s->peerPort();
        m_clients.insert(s, client);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { drop(s); });
        // A peer that does not authenticate in time is sent away.
        QTimer::singleShot(kPushAuthTimeoutMs, s, [this, s] {
            auto it = m_clients.constFind(s);
            if (it != m_clients.constEnd() && !(*it)->session.authenticated() && !(*it)->session.closed())
                refuse(s, QStringLiteral("认证超时"));
        });
    }
}

void THMRealSvr::drop(QTcpSocket* socket)
{
    m_clients.remove(socket);
    // deleteLater, because drop runs inside the socket's own disconnected signal.
    socket->deleteLater();
}

void THMRealSvr::refuse(QTcpSocket* socket, const QString& why)
{
    // refuse also serves a socket already dropped from the map, taking the address straight from
    // the socket.
    auto it = m_clients.constFind(socket);
    const QString address = it != m_clients.constEnd() ? (*it)->address : peerText(socket);
    const int port = it != m_clients.constEnd() ? (*it)->port : socket->peerPort();
    ++m_counters.refused;
    log(QStringLiteral("拒绝来自 %1:%2 的连接: %3").arg(address).arg(port).arg(why));
    emit refused(address, why);
    socket->disconnectFromHost();
    // A peer that has not gone within a second is aborted.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
}

void THMRealSvr::read(QTcpSocket* socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    std::shared_ptr<Client> client = *it;
    // Bytes are read even on a closed session, so a refused peer's data is discarded instead of
    // piling up.
    const QByteArray bytes = socket->readAll();
    if (client->session.closed())
        return;
    auto out = client->session.feed(bytes);
    if (!out.send.isEmpty())
        socket->write(out.send);
    if (!out.problems.isEmpty() && !client->problemLogged) {
        // Line noise on an open session is resynchronised; said once.
        client->problemLogged = true;
        log(QStringLiteral("%1号考勤机 (%2) 发送了无效数据: %3")
                .arg(client->session.machine())
                .arg(client->address, out.problems.first()));
    }
    for (const PushedEvent& e : out.events) {
        // For example, enrol number 0 or a year of 1899 counts as ignored: the event is
        // acknowledged but never stored, and only text that is not a punch is logged.
        const bool usable = e.punch && e.punch->enrollNumber > 0 && e.punch->time.isValid()
            && e.punch->time.date().year() >= 1900 && e.punch->time.date().year() <= 9999;
        if (!usable) {
            // Nothing to store: acknowledged, so the device does not send it
            // for ever.
            if (!e.punch)
                log(QStringLiteral("%1号考勤机 (%2) 发送了无法识别的记录: %3")
                        .arg(e.frame.machine)
                        .arg(client->address, QString::fromUtf8(e.frame.text.left(200))));
            ++m_counters.ignored;
            socket->write(PushServerSession::acknowledgement(e.frame));
            continue;
        }
        const QString key = eventKey(e.frame);
        // A resend of an event still queued or awaiting retry adds no row; the waiting entry is
        // moved to this socket, so the acknowledgement goes to the live connection.
        if (m_waitingKeys.contains(key)) {
            // Sent again while it waits: the one waiting answers for it, on
            // this connection now.
            for (auto* list : {&m_queue, &m_retry})
                for (Waiting& w : *list)
                    if (eventKey(w.frame) == key)
                        w.socket = socket;
            continue;
        }
        Waiting w;
        w.socket = socket;
        w.frame = e.frame;
        w.punch.address = client->address;
        w.punch.port = client->port;
        w.punch.machine = e.punch->machine;
        w.punch.enrollNumber = e.punch->enrollNumber;
        w.punch.verifyMode = e.punch->verifyMode;
        w.punch.inOutMode = e.punch->inOutMode;
        w.punch.time = e.punch->time;
        w.punch.serialNumber = e.punch->serialNumber;
        m_waitingKeys.insert(key);
        m_queue.push_back(std::move(w));
    }
    if (!m_queue.empty())
        scheduleFlush();
    // Refusals come after the events of the same input are queued, and each reason is refused,
    // logged and counted on its own.
    if (out.close)
        for (const QString& why : out.refusals)
            refuse(socket, why);
}

void THMRealSvr::scheduleFlush()
{
    // While the retry timer runs, new punches only wait in m_queue and go out with the retry
    // batch.
    if (m_flushScheduled || m_retryTimer->isActive())
        return;
    m_flushScheduled = true;
    // Everything that arrives before the event loop comes round again goes
    // into one commit.
    QTimer::singleShot(0, this, [this] {
        m_flushScheduled = false;
        flush();
    });
}

void THMRealSvr::flush()
{
    // The retry batch comes first, then the queue, so punches are stored in the order they
    // arrived.
    std::vector<Waiting> batch = std::move(m_retry);
    m_retry.clear();
    for (auto& w : m_queue)
        batch.push_back(std::move(w));
    m_queue.clear();
    if (batch.empty())
        return;

    // rows[i] matches batch[i]; the loop after the store reads the employee and stored flag back
    // by that index.
    std::vector<data::RealtimePunch> rows;
    rows.reserve(batch.size());
    for (const Waiting& w : batch) {
        data::RealtimePunch r;
        r.enrol = devices::enrollText(w.punch.enrollNumber).toStdString();
        const QDate d = w.punch.time.date();
        r.day = data::Date::fromYmd(d.year(), unsigned(d.month()), unsigned(d.day()));
        r.time = w.punch.time.toString(QStringLiteral("HH:mm")).toStdString();
        r.device = w.punch.machine;
        rows.push_back(std::move(r));
    }
    try {
        // A connection that cannot be opened is turned into a DbError, so it follows the same
        // retry path as a failed store.
        if (!ensureDatabase())
            throw data::DbError(m_error.toStdString());
        data::storeRealtimePunches(*m_db, rows);
    } catch (const std::exception& e) {
        // Kept, tried again, and said; the devices keep them as well until
        // they are acknowledged.
        ++m_counters.failedStores;
        const QString why = QString::fromUtf8(e.what());
        // Only the first failure of a run is logged; later ones only emit storeFailed.
        if (m_retryDelayMs == 0)
            log(QStringLiteral("%1 条实时记录保存失败, 稍后重试: %2").arg(batch.size()).arg(why));
        emit storeFailed(why);
        // A connection that failed may be broken for good: a new one next time.
        if (m_db && m_db->transactionDepth() == 0 && m_db->kind() == data::DbKind::Postgres)
            m_db.reset();
        m_retry = std::move(batch);
        // The delays run 500, 1000, 2000, 4000, 8000 ms, then stay at 10000.
        m_retryDelayMs = m_retryDelayMs == 0 ? kFirstRetryMs : std::min(m_retryDelayMs * 2, kLongestRetryMs);
        m_retryTimer->start(m_retryDelayMs);
        return;
    }
    // A recovery after failures is logged once, with the size of the batch that got through.
    if (m_retryDelayMs != 0)
        log(QStringLiteral("实时记录保存恢复正常, 已保存 %1 条").arg(batch.size()));
    m_retryDelayMs = 0;
    m_retryTimer->stop();

    for (std::size_t i = 0; i < batch.size(); ++i) {
        Waiting& w = batch[i];
        // Keys are removed only after a successful store, so resends during a retry are merged
        // rather than stored twice.
        m_waitingKeys.remove(eventKey(w.frame));
        w.punch.employee = QString::fromStdString(rows[i].employee);
        w.punch.name = QString::fromStdString(rows[i].name);
        w.punch.isNew = rows[i].stored;
        ++m_counters.received;
        if (rows[i].stored)
            ++m_counters.stored;
        // A socket that has closed or been deleted (QPointer null) gets no acknowledgement; the
        // device resends, and that row comes back with stored false, so isNew is false.
        if (w.socket && w.socket->state() == QAbstractSocket::ConnectedState)
            w.socket->write(PushServerSession::acknowledgement(w.frame));
    }
    // The signals go out only after every acknowledgement of the batch is written.
    for (const Waiting& w : batch) {
        const ReceivedPunch& p = w.punch;
        emit OnReceiveGLogData(
            this, p.address, p.port, p.machine, int(p.enrollNumber), p.verifyMode, p.inOutMode, p.time, p.serialNumber);
        emit punchReceived(p);
    }
}

} // namespace horalog::realtime
