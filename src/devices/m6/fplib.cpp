/*
 * FpLib maps library-style calls onto one FamilyChannel of family M6. The open calls turn a
 * "COM<n>" name or the USB path into a channel open. Start and Stop lock and unlock the link's
 * recursive line lock, so several commands can run as one unit. send() runs one exchange and maps
 * its status to a Result code. It then copies the reply text and block into the caller's areas.
 * Each call records its status and error for lastStatus() and lastError().
 */
#include "fplib.h"

#include <mutex>

namespace horalog::devices::m6 {

namespace {

// The command that carries the block area to the device (write enrolment).
constexpr int kCommandWithBlock = 20;

} // namespace

FpLib::FpLib() = default;

FpLib::~FpLib()
{
    // The line is closed when the object goes away; a shared link stays open for its other
    // holders.
    Veltro_LIB_Close_Com();
}

void FpLib::setUsbDevicePath(const QString& path)
{
    PortNames::setUsbDevicePath(path);
}

QString FpLib::usbDevicePath()
{
    return PortNames::usbDevicePath();
}

bool FpLib::opened(bool ok)
{
    m_lastStatus = m_channel.lastStatus();
    // A successful open clears any earlier error text.
    m_lastError = ok ? QString() : m_channel.lastError();
    return ok;
}

bool FpLib::Veltro_LIB_Open_Com(const QString& portName, const QString& baudText)
{
    if (!portName.startsWith(QLatin1String("COM"))) {
        m_lastError = QStringLiteral("not a port name: %1").arg(portName);
        return false;
    }
    bool ok = false;
    // "COM3" gives port 3. "COM", "COMx" and "COM0" are refused before any port is touched.
    const int port = portName.mid(3).toInt(&ok);
    const int baud = baudText.toInt();
    if (!ok || port <= 0) {
        m_lastError = QStringLiteral("not a port name: %1").arg(portName);
        return false;
    }
    return opened(m_channel.openSerial(port, baud));
}

void FpLib::Veltro_LIB_Close_Com()
{
    m_channel.close();
}

bool FpLib::Veltro_LIB_Open_USB()
{
    return opened(m_channel.openSerialPath(PortNames::usbDevicePath(), PortNames::usbPortSettings()));
}

void FpLib::Veltro_LIB_Close_USB()
{
    Veltro_LIB_Close_Com();
}

void FpLib::Veltro_LIB_Start_Com(int, QByteArray&)
{
    // The lock is recursive, so the channel can take it again in the same thread during a command
    // without blocking. With no link open, Start does nothing.
    if (Link* link = m_channel.link())
        link->lineLock().lock();
}

void FpLib::Veltro_LIB_Stop_Com(int, QByteArray&)
{
    if (Link* link = m_channel.link())
        link->lineLock().unlock();
}

int FpLib::Veltro_LIB_Send_Command(
    int command, int machineNumber, const QByteArray& data, QByteArray& replyArea, QByteArray& blockArea)
{
    return send(command, machineNumber, data, replyArea, blockArea);
}

int FpLib::Veltro_LIB_Send_USBCommand(
    int command, int machineNumber, const QByteArray& data, QByteArray& replyArea, QByteArray& blockArea)
{
    // The USB clock is reached through a serial port too, so both send functions take the same
    // path.
    return send(command, machineNumber, data, replyArea, blockArea);
}

int FpLib::send(int command, int machineNumber, const QByteArray& data, QByteArray& replyArea, QByteArray& blockArea)
{
    m_lastBlockSize = 0;
    // The family layer holds the line's lock across the exchange, so two
    // devices on one line never interleave even when the caller did not
    // bracket the command with Start/Stop.
    const Exchange ex
        = m_channel.command(machineNumber, command, data, command == kCommandWithBlock ? blockArea : QByteArray());
    m_lastStatus = ex.status;
    m_lastError = ex.error;
    // Every status except Ok returns here, before the caller's areas are touched.
    switch (ex.status) {
    case Exchange::Status::Ok:
        break;
    case Exchange::Status::Refused:
        return kRefused;
    case Exchange::Status::TimedOut:
        return kNoReply;
    case Exchange::Status::Corrupt:
        return kDamagedReply;
    case Exchange::Status::LineLost:
        return kLineLost;
    case Exchange::Status::NotOpen:
        return kNotOpen;
    case Exchange::Status::BadRequest:
        return kBadArgument;
    }
    // The reply text is stored zero-terminated; one that would not fit is
    // refused rather than cut, because a cut reply would parse as wrong data.
    if (ex.reply.text.size() >= replyArea.size()) {
        m_lastError = QStringLiteral("reply of %1 bytes does not fit the %2-byte reply area")
                          .arg(ex.reply.text.size())
                          .arg(replyArea.size());
        // The exchange itself succeeded, but the status is reported as Corrupt so that
        // lastStatus() matches the failing result code.
        m_lastStatus = Exchange::Status::Corrupt;
        return kReplyTooLarge;
    }
    // Zeroing the whole area terminates the text and clears any longer text left from an earlier
    // reply.
    replyArea.fill('\0');
    std::copy(ex.reply.text.cbegin(), ex.reply.text.cend(), replyArea.begin());
    // The full block size is recorded even when the copy below truncates it, so a caller can tell
    // the area was too small.
    m_lastBlockSize = int(ex.reply.block.size());
    if (command != kCommandWithBlock && !ex.reply.block.isEmpty()) {
        // Only the first n bytes are written; bytes of the area past the reply block keep their
        // earlier contents.
        const qsizetype n = std::min(ex.reply.block.size(), blockArea.size());
        std::copy(ex.reply.block.cbegin(), ex.reply.block.cbegin() + n, blockArea.begin());
    }
    return kSuccess;
}

} // namespace horalog::devices::m6
