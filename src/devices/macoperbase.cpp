/*
 * Implements the family-independent side of device operations: connecting by connection kind, the
 * collection loop over a family's PrepareLogRead and ReadNextLog, and saving punches. ReadAllLogs
 * and ReadLogsInRange set the date filter and run collect, which calls ReadLogs and then SaveLogs.
 * For new-data collections, collect also records the filter's end date in the directory. ReadLogs
 * calls UnlockDevice on every exit after PrepareLogRead.
 */
#include "macoperbase.h"

#include "logline.h"

#include <exception>

namespace horalog::devices {

namespace {
const QString kCollectLogType = QStringLiteral("数据采集");
}

TMacOperBase::TMacOperBase(const TMacInfo& info, const DeviceContext& context)
    : m_info(info)
    , m_connectionKind(info.ConnectionKind)
    , m_ctx(completeContext(context))
{
}

TMacOperBase::~TMacOperBase() = default;

void TMacOperBase::setFilter(const QDateTime& begin, const QDateTime& end)
{
    m_filterBegin = begin;
    m_filterEnd = end;
}

void TMacOperBase::resetLogLines()
{
    m_logLines.clear();
    // Entry 0 stays empty, so a read that found punches has more than one line.
    m_logLines.append(QString());
}

bool TMacOperBase::appendLogLine(const QDateTime& time, int enrollNumber)
{
    // A record that cannot be formatted is dropped; ReadLogs ignores this answer.
    const QString line = formatLogLine(m_info.MachineNumber, time, enrollNumber);
    if (line.isEmpty())
        return false;
    m_logLines.append(line);
    return true;
}

bool TMacOperBase::appendLogLine(const QDate& day, const QTime& time, int enrollNumber)
{
    const QString line = formatLogLine(m_info.MachineNumber, day, time, enrollNumber);
    if (line.isEmpty())
        return false;
    m_logLines.append(line);
    return true;
}

bool TMacOperBase::inFilter(const QDateTime& time) const
{
    // If either end of the filter is invalid, every record passes; otherwise both bounds are
    // inclusive.
    if (!m_filterBegin.isValid() || !m_filterEnd.isValid())
        return true;
    return time >= m_filterBegin && time <= m_filterEnd;
}

void TMacOperBase::logOperation(const QString& text) const
{
    m_ctx.log->WriteLog(kCollectLogType, text);
}

bool TMacOperBase::SaveLogs()
{
    // The lines go to the data log before the store is tried, so they are kept there even when
    // saving fails.
    m_ctx.log->WriteDataLog(kCollectLogType, m_logLines.join(QLatin1Char('\n')));
    if (!m_ctx.punches->SavePunchRecords(m_logLines)) {
        logOperation(QStringLiteral("%1号考勤机: %2 条考勤记录未能保存").arg(m_info.MachineNumber).arg(punchCount()));
        return false;
    }
    return true;
}

bool TMacOperBase::BeginTransfer()
{
    return LockDevice();
}

bool TMacOperBase::ReadLogs()
{
    resetLogLines();
    m_lastReadComplete = true;
    const bool prepared = PrepareLogRead();
    // An M7 in file-import mode counts as success whatever PrepareLogRead answered, and the read
    // loop never runs.
    if (m_info.Model == QLatin1String("M7") && m_fileImport) {
        UnlockDevice();
        return true;
    }
    if (!prepared) {
        m_ctx.progress->information(QStringLiteral("设备无数据!"));
        UnlockDevice();
        return false;
    }
    // An unknown count gives the progress bar a total of 30000.
    if (m_expectedCount == 0)
        m_expectedCount = 30000;
    m_ctx.progress->begin(QStringLiteral("正在读取考勤数据..."), m_expectedCount);
    int failures = 0;
    for (;;) {
        if (m_ctx.progress->cancelled()) {
            m_lastReadComplete = false;
            break;
        }
        int enroll = 0;
        QDateTime time;
        bool got = false;
        try {
            got = ReadNextLog(enroll, time);
        } catch (const std::exception&) {
            // A log that cannot be fetched is skipped; a line that keeps
            // failing ends the collection below.
            if (++failures >= m_maxConsecutiveFailures) {
                m_lastReadComplete = false;
                logOperation(
                    QStringLiteral("%1号考勤机: 连续 %2 次读取失败, 采集中止").arg(m_info.MachineNumber).arg(failures));
                break;
            }
            // Stepping here keeps the bar moving across skipped logs.
            m_ctx.progress->step();
            continue;
        }
        if (!got) {
            // At the end of the logs, the bar is filled by stepping the full expected count.
            m_ctx.progress->step(m_expectedCount);
            break;
        }
        // Only consecutive failures count: fail, fail, ok, fail leaves the tally at 1.
        failures = 0;
        if (inFilter(time))
            appendLogLine(time, enroll);
        m_ctx.progress->step();
    }
    m_ctx.progress->end();
    UnlockDevice();
    if (!m_lastReadComplete)
        return false;
    // A complete read with no punch leaves only the placeholder, so it answers false.
    return m_logLines.size() > 1;
}

bool TMacOperBase::IsConnected()
{
    return true;
}

bool TMacOperBase::Connect()
{
    m_ctx.progress->busy(QStringLiteral("正在连接%1号考勤机,请稍候").arg(m_info.MachineNumber));
    // m_connectionKind is copied from the info at construction, so the root entry (0) and unknown
    // kinds open nothing.
    switch (m_connectionKind) {
    case kSerialLine:
        return OpenSerial();
    case kNetwork:
        return OpenNetwork();
    case kUsb:
        return OpenUsb();
    default:
        return false;
    }
}

int TMacOperBase::collect()
{
    if (!ReadLogs()) {
        // A complete read that found nothing still brings "new" up to date.
        if (m_newData && m_lastReadComplete && m_filterEnd.isValid() && m_logLines.size() <= 1)
            m_ctx.directory->setLastCollectionEnd(m_info.MachineNumber, m_filterEnd.date());
        return 0;
    }
    if (!SaveLogs())
        return 0;
    if (m_newData && m_filterEnd.isValid())
        m_ctx.directory->setLastCollectionEnd(m_info.MachineNumber, m_filterEnd.date());
    // The count includes the placeholder, so three stored punches return 4.
    return int(m_logLines.size());
}

int TMacOperBase::ReadAllLogs()
{
    // Invalid bounds let inFilter pass every record and stop collect from updating the collection
    // date.
    m_filterBegin = QDateTime();
    m_filterEnd = QDateTime();
    return collect();
}

int TMacOperBase::ReadLogsInRange(const QDateTime& begin, const QDateTime& end)
{
    m_filterBegin = begin;
    m_filterEnd = end;
    return collect();
}

// Families without door or server support inherit these no-ops, which answer 0 and leave the
// out-parameters unchanged.
int TMacOperBase::SetServerAddress(const QString&, int)
{
    return 0;
}
int TMacOperBase::GetDoorTimeZones(int, QByteArray&)
{
    return 0;
}
void TMacOperBase::SetDoorTimeZones(int, const QByteArray&)
{
}
int TMacOperBase::GetDoorState(int&)
{
    return 0;
}
void TMacOperBase::SetDoorState(int)
{
}
void TMacOperBase::GetUserDoorAccess(int, int&, QByteArray&)
{
}
void TMacOperBase::SetUserDoorAccess(int, int, const QByteArray&)
{
}
void TMacOperBase::GetDoorGroup(int, QByteArray&)
{
}
void TMacOperBase::SetDoorGroup(int, const QByteArray&)
{
}

} // namespace horalog::devices
