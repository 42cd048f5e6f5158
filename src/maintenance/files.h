#pragma once
// Writing a file so that it appears whole or not at all: the work is done
// under a temporary name beside the target, then renamed into place.

#include <QString>

namespace horalog::maintenance::files {

// The temporary name of a target for this process: target + ".part-" + pid.
QString partName(const QString& target);

// Removes temporary files of the target left by processes that no longer
// run (a backup that was killed); those of running processes stay.
void removeStaleParts(const QString& target);

// Puts the complete file `from` at `to` and makes the rename durable.
// replace: an existing `to` is replaced in one step; otherwise an existing
// `to` makes it fail with *exists set and `from` stays. False with a reason
// on failure.
bool moveIntoPlace(const QString& from, const QString& to, bool replace, bool* exists, QString* error);

// Writes the folder's entries to disk (after a rename in it).
void syncFolder(const QString& folder);

// Copies a file byte for byte and writes it to disk (only for a database that
// no connection has open).
bool copyClosedFile(const QString& from, const QString& to, QString* error);

// Removes a file; true when it is gone.
bool removeFile(const QString& path);

} // namespace horalog::maintenance::files
