#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace horalog::devices {

// Where the device layer meets the rest of the system. The operations never
// touch the database or the screen themselves: they call these interfaces,
// which the application binds to the data layer, the file logger and the
// progress window. Every interface has a harmless default (see
// defaultContext()), so an operation object works without any of them.

// The operation log and the data log (type, text), as the file logger writes
// them. Logging never reports its own failures.
class IOperationLog {
public:
    virtual ~IOperationLog();
    virtual void WriteLog(const QString& type, const QString& text) = 0;
    virtual void WriteDataLog(const QString& type, const QString& text) = 0;
};

// The punch store: takes a list of punch records (26-character lines; the
// leading empty placeholder is skipped by its record check) and stores them.
// Answers false when nothing could be stored (e.g. the database is gone); the
// store logs rejected records itself.
class IPunchSink {
public:
    virtual ~IPunchSink();
    virtual bool SavePunchRecords(const QStringList& records) = 0;
};

// One row of the Finger table. Columns the reading family leaves alone stay
// unset (null in a new row).
struct FingerRow {
    int EnrollNumber = 0;
    int EMachineNumber = 0;
    std::optional<int> FingerNumber;
    std::optional<int> Privilige;
    std::optional<int> Password;
    QByteArray FPdata;
    // The model of the family that read the row ("M6", "M7", "M9"): its
    // template is in that family's form and goes to that family's devices
    // only. Empty when unknown (no device of its machine number).
    QString Family;

    bool operator==(const FingerRow&) const = default;
};

// The Finger table. storeRows() is all or nothing: a batch read from one
// device is committed whole or not at all.
class IFingerStore {
public:
    enum class Match {
        EnrollAndMachine, // FPLIB: one template per user and device
        EnrollMachineAndFingerNumber, // control families: one row per backup number
    };
    virtual ~IFingerStore();
    // Inserts each row when no row matches, else updates the first match;
    // only the columns that are set in the given row are written.
    virtual bool storeRows(const QList<FingerRow>& rows, Match match) = 0;
    // The first row with this enrol number (any machine, any backup number).
    virtual std::optional<FingerRow> firstRowOf(int enrollNumber) = 0;
    // Every row with this enrol number, in table order.
    virtual QList<FingerRow> rowsOf(int enrollNumber) = 0;
};

// What the device layer needs from DEVICE and EMPLOYEE.
class IDeviceDirectory {
public:
    virtual ~IDeviceDirectory();
    // DEVEND of the machine's row: the end of its last collection; nullopt
    // when the row is missing or the value is null.
    virtual std::optional<QDate> lastCollectionEnd(int machineNumber) = 0;
    // Writes DEVEND after a complete collection of new data.
    virtual bool setLastCollectionEnd(int machineNumber, const QDate& day) = 0;
    // EMPNAM of the employee whose EMPCAR equals the 8-digit enrol text.
    virtual std::optional<QString> employeeName(const QString& enrollText) = 0;
};

// Progress and busy notices of long device work. The default does nothing;
// the application shows its progress window. cancelled() lets an operator
// stop a long collection between two commands.
class IProgress {
public:
    virtual ~IProgress();
    virtual void begin(const QString& title, int maximum) = 0;
    virtual void step(int by = 1) = 0;
    virtual void end() = 0;
    virtual void busy(const QString& text) = 0;
    virtual void information(const QString& text) = 0;
    virtual bool cancelled() { return false; }
};

// The services an operation object uses; null members fall back to the
// defaults (no-op log and progress, in-memory stores that are empty).
struct DeviceContext {
    IOperationLog* log = nullptr;
    IPunchSink* punches = nullptr;
    IFingerStore* fingers = nullptr;
    IDeviceDirectory* directory = nullptr;
    IProgress* progress = nullptr;
};

// Fills the null members of a context with the shared no-op defaults.
DeviceContext completeContext(DeviceContext context);

// ---- in-memory implementations, for tests and for running without a database

class MemoryOperationLog : public IOperationLog {
public:
    struct Entry {
        QString type;
        QString text;
        bool data = false;
    };
    void WriteLog(const QString& type, const QString& text) override { entries.append({type, text, false}); }
    void WriteDataLog(const QString& type, const QString& text) override { entries.append({type, text, true}); }
    // Operation-log entries whose text contains the given part.
    QList<Entry> find(const QString& part, bool data = false) const;
    QList<Entry> entries;
};

class MemoryPunchSink : public IPunchSink {
public:
    bool SavePunchRecords(const QStringList& records) override;
    QStringList stored; // every valid record stored, in order
    int calls = 0;
    bool failNext = false; // simulate a store that cannot write
};

class MemoryFingerStore : public IFingerStore {
public:
    bool storeRows(const QList<FingerRow>& rows, Match match) override;
    std::optional<FingerRow> firstRowOf(int enrollNumber) override;
    QList<FingerRow> rowsOf(int enrollNumber) override;
    QList<FingerRow> rows;
    bool failNext = false;
};

class MemoryDeviceDirectory : public IDeviceDirectory {
public:
    std::optional<QDate> lastCollectionEnd(int machineNumber) override;
    bool setLastCollectionEnd(int machineNumber, const QDate& day) override;
    std::optional<QString> employeeName(const QString& enrollText) override;
    QHash<int, QDate> collectionEnds;
    QHash<QString, QString> names; // EMPCAR -> EMPNAM
};

class NullProgress : public IProgress {
public:
    void begin(const QString&, int) override { }
    void step(int) override { }
    void end() override { }
    void busy(const QString&) override { }
    void information(const QString&) override { }
};

} // namespace horalog::devices
