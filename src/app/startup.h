#pragma once
// The pieces of the program's start and end that are not windows.

#include <QList>
#include <QString>

namespace horalog::app {

// Copies the delivered language files (Lang/EN/EN.ini, Lang/CHT/CHT.ini)
// into the home folder where they are missing; a file the site changed is
// never replaced. Answers the files written.
QStringList installLanguageFiles(const QString& appFolder);

// The window class of "--open CLASS" or "--open=CLASS" (a desktop shortcut
// such as "open the daily report"); empty when not given.
QString openOptionFromArguments(const QStringList& arguments);

// The other running instances of this executable started by the same user.
QList<qint64> siblingProcesses();
// Ends them (SIGTERM). The calling process and other users' processes are
// never touched. Answers how many were asked to end.
int terminateSiblingProcesses();

} // namespace horalog::app
