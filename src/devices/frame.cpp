/*
 * Encodes and decodes the device protocol's frames. encodeFrame() writes the big-endian header,
 * the text, the block, a CRC over everything after STX, and ETX. FrameDecoder::feed() reverses
 * this on a byte stream that may arrive in arbitrary pieces, keeping unread bytes in its buffer
 * between calls. The error-reply and event-acknowledgement builders copy the addressing fields of
 * the frame they answer, so a reply carries the same family, machine, session, sequence and
 * command. errorCodeOf() reads the code back out of an error reply text.
 */
#include "frame.h"

namespace horalog::devices {

namespace {

// The bytes are read as unsigned, so a byte above 0x7f does not sign-extend; the bytes 0x12 0x34
// give 0x1234.
std::uint16_t be16(const char* p)
{
    return std::uint16_t((std::uint8_t(p[0]) << 8) | std::uint8_t(p[1]));
}

// High half first: the bytes 01 02 03 04 give 0x01020304.
std::uint32_t be32(const char* p)
{
    return (std::uint32_t(be16(p)) << 16) | be16(p + 2);
}

void putBe16(QByteArray& out, std::uint16_t v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xff));
}

void putBe32(QByteArray& out, std::uint32_t v)
{
    putBe16(out, std::uint16_t(v >> 16));
    putBe16(out, std::uint16_t(v & 0xffff));
}

// Offsets of the header fields behind STX.
constexpr int kOffVersion = 1;
constexpr int kOffFamily = 2;
constexpr int kOffMachine = 3;
constexpr int kOffKind = 5;
constexpr int kOffSession = 6;
constexpr int kOffSequence = 10;
constexpr int kOffCommand = 12;
constexpr int kOffTextLen = 14;
constexpr int kOffBlockLen = 16;
// The block length occupies bytes 16 and 17, so the header ends after 18 bytes.
static_assert(kOffBlockLen + 2 == kHeaderSize);

// Only the families the enum names are accepted; any other byte makes the header bad.
bool knownFamily(std::uint8_t f)
{
    return f == std::uint8_t(Family::M6) || f == std::uint8_t(Family::M7) || f == std::uint8_t(Family::M9);
}

bool knownKind(std::uint8_t k)
{
    return k == std::uint8_t(FrameKind::Request) || k == std::uint8_t(FrameKind::Reply)
        || k == std::uint8_t(FrameKind::ErrorReply) || k == std::uint8_t(FrameKind::Event)
        || k == std::uint8_t(FrameKind::EventAck);
}

} // namespace

namespace {
// Built at compile time. Entry i is the CRC register after shifting byte i through eight steps of
// polynomial 0x1021, so crc16() handles each byte with one lookup.
struct CrcTable {
    std::uint16_t v[256];
    constexpr CrcTable()
        : v()
    {
        for (int i = 0; i < 256; ++i) {
            std::uint16_t c = std::uint16_t(i << 8);
            for (int b = 0; b < 8; ++b)
                c = (c & 0x8000) ? std::uint16_t((c << 1) ^ 0x1021) : std::uint16_t(c << 1);
            v[i] = c;
        }
    }
};
constexpr CrcTable kCrcTable;
} // namespace

// Table-driven, most significant bit first, starting from 0xFFFF with no final xor; an empty range
// returns 0xFFFF.
std::uint16_t crc16(const char* data, qsizetype size)
{
    std::uint16_t crc = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i)
        crc = std::uint16_t((crc << 8) ^ kCrcTable.v[((crc >> 8) ^ std::uint8_t(data[i])) & 0xff]);
    return crc;
}

QByteArray encodeFrame(const Frame& frame)
{
    // Lengths above the limits could not pass the decoder's header checks, so nothing is encoded.
    if (frame.text.size() > kMaxTextLength || frame.block.size() > kMaxBlockLength)
        return {};
    QByteArray out;
    out.reserve(kHeaderSize + frame.text.size() + frame.block.size() + kTrailerSize);
    out.append(char(kStx));
    out.append(char(kProtocolVersion));
    out.append(char(frame.family));
    putBe16(out, frame.machine);
    out.append(char(frame.kind));
    putBe32(out, frame.session);
    putBe16(out, frame.sequence);
    putBe16(out, frame.command);
    putBe16(out, std::uint16_t(frame.text.size()));
    putBe16(out, std::uint16_t(frame.block.size()));
    out.append(frame.text);
    out.append(frame.block);
    // The CRC starts at index 1, after STX, and runs to the end of the block; it is appended
    // before ETX.
    putBe16(out, crc16(out.constData() + 1, out.size() - 1));
    out.append(char(kEtx));
    return out;
}

// The reply is addressed like the request, so the host can match it by session and sequence. An
// over-long text is cut to kMaxTextLength bytes, which may split a UTF-8 character.
Frame makeErrorReply(const Frame& request, DeviceError code, const QString& explanation)
{
    Frame reply;
    reply.family = request.family;
    reply.machine = request.machine;
    reply.kind = FrameKind::ErrorReply;
    reply.session = request.session;
    reply.sequence = request.sequence;
    reply.command = request.command;
    QString text = QStringLiteral("错误=%1,说明=%2").arg(int(code)).arg(explanation);
    reply.text = text.toUtf8().left(kMaxTextLength);
    return reply;
}

// The acknowledgement echoes the event's header, its sequence included, and carries no text or
// block.
Frame makeEventAck(const Frame& event)
{
    Frame ack;
    ack.family = event.family;
    ack.machine = event.machine;
    ack.kind = FrameKind::EventAck;
    ack.session = event.session;
    ack.sequence = event.sequence;
    ack.command = event.command;
    return ack;
}

// Returns 0 for a frame that is not an ErrorReply or has no code field. The code runs up to the
// next comma, so a code of 5 followed by an explanation gives 5; a code that is not a number gives
// 0 from toInt().
int errorCodeOf(const Frame& reply)
{
    if (reply.kind != FrameKind::ErrorReply)
        return 0;
    const QString text = QString::fromUtf8(reply.text);
    const QString key = QStringLiteral("错误=");
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return 0;
    const QString rest = text.mid(at + key.size());
    return rest.section(QLatin1Char(','), 0, 0).toInt();
}

// Reads the lengths from the buffered header without validating the other header bytes. It returns
// 0 until a full header starting with STX sits at the read position.
int FrameDecoder::pendingFrameSize() const
{
    const qsizetype avail = m_buffer.size() - m_pos;
    if (avail < kHeaderSize || std::uint8_t(m_buffer[m_pos]) != kStx)
        return 0;
    const char* h = m_buffer.constData() + m_pos;
    return kHeaderSize + be16(h + kOffTextLen) + be16(h + kOffBlockLen) + kTrailerSize;
}

void FrameDecoder::reset()
{
    m_buffer.clear();
    m_pos = 0;
}

// Consumes bytes from m_pos. A frame is emitted only when its header checks, its ETX and its CRC
// all pass; otherwise one byte is skipped and scanning resumes. When a frame is still incomplete
// the loop stops and its bytes stay buffered for the next call.
std::vector<FrameDecoder::Event> FrameDecoder::feed(const char* data, qsizetype size)
{
    std::vector<Event> events;
    if (size > 0)
        m_buffer.append(data, size);

    // Bytes that are not STX are counted and reported as a single Garbage event per run, placed
    // before the next frame or error.
    int garbage = 0;
    auto flushGarbage = [&] {
        if (garbage > 0) {
            events.push_back({Problem::Garbage, {}, garbage});
            ++m_errors;
            garbage = 0;
        }
    };
    auto fail = [&](Problem p) {
        flushGarbage();
        // Only the start byte is consumed: the real frame may begin inside
        // what looked like this one.
        ++m_pos;
        events.push_back({p, {}, 1});
        ++m_errors;
    };

    while (m_pos < m_buffer.size()) {
        const char* p = m_buffer.constData() + m_pos;
        const qsizetype avail = m_buffer.size() - m_pos;
        if (std::uint8_t(p[0]) != kStx) {
            ++garbage;
            ++m_pos;
            continue;
        }
        // Check every header byte as soon as it is there, so a stray STX in
        // line noise is rejected without waiting for a bogus length.
        if (avail > kOffVersion && std::uint8_t(p[kOffVersion]) != kProtocolVersion) {
            fail(Problem::BadHeader);
            continue;
        }
        if (avail > kOffFamily && !knownFamily(std::uint8_t(p[kOffFamily]))) {
            fail(Problem::BadHeader);
            continue;
        }
        if (avail > kOffKind && !knownKind(std::uint8_t(p[kOffKind]))) {
            fail(Problem::BadHeader);
            continue;
        }
        // A length is checked once both of its bytes have arrived, so a text length of 5000 is
        // rejected at once instead of waiting for 5000 bytes.
        if (avail >= kOffTextLen + 2 && be16(p + kOffTextLen) > kMaxTextLength) {
            fail(Problem::BadHeader);
            continue;
        }
        if (avail >= kOffBlockLen + 2 && be16(p + kOffBlockLen) > kMaxBlockLength) {
            fail(Problem::BadHeader);
            continue;
        }
        // A header that has passed every check so far but is not complete yet waits for more
        // bytes.
        if (avail < kHeaderSize)
            break;
        const int textLen = be16(p + kOffTextLen);
        const int blockLen = be16(p + kOffBlockLen);
        // For example, 10 text bytes and no block give 18 + 10 + 0 + 3 = 31 bytes.
        const int total = kHeaderSize + textLen + blockLen + kTrailerSize;
        if (avail < total)
            break;
        if (std::uint8_t(p[total - 1]) != kEtx) {
            fail(Problem::BadTrailer);
            continue;
        }
        // ETX is the last byte, and the CRC is the two bytes before it.
        const std::uint16_t want = be16(p + total - 3);
        // The CRC covers total - 4 bytes: everything except STX, the CRC itself and ETX.
        if (crc16(p + 1, total - 4) != want) {
            fail(Problem::BadChecksum);
            continue;
        }

        // Garbage found before this frame is reported ahead of it, keeping the events in stream
        // order.
        flushGarbage();
        Event ev;
        ev.frame.family = Family(std::uint8_t(p[kOffFamily]));
        ev.frame.machine = be16(p + kOffMachine);
        ev.frame.kind = FrameKind(std::uint8_t(p[kOffKind]));
        ev.frame.session = be32(p + kOffSession);
        ev.frame.sequence = be16(p + kOffSequence);
        ev.frame.command = be16(p + kOffCommand);
        ev.frame.text = QByteArray(p + kHeaderSize, textLen);
        ev.frame.block = QByteArray(p + kHeaderSize + textLen, blockLen);
        events.push_back(std::move(ev));
        ++m_frames;
        m_pos += total;
    }
    flushGarbage();

    // Keep the buffer from growing without bound on a long session.
    if (m_pos > 0 && (m_pos == m_buffer.size() || m_pos > 65536)) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    return events;
}

QString problemText(FrameDecoder::Problem problem)
{
    switch (problem) {
    case FrameDecoder::Problem::None:
        return QStringLiteral("ok");
    case FrameDecoder::Problem::Garbage:
        return QStringLiteral("bytes outside a frame");
    case FrameDecoder::Problem::BadHeader:
        return QStringLiteral("bad frame header");
    case FrameDecoder::Problem::BadChecksum:
        return QStringLiteral("bad checksum");
    case FrameDecoder::Problem::BadTrailer:
        return QStringLiteral("frame end missing");
    }
    return {};
}

} // namespace horalog::devices
