#pragma once

#include "frame.h"
#include "link.h"

#include <deque>
#include <memory>
#include <vector>

namespace horalog::devices {

// Time-outs and retries of one command (see docs/device-protocol.md).
struct Timing {
    int replyTimeoutMs = 1000; // until the first byte of the reply
    int retries = 2; // further attempts after a time-out or a damaged reply
    int writeTimeoutMs = 1000;
};

// What one command exchange came to.
struct Exchange {
    enum class Status {
        Ok, // a Reply frame arrived
        Refused, // the device sent an ErrorReply; errorCode tells why
        TimedOut, // no valid reply in any attempt
        Corrupt, // only damaged frames came back
        LineLost, // the line went away
        NotOpen,
        BadRequest, // the request itself exceeds the protocol's limits
    };
    Status status = Status::NotOpen;
    Frame reply;
    int errorCode = 0;
    int attempts = 0;
    QString error;

    bool ok() const { return status == Status::Ok; }
};

QString statusText(Exchange::Status status);

// Sends requests and collects the matching reply on one link: the reply must
// carry the request's family, machine number, session, sequence number and
// command; anything else on the line (other devices' traffic, late replies to
// an earlier attempt or an earlier session) is skipped. A time-out or a
// damaged reply is retried with the same session and sequence number, so a
// device that did carry out the first attempt answers the repetition from its
// memory instead of doing the work twice.
//
// Each channel is one link session: it draws a random session number when it
// is made and numbers its requests from 1. A device can therefore never take
// the first command of a new session for a repetition of the last command of
// an earlier one, whatever numbers the two carry.
//
// Events a device sends on its own (FrameKind::Event) may arrive at any time,
// also while a reply is awaited. The channel acknowledges each one at once,
// drops repetitions of events it already has (the device repeats an event
// until it sees the acknowledgement) and keeps the others for takeEvents().
//
// The channel does not take the link's line lock; callers that share a line
// hold it around each command.
class CommandChannel {
public:
    explicit CommandChannel(std::shared_ptr<Link> link, Timing timing = {});

    Exchange transact(Frame request);

    // The events received so far, oldest first; when there are none, waits
    // up to waitMs for one. Each event is delivered once.
    std::vector<Frame> takeEvents(int waitMs = 0);

    const Timing& timing() const { return m_timing; }
    void setTiming(const Timing& timing) { m_timing = timing; }
    Link* link() const { return m_link.get(); }

    // Counters of the line's condition, for the operation log.
    int damagedFrames() const { return m_damaged; }

    // This channel's session number and the sequence number of the last
    // request it sent (0 before the first).
    std::uint32_t session() const { return m_session; }
    std::uint16_t lastSequence() const { return m_lastSequence; }

private:
    // Acknowledges an event and keeps it unless it is a repetition.
    void receiveEvent(const Frame& event);
    // Reads what is waiting on the line without waiting: events are kept,
    // anything else (late replies, noise) is dropped.
    bool drainInput(Exchange& ex);

    std::shared_ptr<Link> m_link;
    Timing m_timing;
    std::uint32_t m_session;
    std::uint16_t m_lastSequence = 0;
    int m_damaged = 0;
    FrameDecoder m_idleDecoder; // bytes read while no command is waiting
    std::deque<Frame> m_events;
    // The most recent events delivered, to recognise their repetitions.
    std::deque<Frame> m_recentEvents;
};

} // namespace horalog::devices
