/*
 * LogCursor keeps a position in a device's log selection and turns that position into batched
 * requests over FamilyChannel. select() resets every counter and stores the device's count. next()
 * serves logs from the host-side deque and calls refill() only when the deque is empty. refill()
 * asks for a batch by position and advances only when the reply checks out. markCollected()
 * reports how many logs next() has handed out. select() must succeed before the other two calls do
 * anything.
 */
#include "logcursor.h"

#include <algorithm>

namespace horalog::devices {

LogCursor::LogCursor(FamilyChannel& channel)
    : m_channel(channel)
{
}

void LogCursor::setBatchSize(int logs)
{
    // Out-of-range sizes are pulled into range rather than refused: 0 becomes 1, and anything
    // above core::kMaxLogsPerReply becomes that maximum.
    m_batch = std::clamp(logs, 1, core::kMaxLogsPerReply);
}

bool LogCursor::select(int machine, bool onlyNew, int* count)
{
    // All progress is cleared before the command goes out, so a failed select leaves m_selected
    // false and next() fails instead of serving logs from an earlier selection.
    m_machine = machine;
    m_selected = false;
    m_position = 0;
    m_remaining = -1;
    m_delivered = 0;
    m_roundTrips = 0;
    m_buffer.clear();
    const Exchange ex = m_channel.command(machine, core::kSelectLogs, onlyNew ? "新记录=1" : "新记录=0");
    if (!ex.ok()) {
        m_lastError = ex.error;
        return false;
    }
    bool ok = false;
    const int n = core::fieldOf(QString::fromUtf8(ex.reply.text), QStringLiteral("记录数")).toInt(&ok);
    // A count that is missing, non-numeric or negative leaves the cursor unselected.
    if (!ok || n < 0) {
        m_lastError = QStringLiteral("select logs: no count in \"%1\"").arg(QString::fromUtf8(ex.reply.text));
        return false;
    }
    if (count)
        *count = n;
    m_remaining = n;
    m_selected = true;
    return true;
}

bool LogCursor::refill()
{
    // Every attempt is counted, including failed or damaged ones.
    ++m_roundTrips;
    const Exchange ex = m_channel.command(
        m_machine, core::kNextLogs, QStringLiteral("起始=%1,最多=%2").arg(m_position).arg(m_batch).toUtf8());
    if (!ex.ok()) {
        m_lastError = ex.error;
        return false;
    }
    const QString text = QString::fromUtf8(ex.reply.text);
    bool ok[3] = {};
    const qint64 from = core::fieldOf(text, QStringLiteral("起始")).toLongLong(&ok[0]);
    const qint64 n = core::fieldOf(text, QStringLiteral("条数")).toLongLong(&ok[1]);
    const qint64 left = core::fieldOf(text, QStringLiteral("剩余")).toLongLong(&ok[2]);
    const auto logs = core::parseLogRecords(ex.reply.block);
    // A reply for another position, or one whose records do not match its
    // count, would lose or double logs: take it as damaged.
    if (!ok[0] || !ok[1] || !ok[2] || from != m_position || !logs || qint64(logs->size()) != n || left < 0
        || (n == 0 && left > 0)) {
        m_lastError = QStringLiteral("next logs: reply does not fit the request (%1)").arg(text);
        return false;
    }
    // The position moves only here, after the checks pass. A failed refill therefore repeats the
    // same request: from position 256 with batch 256, the retry asks again from 256 for at most
    // 256.
    m_buffer.insert(m_buffer.end(), logs->begin(), logs->end());
    m_position += n;
    m_remaining = left;
    return true;
}

LogCursor::Next LogCursor::next(core::DeviceLog& log)
{
    if (!m_selected) {
        m_lastError = QStringLiteral("no logs selected");
        return Next::Failed;
    }
    if (m_buffer.empty()) {
        // Right after a select() with a count of 0, this returns End with no round trip.
        if (m_remaining == 0)
            return Next::End;
        if (!refill())
            return Next::Failed;
        // Reached when the device returned zero records and zero left.
        if (m_buffer.empty())
            return Next::End;
    }
    log = m_buffer.front();
    m_buffer.pop_front();
    // Only logs actually handed out are counted; logs still waiting in the buffer are not reported
    // as collected.
    ++m_delivered;
    return Next::Log;
}

bool LogCursor::markCollected()
{
    if (!m_selected)
        return false;
    // Reports the running total since select() and resets nothing, so a second call reports the
    // same logs again.
    const Exchange ex
        = m_channel.command(m_machine, core::kLogsCollected, QStringLiteral("条数=%1").arg(m_delivered).toUtf8());
    if (!ex.ok())
        m_lastError = ex.error;
    return ex.ok();
}

} // namespace horalog::devices
