/*
 * Carries out the operations shared by every family that uses the device protocol, on top of a
 * FamilyChannel (the link) and a LogCursor bound to that channel (batched log reading). A log
 * collection runs in a fixed order: PrepareLogRead picks the source and the expected count,
 * ReadNextLog drains either the file buffer m_fileLogs or the cursor, and SaveLogs stores through
 * the base class and then may mark the logs as collected on the device. m_readingFile is set in
 * PrepareLogRead and tells the later two calls which source this collection uses. Pushed punch
 * frames are taken from the same channel and parsed separately.
 */
#include "macoperprotocol.h"

#include "logfile.h"
#include "logline.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace horalog::devices {

// m_cursor is built on m_channel, so the header declares m_channel first and it is constructed
// before the cursor uses it.
TMacOperProtocol::TMacOperProtocol(Family family, const TMacInfo& info, const DeviceContext& context)
    : TMacOperBase(info, context)
    , m_channel(family)
    , m_cursor(m_channel)
{
}

TMacOperProtocol::~TMacOperProtocol() = default;

bool TMacOperProtocol::OpenSerial()
{
    return m_channel.openSerial(m_info.Port, m_info.BaudRate);
}

bool TMacOperProtocol::OpenNetwork()
{
    // Only a stored domain name is resolved; when resolution fails ResolveHostName hands back the
    // name itself, so openNetwork still gets something to try.
    const QString address = m_info.AddressIsDomain ? ResolveHostName(m_info.Address) : m_info.Address;
    if (m_channel.openNetwork(address, m_info.Port, m_info.MachineNumber, m_info.Password))
        return true;
    // The channel's own error text is logged, so the operator sees why the link failed and not
    // only that it did.
    logOperation(QStringLiteral("%1号考勤机: 网络连接失败 (%2)").arg(m_info.MachineNumber).arg(m_channel.lastError()));
    return false;
}

bool TMacOperProtocol::OpenUsb()
{
    // The USB link ignores m_info.Port and BaudRate and always uses the fixed device path and
    // settings from PortNames.
    return m_channel.openSerialPath(PortNames::usbDevicePath(), PortNames::usbPortSettings());
}

void TMacOperProtocol::Disconnect()
{
    m_channel.close();
}

QString TMacOperProtocol::ResolveHostName(const QString& domainName)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // With no service name, getaddrinfo only resolves addresses; any failure returns the name
    // unchanged.
    if (::getaddrinfo(domainName.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return domainName;
    QString address = domainName;
    char text[INET6_ADDRSTRLEN] = {};
    // An IPv4 address when there is one, as the devices' own tools show them.
    for (int pass = 0; pass < 2 && address == domainName; ++pass) {
        for (addrinfo* a = found; a; a = a->ai_next) {
            const bool v4 = a->ai_family == AF_INET;
            if ((pass == 0) != v4)
                continue;
            // The raw address sits in a different field for IPv4 and IPv6, so the pointer handed
            // to inet_ntop depends on the entry's family.
            const void* raw = v4 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                                 : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
            if (::inet_ntop(a->ai_family, raw, text, sizeof text)) {
                address = QString::fromLatin1(text);
                break;
            }
        }
    }
    ::freeaddrinfo(found);
    return address;
}

bool TMacOperProtocol::loadImportFile()
{
    // Cleared first, so an import that fails leaves no logs from an earlier file in the buffer.
    m_fileLogs.clear();
    if (m_importFile.isEmpty()) {
        logOperation(QStringLiteral("%1号考勤机: 未指定导入文件").arg(m_info.MachineNumber));
        return false;
    }
    QString error;
    const auto contents = readLogFile(m_importFile, &error);
    if (!contents) {
        logOperation(QStringLiteral("%1号考勤机: 导入文件无法读取 (%2)").arg(m_info.MachineNumber).arg(error));
        return false;
    }
    if (m_info.Model == QLatin1String("M7")) {
        // The M7 family's import puts the file's punches, with the machine
        // numbers the file gives, straight into the log-line list; the
        // common ReadLogs then keeps them as they are.
        for (const LogFileEntry& e : contents->entries) {
            // Entries that formatLogLine cannot turn into a line give an empty string and are left
            // out.
            const QString line = formatLogLine(e.machine, e.time, int(e.enrollNumber));
            if (!line.isEmpty())
                m_logLines.append(line);
        }
        // Success here means the file had entries at all, even when none of them produced a line;
        // m_fileLogs stays empty on this path.
        return !contents->entries.empty();
    }
    int otherMachines = 0;
    for (const LogFileEntry& e : contents->entries) {
        // Only punches of this machine are kept; the others are counted so the log can report how
        // many were left out.
        if (e.machine == m_info.MachineNumber)
            m_fileLogs.emplace_back(e.enrollNumber, e.time);
        else
            ++otherMachines;
    }
    if (contents->skipped > 0 || otherMachines > 0)
        logOperation(QStringLiteral("%1号考勤机: 导入文件 %2: %3 行无法识别, %4 条属于其他考勤机, 未导入")
                         .arg(m_info.MachineNumber)
                         .arg(m_importFile)
                         .arg(contents->skipped)
                         .arg(otherMachines));
    // The expected count is the number kept for this machine, not the number of lines in the file.
    m_expectedCount = int(m_fileLogs.size());
    return !m_fileLogs.empty();
}

bool TMacOperProtocol::PrepareLogRead()
{
    // Fixed here for the whole collection; ReadNextLog and SaveLogs read m_readingFile rather than
    // m_fileImport.
    m_readingFile = m_fileImport;
    if (m_fileImport)
        return loadImportFile();
    int count = 0;
    // m_newData chooses between new logs only and all logs; on success count holds the device's
    // number of selected logs.
    if (!m_cursor.select(m_info.MachineNumber, m_newData, &count)) {
        // A failure on the line itself marks the read incomplete, which later keeps SaveLogs from
        // marking anything as collected.
        if (m_channel.lastLineFailed())
            m_lastReadComplete = false;
        logOperation(
            QStringLiteral("%1号考勤机: 选择考勤记录失败 (%2)").arg(m_info.MachineNumber).arg(m_cursor.lastError()));
        return false;
    }
    m_expectedCount = count;
    return true;
}

bool TMacOperProtocol::ReadNextLog(int& enrollNumber, QDateTime& time)
{
    // File logs are handed out front first and removed, so each is read once; an empty buffer ends
    // the read.
    if (m_readingFile) {
        if (m_fileLogs.empty())
            return false;
        enrollNumber = int(m_fileLogs.front().first);
        time = m_fileLogs.front().second;
        m_fileLogs.pop_front();
        return true;
    }
    core::DeviceLog log;
    switch (m_cursor.next(log)) {
    case LogCursor::Next::Log:
        enrollNumber = int(log.enrollNumber);
        time = log.time;
        return true;
    case LogCursor::Next::End:
        return false;
    case LogCursor::Next::Failed:
        break;
    }
    // Reached only for LogCursor::Next::Failed; the cursor's error text travels in the exception.
    throw DeviceLineError(m_cursor.lastError().toStdString());
}

bool TMacOperProtocol::SaveLogs()
{
    // When the base class cannot store the logs, nothing is marked on the device.
    if (!TMacOperBase::SaveLogs())
        return false;
    // Only a collection of new logs, from the device, complete and without a
    // filter that dropped some, may mark them as collected.
    const bool filtered = m_filterBegin.isValid() && m_filterEnd.isValid();
    // markCollected runs only when all four conditions hold. If it fails, the logs are still
    // stored and the result stays true; the device keeps them as new, so the next collection reads
    // them again.
    if (m_newData && !m_readingFile && m_lastReadComplete && !filtered && !m_cursor.markCollected())
        logOperation(QStringLiteral("%1号考勤机: 考勤记录已保存, 但未能在设备上标记为已采集 (%2); 下次将再次读取")
                         .arg(m_info.MachineNumber)
                         .arg(m_cursor.lastError()));
    return true;
}

std::vector<core::PunchEvent> TMacOperProtocol::takePunchEvents(int waitMs)
{
    std::vector<core::PunchEvent> out;
    // Frames that parsePunchEvent rejects are dropped; the rest are returned in the order the
    // channel gave them.
    for (const Frame& f : m_channel.takeEvents(waitMs))
        if (const auto e = core::parsePunchEvent(f))
            out.push_back(*e);
    return out;
}

} // namespace horalog::devices
