#pragma once
// The push protocol: a network device connects to the real-time server on
// its own, proves that it knows its communication password (DEVPAS), and
// sends each punch as an event frame; the server acknowledges an event only
// once the punch is stored for good. Same framing as every other exchange
// (docs/device-protocol.md, "Push").
//
//   device                                server
//   request 0xF021 push open        ->    registered machine and address?
//                                   <-    reply 挑战=<challenge>
//   request 0xF022 push authenticate ->   proof checked
//                                   <-    reply 状态=0,服务器应答=<proof>
//   event 0xF020 punch               ->   stored, committed
//                                   <-    event acknowledgement
//
// Both sides here are pure logic without I/O: they take the bytes that
// arrived and answer what to send, so the server, the clock emulator and the
// fuzz target share them.

#include "devices/corecommands.h"
#include "devices/frame.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace horalog::realtime {

inline constexpr std::uint16_t kPushOpen = 0xF021;
inline constexpr std::uint16_t kPushAuthenticate = 0xF022;
// What the server lets a connection take before it must have authenticated.
inline constexpr int kPushAuthTimeoutMs = 10000;
// Damaged frames an authenticated device may send before the server gives up
// on the connection (line noise is resynchronised, a flood is not).
inline constexpr int kPushMaxProblems = 64;

// The proofs of the push exchange: HMAC-SHA256 keyed with the password's
// decimal text over a label of the role ("horalog-push-device" or
// "horalog-push-server", so a proof of the host-opened exchange never serves
// here), the server's challenge, the device's nonce, the session, family and
// machine number.
enum class PushRole { Device, Server };
QByteArray pushProof(PushRole role, std::int32_t password, const QByteArray& challenge, const QByteArray& nonce,
    std::uint32_t session, devices::Family family, int machine);

// A punch event from an authenticated device: the frame (to acknowledge it)
// and what it carries; punch is empty when the text is not a punch.
struct PushedEvent {
    devices::Frame frame;
    std::optional<devices::core::PunchEvent> punch;
};

// The server's side of one connection.
class PushServerSession {
public:
    // The password of the device with this family and machine number when it
    // may push on this connection; nullopt with the reason otherwise (not
    // registered, another model, another address).
    using Lookup = std::function<std::optional<std::int32_t>(devices::Family, int machine, QString* why)>;
    // challenge: 16 random bytes a call (tests may fix them).
    using ChallengeSource = std::function<QByteArray()>;

    explicit PushServerSession(Lookup lookup, ChallengeSource challenge = {});

    struct Output {
        QByteArray send; // bytes to send now
        std::vector<PushedEvent> events; // to store, then acknowledge
        QStringList refusals; // why something was refused: the connection is then closed
        QStringList problems; // damaged frames of an authenticated device, kept up with
        bool close = false;
    };
    Output feed(const char* data, qsizetype size);
    Output feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }

    bool authenticated() const { return m_state == State::Open; }
    bool closed() const { return m_state == State::Closed; }
    devices::Family family() const { return m_family; }
    int machine() const { return m_machine; }

    // The acknowledgement of an event, once it is stored.
    static QByteArray acknowledgement(const devices::Frame& event);

private:
    enum class State { New, Challenged, Open, Closed };
    void refuse(Output& out, const devices::Frame* frame, const QString& why);
    void handle(Output& out, const devices::Frame& frame);

    Lookup m_lookup;
    ChallengeSource m_challengeSource;
    devices::FrameDecoder m_decoder;
    State m_state = State::New;
    devices::Family m_family = devices::Family::M9;
    int m_machine = -1;
    std::uint32_t m_session = 0;
    std::int32_t m_password = 0;
    QByteArray m_challenge;
    int m_problems = 0;
};

// The device's side: opens, authenticates, then tells which events the
// server acknowledged.
class PushClientSession {
public:
    PushClientSession(devices::Family family, int machine, std::int32_t password);

    // The open request of a new session (a fresh session number).
    QByteArray start();

    struct Output {
        QByteArray send;
        std::vector<devices::Frame> acks; // acknowledgements received
        bool ready = false; // became ready with this input
        bool failed = false; // refused, or the server's proof is wrong: close
        QString why;
    };
    Output feed(const char* data, qsizetype size);
    Output feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }
    bool ready() const { return m_state == State::Ready; }

private:
    enum class State { Idle, Opening, Authenticating, Ready, Failed };
    devices::Frame request(std::uint16_t command, const QByteArray& text);

    devices::Family m_family;
    int m_machine;
    std::int32_t m_password;
    devices::FrameDecoder m_decoder;
    State m_state = State::Idle;
    std::uint32_t m_session = 0;
    std::uint16_t m_sequence = 0;
    QByteArray m_challenge;
    QByteArray m_nonce;
};

} // namespace horalog::realtime
