/*
 * Database-backed device services. DbPunchSink hands punch lines to the punch store and keeps
 * running totals of stored and duplicate punches, which the collection code reads before and after
 * a job. DbFingerStore and DbDeviceDirectory convert between device rows and data records. All
 * three catch database errors, log them under one category, and return false, empty or nullopt, so
 * device code sees no exceptions from them. The file also has device-table helpers that map
 * TMacInfo and DeviceRow to table rows, port setup from sys.ini, and DeviceServices, which bundles
 * the three stores into a DeviceContext.
 */
#include "devicestore.h"

#include "data/devicetables.h"
#include "data/qtdate.h"
#include "devicejobs/serialports.h"
#include "devices/link.h"
#include "devices/m6/fplib.h"
#include "jobs/punchstore.h"
#include "settings/filelog.h"
#include "settings/inifile.h"

#include <QDir>

namespace horalog::devicejobs {

namespace {
devices::FingerRow toFingerRow(const data::FingerRecord& r)
{
    devices::FingerRow f;
    f.EnrollNumber = r.enrollNumber;
    f.EMachineNumber = r.machineNumber;
    f.FingerNumber = r.fingerNumber;
    f.Privilige = r.privilege;
    f.Password = r.password;
    // The conversion keeps every byte of the std::string, zeros included, since the length comes
    // from the string rather than from a terminator.
    f.FPdata = QByteArray::fromStdString(r.data);
    f.Family = QString::fromStdString(r.family);
    return f;
}

// The finger store and the directory share this logger, while the punch sink writes the same
// message inline.
void logDbError(const data::DbError& e)
{
    settings::logger()->WriteLog(
        QStringLiteral("数据采集"), QStringLiteral("数据库读写错误: ") + QString::fromStdString(e.what()));
}
} // namespace

DbPunchSink::DbPunchSink(data::Connection& db, data::Period period, QString operatorName, jobs::Progress* progress)
    : m_db(db)
    , m_period(std::move(period))
    , m_operator(std::move(operatorName))
    , m_progress(progress)
{
}

bool DbPunchSink::SavePunchRecords(const QStringList& records)
{
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(records.size()));
    // Blank and whitespace-only entries are skipped, so callers may pass lists with the
    // placeholder.
    for (const QString& r : records)
        if (!r.trimmed().isEmpty()) // the list's leading placeholder
            list.push_back(r.toStdString());
    try {
        const auto r = jobs::SavePunchRecords(m_db, list, {m_period, m_operator, m_progress});
        // The totals grow only on success. A cancel returns false without logging, and the totals
        // stay unchanged.
        m_stored += r.stored;
        m_duplicates += r.duplicates;
        return true;
    } catch (const data::DbError& e) {
        settings::logger()->WriteLog(
            QStringLiteral("数据采集"), QStringLiteral("数据库读写错误: ") + QString::fromStdString(e.what()));
        return false;
    } catch (const jobs::Cancelled&) {
        return false;
    }
}

bool DbFingerStore::storeRows(const QList<devices::FingerRow>& rows, Match match)
{
    std::vector<data::FingerRecord> records;
    for (const auto& r : rows)
        records.push_back({r.EnrollNumber, r.EMachineNumber, r.FingerNumber, r.Privilige, r.Password,
            r.FPdata.toStdString(), r.Family.toStdString()});
    try {
        // The flag is true only for matching on enroll, machine and finger number together, and
        // every other Match value passes false.
        data::storeFingerRecords(m_db, records, match == Match::EnrollMachineAndFingerNumber);
        return true;
    } catch (const data::DbError& e) {
        logDbError(e);
        return false;
    }
}

std::optional<devices::FingerRow> DbFingerStore::firstRowOf(int enrollNumber)
{
    // All of the person's rows are loaded to take the first, and a database error gives nullopt
    // just as no rows would.
    const auto rows = rowsOf(enrollNumber);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

QList<devices::FingerRow> DbFingerStore::rowsOf(int enrollNumber)
{
    QList<devices::FingerRow> out;
    try {
        // If the read throws, nothing is appended, so a failure looks like an empty result.
        for (const auto& r : data::fingerRecordsOf(m_db, enrollNumber))
            out.append(toFingerRow(r));
    } catch (const data::DbError& e) {
        logDbError(e);
    }
    return out;
}

std::optional<QDate> DbDeviceDirectory::lastCollectionEnd(int machineNumber)
{
    try {
        const auto d = data::deviceCollectionEnd(m_db, machineNumber);
        // An unrecorded end and a database error both give nullopt.
        if (!d)
            return std::nullopt;
        return data::toQDate(*d);
    } catch (const data::DbError& e) {
        logDbError(e);
        return std::nullopt;
    }
}

bool DbDeviceDirectory::setLastCollectionEnd(int machineNumber, const QDate& day)
{
    try {
        return data::setDeviceCollectionEnd(m_db, machineNumber, data::toDate(day));
    } catch (const data::DbError& e) {
        logDbError(e);
        return false;
    }
}

std::optional<QString> DbDeviceDirectory::employeeName(const QString& enrollText)
{
    try {
        const auto name = data::employeeNameByCard(m_db, enrollText.toStdString());
        return name ? std::optional<QString>(QString::fromStdString(*name)) : std::nullopt;
    } catch (const data::DbError& e) {
        logDbError(e);
        return std::nullopt;
    }
}

void FileOperationLog::WriteLog(const QString& type, const QString& text)
{
    settings::logger()->WriteLog(type, text);
}
void FileOperationLog::WriteDataLog(const QString& type, const QString& text)
{
    settings::logger()->WriteDataLog(type, text);
}

std::vector<devices::DeviceRowTexts> listDevices(data::Connection& db)
{
    std::vector<devices::DeviceRowTexts> out;
    auto q = [](const std::string& t) { return QString::fromStdString(t); };
    for (const auto& r : data::deviceRows(db))
        out.push_back({q(r.DEVIID), q(r.DEVTYP), q(r.DEVCOM), q(r.COMTYP), q(r.DEVPK2), q(r.DEVIIP), q(r.flag),
            q(r.DEVBAU), q(r.DEVPAS), q(r.DEVLOC)});
    return out;
}

std::optional<devices::DeviceRowTexts> findDevice(data::Connection& db, int machineNumber)
{
    // The list is rebuilt on every call and the first row whose DEVIID converts to the number
    // wins.
    for (const auto& r : listDevices(db))
        if (r.DEVIID.toInt() == machineNumber)
            return r;
    return std::nullopt;
}

namespace {
data::NewDevice newDeviceOf(const DeviceRow& r)
{
    // The aggregate is positional, so this order must follow the fields of data::NewDevice.
    return {r.machineNumber, r.model.toStdString(), r.kind.toStdString(), r.port, r.address.toStdString(),
        r.addressIsDomain, r.baudRate, r.password, r.location.toStdString(), r.connectionKind};
}
} // namespace

DeviceRow deviceRowOf(const devices::TMacInfo& info)
{
    DeviceRow r;
    r.machineNumber = info.MachineNumber;
    r.model = info.Model;
    r.kind = info.KindText;
    r.port = info.Port;
    r.address = info.Address;
    r.addressIsDomain = info.AddressIsDomain;
    r.baudRate = info.BaudRate;
    r.password = info.Password;
    r.location = info.Location;
    r.connectionKind = info.ConnectionKind;
    return r;
}

void addDevice(data::Connection& db, const DeviceRow& r)
{
    data::insertDevice(db, newDeviceOf(r));
}

bool updateDevice(data::Connection& db, const DeviceRow& r)
{
    return data::updateDevice(db, newDeviceOf(r));
}

Renumbering renumberDevice(data::Connection& db, int oldNumber, int newNumber)
{
    switch (data::renumberDevice(db, oldNumber, newNumber)) {
    case data::RenumberResult::Done:
        return Renumbering::Done;
    case data::RenumberResult::NoSuchDevice:
        return Renumbering::NoSuchDevice;
    case data::RenumberResult::NumberTaken:
        // NumberTaken leaves the switch and shares the final return with any value outside the
        // enum.
        break;
    }
    return Renumbering::NumberTaken;
}

bool removeDevice(data::Connection& db, int machineNumber)
{
    return data::deleteDevice(db, machineNumber);
}

void applyPortSettings(const QString& appFolder)
{
    SerialPorts ports;
    ports.readSettings(appFolder);
    // Serial paths are registered before the optional USB override, which is applied only when
    // sys.ini gives a non-empty value.
    ports.registerPaths();
    settings::IniFile ini(QDir(appFolder).filePath(QStringLiteral("sys.ini")));
    const QString usb = ini.readString(QStringLiteral("Devices"), QStringLiteral("UsbDevice"), QString());
    if (!usb.isEmpty())
        devices::m6::FpLib::setUsbDevicePath(usb);
}

DeviceServices::DeviceServices(
    data::Connection& db, data::Period period, QString operatorName, jobs::Progress* progress)
    : punches(db, std::move(period), std::move(operatorName), progress)
    , fingers(db)
    , directory(db)
{
}

devices::DeviceContext DeviceServices::context()
{
    devices::DeviceContext c;
    // Only log, punches, fingers and directory are set here, and the context passes through
    // completeContext before it is returned.
    c.log = &log;
    c.punches = &punches;
    c.fingers = &fingers;
    c.directory = &directory;
    return devices::completeContext(c);
}

} // namespace horalog::devicejobs
