#pragma once
// The device layer's services over the database: collected punches go
// through the punch store into ONETIM, enrolment data into the Finger table,
// DEVEND and employee names come from DEVICE and EMPLOYEE, and the logs are
// the home folder's file logs. Plus the DEVICE rows themselves, and the
// serial-port names a site configures.

#include "devices/macinfo.h"
#include "devices/macoperbase.h"
#include "devices/services.h"
#include "jobs/progress.h"

#include "data/connection.h"
#include "data/period.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace horalog::devicejobs {

class DbPunchSink final : public devices::IPunchSink {
public:
    DbPunchSink(data::Connection& db, data::Period period, QString operatorName, jobs::Progress* progress = nullptr);
    // Stores through the punch store; a database failure answers false (and is
    // logged), nothing half-stored.
    bool SavePunchRecords(const QStringList& records) override;
    int stored() const { return m_stored; }
    int duplicates() const { return m_duplicates; }

private:
    data::Connection& m_db;
    data::Period m_period;
    QString m_operator;
    jobs::Progress* m_progress;
    int m_stored = 0;
    int m_duplicates = 0;
};

class DbFingerStore final : public devices::IFingerStore {
public:
    explicit DbFingerStore(data::Connection& db)
        : m_db(db)
    {
    }
    bool storeRows(const QList<devices::FingerRow>& rows, Match match) override;
    std::optional<devices::FingerRow> firstRowOf(int enrollNumber) override;
    QList<devices::FingerRow> rowsOf(int enrollNumber) override;

private:
    data::Connection& m_db;
};

class DbDeviceDirectory final : public devices::IDeviceDirectory {
public:
    explicit DbDeviceDirectory(data::Connection& db)
        : m_db(db)
    {
    }
    std::optional<QDate> lastCollectionEnd(int machineNumber) override;
    bool setLastCollectionEnd(int machineNumber, const QDate& day) override;
    std::optional<QString> employeeName(const QString& enrollText) override;

private:
    data::Connection& m_db;
};

// The home folder's operation and data logs.
class FileOperationLog final : public devices::IOperationLog {
public:
    void WriteLog(const QString& type, const QString& text) override;
    void WriteDataLog(const QString& type, const QString& text) override;
};

// A DEVICE row as the device editor writes it.
struct DeviceRow {
    int machineNumber = 0; // DEVIID
    QString model = QStringLiteral("M6"); // DEVTYP
    QString kind = QStringLiteral("R"); // DEVCOM: "R" serial, "T" network, "USB"
    int port = 1; // DEVPK2: serial port number or TCP port
    QString address; // DEVIIP
    bool addressIsDomain = false; // flag
    int baudRate = 38400; // DEVBAU
    int password = 0; // DEVPAS
    QString location; // DEVLOC
    // COMTYP; 0 takes it from the kind ("T" 2, "USB" 3, else 1). An M7 on
    // USB is a serial port: kind "USB" with COMTYP 1 and its port number.
    int connectionKind = 0;
};

// The row the edit window writes for a device's connection parameters.
DeviceRow deviceRowOf(const devices::TMacInfo& info);

std::vector<devices::DeviceRowTexts> listDevices(data::Connection& db);
std::optional<devices::DeviceRowTexts> findDevice(data::Connection& db, int machineNumber);
// Throws data::DbError when the machine number is taken.
void addDevice(data::Connection& db, const DeviceRow& row);
// Writes the row of row.machineNumber; false when there is no such device.
bool updateDevice(data::Connection& db, const DeviceRow& row);
// Answers false when there is no such device.
bool removeDevice(data::Connection& db, int machineNumber);
// Gives a registered device another machine number in one transaction;
// refused (nothing changed) when the new number is registered already.
enum class Renumbering { Done, NoSuchDevice, NumberTaken };
Renumbering renumberDevice(data::Connection& db, int oldNumber, int newNumber);

// Serial port numbers to device paths and the USB device path from sys.ini
// [Devices] (COM1=/dev/ttyUSB0, ..., UsbDevice=/dev/horalog-usb0), and the
// numbers the ports have by their kind (see SerialPorts).
void applyPortSettings(const QString& appFolder);

// Everything a device operation needs, bound to one connection.
struct DeviceServices {
    DeviceServices(data::Connection& db, data::Period period, QString operatorName, jobs::Progress* progress = nullptr);
    devices::DeviceContext context();
    DbPunchSink punches;
    DbFingerStore fingers;
    DbDeviceDirectory directory;
    FileOperationLog log;
};

} // namespace horalog::devicejobs
