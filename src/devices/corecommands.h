#pragma once

#include "frame.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace horalog::devices {

// Commands that the devices of every family understand beside their own
// command set, and the data they carry (docs/device-protocol.md, "Core
// commands"). Numbers from 0xF000 up are kept for them; a family's own
// commands stay below.
namespace core {

// Opening a network link: the device gives a challenge, the host proves it
// knows the communication password (DEVPAS) without sending it, and the
// device proves the same back.
inline constexpr std::uint16_t kOpenSession = 0xF001;
inline constexpr std::uint16_t kAuthenticate = 0xF002;

// Reading logs in batches: select all or new logs, fetch them from a position
// on, several per reply, and mark the new ones as collected once stored.
inline constexpr std::uint16_t kSelectLogs = 0xF010;
inline constexpr std::uint16_t kNextLogs = 0xF011;
inline constexpr std::uint16_t kLogsCollected = 0xF012;

// The device-initiated event of a punch (real-time push), frame kind Event.
inline constexpr std::uint16_t kPunchEvent = 0xF020;

// One log as kNextLogs carries it: 12 bytes, big-endian:
// enrol number (4), year (2), month, day, hour, minute, second, in/out mode.
inline constexpr int kLogRecordSize = 12;
// The most records one reply can carry.
inline constexpr int kMaxLogsPerReply = kMaxBlockLength / kLogRecordSize;

struct DeviceLog {
    std::uint32_t enrollNumber = 0;
    QDateTime time;
    int inOutMode = 0;

    bool operator==(const DeviceLog&) const = default;
};

void appendLogRecord(QByteArray& block, const DeviceLog& log);
// The records of a block; nullopt when its length is not a whole number of
// records or a record holds an impossible date or time.
std::optional<std::vector<DeviceLog>> parseLogRecords(const QByteArray& block);

// The proofs of the authentication exchange: HMAC-SHA256 keyed with the
// password's decimal text over a role label, the device's challenge, the
// host's nonce and the link session, family and machine number, so a proof
// is good for one session with one device only.
enum class ProofRole { Host, Device };
QByteArray authenticationProof(ProofRole role, std::int32_t password, const QByteArray& challenge,
    const QByteArray& hostNonce, std::uint32_t session, Family family, int machine);
// Compares two proofs in time independent of where they differ.
bool sameProof(const QByteArray& a, const QByteArray& b);
inline constexpr int kNonceSize = 16;

// A punch pushed by a device.
struct PunchEvent {
    int machine = 0;
    std::uint32_t enrollNumber = 0;
    QDateTime time;
    int verifyMode = 0;
    int inOutMode = 0;
    QString serialNumber;

    bool operator==(const PunchEvent&) const = default;
};

// "机号=<m>,用户ID=<%.8d>,时间=<yyyy-MM-dd hh:mm:ss>,验证=<n>,进出=<n>,序列号=<text>"
QByteArray punchEventText(const PunchEvent& event);
// nullopt when the frame is not a punch event or its text is malformed.
std::optional<PunchEvent> parsePunchEvent(const Frame& frame);

// The value of key in a core reply text "key=value,key=value"; empty when
// the key is missing.
QString fieldOf(const QString& text, const QString& key);

} // namespace core

} // namespace horalog::devices
