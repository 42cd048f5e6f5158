/*
 * Supplies the out-of-line destructors of the service interfaces, the no-op fallbacks that
 * completeContext puts into a DeviceContext, and the in-memory services. The fallbacks refuse to
 * store anything and report nothing known, so a caller can tell from the answers that no real
 * service is bound. The in-memory classes keep their data in public members, and the stores can be
 * made to fail once through failNext.
 */
#include "services.h"

#include "logline.h"

#include <QHash>

namespace horalog::devices {

IOperationLog::~IOperationLog() = default;
IPunchSink::~IPunchSink() = default;
IFingerStore::~IFingerStore() = default;
IDeviceDirectory::~IDeviceDirectory() = default;
IProgress::~IProgress() = default;

namespace {

class NullLog : public IOperationLog {
public:
    void WriteLog(const QString&, const QString&) override { }
    void WriteDataLog(const QString&, const QString&) override { }
};

// Without a punch store nothing can be kept, and saying so is better than
// pretending the punches were stored.
class NoPunchSink : public IPunchSink {
public:
    // Answers false for every list, so a caller without a punch store sees the save fail.
    bool SavePunchRecords(const QStringList&) override { return false; }
};

class NoDirectory : public IDeviceDirectory {
public:
    // No machine has a known collection end, and writing one is refused.
    std::optional<QDate> lastCollectionEnd(int) override { return std::nullopt; }
    bool setLastCollectionEnd(int, const QDate&) override { return false; }
    std::optional<QString> employeeName(const QString&) override { return std::nullopt; }
};

class NoFingerStore : public IFingerStore {
public:
    bool storeRows(const QList<FingerRow>&, Match) override { return false; }
    std::optional<FingerRow> firstRowOf(int) override { return std::nullopt; }
    QList<FingerRow> rowsOf(int) override { return {}; }
};

} // namespace

// The fallbacks are function-local statics, created on the first call and kept until the program
// ends, so the pointers put into the returned context stay valid. Members the caller set are kept
// as given; the context is taken and returned by value.
DeviceContext completeContext(DeviceContext c)
{
    static NullLog nullLog;
    static NoPunchSink noSink;
    static NoFingerStore noFingers;
    static NoDirectory noDirectory;
    static NullProgress nullProgress;
    if (!c.log)
        c.log = &nullLog;
    if (!c.punches)
        c.punches = &noSink;
    if (!c.fingers)
        c.fingers = &noFingers;
    if (!c.directory)
        c.directory = &noDirectory;
    if (!c.progress)
        c.progress = &nullProgress;
    return c;
}

QList<MemoryOperationLog::Entry> MemoryOperationLog::find(const QString& part, bool data) const
{
    QList<Entry> out;
    // An entry matches only when its data flag equals the one asked for, so WriteDataLog entries
    // are found only with data set to true.
    for (const auto& e : entries)
        if (e.data == data && e.text.contains(part))
            out.append(e);
    return out;
}

bool MemoryPunchSink::SavePunchRecords(const QStringList& records)
{
    // Every call is counted, including one made to fail through failNext.
    ++calls;
    // failNext fails a single call and then resets itself, so the next call stores again.
    if (failNext) {
        failNext = false;
        return false;
    }
    for (const QString& r : records)
        if (parseLogLine(r))
            stored.append(r);
    return true;
}

namespace {
bool matches(const FingerRow& row, const FingerRow& key, IFingerStore::Match match)
{
    if (row.EnrollNumber != key.EnrollNumber || row.EMachineNumber != key.EMachineNumber)
        return false;
    // Enrol number and machine number must always agree; the finger number is compared only under
    // EnrollMachineAndFingerNumber.
    return match == IFingerStore::Match::EnrollAndMachine || row.FingerNumber == key.FingerNumber;
}
} // namespace

bool MemoryFingerStore::storeRows(const QList<FingerRow>& batch, Match match)
{
    // The forced failure returns before any row is touched, so a failed batch leaves the rows as
    // they were.
    if (failNext) {
        failNext = false;
        return false;
    }
    for (const FingerRow& r : batch) {
        // The first matching row is updated and a batch row with no match is appended, so in
        // EnrollAndMachine mode two batch rows that differ only in finger number end up as one
        // row.
        auto it = std::find_if(rows.begin(), rows.end(), [&](const FingerRow& x) { return matches(x, r, match); });
        if (it == rows.end()) {
            rows.append(r);
            continue;
        }
        // Optional columns are overwritten only when the batch row sets them, while FPdata and
        // Family are always replaced.
        if (r.FingerNumber)
            it->FingerNumber = r.FingerNumber;
        if (r.Privilige)
            it->Privilige = r.Privilige;
        if (r.Password)
            it->Password = r.Password;
        it->FPdata = r.FPdata;
        it->Family = r.Family;
    }
    return true;
}

std::optional<FingerRow> MemoryFingerStore::firstRowOf(int enrollNumber)
{
    // The first row in list order wins, whatever its machine or finger number.
    for (const auto& r : rows)
        if (r.EnrollNumber == enrollNumber)
            return r;
    return std::nullopt;
}

QList<FingerRow> MemoryFingerStore::rowsOf(int enrollNumber)
{
    QList<FingerRow> out;
    for (const auto& r : rows)
        if (r.EnrollNumber == enrollNumber)
            out.append(r);
    return out;
}

std::optional<QDate> MemoryDeviceDirectory::lastCollectionEnd(int machineNumber)
{
    const auto it = collectionEnds.constFind(machineNumber);
    if (it == collectionEnds.constEnd())
        return std::nullopt;
    return *it;
}

bool MemoryDeviceDirectory::setLastCollectionEnd(int machineNumber, const QDate& day)
{
    // insert replaces an existing day for the machine, so only the latest write is kept; the
    // answer is always true.
    collectionEnds.insert(machineNumber, day);
    return true;
}

std::optional<QString> MemoryDeviceDirectory::employeeName(const QString& enrollText)
{
    const auto it = names.constFind(enrollText);
    if (it == names.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace horalog::devices
