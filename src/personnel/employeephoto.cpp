/*
 * Forms employee photo paths under AppFolder's PHOTO folder and copies chosen pictures there.
 * Every name taken from data goes through safePathComponent before photoFolder, photoPath or
 * storePhoto joins it into a path, and storePhoto checks its target with insidePhotoFolder before
 * writing through a temporary ".new" file beside it.
 */
#include "personnel/employeephoto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace horalog::personnel {

QString safePathComponent(const QString& name)
{
    QString out;
    out.reserve(name.size());
    // Separators and ":" become "_" so the name stays one component; codes below 0x20 and DEL are
    // dropped, not replaced.
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            out += QLatin1Char('_');
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out += c;
    }
    out = out.trimmed();
    // A name of dots alone ("." or "..") would name a folder, a leading dot a
    // hidden file; neither is a photo of someone.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    // Trimmed again because dropping dots can expose blanks: ". x" gives "x".
    return out.trimmed();
}

QString photoFolder(const QString& appFolder, const QString& departmentFolder)
{
    QString folder = appFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    folder += QStringLiteral("PHOTO/");
    const QString sub = safePathComponent(departmentFolder);
    if (!sub.isEmpty())
        folder += sub + QLatin1Char('/');
    return folder;
}

QString photoPath(
    const QString& appFolder, const QString& departmentFolder, const QString& employeeName, const QString& storedFile)
{
    QString file = safePathComponent(storedFile);
    // The stored file name wins; the employee name plus ".jpg" is used only when the stored name
    // reduces to nothing.
    if (file.isEmpty()) {
        const QString name = safePathComponent(employeeName);
        if (name.isEmpty())
            return {};
        file = name + QStringLiteral(".jpg");
    }
    return photoFolder(appFolder, departmentFolder) + file;
}

QString storePhoto(const QString& appFolder, const QString& departmentFolder, const QString& employeeName,
    const QString& chosenFile, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    const QString name = safePathComponent(employeeName);
    if (name.isEmpty())
        return fail(QStringLiteral("no employee name"));
    const QFileInfo source(chosenFile);
    if (!source.isFile())
        return fail(chosenFile + QStringLiteral(": no such file"));
    // Lower-cased, so "Photo.PNG" is stored with ".png"; a picture without a suffix is stored as
    // ".jpg".
    const QString suffix = safePathComponent(source.suffix()).toLower();
    const QString file = name + QLatin1Char('.') + (suffix.isEmpty() ? QStringLiteral("jpg") : suffix);
    const QString folder = photoFolder(appFolder, departmentFolder);
    if (!QDir().mkpath(folder))
        return fail(folder + QStringLiteral(": cannot create the folder"));
    const QString target = folder + file;
    if (!insidePhotoFolder(appFolder, target))
        return fail(target + QStringLiteral(": outside the photo folder"));
    // Picking the stored picture itself returns at once; removing the target below would delete
    // it.
    if (QFileInfo(target).absoluteFilePath() == source.absoluteFilePath())
        return file;
    const QString temporary = target + QStringLiteral(".new");
    QFile::remove(temporary);
    // QFile::copy and QFile::rename both refuse an existing target, hence the removal before each
    // of them.
    if (!QFile::copy(chosenFile, temporary))
        return fail(target + QStringLiteral(": cannot copy the picture"));
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        return fail(target + QStringLiteral(": cannot write the picture"));
    }
    return file;
}

bool insidePhotoFolder(const QString& appFolder, const QString& path)
{
    const QString root = QDir::cleanPath(QDir(appFolder).absoluteFilePath(QStringLiteral("PHOTO")));
    // A relative path resolves against appFolder and cleanPath folds ".."; the trailing "/" keeps
    // PHOTO itself and a sibling such as "PHOTO2" outside.
    const QString p = QDir::cleanPath(QDir(appFolder).absoluteFilePath(path));
    return p.startsWith(root + QLatin1Char('/'));
}

} // namespace horalog::personnel
