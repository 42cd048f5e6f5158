/*
 * Encodes and decodes the byte and text payloads of the core device commands: fixed-size clock log
 * records, the HMAC proofs of the authentication handshake, and the key=value text of punch
 * events. The functions are independent of one another and hold no state. appendLogRecord() and
 * parseLogRecords() share one big-endian record layout; punchEventText() and parsePunchEvent()
 * share the field names and kTimeFormat.
 */
#include "corecommands.h"

#include "logline.h"

#include <QMessageAuthenticationCode>

namespace horalog::devices::core {

namespace {

void putBe16(QByteArray& out, std::uint32_t v)
{
    out.append(char((v >> 8) & 0xff));
    out.append(char(v & 0xff));
}

std::uint32_t be(const unsigned char* p, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

void appendLogRecord(QByteArray& block, const DeviceLog& log)
{
    // Each record is 12 bytes: enroll number in four bytes, year in two, month, day, hour, minute
    // and second in one byte each, then the in/out mode, all big-endian; example: 70000 is written
    // as 0x0001 then 0x1170.
    putBe16(block, log.enrollNumber >> 16);
    putBe16(block, log.enrollNumber & 0xffff);
    const QDate d = log.time.date();
    const QTime t = log.time.time();
    putBe16(block, std::uint32_t(d.year()));
    block.append(char(d.month()));
    block.append(char(d.day()));
    block.append(char(t.hour()));
    block.append(char(t.minute()));
    block.append(char(t.second()));
    block.append(char(log.inOutMode & 0xff));
}

std::optional<std::vector<DeviceLog>> parseLogRecords(const QByteArray& block)
{
    // A partial record rejects the whole block, while an empty block gives an empty list.
    if (block.size() % kLogRecordSize != 0)
        return std::nullopt;
    std::vector<DeviceLog> out;
    out.reserve(std::size_t(block.size() / kLogRecordSize));
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
    for (qsizetype at = 0; at < block.size(); at += kLogRecordSize, p += kLogRecordSize) {
        const QDate d(int(be(p + 4, 2)), p[6], p[7]);
        const QTime t(p[8], p[9], p[10]);
        // One impossible date or time rejects the whole block, not just that record.
        if (!d.isValid() || !t.isValid())
            return std::nullopt;
        out.push_back({be(p, 4), QDateTime(d, t), p[11]});
    }
    return out;
}

QByteArray authenticationProof(ProofRole role, std::int32_t password, const QByteArray& challenge,
    const QByteArray& hostNonce, std::uint32_t session, Family family, int machine)
{
    // HMAC-SHA256, keyed by the password's decimal text, over a role label, a NUL, the challenge,
    // the host nonce, the 32-bit session, the family byte and the machine's low 16 bits; the role
    // label makes host and device proofs differ for the same inputs.
    QByteArray message
        = role == ProofRole::Host ? QByteArrayLiteral("horalog-host") : QByteArrayLiteral("horalog-device");
    message.append('\0');
    message.append(challenge);
    message.append(hostNonce);
    putBe16(message, session >> 16);
    putBe16(message, session & 0xffff);
    message.append(char(family));
    putBe16(message, std::uint32_t(machine) & 0xffff);
    return QMessageAuthenticationCode::hash(message, QByteArray::number(password), QCryptographicHash::Sha256);
}

bool sameProof(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Every byte is examined even after the first difference, so the run time does not depend on
    // where the proofs differ.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString fieldOf(const QString& text, const QString& key)
{
    for (const QString& part : text.split(QLatin1Char(','))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // The key is compared after trimming, and eq > 0 skips parts with an empty key; a missing
        // key gives an empty string.
        if (eq > 0 && QStringView(part).left(eq).trimmed() == key)
            return part.mid(eq + 1).trimmed();
    }
    return {};
}

QByteArray punchEventText(const PunchEvent& event)
{
    // The field names are the ones parsePunchEvent() looks up; the two-string arg() fills both the
    // enroll text and the time.
    return QStringLiteral("机号=%1,用户ID=%2,时间=%3,验证=%4,进出=%5,序列号=%6")
        .arg(event.machine)
        .arg(enrollText(event.enrollNumber), event.time.toString(kTimeFormat))
        .arg(event.verifyMode)
        .arg(event.inOutMode)
        .arg(event.serialNumber)
        .toUtf8();
}

std::optional<PunchEvent> parsePunchEvent(const Frame& frame)
{
    if (frame.kind != FrameKind::Event || frame.command != kPunchEvent)
        return std::nullopt;
    const QString text = QString::fromUtf8(frame.text);
    PunchEvent e;
    bool ok[4] = {};
    e.machine = fieldOf(text, QStringLiteral("机号")).toInt(&ok[0]);
    e.enrollNumber = fieldOf(text, QStringLiteral("用户ID")).toUInt(&ok[1]);
    e.time = QDateTime::fromString(fieldOf(text, QStringLiteral("时间")), kTimeFormat);
    e.verifyMode = fieldOf(text, QStringLiteral("验证")).toInt(&ok[2]);
    e.inOutMode = fieldOf(text, QStringLiteral("进出")).toInt(&ok[3]);
    e.serialNumber = fieldOf(text, QStringLiteral("序列号"));
    // The serial number may be missing; every other field must parse, and the machine number in
    // the text must equal the frame's own.
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !e.time.isValid() || e.machine != frame.machine)
        return std::nullopt;
    return e;
}

} // namespace horalog::devices::core
