#pragma once

#include "familychannel.h"
#include "logcursor.h"
#include "macoperbase.h"

#include <deque>
#include <stdexcept>

namespace horalog::devices {

// Raised by ReadNextLog when the line failed while fetching logs. The common
// ReadLogs counts it as a failed fetch and tries again (the same batch is
// asked for again), up to the bound of consecutive failures, after which the
// collection is incomplete and nothing of it is stored.
class DeviceLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operations every family that speaks our device protocol shares,
// whatever its own command set: the three links through the family layer
// (serial port by number, network link opened with the communication
// password, the USB clock's port), reading logs in batches with the core
// commands behind PrepareLogRead / ReadNextLog, marking new logs as collected
// once they are stored, importing logs from a file given with
// setImportFile(), and the events the device pushes. A family derives from
// it and implements the rest of the operations with its own commands.
class TMacOperProtocol : public TMacOperBase {
public:
    TMacOperProtocol(Family family, const TMacInfo& info, const DeviceContext& context = {});
    ~TMacOperProtocol() override;

    bool OpenSerial() override;
    // The address as stored, or its resolution when it is a domain name
    // (ResolveHostName); TCP port and password of the device.
    bool OpenNetwork() override;
    bool OpenUsb() override;
    void Disconnect() override;

    // File import: loads the import file's logs of this machine into the
    // buffer (false when no file is given or it cannot be read). Otherwise
    // selects the new or all logs on the device; the expected count is the
    // device's.
    bool PrepareLogRead() override;
    // The next log from the buffer, which is refilled one batch per round
    // trip; false at the end. Throws DeviceLineError when the line failed.
    bool ReadNextLog(int& enrollNumber, QDateTime& time) override;
    // Stores the logs; after a complete collection of new logs from the
    // device, tells the device they are collected.
    bool SaveLogs() override;

    // Resolves a domain name to an address for the network link; the name
    // itself when it cannot be resolved.
    QString ResolveHostName(const QString& domainName) override;

    // Pushed punches received on the link so far (acknowledged already).
    std::vector<core::PunchEvent> takePunchEvents(int waitMs = 0);

    FamilyChannel& channel() { return m_channel; }
    LogCursor& logCursor() { return m_cursor; }
    void setTiming(const Timing& timing) { m_channel.setTiming(timing); }

protected:
    FamilyChannel m_channel;
    LogCursor m_cursor;

private:
    bool loadImportFile();

    bool m_readingFile = false;
    std::deque<std::pair<std::uint32_t, QDateTime>> m_fileLogs;
};

} // namespace horalog::devices
