/*
 * Runs one request/reply exchange at a time over a Link, with retries, and catches device events
 * that arrive in between. transact() stamps the request with the channel's session and next
 * sequence number. Each attempt drains stale input, writes the frame and reads until a matching
 * reply, a damaged frame or the deadline. Events seen at any point go through receiveEvent(),
 * which acknowledges them, filters repeats and queues them for takeEvents(). m_idleDecoder is
 * shared by drainInput() and takeEvents(), while each attempt in transact() uses a fresh decoder.
 */
#include "commandchannel.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>

namespace horalog::devices {

namespace {

using Clock = std::chrono::steady_clock;

// A fresh number for every link session. Zero is left out, so a frame with
// session 0 is never one of ours.
std::uint32_t newSession()
{
    // Loops until the generator yields a non-zero value.
    std::uint32_t s = 0;
    while (s == 0)
        s = QRandomGenerator::system()->generate();
    return s;
}

int transferMs(int bytes, int bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return 0;
    // Computed in 64 bits before dividing; example: 100 bytes at 960 bytes per second gives 104
    // ms.
    return int((qint64(bytes) * 1000) / bytesPerSecond);
}

} // namespace

QString statusText(Exchange::Status status)
{
    switch (status) {
    case Exchange::Status::Ok:
        return QStringLiteral("ok");
    case Exchange::Status::Refused:
        return QStringLiteral("refused by the device");
    case Exchange::Status::TimedOut:
        return QStringLiteral("no reply");
    case Exchange::Status::Corrupt:
        return QStringLiteral("damaged reply");
    case Exchange::Status::LineLost:
        return QStringLiteral("line lost");
    case Exchange::Status::NotOpen:
        return QStringLiteral("link not open");
    case Exchange::Status::BadRequest:
        return QStringLiteral("request too large");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

CommandChannel::CommandChannel(std::shared_ptr<Link> link, Timing timing)
    : m_link(std::move(link))
    , m_timing(timing)
    , m_session(newSession())
{
}

Exchange CommandChannel::transact(Frame request)
{
    Exchange ex;
    // Returned before a sequence number is used, so a call on a closed link leaves lastSequence()
    // unchanged.
    if (!m_link || !m_link->isOpen()) {
        ex.status = Exchange::Status::NotOpen;
        ex.error = statusText(ex.status);
        return ex;
    }
    request.kind = FrameKind::Request;
    request.session = m_session;
    // Incremented before encoding, so a request refused as BadRequest still uses up its sequence
    // number.
    request.sequence = ++m_lastSequence;
    const QByteArray bytes = encodeFrame(request);
    if (bytes.isEmpty()) {
        ex.status = Exchange::Status::BadRequest;
        ex.error = statusText(ex.status);
        return ex;
    }
    const int bps = m_link->bytesPerSecond();
    bool sawDamage = false;

    // retries 2 gives three attempts, all with the same bytes and therefore the same session and
    // sequence.
    for (int attempt = 0; attempt <= m_timing.retries; ++attempt) {
        ex.attempts = attempt + 1;
        // Clears what arrived since the last read, so a reply that matched an abandoned attempt
        // cannot be taken for this one after the write.
        if (!drainInput(ex))
            return ex;
        if (!m_link->write(bytes, m_timing.writeTimeoutMs + transferMs(bytes.size(), bps))) {
            ex.status = Exchange::Status::LineLost;
            ex.error = m_link->lastError();
            return ex;
        }
        FrameDecoder decoder;
        auto deadline
            = Clock::now() + std::chrono::milliseconds(m_timing.replyTimeoutMs + transferMs(bytes.size(), bps));
        bool extended = false;
        bool damagedThisAttempt = false;
        while (!damagedThisAttempt) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            bool lost = false;
            const QByteArray chunk = m_link->read(int(left), &lost);
            if (lost) {
                ex.status = Exchange::Status::LineLost;
                ex.error = m_link->lastError();
                return ex;
            }
            if (chunk.isEmpty())
                continue;
            for (auto& ev : decoder.feed(chunk)) {
                // Only this attempt's reading stops; later events from the same chunk are still
                // handled, so a valid reply in the same chunk is still accepted.
                if (ev.problem == FrameDecoder::Problem::BadChecksum
                    || ev.problem == FrameDecoder::Problem::BadTrailer) {
                    // The reply we wait for was damaged on the line; waiting
                    // longer cannot repair it, so repeat the request at once.
                    damagedThisAttempt = true;
                    sawDamage = true;
                    ++m_damaged;
                    continue;
                }
                if (ev.problem != FrameDecoder::Problem::None)
                    continue;
                const Frame& f = ev.frame;
                if (f.kind == FrameKind::Event) {
                    receiveEvent(f);
                    continue;
                }
                // Requests and acknowledgements seen on the line are ignored here.
                if (f.kind != FrameKind::Reply && f.kind != FrameKind::ErrorReply) // requests, acknowledgements
                    continue;
                // Every identifying field must match; a reply to another device, session or
                // command keeps the loop reading until the deadline.
                if (f.machine != request.machine || f.session != request.session || f.sequence != request.sequence
                    || f.command != request.command || f.family != request.family)
                    continue;
                ex.reply = f;
                if (f.kind == FrameKind::ErrorReply) {
                    ex.status = Exchange::Status::Refused;
                    ex.errorCode = errorCodeOf(f);
                    ex.error = QString::fromUtf8(f.text);
                } else {
                    ex.status = Exchange::Status::Ok;
                    ex.error.clear();
                }
                return ex;
            }
            // Once the header of a frame is in, give its body the time the
            // line needs to carry it.
            if (!extended && decoder.pendingFrameSize() > 0) {
                extended = true;
                const auto needed = Clock::now()
                    + std::chrono::milliseconds(
                        m_timing.replyTimeoutMs + transferMs(decoder.pendingFrameSize(), bps) * 3 / 2);
                if (needed > deadline)
                    deadline = needed;
            }
        }
    }
    // Corrupt if any attempt saw a damaged frame, even when a later attempt only timed out.
    ex.status = sawDamage ? Exchange::Status::Corrupt : Exchange::Status::TimedOut;
    ex.error = statusText(ex.status);
    return ex;
}

bool CommandChannel::drainInput(Exchange& ex)
{
    m_idleDecoder.reset();
    for (;;) {
        bool lost = false;
        // A zero timeout, so the loop only takes what is already waiting and stops at the first
        // empty read.
        const QByteArray chunk = m_link->read(0, &lost);
        if (lost) {
            ex.status = Exchange::Status::LineLost;
            ex.error = m_link->lastError();
            return false;
        }
        if (chunk.isEmpty())
            break;
        for (auto& ev : m_idleDecoder.feed(chunk))
            if (ev.problem == FrameDecoder::Problem::None && ev.frame.kind == FrameKind::Event)
                receiveEvent(ev.frame);
    }
    // A frame cut off here is lost; an event among them comes again.
    m_idleDecoder.reset();
    // Drops whatever the link still buffers after the decoder has been cleared, so the next
    // attempt starts from an empty line.
    m_link->discardInput();
    return true;
}

void CommandChannel::receiveEvent(const Frame& event)
{
    const QByteArray ack = encodeFrame(makeEventAck(event));
    // Every copy is acknowledged, repeats included, and a failed acknowledgement write is not
    // reported.
    m_link->write(ack, m_timing.writeTimeoutMs + transferMs(int(ack.size()), m_link->bytesPerSecond()));
    auto sameEvent = [&](const Frame& f) {
        return f.family == event.family && f.machine == event.machine && f.session == event.session
            && f.sequence == event.sequence && f.command == event.command;
    };
    if (std::any_of(m_recentEvents.cbegin(), m_recentEvents.cend(), sameEvent))
        return;
    m_recentEvents.push_back(event);
    // The repeat filter remembers at most the last 256 distinct events.
    if (m_recentEvents.size() > 256)
        m_recentEvents.pop_front();
    m_events.push_back(event);
}

std::vector<Frame> CommandChannel::takeEvents(int waitMs)
{
    // Waits only when nothing is queued; a lost line ends the wait without an error, and whatever
    // is queued is still returned.
    if (m_events.empty() && waitMs > 0 && m_link && m_link->isOpen()) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        while (m_events.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            bool lost = false;
            const QByteArray chunk = m_link->read(int(left), &lost);
            if (lost)
                break;
            for (auto& ev : m_idleDecoder.feed(chunk))
                if (ev.problem == FrameDecoder::Problem::None && ev.frame.kind == FrameKind::Event)
                    receiveEvent(ev.frame);
        }
    }
    std::vector<Frame> out(m_events.begin(), m_events.end());
    m_events.clear();
    return out;
}

} // namespace horalog::devices
