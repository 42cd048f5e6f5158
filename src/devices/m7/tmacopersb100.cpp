/*
 * Drives an M7 clock for the device layer: each operation calls one or more TSB100BPC methods with
 * the machine number from m_info, then turns the results into a bool, log lines or progress steps.
 * The control shares m_channel and m_cursor with the protocol base, so the link and the log cursor
 * are the same objects on both sides. Loops over listings or uploads count line failures in a row
 * with tooManyFailures and stop at the base's limit; a device refusal resets that count. When
 * m_fileImport is set, punches come from a TAB-separated export file instead of the device.
 */
#include "tmacopersb100.h"

#include "devices/logline.h"
#include "devices/macoperfactory.h"

#include <QFile>
#include <QMap>
#include <QSet>

namespace horalog::devices::m7 {

namespace {

// Family name written into FingerRow.Family on read and compared against it on upload;
// RegisterFamily also registers the factory under this key.
const QString kModel = QStringLiteral("M7");

// A bell line "flag,hour,minute": the flag is the first character, the hour
// runs from the third character to the next ",", the minute is the rest.
bool parseBellLine(const QString& line, int& flag, int& hour, int& minute)
{
    // Example: "1,8,30" passes this check. The shortest line that can pass, "1,8,3", has five
    // characters. A two-digit flag fails here because the second character must be a comma.
    if (line.size() < 5 || !line[0].isDigit() || line[1] != QLatin1Char(','))
        return false;
    // The search starts at index 2, after the comma that follows the flag, so it finds the comma
    // between hour and minute. In "1,8,30" that comma is at index 3.
    const qsizetype comma = line.indexOf(QLatin1Char(','), 2);
    if (comma < 0)
        return false;
    bool okH = false, okM = false;
    flag = line[0].digitValue();
    // trimmed() lets blanks stand around either number, so "1, 8 , 30" parses too.
    hour = line.mid(2, comma - 2).trimmed().toInt(&okH);
    minute = line.mid(comma + 1).trimmed().toInt(&okM);
    // flag is already known to be a single digit, so only values above 1 are refused. Hour 0-23
    // and minute 0-59 are the values stored as bytes in the bell area.
    return okH && okM && flag <= 1 && hour >= 0 && hour < 24 && minute >= 0 && minute < 60;
}

// Reads the given number of decimal digits starting at index at. It returns -1 when the text is
// too short or any character is not 0-9. A -1 makes the QDate or QTime built from it invalid, so
// the line is skipped.
int twoDigits(QStringView text, qsizetype at, int digits = 2)
{
    if (at + digits > text.size())
        return -1;
    int v = 0;
    for (qsizetype i = at; i < at + digits; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

std::optional<ExportFileContents> readExportFile(const QString& path, QString* error)
{
    QFile file(path);
    // An empty path is checked first, so the error says no file was given instead of reporting
    // QFile's open failure.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path.isEmpty() ? QStringLiteral("no file given")
                                    : QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    ExportFileContents out;
    bool any = false;
    bool first = true;
    while (!file.atEnd()) {
        // Both \r and \n are stripped, so files with CR LF line ends parse the same as others.
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        // any is also set for the heading. A file holding only the heading is readable and gives
        // zero records, while a file with no lines at all fails below.
        any = true;
        if (first) {
            first = false; // the heading
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        // A line with fewer than six fields leaves okM and okE false and the time empty, so it is
        // counted as skipped.
        const QStringList f = line.split(QLatin1Char('\t'));
        bool okM = false, okE = false;
        const int machine = f.size() >= 6 ? f[1].trimmed().toInt(&okM) : 0;
        const qint64 enroll = f.size() >= 6 ? f[2].trimmed().toLongLong(&okE) : 0;
        const QString time = f.size() >= 6 ? f[5].trimmed() : QString();
        // Fields are read by position: year at 0-3, month at 5-6, day at 8-9, hour at 12-13 and
        // minute at 15-16, which fits two blanks between date and time. Only the digits are
        // checked, not the separators.
        const QDate day(twoDigits(time, 0, 4), twoDigits(time, 5), twoDigits(time, 8));
        const QTime at(twoDigits(time, 12), twoDigits(time, 15), 0);
        // Keeping enroll within eight digits also keeps int(enroll) in range. A record that
        // formatLogLine returns empty is counted as skipped as well.
        const QString record = (okM && okE && enroll >= 0 && enroll <= 99999999 && day.isValid() && at.isValid())
            ? formatLogLine(machine, day, at, int(enroll))
            : QString();
        if (record.isEmpty())
            ++out.skipped;
        else
            out.records.append(record);
    }
    // A read error after some lines fails the whole file, so a partly read file never yields
    // records.
    if (file.error() != QFileDevice::NoError || !any) {
        if (error)
            *error = any ? QStringLiteral("%1: %2").arg(path, file.errorString())
                         : QStringLiteral("%1: the file is empty").arg(path);
        return std::nullopt;
    }
    return out;
}

// The control gets the base's channel and cursor rather than its own, so opening and closing here
// and in the base act on one connection.
TMacOperSB100::TMacOperSB100(const TMacInfo& info, const DeviceContext& context)
    : TMacOperProtocol(Family::M7, info, context)
    , m_control(std::make_unique<TSB100BPC>(m_channel, m_cursor))
{
}

TMacOperSB100::~TMacOperSB100()
{
    // The control leaves a channel it does not own open, so the close is done here.
    m_control->CloseCommPort();
}

bool TMacOperSB100::tooManyFailures(int& consecutive)
{
    // lastLineFailed is false for success, for a device refusal and for a reply that did not fit,
    // so any of these resets the run. Only line failures count. Example with a limit of 3: three
    // line failures in a row return true on the third call.
    if (!m_control->lastLineFailed()) {
        consecutive = 0;
        return false;
    }
    return ++consecutive >= m_maxConsecutiveFailures;
}

bool TMacOperSB100::OpenSerial()
{
    // Closing first lets OpenSerial be called on an already open object without leaving the old
    // port open.
    m_control->CloseCommPort();
    return m_control->OpenCommPort(machine(), m_info.Port, m_info.BaudRate);
}

bool TMacOperSB100::OpenNetwork()
{
    // The address as stored; a domain name is resolved by the link.
    QString address = m_info.Address;
    // OpenNetPort takes the address by non-const reference, hence the local copy.
    if (m_control->OpenNetPort(machine(), address, m_info.Port, m_info.Password))
        return true;
    logOperation(QStringLiteral("%1号考勤机: 网络连接失败 (%2)").arg(machine()).arg(m_control->lastErrorText()));
    return false;
}

bool TMacOperSB100::OpenUsb()
{
    // A USB-attached M7 is registered as the serial port its driver gives it.
    return false;
}

void TMacOperSB100::Disconnect()
{
    m_control->CloseCommPort();
}

bool TMacOperSB100::LockDevice()
{
    // Enable flag 0 stops the device for the transfer, and UnlockDevice sends 1. Callers here
    // unlock even when the lock failed.
    return m_control->EnableDevice(machine(), 0);
}

bool TMacOperSB100::UnlockDevice()
{
    return m_control->EnableDevice(machine(), 1);
}

bool TMacOperSB100::loadExportFile()
{
    // Without a file name nothing is read, and the log read fails before any device command is
    // sent.
    if (m_importFile.isEmpty()) {
        logOperation(QStringLiteral("%1号考勤机: 未指定导入文件").arg(machine()));
        return false;
    }
    QString error;
    const auto contents = readExportFile(m_importFile, &error);
    if (!contents) {
        logOperation(QStringLiteral("%1号考勤机: 导入文件无法读取 (%2)").arg(machine()).arg(error));
        return false;
    }
    // The punches keep the machine numbers the file gives.
    m_logLines.append(contents->records);
    if (contents->skipped > 0)
        logOperation(QStringLiteral("%1号考勤机: 导入文件 %2: %3 行机号、登记号码、日期或时间无效, 未导入")
                         .arg(machine())
                         .arg(m_importFile)
                         .arg(contents->skipped));
    return true;
}

bool TMacOperSB100::PrepareLogRead()
{
    // With m_fileImport set, the punches come from the export file and no device command is sent.
    if (m_fileImport)
        return loadExportFile();
    // m_newData chooses the device's list of new logs or all logs. ReadNextLog uses the same flag
    // to pick the matching reader, so it must not change between the two calls.
    const bool selected = m_newData ? m_control->ReadGeneralLogData(machine()) : m_control->ReadAllGLogData(machine());
    if (!selected) {
        // Only a line failure marks the read as incomplete; a refusal leaves m_lastReadComplete as
        // it was.
        if (m_control->lastLineFailed())
            m_lastReadComplete = false;
        logOperation(
            QStringLiteral("%1号考勤机: 选择考勤记录失败 (%2)").arg(machine()).arg(m_control->lastErrorText()));
        return false;
    }
    int count = 0;
    // The expected count comes from status 6 or 8, following m_newData. When the status cannot be
    // read it is 0, and the selection still counts as a success.
    m_expectedCount = m_control->GetDeviceStatus(machine(), m_newData ? 6 : 8, count) ? count : 0;
    return true;
}

bool TMacOperSB100::ReadNextLog(int& enrollNumber, QDateTime& time)
{
    // The machine number the control reports goes to a local: the object's
    // own number changes only through ChangeMachineNumber.
    int eMachine = 0, enroll = 0, verify = 0, inOut = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0;
    const bool got = m_newData
        ? m_control->GetGeneralLogData(machine(), eMachine, enroll, verify, inOut, year, month, day, hour, minute)
        : m_control->GetAllGLogData(machine(), eMachine, enroll, verify, inOut, year, month, day, hour, minute);
    if (!got) {
        // A false with error code 0 is the end of the logs. Any other code (refusal, line failure
        // or a reply that did not fit) throws, so a broken read is not taken for the end.
        int code = 0;
        m_control->GetLastError(code);
        if (code == 0)
            return false;
        throw DeviceLineError(m_control->lastErrorText().toStdString());
    }
    enrollNumber = enroll;
    // The records carry minutes only, so seconds are always 0.
    time = QDateTime(QDate(year, month, day), QTime(hour, minute, 0));
    return true;
}

bool TMacOperSB100::SaveLogs()
{
    // Punches of an import file were never on this device's list of new logs.
    if (m_fileImport)
        return TMacOperBase::SaveLogs();
    return TMacOperProtocol::SaveLogs();
}

QDateTime TMacOperSB100::GetDeviceTime()
{
    QDateTime result;
    // BeginTransfer comes from the base. UnlockDevice below runs whether it succeeded or not.
    if (BeginTransfer()) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, seconds = 0;
        if (m_control->GetDeviceTime(machine(), year, month, day, hour, minute, seconds))
            result = QDateTime(QDate(year, month, day), QTime(hour, minute, 0));
    }
    UnlockDevice();
    // An invalid QDateTime tells the caller the time could not be read.
    return result.isValid() ? result : QDateTime();
}

bool TMacOperSB100::SyncDeviceTime()
{
    // The control sends the host's current local time.
    return m_control->SetDeviceTime(machine());
}

bool TMacOperSB100::ChangeMachineNumber(int newNumber)
{
    // Information category 2 carries the machine number. m_info changes only after the device
    // accepted it, so later commands keep addressing the number the device answers to.
    if (!m_control->SetDeviceInfo(machine(), 2, newNumber))
        return false;
    m_info.MachineNumber = newNumber;
    return true;
}

bool TMacOperSB100::GetDeviceStatus(QStringList& lines)
{
    // UnlockDevice runs even when the lock failed, as in the other locked operations here.
    if (!LockDevice()) {
        UnlockDevice();
        return false;
    }
    QStringList read;
    bool ok = true;
    // Statuses 1 to 6 are read in order. The first failure ends the loop, and what was read so far
    // is discarded.
    for (int n = 1; n <= 6 && ok; ++n) {
        int value = 0;
        ok = m_control->GetDeviceStatus(machine(), n, value);
        if (ok)
            read.append(QStringLiteral("%1=%2").arg(n).arg(value));
    }
    UnlockDevice();
    // Only what the device answered: a half status is no status.
    if (ok)
        lines.append(read);
    return ok;
}

bool TMacOperSB100::PowerOffDevice()
{
    return m_control->PowerOffDevice(machine());
}

bool TMacOperSB100::WriteUserName(int enrollNumber, const QString& name)
{
    QString text = name;
    // The control ignores the first argument. The record is keyed by this machine's number, and
    // the copy is needed because SetUserName takes a non-const reference.
    return m_control->SetUserName(0, machine(), enrollNumber, machine(), text);
}

bool TMacOperSB100::DeleteUser(int enrollNumber)
{
    // Every backup number: fingerprints, the password and the card, so a
    // removed employee can no longer clock in by any of them.
    for (int backup = 0; backup <= kCardBackup; ++backup) {
        if (!m_control->DeleteEnrollData(machine(), enrollNumber, machine(), backup)) {
            int code = 0;
            m_control->GetLastError(code);
            logOperation(QStringLiteral("%1号考勤机: 删除登记号码 %2 的备份号 %3 失败 (%4)")
                             .arg(machine())
                             .arg(enrollText(enrollNumber))
                             .arg(backup)
                             .arg(m_control->lastErrorText()));
            return false;
        }
    }
    return true;
}

bool TMacOperSB100::WriteCard(int enrollNumber, int cardNumber)
{
    // Any card record already held is removed first. Its result is ignored, so the write goes
    // ahead whether or not a card existed.
    m_control->DeleteEnrollData(machine(), enrollNumber, machine(), kCardBackup);
    std::vector<std::int32_t> none;
    // Backup 11 is below kReplaceOffset, so this is a plain write. With backup 11 the control
    // sends no template block, and the card number travels in the password field.
    return m_control->SetEnrollData(machine(), enrollNumber, machine(), kCardBackup, 0, none, cardNumber);
}

bool TMacOperSB100::ClearManagers()
{
    // Without a listing nothing is demoted.
    if (!m_control->ReadAllUserID(machine())) {
        logOperation(QStringLiteral("%1号考勤机: 读取用户列表失败, 未取消任何管理员").arg(machine()));
        return false;
    }
    int enroll = 0, eMachine = 0, backup = 0, privilege = 0, sixth = 0;
    bool ok = true;
    int consecutive = 0;
    while (m_control->GetAllUserID(machine(), enroll, eMachine, backup, privilege, sixth)) {
        // Only records with privilege 1 are changed. Each record of a manager is a separate
        // listing entry and is demoted on its own.
        if (privilege != 1)
            continue;
        // Demoted only: the manager keeps his fingerprints, card and password.
        if (m_control->ModifyPrivilege(machine(), enroll, eMachine, backup, 0)) {
            consecutive = 0;
            continue;
        }
        // A failed demotion makes the result false, but the loop goes on until line failures in a
        // row reach the limit.
        ok = false;
        if (tooManyFailures(consecutive)) {
            logOperation(QStringLiteral("%1号考勤机: 连续 %2 次取消管理员失败 (%3), 取消管理员失败")
                             .arg(machine())
                             .arg(consecutive)
                             .arg(m_control->lastErrorText()));
            return false;
        }
    }
    // GetAllUserID returns false both at the end of the list and when a batch could not be
    // fetched; listingFailed tells the two apart.
    if (m_control->listingFailed()) {
        logOperation(QStringLiteral("%1号考勤机: 读取用户列表中断 (%2), 取消管理员未完成")
                         .arg(machine())
                         .arg(m_control->lastErrorText()));
        return false;
    }
    return ok;
}

bool TMacOperSB100::InitializeDevice()
{
    // The time is set whatever the clear returned, and only the clear decides the result.
    const bool cleared = m_control->ClearKeeperData(machine());
    m_control->SetDeviceTime(machine());
    return cleared;
}

bool TMacOperSB100::ReadEnrollments()
{
    LockDevice();
    int count = 0;
    // Status 3 gives the record count, used only as the progress total. If it cannot be read, no
    // listing is started and the read fails.
    const bool counted = m_control->GetDeviceStatus(machine(), 3, count);
    m_ctx.progress->begin(QStringLiteral("读取考勤机指纹"), count);
    // The rows of each user, kept until all of the user's records are read.
    QList<FingerRow> rows;
    QList<FingerRow> userRows;
    int currentUser = -1;
    bool userFailed = false;
    int failedUsers = 0;
    bool aborted = false;
    int consecutive = 0;
    // Closes the group of the user just finished. All its rows go to rows, or, when any of its
    // records failed, none do and failedUsers counts it. The currentUser check keeps the first
    // call, made before any record, from counting anything.
    auto closeUser = [&] {
        if (currentUser < 0)
            return;
        if (userFailed)
            ++failedUsers;
        else
            rows.append(userRows);
        userRows.clear();
        userFailed = false;
    };
    const bool listed = counted && m_control->ReadAllUserID(machine());
    int enroll = 0, eMachine = 0, backup = 0, privilege = 0, sixth = 0;
    while (listed && m_control->GetAllUserID(machine(), enroll, eMachine, backup, privilege, sixth)) {
        // A new enrol number starts a new group, so the all-or-nothing rule covers records the
        // listing gives next to each other.
        if (enroll != currentUser) {
            closeUser();
            currentUser = enroll;
        }
        int readPrivilege = 0, password = 0;
        std::vector<std::int32_t> words;
        if (m_control->GetEnrollData(machine(), enroll, eMachine, backup, readPrivilege, words, password)) {
            consecutive = 0;
            FingerRow row;
            row.EnrollNumber = enroll;
            // The row takes this machine's number, not the listed eMachine.
            row.EMachineNumber = machine();
            row.Family = kModel;
            row.FingerNumber = backup;
            row.Privilige = privilege;
            // Password and card records keep their number in Password; fingerprint backups 0-9
            // keep the template as text.
            if (backup == kPasswordBackup || backup == kCardBackup)
                row.Password = password;
            else
                row.FPdata = templateToText(words).toLatin1();
            userRows.append(row);
        } else {
            int code = 0;
            m_control->GetLastError(code);
            userFailed = true;
            // A failed record only marks its user. The read stops only after the limit of line
            // failures in a row.
            if (tooManyFailures(consecutive)) {
                aborted = true;
                // The step is taken before break, so the failing record is counted in the
                // progress.
                m_ctx.progress->step();
                break;
            }
        }
        m_ctx.progress->step();
    }
    closeUser();
    m_ctx.progress->end();
    UnlockDevice();
    // Any interruption stores nothing, so a partial read never reaches the store.
    if (!counted || !listed || aborted || m_control->listingFailed()) {
        logOperation(QStringLiteral("%1号考勤机: 读取指纹未完成 (%2), 未保存任何指纹")
                         .arg(machine())
                         .arg(m_control->lastErrorText()));
        return false;
    }
    // Users read whole are stored even when others failed. The store matches rows on enrol number,
    // machine number and finger number.
    if (!rows.isEmpty() && !m_ctx.fingers->storeRows(rows, IFingerStore::Match::EnrollMachineAndFingerNumber)) {
        logOperation(QStringLiteral("%1号考勤机: 指纹未能保存").arg(machine()));
        return false;
    }
    // The result is still false when any user was left out, even after the others were stored.
    if (failedUsers > 0) {
        logOperation(QStringLiteral("%1号考勤机: %2 个用户的登记数据读取失败, 未保存").arg(machine()).arg(failedUsers));
        return false;
    }
    return true;
}

bool TMacOperSB100::WriteEnrollments()
{
    if (!LockDevice()) {
        UnlockDevice();
        return false;
    }
    QList<FingerRow> rows;
    QSet<int> seen;
    for (const QString& entry : std::as_const(m_uploadList)) {
        bool ok = false;
        // Entries that are not numbers, and repeats of a number already seen, are skipped, so each
        // user's rows are sent once.
        const int n = entry.trimmed().toInt(&ok);
        if (!ok || seen.contains(n))
            continue;
        seen.insert(n);
        rows.append(m_ctx.fingers->rowsOf(n));
    }
    m_ctx.progress->begin(QStringLiteral("写指纹到考勤机"), int(rows.size()));
    int written = 0;
    int failed = 0;
    int foreign = 0;
    int consecutive = 0;
    bool aborted = false;
    QList<int> namedUsers; // users with at least one record written, in order
    for (const FingerRow& row : std::as_const(rows)) {
        // A row without a finger number is sent as backup 0.
        const int backup = row.FingerNumber.value_or(0);
        std::vector<std::int32_t> words;
        // Only fingerprint rows (backups 0-9) need a template. Password and card rows go with an
        // empty words vector.
        if (backup < kPasswordBackup) {
            // A template read by another family has another form; sending
            // it would enrol garbage. A row of unknown origin goes only when
            // it has this family's form.
            if (row.Family.isEmpty() ? !isTemplateText(row.FPdata) : row.Family != kModel) {
                ++foreign;
                m_ctx.progress->step();
                continue;
            }
            words = templateFromText(QString::fromLatin1(row.FPdata));
        }
        // Adding kReplaceOffset makes each write replace the record of the same backup number; for
        // example, finger 3 goes as code 23. The record is keyed by the row's own machine number,
        // while the command goes to this machine.
        if (m_control->SetEnrollData(machine(), row.EnrollNumber, row.EMachineNumber, backup + kReplaceOffset,
                row.Privilige.value_or(0), words, row.Password.value_or(0))) {
            ++written;
            consecutive = 0;
            // namedUsers keeps the order in which users first had a record written.
            if (!namedUsers.contains(row.EnrollNumber))
                namedUsers.append(row.EnrollNumber);
        } else {
            int code = 0;
            m_control->GetLastError(code);
            ++failed;
            if (tooManyFailures(consecutive)) {
                aborted = true;
                break;
            }
        }
        m_ctx.progress->step();
    }
    bool namesOk = true;
    consecutive = 0;
    for (int n : std::as_const(namedUsers)) {
        // After an abort in the record loop, no names are written at all.
        if (aborted)
            break;
        // A user the directory has no name for is passed over without counting as a failure.
        if (const auto name = m_ctx.directory->employeeName(enrollText(n))) {
            if (WriteUserName(n, *name)) {
                consecutive = 0;
                continue;
            }
            namesOk = false;
            if (tooManyFailures(consecutive)) {
                aborted = true;
                break;
            }
        }
    }
    m_ctx.progress->end();
    UnlockDevice();
    if (foreign > 0)
        logOperation(
            QStringLiteral("%1号考勤机: %2 个指纹模板由其他型号的考勤机读取, 不能写入").arg(machine()).arg(foreign));
    // Foreign templates are logged but do not by themselves make the result false.
    if (aborted || failed > 0 || !namesOk)
        logOperation(QStringLiteral("%1号考勤机: 写入登记数据未完成 (%2 条失败%3)")
                         .arg(machine())
                         .arg(failed)
                         .arg(aborted ? QStringLiteral(", 连续失败, 写入中止") : QString()));
    // The result is false when nothing was written, so an empty upload list, or one holding only
    // foreign templates, reports failure.
    return written > 0 && failed == 0 && !aborted && namesOk;
}

bool TMacOperSB100::ImportEnrollments()
{
    return false;
}

bool TMacOperSB100::GetBellTimes(int& count, QStringList& lines)
{
    QByteArray area;
    int n = 0;
    if (!m_control->GetBellTime(machine(), n, area))
        return false;
    lines.clear();
    count = n;
    // Slot i holds its flag at byte i, its hour at 24 + i and its minute at 48 + i, each read
    // unsigned. For example, bytes 1, 8 and 30 give the line "1,8,30".
    for (int i = 0; i < n; ++i)
        lines.append(QStringLiteral("%1,%2,%3")
                         .arg(int(std::uint8_t(area[i])))
                         .arg(int(std::uint8_t(area[kBellSlots + i])))
                         .arg(int(std::uint8_t(area[2 * kBellSlots + i]))));
    return true;
}

// The count argument is ignored; the number of lines is sent as the count.
bool TMacOperSB100::SetBellTimes(int, const QStringList& lines)
{
    if (lines.size() > kBellSlots) {
        logOperation(QStringLiteral("%1号考勤机: 最多 %2 个响铃时间").arg(machine()).arg(kBellSlots));
        return false;
    }
    // Slots past the last line stay zero.
    QByteArray area(kBellAreaSize, '\0');
    for (int i = 0; i < lines.size(); ++i) {
        int flag = 0, hour = 0, minute = 0;
        // Every line is checked before anything is sent, so one bad line leaves the device's bells
        // untouched.
        if (!parseBellLine(lines[i], flag, hour, minute)) {
            logOperation(QStringLiteral("%1号考勤机: 响铃时间 \"%2\" 无效, 未写入").arg(machine()).arg(lines[i]));
            return false;
        }
        area[i] = char(flag);
        area[kBellSlots + i] = char(hour);
        area[2 * kBellSlots + i] = char(minute);
    }
    return m_control->SetBellTime(machine(), int(lines.size()), area);
}

void TMacOperSB100::ReadUsers(QStringList& lines)
{
    lines.clear();
    // m_lastReadComplete is set true up front and cleared only when the read below falls short.
    m_lastReadComplete = true;
    LockDevice();
    int count = 0;
    const bool counted = m_control->GetDeviceStatus(machine(), 3, count);
    m_ctx.progress->begin(QStringLiteral("读取考勤机人员信息"), count);
    const bool listed = counted && m_control->ReadAllUserID(machine());
    int enroll = 0, eMachine = 0, backup = 0, privilege = 0, sixth = 0;
    int consecutive = 0;
    int failedReads = 0;
    while (listed && m_control->GetAllUserID(machine(), enroll, eMachine, backup, privilege, sixth)) {
        m_ctx.progress->step();
        // Only backup 0 and card records produce lines, so a user with neither is not listed.
        if (backup != 0 && backup != kCardBackup)
            continue;
        int password = 0;
        if (backup == kCardBackup) {
            // The card number is the card record's password; a card that
            // could not be read is not listed with a wrong number.
            int readPrivilege = 0;
            std::vector<std::int32_t> words;
            if (!m_control->GetEnrollData(machine(), enroll, eMachine, backup, readPrivilege, words, password)) {
                ++failedReads;
                if (tooManyFailures(consecutive))
                    break;
                continue;
            }
        }
        QString name;
        // The control ignores the first argument.
        if (!m_control->GetUserName(0, machine(), enroll, eMachine, name)) {
            name.clear();
            // A refusal, or a reply that did not fit, leaves the name blank and is not counted;
            // only a line failure counts as a failed read.
            if (m_control->lastLineFailed()) {
                ++failedReads;
                if (tooManyFailures(consecutive))
                    break;
            }
        } else {
            consecutive = 0;
        }
        // Each line reads "machine,enroll,backup,card,name", with the card field 0 for backup 0.
        // The name comes last, so commas in it do not shift the other fields.
        lines.append(QStringLiteral("%1,%2,%3,%4,%5")
                         .arg(machine())
                         .arg(enroll)
                         .arg(backup)
                         .arg(backup == kCardBackup ? password : 0)
                         .arg(name));
    }
    m_ctx.progress->end();
    UnlockDevice();
    // Lines read before a failure stay in lines. The caller learns of the gap through
    // m_lastReadComplete and the log.
    if (!listed || failedReads > 0 || m_control->listingFailed()) {
        m_lastReadComplete = false;
        logOperation(QStringLiteral("%1号考勤机: 读取用户未完成 (%2), 只读到 %3 行")
                         .arg(machine())
                         .arg(m_control->lastErrorText())
                         .arg(lines.size()));
    }
}

bool TMacOperSB100::ClearLogs()
{
    return m_control->ClearGLog(machine());
}

void RegisterFamily()
{
    // Each call of the factory creates a new object from the given TMacInfo and context.
    MacOperFactory::registerModel(kModel,
        [](const TMacInfo& info, const DeviceContext& ctx) { return std::make_shared<TMacOperSB100>(info, ctx); });
}

} // namespace horalog::devices::m7
