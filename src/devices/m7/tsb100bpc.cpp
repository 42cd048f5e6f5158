/*
 * Implements the control for M7 clocks over a FamilyChannel. Each method turns its arguments into
 * a "key=value" text, plus a binary block for templates and bells, sends one command, and parses
 * the reply text with valueOf or tailValueOf. Every exchange passes through ok(), which leaves
 * m_lastError at 0 on success, a positive device code on refusal, or -1 to -5 for line and channel
 * states; mismatch() sets -6 for a reply that does not fit the request. Log reading is handed to a
 * LogCursor over the same channel. The enrolment listing keeps state: ReadAllUserID fetches the
 * first batch, and GetAllUserID hands out records, fetching further batches by position until the
 * device reports none left.
 */
#include "tsb100bpc.h"

#include "devices/logline.h"

#include <QDateTime>

#include <algorithm>

namespace horalog::devices::m7 {

namespace {

// Date and time are exchanged in this text form in both directions, to the second.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The enrol number goes through enrollText. The backup number is sent as given, replace codes
// included.
QString recordKey(int enroll, int eMachine, int backup)
{
    return QStringLiteral("用户ID=%1,机号=%2,备份号=%3").arg(enrollText(enroll)).arg(eMachine).arg(backup);
}

int toInt(const std::optional<QString>& value, bool* ok)
{
    // A missing key counts as a parse failure, so callers reject the reply instead of taking 0.
    if (!value) {
        *ok = false;
        return 0;
    }
    return value->toInt(ok);
}

} // namespace

// This constructor owns a channel and a cursor built on it. m_channel and m_cursor point at them,
// so the methods work the same whichever constructor was used.
TSB100BPC::TSB100BPC()
    : m_ownChannel(std::make_unique<FamilyChannel>(Family::M7))
    , m_ownCursor(std::make_unique<LogCursor>(*m_ownChannel))
    , m_channel(m_ownChannel.get())
    , m_cursor(m_ownCursor.get())
{
}

TSB100BPC::TSB100BPC(FamilyChannel& channel, LogCursor& cursor)
    : m_channel(&channel)
    , m_cursor(&cursor)
{
}

TSB100BPC::~TSB100BPC()
{
    // Only an owned channel is closed; a shared one is left to its owner.
    if (m_ownChannel)
        CloseCommPort();
}

void TSB100BPC::setListBatchSize(int records)
{
    // Example: 5000 gives 2048 (16384 / 8 records) and 0 gives 1, so each request asks for at
    // least one record and no more than one reply can carry.
    m_listBatch = std::clamp(records, 1, kMaxListedPerReply);
}

bool TSB100BPC::lastLineFailed() const
{
    // A refusal (positive) and -6 both mean the device answered, so neither is a line failure; 0
    // is success.
    return m_lastError < 0 && m_lastError != -6;
}

Exchange TSB100BPC::send(int machine, int command, const QString& text, const QByteArray& block)
{
    return m_channel->command(machine, command, text.toUtf8(), block);
}

bool TSB100BPC::ok(const Exchange& ex)
{
    // The exchange's error text is taken even on success, so lastErrorText always belongs to the
    // last exchange.
    m_lastErrorText = ex.error;
    switch (ex.status) {
    case Exchange::Status::Ok:
        m_lastError = 0;
        return true;
    case Exchange::Status::Refused:
        // A refusal without its own code still gets a positive code, so it is never mistaken for
        // success or for a line failure.
        m_lastError = ex.errorCode > 0 ? ex.errorCode : int(DeviceError::UnknownCommand);
        return false;
    case Exchange::Status::TimedOut:
        m_lastError = -1;
        return false;
    case Exchange::Status::Corrupt:
        m_lastError = -2;
        return false;
    case Exchange::Status::LineLost:
        m_lastError = -3;
        return false;
    case Exchange::Status::NotOpen:
        m_lastError = -4;
        return false;
    case Exchange::Status::BadRequest:
        m_lastError = -5;
        return false;
    }
    // Reached only for a status outside the listed ones. That counts as a failure, and m_lastError
    // keeps its old value.
    return false;
}

bool TSB100BPC::mismatch(const QString& why)
{
    m_lastError = -6;
    m_lastErrorText = why;
    return false;
}

bool TSB100BPC::GetEnrollData(int machine, int enroll, int eMachine, int backup, int& privilege,
    std::vector<std::int32_t>& templateArray, int& password)
{
    // The reply carries the privilege and password values in its text and, for fingerprint
    // backups, the template in its block.
    const Exchange ex = send(machine, cmd::kReadEnrollment, recordKey(enroll, eMachine, backup));
    if (!ok(ex))
        return false;
    const QString text = QString::fromUtf8(ex.reply.text);
    bool okP = false, okW = false;
    const int p = toInt(valueOf(text, QStringLiteral("权限")), &okP);
    const int w = toInt(valueOf(text, QStringLiteral("密码")), &okW);
    // Password and card records get an all-zero array of 460 elements.
    std::vector<std::int32_t> words(kTemplateArraySize, 0);
    if (backup < kPasswordBackup) {
        const auto t = templateWords(ex.reply.block);
        // A fingerprint reply must carry exactly 1836 bytes (459 words of 4 bytes); anything else
        // is a mismatch.
        if (!t)
            return mismatch(QStringLiteral("enrolment record: a template of %1 bytes").arg(ex.reply.block.size()));
        words = *t;
    }
    // The output arguments are written only after every check has passed, so a failed read leaves
    // them unchanged.
    if (!okP || !okW)
        return mismatch(QStringLiteral("enrolment record: \"%1\"").arg(text));
    privilege = p;
    password = w;
    templateArray = std::move(words);
    return true;
}

bool TSB100BPC::SetEnrollData(int machine, int enroll, int eMachine, int backupCode, int privilege,
    std::vector<std::int32_t>& templateArray, int password)
{
    // A replace code is reduced to its backup number only to decide whether a block goes with it.
    // The key still sends backupCode unchanged, e.g. 23 for finger 3.
    const int backup = backupCode >= kReplaceOffset ? backupCode - kReplaceOffset : backupCode;
    const QByteArray block = backup < kPasswordBackup ? templateBlock(templateArray) : QByteArray();
    return ok(send(machine, cmd::kWriteEnrollment,
        recordKey(enroll, eMachine, backupCode) + QStringLiteral(",权限=%1,密码=%2").arg(privilege).arg(password),
        block));
}

bool TSB100BPC::DeleteEnrollData(int machine, int enroll, int eMachine, int backup)
{
    return ok(send(machine, cmd::kDeleteEnrollment, recordKey(enroll, eMachine, backup)));
}

bool TSB100BPC::ReadGeneralLogData(int machine)
{
    m_lastErrorText.clear();
    // true selects the new logs; ReadAllGLogData passes false for all logs.
    if (m_cursor->select(machine, true)) {
        m_lastError = 0;
        return true;
    }
    // A line failure becomes -1. Otherwise the device's code is raised to at least 1, so a refusal
    // without a code is still positive.
    m_lastError = m_channel->lastLineFailed() ? -1 : std::max(1, m_channel->lastErrorCode());
    m_lastErrorText = m_cursor->lastError();
    return false;
}

bool TSB100BPC::ReadAllGLogData(int machine)
{
    m_lastErrorText.clear();
    if (m_cursor->select(machine, false)) {
        m_lastError = 0;
        return true;
    }
    m_lastError = m_channel->lastLineFailed() ? -1 : std::max(1, m_channel->lastErrorCode());
    m_lastErrorText = m_cursor->lastError();
    return false;
}

bool TSB100BPC::nextLog(
    int& eMachine, int& enroll, int& verify, int& inOut, int& year, int& month, int& day, int& hour, int& minute)
{
    core::DeviceLog log;
    switch (m_cursor->next(log)) {
    case LogCursor::Next::Log:
        break;
    // End leaves m_lastError at 0, which is how callers tell the end of the logs from a failure.
    case LogCursor::Next::End:
        m_lastError = 0;
        return false;
    case LogCursor::Next::Failed:
        // A cursor failure that is not on the line is a reply that did not fit, so it gets -6.
        m_lastError = m_channel->lastLineFailed() ? -1 : -6;
        m_lastErrorText = m_cursor->lastError();
        return false;
    }
    // The records carry no machine number: the channel accepts replies from
    // the machine the logs were selected on only, so eMachine stays that.
    enroll = int(log.enrollNumber);
    // verify is always 0, and the seconds of the record are dropped.
    verify = 0;
    inOut = log.inOutMode;
    year = log.time.date().year();
    month = log.time.date().month();
    day = log.time.date().day();
    hour = log.time.time().hour();
    minute = log.time.time().minute();
    m_lastError = 0;
    return true;
}

bool TSB100BPC::GetGeneralLogData(int machine, int& eMachine, int& enroll, int& verify, int& inOut, int& year,
    int& month, int& day, int& hour, int& minute)
{
    // eMachine is set here because nextLog leaves it untouched.
    eMachine = machine;
    return nextLog(eMachine, enroll, verify, inOut, year, month, day, hour, minute);
}

bool TSB100BPC::GetAllGLogData(int machine, int& eMachine, int& enroll, int& verify, int& inOut, int& year, int& month,
    int& day, int& hour, int& minute)
{
    // Same as GetGeneralLogData; which list is read was decided by the earlier call that selected
    // it.
    eMachine = machine;
    return nextLog(eMachine, enroll, verify, inOut, year, month, day, hour, minute);
}

bool TSB100BPC::GetDeviceStatus(int machine, int status, int& value)
{
    const Exchange ex = send(machine, cmd::kStatus, QStringLiteral("状态号=%1").arg(status));
    if (!ok(ex))
        return false;
    bool okV = false;
    // The reply's value must be an integer; a missing or non-numeric value is a mismatch.
    const int v = toInt(valueOf(QString::fromUtf8(ex.reply.text), QStringLiteral("值")), &okV);
    if (!okV)
        return mismatch(QStringLiteral("status: \"%1\"").arg(QString::fromUtf8(ex.reply.text)));
    value = v;
    return true;
}

bool TSB100BPC::SetDeviceInfo(int machine, int info, int value)
{
    return ok(send(machine, cmd::kSetDeviceInfo, QStringLiteral("类别=%1,值=%2").arg(info).arg(value)));
}

bool TSB100BPC::EnableDevice(int machine, int enable)
{
    // Any non-zero enable is sent as 1.
    return ok(send(machine, cmd::kEnableDevice, QStringLiteral("启用=%1").arg(enable ? 1 : 0)));
}

bool TSB100BPC::SetDeviceTime(int machine)
{
    // The host's local time at the moment of sending, to the second.
    return ok(send(
        machine, cmd::kSetTime, QStringLiteral("时间=%1").arg(QDateTime::currentDateTime().toString(kTimeFormat))));
}

bool TSB100BPC::GetDeviceTime(int machine, int& year, int& month, int& day, int& hour, int& minute, int& seventh)
{
    const Exchange ex = send(machine, cmd::kGetTime, QString());
    if (!ok(ex))
        return false;
    const QString text = QString::fromUtf8(ex.reply.text);
    // A missing time key yields an empty string. That gives an invalid QDateTime and so a
    // mismatch.
    const QDateTime t = QDateTime::fromString(valueOf(text, QStringLiteral("时间")).value_or(QString()), kTimeFormat);
    if (!t.isValid())
        return mismatch(QStringLiteral("device time: \"%1\"").arg(text));
    year = t.date().year();
    month = t.date().month();
    day = t.date().day();
    hour = t.time().hour();
    minute = t.time().minute();
    // The seventh argument receives the seconds.
    seventh = t.time().second();
    return true;
}

bool TSB100BPC::PowerOffDevice(int machine)
{
    return ok(send(machine, cmd::kPowerOff, QString()));
}

bool TSB100BPC::ModifyPrivilege(int machine, int enroll, int eMachine, int backup, int privilege)
{
    return ok(send(machine, cmd::kModifyPrivilege,
        recordKey(enroll, eMachine, backup) + QStringLiteral(",权限=%1").arg(privilege)));
}

bool TSB100BPC::fetchListing()
{
    // Asks for up to m_listBatch records starting at m_listPosition, from the machine recorded by
    // ReadAllUserID.
    const Exchange ex = send(
        m_listMachine, cmd::kListEnrollments, QStringLiteral("起始=%1,最多=%2").arg(m_listPosition).arg(m_listBatch));
    if (!ok(ex))
        return false;
    const QString text = QString::fromUtf8(ex.reply.text);
    bool okF = false, okN = false, okR = false;
    const qint64 from = valueOf(text, QStringLiteral("起始")).value_or(QString()).toLongLong(&okF);
    const qint64 n = valueOf(text, QStringLiteral("条数")).value_or(QString()).toLongLong(&okN);
    const qint64 left = valueOf(text, QStringLiteral("剩余")).value_or(QString()).toLongLong(&okR);
    // The block must hold a whole number of 8-byte records. n == 0 with records left is also
    // refused, because the position would not advance and GetAllUserID would ask for the same
    // batch forever.
    const auto records = parseListedRecords(ex.reply.block);
    // A reply for another position, or whose records do not match its count,
    // would lose or double records.
    if (!okF || !okN || !okR || from != m_listPosition || !records || qint64(records->size()) != n || left < 0
        || (n == 0 && left > 0))
        return mismatch(QStringLiteral("enrolment listing: reply does not fit the request (%1)").arg(text));
    // Example: position 0, batch 2048, and a reply from 0 with 2048 records and 100 left. The
    // queue grows by 2048, the next request starts at 2048, and m_listRemaining becomes 100.
    m_listed.insert(m_listed.end(), records->begin(), records->end());
    m_listPosition += n;
    m_listRemaining = left;
    return true;
}

bool TSB100BPC::ReadAllUserID(int machine)
{
    // All listing state is reset, so an earlier listing, finished or not, leaves nothing behind.
    m_listMachine = machine;
    m_listPosition = 0;
    m_listRemaining = 0;
    m_listed.clear();
    m_listingFailed = false;
    m_listing = fetchListing();
    // m_listingFailed records a failed first batch; callers check it after their loop through
    // listingFailed.
    m_listingFailed = !m_listing;
    return m_listing;
}

bool TSB100BPC::GetAllUserID(int machine, int& enroll, int& eMachine, int& backup, int& privilege, int& sixth)
{
    // A call for another machine than the listed one, or with no listing open, returns false
    // without touching m_listingFailed.
    if (!m_listing || machine != m_listMachine)
        return false;
    if (m_listed.empty()) {
        // An empty queue with nothing left is the normal end of the list.
        if (m_listRemaining == 0) {
            m_listing = false;
            return false;
        }
        // A failed batch may be asked for again: the position stays.
        if (!fetchListing() && !fetchListing()) {
            m_listing = false;
            m_listingFailed = true;
            return false;
        }
        // A batch with no records and none left also ends the listing normally.
        if (m_listed.empty()) {
            m_listing = false;
            return false;
        }
    }
    const ListedRecord r = m_listed.front();
    m_listed.pop_front();
    enroll = int(r.enroll);
    eMachine = r.eMachine;
    backup = r.backup;
    privilege = r.privilege;
    // sixth is always 0.
    sixth = 0;
    return true;
}

bool TSB100BPC::ClearKeeperData(int machine)
{
    return ok(send(machine, cmd::kClearData, QString()));
}

bool TSB100BPC::GetLastError(int& code)
{
    // Always returns true. The code is whatever the last method left, 0 after success.
    code = m_lastError;
    return true;
}

bool TSB100BPC::ClearGLog(int machine)
{
    return ok(send(machine, cmd::kClearLogs, QString()));
}

bool TSB100BPC::GetUserName(int, int machine, int enroll, int eMachine, QString& name)
{
    // The first argument is not used.
    const Exchange ex
        = send(machine, cmd::kGetUserName, QStringLiteral("用户ID=%1,机号=%2").arg(enrollText(enroll)).arg(eMachine));
    if (!ok(ex))
        return false;
    // tailValueOf takes everything after the name key, so a name holding commas is read whole.
    const auto value = tailValueOf(QString::fromUtf8(ex.reply.text), QStringLiteral("姓名"));
    if (!value)
        return mismatch(QStringLiteral("user name: \"%1\"").arg(QString::fromUtf8(ex.reply.text)));
    name = *value;
    return true;
}

bool TSB100BPC::SetUserName(int, int machine, int enroll, int eMachine, QString& name)
{
    // The name is placed last, matching GetUserName's reading of it with tailValueOf.
    return ok(send(machine, cmd::kSetUserName,
        QStringLiteral("用户ID=%1,机号=%2,姓名=%3").arg(enrollText(enroll)).arg(eMachine).arg(name)));
}

bool TSB100BPC::GetBellTime(int machine, int& count, QByteArray& area)
{
    const Exchange ex = send(machine, cmd::kGetBells, QString());
    if (!ok(ex))
        return false;
    bool okC = false;
    const int n = toInt(valueOf(QString::fromUtf8(ex.reply.text), QStringLiteral("数量")), &okC);
    // The count must be 0 to 24, and the block exactly 72 bytes: three rows of 24.
    if (!okC || n < 0 || n > kBellSlots || ex.reply.block.size() != kBellAreaSize)
        return mismatch(QStringLiteral("bells: \"%1\" and %2 bytes")
                            .arg(QString::fromUtf8(ex.reply.text))
                            .arg(ex.reply.block.size()));
    count = n;
    area = ex.reply.block;
    return true;
}

bool TSB100BPC::SetBellTime(int machine, int count, QByteArray& area)
{
    // The area is cut or zero-padded to 72 bytes, so the device always gets a full area; count is
    // sent as given.
    QByteArray block = area.left(kBellAreaSize);
    block.resize(kBellAreaSize, '\0');
    return ok(send(machine, cmd::kSetBells, QStringLiteral("数量=%1").arg(count), block));
}

bool TSB100BPC::OpenCommPort(int, int port, int baudRate)
{
    const bool opened = m_channel->openSerial(port, baudRate);
    // The machine number is not used for a serial open. A failure is reported as -4, the same code
    // as a channel that is not open.
    m_lastError = opened ? 0 : -4;
    m_lastErrorText = opened ? QString() : m_channel->lastError();
    return opened;
}

bool TSB100BPC::OpenNetPort(int machine, QString& address, int tcpPort, int password)
{
    const bool opened = m_channel->openNetwork(address, tcpPort, machine, password);
    if (opened) {
        m_lastError = 0;
        m_lastErrorText.clear();
    } else {
        // A refusal by the device keeps a positive code; any other failure is -4.
        m_lastError
            = m_channel->lastStatus() == Exchange::Status::Refused ? std::max(1, m_channel->lastErrorCode()) : -4;
        m_lastErrorText = m_channel->lastError();
    }
    return opened;
}

void TSB100BPC::CloseCommPort()
{
    m_channel->close();
    // The listing is dropped with the link, so GetAllUserID returns false until ReadAllUserID runs
    // again.
    m_listing = false;
    m_listed.clear();
}

} // namespace horalog::devices::m7
