/*
 * The THMAttendOcx methods turn each control call into one command exchange on m_channel,
 * addressed to the current machine number. They answer 1 on success, 0 for a refusal or a locally
 * rejected argument, and -1 when the line failed. send records the error text, a numeric code and
 * the line state, result maps an exchange to that return value, and fail records a local rejection
 * without touching the link. General logs come from the device through m_cursor or from a loaded
 * log file, as m_readingFile selects. The enrolment listing is fetched in batches by position
 * after ReadAllUserID, while an enrolment file is loaded whole and handed out one record at a
 * time.
 */
#include "thmattendocx.h"

#include "devices/corecommands.h"
#include "devices/logfile.h"
#include "devices/logline.h"

#include <QFile>
#include <QMap>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace horalog::devices::m9 {

namespace {

// Both the get and set time commands use this text form, so a time read back parses with the
// format it was written in.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// GetAllUserID asks for the smaller of this and kMaxListEntriesPerReply (16384 / 6 = 2730), so 512
// records per batch is what goes out.
constexpr int kListBatch = 512;

QString enrollKey(int enroll)
{
    // The user key that starts every per-user request text.
    return QStringLiteral("用户ID=%1").arg(enrollText(enroll));
}

QString recordKey(int enroll, int backup)
{
    // The per-record key is the user key, then the backup key; for example, enroll 7 with backup
    // 10 ends in the backup key with 10.
    return QStringLiteral("%1,备份号=%2").arg(enrollKey(enroll)).arg(backup);
}

// The area of a door or bell method: `size` bytes of the caller's area,
// zero-filled where it is shorter.
QByteArray sized(const QByteArray& area, int size)
{
    // A negative size gives an empty area. A 50-byte area sized to 72 keeps its 50 bytes and gains
    // 22 zero bytes, while a 100-byte area is cut to 72.
    QByteArray out = area.left(std::max(0, size));
    if (out.size() < size)
        out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

} // namespace

// Only the machine number is stored; no link exists until an Open method succeeds.
THMAttendOcx::THMAttendOcx(int machineNumber)
    : m_machine(machineNumber)
{
}

THMAttendOcx::~THMAttendOcx()
{
    // Closing here means the channel's link and any listing state end with the control.
    CloseLink();
}

// A local rejection sets the code to BadArgument and clears the line-failed flag, so the caller
// sees 0 rather than -1.
int THMAttendOcx::fail(const QString& why)
{
    m_lastError = why;
    m_lastCode = int(DeviceError::BadArgument);
    m_lastLineFailed = false;
    return 0;
}

Exchange THMAttendOcx::send(int command, const QString& text, const QByteArray& block)
{
    // Every request goes to m_machine, which the open methods and SetDeviceInfo update; the text
    // is sent as UTF-8.
    const Exchange ex = m_channel.command(m_machine, command, text.toUtf8(), block);
    m_lastLineFailed = m_channel.lastLineFailed();
    m_lastError = ex.error;
    // The code is 0 on success, the device's own error code for a refusal, and otherwise 100 plus
    // the numeric Exchange status.
    m_lastCode = ex.ok() ? 0 : ex.status == Exchange::Status::Refused ? ex.errorCode : 100 + int(ex.status);
    return ex;
}

int THMAttendOcx::result(const Exchange& ex)
{
    if (ex.ok())
        return 1;
    // -1 only when the channel reports that the line itself failed; any other unsuccessful
    // exchange gives 0.
    return m_lastLineFailed ? -1 : 0;
}

int THMAttendOcx::OpenCommPort(int machine, int port, int baud, const QString&, int, int key, int)
{
    // Closing first means that even a rejected key leaves no earlier link open and no listing
    // pending.
    CloseLink();
    if (key != kOpenKey)
        return fail(QStringLiteral("wrong opening value"));
    // The machine number changes only once the key has been accepted.
    m_machine = machine;
    const bool ok = m_channel.openSerial(port, baud);
    m_lastError = m_channel.lastError();
    return ok ? 1 : 0;
}

int THMAttendOcx::OpenNetwork(int machine, const QString& address, int tcpPort, int, int, int password, int key)
{
    CloseLink();
    if (key != kOpenKey)
        return fail(QStringLiteral("wrong opening value"));
    m_machine = machine;
    // The network parameters are kept so that SetDeviceInfo can reopen the session for a new
    // machine number. CloseLink clears them, so serial and USB links are never reopened that way.
    m_network = {address, tcpPort, password};
    // Unlike the serial opening, the network opening takes the machine number and the
    // communication password.
    const bool ok = m_channel.openNetwork(address, tcpPort, machine, password);
    m_lastError = m_channel.lastError();
    m_lastCode = ok ? 0 : m_channel.lastErrorCode();
    return ok ? 1 : 0;
}

int THMAttendOcx::OpenUsb(int machine, int key)
{
    CloseLink();
    if (key != kOpenKey)
        return fail(QStringLiteral("wrong opening value"));
    m_machine = machine;
    // USB is opened as a serial-style path with settings supplied by PortNames.
    const bool ok = m_channel.openSerialPath(PortNames::usbDevicePath(), PortNames::usbPortSettings());
    m_lastError = m_channel.lastError();
    return ok ? 1 : 0;
}

void THMAttendOcx::CloseLink()
{
    // This also forgets the network parameters and any listing in progress, so GetAllUserID
    // answers 0 until ReadAllUserID runs again.
    m_channel.close();
    m_network.reset();
    m_listing = false;
    m_listBuffer.clear();
}

int THMAttendOcx::GetLastError(int& code)
{
    // Answered from stored state without any exchange; the call itself always returns 1.
    code = m_lastCode;
    return 1;
}

int THMAttendOcx::EnableDevice(int enable)
{
    // Any nonzero enable is sent as 1.
    return result(send(kCmdEnableDevice, QStringLiteral("允许=%1").arg(enable ? 1 : 0)));
}

int THMAttendOcx::PowerOffDevice()
{
    return result(send(kCmdPowerOff));
}

int THMAttendOcx::GetDeviceStatus(int item, int& value)
{
    const Exchange ex = send(kCmdStatus, QStringLiteral("项=%1").arg(item));
    if (!ex.ok())
        return result(ex);
    bool ok = false;
    // A reply without a numeric value counts as a local rejection (0), not a line failure, and
    // value is left untouched.
    const int v = core::fieldOf(QString::fromUtf8(ex.reply.text), QStringLiteral("值")).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("status %1: no value in the reply").arg(item));
    value = v;
    return 1;
}

int THMAttendOcx::GetDeviceTime(QDateTime& time)
{
    const Exchange ex = send(kCmdGetTime);
    if (!ex.ok())
        return result(ex);
    // A time that does not parse with kTimeFormat gives an invalid QDateTime, and the out argument
    // is left untouched.
    const QDateTime t
        = QDateTime::fromString(core::fieldOf(QString::fromUtf8(ex.reply.text), QStringLiteral("时间")), kTimeFormat);
    if (!t.isValid())
        return fail(QStringLiteral("the device sent no valid time"));
    time = t;
    return 1;
}

int THMAttendOcx::SetDeviceTime(const QDateTime& time)
{
    // Checked before sending, so an invalid time never reaches the device.
    if (!time.isValid())
        return fail(QStringLiteral("no valid time given"));
    return result(send(kCmdSetTime, QStringLiteral("时间=%1").arg(time.toString(kTimeFormat))));
}

int THMAttendOcx::SetDeviceInfo(int what, int value)
{
    const int r = result(send(kCmdSetMachineNumber, QStringLiteral("类型=%1,新机号=%2").arg(what).arg(value)));
    // Only a successful change of info 2 moves this control to the new number; other info values
    // leave m_machine alone.
    if (r > 0 && what == 2) {
        m_machine = value;
        // A network session is opened for one machine number: open it again
        // for the new one.
        if (const auto net = m_network; net && !m_channel.openNetwork(net->address, net->port, value, net->password)) {
            // The device has already accepted the change, so r is still returned; the failed
            // reopen shows in the error text and in the line-failed flag.
            m_lastError = m_channel.lastError();
            m_lastLineFailed = true;
        }
    }
    return r;
}

int THMAttendOcx::ReadGeneralLogData(int onlyNew)
{
    // Switching to device logs drops any file logs still unread.
    m_readingFile = false;
    m_fileLogs.clear();
    // The cursor uses the same channel and this control's machine number; onlyNew != 0 is passed
    // as its selection flag.
    const bool ok = m_cursor.select(m_machine, onlyNew != 0);
    m_lastLineFailed = m_channel.lastLineFailed();
    m_lastError = m_cursor.lastError();
    if (ok)
        return 1;
    return m_lastLineFailed ? -1 : 0;
}

int THMAttendOcx::LoadGeneralLogFile(const QString& fileName)
{
    // From here on, GetGeneralLogData reads the file's logs until ReadGeneralLogData switches back
    // to the device.
    m_readingFile = true;
    m_fileLogs.clear();
    m_lastError.clear();
    m_lastCode = 0;
    m_fileSkipped = 0;
    m_fileOtherMachines = 0;
    m_lastLineFailed = false;
    QString error;
    // An empty result means the file could not be read, and error says why.
    const auto contents = readLogFile(fileName, &error);
    if (!contents)
        return fail(error);
    m_fileSkipped = contents->skipped;
    for (const LogFileEntry& e : contents->entries) {
        // Only logs for this control's machine number are kept; the others are just counted.
        if (e.machine == m_machine)
            m_fileLogs.emplace_back(e.enrollNumber, e.time);
        else
            ++m_fileOtherMachines;
    }
    // The device hands its logs out in time order; so does a loaded file.
    std::stable_sort(
        m_fileLogs.begin(), m_fileLogs.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // 0 also covers a readable file that holds no logs for this machine.
    return m_fileLogs.empty() ? 0 : 1;
}

int THMAttendOcx::GetGeneralLogData(int& enroll, int& verifyMode, int& inOutMode, QDateTime& time)
{
    // The file holds only the enrol number and the time, so the verify and in/out modes come out
    // as 0.
    if (m_readingFile) {
        if (m_fileLogs.empty())
            return 0;
        enroll = int(m_fileLogs.front().first);
        verifyMode = 0;
        inOutMode = 0;
        time = m_fileLogs.front().second;
        m_fileLogs.pop_front();
        return 1;
    }
    core::DeviceLog log;
    switch (m_cursor.next(log)) {
    case LogCursor::Next::Log:
        enroll = int(log.enrollNumber);
        verifyMode = 0;
        inOutMode = log.inOutMode;
        time = log.time;
        return 1;
    case LogCursor::Next::End:
        return 0;
    // Failed leaves the switch to report a line failure with -1.
    case LogCursor::Next::Failed:
        break;
    }
    m_lastLineFailed = true;
    m_lastError = m_cursor.lastError();
    return -1;
}

int THMAttendOcx::MarkLogsCollected()
{
    // Marking acts on the device's cursor; logs read from a file have nothing on the device to
    // mark.
    if (m_readingFile)
        return fail(QStringLiteral("the logs came from a file"));
    const bool ok = m_cursor.markCollected();
    m_lastLineFailed = m_channel.lastLineFailed();
    m_lastError = m_cursor.lastError();
    return ok ? 1 : (m_lastLineFailed ? -1 : 0);
}

int THMAttendOcx::EmptyGeneralLogData()
{
    return result(send(kCmdClearLogs));
}

int THMAttendOcx::GetBellTime(int& count, QByteArray& area)
{
    const Exchange ex = send(kCmdGetBells);
    if (!ex.ok())
        return result(ex);
    bool ok = false;
    const int n = core::fieldOf(QString::fromUtf8(ex.reply.text), QStringLiteral("数量")).toInt(&ok);
    // The reply is accepted only with a count from 0 to 24 and exactly 72 bytes of area; otherwise
    // this is a local rejection and the out arguments stay unchanged.
    if (!ok || n < 0 || n > kBellCount || ex.reply.block.size() != kBellAreaSize)
        return fail(QStringLiteral("the device sent no bell area"));
    count = n;
    area = ex.reply.block;
    return 1;
}

int THMAttendOcx::SetBellTime(int count, QByteArray& area)
{
    if (count < 0 || count > kBellCount)
        return fail(QStringLiteral("%1 bells").arg(count));
    // The area is padded or cut to 72 bytes, so the device always receives a full bell area.
    return result(send(kCmdSetBells, QStringLiteral("数量=%1").arg(count), sized(area, kBellAreaSize)));
}

int THMAttendOcx::SetEnrollDataNumber(int enroll, int backup, int, int& value, qint64 number)
{
    // value is always set to 0, and the third argument is ignored.
    value = 0;
    // number goes out in decimal inside the text, without the digit check that SetEnrollData
    // applies.
    return result(send(kCmdWriteNumber, QStringLiteral("%1,号码=%2").arg(recordKey(enroll, backup)).arg(number)));
}

int THMAttendOcx::RefreshData()
{
    return result(send(kCmdFinishWrites));
}

int THMAttendOcx::DeleteEnrollData(int enroll, int backup)
{
    return result(send(kCmdDeleteRecord, recordKey(enroll, backup)));
}

int THMAttendOcx::ModifyPrivilege(int enroll, int backup, int privilege)
{
    return result(send(kCmdSetPrivilege, QStringLiteral("%1,权限=%2").arg(recordKey(enroll, backup)).arg(privilege)));
}

int THMAttendOcx::ReadAllUserID()
{
    // Starting a listing discards any earlier one, even when this request then fails.
    m_listing = false;
    m_listBuffer.clear();
    const Exchange ex = send(kCmdBeginListing);
    if (!ex.ok())
        return result(ex);
    bool ok = false;
    const qint64 n = core::fieldOf(QString::fromUtf8(ex.reply.text), QStringLiteral("记录数")).toLongLong(&ok);
    if (!ok || n < 0)
        return fail(QStringLiteral("the device sent no record count"));
    // The listing is marked active only after a valid count; without that, GetAllUserID answers 0.
    m_listing = true;
    m_listPosition = 0;
    m_listRemaining = n;
    return 1;
}

int THMAttendOcx::GetAllUserID(int& enroll, int& backup, int& privilege, int& unused)
{
    if (!m_listing)
        return 0;
    if (m_listBuffer.empty()) {
        // The remaining count is the record count at the start, then the remaining field of each
        // batch.
        if (m_listRemaining <= 0)
            return 0;
        // The position advances by the entries each batch carried. For 1200 records, batches start
        // at 0, 512 and 1024, and the last holds 176 entries with 0 left.
        const Exchange ex = send(kCmdNextListing,
            QStringLiteral("起始=%1,最多=%2").arg(m_listPosition).arg(std::min(kListBatch, kMaxListEntriesPerReply)));
        if (!ex.ok())
            return result(ex);
        const QString text = QString::fromUtf8(ex.reply.text);
        bool ok[3] = {};
        const qint64 from = core::fieldOf(text, QStringLiteral("起始")).toLongLong(&ok[0]);
        const qint64 n = core::fieldOf(text, QStringLiteral("条数")).toLongLong(&ok[1]);
        const qint64 left = core::fieldOf(text, QStringLiteral("剩余")).toLongLong(&ok[2]);
        // An empty batch that claims records are still left would make every later call ask for
        // the same position, so the check below rejects it along with the other mismatches.
        const auto entries = parseListEntries(ex.reply.block);
        // A batch for another position, or one whose entries do not match
        // its count, would lose or double records: it counts as damaged.
        if (!ok[0] || !ok[1] || !ok[2] || from != m_listPosition || !entries || qint64(entries->size()) != n
            || (n == 0 && left > 0)) {
            // The position is unchanged and the buffer empty, so another GetAllUserID asks for the
            // same batch again.
            m_lastLineFailed = true;
            m_lastError = QStringLiteral("damaged listing batch");
            return -1;
        }
        m_listBuffer.assign(entries->begin(), entries->end());
        m_listPosition += n;
        m_listRemaining = left;
        // An empty batch with nothing left ends the listing here.
        if (m_listBuffer.empty())
            return 0;
    }
    const ListEntry e = m_listBuffer.front();
    m_listBuffer.pop_front();
    enroll = int(e.enroll);
    backup = e.backup;
    privilege = e.privilege;
    // The fourth out argument is always 0.
    unused = 0;
    return 1;
}

int THMAttendOcx::ClearKeeperData()
{
    return result(send(kCmdClearData));
}

int THMAttendOcx::GetUserName(int enroll, QString& name)
{
    const Exchange ex = send(kCmdGetName, enrollKey(enroll));
    // The name is set only on success, decoded from the reply block as UTF-8.
    if (ex.ok())
        name = QString::fromUtf8(ex.reply.block);
    return result(ex);
}

int THMAttendOcx::SetUserName(int enroll, const QString& name)
{
    // The name goes out as the block and is not checked against kMaxNameLength here.
    return result(send(kCmdSetName, enrollKey(enroll), name.toUtf8()));
}

int THMAttendOcx::GetEnrollData(int enroll, int backup, int& privilege, QString& data)
{
    const Exchange ex = send(kCmdReadRecord, recordKey(enroll, backup));
    if (!ex.ok())
        return result(ex);
    const QString text = QString::fromUtf8(ex.reply.text);
    bool ok = false;
    const int p = core::fieldOf(text, QStringLiteral("权限")).toInt(&ok);
    QString d;
    // A fingerprint record carries its template as the block, returned as hexadecimal text; a
    // 3-byte block 0A FF 01 gives "0AFF01".
    if (isFingerBackup(backup)) {
        if (ex.reply.block.isEmpty() || ex.reply.block.size() > kMaxTemplateSize)
            ok = false;
        d = templateText(ex.reply.block);
    } else {
        // Password and card records carry their number in the reply text instead, and it must be 1
        // to 9 decimal digits.
        d = core::fieldOf(text, QStringLiteral("号码"));
        if (!numberOfText(d))
            ok = false;
    }
    // A reply that does not carry a whole record is no record: nothing of
    // it is handed out.
    if (!ok || p < 0 || p > kMaxPrivilege) {
        // A malformed record is reported as a line failure (-1), not 0, and privilege and data are
        // left untouched.
        m_lastLineFailed = true;
        m_lastError = QStringLiteral("damaged record %1/%2").arg(enroll).arg(backup);
        return -1;
    }
    privilege = p;
    data = d;
    return 1;
}

int THMAttendOcx::SetEnrollData(int enroll, int backup, int privilege, const QString& data)
{
    if (!isValidBackup(backup) || privilege < 0 || privilege > kMaxPrivilege)
        return fail(QStringLiteral("backup number %1, privilege %2").arg(backup).arg(privilege));
    const QString key = QStringLiteral("%1,权限=%2").arg(recordKey(enroll, backup)).arg(privilege);
    if (isFingerBackup(backup)) {
        // Another family's template (a binary block, blank-separated words)
        // is not a template of ours and never reaches the device.
        const auto bytes = templateBytes(data);
        if (!bytes)
            return fail(QStringLiteral("record %1/%2: the data is not an M9 template").arg(enroll).arg(backup));
        return result(send(kCmdWriteRecord, key, *bytes));
    }
    // Blanks around the number are trimmed and it is sent in decimal, so " 007 " goes out as 7.
    const auto number = numberOfText(data.trimmed());
    if (!number)
        return fail(QStringLiteral("record %1/%2: the data is not a number").arg(enroll).arg(backup));
    return result(send(kCmdWriteRecord, QStringLiteral("%1,号码=%2").arg(key).arg(*number)));
}

int THMAttendOcx::LoadEnrollDataFile(const QString& fileName)
{
    // Earlier records are cleared even when the file then fails to open.
    m_fileRecords.clear();
    m_lastError.clear();
    m_lastCode = 0;
    m_fileSkipped = 0;
    m_fileOtherMachines = 0;
    m_fileUsersDropped = 0;
    m_lastLineFailed = false;
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(fileName.isEmpty() ? QStringLiteral("no file given")
                                       : QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    // A user is taken whole or not at all: one damaged line of a user leaves
    // out every line of that user.
    QMap<std::uint32_t, QList<FileRecord>> users;
    QSet<std::uint32_t> damaged;
    // A first line that is not a record counts as a heading and is skipped without being counted.
    bool first = true;
    while (!file.atEnd()) {
        // Fields are separated by tabs: enroll, backup, privilege, data and an optional machine
        // number.
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (line.trimmed().isEmpty())
            continue;
        const bool heading = first;
        first = false;
        const QStringList f = line.split(QLatin1Char('\t'));
        bool ok = false;
        const qint64 enroll = f.value(0).trimmed().toLongLong(&ok);
        // A line with no usable enrol number or fewer than four fields cannot be tied to a user,
        // so it is counted but marks no user as damaged.
        if (!ok || enroll < 0 || enroll > 99999999 || f.size() < 4) {
            if (!heading)
                ++m_fileSkipped;
            continue;
        }
        FileRecord r;
        r.entry.enroll = std::uint32_t(enroll);
        bool okBackup = false, okPrivilege = false, okMachine = true;
        r.entry.backup = f[1].trimmed().toInt(&okBackup);
        r.entry.privilege = f[2].trimmed().toInt(&okPrivilege);
        r.data = f[3].trimmed();
        // Without a fifth field the record keeps FileRecord's default machine value.
        if (f.size() > 4)
            r.machine = f[4].trimmed().toInt(&okMachine);
        const bool good = okBackup && okPrivilege && okMachine && isValidBackup(r.entry.backup)
            && r.entry.privilege >= 0 && r.entry.privilege <= kMaxPrivilege
            && (isFingerBackup(r.entry.backup) ? templateBytes(r.data).has_value() : numberOfText(r.data).has_value());
        if (!good) {
            ++m_fileSkipped;
            // For example, a user with three good lines and one bad line gets none of the four
            // into m_fileRecords.
            damaged.insert(r.entry.enroll);
            continue;
        }
        users[r.entry.enroll].append(r);
    }
    // A read error part-way through fails the whole load, and m_fileRecords stays empty.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    // QMap iterates in ascending enrol number, so records come out grouped by user, each user's
    // lines in file order.
    for (auto it = users.cbegin(); it != users.cend(); ++it) {
        if (damaged.contains(it.key()))
            continue;
        for (const FileRecord& r : it.value())
            m_fileRecords.push_back(r);
    }
    // This counts users dropped, while m_fileSkipped counts lines.
    m_fileUsersDropped = int(damaged.size());
    return m_fileRecords.empty() ? 0 : 1;
}

int THMAttendOcx::GetNextFileEnrollData(int& enroll, int& backup, int& privilege, QString& data, int& fifth, int& sixth)
{
    if (m_fileRecords.empty())
        return 0;
    const FileRecord r = m_fileRecords.front();
    m_fileRecords.pop_front();
    enroll = int(r.entry.enroll);
    backup = r.entry.backup;
    privilege = r.entry.privilege;
    data = r.data;
    // fifth gets the file's machine column, and sixth is always 0.
    fifth = r.machine;
    sixth = 0;
    return 1;
}

int THMAttendOcx::GetDoorStatus(int& state)
{
    const Exchange ex = send(kCmdGetDoorState);
    if (!ex.ok())
        return result(ex);
    bool ok = false;
    const int s = core::fieldOf(QString::fromUtf8(ex.reply.text), QStringLiteral("门状态")).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("the device sent no door state"));
    state = s;
    return 1;
}

int THMAttendOcx::SetDoorStatus(int state)
{
    return result(send(kCmdSetDoorState, QStringLiteral("门状态=%1").arg(state)));
}

int THMAttendOcx::GetDoorTimeZone(int zone, QByteArray& area, int size)
{
    const Exchange ex = send(kCmdGetDoorZones, QStringLiteral("时段=%1").arg(zone));
    if (!ex.ok())
        return result(ex);
    // The device's area must be exactly 28 bytes; the caller's size then pads or cuts it.
    if (ex.reply.block.size() != kDoorAreaSize)
        return fail(QStringLiteral("the device sent no door period area"));
    area = sized(ex.reply.block, size);
    return 1;
}

int THMAttendOcx::SetDoorTimeZone(int zone, QByteArray& area, int size)
{
    // Only a full 28-byte area is ever sent.
    if (size != kDoorAreaSize)
        return fail(QStringLiteral("a door period area has %1 bytes, not %2").arg(kDoorAreaSize).arg(size));
    return result(send(kCmdSetDoorZones, QStringLiteral("时段=%1").arg(zone), sized(area, size)));
}

int THMAttendOcx::GetUserDoorAccess(int enroll, int& group, QByteArray& area, int size)
{
    const Exchange ex = send(kCmdGetUserDoor, enrollKey(enroll));
    if (!ex.ok())
        return result(ex);
    bool ok = false;
    const int g = core::fieldOf(QString::fromUtf8(ex.reply.text), QStringLiteral("组")).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("the device sent no group"));
    group = g;
    // The user's area is not length-checked; it is only fitted to the caller's size.
    area = sized(ex.reply.block, size);
    return 1;
}

int THMAttendOcx::SetUserDoorAccess(int enroll, int group, QByteArray& area, int size)
{
    // Sizes outside 0..28 are clamped, so 40 sends 28 bytes and -3 sends an empty block.
    const int n = std::clamp(size, 0, kMaxDoorAreaSize);
    return result(send(kCmdSetUserDoor, QStringLiteral("%1,组=%2").arg(enrollKey(enroll)).arg(group), sized(area, n)));
}

int THMAttendOcx::GetDoorGroup(int group, QByteArray& area, int size)
{
    const Exchange ex = send(kCmdGetDoorGroup, QStringLiteral("组=%1").arg(group));
    // The area is filled only on success, padded or cut to size.
    if (ex.ok())
        area = sized(ex.reply.block, size);
    return result(ex);
}

int THMAttendOcx::SetDoorGroup(int group, QByteArray& area, int size)
{
    // Clamped the same way as SetUserDoorAccess, to at most kMaxDoorAreaSize bytes.
    const int n = std::clamp(size, 0, kMaxDoorAreaSize);
    return result(send(kCmdSetDoorGroup, QStringLiteral("组=%1").arg(group), sized(area, n)));
}

int THMAttendOcx::GetIPFromDomain(QString& nameInAddressOut)
{
    addrinfo hints{};
    // AF_UNSPEC asks for both IPv4 and IPv6 results, and SOCK_STREAM keeps one entry per address
    // instead of one per socket type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An empty name is rejected before any lookup.
    if (nameInAddressOut.isEmpty() || ::getaddrinfo(nameInAddressOut.toUtf8().constData(), nullptr, &hints, &found) != 0
        || !found)
        return fail(QStringLiteral("cannot resolve \"%1\"").arg(nameInAddressOut));
    // An IPv4 address when there is one.
    const addrinfo* pick = found;
    // The first IPv4 result wins; if there is none, the first result of any family is used.
    for (const addrinfo* a = found; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            pick = a;
            break;
        }
    // INET6_ADDRSTRLEN is large enough for the text form of either family.
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = pick->ai_family == AF_INET
        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(pick->ai_addr)->sin_addr)
        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(pick->ai_addr)->sin6_addr);
    // inet_ntop must run before freeaddrinfo because raw points into the list that found owns.
    const bool ok = ::inet_ntop(pick->ai_family, raw, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (!ok)
        return fail(QStringLiteral("cannot resolve \"%1\"").arg(nameInAddressOut));
    // On success the same argument now holds the numeric address text in place of the name.
    nameInAddressOut = QString::fromLatin1(text);
    return 1;
}

int THMAttendOcx::SetServerAddress(const QString& address, int port, int)
{
    // A comma would break the comma-separated key=value request text, so such addresses are
    // rejected, as are ports outside 1..65535; the third argument is ignored.
    if (address.trimmed().isEmpty() || address.contains(QLatin1Char(',')) || port <= 0 || port > 65535)
        return fail(QStringLiteral("server %1:%2").arg(address).arg(port));
    return result(send(kCmdSetServer, QStringLiteral("地址=%1,端口=%2").arg(address.trimmed()).arg(port)));
}

} // namespace horalog::devices::m9
