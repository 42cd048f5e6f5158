/*
 * Carries out the generic device operations for the M9 family by driving one THMAttendOcx per
 * operator and turning its 1 / 0 / -1 results into booleans and operation-log lines. Log
 * collection is PrepareLogRead, which takes a device snapshot or loads a log file, then repeated
 * ReadNextLog, then SaveLogs, which marks logs collected only after the base class has stored
 * them. Enrolment reads walk the control's user listing, fetch each record and store only users
 * whose records were all read. Writes go user by user and end with one RefreshData. Several loops
 * stop after m_maxConsecutiveFailures line failures in a row.
 */
#include "tmacoperhmattend.h"

#include "devices/logline.h"
#include "devices/macoperfactory.h"
#include "devices/macoperprotocol.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>

namespace horalog::devices::m9 {

namespace {

// Used both as the factory key in RegisterFamily and as the Family tag on stored rows;
// WriteEnrollments compares a row's Family with it to decide whether a template is in this
// family's form.
const QString kModel = QStringLiteral("M9");

} // namespace

// Packs the lines into three planes of kBellCount bytes: flags, then hours, then minutes, at i,
// kBellCount + i and 2 * kBellCount + i. Lines past kBellCount are ignored, missing lines leave
// zeros, and a field that does not parse becomes 0. For "1,8,30": left(1) is "1" (flag), mid(2) is
// "8,30", section 0 is "8" (hour) and section 1 is "30" (minute).
QByteArray bellAreaOf(const QStringList& lines)
{
    QByteArray area(kBellAreaSize, '\0');
    for (int i = 0; i < std::min<int>(int(lines.size()), kBellCount); ++i) {
        const QString& line = lines[i];
        // Character 1 the flag digit; from character 3 the hour up to the
        // next ",", then the minute.
        const QString rest = line.mid(2);
        area[i] = char(line.left(1).toInt());
        area[kBellCount + i] = char(rest.section(QLatin1Char(','), 0, 0).trimmed().toInt());
        area[2 * kBellCount + i] = char(rest.section(QLatin1Char(','), 1).trimmed().toInt());
    }
    return area;
}

QStringList bellLinesOf(const QByteArray& area)
{
    // With truncate set, leftJustified pads a short area with zeros and cuts a long one to
    // kBellAreaSize, so every index below stays in range. The result always has kBellCount lines;
    // bytes are read as quint8 so that 200 prints as 200, not -56.
    const QByteArray a = area.leftJustified(kBellAreaSize, '\0', true);
    QStringList lines;
    for (int i = 0; i < kBellCount; ++i)
        lines.append(QStringLiteral("%1,%2,%3")
                         .arg(quint8(a[i]))
                         .arg(quint8(a[kBellCount + i]))
                         .arg(quint8(a[2 * kBellCount + i])));
    return lines;
}

// The control starts bound to this device's machine number; each opening call passes the number
// again.
TMacOperHmAttend::TMacOperHmAttend(const TMacInfo& info, const DeviceContext& context)
    : TMacOperBase(info, context)
    , m_ocx(std::make_shared<THMAttendOcx>(info.MachineNumber))
{
}

TMacOperHmAttend::~TMacOperHmAttend()
{
    // CloseLink does nothing harmful when no link is open, so the destructor need not check.
    m_ocx->CloseLink();
}

bool TMacOperHmAttend::OpenSerial()
{
    // The empty text and the two 500s only fill slots of the calling contract that the control
    // does not use.
    return m_ocx->OpenCommPort(m_info.MachineNumber, m_info.Port, m_info.BaudRate, QString(), 500, kOpenKey, 500) == 1;
}

bool TMacOperHmAttend::OpenNetwork()
{
    // If resolution fails, ResolveHostName hands back the name unchanged, so the open is still
    // tried with it.
    const QString address = m_info.AddressIsDomain ? ResolveHostName(m_info.Address) : m_info.Address;
    if (m_ocx->OpenNetwork(m_info.MachineNumber, address, m_info.Port, 5000, 0, m_info.Password, kOpenKey) > 0)
        return true;
    // Only the network path logs its failure here; serial and USB failures just return false.
    logOperation(QStringLiteral("%1号考勤机: 网络连接失败 (%2)").arg(m_info.MachineNumber).arg(why()));
    return false;
}

bool TMacOperHmAttend::OpenUsb()
{
    return m_ocx->OpenUsb(m_info.MachineNumber, kOpenKey) > 0;
}

void TMacOperHmAttend::Disconnect()
{
    m_ocx->CloseLink();
}

bool TMacOperHmAttend::LockDevice()
{
    return m_ocx->EnableDevice(0) > 0;
}

bool TMacOperHmAttend::UnlockDevice()
{
    return m_ocx->EnableDevice(1) > 0;
}

bool TMacOperHmAttend::PrepareLogRead()
{
    // With file import, logs come from the file, and GetGeneralLogData then reads them instead of
    // the device's.
    if (m_fileImport) {
        if (m_importFile.isEmpty()) {
            logOperation(QStringLiteral("%1号考勤机: 未指定导入文件").arg(m_info.MachineNumber));
            return false;
        }
        const int r = m_ocx->LoadGeneralLogFile(m_importFile);
        // Skipped lines and other machines' logs are reported even when the load succeeded.
        if (m_ocx->fileLinesSkipped() > 0 || m_ocx->fileOtherMachines() > 0)
            logOperation(QStringLiteral("%1号考勤机: 导入文件 %2: %3 行无法识别, %4 条属于其他考勤机, 未导入")
                             .arg(m_info.MachineNumber)
                             .arg(m_importFile)
                             .arg(m_ocx->fileLinesSkipped())
                             .arg(m_ocx->fileOtherMachines()));
        // A failed load whose reason text is empty gets no second log line.
        if (r != 1 && !why().isEmpty())
            logOperation(QStringLiteral("%1号考勤机: 导入文件无法读取 (%2)").arg(m_info.MachineNumber).arg(why()));
        return r == 1;
    }
    // m_newData picks 1 (only logs not collected yet) or 0 (all logs).
    const int r = m_ocx->ReadGeneralLogData(m_newData ? 1 : 0);
    if (r <= 0) {
        // Only a line failure (-1) marks the read incomplete; a refusal (0) leaves
        // m_lastReadComplete alone. SaveLogs later checks that flag before marking logs collected.
        if (r < 0)
            m_lastReadComplete = false;
        logOperation(QStringLiteral("%1号考勤机: 选择考勤记录失败 (%2)").arg(m_info.MachineNumber).arg(why()));
        return false;
    }
    int count = 0;
    // The status result is ignored: if it is refused, count stays 0, and std::max clamps any
    // negative value to 0.
    m_ocx->GetDeviceStatus(m_newData ? kStatusNewLogs : kStatusLogs, count);
    m_expectedCount = std::max(0, count);
    return true;
}

bool TMacOperHmAttend::ReadNextLog(int& enrollNumber, QDateTime& time)
{
    int verify = 0;
    int inOut = 0;
    // Verify mode and in/out mode are read but not used.
    const int r = m_ocx->GetGeneralLogData(enrollNumber, verify, inOut, time);
    // A line failure becomes an exception so the caller can tell it from the end of the logs,
    // which returns false. Per the control, calling again asks for the same logs.
    if (r < 0)
        throw DeviceLineError(why().toStdString());
    return r > 0;
}

bool TMacOperHmAttend::SaveLogs()
{
    // If the base class fails to store the logs, they are not marked, so the next collection finds
    // them again.
    if (!TMacOperBase::SaveLogs())
        return false;
    // The device forgets which logs are new only once they are stored: a
    // collection from the device, of new logs, complete, and not cut by a
    // date filter.
    const bool filtered = m_filterBegin.isValid() && m_filterEnd.isValid();
    // A failed marking still returns true because the logs are stored; they will simply be read
    // again next time.
    if (m_newData && !m_fileImport && m_lastReadComplete && !filtered && m_ocx->MarkLogsCollected() <= 0)
        logOperation(QStringLiteral("%1号考勤机: 考勤记录已保存, 但未能在设备上标记为已采集 (%2); 下次将再次读取")
                         .arg(m_info.MachineNumber)
                         .arg(why()));
    return true;
}

QDateTime TMacOperHmAttend::GetDeviceTime()
{
    QDateTime t;
    // A refusal or a line failure yields an invalid QDateTime, which callers can test with
    // isValid().
    if (m_ocx->GetDeviceTime(t) <= 0)
        return {};
    return t;
}

bool TMacOperHmAttend::SyncDeviceTime()
{
    return m_ocx->SetDeviceTime(QDateTime::currentDateTime()) > 0;
}

bool TMacOperHmAttend::ChangeMachineNumber(int newNumber)
{
    // Item 2 is the machine number. m_info changes only after the device accepts, and the control
    // rebinds itself on success.
    if (m_ocx->SetDeviceInfo(2, newNumber) <= 0)
        return false;
    m_info.MachineNumber = newNumber;
    return true;
}

bool TMacOperHmAttend::GetDeviceStatus(QStringList& lines)
{
    // The keypad stays disabled during the reads, and UnlockDevice runs whatever happens; the
    // lock's own result is ignored.
    LockDevice();
    QStringList read;
    bool ok = true;
    // Items 1 to 6, stopping at the first failure. Each gives a line such as "3=120". On failure
    // the caller's list is left untouched; on success the lines are appended, not replacing what
    // was there.
    for (int n = 1; n <= 6 && ok; ++n) {
        int value = 0;
        ok = m_ocx->GetDeviceStatus(n, value) > 0;
        read.append(QStringLiteral("%1=%2").arg(n).arg(value));
    }
    UnlockDevice();
    if (!ok)
        return false;
    lines.append(read);
    return true;
}

bool TMacOperHmAttend::PowerOffDevice()
{
    return m_ocx->PowerOffDevice() > 0;
}

bool TMacOperHmAttend::WriteUserName(int enrollNumber, const QString& name)
{
    QElapsedTimer clock;
    clock.start();
    // The write is bracketed by "begin" and "end" entries; the end entry carries the elapsed
    // milliseconds.
    m_ctx.log->WriteLog(QStringLiteral("begin"), QStringLiteral("%1-%2").arg(enrollNumber).arg(name));
    const int r = m_ocx->SetUserName(enrollNumber, name.trimmed());
    m_ctx.log->WriteLog(QStringLiteral("end"), QString::number(clock.elapsed()));
    return r > 0;
}

bool TMacOperHmAttend::DeleteUser(int enrollNumber)
{
    // Every fingerprint, the password and the card: a removed employee must
    // not be able to clock in with any of them. A backup number the user
    // does not have is refused, which is fine; a line failure is not.
    for (int backup = 0; backup <= kCardBackup; ++backup)
        if (m_ocx->DeleteEnrollData(enrollNumber, backup) < 0)
            return false;
    return true;
}

bool TMacOperHmAttend::WriteCard(int enrollNumber, int cardNumber)
{
    // Any old card is deleted first; a 0 result there just means there was none. RefreshData
    // closes the series whether or not the write succeeded.
    m_ocx->DeleteEnrollData(enrollNumber, kCardBackup);
    int value = 0;
    const int r = m_ocx->SetEnrollDataNumber(enrollNumber, kCardBackup, 0, value, cardNumber);
    m_ocx->RefreshData();
    return r > 0;
}

bool TMacOperHmAttend::ClearManagers()
{
    // Without a listing snapshot, no privilege is touched.
    if (m_ocx->ReadAllUserID() <= 0) {
        logOperation(QStringLiteral("%1号考勤机: 读取用户列表失败, 未取消任何管理员").arg(m_info.MachineNumber));
        return false;
    }
    // Managers lose the privilege and keep their records.
    QList<ListEntry> managers;
    // Counts line failures in a row and resets on any success. With a limit of 3, the sequence -1,
    // -1, 1, -1 does not abort.
    int consecutive = 0;
    for (;;) {
        ListEntry e;
        int enroll = 0, unused = 0;
        const int r = m_ocx->GetAllUserID(enroll, e.backup, e.privilege, unused);
        if (r == 0)
            break;
        if (r < 0) {
            if (++consecutive >= m_maxConsecutiveFailures) {
                logOperation(QStringLiteral("%1号考勤机: 读取用户列表失败 (%2), 未取消任何管理员")
                                 .arg(m_info.MachineNumber)
                                 .arg(why()));
                return false;
            }
            continue;
        }
        consecutive = 0;
        e.enroll = std::uint32_t(enroll);
        // Privilege 1 is treated as manager. The listing has one entry per record, so a manager
        // with three records appears three times and gets three ModifyPrivilege calls.
        if (e.privilege == 1)
            managers.append(e);
    }
    int failed = 0;
    for (const ListEntry& e : std::as_const(managers)) {
        const int r = m_ocx->ModifyPrivilege(int(e.enroll), e.backup, 0);
        if (r > 0) {
            // This counter carries over from the listing phase; a success resets it.
            consecutive = 0;
            continue;
        }
        ++failed;
        // Refusals count as failed but not as line failures in a row. The break leaves the
        // remaining managers untried and not counted in failed, but failed is already above zero,
        // so the result is false.
        if (r < 0 && ++consecutive >= m_maxConsecutiveFailures)
            break;
    }
    if (failed > 0)
        logOperation(QStringLiteral("%1号考勤机: %2 个管理员记录未能取消管理员, 取消管理员失败")
                         .arg(m_info.MachineNumber)
                         .arg(failed));
    return failed == 0;
}

bool TMacOperHmAttend::InitializeDevice()
{
    // The clock is set even after a failed clear; only the clear decides the result.
    const int r = m_ocx->ClearKeeperData();
    m_ocx->SetDeviceTime(QDateTime::currentDateTime());
    return r > 0;
}

bool TMacOperHmAttend::storeRecords(const QList<FingerRow>& rows)
{
    // Nothing to store counts as success, and the store is not touched.
    if (rows.isEmpty())
        return true;
    if (m_ctx.fingers->storeRows(rows, IFingerStore::Match::EnrollMachineAndFingerNumber))
        return true;
    logOperation(QStringLiteral("%1号考勤机: 指纹未能保存").arg(m_info.MachineNumber));
    return false;
}

namespace {

// A record as it goes to Finger: the data text for every backup number; for
// the password and the card also their number, so the families that keep
// those in the Password column find them.
FingerRow fingerRow(int enroll, int machine, int backup, int privilege, const QString& data)
{
    FingerRow row;
    row.EnrollNumber = enroll;
    row.EMachineNumber = machine;
    row.FingerNumber = backup;
    row.Privilige = privilege;
    if (!isFingerBackup(backup))
        if (const auto n = numberOfText(data); n && *n <= std::numeric_limits<int>::max())
            row.Password = int(*n);
    row.FPdata = data.toLatin1();
    row.Family = kModel;
    return row;
}

} // namespace

bool TMacOperHmAttend::ReadEnrollments()
{
    // The unlock is still sent after a failed lock so the keypad is not left disabled.
    if (!LockDevice()) {
        logOperation(QStringLiteral("%1号考勤机: 设备无应答 (%2), 未读取指纹").arg(m_info.MachineNumber).arg(why()));
        UnlockDevice();
        return false;
    }
    int count = 0;
    // The count only sizes the progress bar. A refused status also leaves complete false, so the
    // listing never starts and the method returns false.
    const bool counted = m_ocx->GetDeviceStatus(kStatusFingerprints, count) > 0;
    m_ctx.progress->begin(QStringLiteral("读取考勤机指纹"), count);
    QMap<int, QList<FingerRow>> users;
    QSet<int> failedUsers;
    bool complete = counted && m_ocx->ReadAllUserID() > 0;
    int consecutive = 0;
    int lastEnroll = -1;
    while (complete) {
        int enroll = 0, backup = 0, privilege = 0, unused = 0;
        const int listed = m_ocx->GetAllUserID(enroll, backup, privilege, unused);
        if (listed == 0)
            break;
        if (listed < 0) {
            if (++consecutive >= m_maxConsecutiveFailures)
                complete = false;
            continue;
        }
        // Set for every listed entry, even one whose record then fails, so that an aborted listing
        // drops its last user.
        lastEnroll = enroll;
        QString data;
        // privilege goes in as the listed value and is overwritten with the record's own.
        const int r = m_ocx->GetEnrollData(enroll, backup, privilege, data);
        if (r > 0) {
            consecutive = 0;
            users[enroll].append(fingerRow(enroll, m_info.MachineNumber, backup, privilege, data));
        } else {
            int code = 0;
            m_ocx->GetLastError(code);
            // A record that cannot be read is never stored, and neither is
            // the rest of that user: a user half on file is worse than none.
            failedUsers.insert(enroll);
            // A refusal drops the user but does not count toward the failures in a row; only line
            // failures do.
            if (r < 0 && ++consecutive >= m_maxConsecutiveFailures)
                complete = false;
        }
        m_ctx.progress->step();
    }
    // The listing stopped part-way: its last user may have more records.
    if (!complete && lastEnroll >= 0)
        failedUsers.insert(lastEnroll);
    m_ctx.progress->end();
    QList<FingerRow> rows;
    // QMap iterates in ascending enroll order, so rows are stored by enroll number.
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        if (!failedUsers.contains(it.key()))
            rows.append(it.value());
    // Storing runs even when the read was incomplete. For example, if the listing aborts during
    // user 7, users 1 to 6 are stored and user 7 is dropped.
    const bool stored = storeRecords(rows);
    UnlockDevice();
    if (!failedUsers.isEmpty() || !complete)
        logOperation(QStringLiteral("%1号考勤机: 读取指纹未完成 (%2), %3 个用户的记录未保存")
                         .arg(m_info.MachineNumber)
                         .arg(why())
                         .arg(failedUsers.size()));
    return stored && complete && failedUsers.isEmpty();
}

bool TMacOperHmAttend::WriteEnrollments()
{
    if (!LockDevice()) {
        // After a failed lock, the series is still closed and the keypad re-enabled before giving
        // up.
        m_ocx->RefreshData();
        UnlockDevice();
        return false;
    }
    QList<int> enrolls;
    QList<QList<FingerRow>> rowsByUser;
    int total = 0;
    for (const QString& entry : std::as_const(m_uploadList)) {
        // Entries that are not numbers become enroll 0. Duplicates are written once, and the first
        // order is kept.
        const int n = entry.toInt();
        if (enrolls.contains(n))
            continue;
        enrolls.append(n);
        rowsByUser.append(m_ctx.fingers->rowsOf(n));
        // The total includes rows that turn out to be foreign; each of them still steps the
        // progress bar.
        total += int(rowsByUser.back().size());
    }
    m_ctx.progress->begin(QStringLiteral("写指纹到考勤机"), total);
    int written = 0, failed = 0, foreign = 0, consecutive = 0;
    bool aborted = false;
    for (qsizetype u = 0; u < enrolls.size() && !aborted; ++u) {
        const int enroll = enrolls[u];
        int writtenOfUser = 0;
        for (const FingerRow& row : std::as_const(rowsByUser[u])) {
            // A row with no finger number gets -1, which is neither a fingerprint nor a password
            // or card, so it ends up counted as foreign.
            const int backup = row.FingerNumber.value_or(-1);
            QString data;
            if (isFingerBackup(backup) && row.Family == kModel) {
                data = QString::fromLatin1(row.FPdata);
            } else if (backup == kPasswordBackup || backup == kCardBackup) {
                // Passwords and cards are numbers in every family.
                if (row.Family == kModel && !row.FPdata.isEmpty())
                    data = QString::fromLatin1(row.FPdata);
                else if (row.Password)
                    data = QString::number(*row.Password);
            }
            if (data.isEmpty()) {
                // Another family's template is in another form: never sent.
                ++foreign;
                m_ctx.progress->step();
                continue;
            }
            // A row without privilege is written as privilege 0.
            const int r = m_ocx->SetEnrollData(enroll, backup, row.Privilige.value_or(0), data);
            if (r > 0) {
                ++written;
                ++writtenOfUser;
                consecutive = 0;
            } else {
                int code = 0;
                m_ocx->GetLastError(code);
                ++failed;
                if (r < 0 && ++consecutive >= m_maxConsecutiveFailures) {
                    aborted = true;
                    // The break ends this user's rows; aborted then stops the outer loop as well.
                    break;
                }
            }
            m_ctx.progress->step();
        }
        // A name is written only for users who got at least one record onto the device.
        if (aborted || writtenOfUser == 0)
            continue;
        // A name write that is refused is ignored. One that fails on the line counts toward the
        // failures in a row but never toward failed.
        if (const auto name = m_ctx.directory->employeeName(enrollText(enroll)))
            if (!WriteUserName(enroll, *name) && m_ocx->lastLineFailed() && ++consecutive >= m_maxConsecutiveFailures)
                aborted = true;
    }
    // One RefreshData ends the whole series, also after an abort.
    m_ocx->RefreshData();
    m_ctx.progress->end();
    UnlockDevice();
    if (foreign > 0)
        logOperation(
            QStringLiteral("%1号考勤机: %2 条其他型号考勤机的指纹模板未写入").arg(m_info.MachineNumber).arg(foreign));
    if (aborted)
        logOperation(
            QStringLiteral("%1号考勤机: 连续 %2 次写指纹失败, 写入中止").arg(m_info.MachineNumber).arg(consecutive));
    else if (failed > 0)
        logOperation(QStringLiteral("%1号考勤机: %2 条记录写入失败").arg(m_info.MachineNumber).arg(failed));
    // Nothing written means false even without failures, for example when every row was foreign or
    // the upload list was empty.
    return !aborted && failed == 0 && written > 0;
}

bool TMacOperHmAttend::ImportEnrollments()
{
    if (m_importFile.isEmpty()) {
        logOperation(QStringLiteral("%1号考勤机: 未指定导入文件").arg(m_info.MachineNumber));
        return false;
    }
    const int r = m_ocx->LoadEnrollDataFile(m_importFile);
    // Dropped users are reported only inside the skipped-lines message.
    if (m_ocx->fileLinesSkipped() > 0)
        logOperation(QStringLiteral("%1号考勤机: 导入文件 %2: %3 行无法识别, %4 个用户的记录未导入")
                         .arg(m_info.MachineNumber)
                         .arg(m_importFile)
                         .arg(m_ocx->fileLinesSkipped())
                         .arg(m_ocx->fileUsersDropped()));
    if (r != 1) {
        if (!why().isEmpty())
            logOperation(QStringLiteral("%1号考勤机: 导入文件无法读取 (%2)").arg(m_info.MachineNumber).arg(why()));
        return false;
    }
    QList<FingerRow> rows;
    int enroll = 0, backup = 0, privilege = 0, fifth = 0, sixth = 0;
    QString data;
    // The loop stops on any result but 1. The file's own machine number (fifth) is ignored, and
    // each row is stamped with this device's number.
    while (m_ocx->GetNextFileEnrollData(enroll, backup, privilege, data, fifth, sixth) == 1)
        rows.append(fingerRow(enroll, m_info.MachineNumber, backup, privilege, data));
    return storeRecords(rows);
}

bool TMacOperHmAttend::GetBellTimes(int& count, QStringList& lines)
{
    QByteArray area;
    // count is whatever the device reports; area holds the three planes that bellLinesOf unpacks.
    if (m_ocx->GetBellTime(count, area) <= 0)
        return false;
    lines = bellLinesOf(area);
    return true;
}

bool TMacOperHmAttend::SetBellTimes(int, const QStringList& lines)
{
    QByteArray area = bellAreaOf(lines);
    // The caller's count is ignored; the count sent is the number of lines, capped at kBellCount.
    // With 30 lines, only the first kBellCount are sent.
    return m_ocx->SetBellTime(std::min<int>(int(lines.size()), kBellCount), area) > 0;
}

void TMacOperHmAttend::ReadUsers(QStringList& lines)
{
    lines.clear();
    // This is the same flag that PrepareLogRead clears and SaveLogs checks; it starts true and is
    // cleared by any failed read below.
    m_lastReadComplete = true;
    LockDevice();
    int a = 0, b = 0, c = 0;
    // Status results are ignored; the three counts only size the progress bar.
    m_ocx->GetDeviceStatus(kStatusFingerprints, a);
    m_ocx->GetDeviceStatus(kStatusPasswords, b);
    m_ocx->GetDeviceStatus(kStatusCards, c);
    m_ctx.progress->begin(QStringLiteral("读取考勤机人员信息"), a + b + c);
    int consecutive = 0;
    int failedReads = 0;
    bool listed = m_ocx->ReadAllUserID() > 0;
    if (!listed)
        m_lastReadComplete = false;
    while (listed) {
        int enroll = 0, backup = 0, privilege = 0, unused = 0;
        const int r = m_ocx->GetAllUserID(enroll, backup, privilege, unused);
        if (r == 0)
            break;
        if (r < 0) {
            ++failedReads;
            if (++consecutive >= m_maxConsecutiveFailures)
                break;
            continue;
        }
        // Only the fingerprint 0 and the card make a line; the others are
        // not read at all.
        if (backup != 0 && backup != kCardBackup) {
            m_ctx.progress->step();
            continue;
        }
        // A line that failed on any read of the record leaves the record
        // out; a name the device does not have is an empty name.
        QString data;
        bool got = true;
        bool lineFailed = false;
        // Only card records read their data. A fingerprint-0 line shows "0" in the data position
        // instead.
        if (backup == kCardBackup) {
            const int read = m_ocx->GetEnrollData(enroll, backup, privilege, data);
            got = read > 0;
            lineFailed = read < 0;
            // A refused card read leaves got false but lineFailed false, so that record is left
            // out silently without counting as a failure.
            if (!got) {
                int code = 0;
                m_ocx->GetLastError(code);
            }
        }
        QString name;
        if (got) {
            const int named = m_ocx->GetUserName(enroll, name);
            if (named <= 0)
                name.clear();
            // The name read decides lineFailed for the whole record; a refused name is just an
            // empty name.
            lineFailed = named < 0;
        }
        if (lineFailed) {
            ++failedReads;
            if (++consecutive >= m_maxConsecutiveFailures)
                break;
        } else {
            consecutive = 0;
            if (got)
                lines.append(QStringLiteral("%1,%2,%3,%4,%5")
                                 .arg(m_info.MachineNumber)
                                 .arg(enrollText(enroll))
                                 .arg(backup)
                                 .arg(backup == 0 ? QStringLiteral("0") : data, name));
        }
        m_ctx.progress->step();
    }
    m_ctx.progress->end();
    UnlockDevice();
    // failedReads also counts failed listing batches, not only failed record reads.
    if (failedReads > 0) {
        m_lastReadComplete = false;
        logOperation(QStringLiteral("%1号考勤机: 读取用户未完成 (%2 次读取失败), 只读到 %3 个用户")
                         .arg(m_info.MachineNumber)
                         .arg(failedReads)
                         .arg(lines.size()));
    }
}

bool TMacOperHmAttend::ClearLogs()
{
    return m_ocx->EmptyGeneralLogData() > 0;
}

QString TMacOperHmAttend::ResolveHostName(const QString& domainName)
{
    QString address = domainName;
    // The address replaces the text in place; on failure the original name is returned unchanged.
    if (m_ocx->GetIPFromDomain(address) <= 0)
        return domainName;
    return address;
}

int TMacOperHmAttend::SetServerAddress(const QString& address, int port)
{
    return m_ocx->SetServerAddress(address, port, 0);
}

int TMacOperHmAttend::GetDoorTimeZones(int zone, QByteArray& buffer)
{
    // An empty buffer asks for kDoorAreaSize bytes; otherwise the buffer's own size is used.
    const int size = buffer.isEmpty() ? kDoorAreaSize : int(buffer.size());
    return m_ocx->GetDoorTimeZone(zone, buffer, size);
}

void TMacOperHmAttend::SetDoorTimeZones(int zone, const QByteArray& buffer)
{
    // The control takes a non-const reference, so a copy is passed; the result is discarded.
    QByteArray area = buffer;
    m_ocx->SetDoorTimeZone(zone, area, int(area.size()));
}

int TMacOperHmAttend::GetDoorState(int& state)
{
    return m_ocx->GetDoorStatus(state);
}

void TMacOperHmAttend::SetDoorState(int state)
{
    m_ocx->SetDoorStatus(state);
}

void TMacOperHmAttend::GetUserDoorAccess(int enrollNumber, int& group, QByteArray& buffer)
{
    // An empty buffer asks for kDoorGroupZones bytes; otherwise the buffer's own size is used.
    m_ocx->GetUserDoorAccess(enrollNumber, group, buffer, buffer.isEmpty() ? kDoorGroupZones : int(buffer.size()));
}

void TMacOperHmAttend::SetUserDoorAccess(int enrollNumber, int group, const QByteArray& buffer)
{
    QByteArray area = buffer;
    m_ocx->SetUserDoorAccess(enrollNumber, group, area, int(area.size()));
}

void TMacOperHmAttend::GetDoorGroup(int group, QByteArray& buffer)
{
    m_ocx->GetDoorGroup(group, buffer, buffer.isEmpty() ? kDoorGroupZones : int(buffer.size()));
}

void TMacOperHmAttend::SetDoorGroup(int group, const QByteArray& buffer)
{
    QByteArray area = buffer;
    m_ocx->SetDoorGroup(group, area, int(area.size()));
}

void RegisterFamily()
{
    // Each factory call creates a new operator, and with it a control of its own, for the given
    // device.
    MacOperFactory::registerModel(kModel,
        [](const TMacInfo& info, const DeviceContext& ctx) { return std::make_shared<TMacOperHmAttend>(info, ctx); });
}

} // namespace horalog::devices::m9
