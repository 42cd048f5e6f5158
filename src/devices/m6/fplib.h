#pragma once

#include "devices/familychannel.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace horalog::devices::m6 {

// Our replacement of the M6 device function library: a command number, a
// machine number and a data text go in; a result code (0 = success), the
// reply text and a data block come out. The functions keep the library's
// names and calling conventions; underneath they speak our device protocol
// (docs/device-protocol.md) through the family layer (FamilyChannel, family
// M6) over a serial line or the USB device's serial port.
//
// One object is one open line. Several objects may open the same port (an
// RS-485 line with several machine numbers); they then share the link, and
// Start/Stop bracket each command so that commands on one line never mix.
//
// Work areas are the caller's: the reply text area and the block area must be
// sized by the caller (1024 bytes for ordinary commands; 100 bytes and 3001
// words for the user list); the reply text is written zero-terminated, the
// block as far as the area holds it. Nothing throws.
class FpLib {
public:
    enum Result : int {
        kSuccess = 0,
        kNoReply = 1,
        kDamagedReply = 2,
        kRefused = 3, // the device answered with an error reply
        kNotOpen = 4,
        kLineLost = 5,
        kReplyTooLarge = 6, // the reply text does not fit the reply area
        kBadArgument = 7,
    };

    FpLib();
    ~FpLib();

    // "COM<n>" is looked up in PortNames; the baud rate comes as decimal text.
    bool Veltro_LIB_Open_Com(const QString& portName, const QString& baudText);
    void Veltro_LIB_Close_Com();
    bool Veltro_LIB_Open_USB();
    void Veltro_LIB_Close_USB();
    void Veltro_LIB_Start_Com(int machineNumber, QByteArray& portArea);
    void Veltro_LIB_Stop_Com(int machineNumber, QByteArray& portArea);
    int Veltro_LIB_Send_Command(
        int command, int machineNumber, const QByteArray& data, QByteArray& replyArea, QByteArray& blockArea);
    int Veltro_LIB_Send_USBCommand(
        int command, int machineNumber, const QByteArray& data, QByteArray& replyArea, QByteArray& blockArea);

    // The device path of the USB link (a CDC-ACM serial port), kept in
    // PortNames for every family: by default the stable name the USB-serial
    // binding gives the clock (driverinst::kUsbDevicePath); a site may name
    // another port (an empty path gives the default back). The port is
    // opened with driverinst::kUsbPortSettings.
    static void setUsbDevicePath(const QString& path);
    static QString usbDevicePath();

    void setTiming(const Timing& timing) { m_channel.setTiming(timing); }
    Timing timing() const { return m_channel.timing(); }

    bool isOpen() const { return m_channel.isOpen(); }
    // Block bytes the last reply carried (before fitting them into the area).
    int lastBlockSize() const { return m_lastBlockSize; }
    // What went wrong with the last call, for the operation log.
    QString lastError() const { return m_lastError; }
    Exchange::Status lastStatus() const { return m_lastStatus; }
    int damagedFrames() const { return m_channel.damagedFrames(); }
    // The link session of the open line and the number of its last request.
    std::uint32_t session() const { return m_channel.session(); }
    std::uint16_t lastSequence() const { return m_channel.lastSequence(); }

    FamilyChannel& channel() { return m_channel; }

private:
    bool opened(bool ok);
    int send(int command, int machineNumber, const QByteArray& data, QByteArray& replyArea, QByteArray& blockArea);

    FamilyChannel m_channel{Family::M6};
    int m_lastBlockSize = 0;
    QString m_lastError;
    Exchange::Status m_lastStatus = Exchange::Status::NotOpen;
};

} // namespace horalog::devices::m6
