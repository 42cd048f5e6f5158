/*
 * Implements FamilyChannel. Each open call first closes any previous link, gets a serial or TCP
 * link from the shared LinkManager, and adopt() wraps it in a fresh CommandChannel with the
 * current timing. A network link is then authenticated with the core open-session and authenticate
 * commands before the call reports success. command() builds a request frame with the channel's
 * family and sends it through CommandChannel::transact while holding the link's line lock, so
 * channels sharing one line take turns. Each outcome of command() is written into the last status,
 * error and code fields that the accessors report.
 */
#include "familychannel.h"

#include <QRandomGenerator>

#include <mutex>

namespace horalog::devices {

FamilyChannel::FamilyChannel(Family family, Timing timing)
    : m_family(family)
    , m_timing(timing)
{
}

FamilyChannel::~FamilyChannel()
{
    // Drops the CommandChannel and this channel's share of the link; the link itself closes only
    // when its last owner lets go.
    close();
}

// Also called with Status::Ok after a successful exchange, so it overwrites the previous result in
// every case.
void FamilyChannel::fail(Exchange::Status status, const QString& error, int code)
{
    m_lastStatus = status;
    m_lastError = error;
    m_lastErrorCode = code;
}

// A null link means LinkManager could not open it, and error holds its reason. On success the last
// result is reset to Ok.
bool FamilyChannel::adopt(std::shared_ptr<Link> link, const QString& error)
{
    if (!link) {
        fail(Exchange::Status::NotOpen, error);
        return false;
    }
    m_link = std::move(link);
    // The CommandChannel gets the current timing; a later setTiming() passes the new one on to it.
    m_channel = std::make_unique<CommandChannel>(m_link, m_timing);
    m_lastStatus = Exchange::Status::Ok;
    m_lastError.clear();
    m_lastErrorCode = 0;
    return true;
}

bool FamilyChannel::openSerial(int portNumber, int baudRate)
{
    close();
    // Port numbers start at 1, so 0 or below is refused before any link is looked up. Only the
    // baud rate comes from the caller; the other PortSettings fields keep their defaults.
    if (portNumber <= 0) {
        fail(Exchange::Status::NotOpen, QStringLiteral("not a port number: %1").arg(portNumber));
        return false;
    }
    PortSettings settings;
    settings.baudRate = baudRate;
    return openSerialPath(PortNames::serialPortPath(portNumber), settings);
}

bool FamilyChannel::openSerialPath(const QString& path, const PortSettings& settings)
{
    close();
    QString error;
    // Serial links are shared by path, so a second channel on the same port gets the same link
    // object.
    auto link = LinkManager::instance().serial(path, settings, &error);
    return adopt(std::move(link), error);
}

bool FamilyChannel::openNetwork(const QString& host, int port, int machine, std::int32_t password)
{
    close();
    QString error;
    auto link = LinkManager::instance().tcp(host, port, &error);
    if (!adopt(std::move(link), error))
        return false;
    if (authenticate(machine, password))
        return true;
    // Keep the reason, but do not leave an unauthenticated link open.
    const auto status = m_lastStatus;
    const QString why = m_lastError;
    const int code = m_lastErrorCode;
    close();
    fail(status, why, code);
    return false;
}

// Any failed command keeps the status command() recorded. The challenge is hex text in the
// open-session reply and must decode to exactly kNonceSize bytes; a missing field decodes to an
// empty array and is reported as Corrupt. Both proofs bind the CommandChannel's session number, so
// a proof made for another session does not match.
bool FamilyChannel::authenticate(int machine, std::int32_t password)
{
    const Exchange hello = command(machine, core::kOpenSession);
    if (!hello.ok())
        return false;
    const QByteArray challenge
        = QByteArray::fromHex(core::fieldOf(QString::fromUtf8(hello.reply.text), QStringLiteral("挑战")).toLatin1());
    if (challenge.size() != core::kNonceSize) {
        fail(Exchange::Status::Corrupt, QStringLiteral("the device sent no challenge"));
        return false;
    }
    QByteArray nonce(core::kNonceSize, '\0');
    QRandomGenerator::system()->generate(nonce.begin(), nonce.end());
    const std::uint32_t session = m_channel->session();
    const QByteArray proof
        = core::authenticationProof(core::ProofRole::Host, password, challenge, nonce, session, m_family, machine);
    // The host nonce and the host proof travel as hex text fields of the authenticate request.
    const Exchange auth = command(machine, core::kAuthenticate,
        QStringLiteral("随机数=%1,应答=%2")
            .arg(QString::fromLatin1(nonce.toHex()), QString::fromLatin1(proof.toHex()))
            .toUtf8());
    if (!auth.ok())
        return false;
    // The device proves it knows the password too, so a host never hands its
    // punches' source over to a stranger on the network.
    const QByteArray deviceProof
        = QByteArray::fromHex(core::fieldOf(QString::fromUtf8(auth.reply.text), QStringLiteral("设备应答")).toLatin1());
    const QByteArray expected
        = core::authenticationProof(core::ProofRole::Device, password, challenge, nonce, session, m_family, machine);
    // A mismatch is reported as Refused with AuthenticationFailed, which lastLineFailed() does not
    // count as a line failure.
    if (!core::sameProof(deviceProof, expected)) {
        fail(Exchange::Status::Refused, QStringLiteral("the device did not prove the communication password"),
            int(DeviceError::AuthenticationFailed));
        return false;
    }
    return true;
}

void FamilyChannel::close()
{
    m_channel.reset();
    m_link.reset();
}

void FamilyChannel::setTiming(const Timing& timing)
{
    m_timing = timing;
    if (m_channel)
        m_channel->setTiming(timing);
}

bool FamilyChannel::lastLineFailed() const
{
    // Ok and Refused both mean the device answered; any other status counts as a failure on the
    // line.
    return m_lastStatus != Exchange::Status::Ok && m_lastStatus != Exchange::Status::Refused;
}

Exchange FamilyChannel::command(int machine, int command, const QByteArray& text, const QByteArray& block)
{
    Exchange ex;
    if (!m_channel || !m_link) {
        ex.status = Exchange::Status::NotOpen;
        ex.error = statusText(ex.status);
        fail(ex.status, ex.error);
        return ex;
    }
    // Both values must fit the 16-bit header fields; machine 70000, for example, is refused as
    // BadRequest without touching the line.
    if (command < 0 || command > 0xffff || machine < 0 || machine > 0xffff) {
        ex.status = Exchange::Status::BadRequest;
        ex.error = QStringLiteral("command %1 or machine number %2 out of range").arg(command).arg(machine);
        fail(ex.status, ex.error);
        return ex;
    }
    Frame request;
    request.family = m_family;
    request.machine = std::uint16_t(machine);
    request.command = std::uint16_t(command);
    request.text = text;
    request.block = block;
    {
        // The lock covers request and reply, so another channel on the same RS-485 line cannot
        // interleave its frames.
        std::lock_guard guard(m_link->lineLock());
        ex = m_channel->transact(request);
    }
    fail(ex.status, ex.error, ex.errorCode);
    return ex;
}

// Returns nothing when closed. It takes the same line lock as command(), so waiting here holds off
// other channels on that line for up to waitMs.
std::vector<Frame> FamilyChannel::takeEvents(int waitMs)
{
    if (!m_channel || !m_link)
        return {};
    std::lock_guard guard(m_link->lineLock());
    return m_channel->takeEvents(waitMs);
}

} // namespace horalog::devices
