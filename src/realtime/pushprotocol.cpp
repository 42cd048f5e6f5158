/*
 * Implements both ends of the push handshake on top of the devices frame codec. The server moves
 * through New, Challenged and Open, and ends in Closed. The device opens with kPushOpen, and the
 * server looks up its password and returns a random challenge. The device answers with a nonce and
 * an HMAC proof, which the server verifies before sending its own proof under the other role
 * label. Only then are punch events passed on. Both sessions are byte-in, byte-out: feed returns
 * the bytes to send and what happened, and the caller does all I/O.
 */
#include "pushprotocol.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace horalog::realtime {

using devices::DeviceError;
using devices::Frame;
using devices::FrameDecoder;
using devices::FrameKind;
namespace core = devices::core;

namespace {

// Writes the low `bytes` bytes, most significant first. For example, v=0x01020304 with bytes=2
// appends 0x03 0x04.
void putBe(QByteArray& out, std::uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xff));
}

QByteArray randomBytes()
{
    // Draws kNonceSize bytes from the system random generator; the result serves both as server
    // challenge and as device nonce.
    QByteArray b(core::kNonceSize, '\0');
    QRandomGenerator::system()->generate(b.begin(), b.end());
    return b;
}

// Copies addressing, session, sequence and command from the request, so the client can match the
// reply to it.
Frame replyTo(const Frame& request, const QString& text)
{
    Frame r;
    r.family = request.family;
    r.machine = request.machine;
    r.kind = FrameKind::Reply;
    r.session = request.session;
    r.sequence = request.sequence;
    r.command = request.command;
    r.text = text.toUtf8();
    return r;
}

// Decodes the hex value stored under key; callers check the resulting length or compare it with a
// proof.
QByteArray hexField(const QString& text, const char* key)
{
    return QByteArray::fromHex(core::fieldOf(text, QString::fromUtf8(key)).toLatin1());
}

QString peerFrameText(const Frame& f)
{
    return QStringLiteral("机号 %1, 命令 0x%2").arg(f.machine).arg(f.command, 4, 16, QLatin1Char('0'));
}

} // namespace

// The message is the role label, a NUL byte, the challenge, the nonce, the 4-byte session, a
// family byte and the low 16 bits of the machine. It is hashed with HMAC-SHA256 keyed by the
// password's decimal text, so 1234 uses key "1234". The two labels make device and server proofs
// differ for the same inputs.
QByteArray pushProof(PushRole role, std::int32_t password, const QByteArray& challenge, const QByteArray& nonce,
    std::uint32_t session, devices::Family family, int machine)
{
    QByteArray message = role == PushRole::Device ? QByteArrayLiteral("horalog-push-device")
                                                  : QByteArrayLiteral("horalog-push-server");
    message.append('\0');
    message.append(challenge);
    message.append(nonce);
    putBe(message, session, 4);
    message.append(char(family));
    putBe(message, std::uint32_t(machine) & 0xffff, 2);
    return QMessageAuthenticationCode::hash(message, QByteArray::number(password), QCryptographicHash::Sha256);
}

// ---- server

PushServerSession::PushServerSession(Lookup lookup, ChallengeSource challenge)
    : m_lookup(std::move(lookup))
    , m_challengeSource(challenge ? std::move(challenge) : ChallengeSource(&randomBytes))
{
}

QByteArray PushServerSession::acknowledgement(const Frame& event)
{
    return devices::encodeFrame(devices::makeEventAck(event));
}

// Only a request gets an error reply, and every call records the reason and closes the session.
void PushServerSession::refuse(Output& out, const Frame* frame, const QString& why)
{
    // The device learns that it was refused, never which check failed.
    if (frame && frame->kind == FrameKind::Request)
        out.send += devices::encodeFrame(
            devices::makeErrorReply(*frame, DeviceError::AuthenticationFailed, QStringLiteral("拒绝")));
    out.refusals << why;
    out.close = true;
    m_state = State::Closed;
}

PushServerSession::Output PushServerSession::feed(const char* data, qsizetype size)
{
    Output out;
    // Once closed, all further input is dropped.
    if (m_state == State::Closed)
        return out;
    for (auto& ev : m_decoder.feed(data, size)) {
        if (m_state == State::Closed)
            break;
        if (ev.problem != FrameDecoder::Problem::None) {
            // Before Open, any decoding problem closes the session. After Open, problems are
            // counted up to kPushMaxProblems.
            if (m_state != State::Open) {
                refuse(out, nullptr, QStringLiteral("无效数据 (%1)").arg(devices::problemText(ev.problem)));
                break;
            }
            out.problems << devices::problemText(ev.problem);
            if (++m_problems > kPushMaxProblems) {
                refuse(out, nullptr, QStringLiteral("无效数据过多"));
                break;
            }
            continue;
        }
        handle(out, ev.frame);
    }
    // A peer that never sends a whole frame must not make the server keep
    // its bytes: the decoder holds at most one frame, and before the
    // session is open not even that much is allowed.
    if (m_state != State::Open && m_state != State::Closed && m_decoder.bufferedBytes() > 1024)
        refuse(out, nullptr, QStringLiteral("无效数据 (过长)"));
    return out;
}

void PushServerSession::handle(Output& out, const Frame& f)
{
    switch (m_state) {
    case State::New: {
        if (f.kind != FrameKind::Request || f.command != kPushOpen) {
            refuse(out, &f, QStringLiteral("未认证 (%1)").arg(peerFrameText(f)));
            return;
        }
        // A session of 0 is refused; PushClientSession::start always sets the low bit, so it never
        // sends 0.
        if (f.session == 0) {
            refuse(out, &f, QStringLiteral("无效会话 (%1)").arg(peerFrameText(f)));
            return;
        }
        QString why;
        // Without a lookup every device is refused.
        const auto password = m_lookup ? m_lookup(f.family, f.machine, &why) : std::nullopt;
        if (!password) {
            refuse(out, &f, why.isEmpty() ? QStringLiteral("%1号考勤机未登记").arg(f.machine) : why);
            return;
        }
        m_family = f.family;
        m_machine = f.machine;
        m_session = f.session;
        m_password = *password;
        // Each open draws a fresh challenge.
        m_challenge = m_challengeSource();
        out.send += devices::encodeFrame(
            replyTo(f, QStringLiteral("挑战=%1").arg(QString::fromLatin1(m_challenge.toHex()))));
        m_state = State::Challenged;
        return;
    }
    case State::Challenged: {
        // The authenticate request must repeat the family, machine and session given at open.
        if (f.kind != FrameKind::Request || f.command != kPushAuthenticate || f.family != m_family
            || f.machine != m_machine || f.session != m_session) {
            refuse(out, &f, QStringLiteral("未认证 (%1)").arg(peerFrameText(f)));
            return;
        }
        const QString text = QString::fromUtf8(f.text);
        const QByteArray nonce = hexField(text, "随机数");
        const QByteArray proof = hexField(text, "应答");
        const QByteArray expected
            = pushProof(PushRole::Device, m_password, m_challenge, nonce, m_session, m_family, m_machine);
        // A challenge answers one attempt only.
        const QByteArray challenge = m_challenge;
        m_challenge.clear();
        // A nonce of the wrong size is refused even when the proof would match.
        if (nonce.size() != core::kNonceSize || !core::sameProof(proof, expected)) {
            refuse(out, &f, QStringLiteral("%1号考勤机通讯密码错误").arg(m_machine));
            return;
        }
        // The server proves the password back over the same challenge and
        // nonce: a device hands its punches over only to its own server.
        const QByteArray mine
            = pushProof(PushRole::Server, m_password, challenge, nonce, m_session, m_family, m_machine);
        out.send += devices::encodeFrame(
            replyTo(f, QStringLiteral("状态=0,服务器应答=%1").arg(QString::fromLatin1(mine.toHex()))));
        m_state = State::Open;
        return;
    }
    case State::Open:
        if (f.kind == FrameKind::Event && f.command == core::kPunchEvent) {
            // A punch from another machine on this session closes it.
            if (f.family != m_family || f.machine != m_machine) {
                refuse(out, nullptr, QStringLiteral("%1号考勤机发送了%2号考勤机的记录").arg(m_machine).arg(f.machine));
                return;
            }
            // Events are not acknowledged here; acknowledgement builds the ack frame for one.
            out.events.push_back({f, core::parsePunchEvent(f)});
            return;
        }
        if (f.kind == FrameKind::Request && (f.command == kPushOpen || f.command == kPushAuthenticate)) {
            refuse(out, &f, QStringLiteral("重复认证 (%1)").arg(peerFrameText(f)));
            return;
        }
        // Anything else is not part of pushing: answered as unknown, kept up with.
        if (f.kind == FrameKind::Request)
            out.send += devices::encodeFrame(
                devices::makeErrorReply(f, DeviceError::UnknownCommand, QStringLiteral("未知命令")));
        out.problems << QStringLiteral("意外的帧 (%1)").arg(peerFrameText(f));
        if (++m_problems > kPushMaxProblems)
            refuse(out, nullptr, QStringLiteral("无效数据过多"));
        return;
    case State::Closed:
        return;
    }
}

// ---- device

PushClientSession::PushClientSession(devices::Family family, int machine, std::int32_t password)
    : m_family(family)
    , m_machine(machine)
    , m_password(password)
{
}

// Each request takes the next sequence number, starting at 1 after start.
Frame PushClientSession::request(std::uint16_t command, const QByteArray& text)
{
    Frame f;
    f.family = m_family;
    f.machine = std::uint16_t(m_machine);
    f.kind = FrameKind::Request;
    f.session = m_session;
    f.sequence = ++m_sequence;
    f.command = command;
    f.text = text;
    return f;
}

QByteArray PushClientSession::start()
{
    // Resetting the decoder drops bytes left from an earlier connection.
    m_decoder.reset();
    // OR with 1 makes the session odd, so it is never 0, which the server refuses.
    m_session = QRandomGenerator::global()->generate() | 1u;
    m_sequence = 0;
    m_state = State::Opening;
    return devices::encodeFrame(request(kPushOpen, {}));
}

PushClientSession::Output PushClientSession::feed(const char* data, qsizetype size)
{
    Output out;
    auto fail = [&](const QString& why) {
        out.failed = true;
        out.why = why;
        m_state = State::Failed;
    };
    for (auto& ev : m_decoder.feed(data, size)) {
        // Malformed frames, and every frame after a failure, are skipped without a report.
        if (ev.problem != FrameDecoder::Problem::None || m_state == State::Failed)
            continue;
        const Frame& f = ev.frame;
        if (f.family != m_family || f.machine != m_machine)
            continue;
        // Acks are not matched by session or sequence, and they are reported only once the session
        // is Ready.
        if (f.kind == FrameKind::EventAck) {
            if (m_state == State::Ready)
                out.acks.push_back(f);
            continue;
        }
        // Replies must carry the current session and the latest sequence, so stale replies are
        // ignored.
        if (f.session != m_session || f.sequence != m_sequence)
            continue;
        if (f.kind == FrameKind::ErrorReply) {
            fail(QStringLiteral("服务器拒绝 (%1)").arg(QString::fromUtf8(f.text)));
            continue;
        }
        if (f.kind != FrameKind::Reply)
            continue;
        const QString text = QString::fromUtf8(f.text);
        if (m_state == State::Opening && f.command == kPushOpen) {
            m_challenge = hexField(text, "挑战");
            // A challenge of the wrong size fails the session before any proof is sent.
            if (m_challenge.size() != core::kNonceSize) {
                fail(QStringLiteral("无效挑战"));
                continue;
            }
            m_nonce = randomBytes();
            const QByteArray proof
                = pushProof(PushRole::Device, m_password, m_challenge, m_nonce, m_session, m_family, m_machine);
            out.send += devices::encodeFrame(request(kPushAuthenticate,
                QStringLiteral("随机数=%1,应答=%2")
                    .arg(QString::fromLatin1(m_nonce.toHex()), QString::fromLatin1(proof.toHex()))
                    .toUtf8()));
            m_state = State::Authenticating;
        } else if (m_state == State::Authenticating && f.command == kPushAuthenticate) {
            const QByteArray expected
                = pushProof(PushRole::Server, m_password, m_challenge, m_nonce, m_session, m_family, m_machine);
            // The server's proof is checked against the same challenge and this side's nonce under
            // the server label.
            if (!core::sameProof(hexField(text, "服务器应答"), expected)) {
                fail(QStringLiteral("服务器应答错误"));
                continue;
            }
            // The session is Ready only after the server has proved that it knows the password.
            m_state = State::Ready;
            out.ready = true;
        }
    }
    return out;
}

} // namespace horalog::realtime
