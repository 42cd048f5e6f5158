// horalog-cli: Horalog without windows. Every batch job a window runs is
// reachable from here; tests, benchmarks and scripts drive it.
#include "commands.h"

#include "maintenance/programlock.h"
#include "settings/homefolder.h"

#include <QCoreApplication>

#include <cstdio>

using namespace horalog::cli;

namespace {

std::vector<Command> allCommands()
{
    // Commands are listed in the overview in this order, and main runs the first one whose name
    // matches.
    std::vector<Command> all = databaseCommands();
    for (auto& c : jobCommands())
        all.push_back(std::move(c));
    for (auto& c : deviceCommands())
        all.push_back(std::move(c));
    for (auto& c : maintenanceCommands())
        all.push_back(std::move(c));
    for (auto& c : personnelCommands())
        all.push_back(std::move(c));
    for (auto& c : importCommands())
        all.push_back(std::move(c));
    for (auto& c : collectorCommands())
        all.push_back(std::move(c));
    for (auto& c : registrationCommands())
        all.push_back(std::move(c));
    for (auto& c : policyCommands())
        all.push_back(std::move(c));
    for (auto& c : reportCommands())
        all.push_back(std::move(c));
    return all;
}

QString overview(const std::vector<Command>& commands)
{
    QString s = QStringLiteral("Usage: horalog-cli [--home DIR] COMMAND [ARGS...]\n"
                               "       horalog-cli COMMAND --help\n\n"
                               "Global options:\n"
                               "  --home DIR   the home folder (default: $HORALOG_HOME, a portable install's\n"
                               "               folder, else ~/.local/share/horalog)\n"
                               "  --help       this text\n"
                               "  --version    the program version\n\n"
                               "Commands:\n");
    for (const auto& c : commands)
        s += QStringLiteral("  %1 %2\n").arg(c.name, -20).arg(c.synopsis);
    s += QStringLiteral("\nExit codes: 0 done, 1 failed, 2 wrong command line, 3 database unavailable,\n"
                        "4 cancelled (nothing changed), 5 done with rejected records or failed days,\n"
                        "6 the device did not answer or the collection was cut short.\n");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // The application is made before anything reads the arguments, since argc is passed by
    // reference and app.arguments() is read only afterwards.
    const auto application = createApplication(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("horalog-cli"));
    const auto commands = allCommands();

    GlobalOptions g;
    QString name;
    const QStringList args = app.arguments().mid(1);
    // Before a command name, only the global options are read. After it, every argument except
    // --help and -h goes to the command, so a --home written after the name reaches the command's
    // own parser.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!name.isEmpty()) {
            if (a == QLatin1String("--help") || a == QLatin1String("-h"))
                g.help = true;
            else
                g.args << a;
        } else if (a == QLatin1String("--home")) {
            // "--home" as the last argument has no folder to take and is a usage error.
            if (i + 1 >= args.size()) {
                printError(QStringLiteral("--home needs a folder"));
                return kExitUsage;
            }
            g.home = args[++i];
        } else if (a.startsWith(QLatin1String("--home="))) {
            // Seven characters, the length of "--home=", are cut off, so "--home=/srv/h" gives
            // /srv/h.
            g.home = a.mid(7);
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(overview(commands).toUtf8().constData(), stdout);
            return kExitOk;
        } else if (a == QLatin1String("--version")) {
            printLine(QStringLiteral(HORALOG_VERSION));
            return kExitOk;
        } else if (a.startsWith(QLatin1String("-"))) {
            printError(QStringLiteral("Unknown option %1\n").arg(a) + overview(commands));
            return kExitUsage;
        } else {
            // The first argument that is not an option becomes the command name; everything after
            // it is handled by the first branch.
            name = a;
        }
    }
    if (name.isEmpty()) {
        // With no command, the overview goes to stderr with kExitUsage, while an explicit --help
        // prints it to stdout with kExitOk.
        std::fputs(overview(commands).toUtf8().constData(), stderr);
        return kExitUsage;
    }
    for (const auto& c : commands) {
        if (c.name != name)
            continue;
        if (g.help) {
            // A command's help is printed without taking the program lock, so it works even while
            // a restore runs.
            printLine(c.help);
            return kExitOk;
        }
        // Every command holds the home folder's program lock until it ends; a
        // restore that runs now keeps it out.
        QString busy;
        // The shared lock is taken in the home folder resolved from --home before the command
        // runs. If it cannot be held, the reason is printed and kExitDatabase (3) is returned
        // without running anything.
        if (!horalog::maintenance::holdSharedLock(horalog::settings::resolveAppFolder(g.home), &busy)) {
            printError(busy);
            return kExitDatabase;
        }
        return c.run(g);
    }
    // An unmatched name prints the overview after the error and is a usage error.
    printError(QStringLiteral("Unknown command %1\n").arg(name) + overview(commands));
    return kExitUsage;
}
