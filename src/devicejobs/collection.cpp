/*
 * Runs punch collection. collectPunches configures a device's operation object from the request,
 * chooses the read call by mode, and turns the returned count and completeness flag into a
 * CollectResult. The two file importers read records from disk, filter them, and hand the list to
 * a DbPunchSink. Every path snapshots the sink's stored and duplicate counters before and after,
 * so results report only this call's share. ServiceRouter serves as every device service interface
 * and forwards each call to the context installed by a Route guard, filling gaps from a fallback,
 * while buffering WriteLog texts under a mutex.
 */
#include "devicejobs/collection.h"

#include "devices/m7/tmacopersb100.h"

#include <QDateTime>
#include <QFile>

namespace horalog::devicejobs {

namespace {

// The punch time of a record: positions 4-17, "yyyymmddhhmmss".
QDate recordDay(const QString& record)
{
    // mid(3, 8) takes the eight characters from zero-based index 3 as yyyyMMdd, and text that is
    // not a date gives an invalid QDate.
    return QDate::fromString(record.mid(3, 8), QStringLiteral("yyyyMMdd"));
}

struct SinkCounts {
    int stored = 0;
    int duplicates = 0;
};
// A null sink yields zero counts, so the before/after differences stay 0.
SinkCounts counts(const DbPunchSink* sink)
{
    return sink ? SinkCounts{sink->stored(), sink->duplicates()} : SinkCounts{};
}

} // namespace

CollectResult collectPunches(devices::TMacOperBase& oper, const CollectRequest& request, DbPunchSink* sink)
{
    CollectResult r;
    const QDate today = request.today.isValid() ? request.today : QDate::currentDate();
    const SinkCounts before = counts(sink);
    // The operation object is configured before any read call, and new-data mode is switched off
    // for the other two modes.
    oper.setFileImport(request.fileImport);
    oper.setImportFile(request.importFile);
    oper.setNewData(request.mode == CollectMode::NewData);
    // The end of a day is its last second: punches with seconds at 23:59
    // belong to it too.
    const QTime endOfDay(23, 59, 59);
    int count = 0;
    switch (request.mode) {
    case CollectMode::Range:
        // Both days count whole, from 00:00 on the first day through 23:59:59 on the last.
        count = oper.ReadLogsInRange(QDateTime(request.from, QTime(0, 0)), QDateTime(request.to, endOfDay));
        break;
    case CollectMode::AllData:
        // An M6 device is read user by user and day by day: without days
        // there is nothing to read, so "all" is the days it keeps.
        if (oper.info().Model == QLatin1String("M6") && !request.fileImport)
            count = oper.ReadLogsInRange(
                QDateTime(today.addDays(-kAllDataDays), QTime(0, 0)), QDateTime(today, endOfDay));
        else
            count = oper.ReadAllLogs();
        break;
    case CollectMode::NewData:
        count = oper.ReadAllLogs();
        break;
    }
    // The count includes the list's leading placeholder, so 5 gives 4 punches read, and 0 or 1
    // gives none.
    r.read = count > 1 ? count - 1 : 0;
    r.complete = oper.lastReadComplete();
    // Read whole, but the punch store did not take them.
    r.saved = !(r.complete && count == 0 && oper.punchCount() > 0);
    const SinkCounts after = counts(sink);
    r.stored = after.stored - before.stored;
    r.duplicates = after.duplicates - before.duplicates;
    // The clock is left alone after a cancel, and syncTried tells the caller whether it was
    // attempted.
    if (request.syncTime && !oper.context().progress->cancelled()) {
        r.syncTried = true;
        r.synced = oper.SyncDeviceTime();
    }
    return r;
}

FileImportResult importExportFile(const QString& path, const QDate& from, const QDate& to, DbPunchSink& sink,
    devices::IOperationLog& log, const QString& logType)
{
    FileImportResult r;
    // On failure the reader fills r.error, and opened stays false.
    const auto contents = devices::m7::readExportFile(path, &r.error);
    if (!contents)
        return r;
    r.opened = true;
    r.rejected = contents->skipped;
    r.lines = int(contents->records.size()) + contents->skipped;
    // The empty first entry follows the device lists' placeholder convention. It is why read is
    // the size minus one, and DbPunchSink drops it as a blank entry.
    QStringList list{QString()}; // the placeholder before the first punch
    for (const QString& record : contents->records) {
        const QDate day = recordDay(record);
        // An invalid bound leaves that side open, and records dropped here still count in lines.
        if ((from.isValid() && day < from) || (to.isValid() && day > to)) {
            ++r.outside;
            continue;
        }
        list.append(record);
    }
    r.read = int(list.size()) - 1;
    // The data log receives the filtered list, placeholder included, even when nothing fell inside
    // the days.
    log.WriteDataLog(logType, list.join(QLatin1Char('\n')));
    // The sink is called only when some punch remains, and otherwise saved keeps its default of
    // true.
    if (r.read > 0) {
        const SinkCounts before = counts(&sink);
        r.saved = sink.SavePunchRecords(list);
        const SinkCounts after = counts(&sink);
        r.stored = after.stored - before.stored;
        r.duplicates = after.duplicates - before.duplicates;
    }
    return r;
}

TextImportResult importPunchTextFile(const QString& path, DbPunchSink& sink)
{
    TextImportResult r;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        r.error
            = path.isEmpty() ? QStringLiteral("no file given") : QStringLiteral("%1: %2").arg(path, file.errorString());
        return r;
    }
    r.opened = true;
    QStringList lines;
    while (!file.atEnd()) {
        // readLine keeps the line ending, so CR and LF are stripped to handle CRLF files. Blank
        // lines are dropped, but kept lines are not trimmed.
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    r.lines = int(lines.size());
    if (r.lines > 0) {
        const SinkCounts before = counts(&sink);
        r.saved = sink.SavePunchRecords(lines);
        const SinkCounts after = counts(&sink);
        r.stored = after.stored - before.stored;
        r.duplicates = after.duplicates - before.duplicates;
    }
    return r;
}

// ---- ServiceRouter

devices::DeviceContext ServiceRouter::context()
{
    // The router stands in for all five services, so objects made with this context always reach
    // whatever target is current.
    return {this, this, this, this, this};
}

void ServiceRouter::setFallback(const devices::DeviceContext& context)
{
    m_fallback = devices::completeContext(context);
}

devices::DeviceContext ServiceRouter::target() const
{
    // Each member missing from the installed target is taken from the fallback, so a route may
    // supply only some services.
    devices::DeviceContext c = m_target;
    if (!c.log)
        c.log = m_fallback.log;
    if (!c.punches)
        c.punches = m_fallback.punches;
    if (!c.fingers)
        c.fingers = m_fallback.fingers;
    if (!c.directory)
        c.directory = m_fallback.directory;
    if (!c.progress)
        c.progress = m_fallback.progress;
    return devices::completeContext(c);
}

ServiceRouter::Route::Route(ServiceRouter& router, const devices::DeviceContext& target)
    : m_router(router)
    , m_previous(router.m_target)
{
    m_router.m_target = target;
}

ServiceRouter::Route::~Route()
{
    m_router.m_target = m_previous;
}

QStringList ServiceRouter::takeLogLines()
{
    std::lock_guard<std::mutex> lock(m_linesLock);
    QStringList out;
    // Swapping under the lock empties the buffer, so each line is returned once.
    out.swap(m_lines);
    return out;
}

void ServiceRouter::WriteLog(const QString& type, const QString& text)
{
    {
        // The lock covers only the append and is released before forwarding. Only WriteLog texts
        // are buffered, not WriteDataLog ones.
        std::lock_guard<std::mutex> lock(m_linesLock);
        m_lines.append(text);
    }
    target().log->WriteLog(type, text);
}
void ServiceRouter::WriteDataLog(const QString& type, const QString& text)
{
    target().log->WriteDataLog(type, text);
}
// Each forwarder resolves target() on every call, so a route that starts or ends between calls
// changes where the next call goes.
bool ServiceRouter::SavePunchRecords(const QStringList& records)
{
    return target().punches->SavePunchRecords(records);
}
bool ServiceRouter::storeRows(const QList<devices::FingerRow>& rows, Match match)
{
    return target().fingers->storeRows(rows, match);
}
std::optional<devices::FingerRow> ServiceRouter::firstRowOf(int enrollNumber)
{
    return target().fingers->firstRowOf(enrollNumber);
}
QList<devices::FingerRow> ServiceRouter::rowsOf(int enrollNumber)
{
    return target().fingers->rowsOf(enrollNumber);
}
std::optional<QDate> ServiceRouter::lastCollectionEnd(int machineNumber)
{
    return target().directory->lastCollectionEnd(machineNumber);
}
bool ServiceRouter::setLastCollectionEnd(int machineNumber, const QDate& day)
{
    return target().directory->setLastCollectionEnd(machineNumber, day);
}
std::optional<QString> ServiceRouter::employeeName(const QString& enrollText)
{
    return target().directory->employeeName(enrollText);
}
void ServiceRouter::begin(const QString& title, int maximum)
{
    target().progress->begin(title, maximum);
}
void ServiceRouter::step(int by)
{
    target().progress->step(by);
}
void ServiceRouter::end()
{
    target().progress->end();
}
void ServiceRouter::busy(const QString& text)
{
    target().progress->busy(text);
}
void ServiceRouter::information(const QString& text)
{
    target().progress->information(text);
}
bool ServiceRouter::cancelled()
{
    return target().progress->cancelled();
}

} // namespace horalog::devicejobs
