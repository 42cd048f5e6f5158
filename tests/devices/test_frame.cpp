// The frame codec against frames captured from the line (hex below, checksums
// computed independently) and against damaged and hostile input.

#include "devices/frame.h"

#include <gtest/gtest.h>

using namespace horalog::devices;

namespace {

// Tests the frame codec on three captured frames, on maximal frames, on byte-by-byte input and on
// damaged, truncated and interrupted input. Captured frames must decode field by field and
// re-encode to the same bytes. Damage must come out as problem events while the decoder still
// finds the good frame that follows. The helpers feed a whole buffer to a fresh FrameDecoder,
// whose feed returns events that each carry either a frame or a Problem. framesOf keeps only the
// events without a problem, and countProblem counts the events of one kind.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// Status request to machine 1, session 0x5eed1234, sequence 0x2a.
const char* const kStatusRequest = "0202060001005eed1234002a000100000000fee903";
// Reply to a command 8 for enrol number 456 on 2009-03-05: one punch at 08:07.
const char* const kLogReply
    = "0202060001805eed1234002a000800430000e794a8e688b749443d30303030303435362ce697a5e69c9f3d3039303330352ce8ae"
      "b0e5bd95e695b03d310ae697b6e997b43d323030392d30332d30352030383a3037fd3f03";
// Write-name request to machine 3 (session 0x0badcafe, sequence 7): "00000456,张三"
// padded to eight characters.
const char* const kNameRequest = "0202060003000badcafe0007000e0015000030303030303435362ce5bca0e4b889202020202020f7f203";

// A fresh decoder on each call, so no bytes buffered by an earlier case can join this input.
std::vector<FrameDecoder::Event> decodeAll(const QByteArray& bytes)
{
    FrameDecoder d;
    return d.feed(bytes);
}

// Counts every event of the given kind, so a single piece of damage may be reported once or
// several times.
int countProblem(const std::vector<FrameDecoder::Event>& evs, FrameDecoder::Problem p)
{
    return int(std::count_if(evs.begin(), evs.end(), [&](const auto& e) { return e.problem == p; }));
}

// Events that report any problem are dropped, so the tests count only frames the decoder accepted.
std::vector<Frame> framesOf(const std::vector<FrameDecoder::Event>& evs)
{
    std::vector<Frame> out;
    for (const auto& e : evs)
        if (e.problem == FrameDecoder::Problem::None)
            out.push_back(e.frame);
    return out;
}

} // namespace

TEST(Crc16, MatchesTheStandardCheckValue)
{
    // The nine ASCII digits are the usual CRC check string, and 0x29B1 is the published check
    // value of CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, no reflection).
    EXPECT_EQ(crc16("123456789", 9), 0x29B1);
}

TEST(FrameDecoder, DecodesCapturedFrames)
{
    struct Case {
        const char* bytes;
        FrameKind kind;
        int machine;
        std::uint32_t session;
        int sequence;
        int command;
        QString text;
    } cases[] = {
        {kStatusRequest, FrameKind::Request, 1, 0x5eed1234, 0x2a, 1, QString()},
        {kLogReply, FrameKind::Reply, 1, 0x5eed1234, 0x2a, 8,
            QStringLiteral("用户ID=00000456,日期=090305,记录数=1\n时间=2009-03-05 08:07")},
        {kNameRequest, FrameKind::Request, 3, 0x0badcafe, 7, 14, QStringLiteral("00000456,张三      ")},
    };
    // Each capture is decoded alone, so exactly one good frame must come out of it; SCOPED_TRACE
    // prints the hex of the case that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto frames = framesOf(decodeAll(hex(c.bytes)));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].family, Family::M6);
        EXPECT_EQ(frames[0].kind, c.kind);
        EXPECT_EQ(frames[0].machine, c.machine);
        EXPECT_EQ(frames[0].session, c.session);
        EXPECT_EQ(frames[0].sequence, c.sequence);
        EXPECT_EQ(frames[0].command, c.command);
        // The text is compared after UTF-8 decoding, so the Chinese key names in the log reply
        // must survive the round trip byte for byte.
        EXPECT_EQ(QString::fromUtf8(frames[0].text), c.text);
        // And our encoder produces exactly the captured bytes.
        EXPECT_EQ(encodeFrame(frames[0]).toHex(), QByteArray(c.bytes));
    }
}

TEST(FrameDecoder, RoundTripsTextAndBlockUpToTheLimits)
{
    Frame f;
    f.family = Family::M9;
    f.machine = 65535;
    f.kind = FrameKind::Reply;
    f.session = 0xffffffffu;
    f.sequence = 65535;
    f.command = 21;
    // Text and block are filled to exactly their limits, and every header field to its maximum, so
    // the largest frame the encoder accepts must still decode to an equal Frame.
    f.text = QByteArray(kMaxTextLength, 'x');
    f.block = QByteArray(kMaxBlockLength, '\x02'); // full of STX bytes
    // The STX-filled block checks that payload bytes equal to the frame's first byte do not
    // restart decoding in the middle of a frame.
    const auto frames = framesOf(decodeAll(encodeFrame(f)));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], f);

    // One byte over kMaxTextLength makes encodeFrame return an empty array rather than a frame
    // whose header would break the limit.
    f.text.append('x');
    EXPECT_TRUE(encodeFrame(f).isEmpty()) << "a text above the limit is not encoded";
}

TEST(FrameDecoder, ReassemblesFramesFedByteByByte)
{
    const QByteArray wire = hex(kLogReply) + hex(kStatusRequest);
    FrameDecoder d;
    std::vector<Frame> frames;
    // Feeding two frames one char at a time checks that the decoder keeps partial input across
    // calls: no call may report a problem, and nothing is left buffered at the end.
    for (char c : wire) {
        for (auto& e : d.feed(&c, 1)) {
            ASSERT_EQ(e.problem, FrameDecoder::Problem::None);
            frames.push_back(e.frame);
        }
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].command, 8);
    EXPECT_EQ(frames[1].command, 1);
    EXPECT_EQ(d.bufferedBytes(), 0);
}

TEST(FrameDecoder, RejectsDamagedFramesAndFindsTheNextGoodOne)
{
    const QByteArray good = hex(kStatusRequest);
    // Copies the good status request and overwrites one byte, so each case spoils a single field
    // and the same good frame still follows it.
    auto damaged = [&](int index, char value) {
        QByteArray b = good;
        b[index] = value;
        return b;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        FrameDecoder::Problem problem;
    } cases[] = {
        {"flipped payload bit", damaged(7, char(good[7] ^ 0x01)), FrameDecoder::Problem::BadChecksum},
        {"flipped session bit", damaged(9, char(good[9] ^ 0x80)), FrameDecoder::Problem::BadChecksum},
        {"damaged checksum", damaged(18, char(good[18] ^ 0x10)), FrameDecoder::Problem::BadChecksum},
        {"missing end byte", damaged(20, 0x00), FrameDecoder::Problem::BadTrailer},
        {"unknown version", damaged(1, 0x07), FrameDecoder::Problem::BadHeader},
        {"the first version's frames", damaged(1, 0x01), FrameDecoder::Problem::BadHeader},
        {"unknown family", damaged(2, 0x42), FrameDecoder::Problem::BadHeader},
        {"unknown kind", damaged(5, 0x33), FrameDecoder::Problem::BadHeader},
        {"text length above the limit", damaged(14, char(0xff)), FrameDecoder::Problem::BadHeader},
        {"block length above the limit", damaged(16, char(0xff)), FrameDecoder::Problem::BadHeader},
        {"line noise before the frame", QByteArray("\xff\x00\x13noise", 8), FrameDecoder::Problem::Garbage},
    };
    // The good frame is appended to every damaged copy: the damage must be reported at least once,
    // and the decoder must still resynchronise and yield exactly the one status request, command
    // 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto evs = decodeAll(c.bytes + good);
        EXPECT_GE(countProblem(evs, c.problem), 1);
        const auto frames = framesOf(evs);
        ASSERT_EQ(frames.size(), 1u) << "the good frame behind the damage is found";
        EXPECT_EQ(frames[0].command, 1);
    }
}

TEST(FrameDecoder, WaitsForATruncatedFrameWithoutInventingOne)
{
    const QByteArray good = hex(kLogReply);
    FrameDecoder d;
    // All but the last byte gives no event at all, yet pendingFrameSize already equals the whole
    // frame's size, so the decoder knows how much it is still waiting for.
    EXPECT_TRUE(d.feed(good.left(good.size() - 1)).empty());
    EXPECT_EQ(d.pendingFrameSize(), good.size());
    const auto evs = d.feed(good.right(1));
    ASSERT_EQ(framesOf(evs).size(), 1u);
}

TEST(FrameDecoder, AFrameCutOffByTheNextOneCostsOnlyItself)
{
    // A device that lost power mid-reply: half a frame, then a whole one.
    const QByteArray good = hex(kLogReply);
    // Twenty bytes of the log reply reach past its length fields, so the half frame claims more
    // bytes than it has and the status request falls inside that claim. The trailing zeros supply
    // enough bytes for the claimed length to complete and fail its end check.
    const QByteArray evs_in = good.left(20) + hex(kStatusRequest) + QByteArray(good.size(), '\0');
    const auto frames = framesOf(decodeAll(evs_in));
    // The half frame swallows the start of the next one into its claimed
    // length, fails its end check and the decoder resynchronises on the
    // status request inside.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, 1);
}

TEST(ErrorReply, CarriesItsCode)
{
    // The request is decoded from the capture, so the reply must copy the real session 0x5eed1234
    // and sequence 0x2a.
    const auto request = framesOf(decodeAll(hex(kStatusRequest))).at(0);
    const Frame reply = makeErrorReply(request, DeviceError::NoSuchUser, QStringLiteral("无此用户"));
    EXPECT_EQ(reply.kind, FrameKind::ErrorReply);
    EXPECT_EQ(reply.session, request.session);
    EXPECT_EQ(reply.sequence, request.sequence);
    EXPECT_EQ(errorCodeOf(reply), int(DeviceError::NoSuchUser));
    const auto decoded = framesOf(decodeAll(encodeFrame(reply)));
    ASSERT_EQ(decoded.size(), 1u);
    // The literal 3 is the wire value of NoSuchUser, checked after encoding and decoding so that
    // the code carried in the frame stays fixed.
    EXPECT_EQ(errorCodeOf(decoded[0]), 3);
}
