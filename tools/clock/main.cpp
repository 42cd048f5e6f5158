// horalog-clock: emulates time clocks (M6, M7 and M9, each with its command
// set and the core commands) on a pseudo-terminal and optionally a TCP port.
// The first line on standard output is the path a host opens as its serial
// port (with --tcp the second line is the TCP address); the emulator serves
// until it is interrupted or terminated.

#include "clockemulator.h"
#include "emulatedm7.h"
#include "emulatedm9.h"
#include "pushclock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace horalog::clock;
using horalog::devices::Family;

namespace {
// Written by the signal handler and polled by main; being atomic lets the loop see the change.
std::atomic<bool> g_quit{false};
// The handler only sets the flag; shutdown itself happens in main.
void onSignal(int)
{
    g_quit = true;
}
} // namespace

// Setup order: options, devices, users and punches, loaded punches, injected faults, the export
// file, push targets, the pusher, the M9 files, and last the pseudo-terminal and TCP servers. Bad
// arguments exit 2, while a failed write or server start exits 1, except for the M9 files, which
// exit 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("horalog-clock"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Time-clock emulator: devices on a pseudo-terminal and TCP."));
    p.addHelpOption();
    p.addOption({QStringLiteral("machines"),
        QStringLiteral("Machine numbers on the line, comma-separated; M7:n or M9:n for a device of that family "
                       "(default M6)."),
        QStringLiteral("list"), QStringLiteral("1")});
    p.addOption({QStringLiteral("password"),
        QStringLiteral("Communication password the M7 and M9 devices ask for on the network (default 0)."),
        QStringLiteral("n"), QStringLiteral("0")});
    p.addOption(
        {QStringLiteral("users"), QStringLiteral("Users per device."), QStringLiteral("n"), QStringLiteral("10")});
    p.addOption({QStringLiteral("managers"), QStringLiteral("How many of them are managers."), QStringLiteral("n"),
        QStringLiteral("1")});
    p.addOption({QStringLiteral("first-enroll"), QStringLiteral("Enrol number of the first user."), QStringLiteral("n"),
        QStringLiteral("1")});
    p.addOption({QStringLiteral("logs-from"), QStringLiteral("First day of generated punches (yyyy-MM-dd)."),
        QStringLiteral("date")});
    p.addOption({QStringLiteral("logs-to"), QStringLiteral("Last day of generated punches (yyyy-MM-dd)."),
        QStringLiteral("date")});
    p.addOption({QStringLiteral("punches-per-day"), QStringLiteral("Generated punches per user and day (0-8)."),
        QStringLiteral("n"), QStringLiteral("4")});
    p.addOption(
        {QStringLiteral("logs"), QStringLiteral("Load punches from a file of punch records."), QStringLiteral("file")});
    p.addOption({QStringLiteral("clock"), QStringLiteral("Device time to start with (yyyy-MM-ddTHH:mm:ss)."),
        QStringLiteral("time")});
    p.addOption(
        {QStringLiteral("list-limit"), QStringLiteral("Most user words one list reply carries."), QStringLiteral("n")});
    p.addOption({QStringLiteral("tcp"),
        QStringLiteral("Also serve the devices on this TCP port of 127.0.0.1 (0: any free port)."),
        QStringLiteral("port")});
    p.addOption({QStringLiteral("fault"),
        QStringLiteral("Inject a fault: kind[:machine=,command=,after=,count=,delay=] "
                       "with kind silence|garbage|checksum|drop|slow. Repeatable."),
        QStringLiteral("fault")});
    p.addOption({QStringLiteral("export"),
        QStringLiteral("Write the punches of the M7 devices to this TAB-separated export file, as a device "
                       "leaves it on a USB stick."),
        QStringLiteral("file")});
    p.addOption({QStringLiteral("push"),
        QStringLiteral("Push every new punch of the M7 and M9 devices to the real-time server at HOST:PORT."),
        QStringLiteral("host:port")});
    p.addOption({QStringLiteral("push-rate"),
        QStringLiteral("Punches each pushing device makes by itself per second (0: none)."), QStringLiteral("n"),
        QStringLiteral("0")});
    p.addOption({QStringLiteral("m9-files"),
        QStringLiteral("Write each M9 device's log file GLog_<machine>.txt and enrolment file Enroll_<machine>.dat "
                       "into this folder, as the device leaves them on a USB stick."),
        QStringLiteral("folder")});
    p.process(app);

    auto emulator = std::make_shared<ClockEmulator>();
    QList<std::pair<Family, int>> machines;
    // "3, M9:7,M7:2" gives an M6 numbered 3, an M9 numbered 7 and an M7 numbered 2, and empty
    // entries are skipped. An unknown model such as "X:4" clears the number, so toInt fails and
    // the program exits. "M9:7:8" also fails, because the number part is "7:8".
    for (const QString& entry : p.value(QStringLiteral("machines")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString m = entry.trimmed();
        Family family = Family::M6;
        QString number = m;
        if (m.contains(QLatin1Char(':'))) {
            const QString model = m.section(QLatin1Char(':'), 0, 0);
            number = m.section(QLatin1Char(':'), 1);
            if (model == QLatin1String("M7"))
                family = Family::M7;
            else if (model == QLatin1String("M9"))
                family = Family::M9;
            else if (model != QLatin1String("M6"))
                number.clear();
        }
        bool ok = false;
        const int n = number.toInt(&ok);
        if (!ok || n < 0 || n > 65535) {
            std::fprintf(stderr, "horalog-clock: bad machine number \"%s\"\n", qPrintable(m));
            return 2;
        }
        machines.append({family, n});
        emulator->addDevice(family, n);
    }
    bool passwordOk = false;
    // The password must parse as an integer; its default is "0".
    const int password = p.value(QStringLiteral("password")).toInt(&passwordOk);
    if (!passwordOk) {
        std::fprintf(stderr, "horalog-clock: bad password\n");
        return 2;
    }
    // A missing or malformed value gives an invalid date, so punches are generated only when both
    // days are valid, and the clock is set only when its value is valid.
    const QDate from = QDate::fromString(p.value(QStringLiteral("logs-from")), Qt::ISODate);
    const QDate to = QDate::fromString(p.value(QStringLiteral("logs-to")), Qt::ISODate);
    const QDateTime clock = QDateTime::fromString(p.value(QStringLiteral("clock")), Qt::ISODate);
    for (const auto& [family, m] : machines) {
        emulator->withDevice(family, m, [&](EmulatedDevice& d) {
            // These counts are parsed unchecked; non-numeric text gives 0.
            d.addUsers(p.value(QStringLiteral("users")).toInt(), p.value(QStringLiteral("managers")).toInt(),
                p.value(QStringLiteral("first-enroll")).toUInt());
            if (from.isValid() && to.isValid())
                d.generatePunches(from, to, p.value(QStringLiteral("punches-per-day")).toInt());
            if (clock.isValid())
                d.setNow(clock);
            d.setCommPassword(password);
        });
        // The reply word limit applies only to M6 devices.
        if (family == Family::M6 && p.isSet(QStringLiteral("list-limit")))
            emulator->withDevice(
                m, [&](EmulatedM6& d) { d.setListWordLimit(p.value(QStringLiteral("list-limit")).toInt()); });
    }
    if (p.isSet(QStringLiteral("logs"))) {
        int loaded = 0, skipped = 0;
        QString error;
        if (!loadPunchFile(*emulator, p.value(QStringLiteral("logs")), &loaded, &skipped, &error)) {
            std::fprintf(stderr, "horalog-clock: %s\n", qPrintable(error));
            return 2;
        }
        std::fprintf(stderr, "horalog-clock: %d punches loaded, %d lines skipped\n", loaded, skipped);
    }
    // Each --fault is parsed in turn, and the first that fails to parse stops the program with its
    // error.
    for (const QString& faultText : p.values(QStringLiteral("fault"))) {
        QString error;
        const auto f = Fault::parse(faultText, &error);
        if (!f) {
            std::fprintf(stderr, "horalog-clock: %s\n", qPrintable(error));
            return 2;
        }
        emulator->addFault(*f);
    }
    if (p.isSet(QStringLiteral("export"))) {
        const QString file = p.value(QStringLiteral("export"));
        // The file is removed once, and then each M7 device, in command-line order, writes to the
        // same path.
        QFile::remove(file);
        for (const auto& [family, m] : machines) {
            if (family != Family::M7)
                continue;
            QString error;
            bool written = false;
            emulator->withDevice(family, m,
                [&](EmulatedDevice& d) { written = static_cast<EmulatedM7&>(d).writeExportFile(file, true, &error); });
            if (!written) {
                std::fprintf(stderr, "horalog-clock: %s\n", qPrintable(error));
                return 1;
            }
        }
    }

    if (p.isSet(QStringLiteral("push"))) {
        const QString target = p.value(QStringLiteral("push"));
        // The host is everything before the last colon and the port everything after it, so
        // "localhost:9000" gives host localhost and port 9000. The rate may be fractional but must
        // not be negative.
        const QString host = target.section(QLatin1Char(':'), 0, -2);
        bool portOk = false;
        const int port = target.section(QLatin1Char(':'), -1).toInt(&portOk);
        bool rateOk = false;
        const double rate = p.value(QStringLiteral("push-rate")).toDouble(&rateOk);
        if (host.isEmpty() || !portOk || port < 1 || port > 65535 || !rateOk || rate < 0) {
            std::fprintf(stderr, "horalog-clock: --push takes HOST:PORT, --push-rate a number\n");
            return 2;
        }
        // Only M7 and M9 devices get the target and rate.
        for (const auto& [family, m] : machines)
            if (family != Family::M6)
                emulator->withDevice(family, m, [&](EmulatedDevice& d) {
                    d.setPushTarget(host, port);
                    d.setPushRate(rate);
                });
    }
    // Devices push once they have a target, from the command line or set
    // over the line.
    PushClock pusher(emulator);
    // The pusher is started before the servers and is stopped first at shutdown.
    pusher.start();
    if (p.isSet(QStringLiteral("m9-files"))) {
        const QString folder = p.value(QStringLiteral("m9-files"));
        for (const auto& [family, m] : machines) {
            if (family != Family::M9)
                continue;
            bool written = false;
            emulator->withDevice(family, m, [&](EmulatedDevice& d) {
                auto& m9 = static_cast<EmulatedM9&>(d);
                // Machine 7 writes GLog_007.txt and Enroll_007.dat; the width is a minimum, so
                // machine 1234 writes GLog_1234.txt. The enrolment file is written only if the log
                // file succeeded.
                written = m9.writeLogFile(QStringLiteral("%1/GLog_%2.txt").arg(folder).arg(m, 3, 10, QLatin1Char('0')))
                    && m9.writeEnrollFile(
                        QStringLiteral("%1/Enroll_%2.dat").arg(folder).arg(m, 3, 10, QLatin1Char('0')));
            });
            if (!written) {
                std::fprintf(stderr, "horalog-clock: cannot write the M9 files into %s\n", qPrintable(folder));
                return 2;
            }
        }
    }
    PtyClock pty(emulator);
    QString error;
    if (!pty.start(&error)) {
        std::fprintf(stderr, "horalog-clock: %s\n", qPrintable(error));
        return 1;
    }
    TcpClock tcp(emulator);
    // A non-numeric --tcp reads as 0, which the option describes as any free port. tcp.port()
    // below then prints the port in use.
    if (p.isSet(QStringLiteral("tcp"))
        && !tcp.start(QStringLiteral("127.0.0.1"), p.value(QStringLiteral("tcp")).toInt(), &error)) {
        std::fprintf(stderr, "horalog-clock: %s\n", qPrintable(error));
        return 1;
    }
    // The handlers are installed after both servers have started and before the path is printed.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // stdout is flushed so that a host reading it through a pipe gets the path and address at
    // once.
    std::printf("%s\n", qPrintable(pty.path()));
    if (p.isSet(QStringLiteral("tcp")))
        std::printf("127.0.0.1:%d\n", tcp.port());
    std::fflush(stdout);
    // Polls the flag every 100 ms until SIGINT or SIGTERM sets it.
    while (!g_quit)
        ::usleep(100000);
    pusher.stop();
    tcp.stop();
    pty.stop();
    return 0;
}
