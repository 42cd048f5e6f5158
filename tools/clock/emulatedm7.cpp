/*
 * Emulates an M7 time clock whose enrolment data is a map of records keyed by enrol number and
 * backup number, plus names, bells and flags. Users of the shared device state are copied into
 * this map lazily: each public accessor and executeFamily first calls adoptUsers, which converts
 * every not-yet-seen user once. executeFamily reads "key=value" arguments with m7::valueOf, checks
 * them, changes the records or the shared punch state, and answers through answer() or fail(),
 * which can stamp a fixed machine number on the reply. A listing is served page by page from a
 * snapshot taken when it starts at position 0. writeExportFile writes the punches as a
 * tab-separated export.
 */
#include "emulatedm7.h"

#include "devices/logline.h"
#include "devices/m7/sb100protocol.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

namespace horalog::clock {

using devices::DeviceError;
using devices::Frame;
namespace m7 = devices::m7;

namespace {

const QString kOk = QStringLiteral("状态=0");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Gives nothing when the key is missing or its value is not an integer, so callers cannot tell the
// two cases apart.
std::optional<int> number(const QString& text, const QString& key)
{
    const auto v = m7::valueOf(text, key);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const int n = v->toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Like number(), but the user ID must be exactly eight characters that parse as unsigned.
std::optional<std::uint32_t> enrollOf(const QString& text)
{
    const auto v = m7::valueOf(text, QStringLiteral("用户ID"));
    if (!v || v->size() != 8)
        return std::nullopt;
    bool ok = false;
    const uint n = v->toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(n) : std::nullopt;
}

} // namespace

EmulatedM7::EmulatedM7(int machineNumber)
    : EmulatedDevice(devices::Family::M7, machineNumber, false)
    , m_bells(m7::kBellAreaSize, '\0')
{
}

std::vector<std::int32_t> EmulatedM7::templateWordsFor(std::uint32_t enroll, int finger)
{
    // A fixed seed makes the words deterministic: the same enrol number and finger always give the
    // same 459 words, on every device and run. The products wrap modulo 2^32.
    QRandomGenerator gen(enroll * 2246822519u + std::uint32_t(finger) * 3266489917u + 7);
    std::vector<std::int32_t> words(m7::kTemplateWords);
    for (auto& w : words)
        w = std::int32_t(gen.generate());
    return words;
}

void EmulatedM7::adoptUsers()
{
    // m_adopted keeps a user from being enrolled twice, and from being enrolled again after its
    // records have been deleted. For enrol number 30 the code creates backups 0, 1, 10 (password
    // 1030) and 11 (card 9000030).
    for (const EmulatedUser& u : users()) {
        if (m_adopted.contains(u.enroll))
            continue;
        m_adopted.insert(u.enroll);
        const int privilege = u.manager ? 1 : 0;
        m_records.insert({u.enroll, 0}, {privilege, 0, templateWordsFor(u.enroll, 0)});
        if (u.enroll % 2 == 0)
            m_records.insert({u.enroll, 1}, {privilege, 0, templateWordsFor(u.enroll, 1)});
        if (u.enroll % 5 == 0)
            m_records.insert({u.enroll, m7::kPasswordBackup}, {privilege, std::int32_t(1000 + u.enroll), {}});
        if (u.enroll % 3 == 0)
            m_records.insert({u.enroll, m7::kCardBackup}, {privilege, std::int32_t(9000000 + u.enroll), {}});
        if (!u.name.isEmpty())
            m_names.insert(u.enroll, u.name);
    }
}

const QMap<EmulatedM7::Key, EmulatedM7::Record>& EmulatedM7::records()
{
    adoptUsers();
    return m_records;
}

void EmulatedM7::setRecord(std::uint32_t enroll, int backup, const Record& record)
{
    adoptUsers();
    // Marking the enrol number as adopted keeps a user added later to the shared state from
    // getting generated records next to this one.
    m_adopted.insert(enroll);
    m_records.insert({enroll, backup}, record);
}

QString EmulatedM7::nameOf(std::uint32_t enroll)
{
    adoptUsers();
    return m_names.value(enroll);
}

void EmulatedM7::setName(std::uint32_t enroll, const QString& name)
{
    adoptUsers();
    m_names.insert(enroll, name);
}

int EmulatedM7::countRecords(int fromBackup, int toBackup) const
{
    // Both ends of the backup range are inclusive.
    return int(std::count_if(m_records.keyBegin(), m_records.keyEnd(),
        [&](const Key& k) { return k.second >= fromBackup && k.second <= toBackup; }));
}

// m_answerAs replaces the machine number that reply() put in the frame, so the reply names a
// different device than the one that was asked.
Frame EmulatedM7::answer(const Frame& request, const QString& text, const QByteArray& block)
{
    Frame r = reply(request, text, block);
    if (m_answerAs >= 0)
        r.machine = std::uint16_t(m_answerAs);
    return r;
}

Frame EmulatedM7::executeFamily(const Frame& request)
{
    // Adoption runs before any lookup, so the first command already sees users that were added to
    // the shared state.
    adoptUsers();
    const QString text = QString::fromUtf8(request.text);
    auto fail = [&](DeviceError code, const QString& why) {
        Frame r = refuse(request, code, why);
        if (m_answerAs >= 0)
            r.machine = std::uint16_t(m_answerAs);
        return r;
    };
    auto bad = [&](const QString& why) { return fail(DeviceError::BadArgument, why); };
    // The record a request names: enrol number and backup number.
    auto recordKey = [&](bool codes) -> std::optional<Key> {
        const auto e = enrollOf(text);
        auto b = number(text, QStringLiteral("备份号"));
        // The machine number must be present, but its value is not compared with this device's
        // number.
        if (!e || !b || !number(text, QStringLiteral("机号")))
            return std::nullopt;
        // Only writes (codes set) accept a backup number at or above kReplaceOffset; it is stored
        // as that number minus kReplaceOffset.
        if (codes && *b >= m7::kReplaceOffset)
            *b -= m7::kReplaceOffset;
        if (*b < 0 || *b > m7::kCardBackup)
            return std::nullopt;
        return Key{*e, *b};
    };
    auto hasUser = [&](std::uint32_t enroll) {
        // Keys sort by enrol number and then by backup, and backups are never negative, so
        // {enroll, 0} finds the user's first record if it has any.
        const auto it = m_records.lowerBound({enroll, 0});
        return it != m_records.end() && it.key().first == enroll;
    };

    switch (request.command) {
    case m7::cmd::kReadEnrollment: {
        const auto key = recordKey(false);
        if (!key)
            return bad(QStringLiteral("参数错误"));
        const auto it = m_records.constFind(*key);
        if (it == m_records.constEnd())
            return fail(DeviceError::NoSuchUser, QStringLiteral("无此登记记录"));
        // Only fingerprint backups (below kPasswordBackup) carry a template block; password and
        // card records reply with text alone.
        return answer(request, QStringLiteral("权限=%1,密码=%2").arg(it->privilege).arg(it->password),
            key->second < m7::kPasswordBackup ? m7::templateBlock(it->words) : QByteArray());
    }
    case m7::cmd::kWriteEnrollment: {
        const auto key = recordKey(true);
        const auto privilege = number(text, QStringLiteral("权限"));
        const auto password = number(text, QStringLiteral("密码"));
        // The password field is required even for a fingerprint write, where its value is not
        // stored.
        if (!key || !privilege || !password || *privilege < 0 || *privilege > 3)
            return bad(QStringLiteral("参数错误"));
        Record r;
        r.privilege = *privilege;
        if (key->second < m7::kPasswordBackup) {
            const auto words = m7::templateWords(request.block);
            if (!words)
                return bad(QStringLiteral("指纹数据长度错误"));
            r.words.assign(words->begin(), words->begin() + m7::kTemplateWords);
        } else {
            r.password = *password;
        }
        // insert replaces any record with the same key, and every accepted write counts as a
        // management record.
        m_records.insert(*key, r);
        ++m_managementRecords;
        return answer(request, kOk);
    }
    case m7::cmd::kDeleteEnrollment: {
        const auto key = recordKey(false);
        if (!key)
            return bad(QStringLiteral("参数错误"));
        // Deleting an absent record still replies OK without counting; the name is dropped once
        // the user has no record left.
        if (m_records.remove(*key) > 0)
            ++m_managementRecords;
        if (!hasUser(key->first))
            m_names.remove(key->first);
        return answer(request, kOk);
    }
    case m7::cmd::kStatus: {
        const auto n = number(text, QStringLiteral("状态号"));
        if (!n)
            return bad(QStringLiteral("参数错误"));
        QSet<std::uint32_t> users, managers;
        // Users and managers are counted as distinct enrol numbers, so one user with three records
        // counts once, and is a manager if any of its records has privilege 1.
        for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
            users.insert(it.key().first);
            if (it->privilege == 1)
                managers.insert(it.key().first);
        }
        int value = 0;
        switch (*n) {
        case 1:
            value = int(managers.size());
            break;
        case 2:
            value = int(users.size());
            break;
        case 3:
            value = countRecords(0, m7::kPasswordBackup - 1);
            break;
        case 4:
            value = countRecords(m7::kPasswordBackup, m7::kPasswordBackup);
            break;
        case 5:
            value = m_managementRecords;
            break;
        case 6:
            value = newPunchCount();
            break;
        case 7:
            value = countRecords(m7::kCardBackup, m7::kCardBackup);
            break;
        case 8:
            value = punchCount();
            break;
        default:
            return bad(QStringLiteral("状态号错误"));
        }
        return answer(request, QStringLiteral("值=%1").arg(value));
    }
    case m7::cmd::kSetDeviceInfo: {
        const auto info = number(text, QStringLiteral("类别"));
        const auto value = number(text, QStringLiteral("值"));
        if (!info || !value || *info != 2 || *value < 1 || *value > 999)
            return bad(QStringLiteral("参数错误"));
        // The reply still goes out under the number it was asked by; from
        // now on the device answers to the new one.
        const Frame r = answer(request, kOk);
        setMachineNumber(*value);
        return r;
    }
    case m7::cmd::kEnableDevice: {
        const auto on = number(text, QStringLiteral("启用"));
        if (!on || (*on != 0 && *on != 1))
            return bad(QStringLiteral("参数错误"));
        // The value is only stored here and is read back through keypadEnabled().
        m_keypadEnabled = *on == 1;
        return answer(request, kOk);
    }
    case m7::cmd::kSetTime: {
        const QDateTime t
            = QDateTime::fromString(m7::valueOf(text, QStringLiteral("时间")).value_or(QString()), kTimeFormat);
        if (!t.isValid())
            return bad(QStringLiteral("时间格式错误"));
        setNow(t);
        return answer(request, kOk);
    }
    case m7::cmd::kGetTime:
        return answer(request, QStringLiteral("时间=%1").arg(now().toString(kTimeFormat)));
    case m7::cmd::kPowerOff:
        // Only sets the flag that poweredOff() reports; this method keeps answering later
        // requests.
        m_poweredOff = true;
        return answer(request, kOk);
    case m7::cmd::kModifyPrivilege: {
        const auto key = recordKey(false);
        const auto privilege = number(text, QStringLiteral("权限"));
        if (!key || !privilege || *privilege < 0 || *privilege > 3)
            return bad(QStringLiteral("参数错误"));
        const auto it = m_records.find(*key);
        if (it == m_records.end())
            return fail(DeviceError::NoSuchUser, QStringLiteral("无此登记记录"));
        it->privilege = *privilege;
        ++m_managementRecords;
        return answer(request, kOk);
    }
    case m7::cmd::kListEnrollments: {
        const auto from = number(text, QStringLiteral("起始"));
        const auto most = number(text, QStringLiteral("最多"));
        if (!from || !most || *from < 0 || *most < 1)
            return bad(QStringLiteral("参数错误"));
        // Position 0 takes a new snapshot, so records written between pages do not shift later
        // pages. A later start with no snapshot yet gives an empty page.
        if (*from == 0) {
            m_listing.clear();
            for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
                m_listing.push_back({it.key(), it->privilege});
        }
        const int total = int(m_listing.size());
        const int begin = std::min(*from, total);
        // The page size is the smaller of the requested maximum and kMaxListedPerReply. With 250
        // records, a start of 200 and a maximum of 30 (if kMaxListedPerReply allows 30), begin is
        // 200, end 230 and 20 remain. A start past the end gives an empty page with 0 remaining.
        const int end = std::min(total, begin + std::min(*most, m7::kMaxListedPerReply));
        QByteArray block;
        for (int i = begin; i < end; ++i) {
            const auto& [key, privilege] = m_listing[std::size_t(i)];
            // Each listed entry carries the current machine number, which may have changed since
            // the snapshot was taken.
            m7::appendListedRecord(block, {key.first, machineNumber(), key.second, privilege});
        }
        return answer(
            request, QStringLiteral("起始=%1,条数=%2,剩余=%3").arg(begin).arg(end - begin).arg(total - end), block);
    }
    case m7::cmd::kClearData:
        m_records.clear();
        m_names.clear();
        m_listing.clear();
        m_managementRecords = 0;
        // Besides this device's records, names and counter, the users and punches of the shared
        // state are cleared as well.
        clearUsers();
        clearPunches();
        return answer(request, kOk);
    case m7::cmd::kClearLogs:
        clearPunches();
        return answer(request, kOk);
    case m7::cmd::kGetUserName: {
        const auto e = enrollOf(text);
        if (!e || !number(text, QStringLiteral("机号")))
            return bad(QStringLiteral("参数错误"));
        // Existence is judged by records, so a user with records but no name is answered with an
        // empty name.
        if (!hasUser(*e))
            return fail(DeviceError::NoSuchUser, QStringLiteral("无此用户"));
        return answer(request, QStringLiteral("姓名=%1").arg(m_names.value(*e)));
    }
    case m7::cmd::kSetUserName: {
        const auto e = enrollOf(text);
        const auto name = m7::tailValueOf(text, QStringLiteral("姓名"));
        if (!e || !name || !number(text, QStringLiteral("机号")))
            return bad(QStringLiteral("参数错误"));
        if (name->size() > m7::kMaxNameLength)
            return bad(QStringLiteral("姓名超过%1个字符").arg(m7::kMaxNameLength));
        if (!hasUser(*e))
            return fail(DeviceError::NoSuchUser, QStringLiteral("无此用户"));
        m_names.insert(*e, *name);
        return answer(request, kOk);
    }
    case m7::cmd::kGetBells:
        return answer(request, QStringLiteral("数量=%1").arg(m_bellCount), m_bells);
    case m7::cmd::kSetBells: {
        const auto count = number(text, QStringLiteral("数量"));
        // The block holds three rows of kBellSlots bytes, namely flags, hours and minutes. Only
        // the first count slots are checked, but the whole block is stored and returned later by
        // kGetBells.
        if (!count || *count < 0 || *count > m7::kBellSlots || request.block.size() != m7::kBellAreaSize)
            return bad(QStringLiteral("参数错误"));
        for (int i = 0; i < *count; ++i) {
            const int flag = std::uint8_t(request.block[i]);
            const int hour = std::uint8_t(request.block[m7::kBellSlots + i]);
            const int minute = std::uint8_t(request.block[2 * m7::kBellSlots + i]);
            if (flag > 1 || hour > 23 || minute > 59)
                return bad(QStringLiteral("响铃时间错误"));
        }
        m_bellCount = *count;
        m_bells = request.block;
        return answer(request, kOk);
    }
    default:
        return EmulatedDevice::executeFamily(request);
    }
}

bool EmulatedM7::writeExportFile(const QString& path, bool append, QString* error)
{
    adoptUsers();
    QFile file(path);
    // After a Truncate open the file is empty, so the heading is written; with append it is
    // written only when the file was empty.
    if (!file.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate))) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray out;
    if (file.size() == 0)
        out += "No\tMchn\tEnNo\tName\tMode\tDateTime\r\n";
    int n = 0;
    for (const auto& log : allPunches()) {
        // Row numbers start at 1 for each call, so appending several devices to one file repeats
        // them. Users without a name get an empty name column.
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\r\n")
                   .arg(++n)
                   .arg(machineNumber())
                   .arg(log.enrollNumber)
                   .arg(m_names.value(log.enrollNumber))
                   .arg(log.inOutMode)
                   .arg(log.time.toString(QStringLiteral("yyyy-MM-dd  HH:mm")))
                   .toUtf8();
    }
    // A short write counts as failure, and error gets the file's message just as for a failed
    // open.
    if (file.write(out) != out.size()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace horalog::clock
