/*
 * Implements the family-independent part of an emulated time clock: a repeatable user and punch
 * store, a clock shifted from the computer's, and request handling. handle() first consults a
 * one-entry reply memory, then execute() dispatches: opening a session and authenticating are
 * always reachable, other commands need a proven session where needsAuthentication() says so, then
 * come the core log commands, and executeFamily() gets the rest. Log reading keeps state between
 * requests: selectLogs() fixes m_selection, nextLogs() pages through it, and logsCollected() marks
 * a count from its start. Pushed punches become event frames that dueEvents() repeats until
 * acknowledge() removes them.
 */
#include "emulateddevice.h"

#include <QRandomGenerator>

#include <algorithm>

namespace horalog::clock {

using devices::DeviceError;
using devices::Frame;
using devices::FrameKind;
namespace core = devices::core;

namespace {

const QString kOk = QStringLiteral("状态=0");
const char* const kNames[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强"};

// Numbers from 0xF000 up are the shared core set; a core number not handled in execute() is
// refused rather than passed to the family.
bool isCoreCommand(int command)
{
    return command >= 0xF000;
}

} // namespace

// Setting the low bit makes the event session odd, so it is never zero.
EmulatedDevice::EmulatedDevice(devices::Family family, int machineNumber, bool keepsSeconds)
    : m_family(family)
    , m_machine(machineNumber)
    , m_keepsSeconds(keepsSeconds)
    , m_eventSession(QRandomGenerator::global()->generate() | 1u)
{
}

EmulatedDevice::~EmulatedDevice() = default;

// Only an offset is stored, so the device clock keeps running; after setNow() to one hour ahead,
// the offset is 3600 and now() stays an hour ahead.
QDateTime EmulatedDevice::now() const
{
    return QDateTime::currentDateTime().addSecs(m_offsetSecs);
}

void EmulatedDevice::setNow(const QDateTime& time)
{
    m_offsetSecs = QDateTime::currentDateTime().secsTo(time);
}

// The generator is seeded from the enrol number alone, so the same user gets the same template on
// every device and every run.
QByteArray EmulatedDevice::templateFor(std::uint32_t enroll)
{
    QRandomGenerator gen(enroll * 2654435761u + 17);
    QByteArray t(kTemplateSize, '\0');
    for (int i = 0; i < kTemplateSize; ++i)
        t[i] = char(gen.bounded(256));
    return t;
}

// A user with an enrol number already present is replaced.
void EmulatedDevice::addUser(const EmulatedUser& user)
{
    m_users.insert(user.enroll, user);
}

// Example: count 10, managers 2, firstEnroll 1 gives enrol numbers 1 to 10, users 1 and 2 as
// managers, and users 5 and 10 (i = 4 and 9) without a name; names cycle through the eight in
// kNames. Existing users in the range are replaced.
void EmulatedDevice::addUsers(int count, int managers, std::uint32_t firstEnroll)
{
    for (int i = 0; i < count; ++i) {
        EmulatedUser u;
        u.enroll = firstEnroll + std::uint32_t(i);
        u.manager = i < managers;
        if (i % 5 != 4)
            u.name = QString::fromUtf8(kNames[i % 8]);
        u.fingerprint = templateFor(u.enroll);
        m_users.insert(u.enroll, u);
    }
}

// Two stores are kept in step: m_punches holds sorted times per user and day for punchesOf(),
// m_logs holds every punch in arrival order with its collected flag for the log commands. Without
// seconds, 08:15:42 is stored as 08:15:00 in both; equal times are kept, not merged.
void EmulatedDevice::addPunch(std::uint32_t enroll, const QDateTime& time, int inOutMode)
{
    const QTime t = m_keepsSeconds ? time.time() : QTime(time.time().hour(), time.time().minute());
    auto& day = m_punches[enroll][time.date()];
    day.insert(std::lower_bound(day.begin(), day.end(), t), t);
    m_logs.push_back({enroll, QDateTime(time.date(), t), inOutMode, false});
}

void EmulatedDevice::addPunch(std::uint32_t enroll, const QDate& day, const QTime& time)
{
    addPunch(enroll, QDateTime(day, time));
}

// Each user's generator is seeded from the enrol and machine numbers, so the same call gives the
// same punches. bounded(25) yields 0 to 24 minutes, minus 10, so 08:00 lands between 07:50 and
// 08:14. A reversed range adds nothing.
void EmulatedDevice::generatePunches(const QDate& from, const QDate& to, int punchesPerDay)
{
    static const QTime kBase[] = {
        QTime(8, 0), QTime(12, 0), QTime(13, 0), QTime(17, 30), QTime(18, 0), QTime(20, 0), QTime(21, 0), QTime(22, 0)};
    punchesPerDay = std::clamp(punchesPerDay, 0, 8);
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        QRandomGenerator gen(it.key() * 7919u + std::uint32_t(m_machine));
        for (QDate d = from; d.isValid() && d <= to; d = d.addDays(1))
            for (int p = 0; p < punchesPerDay; ++p)
                addPunch(it.key(), d, kBase[p].addSecs(int(gen.bounded(25)) * 60 - 600));
    }
}

// An unknown user or a day without punches gives an empty list.
QList<QTime> EmulatedDevice::punchesOf(std::uint32_t enroll, const QDate& day) const
{
    const auto u = m_punches.constFind(enroll);
    if (u == m_punches.constEnd())
        return {};
    return u->value(day);
}

int EmulatedDevice::newPunchCount() const
{
    return int(std::count_if(m_logs.cbegin(), m_logs.cend(), [](const Log& l) { return !l.collected; }));
}

// The selection is cleared too, because its indexes point into m_logs; users and command counts
// stay.
void EmulatedDevice::clearPunches()
{
    m_punches.clear();
    m_logs.clear();
    m_selection.clear();
}

// The base asks for authentication on every network connection and none on serial; families may
// override.
bool EmulatedDevice::needsAuthentication(const ConnectionState& connection) const
{
    return connection.network;
}

// Family, machine, session, sequence and command are copied from the request so the host can match
// the reply to it.
Frame EmulatedDevice::reply(const Frame& request, const QString& text, const QByteArray& block) const
{
    Frame r;
    r.family = request.family;
    r.machine = request.machine;
    r.kind = FrameKind::Reply;
    r.session = request.session;
    r.sequence = request.sequence;
    r.command = request.command;
    r.text = text.toUtf8();
    r.block = block;
    return r;
}

Frame EmulatedDevice::refuse(const Frame& request, DeviceError code, const QString& why) const
{
    return devices::makeErrorReply(request, code, why);
}

Frame EmulatedDevice::executeFamily(const Frame& request)
{
    return refuse(request, DeviceError::UnknownCommand, QStringLiteral("未知命令 %1").arg(request.command));
}

// Family, machine and session together form the key, so one connection can hold separate
// challenges and proofs for several devices and sessions.
QString EmulatedDevice::sessionKey(const Frame& request) const
{
    return QStringLiteral("%1/%2/%3").arg(int(request.family)).arg(request.machine).arg(request.session);
}

// A request equal to the last one within the memory window gets the stored reply without being run
// again, so a repeated "logs collected" is not applied twice and command counts do not rise. Only
// the latest request is remembered; a memory of 0 disables this.
Frame EmulatedDevice::handle(const Frame& request, ConnectionState& connection)
{
    if (m_haveLast && request == m_lastRequest && m_lastAt.elapsed() < m_replyMemoryMs)
        return m_lastReply;
    Frame r = execute(request, connection);
    m_lastRequest = request;
    m_haveLast = true;
    m_lastReply = r;
    m_lastAt.start();
    return r;
}

// Session opening and authentication come before the check so a host can get authenticated at all;
// refused requests are not counted, and those two count themselves.
Frame EmulatedDevice::execute(const Frame& request, ConnectionState& connection)
{
    if (request.command == core::kOpenSession)
        return openSession(request, connection);
    if (request.command == core::kAuthenticate)
        return authenticate(request, connection);
    if (needsAuthentication(connection) && !connection.authenticated.contains(sessionKey(request)))
        return refuse(request, DeviceError::NotAuthenticated, QStringLiteral("未认证"));
    ++m_commandCounts[request.command];
    switch (request.command) {
    case core::kSelectLogs:
        return selectLogs(request);
    case core::kNextLogs:
        return nextLogs(request);
    case core::kLogsCollected:
        return logsCollected(request);
    default:
        if (isCoreCommand(request.command))
            return refuse(request, DeviceError::UnknownCommand, QStringLiteral("未知命令 %1").arg(request.command));
        return executeFamily(request);
    }
}

// Each opening replaces the key's earlier challenge and withdraws its authentication, so reopening
// a session means proving the password again.
Frame EmulatedDevice::openSession(const Frame& request, ConnectionState& connection)
{
    ++m_commandCounts[request.command];
    QByteArray challenge(core::kNonceSize, '\0');
    QRandomGenerator::system()->generate(challenge.begin(), challenge.end());
    const QString key = sessionKey(request);
    connection.challenges.insert(key, challenge);
    connection.authenticated.remove(key);
    return reply(request, QStringLiteral("挑战=%1").arg(QString::fromLatin1(challenge.toHex())));
}

Frame EmulatedDevice::authenticate(const Frame& request, ConnectionState& connection)
{
    ++m_commandCounts[request.command];
    const QString key = sessionKey(request);
    // A challenge answers one attempt only.
    const QByteArray challenge = connection.challenges.take(key);
    if (challenge.isEmpty())
        return refuse(request, DeviceError::NotAuthenticated, QStringLiteral("未打开会话"));
    const QString text = QString::fromUtf8(request.text);
    const QByteArray nonce = QByteArray::fromHex(core::fieldOf(text, QStringLiteral("随机数")).toLatin1());
    const QByteArray proof = QByteArray::fromHex(core::fieldOf(text, QStringLiteral("应答")).toLatin1());
    const QByteArray expected = core::authenticationProof(
        core::ProofRole::Host, m_password, challenge, nonce, request.session, request.family, request.machine);
    if (nonce.size() != core::kNonceSize || !core::sameProof(proof, expected))
        return refuse(request, DeviceError::AuthenticationFailed, QStringLiteral("密码错误"));
    // The device's own proof goes back so the host can check the device knows the password too.
    connection.authenticated.insert(key);
    const QByteArray mine = core::authenticationProof(
        core::ProofRole::Device, m_password, challenge, nonce, request.session, request.family, request.machine);
    return reply(request, QStringLiteral("状态=0,设备应答=%1").arg(QString::fromLatin1(mine.toHex())));
}

Frame EmulatedDevice::selectLogs(const Frame& request)
{
    const QString text = QString::fromUtf8(request.text);
    const QString which = core::fieldOf(text, QStringLiteral("新记录"));
    // Only the exact texts 0 and 1 are accepted. The sort is stable, so punches with equal times
    // keep their stored order.
    if (which != QLatin1String("0") && which != QLatin1String("1"))
        return refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误"));
    const bool onlyNew = which == QLatin1String("1");
    m_selection.clear();
    for (std::size_t i = 0; i < m_logs.size(); ++i)
        if (!onlyNew || !m_logs[i].collected)
            m_selection.push_back(i);
    std::stable_sort(m_selection.begin(), m_selection.end(),
        [&](std::size_t a, std::size_t b) { return m_logs[a].time < m_logs[b].time; });
    return reply(request, QStringLiteral("记录数=%1").arg(m_selection.size()));
}

Frame EmulatedDevice::nextLogs(const Frame& request)
{
    const QString text = QString::fromUtf8(request.text);
    bool ok[2] = {};
    const qint64 from = core::fieldOf(text, QStringLiteral("起始")).toLongLong(&ok[0]);
    const int most = core::fieldOf(text, QStringLiteral("最多")).toInt(&ok[1]);
    // Example: selection of 10, from 8, most 5 gives begin 8, end 10, two records and 0 remaining;
    // a from past the end gives an empty block with begin equal to the total.
    if (!ok[0] || !ok[1] || from < 0 || most < 1)
        return refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误"));
    const qint64 total = qint64(m_selection.size());
    const qint64 begin = std::min(from, total);
    const qint64 end = std::min<qint64>(total, begin + std::min(most, core::kMaxLogsPerReply));
    QByteArray block;
    block.reserve(int((end - begin) * core::kLogRecordSize));
    for (qint64 i = begin; i < end; ++i) {
        const Log& l = m_logs[m_selection[std::size_t(i)]];
        core::appendLogRecord(block, {l.enroll, l.time, l.inOut});
    }
    return reply(
        request, QStringLiteral("起始=%1,条数=%2,剩余=%3").arg(begin).arg(end - begin).arg(total - end), block);
}

Frame EmulatedDevice::logsCollected(const Frame& request)
{
    bool ok = false;
    const qint64 n = core::fieldOf(QString::fromUtf8(request.text), QStringLiteral("条数")).toLongLong(&ok);
    // n counts from the start of the current selection, not from the last page read; 0 is
    // accepted, and without a selection only 0 is.
    if (!ok || n < 0 || n > qint64(m_selection.size()))
        return refuse(request, DeviceError::BadArgument, QStringLiteral("参数错误"));
    for (qint64 i = 0; i < n; ++i)
        m_logs[m_selection[std::size_t(i)]].collected = true;
    return reply(request, kOk);
}

// The punch is stored and queued as an event, with its time truncated as the store does. Machine 7
// gives the serial number EMU00007. index fixes the event's slot in m_eventSends, so its send
// count survives removal.
void EmulatedDevice::pushPunch(std::uint32_t enroll, const QDateTime& time, int verifyMode, int inOutMode)
{
    addPunch(enroll, time, inOutMode);
    core::PunchEvent e;
    e.machine = m_machine;
    e.enrollNumber = enroll;
    e.time = m_keepsSeconds ? time : QDateTime(time.date(), QTime(time.time().hour(), time.time().minute()));
    e.verifyMode = verifyMode;
    e.inOutMode = inOutMode;
    e.serialNumber = QStringLiteral("EMU%1").arg(m_machine, 5, 10, QLatin1Char('0'));
    PendingEvent p;
    p.frame.family = m_family;
    p.frame.machine = std::uint16_t(m_machine);
    p.frame.kind = FrameKind::Event;
    p.frame.session = m_eventSession;
    p.frame.sequence = ++m_eventSequence;
    p.frame.command = core::kPunchEvent;
    p.frame.text = core::punchEventText(e);
    p.index = int(m_eventSends.size());
    m_eventSends.append(0);
    m_events.push_back(std::move(p));
}

// An event goes out when never sent or sent at least repeatMs ago; firstSent is set once, for the
// acknowledgement latency.
std::vector<Frame> EmulatedDevice::dueEvents(int repeatMs)
{
    std::vector<Frame> out;
    for (PendingEvent& p : m_events) {
        if (p.sent && p.sentAt.elapsed() < repeatMs)
            continue;
        p.sent = true;
        p.sentAt.start();
        if (!p.firstSent.isValid())
            p.firstSent.start();
        ++m_eventSends[p.index];
        out.push_back(p.frame);
    }
    return out;
}

void EmulatedDevice::acknowledge(const Frame& ack)
{
    // An acknowledgement matches on session, sequence and command; an unknown or repeated one
    // records nothing, because the event is already gone.
    for (const PendingEvent& p : m_events) {
        if (p.frame.session == ack.session && p.frame.sequence == ack.sequence && p.frame.command == ack.command) {
            if (const auto punch = core::parsePunchEvent(p.frame))
                m_acknowledged.append(*punch);
            m_ackLatencies.push_back(p.firstSent.isValid() ? p.firstSent.nsecsElapsed() / 1000 : 0);
        }
    }
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                       [&](const PendingEvent& p) {
                           return p.frame.session == ack.session && p.frame.sequence == ack.sequence
                               && p.frame.command == ack.command;
                       }),
        m_events.end());
}

void EmulatedDevice::setPushTarget(const QString& host, int port)
{
    // Trimming makes a host of blanks empty, so pushes() turns false.
    m_pushHost = host.trimmed();
    m_pushPort = port;
}

void EmulatedDevice::resendEvents()
{
    // With sent cleared, the next dueEvents() returns every waiting event regardless of repeatMs.
    for (PendingEvent& p : m_events)
        p.sent = false;
}

} // namespace horalog::clock
