#pragma once
// THMRealSvr: the real-time log server. Opened on a port, it accepts the
// connections of network devices that push their punches (the push
// protocol, docs/device-protocol.md), stores each punch as an ONETIM row
// with its (employee, day) pair waiting for the rebuild, and acknowledges it
// to the device only once that is committed. Then it raises
// OnReceiveGLogData with the punch.
//
// Only registered devices are served (DeviceGate): everything else is
// refused, the connection closed and the refusal written to the operation
// log with the peer's address, while the registered devices go on being
// served. A punch with enrol number 0 or without a valid time is
// acknowledged and ignored. A store that fails keeps its punches and tries
// again (the operation log says so); the devices keep them too until they
// are acknowledged.
//
// The server writes through a connection of its own, opened when it opens;
// on SQLite that connection commits with synchronous=FULL, so an
// acknowledged punch survives a power cut.

#include "realtime/devicegate.h"
#include "realtime/pushprotocol.h"

#include "data/connection.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace horalog::realtime {

using ConnectionFactory = std::function<std::unique_ptr<data::Connection>()>;

// A punch as stored.
struct ReceivedPunch {
    QString address; // the device's IP address
    int port = 0; // the device's TCP port
    int machine = 0;
    quint32 enrollNumber = 0;
    int verifyMode = 0;
    int inOutMode = 0;
    QDateTime time;
    QString serialNumber;
    QString employee; // ONEEMP: EMPLID, or the enrol number when no employee has it as EMPCAR
    QString name; // EMPNAM; empty when no employee
    bool isNew = true; // false: the same punch was stored already (sent again)
};

class THMRealSvr : public QObject {
    Q_OBJECT
public:
    explicit THMRealSvr(ConnectionFactory openDatabase, QObject* parent = nullptr);
    ~THMRealSvr() override;

    // Opens the server on the port: 1 when it listens, 0 otherwise
    // (errorString(); portInUse() when another program listens there).
    int open(int port);
    // Closes the server: 1 when closed. Stores what it holds first.
    int close(int port);

    bool isListening() const;
    int port() const { return m_port; }
    QString errorString() const { return m_error; }
    bool portInUse() const { return m_portInUse; }
    // Where it listens; any address by default.
    void setListenAddress(const QHostAddress& address) { m_address = address; }
    // Resolves DEVIIP host names (tests).
    void setResolver(DeviceGate::Resolver resolver) { m_gate = DeviceGate(std::move(resolver)); }

    struct Counters {
        qint64 received = 0; // punches stored or found stored
        qint64 stored = 0; // new ONETIM rows
        qint64 ignored = 0; // enrol number 0, no valid time, no punch
        qint64 refused = 0; // connections refused
        qint64 failedStores = 0; // store attempts that failed
    };
    Counters counters() const { return m_counters; }
    // Punches received whose store failed and waits to be tried again.
    int waitingPunches() const { return int(m_retry.size()); }
    int connections() const { return int(m_clients.size()); }

    // Stores what is waiting now (also done on its own).
    void flush();

signals:
    void OnReceiveGLogData(QObject* ASender, const QString& astrDeviceIP, int anDevicePort, int anDeviceID,
        int anSEnrollNumber, int anVerifyMode, int anInOutMode, const QDateTime& anLogDate,
        const QString& astrSerialNo);
    // The same punch with the employee it was stored under.
    void punchReceived(const horalog::realtime::ReceivedPunch& punch);
    void refused(const QString& address, const QString& reason);
    void storeFailed(const QString& reason);

private:
    struct Client;
    struct Waiting {
        QPointer<QTcpSocket> socket;
        devices::Frame frame;
        ReceivedPunch punch;
    };

    void accept();
    void read(QTcpSocket* socket);
    void drop(QTcpSocket* socket);
    void refuse(QTcpSocket* socket, const QString& why);
    void scheduleFlush();
    bool ensureDatabase();

    ConnectionFactory m_openDatabase;
    std::unique_ptr<data::Connection> m_db;
    QTcpServer* m_server;
    QTimer* m_retryTimer;
    QHostAddress m_address = QHostAddress::Any;
    DeviceGate m_gate;
    int m_port = 0;
    QString m_error;
    bool m_portInUse = false;
    bool m_flushScheduled = false;
    QHash<QTcpSocket*, std::shared_ptr<Client>> m_clients;
    std::vector<Waiting> m_queue;
    std::vector<Waiting> m_retry;
    QSet<QString> m_waitingKeys; // family/machine/session/sequence of the queued events
    int m_retryDelayMs = 0;
    Counters m_counters;
};

} // namespace horalog::realtime

Q_DECLARE_METATYPE(horalog::realtime::ReceivedPunch)
