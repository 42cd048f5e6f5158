#pragma once
// The commands of horalog-cli. Each takes the global options and answers an
// exit code; the usage text of each stands in its table entry.

#include "clihome.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace horalog::cli {

struct Command {
    QString name;
    QString synopsis; // one line for the overview
    QString help; // the whole text of "horalog-cli COMMAND --help"
    std::function<int(GlobalOptions&)> run;
};

// Commands on the home folder and its database: init, upgrade, info.
std::vector<Command> databaseCommands();
// The batch jobs: import-punches, rebuild-day-punches, day-card, analyse,
// recompute, month-totals, explain.
std::vector<Command> jobCommands();
// devices list|add|remove, collect, device-time, device-status.
std::vector<Command> deviceCommands();
// backup, restore, compact, purge, initialise, factory-rules.
std::vector<Command> maintenanceCommands();
// employees list.
std::vector<Command> personnelCommands();
// import-employees.
std::vector<Command> importCommands();
// collector status.
std::vector<Command> collectorCommands();
// leave add, punch add, rest-days.
std::vector<Command> registrationCommands();
// schedule, schedule-copy.
std::vector<Command> policyCommands();
// report raw|daily|monthly|card.
std::vector<Command> reportCommands();
// The application object: a QGuiApplication for a report written as PDF
// (fonts and painting; offscreen without a display), else a QCoreApplication.
std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv);

} // namespace horalog::cli
