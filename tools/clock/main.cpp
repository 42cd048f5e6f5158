// horalog-clock: emulates one or several M6 time clocks on a pseudo-terminal.
// The first line on standard output is the path a host opens as its serial
// port (with --tcp the second line is the TCP address); the emulator serves
// until it is interrupted or terminated.

#include "clockemulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace horalog::clock;

namespace {
std::atomic<bool> g_quit{false};
void onSignal(int)
{
    g_quit = true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("horalog-clock"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Time-clock emulator: M6 devices on a pseudo-terminal."));
    p.addHelpOption();
    p.addOption({QStringLiteral("machines"), QStringLiteral("Machine numbers on the line, comma-separated."),
        QStringLiteral("list"), QStringLiteral("1")});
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
    p.process(app);

    auto emulator = std::make_shared<ClockEmulator>();
    QList<int> machines;
    for (const QString& m : p.value(QStringLiteral("machines")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = m.trimmed().toInt(&ok);
        if (!ok || n < 0 || n > 65535) {
            std::fprintf(stderr, "horalog-clock: bad machine number \"%s\"\n", qPrintable(m));
            return 2;
        }
        machines.append(n);
        emulator->addDevice(n);
    }
    const QDate from = QDate::fromString(p.value(QStringLiteral("logs-from")), Qt::ISODate);
    const QDate to = QDate::fromString(p.value(QStringLiteral("logs-to")), Qt::ISODate);
    const QDateTime clock = QDateTime::fromString(p.value(QStringLiteral("clock")), Qt::ISODate);
    for (int m : machines) {
        emulator->withDevice(m, [&](EmulatedM6& d) {
            d.addUsers(p.value(QStringLiteral("users")).toInt(), p.value(QStringLiteral("managers")).toInt(),
                p.value(QStringLiteral("first-enroll")).toUInt());
            if (from.isValid() && to.isValid())
                d.generatePunches(from, to, p.value(QStringLiteral("punches-per-day")).toInt());
            if (clock.isValid())
                d.setNow(clock);
            if (p.isSet(QStringLiteral("list-limit")))
                d.setListWordLimit(p.value(QStringLiteral("list-limit")).toInt());
        });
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
    for (const QString& faultText : p.values(QStringLiteral("fault"))) {
        QString error;
        const auto f = Fault::parse(faultText, &error);
        if (!f) {
            std::fprintf(stderr, "horalog-clock: %s\n", qPrintable(error));
            return 2;
        }
        emulator->addFault(*f);
    }

    PtyClock pty(emulator);
    QString error;
    if (!pty.start(&error)) {
        std::fprintf(stderr, "horalog-clock: %s\n", qPrintable(error));
        return 1;
    }
    TcpClock tcp(emulator);
    if (p.isSet(QStringLiteral("tcp"))
        && !tcp.start(QStringLiteral("127.0.0.1"), p.value(QStringLiteral("tcp")).toInt(), &error)) {
        std::fprintf(stderr, "horalog-clock: %s\n", qPrintable(error));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("%s\n", qPrintable(pty.path()));
    if (p.isSet(QStringLiteral("tcp")))
        std::printf("127.0.0.1:%d\n", tcp.port());
    std::fflush(stdout);
    while (!g_quit)
        ::usleep(100000);
    tcp.stop();
    pty.stop();
    return 0;
}
