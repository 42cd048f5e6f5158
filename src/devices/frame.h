#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace horalog::devices {

// One frame of our device protocol, as it travels on a serial line, a USB
// serial port or a TCP stream (see docs/device-protocol.md).
//
//   STX(0x02) ver fam machine(2) kind session(4) seq(2) command(2)
//   textLen(2) blockLen(2) text[textLen] block[blockLen] CRC16(2) ETX(0x03)
//
// All multi-byte header fields are big-endian. The CRC (CRC-16/CCITT-FALSE)
// covers everything from the version byte to the end of the block.
enum class FrameKind : std::uint8_t {
    Request = 0x00,
    Reply = 0x80, // the command was carried out; text and block are its result
    ErrorReply = 0x81, // the device refused the command; text holds "错误=<code>,说明=<text>"
    // Sent by a device on its own (a punch pushed in real time). The device
    // numbers its events in a session of its own and repeats each one until
    // the host acknowledges it.
    Event = 0x40,
    EventAck = 0xC0, // the host's acknowledgement: the event's header, no text, no block
};

// The device family byte, so the M7 and M9 families can share this framing.
enum class Family : std::uint8_t {
    M6 = 0x06,
    M7 = 0x07,
    M9 = 0x09,
};

struct Frame {
    Family family = Family::M6;
    std::uint16_t machine = 0;
    FrameKind kind = FrameKind::Request;
    // The link session the frame belongs to (a random number the host draws
    // when it opens a link) and its number within that session. A reply
    // carries its request's.
    std::uint32_t session = 0;
    std::uint16_t sequence = 0;
    std::uint16_t command = 0;
    QByteArray text; // UTF-8
    QByteArray block; // raw bytes (templates, user arrays)

    bool operator==(const Frame&) const = default;
};

// Error codes carried by an ErrorReply ("错误=<code>").
enum class DeviceError : int {
    UnknownCommand = 1,
    BadArgument = 2,
    NoSuchUser = 3,
    StorageFull = 4,
    Busy = 5,
    NotAuthenticated = 6, // a network link whose session has not been opened with the password
    AuthenticationFailed = 7,
};

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kProtocolVersion = 2;
inline constexpr int kHeaderSize = 18;
inline constexpr int kTrailerSize = 3;
inline constexpr int kMaxTextLength = 4096;
inline constexpr int kMaxBlockLength = 16384;
inline constexpr int kMaxFrameSize = kHeaderSize + kMaxTextLength + kMaxBlockLength + kTrailerSize;

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final xor).
std::uint16_t crc16(const char* data, qsizetype size);

// Encodes one frame. Text and block longer than the protocol allows are a
// programming error of the caller: encodeFrame() then returns an empty array.
QByteArray encodeFrame(const Frame& frame);

// Builds the error reply a device sends for a refused request.
Frame makeErrorReply(const Frame& request, DeviceError code, const QString& explanation);

// The host's acknowledgement of an event.
Frame makeEventAck(const Frame& event);

// Reads the error code out of an ErrorReply text; 0 when it carries none.
int errorCodeOf(const Frame& reply);

// Incremental decoder for a byte stream. Feed it whatever arrived; it returns
// complete frames and counts what it had to throw away. It never blocks and
// never trusts a length before the header has been checked: a damaged frame
// costs only its first byte, after which the decoder looks for the next STX.
class FrameDecoder {
public:
    enum class Problem {
        None,
        Garbage, // bytes before a frame start
        BadHeader, // unknown version/family/kind or a length above the limits
        BadChecksum,
        BadTrailer, // no ETX where the frame should end
    };

    struct Event {
        Problem problem = Problem::None;
        Frame frame; // valid when problem == None
        int skipped = 0;
    };

    // Appends bytes and returns every event they complete, in order.
    std::vector<Event> feed(const char* data, qsizetype size);
    std::vector<Event> feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }

    // Length of the frame being received, once its header is known; 0 before.
    int pendingFrameSize() const;
    qsizetype bufferedBytes() const { return m_buffer.size() - m_pos; }
    void reset();

    int framesDecoded() const { return m_frames; }
    int errors() const { return m_errors; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    int m_frames = 0;
    int m_errors = 0;
};

QString problemText(FrameDecoder::Problem problem);

} // namespace horalog::devices
