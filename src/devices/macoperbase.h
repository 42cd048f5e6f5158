#pragma once

#include "macinfo.h"
#include "services.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

namespace horalog::devices {

// The operation interface through which every window and batch job talks to a
// device, whatever its family. A family derives from it and supplies the
// abstract operations; the common ones (Connect, ReadLogs, ReadAllLogs,
// ReadLogsInRange, SaveLogs, ...) are implemented here.
//
// Ownership: the object is owned by its device-list entry (shared pointer);
// it keeps a copy of its TMacInfo and borrows the services of its
// DeviceContext, which must outlive it.
//
// Failure reporting: operations answer false, 0 or an invalid date-time; they
// never throw and never show anything. Problems worth an operator's attention
// (a collection cut short, a user list cut short) go to the operation log.
// Operations of one object must not run concurrently.
class TMacOperBase {
public:
    // After this many failed reads in a row a collection gives up instead of
    // going on for ever on a dead line.
    static constexpr int kDefaultMaxConsecutiveFailures = 5;

    explicit TMacOperBase(const TMacInfo& info, const DeviceContext& context = {});
    virtual ~TMacOperBase();

    TMacOperBase(const TMacOperBase&) = delete;
    TMacOperBase& operator=(const TMacOperBase&) = delete;

    // In the order of the operation table.
    virtual bool SaveLogs();
    virtual bool LockDevice() = 0;
    virtual bool BeginTransfer();
    virtual bool OpenSerial() = 0;
    virtual bool OpenNetwork() = 0;
    virtual bool OpenUsb() = 0;
    virtual bool PrepareLogRead() = 0;
    virtual bool ReadNextLog(int& enrollNumber, QDateTime& time) = 0;
    virtual bool ReadLogs();
    virtual void Disconnect() = 0;
    virtual bool UnlockDevice() = 0;
    virtual bool IsConnected();
    virtual bool Connect();
    virtual QDateTime GetDeviceTime() = 0; // invalid when reading fails
    virtual bool SyncDeviceTime() = 0;
    virtual bool ChangeMachineNumber(int newNumber) = 0;
    virtual bool GetDeviceStatus(QStringList& lines) = 0;
    virtual bool PowerOffDevice() = 0;
    virtual int ReadAllLogs();
    virtual int ReadLogsInRange(const QDateTime& begin, const QDateTime& end);
    virtual bool WriteUserName(int enrollNumber, const QString& name) = 0;
    virtual bool DeleteUser(int enrollNumber) = 0;
    virtual bool WriteCard(int enrollNumber, int cardNumber) = 0;
    virtual bool ClearManagers() = 0;
    virtual bool InitializeDevice() = 0;
    virtual bool ReadEnrollments() = 0;
    virtual bool WriteEnrollments() = 0;
    virtual bool ImportEnrollments() = 0;
    virtual bool GetBellTimes(int& count, QStringList& lines) = 0;
    virtual bool SetBellTimes(int count, const QStringList& lines) = 0;
    virtual void ReadUsers(QStringList& lines) = 0;
    virtual bool ClearLogs() = 0;
    virtual QString ResolveHostName(const QString& domainName) = 0;
    virtual int SetServerAddress(const QString& address, int port);
    virtual int GetDoorTimeZones(int zone, QByteArray& buffer);
    virtual void SetDoorTimeZones(int zone, const QByteArray& buffer);
    virtual int GetDoorState(int& state);
    virtual void SetDoorState(int state);
    virtual void GetUserDoorAccess(int enrollNumber, int& group, QByteArray& buffer);
    virtual void SetUserDoorAccess(int enrollNumber, int group, const QByteArray& buffer);
    virtual void GetDoorGroup(int group, QByteArray& buffer);
    virtual void SetDoorGroup(int group, const QByteArray& buffer);

    // State the device manager sets before a collection or an upload.
    const TMacInfo& info() const { return m_info; }
    int machineNumber() const { return m_info.MachineNumber; }
    void setNewData(bool on) { m_newData = on; }
    bool newData() const { return m_newData; }
    void setFileImport(bool on) { m_fileImport = on; }
    bool fileImport() const { return m_fileImport; }
    // The file an operation that loads one reads: the logs of a collection
    // in file-import mode (PrepareLogRead), the enrolment data of
    // ImportEnrollments. The caller chooses it (a window's open dialog, a
    // command-line argument); operations never ask for a file themselves.
    // Without a file such an operation reads nothing and says so in the
    // operation log.
    void setImportFile(const QString& path) { m_importFile = path; }
    const QString& importFile() const { return m_importFile; }
    void setUploadList(const QStringList& enrollTexts) { m_uploadList = enrollTexts; }
    const QStringList& uploadList() const { return m_uploadList; }
    void setFilter(const QDateTime& begin, const QDateTime& end);
    QDateTime filterBegin() const { return m_filterBegin; }
    QDateTime filterEnd() const { return m_filterEnd; }
    int expectedCount() const { return m_expectedCount; }

    // The downloaded punches; entry 0 is the empty placeholder.
    const QStringList& logLines() const { return m_logLines; }
    // Punches only (the placeholder left out).
    int punchCount() const { return std::max<int>(0, int(m_logLines.size()) - 1); }
    // False when the last collection was cut short by failed reads.
    bool lastReadComplete() const { return m_lastReadComplete; }

    void setMaxConsecutiveFailures(int n) { m_maxConsecutiveFailures = n > 0 ? n : 1; }
    int maxConsecutiveFailures() const { return m_maxConsecutiveFailures; }

    const DeviceContext& context() const { return m_ctx; }

protected:
    // Clears the log-line list and puts in the empty placeholder.
    void resetLogLines();
    // Appends the punch record for this device; false when it cannot be
    // written (machine or enrol number too long for the record).
    bool appendLogLine(const QDateTime& time, int enrollNumber);
    bool appendLogLine(const QDate& day, const QTime& time, int enrollNumber);
    bool inFilter(const QDateTime& time) const;
    void logOperation(const QString& text) const;

    QStringList m_uploadList;
    int m_expectedCount = 0;
    TMacInfo m_info;
    int m_connectionKind = 0;
    bool m_newData = false;
    QStringList m_logLines;
    bool m_fileImport = false;
    QString m_importFile;
    QDateTime m_filterBegin;
    QDateTime m_filterEnd;
    bool m_lastReadComplete = true;
    int m_maxConsecutiveFailures = kDefaultMaxConsecutiveFailures;
    DeviceContext m_ctx;

private:
    int collect();
};

} // namespace horalog::devices
