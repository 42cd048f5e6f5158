#pragma once

#include "commandchannel.h"
#include "corecommands.h"
#include "link.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace horalog::devices {

// One family's way onto the device protocol: opens the link of a connection
// kind (a serial port by its COM number, a serial device path such as the
// USB clock's port, or a network connection that is then authenticated with
// the device's communication password), and sends the family's commands to a
// machine number, one at a time per line. Every family's library sits on
// it (the M6 library FpLib today); it knows nothing of any command set beyond
// the core commands (corecommands.h).
//
// Several channels may open the same serial port (devices on one RS-485
// line): they share the link and take turns through its line lock. Each
// channel is its own link session (see CommandChannel). Nothing throws; the
// result of the last call is kept for the operation log.
class FamilyChannel {
public:
    explicit FamilyChannel(Family family, Timing timing = {});
    ~FamilyChannel();

    FamilyChannel(const FamilyChannel&) = delete;
    FamilyChannel& operator=(const FamilyChannel&) = delete;

    Family family() const { return m_family; }

    // Serial port "COM<portNumber>" (looked up in PortNames), 8N1.
    bool openSerial(int portNumber, int baudRate);
    // A serial device by its path with the given settings (the USB clock).
    bool openSerialPath(const QString& path, const PortSettings& settings);
    // A network connection to host:port, then the authentication exchange
    // for machine with the communication password (DEVPAS). False when the
    // connection fails or the device does not accept the password; the link
    // is then closed again.
    bool openNetwork(const QString& host, int port, int machine, std::int32_t password);
    void close();
    bool isOpen() const { return m_channel != nullptr; }

    // One command of this family to machine, holding the line's lock from
    // request to reply. Every outcome is also kept in lastStatus() and
    // lastError().
    Exchange command(int machine, int command, const QByteArray& text = {}, const QByteArray& block = {});

    // The events devices pushed on this link (already acknowledged), oldest
    // first; waits up to waitMs when there are none yet.
    std::vector<Frame> takeEvents(int waitMs = 0);

    void setTiming(const Timing& timing);
    const Timing& timing() const { return m_timing; }

    Exchange::Status lastStatus() const { return m_lastStatus; }
    int lastErrorCode() const { return m_lastErrorCode; }
    QString lastError() const { return m_lastError; }
    // The last command failed on the line (no reply, damaged reply, line
    // lost, not open), as opposed to a device that answered with a refusal.
    bool lastLineFailed() const;

    int damagedFrames() const { return m_channel ? m_channel->damagedFrames() : 0; }
    std::uint32_t session() const { return m_channel ? m_channel->session() : 0; }
    std::uint16_t lastSequence() const { return m_channel ? m_channel->lastSequence() : 0; }
    Link* link() const { return m_link.get(); }

private:
    bool adopt(std::shared_ptr<Link> link, const QString& error);
    bool authenticate(int machine, std::int32_t password);
    void fail(Exchange::Status status, const QString& error, int code = 0);

    Family m_family;
    Timing m_timing;
    std::shared_ptr<Link> m_link;
    std::unique_ptr<CommandChannel> m_channel;
    Exchange::Status m_lastStatus = Exchange::Status::NotOpen;
    int m_lastErrorCode = 0;
    QString m_lastError;
};

} // namespace horalog::devices
