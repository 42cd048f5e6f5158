// Devices from the command line: the DEVICE rows, collecting punches, the
// device clock and status.
#include "commands.h"

#include "data/period.h"
#include "data/qtdate.h"
#include "devicejobs/devicestore.h"
#include "devices/m6/tmacoperfp.h"
#include "devices/m7/tmacopersb100.h"
#include "devices/m9/tmacoperhmattend.h"
#include "devices/macoperfactory.h"

#include <QDate>
#include <QDateTime>

#include <cstdio>
#include <functional>

namespace horalog::cli {

namespace {

// The open home and database, with the device families registered.
struct DeviceHome {
    // The CliHome owns the folder, the configuration and the connection for the whole lifetime of
    // the command.
    CliHome home;
    explicit DeviceHome(const QString& h)
        : home(h)
    {
        // The three device families are registered before any device row is loaded, so
        // MacOperFactory can build operation objects for their models.
        devices::m6::RegisterFamily();
        devices::m7::RegisterFamily();
        devices::m9::RegisterFamily();
    }
    // Answers -1 when everything is open; otherwise it answers the exit code to return, 1 for the
    // folder or 3 for the database. Callers test rc >= 0.
    int open(const QString& op)
    {
        if (!home.ensureFolder())
            return kExitFailed;
        // The operator is set before the database is opened, so any log record written by the open
        // names them.
        home.setOperator(op);
        try {
            home.database();
        } catch (const data::DbError& e) {
            printError(QString::fromStdString(e.what()));
            return kExitDatabase;
        }
        // The port settings from the home folder are applied only after the database has opened,
        // just before any device is contacted.
        devicejobs::applyPortSettings(home.appFolder());
        return -1;
    }
};

// Reads --device into n. A missing or non-numeric value fails toInt, so it prints the same message
// as a number outside 1..999.
bool machineNumber(const CommandArgs& a, int& n)
{
    bool ok = false;
    n = a.get("device").toInt(&ok);
    if (!ok || n < 1 || n > 999) {
        printError(QStringLiteral("--device takes a machine number 1..999"));
        return false;
    }
    return true;
}

// Checks the action and all its options before the home is opened. A usage error therefore never
// creates the folder or touches the database.
int runDevices(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(g.args,
        {QStringLiteral("device"), QStringLiteral("model"), QStringLiteral("kind"), QStringLiteral("port"),
            QStringLiteral("address"), QStringLiteral("baud"), QStringLiteral("password"), QStringLiteral("location"),
            QStringLiteral("operator")},
        {QStringLiteral("domain")});
    // value(0) gives an empty string when there is no positional word, and the check below rejects
    // it.
    const QString action = a.positional.value(0);
    if (!a.error.isEmpty() || a.positional.size() != 1
        || !(action == QLatin1String("list") || action == QLatin1String("add") || action == QLatin1String("remove"))) {
        printError(a.error.isEmpty() ? QStringLiteral("devices list|add|remove") : a.error);
        return kExitUsage;
    }
    int number = 0;
    // list needs no --device, but add and remove do.
    if (action != QLatin1String("list") && !machineNumber(a, number))
        return kExitUsage;
    // The families are registered here as well, ahead of DeviceHome, because knowsModel below
    // consults the factory while the options are still being checked.
    devices::m6::RegisterFamily();
    devices::m7::RegisterFamily();
    devices::m9::RegisterFamily();
    devicejobs::DeviceRow row;
    if (action == QLatin1String("add")) {
        row.machineNumber = number;
        // Without --model or --kind, the DeviceRow defaults stand, and the checks below decide
        // whether they pass.
        if (a.has("model"))
            row.model = a.get("model");
        if (a.has("kind"))
            row.kind = a.get("kind").toUpper();
        if (row.kind != QLatin1String("R") && row.kind != QLatin1String("T") && row.kind != QLatin1String("USB")) {
            printError(QStringLiteral("--kind is R (serial line), T (network) or USB"));
            return kExitUsage;
        }
        // ok is chained: after the first number that fails, the later options are not parsed, and
        // one message covers all three.
        bool ok = true;
        if (a.has("port"))
            row.port = a.get("port").toInt(&ok);
        if (ok && a.has("baud"))
            row.baudRate = a.get("baud").toInt(&ok);
        if (ok && a.has("password"))
            row.password = a.get("password").toInt(&ok);
        if (!ok) {
            printError(QStringLiteral("--port, --baud and --password take numbers"));
            return kExitUsage;
        }
        row.address = a.get("address");
        row.addressIsDomain = a.flags.contains(QStringLiteral("domain"));
        row.location = a.get("location");
        // M7 and M9 are accepted by name even when the factory does not report them as known. Any
        // other model must be known to MacOperFactory.
        if (!devices::MacOperFactory::knowsModel(row.model) && row.model != QLatin1String("M7")
            && row.model != QLatin1String("M9")) {
            printError(QStringLiteral("Unknown device model %1 (M6, M7, M9)").arg(row.model));
            return kExitUsage;
        }
    }
    DeviceHome h(g.home);
    if (int rc = h.open(operatorName(a)); rc >= 0)
        return rc;
    // This returns the connection opened by h.open without preparing the database again.
    data::Connection& db = h.home.database();
    try {
        if (action == QLatin1String("list")) {
            printLine(QStringLiteral("机号  型号  通讯  端口   地址                 波特率  位置"));
            // Columns are padded as follows: machine number right-aligned in 4, model and kind
            // left-aligned in 4, port right-aligned in 5, address left-aligned in 20, baud
            // right-aligned in 6, and location unpadded.
            for (const auto& r : devicejobs::listDevices(db))
                printLine(QStringLiteral("%1  %2  %3  %4  %5  %6  %7")
                              .arg(r.DEVIID, 4)
                              .arg(r.DEVTYP, -4)
                              .arg(r.DEVCOM, -4)
                              .arg(r.DEVPK2, 5)
                              .arg(r.DEVIIP, -20)
                              .arg(r.DEVBAU, 6)
                              .arg(r.DEVLOC));
            return kExitOk;
        }
        if (action == QLatin1String("add")) {
            // A machine number that is already registered is refused rather than overwritten.
            if (devicejobs::findDevice(db, number)) {
                printError(QStringLiteral("机号%1已存在 (machine number %1 is registered already)").arg(number));
                return kExitFailed;
            }
            devicejobs::addDevice(db, row);
            printLine(QStringLiteral("Device %1 added.").arg(number));
            return kExitOk;
        }
        // removeDevice answers false when no row has this number.
        if (!devicejobs::removeDevice(db, number)) {
            printError(QStringLiteral("There is no device %1.").arg(number));
            return kExitFailed;
        }
        printLine(QStringLiteral("Device %1 removed.").arg(number));
        return kExitOk;
    } catch (const data::DbError& e) {
        // Database errors after the open map to exit code 1 here, not 3.
        printError(QString::fromStdString(e.what()));
        return kExitFailed;
    }
}

// Connects the device of --device; answers its operation object or null
// (with the exit code in `rc`).
std::shared_ptr<devices::TMacOperBase> connectDevice(
    data::Connection& db, devicejobs::DeviceServices& services, int number, int& rc)
{
    // Looks the row up by machine number. A missing row, an unsupported model and a failed
    // connection each set rc and answer null. Only the failed connection is also written to the
    // operation log, and it gives exit code 6.
    const auto row = devicejobs::findDevice(db, number);
    if (!row) {
        printError(QStringLiteral("There is no device %1 (horalog-cli devices list).").arg(number));
        rc = kExitFailed;
        return nullptr;
    }
    // The factory builds the operation object from the row and the services' context. A null Oper
    // means no registered family drives this model.
    const devices::TMacRec rec = devices::MacOperFactory::loadEntry(*row, services.context());
    if (!rec.Oper) {
        printError(QStringLiteral("Device %1 has a model this program cannot drive: %2").arg(number).arg(row->DEVTYP));
        rc = kExitFailed;
        return nullptr;
    }
    if (!rec.Oper->Connect()) {
        printError(QStringLiteral("%1号考勤机连接失败!").arg(number));
        settings::logger()->WriteLog(QStringLiteral("在线检测"), QStringLiteral("%1号考勤机连接失败!").arg(number));
        rc = kExitDevice;
        return nullptr;
    }
    return rec.Oper;
}

// Collects punches from one device in one of three modes: new data when no mode is given, the last
// 62 days, or a date range.
int runCollect(GlobalOptions& g)
{
    const CommandArgs a = parseCommandArgs(g.args,
        {QStringLiteral("device"), QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("operator"),
            QStringLiteral("period")},
        {QStringLiteral("new"), QStringLiteral("all")});
    int number = 0;
    if (!a.error.isEmpty() || !a.positional.isEmpty()) {
        printError(
            a.error.isEmpty() ? QStringLiteral("collect --device N [--new | --all | --from D --to D]") : a.error);
        return kExitUsage;
    }
    if (!machineNumber(a, number))
        return kExitUsage;
    // Giving only --from or only --to still selects range mode, and the missing date then fails
    // the validation below.
    const bool range = a.has("from") || a.has("to");
    // Counts the modes that were chosen; zero means new data.
    const int modes = (a.flags.contains(QStringLiteral("new")) ? 1 : 0)
        + (a.flags.contains(QStringLiteral("all")) ? 1 : 0) + (range ? 1 : 0);
    if (modes > 1) {
        printError(QStringLiteral("Choose one of --new, --all, --from/--to"));
        return kExitUsage;
    }
    QDate from, to;
    if (range) {
        from = QDate::fromString(a.get("from"), QStringLiteral("yyyy-MM-dd"));
        to = QDate::fromString(a.get("to"), QStringLiteral("yyyy-MM-dd"));
        // Equal dates are allowed and read a single day, from 00:00 to 23:59:59.
        if (!from.isValid() || !to.isValid() || to < from) {
            printError(QStringLiteral("--from and --to take dates as YYYY-MM-DD, --to not before --from"));
            return kExitUsage;
        }
    }
    DeviceHome h(g.home);
    if (int rc = h.open(operatorName(a)); rc >= 0)
        return rc;
    data::Connection& db = h.home.database();
    try {
        const QDate today = QDate::currentDate();
        // The period is --period when given, otherwise the month key of today. It is resolved
        // against the database before the services are built.
        const data::Period period = data::Period::ensure(
            db, a.has("period") ? a.get("period").toStdString() : data::monthKey(data::toDate(today)));
        // The services carry the connection, the period and the operator. Their punch store
        // provides the stored and duplicate counts printed below.
        devicejobs::DeviceServices services(db, period, operatorName(a));
        int rc = kExitOk;
        auto oper = connectDevice(db, services, number, rc);
        if (!oper)
            return rc;
        if (a.flags.contains(QStringLiteral("all"))) {
            // The M6 family reads its logs per user and day: "all" is the
            // last 62 days, which a device of this family keeps.
            oper->setNewData(false);
            // The window runs from midnight 62 days ago to the end of today, which is 63 calendar
            // days counting today.
            oper->ReadLogsInRange(QDateTime(today.addDays(-62), QTime(0, 0)), QDateTime(today, QTime(23, 59, 59)));
        } else if (range) {
            oper->setNewData(false);
            oper->ReadLogsInRange(QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(23, 59, 59)));
        } else {
            // New data: from the end of the last collection to today.
            oper->setNewData(true);
            // Both bounds are null QDateTimes. In new-data mode the operation object chooses the
            // range itself.
            oper->ReadLogsInRange(QDateTime(), QDateTime());
        }
        // Completeness is read before Disconnect. The summary line is printed whether or not the
        // read was complete.
        const bool complete = oper->lastReadComplete();
        oper->Disconnect();
        printLine(QStringLiteral("Device %1: %2 punches read, %3 stored, %4 already stored.")
                      .arg(number)
                      .arg(oper->punchCount())
                      .arg(services.punches.stored())
                      .arg(services.punches.duplicates()));
        // A cut-short read still prints its counts above, then gives exit code 6.
        if (!complete) {
            printError(
                QStringLiteral("The collection was cut short; nothing of it was stored (see the operation log)."));
            return kExitDevice;
        }
        return kExitOk;
    } catch (const data::DbError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitFailed;
    }
}

// The frame of the commands that talk to one device: --device N, the home
// and database opened, the device connected and disconnected again.
int onDevice(GlobalOptions& g, const QStringList& flags,
    const std::function<int(devices::TMacOperBase&, int, const CommandArgs&)>& work)
{
    // Only --device, --operator and the given flags are accepted. Any positional word is reported
    // as unexpected.
    const CommandArgs a = parseCommandArgs(g.args, {QStringLiteral("device"), QStringLiteral("operator")}, flags);
    int number = 0;
    if (!a.error.isEmpty() || !a.positional.isEmpty()) {
        printError(
            a.error.isEmpty() ? QStringLiteral("Unexpected %1").arg(a.positional.join(QLatin1Char(' '))) : a.error);
        return kExitUsage;
    }
    if (!machineNumber(a, number))
        return kExitUsage;
    DeviceHome h(g.home);
    if (int rc = h.open(operatorName(a)); rc >= 0)
        return rc;
    data::Connection& db = h.home.database();
    // Unlike collect, the services here get a default-constructed period.
    devicejobs::DeviceServices services(db, {}, operatorName(a));
    int rc = kExitOk;
    auto oper = connectDevice(db, services, number, rc);
    if (!oper)
        return rc;
    // The device is disconnected after work returns, whatever exit code work answers.
    rc = work(*oper, number, a);
    oper->Disconnect();
    return rc;
}

int runDeviceTime(GlobalOptions& g)
{
    // With --sync the clock is set first, and a failed set stops before any read. The clock is
    // then read and printed beside this computer's time.
    return onDevice(g, {QStringLiteral("sync")}, [](devices::TMacOperBase& oper, int number, const CommandArgs& a) {
        if (a.flags.contains(QStringLiteral("sync")) && !oper.SyncDeviceTime()) {
            printError(QStringLiteral("同步考勤机时间失败!"));
            return int(kExitDevice);
        }
        const QDateTime t = oper.GetDeviceTime();
        // An invalid QDateTime means the clock could not be read.
        if (!t.isValid()) {
            printError(QStringLiteral("读取考勤机时间失败!"));
            return int(kExitDevice);
        }
        printLine(QStringLiteral("Device %1 time: %2 (this computer: %3)")
                      .arg(number)
                      .arg(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        return int(kExitOk);
    });
}

int runDeviceStatus(GlobalOptions& g)
{
    return onDevice(g, {}, [](devices::TMacOperBase& oper, int, const CommandArgs&) {
        QStringList lines;
        // GetDeviceStatus fills the lines to print. Nothing is printed when it fails.
        if (!oper.GetDeviceStatus(lines)) {
            printError(QStringLiteral("读取考勤机状态失败!"));
            return int(kExitDevice);
        }
        for (const QString& l : lines)
            printLine(l);
        return int(kExitOk);
    });
}

} // namespace

// collect's help documents exit code 6 for a read that is cut short. device-status has no help
// beyond its usage line.
std::vector<Command> deviceCommands()
{
    return {
        {QStringLiteral("devices"), QStringLiteral("list, add or remove the registered devices"),
            QStringLiteral("horalog-cli [--home DIR] devices list\n"
                           "horalog-cli [--home DIR] devices add --device N [--model M6] [--kind R|T|USB] [--port P]\n"
                           "            [--address A [--domain]] [--baud B] [--password X] [--location TEXT]\n"
                           "horalog-cli [--home DIR] devices remove --device N\n\n"
                           "The DEVICE rows. --kind R is a serial line on port number P (sys.ini [Devices]\n"
                           "COMn=/dev/... names its path; default /dev/ttyS(n-1)), T a network device at\n"
                           "address A and TCP port P, USB the USB fingerprint device (sys.ini [Devices]\n"
                           "UsbDevice, default /dev/horalog-usb0)."),
            runDevices},
        {QStringLiteral("collect"), QStringLiteral("collect punches from a device into the database"),
            QStringLiteral("horalog-cli [--home DIR] collect --device N [--new | --all | --from D --to D]\n\n"
                           "Reads the device's punches and stores them through the punch store (a punch\n"
                           "stored before is not stored again). --new (the default) reads from the end of the\n"
                           "last collection (or today) to today and records the new end; --all reads the last\n"
                           "62 days; --from/--to a range. A collection cut short by the line stores nothing\n"
                           "and exits 6."),
            runCollect},
        {QStringLiteral("device-time"), QStringLiteral("show, or with --sync set, a device's clock"),
            QStringLiteral("horalog-cli [--home DIR] device-time --device N [--sync]\n\n"
                           "Prints the device's clock; --sync first sets it to this computer's time."),
            runDeviceTime},
        {QStringLiteral("device-status"), QStringLiteral("show a device's status (users, managers, punches)"),
            QStringLiteral("horalog-cli [--home DIR] device-status --device N"), runDeviceStatus},
    };
}

} // namespace horalog::cli
