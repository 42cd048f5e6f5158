#include "devicestore.h"

#include "data/filelog.h"
#include "data/inifile.h"
#include "devices/link.h"
#include "devices/m6/fplib.h"
#include "jobs/punchstore.h"

#include <QDir>

namespace horalog::devicejobs {

using data::Null;
using data::Value;
using data::text;

namespace {
Value optionalInt(const std::optional<int>& v) { return v ? Value(static_cast<int64_t>(*v)) : Value(Null{}); }

devices::FingerRow readFinger(data::Statement& st)
{
    devices::FingerRow r;
    r.EnrollNumber = static_cast<int>(st.toInt(0));
    r.EMachineNumber = static_cast<int>(st.toInt(1));
    if (!st.isNull(2))
        r.FingerNumber = static_cast<int>(st.toInt(2));
    if (!st.isNull(3))
        r.Privilige = static_cast<int>(st.toInt(3));
    if (!st.isNull(4))
        r.Password = static_cast<int>(st.toInt(4));
    r.FPdata = QByteArray::fromStdString(st.text(5));
    return r;
}

const char* const kFingerColumns = "EnrollNumber, EMachineNumber, FingerNumber, Privilige, Password, FPdata";
} // namespace

DbPunchSink::DbPunchSink(data::Connection& db, jobs::AttendancePeriod period, QString operatorName, jobs::Progress* progress)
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
    for (const QString& r : records)
        if (!r.trimmed().isEmpty()) // the list's leading placeholder
            list.push_back(r.toStdString());
    try {
        const auto r = jobs::SavePunchRecords(m_db, list, {m_period, m_operator, m_progress});
        m_stored += r.stored;
        m_duplicates += r.duplicates;
        return true;
    } catch (const data::DbError& e) {
        data::logger()->WriteLog(QStringLiteral("数据采集"), QStringLiteral("数据库读写错误: ") + QString::fromStdString(e.what()));
        return false;
    } catch (const jobs::Cancelled&) {
        return false;
    }
}

bool DbFingerStore::storeRows(const QList<devices::FingerRow>& rows, Match match)
{
    try {
        data::Transaction tx(m_db);
        const bool byFinger = match == Match::EnrollMachineAndFingerNumber;
        auto find = m_db.prepare(std::string("SELECT 1 FROM Finger WHERE EnrollNumber=? AND EMachineNumber=?") +
                                 (byFinger ? " AND FingerNumber=?" : ""));
        for (const auto& r : rows) {
            data::Values key{static_cast<int64_t>(r.EnrollNumber), static_cast<int64_t>(r.EMachineNumber)};
            if (byFinger)
                key.push_back(optionalInt(r.FingerNumber));
            find->bindAll(key);
            find->query();
            const bool exists = find->next();
            if (!exists) {
                m_db.execute("INSERT INTO Finger (EnrollNumber, EMachineNumber, FingerNumber, Privilige, Password, FPdata) "
                             "VALUES (?,?,?,?,?,?)",
                             {static_cast<int64_t>(r.EnrollNumber), static_cast<int64_t>(r.EMachineNumber), optionalInt(r.FingerNumber),
                              optionalInt(r.Privilige), optionalInt(r.Password), text(r.FPdata.toStdString())});
                continue;
            }
            // Only the columns the reading family set are written.
            std::string set = "FPdata=?";
            data::Values values{text(r.FPdata.toStdString())};
            if (r.FingerNumber && !byFinger) {
                set += ", FingerNumber=?";
                values.push_back(optionalInt(r.FingerNumber));
            }
            if (r.Privilige) {
                set += ", Privilige=?";
                values.push_back(optionalInt(r.Privilige));
            }
            if (r.Password) {
                set += ", Password=?";
                values.push_back(optionalInt(r.Password));
            }
            values.insert(values.end(), key.begin(), key.end());
            m_db.execute("UPDATE Finger SET " + set + " WHERE EnrollNumber=? AND EMachineNumber=?" + (byFinger ? " AND FingerNumber=?" : ""),
                         values);
        }
        tx.commit();
        return true;
    } catch (const data::DbError& e) {
        data::logger()->WriteLog(QStringLiteral("数据采集"), QStringLiteral("数据库读写错误: ") + QString::fromStdString(e.what()));
        return false;
    }
}

std::optional<devices::FingerRow> DbFingerStore::firstRowOf(int enrollNumber)
{
    const auto rows = rowsOf(enrollNumber);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

QList<devices::FingerRow> DbFingerStore::rowsOf(int enrollNumber)
{
    QList<devices::FingerRow> out;
    try {
        auto st = m_db.query(std::string("SELECT ") + kFingerColumns + " FROM Finger WHERE EnrollNumber=? ORDER BY EMachineNumber, FingerNumber",
                             {static_cast<int64_t>(enrollNumber)});
        while (st->next())
            out.append(readFinger(*st));
    } catch (const data::DbError&) {
    }
    return out;
}

std::optional<QDate> DbDeviceDirectory::lastCollectionEnd(int machineNumber)
{
    try {
        auto st = m_db.query("SELECT DEVEND FROM DEVICE WHERE DEVIID=?", {static_cast<int64_t>(machineNumber)});
        if (!st->next() || st->isNull(0))
            return std::nullopt;
        const auto d = st->toDate(0);
        if (!d.valid())
            return std::nullopt;
        return QDate(d.year(), static_cast<int>(d.month()), static_cast<int>(d.day()));
    } catch (const data::DbError&) {
        return std::nullopt;
    }
}

bool DbDeviceDirectory::setLastCollectionEnd(int machineNumber, const QDate& day)
{
    try {
        return m_db.execute("UPDATE DEVICE SET DEVEND=? WHERE DEVIID=?",
                            {engine::Date::fromYmd(day.year(), static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day())),
                             static_cast<int64_t>(machineNumber)}) > 0;
    } catch (const data::DbError&) {
        return false;
    }
}

std::optional<QString> DbDeviceDirectory::employeeName(const QString& enrollText)
{
    try {
        auto st = m_db.query("SELECT EMPNAM FROM EMPLOYEE WHERE EMPCAR=?", {text(enrollText.toStdString())});
        if (!st->next() || st->isNull(0))
            return std::nullopt;
        return QString::fromStdString(st->text(0));
    } catch (const data::DbError&) {
        return std::nullopt;
    }
}

void FileOperationLog::WriteLog(const QString& type, const QString& text) { data::logger()->WriteLog(type, text); }
void FileOperationLog::WriteDataLog(const QString& type, const QString& text) { data::logger()->WriteDataLog(type, text); }

std::vector<devices::DeviceRowTexts> listDevices(data::Connection& db)
{
    std::vector<devices::DeviceRowTexts> out;
    auto st = db.query("SELECT DEVIID, DEVTYP, DEVCOM, COMTYP, DEVPK2, DEVIIP, flag, DEVBAU, DEVPAS, DEVLOC FROM DEVICE ORDER BY DEVIID");
    while (st->next()) {
        auto t = [&](int c) { return st->isNull(c) ? QString() : QString::fromStdString(st->text(c)); };
        devices::DeviceRowTexts r{t(0), t(1), t(2), t(3), t(4), t(5), st->isNull(6) ? QString() : (st->toBool(6) ? QStringLiteral("1") : QStringLiteral("0")),
                                  t(7), t(8), t(9)};
        out.push_back(r);
    }
    return out;
}

std::optional<devices::DeviceRowTexts> findDevice(data::Connection& db, int machineNumber)
{
    for (const auto& r : listDevices(db))
        if (r.DEVIID.toInt() == machineNumber)
            return r;
    return std::nullopt;
}

void addDevice(data::Connection& db, const DeviceRow& r)
{
    const int comtyp = r.kind == QLatin1String("T") ? 2 : r.kind == QLatin1String("USB") ? 3 : 1;
    db.execute("INSERT INTO DEVICE (DEVIID, DEVNAM, DEVCOM, COMTYP, DEVTYP, DEVPK2, DEVPAS, DEVIIP, flag, DEVBAU, DEVLOC) "
               "VALUES (?,'',?,?,?,?,?,?,?,?,?)",
               {static_cast<int64_t>(r.machineNumber), text(r.kind.toStdString()), static_cast<int64_t>(comtyp), text(r.model.toStdString()),
                static_cast<int64_t>(r.port), static_cast<int64_t>(r.password), text(r.address.toStdString()), r.addressIsDomain,
                static_cast<int64_t>(r.baudRate), text(r.location.toStdString())});
}

bool removeDevice(data::Connection& db, int machineNumber)
{
    return db.execute("DELETE FROM DEVICE WHERE DEVIID=?", {static_cast<int64_t>(machineNumber)}) > 0;
}

void applyPortSettings(const QString& appFolder)
{
    data::IniFile ini(QDir(appFolder).filePath(QStringLiteral("sys.ini")));
    for (const QString& key : ini.keys(QStringLiteral("Devices"))) {
        if (key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
            bool ok = false;
            const int n = key.mid(3).toInt(&ok);
            if (ok && n > 0)
                devices::PortNames::setSerialPortPath(n, ini.readString(QStringLiteral("Devices"), key, QString()));
        }
    }
    const QString usb = ini.readString(QStringLiteral("Devices"), QStringLiteral("UsbDevice"), QString());
    if (!usb.isEmpty())
        devices::m6::FpLib::setUsbDevicePath(usb);
}

DeviceServices::DeviceServices(data::Connection& db, jobs::AttendancePeriod period, QString operatorName, jobs::Progress* progress)
    : punches(db, std::move(period), std::move(operatorName), progress)
    , fingers(db)
    , directory(db)
{
}

devices::DeviceContext DeviceServices::context()
{
    devices::DeviceContext c;
    c.log = &log;
    c.punches = &punches;
    c.fingers = &fingers;
    c.directory = &directory;
    return devices::completeContext(c);
}

} // namespace horalog::devicejobs
