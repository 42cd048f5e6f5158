#pragma once

// The "M9" command set of our device protocol (docs/device-protocol.md,
// "The M9 command set"): command numbers, the texts' keys and the blocks'
// layouts, shared by the host's control (THMAttendOcx) and the emulated
// device. Header only, so the emulator needs nothing but the device core.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace horalog::devices::m9 {

// The value the host passes to every opening of a link (serial, network,
// USB). A control given any other value opens nothing.
inline constexpr int kOpenKey = 0x484D3039; // "HM09"

// Device commands, numbered as the control methods that send them.
inline constexpr int kCmdEnableDevice = 5; // 允许=<0/1>
inline constexpr int kCmdPowerOff = 7;
inline constexpr int kCmdStatus = 8; // 项=<n> -> 值=<v>
inline constexpr int kCmdGetTime = 9; // -> 时间=<yyyy-MM-dd HH:mm:ss>
inline constexpr int kCmdSetTime = 10; // 时间=<yyyy-MM-dd HH:mm:ss>
inline constexpr int kCmdSetMachineNumber = 12; // 类型=2,新机号=<n>
inline constexpr int kCmdClearLogs = 22;
inline constexpr int kCmdGetBells = 23; // -> 数量=<n>, block: the bell area
inline constexpr int kCmdSetBells = 24; // 数量=<n>, block: the bell area
inline constexpr int kCmdWriteNumber = 26; // 用户ID=,备份号=,号码=
inline constexpr int kCmdFinishWrites = 27;
inline constexpr int kCmdDeleteRecord = 28; // 用户ID=,备份号=
inline constexpr int kCmdSetPrivilege = 35; // 用户ID=,备份号=,权限=
inline constexpr int kCmdBeginListing = 36; // -> 记录数=<n>
inline constexpr int kCmdNextListing = 37; // 起始=,最多= -> 起始=,条数=,剩余=, block: list entries
inline constexpr int kCmdClearData = 39;
inline constexpr int kCmdGetName = 40; // 用户ID= -> block: the name (UTF-8)
inline constexpr int kCmdSetName = 41; // 用户ID=, block: the name (UTF-8)
inline constexpr int kCmdReadRecord = 47; // 用户ID=,备份号= -> 权限=[,号码=], block: the template
inline constexpr int kCmdWriteRecord = 48; // 用户ID=,备份号=,权限=[,号码=], block: the template
inline constexpr int kCmdGetDoorState = 53; // -> 门状态=<s>
inline constexpr int kCmdSetDoorState = 54; // 门状态=<s>
inline constexpr int kCmdGetDoorZones = 55; // 时段=<zone> -> block: the door period area
inline constexpr int kCmdGetUserDoor = 56; // 用户ID= -> 组=<g>, block: the user's area
inline constexpr int kCmdSetUserDoor = 57; // 用户ID=,组=, block: the user's area
inline constexpr int kCmdGetDoorGroup = 58; // 组= -> block: the group's area
inline constexpr int kCmdSetDoorGroup = 59; // 组=, block: the group's area
inline constexpr int kCmdSetDoorZones = 74; // 时段=<zone>, block: the door period area
inline constexpr int kCmdSetServer = 100; // 地址=,端口=

// Status counters (command 8).
enum StatusItem : int {
    kStatusManagers = 1,
    kStatusUsers = 2,
    kStatusFingerprints = 3,
    kStatusPasswords = 4,
    kStatusNewManagementLogs = 5,
    kStatusNewLogs = 6,
    kStatusManagementLogs = 7,
    kStatusLogs = 8,
    kStatusCards = 9,
};

// Backup numbers: 0-9 fingerprints, 10 the password, 11 the ID card.
inline constexpr int kLastFingerBackup = 9;
inline constexpr int kPasswordBackup = 10;
inline constexpr int kCardBackup = 11;
inline bool isFingerBackup(int backup)
{
    return backup >= 0 && backup <= kLastFingerBackup;
}
inline bool isValidBackup(int backup)
{
    return backup >= 0 && backup <= kCardBackup;
}

inline constexpr int kMaxTemplateSize = 2048; // bytes; its text is twice as long
inline constexpr int kMaxPrivilege = 3; // 0 user, 1 manager, 2 and 3 kept as given
inline constexpr int kMaxNameLength = 24; // characters the device keeps
inline constexpr int kBellCount = 24;
inline constexpr int kBellAreaSize = 72; // flags, hours, minutes of 24 bells
inline constexpr int kDoorAreaSize = 28; // 7 days from Sunday x begin h, m, end h, m
inline constexpr int kMaxDoorZone = 50;
inline constexpr int kMaxDoorGroup = 50;
inline constexpr int kDoorGroupZones = 3; // a group (or a user) names up to three zones
inline constexpr int kMaxDoorAreaSize = 28; // the most a group or user area may carry

// One entry of the enrolment listing (command 37): enrol number (4 bytes,
// big-endian), backup number (1), privilege (1).
inline constexpr int kListEntrySize = 6;
inline constexpr int kMaxListEntriesPerReply = 16384 / kListEntrySize;

struct ListEntry {
    std::uint32_t enroll = 0;
    int backup = 0;
    int privilege = 0;

    bool operator==(const ListEntry&) const = default;
};

inline void appendListEntry(QByteArray& block, const ListEntry& e)
{
    block.append(char((e.enroll >> 24) & 0xff));
    block.append(char((e.enroll >> 16) & 0xff));
    block.append(char((e.enroll >> 8) & 0xff));
    block.append(char(e.enroll & 0xff));
    block.append(char(e.backup));
    block.append(char(e.privilege));
}

// nullopt when the block is not a whole number of entries or an entry holds
// a backup number or privilege no device gives.
inline std::optional<std::vector<ListEntry>> parseListEntries(const QByteArray& block)
{
    if (block.size() % kListEntrySize != 0)
        return std::nullopt;
    std::vector<ListEntry> out;
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
    for (qsizetype i = 0; i < block.size(); i += kListEntrySize, p += kListEntrySize) {
        ListEntry e;
        e.enroll = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        e.backup = p[4];
        e.privilege = p[5];
        if (!isValidBackup(e.backup) || e.privilege > kMaxPrivilege || e.enroll > 99999999u)
            return std::nullopt;
        out.push_back(e);
    }
    return out;
}

// A fingerprint's data text: its template bytes as upper-case hexadecimal
// digits. nullopt for a text that is not one (odd length, other characters,
// empty or longer than a template can be).
inline QString templateText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}
inline std::optional<QByteArray> templateBytes(const QString& text)
{
    if (text.isEmpty() || text.size() % 2 != 0 || text.size() > 2 * kMaxTemplateSize)
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

// A password's or card's data text: its number in decimal digits, at most
// nine of them (a card number or a password fits 32 bits).
inline std::optional<qint64> numberOfText(const QString& text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toLongLong();
}

} // namespace horalog::devices::m9
