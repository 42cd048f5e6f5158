/*
 * Emulates an M9 time clock's command set on top of the device state shared with the base
 * EmulatedDevice. executeFamily reads the request's key=value text through core::fieldOf and
 * dispatches by command, either inline or to record, writeRecord, listing and doors; commands none
 * of them know fall through doors to the base class. The M9 view of users lives in m_m9Users,
 * keyed by enrol number and then by backup number. Shared users get default records lazily from
 * seed(), which executeFamily and most public methods call first, and m_seeded stops a user from
 * being seeded twice, so records changed over the line are never overwritten by defaults. The two
 * file writers dump punches and records as CRLF, tab-separated text.
 */
#include "emulatedm9.h"

#include "devices/logline.h"
#include "devices/m9/hmattendprotocol.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

namespace horalog::clock {

using devices::DeviceError;
using devices::Frame;
namespace core = devices::core;
namespace m9 = devices::m9;

namespace {

// Reply text of every successful command that has nothing else to report.
const QString kOk = QStringLiteral("状态=0");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The field is parsed as 64-bit, so out-of-range text is refused instead of wrapping. Only
// 0..99999999 passes: "99999999" gives 99999999, while "123456789", "-1" or a missing field give
// nullopt.
std::optional<std::uint32_t> enrollOf(const QString& text)
{
    bool ok = false;
    const qint64 e = core::fieldOf(text, QStringLiteral("用户ID")).toLongLong(&ok);
    if (!ok || e < 0 || e > 99999999)
        return std::nullopt;
    return std::uint32_t(e);
}

// A missing or non-numeric field fails toInt and gives nullopt, like a value outside the inclusive
// range. For example, item 10 with lo 1 and hi 9 is refused.
std::optional<int> intOf(const QString& text, const char* key, int lo, int hi)
{
    bool ok = false;
    const int v = core::fieldOf(text, QString::fromUtf8(key)).toInt(&ok);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

} // namespace

// The bell area starts as kBellAreaSize zero bytes, so a bells read before any write still returns
// a full-size block.
EmulatedM9::EmulatedM9(int machineNumber)
    : EmulatedDevice(devices::Family::M9, machineNumber, true)
    , m_bells(m9::kBellAreaSize, '\0')
{
}

// Deterministic, so the same enrol and backup give the same bytes on every run. For enroll 3 and
// backup 1 the seed is 3*40503 + 977 + 9 = 122495; large enrol numbers wrap modulo 2^32 in the
// unsigned product.
QByteArray EmulatedM9::templateFor(std::uint32_t enroll, int backup)
{
    QRandomGenerator gen(enroll * 40503u + std::uint32_t(backup) * 977u + 9);
    QByteArray t(kTemplateSize, '\0');
    for (int i = 0; i < kTemplateSize; ++i)
        t[i] = char(gen.bounded(256));
    return t;
}

// Every shared user not yet in m_seeded gets fingerprint 0; the other records depend on the enrol
// number. Enroll 12 also gets fingerprint 1, a password and a card (four records), while enroll 4
// gets fingerprint 0 and a card. Privilege is 1 for managers, else 0.
void EmulatedM9::seed()
{
    for (const EmulatedUser& u : users()) {
        if (m_seeded.contains(u.enroll))
            continue;
        m_seeded.insert(u.enroll);
        // operator[] creates the M9 user entry when absent.
        User& m = m_m9Users[u.enroll];
        m.name = u.name;
        const int privilege = u.manager ? 1 : 0;
        m.records.insert(0, {privilege, templateFor(u.enroll, 0), 0});
        if (u.enroll % 3 == 0)
            m.records.insert(1, {privilege, templateFor(u.enroll, 1), 0});
        if (u.enroll % 6 == 0)
            m.records.insert(m9::kPasswordBackup, {privilege, {}, passwordFor(u.enroll)});
        if (u.enroll % 4 == 0)
            m.records.insert(m9::kCardBackup, {privilege, {}, cardFor(u.enroll)});
    }
}

const QMap<std::uint32_t, EmulatedM9::User>& EmulatedM9::m9Users()
{
    seed();
    return m_m9Users;
}

// seed() runs first, and the enrol is then marked seeded before addUser, so the shared user
// created here is not given default records on the next seed(). An existing record at the same
// backup number is replaced.
void EmulatedM9::setRecord(std::uint32_t enroll, int backup, const Record& record)
{
    seed();
    m_seeded.insert(enroll);
    m_m9Users[enroll].records.insert(backup, record);
    // New enrol numbers also become shared users, so the base class's commands see them.
    if (!users().contains(enroll)) {
        EmulatedUser u;
        u.enroll = enroll;
        addUser(u);
    }
}

// Unknown enrol numbers are ignored; no user is created.
void EmulatedM9::setName(std::uint32_t enroll, const QString& name)
{
    seed();
    if (m_m9Users.contains(enroll))
        m_m9Users[enroll].name = name;
}

// The enrol stays in m_seeded, so if it is later added back to the shared users it is not seeded
// again.
void EmulatedM9::removeUser(std::uint32_t enroll)
{
    seed();
    m_m9Users.remove(enroll);
    userMap().remove(enroll);
}

// A zone never set reads as kDoorAreaSize zero bytes.
QByteArray EmulatedM9::doorZones(int zone) const
{
    return m_zones.value(zone, QByteArray(m9::kDoorAreaSize, '\0'));
}

// n counts matching records over all users; a user counts once as a manager if any of its records
// has privilege 1. For a non-manager with enroll 12, the fingerprint count gains 2, the password
// and card counts 1 each. Users and logs are answered directly, management logs are always 0, and
// other items give n, which stays 0 for items matching no record kind.
int EmulatedM9::count(int item)
{
    int n = 0;
    for (const User& u : std::as_const(m_m9Users)) {
        bool manager = false;
        for (auto it = u.records.cbegin(); it != u.records.cend(); ++it) {
            manager = manager || it->privilege == 1;
            if ((item == m9::kStatusFingerprints && m9::isFingerBackup(it.key()))
                || (item == m9::kStatusPasswords && it.key() == m9::kPasswordBackup)
                || (item == m9::kStatusCards && it.key() == m9::kCardBackup))
                ++n;
        }
        if (item == m9::kStatusManagers && manager)
            ++n;
    }
    switch (item) {
    case m9::kStatusUsers:
        return int(m_m9Users.size());
    case m9::kStatusNewLogs:
        return newPunchCount();
    case m9::kStatusLogs:
        return punchCount();
    case m9::kStatusNewManagementLogs:
    case m9::kStatusManagementLogs:
        return 0;
    default:
        return n;
    }
}

Frame EmulatedM9::executeFamily(const Frame& request)
{
    // Seeding before every command means defaults exist before the first read, count or listing.
    seed();
    const QString text = QString::fromUtf8(request.text);
    auto bad = [&] { return refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误")); };
    switch (request.command) {
    case m9::kCmdEnableDevice: {
        const auto on = intOf(text, "允许", 0, 1);
        if (!on)
            return bad();
        // Only 0 or 1 passes intOf, so this stores exactly that choice.
        m_enabled = *on == 1;
        return reply(request, kOk);
    }
    case m9::kCmdPowerOff:
        m_poweredOff = true;
        return reply(request, kOk);
    case m9::kCmdStatus: {
        const auto item = intOf(text, "项", 1, 9);
        if (!item)
            return bad();
        return reply(request, QStringLiteral("值=%1").arg(count(*item)));
    }
    case m9::kCmdGetTime:
        return reply(request, QStringLiteral("时间=%1").arg(now().toString(kTimeFormat)));
    case m9::kCmdSetTime: {
        // The text must match kTimeFormat exactly; another layout or an impossible time gives an
        // invalid QDateTime and a refusal.
        const QDateTime t = QDateTime::fromString(core::fieldOf(text, QStringLiteral("时间")), kTimeFormat);
        if (!t.isValid())
            return bad();
        setNow(t);
        return reply(request, kOk);
    }
    case m9::kCmdSetMachineNumber: {
        // Only change type 2 is accepted; any other type is refused like a bad number.
        const auto what = intOf(text, "类型", 2, 2);
        const auto number = intOf(text, "新机号", 1, 65535);
        if (!what || !number)
            return bad();
        // The reply still comes from the old number, which the host asked.
        const Frame r = reply(request, kOk);
        setMachineNumber(*number);
        return r;
    }
    case m9::kCmdClearLogs:
        clearPunches();
        return reply(request, kOk);
    case m9::kCmdGetBells:
        return reply(request, QStringLiteral("数量=%1").arg(m_bellCount), m_bells);
    case m9::kCmdSetBells: {
        const auto n = intOf(text, "数量", 0, m9::kBellCount);
        // The block holds three kBellCount-byte arrays: an on/off flag of 0 or 1, an hour of 0..23
        // and a minute of 0..59. Everything is checked before anything is stored, so a refused
        // request leaves the old bells and count in place.
        if (!n || request.block.size() != m9::kBellAreaSize)
            return bad();
        for (int i = 0; i < m9::kBellCount; ++i)
            if (quint8(request.block[i]) > 1 || quint8(request.block[m9::kBellCount + i]) > 23
                || quint8(request.block[2 * m9::kBellCount + i]) > 59)
                return bad();
        m_bellCount = *n;
        m_bells = request.block;
        return reply(request, kOk);
    }
    case m9::kCmdWriteNumber:
    case m9::kCmdWriteRecord:
        return writeRecord(request, text);
    case m9::kCmdFinishWrites:
        // Only counted, for callers to check through finishedWrites.
        ++m_finishes;
        return reply(request, kOk);
    case m9::kCmdDeleteRecord:
    case m9::kCmdSetPrivilege:
    case m9::kCmdReadRecord:
        return record(request, text);
    case m9::kCmdBeginListing:
    case m9::kCmdNextListing:
        return listing(request, text);
    case m9::kCmdClearData:
        // m_seeded is cleared too, so users added afterwards receive default records again.
        m_m9Users.clear();
        m_seeded.clear();
        clearUsers();
        clearPunches();
        return reply(request, kOk);
    case m9::kCmdGetName:
    case m9::kCmdSetName: {
        Frame refusal;
        User* u = userIn(request, text, refusal);
        if (!u)
            return refusal;
        if (request.command == m9::kCmdGetName)
            return reply(request, kOk, u->name.toUtf8());
        // The name is the UTF-8 block, trimmed and cut to kMaxNameLength QChars.
        u->name = QString::fromUtf8(request.block).trimmed().left(m9::kMaxNameLength);
        return reply(request, kOk);
    }
    case m9::kCmdSetServer: {
        const QString address = core::fieldOf(text, QStringLiteral("地址"));
        const auto port = intOf(text, "端口", 1, 65535);
        // Both the address and the port must be valid before either is stored. setPushTarget then
        // makes the device push to this server.
        if (address.isEmpty() || !port)
            return bad();
        m_serverAddress = address;
        m_serverPort = *port;
        setPushTarget(address, *port);
        return reply(request, kOk);
    }
    default:
        // doors handles the door commands and passes anything else on to the base class.
        return doors(request, text);
    }
}

// An unparsable enrol gives BadArgument and an unknown one NoSuchUser. The pointer goes into
// m_m9Users and is valid only until that map changes.
EmulatedM9::User* EmulatedM9::userIn(const Frame& request, const QString& text, Frame& refusal)
{
    const auto enroll = enrollOf(text);
    if (!enroll) {
        refusal = refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误"));
        return nullptr;
    }
    const auto u = m_m9Users.find(*enroll);
    if (u == m_m9Users.end()) {
        refusal = refuse(request, DeviceError::NoSuchUser, QStringLiteral("无此用户"));
        return nullptr;
    }
    return &*u;
}

// Serves delete, privilege change and read for one (enrol, backup) record; a missing user and a
// missing backup both refuse with NoSuchUser.
Frame EmulatedM9::record(const Frame& request, const QString& text)
{
    const auto enroll = enrollOf(text);
    const auto backup = intOf(text, "备份号", 0, m9::kCardBackup);
    if (!enroll || !backup)
        return refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误"));
    const auto u = m_m9Users.find(*enroll);
    if (u == m_m9Users.end() || !u->records.contains(*backup))
        return refuse(request, DeviceError::NoSuchUser, QStringLiteral("无此记录"));
    // The reference is taken before the switch, but the delete path does not use it after remove.
    Record& r = u->records[*backup];
    switch (request.command) {
    case m9::kCmdDeleteRecord:
        u->records.remove(*backup);
        // Removing a user's last record removes the user from both the M9 map and the shared
        // users.
        if (u->records.isEmpty())
            removeUser(*enroll);
        return reply(request, kOk);
    case m9::kCmdSetPrivilege: {
        const auto privilege = intOf(text, "权限", 0, m9::kMaxPrivilege);
        if (!privilege)
            return refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误"));
        r.privilege = *privilege;
        return reply(request, kOk);
    }
    default:
        // A fingerprint read returns the template as the block, while a password or card read
        // returns its number in the text.
        if (m9::isFingerBackup(*backup))
            return reply(request, QStringLiteral("权限=%1").arg(r.privilege), r.templ);
        return reply(request, QStringLiteral("权限=%1,号码=%2").arg(r.privilege).arg(r.number));
    }
}

// The write-number command only accepts backups kPasswordBackup..kCardBackup and carries no
// privilege, so it starts with privilege 0. The full write takes any backup 0..kCardBackup and
// requires a privilege.
Frame EmulatedM9::writeRecord(const Frame& request, const QString& text)
{
    const bool numberOnly = request.command == m9::kCmdWriteNumber;
    const auto enroll = enrollOf(text);
    const auto backup = intOf(text, "备份号", numberOnly ? m9::kPasswordBackup : 0, m9::kCardBackup);
    const auto privilege = numberOnly ? std::optional<int>(0) : intOf(text, "权限", 0, m9::kMaxPrivilege);
    if (!enroll || !backup || !privilege)
        return refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误"));
    Record r;
    r.privilege = *privilege;
    if (m9::isFingerBackup(*backup)) {
        // The template must be 1..kMaxTemplateSize bytes.
        if (request.block.isEmpty() || request.block.size() > m9::kMaxTemplateSize)
            return refuse(request, DeviceError::BadArgument, QStringLiteral("模板长度错误"));
        r.templ = request.block;
    } else {
        const auto n = m9::numberOfText(core::fieldOf(text, QStringLiteral("号码")));
        if (!n)
            return refuse(request, DeviceError::BadArgument, QStringLiteral("号码错误"));
        r.number = *n;
        // A card written on its own keeps the privilege its user has.
        if (numberOnly)
            if (const auto u = m_m9Users.constFind(*enroll); u != m_m9Users.constEnd() && !u->records.isEmpty())
                r.privilege = u->records.first().privilege;
    }
    // setRecord creates the user, both here and in the shared state, when absent.
    setRecord(*enroll, *backup, r);
    return reply(request, kOk);
}

// Begin takes a snapshot of (enrol, backup) pairs in map order, ascending enrol and then backup,
// and returns its size. Next pages through that snapshot. With 25 entries, from 20, most 10 and a
// per-reply cap of at least 5, begin is 20 and end is 25, so the reply carries 5 entries with 0
// remaining. A from past the end gives an empty block. Next before any Begin sees an empty
// snapshot.
Frame EmulatedM9::listing(const Frame& request, const QString& text)
{
    if (request.command == m9::kCmdBeginListing) {
        m_listing.clear();
        for (auto u = m_m9Users.cbegin(); u != m_m9Users.cend(); ++u)
            for (auto r = u->records.cbegin(); r != u->records.cend(); ++r)
                m_listing.emplace_back(u.key(), r.key());
        return reply(request, QStringLiteral("记录数=%1").arg(m_listing.size()));
    }
    bool ok[2] = {};
    const qint64 from = core::fieldOf(text, QStringLiteral("起始")).toLongLong(&ok[0]);
    const int most = core::fieldOf(text, QStringLiteral("最多")).toInt(&ok[1]);
    if (!ok[0] || !ok[1] || from < 0 || most < 1)
        return refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误"));
    const qint64 total = qint64(m_listing.size());
    const qint64 begin = std::min(from, total);
    const qint64 end = std::min<qint64>(total, begin + std::min(most, m9::kMaxListEntriesPerReply));
    QByteArray block;
    for (qint64 i = begin; i < end; ++i) {
        const auto& [enroll, backup] = m_listing[std::size_t(i)];
        // A record deleted since the listing began is given with privilege 0.
        const auto u = m_m9Users.constFind(enroll);
        // The privilege is read live. A missing user, or value() of a missing backup, both yield
        // 0.
        const int privilege = u != m_m9Users.constEnd() ? u->records.value(backup).privilege : 0;
        m9::appendListEntry(block, {enroll, backup, privilege});
    }
    return reply(
        request, QStringLiteral("起始=%1,条数=%2,剩余=%3").arg(begin).arg(end - begin).arg(total - end), block);
}

Frame EmulatedM9::doors(const Frame& request, const QString& text)
{
    auto bad = [&] { return refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误")); };
    // Zone numbers of a group or a user: the first three bytes, 0 = none.
    auto zonesOf = [](const QByteArray& area) -> std::optional<QByteArray> {
        if (area.size() > m9::kMaxDoorAreaSize)
            return std::nullopt;
        QByteArray zones = area.left(m9::kDoorGroupZones).leftJustified(m9::kDoorGroupZones, '\0');
        for (const char z : zones)
            if (quint8(z) > m9::kMaxDoorZone)
                return std::nullopt;
        return zones;
    };
    switch (request.command) {
    case m9::kCmdGetDoorState:
        return reply(request, QStringLiteral("门状态=%1").arg(m_doorState));
    case m9::kCmdSetDoorState: {
        const auto state = intOf(text, "门状态", 0, 3);
        if (!state)
            return bad();
        // Reset and "open then close" leave the door closed.
        if (*state == 1 || *state == 3)
            ++m_doorOpenings;
        // State 1 leaves the door open (1), and 0, 2 and 3 leave it closed (2); only states 1 and
        // 3 count as an opening.
        m_doorState = *state == 1 ? 1 : 2;
        return reply(request, kOk);
    }
    case m9::kCmdGetDoorZones:
    case m9::kCmdSetDoorZones: {
        const auto zone = intOf(text, "时段", 1, m9::kMaxDoorZone);
        if (!zone)
            return bad();
        if (request.command == m9::kCmdGetDoorZones)
            return reply(request, kOk, doorZones(*zone));
        if (request.block.size() != m9::kDoorAreaSize)
            return bad();
        // The block is read as hour/minute byte pairs and must be exactly kDoorAreaSize long.
        for (int i = 0; i < m9::kDoorAreaSize; i += 2)
            if (quint8(request.block[i]) > 23 || quint8(request.block[i + 1]) > 59)
                return bad();
        m_zones.insert(*zone, request.block);
        return reply(request, kOk);
    }
    case m9::kCmdGetDoorGroup:
    case m9::kCmdSetDoorGroup: {
        const auto group = intOf(text, "组", 1, m9::kMaxDoorGroup);
        if (!group)
            return bad();
        if (request.command == m9::kCmdGetDoorGroup)
            return reply(request, kOk, m_groups.value(*group, QByteArray(m9::kDoorGroupZones, '\0')));
        const auto zones = zonesOf(request.block);
        if (!zones)
            return bad();
        m_groups.insert(*group, *zones);
        return reply(request, kOk);
    }
    case m9::kCmdGetUserDoor:
    case m9::kCmdSetUserDoor: {
        Frame refusal;
        User* u = userIn(request, text, refusal);
        if (!u)
            return refusal;
        if (request.command == m9::kCmdGetUserDoor)
            return reply(request, QStringLiteral("组=%1").arg(u->doorGroup),
                u->doorZones.isEmpty() ? QByteArray(m9::kDoorGroupZones, '\0') : u->doorZones);
        // Group 0 (none) is allowed here, unlike the group commands, which take 1 and up.
        const auto group = intOf(text, "组", 0, m9::kMaxDoorGroup);
        const auto zones = zonesOf(request.block);
        if (!group || !zones)
            return bad();
        u->doorGroup = *group;
        u->doorZones = *zones;
        return reply(request, kOk);
    }
    default:
        return EmulatedDevice::executeFamily(request);
    }
}

// Punches are sorted stably by time, so equal times keep their stored order. Lines are numbered
// from 000001, and punches whose enrol has no M9 user get an empty name. The result is true only
// if every byte is written and flushed.
bool EmulatedM9::writeLogFile(const QString& path)
{
    seed();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::vector<core::DeviceLog> all = allPunches();
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    QByteArray out = "No\tMchn\tEnNo\tName\tMode\tDateTime\r\n";
    int no = 0;
    for (const core::DeviceLog& l : all) {
        const auto u = m_m9Users.constFind(l.enrollNumber);
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\r\n")
                   .arg(++no, 6, 10, QLatin1Char('0'))
                   .arg(machineNumber())
                   .arg(devices::enrollText(l.enrollNumber), u != m_m9Users.constEnd() ? u->name : QString())
                   .arg(l.inOutMode)
                   .arg(l.time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")))
                   .toUtf8();
    }
    return file.write(out) == out.size() && file.flush();
}

// One line per record, in enrol and then backup order. The data column is the template text for
// fingerprints and the number otherwise, and Enable is always 1.
bool EmulatedM9::writeEnrollFile(const QString& path)
{
    seed();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray out = "EnNo\tBackup\tPrivilege\tData\tMchn\tEnable\r\n";
    for (auto u = m_m9Users.cbegin(); u != m_m9Users.cend(); ++u)
        for (auto r = u->records.cbegin(); r != u->records.cend(); ++r)
            out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t1\r\n")
                       .arg(devices::enrollText(u.key()))
                       .arg(r.key())
                       .arg(r->privilege)
                       .arg(m9::isFingerBackup(r.key()) ? m9::templateText(r->templ) : QString::number(r->number))
                       .arg(machineNumber())
                       .toUtf8();
    return file.write(out) == out.size() && file.flush();
}

} // namespace horalog::clock
