#pragma once
// Where an employee's photo lives: AppFolder + "PHOTO/" + the folder of the
// employee's department (DEPFIL) + "/" + file. Every part that comes from
// data (the folder, the employee's name, a chosen file's name) is reduced to
// one plain file-name component, so no name reaches outside PHOTO/.

#include <QString>

namespace horalog::personnel {

// One path component made safe: "/" and "\\" become "_", leading dots and
// control characters are dropped, and "", "." or ".." give an empty text.
QString safePathComponent(const QString& name);

// The photo folder of a department folder (DEPFIL; empty: PHOTO/ itself),
// ending in "/". appFolder ends in "/".
QString photoFolder(const QString& appFolder, const QString& departmentFolder);

// The photo file to show: the stored EMPPHO when set, else name + ".jpg";
// empty when the name leaves nothing safe.
QString photoPath(
    const QString& appFolder, const QString& departmentFolder, const QString& employeeName, const QString& storedFile);

// Copies a chosen picture into the department's photo folder as the
// employee's name with the picture's suffix ("张三.png"), creating the
// folder; answers the stored file name (EMPPHO), or empty with *error set.
QString storePhoto(const QString& appFolder, const QString& departmentFolder, const QString& employeeName,
    const QString& chosenFile, QString* error);

// True when `path` lies inside AppFolder + "PHOTO/" after resolving "..".
bool insidePhotoFolder(const QString& appFolder, const QString& path);

} // namespace horalog::personnel
