#pragma once
// pg_dump and pg_restore, run as processes with an argument list (no shell).
// The connection string names no password: libpq takes it from its password
// file, and PGPASSWORD is removed from the tools' environment. A tool never
// asks for a password (--no-password) and never outlives the program that
// started it.

#include "maintenance/maintenance.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace horalog::maintenance::pg {

struct ToolRun {
    bool started = false;
    bool cancelled = false;
    int exitCode = -1;
    QByteArray out; // standard output
    QString err; // standard error, trimmed
    bool ok() const { return started && !cancelled && exitCode == 0; }
    // The tool's own words, or why it did not run.
    QString problem(const QString& tool) const;
};

// The full path of pg_dump or pg_restore: on PATH, else the newest one under
// /usr/lib/postgresql/*/bin. Empty when there is none.
QString findTool(const QString& name);

// Runs a tool to its end, or until progress.cancelled() says stop (it is
// killed then).
ToolRun runTool(const QString& name, const QStringList& args, const Progress& progress = {});

// pg_dump -Fc of the database into `file`.
ToolRun dump(const std::string& conninfo, const QString& file, const Progress& progress = {});

// Whether the file begins as a pg_dump archive does.
bool looksLikeArchive(const QString& file);

// What pg_restore --list says about an archive: the tables it holds (lower
// case) and whether the list could be read at all.
struct ArchiveContents {
    bool readable = false;
    QString error;
    QStringList tables;
};
ArchiveContents listArchive(const QString& file, const Progress& progress = {});

// The Ver row of VerRecord in the archive (trimmed), empty when none.
QString archiveVersion(const QString& file, QString* error, const Progress& progress = {});

// Reads the whole archive without restoring it: false when a part of it is
// missing or damaged.
ToolRun readWholeArchive(const QString& file, const Progress& progress = {});

// pg_restore --clean --if-exists --single-transaction into the database: all
// of it or nothing.
ToolRun restore(const std::string& conninfo, const QString& file, const Progress& progress = {});

} // namespace horalog::maintenance::pg
