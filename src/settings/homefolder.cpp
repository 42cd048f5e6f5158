/*
 * Decides where the home folder is and creates it. fromProcess gathers the command-line value,
 * environment variables and executable folder into HomeFolderSources. resolveAppFolder takes the
 * first usable source in a fixed order. normaliseAppFolder turns that choice into an absolute,
 * "/"-separated path ending in "/". createHomeFolder then makes the folder and every sub-folder
 * listed by homeSubFolders.
 */
#include "settings/homefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace horalog::settings {

HomeFolderSources HomeFolderSources::fromProcess(const QString& option)
{
    HomeFolderSources sources;
    sources.option = option;
    sources.environment = qEnvironmentVariable("HORALOG_HOME");
    sources.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    sources.userHome = qEnvironmentVariable("HOME");
    // On Linux /proc/self/exe is a link to the running executable; the folder of its target is
    // used when no application object exists.
    if (QCoreApplication::instance())
        sources.executableDir = QCoreApplication::applicationDirPath();
    else
        // Library users without an application object (tests, tools).
        sources.executableDir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    return sources;
}

QStringList homeSubFolders()
{
    return {QStringLiteral("Lang"), QStringLiteral("Log"), QStringLiteral("DbBak"), QStringLiteral("ReportFile"),
        QStringLiteral("PHOTO"), QStringLiteral("BMP")};
}

QString homeOptionFromArguments(const QStringList& arguments)
{
    const QString name = QStringLiteral("--home");
    // Starts at 1 to skip the program name. After "--" the remaining words are arguments, so a
    // later "--home" is not taken as the option.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (argument == name)
            return i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (argument.startsWith(name + u'='))
            return argument.mid(name.size() + 1);
    }
    return {};
}

QString normaliseAppFolder(const QString& path)
{
    // Relative paths resolve against the current folder at call time. cleanPath removes "." and
    // ".." segments and any final "/", and the "/" is added back once: "data/../home" from "/srv"
    // gives "/srv/home/".
    QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(path)));
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString resolveAppFolder(const HomeFolderSources& sources)
{
    // Blank values count as not given, so an empty --home or $HORALOG_HOME falls through to the
    // next source.
    if (!sources.option.trimmed().isEmpty())
        return normaliseAppFolder(sources.option.trimmed());
    if (!sources.environment.trimmed().isEmpty())
        return normaliseAppFolder(sources.environment.trimmed());
    // The executable's folder counts only when sys.ini there is a regular file.
    if (!sources.executableDir.isEmpty()
        && QFileInfo(QDir(sources.executableDir).filePath(QStringLiteral("sys.ini"))).isFile())
        return normaliseAppFolder(sources.executableDir);
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    QString dataHome = sources.xdgDataHome;
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome)) {
        // An empty $HOME falls back to Qt's home path.
        const QString home = sources.userHome.isEmpty() ? QDir::homePath() : sources.userHome;
        dataHome = home + QStringLiteral("/.local/share");
    }
    return normaliseAppFolder(dataHome + QStringLiteral("/horalog"));
}

QString resolveAppFolder(const QString& option)
{
    return resolveAppFolder(HomeFolderSources::fromProcess(option));
}

bool createHomeFolder(const QString& appFolder, QString* error)
{
    const QDir root(appFolder);
    // mkpath(".") creates the folder with any missing parents and also succeeds when the folder
    // already exists.
    if (!root.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("cannot create folder %1").arg(appFolder);
        return false;
    }
    // Stops at the first failure; sub-folders made before it stay.
    for (const QString& sub : homeSubFolders()) {
        if (!root.mkpath(sub)) {
            if (error)
                *error = QStringLiteral("cannot create folder %1").arg(root.filePath(sub));
            return false;
        }
    }
    return true;
}

} // namespace horalog::settings
