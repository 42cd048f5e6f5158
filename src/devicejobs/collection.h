#pragma once
// Collecting punches from a device and from the files devices leave behind,
// as the device manager and horalog-cli do it, and the services a device
// list routes to whichever connection is doing the work at the moment.
//
// Nothing here shows anything: results come back as counts and reasons for
// the caller to show.

#include "devicejobs/devicestore.h"
#include "devices/macoperbase.h"
#include "devices/services.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <mutex>

namespace horalog::devicejobs {

// What to collect.
enum class CollectMode {
    NewData, // the punches the device has not handed over before
    AllData, // everything the device keeps
    Range, // everything between two days, both whole
};

struct CollectRequest {
    CollectMode mode = CollectMode::NewData;
    QDate from; // Range only
    QDate to; // Range only
    bool syncTime = false; // set the device clock afterwards
    // Read the device's logs from a file (the families that read files).
    bool fileImport = false;
    QString importFile;
    // "Today" for the families that read by day; the current date when invalid.
    QDate today;
};

// How many days back "all data" reaches on a device that is read user by
// user and day by day (the M6 family keeps about two months).
constexpr int kAllDataDays = 62;

struct CollectResult {
    int read = 0; // punches read (the placeholder of the log-line list left out)
    int stored = 0; // new ONETIM rows
    int duplicates = 0; // punches stored before
    bool complete = true; // false: cut short (line, cancel); nothing of it stored
    bool saved = true; // false: read, but the punch store could not take them
    bool syncTried = false;
    bool synced = false;
};

// Collects from a connected device through its operation object: new data,
// all data (on an M6 device: the last kAllDataDays days) or a range, then
// optionally sets its clock. `sink` (may be null) tells how many of the
// punches were new. A collection that did not run to its end stores nothing.
CollectResult collectPunches(devices::TMacOperBase& oper, const CollectRequest& request, DbPunchSink* sink = nullptr);

// The punches of an M7 export file (a device's USB-stick file).
struct FileImportResult {
    bool opened = false; // false: the file could not be read (see error)
    QString error;
    int lines = 0; // data lines of the file (the heading left out)
    int read = 0; // punches read from good lines
    int rejected = 0; // lines whose numbers, date or time are not valid
    int outside = 0; // good lines outside the chosen days
    int stored = 0; // new ONETIM rows
    int duplicates = 0;
    bool saved = true;
};

// Reads an M7 export file, keeps the punches of the days from..to (both
// whole; no bound when invalid), writes them to the data log under
// `logType` and stores them.
FileImportResult importExportFile(const QString& path, const QDate& from, const QDate& to, DbPunchSink& sink,
    devices::IOperationLog& log, const QString& logType = QStringLiteral("U盘导入"));

// A text file of punch records, one per line, stored as they are (the punch
// store rejects and logs what is not a record).
struct TextImportResult {
    bool opened = false;
    QString error;
    int lines = 0;
    int stored = 0;
    int duplicates = 0;
    bool saved = true;
};
TextImportResult importPunchTextFile(const QString& path, DbPunchSink& sink);

// The services of a device list's operation objects. The objects are made
// once, when the list is loaded, and keep the context they were given; the
// work on them runs on whichever thread holds the database connection of the
// moment. The router forwards every call to the target installed by that
// work (route()), or to the fallback (the window's own connection) when no
// work runs. Install and remove targets from one thread at a time, while no
// operation runs.
//
// It also remembers the operation-log lines written since the last
// takeLogLines(), so that a command can tell the operator why it failed.
class ServiceRouter final : public devices::IOperationLog,
                            public devices::IPunchSink,
                            public devices::IFingerStore,
                            public devices::IDeviceDirectory,
                            public devices::IProgress {
public:
    // The context every operation object of the list is made with.
    devices::DeviceContext context();

    void setFallback(const devices::DeviceContext& context);
    // Installs `target` (its null members: the fallback's) until the guard ends.
    class Route {
    public:
        Route(ServiceRouter& router, const devices::DeviceContext& target);
        ~Route();
        Route(const Route&) = delete;
        Route& operator=(const Route&) = delete;

    private:
        ServiceRouter& m_router;
        devices::DeviceContext m_previous;
    };

    // The operation-log lines since the last call.
    QStringList takeLogLines();

    void WriteLog(const QString& type, const QString& text) override;
    void WriteDataLog(const QString& type, const QString& text) override;
    bool SavePunchRecords(const QStringList& records) override;
    bool storeRows(const QList<devices::FingerRow>& rows, Match match) override;
    std::optional<devices::FingerRow> firstRowOf(int enrollNumber) override;
    QList<devices::FingerRow> rowsOf(int enrollNumber) override;
    std::optional<QDate> lastCollectionEnd(int machineNumber) override;
    bool setLastCollectionEnd(int machineNumber, const QDate& day) override;
    std::optional<QString> employeeName(const QString& enrollText) override;
    void begin(const QString& title, int maximum) override;
    void step(int by) override;
    void end() override;
    void busy(const QString& text) override;
    void information(const QString& text) override;
    bool cancelled() override;

private:
    devices::DeviceContext target() const;

    devices::DeviceContext m_fallback;
    devices::DeviceContext m_target; // members null when none installed
    std::mutex m_linesLock;
    QStringList m_lines;
};

} // namespace horalog::devicejobs
