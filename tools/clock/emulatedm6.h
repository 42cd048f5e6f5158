#pragma once

#include "devices/frame.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTime>

#include <cstdint>

namespace horalog::clock {

// One user enrolled on an emulated device.
struct EmulatedUser {
    std::uint32_t enroll = 0;
    bool manager = false;
    QString name; // at most eight characters, blanks trimmed
    QByteArray fingerprint; // 1024-byte template; empty when none enrolled
};

// The state and the command handling of one emulated "M6" time clock: users,
// managers, templates, names, punches and its own clock. Pure logic, no I/O:
// handle() turns a request frame into the reply frame the device would send.
// Not thread-safe; ClockEmulator serialises access.
class EmulatedM6 {
public:
    static constexpr int kTemplateSize = 1024;
    static constexpr int kReplyTextLimit = 1023; // the host's reply area is 1024 bytes
    static constexpr int kListWordLimit = 3001;

    explicit EmulatedM6(int machineNumber);

    int machineNumber() const { return m_machine; }

    devices::Frame handle(const devices::Frame& request);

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

    // Punches.
    void addPunch(std::uint32_t enroll, const QDateTime& time);
    void addPunch(std::uint32_t enroll, const QDate& day, const QTime& time);
    // punchesPerDay punches (at most 8) for every user on every day of the range.
    void generatePunches(const QDate& from, const QDate& to, int punchesPerDay);
    int punchCount() const { return m_punchCount; }
    QList<QTime> punchesOf(std::uint32_t enroll, const QDate& day) const;

    // Commands this device has carried out, by number (repetitions answered
    // from memory not counted).
    const QHash<int, int>& commandCounts() const { return m_commandCounts; }

    // How many user words the list command may send at most. A real device
    // sends what its memory holds; lowering this makes a device whose list
    // announces more users than the block carries.
    void setListWordLimit(int words) { m_listWordLimit = words; }

    // How long the device remembers its last request and reply for answering
    // a repetition (0: not at all).
    static constexpr int kReplyMemoryMs = 10000;
    void setReplyMemoryMs(int ms) { m_replyMemoryMs = ms; }

private:
    devices::Frame reply(const devices::Frame& request, const QString& text, const QByteArray& block = {}) const;
    devices::Frame execute(const devices::Frame& request);

    int m_machine;
    QMap<std::uint32_t, EmulatedUser> m_users;
    QHash<std::uint32_t, QMap<QDate, QList<QTime>>> m_punches;
    int m_punchCount = 0;
    qint64 m_offsetSecs = 0;
    QHash<int, int> m_commandCounts;
    int m_listWordLimit = kListWordLimit;

    // The last request and its reply: a repeated request (same session,
    // sequence number and content) arriving within the memory window is
    // answered again without being carried out twice.
    devices::Frame m_lastRequest;
    bool m_haveLast = false;
    devices::Frame m_lastReply;
    QElapsedTimer m_lastAt;
    int m_replyMemoryMs = kReplyMemoryMs;
};

} // namespace horalog::clock
