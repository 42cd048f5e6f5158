#pragma once

#include "corecommands.h"
#include "familychannel.h"

#include <deque>

namespace horalog::devices {

// Reads a device's logs in batches through the core commands "select logs"
// and "next logs", and hands them out one at a time from a host-side buffer,
// so a family's ReadNextLog costs one round trip per batch instead of one
// per log. A batch is asked for by its position in the selection, so a
// repeated request after a lost reply returns the same logs: none is skipped
// or read twice.
class LogCursor {
public:
    static constexpr int kDefaultBatchSize = 256;

    explicit LogCursor(FamilyChannel& channel);

    // Logs per round trip, 1 to core::kMaxLogsPerReply.
    void setBatchSize(int logs);
    int batchSize() const { return m_batch; }

    // Selects all logs or only those not yet marked as collected; the
    // device's count goes to *count. False when the device refused or the
    // line failed (the channel says why).
    bool select(int machine, bool onlyNew, int* count = nullptr);

    enum class Next {
        Log, // *log is the next log
        End, // the selection is exhausted
        Failed, // the line failed or the reply was damaged; calling again retries the same batch
    };
    Next next(core::DeviceLog& log);

    // Tells the device that the logs handed out so far are collected.
    bool markCollected();

    qint64 delivered() const { return m_delivered; }
    int roundTrips() const { return m_roundTrips; }
    QString lastError() const { return m_lastError; }

private:
    bool refill();

    FamilyChannel& m_channel;
    int m_machine = 0;
    int m_batch = kDefaultBatchSize;
    bool m_selected = false;
    qint64 m_position = 0; // of the next batch in the selection
    qint64 m_remaining = -1; // what the device still holds beyond m_position; -1 unknown
    qint64 m_delivered = 0;
    int m_roundTrips = 0;
    std::deque<core::DeviceLog> m_buffer;
    QString m_lastError;
};

} // namespace horalog::devices
