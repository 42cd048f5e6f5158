/*
 * Carries out the M6 family's operations by sending numbered commands over TFPLibEx and picking
 * values out of its key=value reply texts. Every command goes through send, which refills the one
 * shared command record. ListUsers fills the user and manager lists that ReadLogs, ClearManagers,
 * ReadEnrollments and ReadUsers then walk one user at a time. These loops use lineFailed to tell a
 * lost line from a refusal, and they stop after a run of consecutive line failures. A collection
 * or enrolment read that had any line failure keeps nothing.
 */
#include "tmacoperfp.h"

#include "devices/logline.h"
#include "devices/macoperfactory.h"

namespace horalog::devices::m6 {

namespace {

constexpr int kCmdTest = 0;
constexpr int kCmdStatus = 1;
constexpr int kCmdSetDate = 2;
constexpr int kCmdSetTime = 3;
constexpr int kCmdReadUser = 6;
constexpr int kCmdReadLogs = 8;
constexpr int kCmdDeleteUser = 10;
constexpr int kCmdInitialize = 12;
constexpr int kCmdClearLogs = 13;
constexpr int kCmdWriteName = 14;
constexpr int kCmdClearManager = 17;
constexpr int kCmdWriteEnrollment = 20;
constexpr int kCmdListUsers = 21;

constexpr std::uint32_t kManagerBit = 0x80000000u;

QString enroll8(qint64 n)
{
    return enrollText(n);
}

// The first enrolment row of the user whose template this family can use:
// one read by an M6 device, or of unknown origin. Another family's template
// has another form and never goes to an M6 device.
std::optional<FingerRow> firstOwnRowOf(IFingerStore& fingers, int enrollNumber)
{
    for (const FingerRow& r : fingers.rowsOf(enrollNumber))
        if (r.Family.isEmpty() || r.Family == QLatin1String("M6"))
            return r;
    return std::nullopt;
}

} // namespace

// For example, with text "A=1,B=2", key "B" gives "2" and key "A" gives "1". With a rest of
// "X,Y=3,Z", the first comma comes before the '=', so the value is "3,Z".
QStringView replyValueView(QStringView key, QStringView text)
{
    const qsizetype at = text.indexOf(key);
    const QStringView rest = at >= 0 ? text.mid(at) : text;
    const qsizetype eq = rest.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma > eq)
        return rest.mid(eq + 1, comma - eq - 1);
    return rest.mid(eq + 1);
}

QString replyValue(const QString& key, const QString& text)
{
    return replyValueView(key, text).toString();
}

QString nameField(const QString& name)
{
    return name.leftJustified(8, QLatin1Char(' '), true);
}

TMacOperFP::TMacOperFP(const TMacInfo& info, const DeviceContext& context)
    : TMacOperBase(info, context)
    , m_lib(std::make_unique<TFPLibEx>(info.ConnectionKind))
{
}

TMacOperFP::~TMacOperFP()
{
    m_lib->Close();
}

// Data travels as UTF-8, and the machine number always comes from the device info.
bool TMacOperFP::send(int command, const QString& data)
{
    m_cmd.Command = command;
    m_cmd.MachineNumber = m_info.MachineNumber;
    m_cmd.Data = data.toUtf8();
    return m_lib->SendCommand(m_cmd);
}

// This reads the library's status from the last command sent. Only Ok and Refused count as an
// answered line.
bool TMacOperFP::lineFailed() const
{
    const auto s = m_lib->lib().lastStatus();
    return s != Exchange::Status::Ok && s != Exchange::Status::Refused;
}

// Command 0 serves as the reachability check, and unlocking needs no command.
bool TMacOperFP::LockDevice()
{
    return send(kCmdTest, QString());
}
bool TMacOperFP::UnlockDevice()
{
    return true;
}
bool TMacOperFP::OpenSerial()
{
    return m_lib->OpenSerial(m_info.Port, m_info.BaudRate);
}
bool TMacOperFP::OpenNetwork()
{
    return false;
}
bool TMacOperFP::OpenUsb()
{
    return m_lib->OpenUsb();
}
void TMacOperFP::Disconnect()
{
    m_lib->Close();
}
// Logs are read per user and day in ReadLogs, so one-at-a-time reading is not offered.
bool TMacOperFP::ReadNextLog(int&, QDateTime&)
{
    return false;
}

bool TMacOperFP::ListUsers()
{
    // Both lists are cleared first, so a failed command leaves them empty.
    m_userList.clear();
    m_managerList.clear();
    m_cmd.Command = kCmdListUsers;
    m_cmd.MachineNumber = m_info.MachineNumber;
    m_cmd.Data.clear();
    if (!m_lib->SendListCommand(m_cmd))
        return false;
    const QString reply = m_lib->listReplyText();
    const qsizetype lf = reply.indexOf(QLatin1Char('\n'));
    const QString first = lf >= 0 ? reply.left(lf) : reply;
    const qsizetype eq = first.indexOf(QLatin1Char('='));
    // The announced count comes from the first line, between its '=' and the next comma. A
    // missing, unreadable or negative value counts as 0, so no users are listed.
    qint64 announced = 0;
    if (eq >= 0) {
        bool ok = false;
        announced = first.mid(eq + 1).section(QLatin1Char(','), 0, 0).trimmed().toLongLong(&ok);
        if (!ok || announced < 0)
            announced = 0;
    }
    // The user array holds 750 entries, and the block may carry fewer words
    // than announced: read what is there and say what was left out.
    const int held = m_lib->userArrayFilled();
    // For example, if 800 users are announced and 750 words are held, 750 are read and the log
    // reports 50 left out.
    const int count = int(std::min<qint64>(announced, held));
    if (announced > held)
        logOperation(QStringLiteral("%1号考勤机: 用户列表宣布 %2 个用户, 只收到 %3 个; 其余 %4 个未读取")
                         .arg(m_info.MachineNumber)
                         .arg(announced)
                         .arg(held)
                         .arg(announced - held));
    const auto& users = m_lib->userArray();
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = users[i];
        // A word above the manager bit marks a manager whose enrolment is the word minus the bit.
        // For example, 0x80000005 adds enrolment 5 to both lists.
        if (v > kManagerBit) {
            const QString e = enroll8(v - kManagerBit);
            m_userList.append(e);
            m_managerList.append(e);
        } else {
            m_userList.append(enroll8(v));
        }
    }
    return true;
}

// A failed listing only marks the read as incomplete and logs the error. The method still answers
// true, and the user list stays empty.
bool TMacOperFP::PrepareLogRead()
{
    const bool listed = ListUsers();
    if (!listed) {
        m_lastReadComplete = false;
        logOperation(QStringLiteral("%1号考勤机: 读取用户列表失败 (%2)")
                         .arg(m_info.MachineNumber)
                         .arg(m_lib->lib().lastError()));
    }
    if (m_newData) {
        const QDate today = QDate::currentDate();
        const auto end = m_ctx.directory->lastCollectionEnd(m_info.MachineNumber);
        // The range runs from the day of the last collection end, or today when there is none, up
        // to today, with both ends at midnight.
        m_filterBegin = QDateTime(end.value_or(today), QTime(0, 0));
        m_filterEnd = QDateTime(today, QTime(0, 0));
    }
    return true;
}

void TMacOperFP::readUserDay(const QString& enroll, const QDate& day)
{
    // "YYMMDD" built by hand: one of these per user and day.
    QString data = enroll;
    // The data is the enrolment, a comma, then year mod 100, month and day, each as two digits, so
    // 5 becomes "05".
    data.reserve(enroll.size() + 7);
    data += QLatin1Char(',');
    for (int v : {day.year() % 100, day.month(), day.day()}) {
        data += QChar(u'0' + char16_t(v / 10));
        data += QChar(u'0' + char16_t(v % 10));
    }
    if (!send(kCmdReadLogs, data))
        return;
    const QString reply = m_lib->replyText();
    const int enrollNumber = enroll.toInt();
    const QString key = QStringLiteral("时间");
    const QStringView all(reply);
    // Parsing starts after the first newline, so the reply's first line is never taken as a punch.
    qsizetype lf = all.indexOf(QLatin1Char('\n'));
    while (lf >= 0) {
        const qsizetype next = all.indexOf(QLatin1Char('\n'), lf + 1);
        const QStringView part = all.mid(lf + 1, next < 0 ? -1 : next - lf - 1);
        lf = next;
        // The last five characters of the time value should be "HH:MM". For example, "08:30" gives
        // hour 8 and minute 30. The middle character is not checked.
        const QStringView hhmm = replyValueView(key, part).right(5);
        bool okH = false, okM = false;
        const int hour = hhmm.left(2).toInt(&okH);
        const int minute = hhmm.right(2).toInt(&okM);
        const QTime t(hour, minute);
        // A punch line that does not carry a time is not a punch.
        if (hhmm.size() != 5 || !okH || !okM || !t.isValid())
            continue;
        appendLogLine(day, t, enrollNumber);
    }
}

// BeginTransfer must succeed before anything is read. PrepareLogRead then sets the user list and
// the date range, and every user is read for every day in that range.
bool TMacOperFP::ReadLogs()
{
    resetLogLines();
    m_lastReadComplete = true;
    if (!BeginTransfer()) {
        m_lastReadComplete = false;
        logOperation(
            QStringLiteral("%1号考勤机: 设备无应答 (%2)").arg(m_info.MachineNumber).arg(m_lib->lib().lastError()));
        m_ctx.progress->end();
        UnlockDevice();
        return false;
    }
    // Its result is not used, because a failed listing has already marked the read incomplete and
    // leaves no users to read.
    PrepareLogRead();

    const QDate first = m_filterBegin.date();
    const QDate last = m_filterEnd.date();
    // Without a date range (or with one that ends before it begins) there is
    // no day to read.
    const qint64 days = (first.isValid() && last.isValid() && first <= last) ? first.daysTo(last) + 1 : 0;
    m_ctx.progress->begin(
        QStringLiteral("正在读取考勤数据..."), int(std::min<qint64>(qint64(m_userList.size()) * days, INT_MAX)));
    int consecutive = 0;
    int failedReads = 0;
    bool aborted = false;
    for (const QString& enroll : std::as_const(m_userList)) {
        if (aborted || days == 0)
            break;
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            // Cancellation is checked before each read, so a cancelled collection reads no further
            // days.
            if (m_ctx.progress->cancelled()) {
                aborted = true;
                logOperation(QStringLiteral("%1号考勤机: 采集已取消").arg(m_info.MachineNumber));
                break;
            }
            readUserDay(enroll, day);
            m_ctx.progress->step();
            // A refusal resets the run of failures. Only line failures in a row, up to
            // m_maxConsecutiveFailures, abort the collection.
            if (lineFailed()) {
                ++failedReads;
                if (++consecutive >= m_maxConsecutiveFailures) {
                    aborted = true;
                    logOperation(QStringLiteral("%1号考勤机: 连续 %2 次读取失败 (%3), 采集中止")
                                     .arg(m_info.MachineNumber)
                                     .arg(consecutive)
                                     .arg(m_lib->lib().lastError()));
                    break;
                }
            } else {
                consecutive = 0;
            }
        }
    }
    // A single failed read is enough to make the collection incomplete, even if the reads after it
    // succeeded.
    if (failedReads > 0 || aborted)
        m_lastReadComplete = false;
    if (!m_lastReadComplete) {
        logOperation(QStringLiteral("%1号考勤机: 采集未完成 (%2 次读取失败), 已读到的 %3 条记录未保存")
                         .arg(m_info.MachineNumber)
                         .arg(failedReads)
                         .arg(punchCount()));
        // A collection with holes would be taken for a whole one; keep none of it.
        resetLogLines();
    }
    m_ctx.progress->end();
    UnlockDevice();
    return m_lastReadComplete && m_logLines.size() > 1;
}

// The reply gives the date as YYMMDD and the time as HHMM, and the year is taken as 2000 plus two
// digits. Only a failed send gives an invalid QDateTime. Any unreadable field or invalid date
// falls back to the host's current time.
QDateTime TMacOperFP::GetDeviceTime()
{
    if (!send(kCmdStatus, QString()))
        return {};
    const QString reply = m_lib->replyText();
    const QString date = replyValue(QStringLiteral("日期"), reply);
    const QString time = replyValue(QStringLiteral("时间"), reply);
    bool ok[5] = {};
    const int year = 2000 + date.mid(0, 2).toInt(&ok[0]);
    const int month = date.mid(2, 2).toInt(&ok[1]);
    const int day = date.mid(4, 2).toInt(&ok[2]);
    const int hour = time.mid(0, 2).toInt(&ok[3]);
    const int minute = time.mid(2, 2).toInt(&ok[4]);
    const QDateTime result(QDate(year, month, day), QTime(hour, minute, 0));
    if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) || !result.isValid())
        return QDateTime::currentDateTime();
    return result;
}

bool TMacOperFP::SyncDeviceTime()
{
    // The date is sent before the time, and the time is not sent when the date fails. Each part
    // reads the host clock separately.
    if (!send(kCmdSetDate, QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd"))))
        return false;
    return send(kCmdSetTime, QDateTime::currentDateTime().toString(QStringLiteral("HHmmss")));
}

bool TMacOperFP::GetDeviceStatus(QStringList& lines)
{
    if (!send(kCmdStatus, QString()))
        return false;
    const QString reply = m_lib->replyText();
    // The three lines hold the manager count, the enrolled total and the log count under keys 1, 2
    // and 6. A key missing from the reply still yields a line, so a successful send always answers
    // true.
    lines.append(QStringLiteral("1=") + replyValue(QStringLiteral("实际注册管理员人数"), reply));
    lines.append(QStringLiteral("2=") + replyValue(QStringLiteral("实际注册总人数"), reply));
    lines.append(QStringLiteral("6=") + replyValue(QStringLiteral("考勤记录件数"), reply));
    return !lines.isEmpty();
}

bool TMacOperFP::WriteUserName(int enrollNumber, const QString& name)
{
    return send(kCmdWriteName, enroll8(enrollNumber) + QLatin1Char(',') + nameField(name));
}

bool TMacOperFP::DeleteUser(int enrollNumber)
{
    // Command 10 is sent twice, and only the second result is returned.
    send(kCmdDeleteUser, enroll8(enrollNumber));
    return send(kCmdDeleteUser, enroll8(enrollNumber));
}

bool TMacOperFP::ClearManagers()
{
    if (!ListUsers()) {
        // Nothing was touched; saying "done" would be wrong.
        logOperation(QStringLiteral("%1号考勤机: 读取用户列表失败, 未取消任何管理员").arg(m_info.MachineNumber));
        return false;
    }
    int consecutive = 0;
    for (const QString& e : std::as_const(m_managerList)) {
        // A refused command counts as handled and resets the run. Only consecutive line failures
        // end the loop.
        if (send(kCmdClearManager, e) || !lineFailed()) {
            consecutive = 0;
            continue;
        }
        if (++consecutive >= m_maxConsecutiveFailures) {
            logOperation(QStringLiteral("%1号考勤机: 连续 %2 次取消管理员失败 (%3), 取消管理员失败")
                             .arg(m_info.MachineNumber)
                             .arg(consecutive)
                             .arg(m_lib->lib().lastError()));
            return false;
        }
    }
    return true;
}

bool TMacOperFP::InitializeDevice()
{
    return send(kCmdInitialize, QString());
}
bool TMacOperFP::ClearLogs()
{
    return send(kCmdClearLogs, QString());
}

// Templates are collected first and stored together only when no read lost the line. The answer is
// the result of the last user's read, so an empty user list or a refused last user gives false.
bool TMacOperFP::ReadEnrollments()
{
    if (!ListUsers()) {
        logOperation(QStringLiteral("%1号考勤机: 读取用户列表失败, 未读取指纹").arg(m_info.MachineNumber));
        return false;
    }
    m_ctx.progress->begin(QStringLiteral("读取考勤机指纹"), int(m_userList.size()));
    QList<FingerRow> rows;
    bool lastOk = false;
    int failedReads = 0;
    int consecutive = 0;
    for (const QString& e : std::as_const(m_userList)) {
        // The block is cleared before each read, so a shorter template is padded with zeros and
        // never carries bytes from the previous user.
        m_lib->blockArea().fill('\0');
        lastOk = send(kCmdReadUser, e);
        if (lastOk) {
            FingerRow row;
            row.EnrollNumber = e.toInt();
            row.EMachineNumber = m_info.MachineNumber;
            row.FPdata = m_lib->blockArea();
            rows.append(row);
            consecutive = 0;
        } else if (lineFailed()) {
            ++failedReads;
            if (++consecutive >= m_maxConsecutiveFailures) {
                m_ctx.progress->step();
                break;
            }
        }
        m_ctx.progress->step();
    }
    m_ctx.progress->end();
    if (failedReads > 0) {
        logOperation(QStringLiteral("%1号考勤机: 读取指纹未完成 (%2 次读取失败), 未保存任何指纹")
                         .arg(m_info.MachineNumber)
                         .arg(failedReads));
        return false;
    }
    // Stored rows replace those with the same enrolment and machine number.
    if (!rows.isEmpty() && !m_ctx.fingers->storeRows(rows, IFingerStore::Match::EnrollAndMachine)) {
        logOperation(QStringLiteral("%1号考勤机: 指纹未能保存").arg(m_info.MachineNumber));
        return false;
    }
    return lastOk;
}

// Two passes run over the upload list. The first writes each user's own-family template, and the
// second writes the names known to the directory. The answer is the last template write's result,
// so it is false when no listed user had a usable template.
bool TMacOperFP::WriteEnrollments()
{
    m_ctx.progress->begin(QStringLiteral("写指纹到考勤机"), int(m_uploadList.size()));
    bool lastOk = false;
    int consecutive = 0;
    bool aborted = false;
    for (const QString& entry : std::as_const(m_uploadList)) {
        const int n = entry.toInt();
        if (const auto row = firstOwnRowOf(*m_ctx.fingers, n)) {
            QByteArray& block = m_lib->blockArea();
            block.fill('\0');
            // Templates longer than the block are cut to its size, and shorter ones leave the rest
            // zero.
            const qsizetype len = std::min<qsizetype>(row->FPdata.size(), block.size());
            std::copy(row->FPdata.cbegin(), row->FPdata.cbegin() + len, block.begin());
            lastOk = send(kCmdWriteEnrollment, enroll8(n));
            if (!lastOk && lineFailed()) {
                if (++consecutive >= m_maxConsecutiveFailures) {
                    aborted = true;
                    break;
                }
            } else {
                consecutive = 0;
            }
        }
        m_ctx.progress->step();
    }
    if (aborted) {
        logOperation(
            QStringLiteral("%1号考勤机: 连续 %2 次写指纹失败, 写入中止").arg(m_info.MachineNumber).arg(consecutive));
        m_ctx.progress->end();
        return false;
    }
    // The progress bar restarts for the name pass.
    m_ctx.progress->begin(QStringLiteral("写指纹到考勤机"), int(m_uploadList.size()));
    consecutive = 0;
    for (const QString& entry : std::as_const(m_uploadList)) {
        const int n = entry.toInt();
        if (const auto name = m_ctx.directory->employeeName(enroll8(n))) {
            if (WriteUserName(n, *name) || !lineFailed()) {
                consecutive = 0;
            } else if (++consecutive >= m_maxConsecutiveFailures) {
                logOperation(QStringLiteral("%1号考勤机: 连续 %2 次写姓名失败 (%3), 写入中止")
                                 .arg(m_info.MachineNumber)
                                 .arg(consecutive)
                                 .arg(m_lib->lib().lastError()));
                m_ctx.progress->end();
                return false;
            }
        }
        m_ctx.progress->step();
    }
    m_ctx.progress->end();
    return lastOk;
}

void TMacOperFP::ReadUsers(QStringList& lines)
{
    lines.clear();
    // A failed listing leaves the user list empty, so the loop below reads nothing.
    m_lastReadComplete = ListUsers();
    if (!m_lastReadComplete)
        logOperation(QStringLiteral("%1号考勤机: 读取用户列表失败 (%2)")
                         .arg(m_info.MachineNumber)
                         .arg(m_lib->lib().lastError()));
    m_ctx.progress->begin(QStringLiteral("读取考勤机指纹"), int(m_userList.size()));
    const QString nameKey = QStringLiteral("姓名");
    const QString hasNameKey = QStringLiteral("是否有姓名");
    // A dead line must not cost every user its full round of attempts.
    int consecutive = 0;
    int failedReads = 0;
    for (const QString& e : std::as_const(m_userList)) {
        const bool got = send(kCmdReadUser, e);
        if (!got && lineFailed()) {
            ++failedReads;
            if (++consecutive >= m_maxConsecutiveFailures) {
                logOperation(QStringLiteral("%1号考勤机: 连续 %2 次读取失败 (%3), 读取中止")
                                 .arg(m_info.MachineNumber)
                                 .arg(consecutive)
                                 .arg(m_lib->lib().lastError()));
                m_ctx.progress->step();
                break;
            }
        } else {
            consecutive = 0;
        }
        if (got) {
            const QString reply = m_lib->replyText();
            const QString number = replyValue(QStringLiteral("用户ID"), reply);
            QString name;
            if (replyValue(hasNameKey, reply) != QLatin1String("0")) {
                // "姓名" also occurs inside "是否有姓名": look after that key
                // first, then before it.
                const qsizetype at = reply.indexOf(hasNameKey);
                const QString after = at >= 0 ? reply.mid(at) : reply;
                const qsizetype comma = after.indexOf(QLatin1Char(','));
                name = comma >= 0 ? replyValue(nameKey, after.mid(comma + 1)) : QString();
                if (name.isEmpty() && at >= 0)
                    name = replyValue(nameKey, reply.left(at));
            }
            // For example, machine 3, user "12" and name "ABC" give the line "3,12,0,0,ABC".
            lines.append(QStringLiteral("%1,%2,0,0,%3").arg(m_info.MachineNumber).arg(number, name));
        }
        m_ctx.progress->step();
    }
    m_ctx.progress->end();
    if (failedReads > 0) {
        m_lastReadComplete = false;
        logOperation(QStringLiteral("%1号考勤机: 读取用户未完成 (%2 次读取失败), 只读到 %3 个用户")
                         .arg(m_info.MachineNumber)
                         .arg(failedReads)
                         .arg(lines.size()));
    }
}

// The operations from here down are not offered for this family and answer false or empty.
bool TMacOperFP::ChangeMachineNumber(int)
{
    return false;
}
bool TMacOperFP::PowerOffDevice()
{
    return false;
}
bool TMacOperFP::WriteCard(int, int)
{
    return false;
}
bool TMacOperFP::ImportEnrollments()
{
    return false;
}
bool TMacOperFP::GetBellTimes(int&, QStringList&)
{
    return false;
}
bool TMacOperFP::SetBellTimes(int, const QStringList&)
{
    return false;
}
QString TMacOperFP::ResolveHostName(const QString&)
{
    return {};
}

void RegisterFamily()
{
    // Each lookup of "M6" builds a new TMacOperFP for the given device info and context.
    MacOperFactory::registerModel(QStringLiteral("M6"),
        [](const TMacInfo& info, const DeviceContext& ctx) { return std::make_shared<TMacOperFP>(info, ctx); });
}

} // namespace horalog::devices::m6
