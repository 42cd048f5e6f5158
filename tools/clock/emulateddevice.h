#pragma once

#include "devices/corecommands.h"
#include "devices/frame.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTime>

#include <cstdint>
#include <deque>
#include <vector>

namespace horalog::clock {

// One user enrolled on an emulated device.
struct EmulatedUser {
    std::uint32_t enroll = 0;
    bool manager = false;
    QString name; // at most eight characters, blanks trimmed
    QByteArray fingerprint; // 1024-byte template; empty when none enrolled
};

// What one connection to the emulator (the pseudo-terminal, or one TCP
// connection) knows about its host: whether it is a network connection, and
// which link sessions have opened which device with the password.
struct ConnectionState {
    explicit ConnectionState(bool network = false)
        : network(network)
    {
    }
    bool network;
    // Challenges handed out, by device and session.
    QHash<QString, QByteArray> challenges;
    // Device and session pairs that proved the password.
    QSet<QString> authenticated;
};

// The state and the command handling of one emulated time clock of any
// family: users, punches, its own clock, its memory of the last reply, the
// core commands every family shares (opening a network session with the
// password, reading logs in batches, pushing punches as events). A family
// derives from it and answers its own command set in executeFamily(). Pure
// logic, no I/O: handle() turns a request frame into the reply frame the
// device would send. Not thread-safe; ClockEmulator serialises access.
class EmulatedDevice {
public:
    static constexpr int kTemplateSize = 1024;
    // How long the device remembers its last request and reply for answering
    // a repetition (0: not at all).
    static constexpr int kReplyMemoryMs = 10000;
    // How long an event waits for its acknowledgement before it is sent again.
    static constexpr int kEventRepeatMs = 300;

    EmulatedDevice(devices::Family family, int machineNumber, bool keepsSeconds);
    virtual ~EmulatedDevice();

    devices::Family family() const { return m_family; }
    int machineNumber() const { return m_machine; }
    // A device whose machine number was changed over the line answers to the
    // new one (the emulator files it under that number).
    void setMachineNumber(int machineNumber) { m_machine = machineNumber; }

    devices::Frame handle(const devices::Frame& request, ConnectionState& connection);
    // A request on a serial line.
    devices::Frame handle(const devices::Frame& request)
    {
        ConnectionState serial;
        return handle(request, serial);
    }

    // The device clock runs beside the computer's, shifted by the offset the
    // last date/time command set.
    QDateTime now() const;
    void setNow(const QDateTime& time);

    // Users.
    void addUser(const EmulatedUser& user);
    // count users from firstEnroll on; the first `managers` of them are
    // managers; every fifth user has no name; templates are derived from the
    // enrol number, so the same user gets the same template everywhere.
    void addUsers(int count, int managers, std::uint32_t firstEnroll = 1);
    const QMap<std::uint32_t, EmulatedUser>& users() const { return m_users; }
    static QByteArray templateFor(std::uint32_t enroll);

    // Punches (a device that keeps no seconds drops them).
    void addPunch(std::uint32_t enroll, const QDateTime& time, int inOutMode = 0);
    void addPunch(std::uint32_t enroll, const QDate& day, const QTime& time);
    // punchesPerDay punches (at most 8) for every user on every day of the range.
    void generatePunches(const QDate& from, const QDate& to, int punchesPerDay);
    int punchCount() const { return int(m_logs.size()); }
    QList<QTime> punchesOf(std::uint32_t enroll, const QDate& day) const;
    // Punches not yet marked as collected (core command "logs collected").
    int newPunchCount() const;
    // Every punch the device holds, in the order stored.
    std::vector<devices::core::DeviceLog> allPunches() const
    {
        std::vector<devices::core::DeviceLog> out;
        for (const Log& l : m_logs)
            out.push_back({l.enroll, l.time, l.inOut});
        return out;
    }

    // Commands this device has carried out, by number (repetitions answered
    // from memory not counted).
    const QHash<int, int>& commandCounts() const { return m_commandCounts; }

    void setReplyMemoryMs(int ms) { m_replyMemoryMs = ms; }

    // The communication password (DEVPAS) a network session must prove.
    void setCommPassword(std::int32_t password) { m_password = password; }
    std::int32_t commPassword() const { return m_password; }
    // Whether a request on this connection needs an opened session first:
    // network connections of the families that have a network link.
    virtual bool needsAuthentication(const ConnectionState& connection) const;

    // Real-time push: the device stores the punch and sends it as an event
    // until the host acknowledges it.
    void pushPunch(std::uint32_t enroll, const QDateTime& time, int verifyMode = 1, int inOutMode = 0);
    // The event frames due now: never sent, or sent repeatMs ago without an
    // acknowledgement.
    std::vector<devices::Frame> dueEvents(int repeatMs = kEventRepeatMs);
    void acknowledge(const devices::Frame& ack);
    int pendingEvents() const { return int(m_events.size()); }
    // How often each event has been sent so far, in order of pushing.
    const QList<int>& eventSendCounts() const { return m_eventSends; }

    // Real-time push to a server: the device connects to host:port itself
    // (PushClock), opens with its communication password and sends its
    // events there instead of on the host's connections. An empty host or
    // port 0 stops it.
    void setPushTarget(const QString& host, int port);
    QString pushHost() const { return m_pushHost; }
    int pushPort() const { return m_pushPort; }
    bool pushes() const { return !m_pushHost.isEmpty() && m_pushPort > 0; }
    // Punches the device makes by itself while pushing, per second (0: none).
    void setPushRate(double perSecond) { m_pushRate = perSecond; }
    double pushRate() const { return m_pushRate; }
    // Every waiting event goes out again at once (a new connection).
    void resendEvents();
    // The punches the server acknowledged, each once, in order, and how long
    // each waited for it from its first sending (microseconds).
    const QList<devices::core::PunchEvent>& acknowledgedPunches() const { return m_acknowledged; }
    const std::vector<qint64>& acknowledgementLatenciesUs() const { return m_ackLatencies; }

protected:
    devices::Frame reply(const devices::Frame& request, const QString& text, const QByteArray& block = {}) const;
    devices::Frame refuse(const devices::Frame& request, devices::DeviceError code, const QString& why) const;
    // The family's own commands; the base refuses them as unknown.
    virtual devices::Frame executeFamily(const devices::Frame& request);

    // Punch storage shared with the family command sets.
    void clearPunches();
    void clearUsers() { m_users.clear(); }
    QMap<std::uint32_t, EmulatedUser>& userMap() { return m_users; }

private:
    devices::Frame execute(const devices::Frame& request, ConnectionState& connection);
    devices::Frame openSession(const devices::Frame& request, ConnectionState& connection);
    devices::Frame authenticate(const devices::Frame& request, ConnectionState& connection);
    devices::Frame selectLogs(const devices::Frame& request);
    devices::Frame nextLogs(const devices::Frame& request);
    devices::Frame logsCollected(const devices::Frame& request);
    QString sessionKey(const devices::Frame& request) const;

    struct Log {
        std::uint32_t enroll;
        QDateTime time;
        int inOut;
        bool collected;
    };
    struct PendingEvent {
        devices::Frame frame;
        QElapsedTimer sentAt;
        bool sent = false;
        int index = 0; // into m_eventSends
        QElapsedTimer firstSent;
    };

    devices::Family m_family;
    int m_machine;
    bool m_keepsSeconds;
    QMap<std::uint32_t, EmulatedUser> m_users;
    QHash<std::uint32_t, QMap<QDate, QList<QTime>>> m_punches;
    std::vector<Log> m_logs;
    qint64 m_offsetSecs = 0;
    QHash<int, int> m_commandCounts;
    std::int32_t m_password = 0;

    // The last selection of logs (indexes into m_logs, in time order).
    std::vector<std::size_t> m_selection;

    // The last request and its reply: a repeated request (same session,
    // sequence number and content) arriving within the memory window is
    // answered again without being carried out twice.
    devices::Frame m_lastRequest;
    bool m_haveLast = false;
    devices::Frame m_lastReply;
    QElapsedTimer m_lastAt;
    int m_replyMemoryMs = kReplyMemoryMs;

    // Events: numbered in a session of the device's own.
    std::uint32_t m_eventSession;
    std::uint16_t m_eventSequence = 0;
    std::deque<PendingEvent> m_events;
    QList<int> m_eventSends;

    // Real-time push.
    QString m_pushHost;
    int m_pushPort = 0;
    double m_pushRate = 0;
    QList<devices::core::PunchEvent> m_acknowledged;
    std::vector<qint64> m_ackLatencies;
};

} // namespace horalog::clock
