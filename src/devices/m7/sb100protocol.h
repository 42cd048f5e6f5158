#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace horalog::devices::m7 {

// The M7 command set of our device protocol (docs/device-protocol.md, "The
// M7 command set"), shared by the host's control (TSB100BPC) and the clock
// emulator. Command numbers are those of the control methods they serve;
// reading logs goes through the core commands.
namespace cmd {
inline constexpr int kReadEnrollment = 2;
inline constexpr int kWriteEnrollment = 3;
inline constexpr int kDeleteEnrollment = 4;
inline constexpr int kStatus = 13;
inline constexpr int kSetDeviceInfo = 15;
inline constexpr int kEnableDevice = 16;
inline constexpr int kSetTime = 18;
inline constexpr int kGetTime = 19;
inline constexpr int kPowerOff = 21;
inline constexpr int kModifyPrivilege = 22;
inline constexpr int kListEnrollments = 23;
inline constexpr int kClearData = 26;
inline constexpr int kClearLogs = 31;
inline constexpr int kGetUserName = 33;
inline constexpr int kSetUserName = 34;
inline constexpr int kGetBells = 39;
inline constexpr int kSetBells = 40;
} // namespace cmd

// A fingerprint template: 459 32-bit words. The control's template array has
// 460 elements (indexes 0 to 459); the first 459 carry the template.
inline constexpr int kTemplateWords = 459;
inline constexpr int kTemplateArraySize = 460;
// On the wire: the 459 words, big-endian.
inline constexpr int kTemplateBlockSize = kTemplateWords * 4;
// As stored in Finger.FPdata: eight upper-case hex digits per word, joined by
// single blanks.
inline constexpr int kTemplateTextSize = kTemplateWords * 9 - 1;

// Backup numbers: 0 to 9 fingerprints, 10 the password, 11 the ID card. A
// write with a backup code of 20 or more replaces the record of backup
// code - 20.
inline constexpr int kPasswordBackup = 10;
inline constexpr int kCardBackup = 11;
inline constexpr int kReplaceOffset = 20;

// The bell area: bytes 0-23 the enabled flags, 24-47 the hours, 48-71 the
// minutes of up to 24 bell times.
inline constexpr int kBellSlots = 24;
inline constexpr int kBellAreaSize = 3 * kBellSlots;

// Longest user name a device keeps, in characters.
inline constexpr int kMaxNameLength = 24;

// One record of the enrolment listing (command 23): 8 bytes, big-endian:
// enrol number (4), e-machine number (2), backup number (1), privilege (1).
struct ListedRecord {
    std::uint32_t enroll = 0;
    int eMachine = 0;
    int backup = 0;
    int privilege = 0;
    bool operator==(const ListedRecord&) const = default;
};
inline constexpr int kListedRecordSize = 8;
inline constexpr int kMaxListedPerReply = 16384 / kListedRecordSize;

void appendListedRecord(QByteArray& block, const ListedRecord& record);
// nullopt when the block is not a whole number of records.
std::optional<std::vector<ListedRecord>> parseListedRecords(const QByteArray& block);

QByteArray templateBlock(const std::vector<std::int32_t>& words);
// nullopt unless the block is exactly kTemplateBlockSize bytes.
std::optional<std::vector<std::int32_t>> templateWords(const QByteArray& block);

// The template as Finger.FPdata holds it (4130 characters).
QString templateToText(const std::vector<std::int32_t>& words);
// The template array (460 elements) from an FPdata text: all elements 0,
// then groups of eight characters, each followed by one separator, parsed as
// hexadecimal into the next element; the first group that is shorter than
// eight characters or is not hexadecimal ends the parse.
std::vector<std::int32_t> templateFromText(const QString& text);
// Whether the text is a template in this family's form: exactly 459 groups of
// eight upper-case hexadecimal digits separated by single blanks. Templates
// of other families (a 1024-byte block, another family's text) are not.
bool isTemplateText(const QByteArray& text);

// The value of key in a text "key=value,key=value"; nullopt when missing.
std::optional<QString> valueOf(const QString& text, const QString& key);
// The value of the last key of a text, which may hold commas (a name):
// everything after "key=" when the text has it.
std::optional<QString> tailValueOf(const QString& text, const QString& key);

} // namespace horalog::devices::m7
