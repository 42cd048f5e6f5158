#pragma once
// The home folder (AppFolder): everything the program keeps beside its data
// lives here — config.ini, sys.ini, BasicMessage.ini, Login.ini, Grid.ini,
// Lang/, Log/, DbBak/, ReportFile/, PHOTO/, BMP/ and data.db.
//
// Where it is, in order: the command line's "--home DIR"; $HORALOG_HOME; the
// executable's own folder when it holds a sys.ini (a portable install);
// $XDG_DATA_HOME/horalog (~/.local/share/horalog when that is not set).
// Paths use "/" and the resolved AppFolder ends in "/", so that
// AppFolder + "sys.ini" names a file in it.
//
// Creating the folder and its sub-folders is createHomeFolder(); the files
// with their defaults come from ensureHomeFolder() in data/appconfig.h.

#include <QString>
#include <QStringList>

namespace horalog::settings {

// Everything the choice of the home folder depends on; fromProcess() reads it
// from the running program and its environment, tests fill it in by hand.
struct HomeFolderSources {
    QString option; // value of --home, empty when not given
    QString environment; // $HORALOG_HOME
    QString executableDir; // folder of the running executable
    QString xdgDataHome; // $XDG_DATA_HOME
    QString userHome; // $HOME

    static HomeFolderSources fromProcess(const QString& option);
};

// The sub-folders every home folder has.
QStringList homeSubFolders();

// Value of "--home DIR" or "--home=DIR" in a command line (the program name
// first, as QCoreApplication::arguments() gives it); empty when absent or
// when "--home" is the last argument.
QString homeOptionFromArguments(const QStringList& arguments);

// Absolute AppFolder ending in "/". Relative paths are taken from the current
// folder. Never fails; whether the folder exists is not checked.
QString resolveAppFolder(const HomeFolderSources& sources);
QString resolveAppFolder(const QString& option);

// Creates the folder and its missing sub-folders. Returns false with a reason
// in *error when one cannot be created; existing ones are left alone.
bool createHomeFolder(const QString& appFolder, QString* error = nullptr);

// The folder in the form AppFolder takes: absolute, "/" separators, ending "/".
QString normaliseAppFolder(const QString& path);

} // namespace horalog::settings
