/*
 * Runs the PostgreSQL client tools as child processes and reads what they print. findTool()
 * locates the executable; runTool() starts it with PGPASSWORD removed and stdin empty, drains both
 * pipes while polling for cancellation, and fills a ToolRun. dump, restore, listArchive,
 * archiveVersion and readWholeArchive only build argument lists for runTool and parse its output.
 * ToolRun::problem() turns a failed run into the text a Result carries.
 */
#include "maintenance/pgtools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace horalog::maintenance::pg {

// Reasons are checked in a fixed order: not started, then cancelled, then the exit code when
// stderr is empty, else stderr itself. For example, exit code 1 with nothing on stderr gives
// "pg_restore ended with exit code 1".
QString ToolRun::problem(const QString& tool) const
{
    if (!started)
        return err.isEmpty() ? QStringLiteral("%1 could not be started").arg(tool) : err;
    if (cancelled)
        return QStringLiteral("%1 was stopped").arg(tool);
    if (err.isEmpty())
        return QStringLiteral("%1 ended with exit code %2").arg(tool).arg(exitCode);
    return err;
}

QString findTool(const QString& name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Version folders are sorted numerically, newest first: "16" (16.0) comes before "9.6" (9.6).
    // A name that is not a number reads as 0 and comes last.
    std::sort(versions.begin(), versions.end(),
        [](const QString& a, const QString& b) { return a.toDouble() > b.toDouble(); });
    for (const QString& v : versions) {
        const QString p = lib.filePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(p).isExecutable())
            return p;
    }
    return {};
}

ToolRun runTool(const QString& name, const QStringList& args, const Progress& progress)
{
    ToolRun r;
    const QString program = findTool(name);
    if (program.isEmpty()) {
        r.err = QStringLiteral("%1 was not found (package postgresql-client)").arg(name);
        return r;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGPASSWORD"));
    p.setProcessEnvironment(env);
    // A tool that tries to read input gets end-of-file at once instead of waiting.
    p.setStandardInputFile(QProcess::nullDevice());
    // The tool ends with this program: a killed restore must not go on
    // behind its back.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.start(program, args);
    // A tool not started within 30 s answers with started false and Qt's error text.
    if (!p.waitForStarted(30000)) {
        r.err = p.errorString();
        return r;
    }
    r.started = true;
    QByteArray err;
    // Polls every 200 ms, so cancellation is noticed within about that time.
    while (!p.waitForFinished(200)) {
        if (p.state() == QProcess::NotRunning)
            break;
        // Keep the pipes from filling up.
        r.out += p.readAllStandardOutput();
        err += p.readAllStandardError();
        if (progress.cancelled && progress.cancelled()) {
            // After the kill, it waits up to 10 s for the process to end before reporting
            // cancelled.
            p.kill();
            p.waitForFinished(10000);
            r.cancelled = true;
            break;
        }
    }
    r.out += p.readAllStandardOutput();
    err += p.readAllStandardError();
    r.err = QString::fromLocal8Bit(err).trimmed();
    // A crash or a kill gives -1, so ok() is false even when the exit code reads 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

ToolRun dump(const std::string& conninfo, const QString& file, const Progress& progress)
{
    return runTool(QStringLiteral("pg_dump"),
        {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--file=") + file,
            QStringLiteral("--dbname=") + QString::fromStdString(conninfo)},
        progress);
}

bool looksLikeArchive(const QString& file)
{
    QFile f(file);
    // A custom-format archive begins with the five bytes "PGDMP"; an unreadable or shorter file
    // answers false.
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

ArchiveContents listArchive(const QString& file, const Progress& progress)
{
    ArchiveContents c;
    const ToolRun r = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, progress);
    if (!r.ok()) {
        c.error = r.problem(QStringLiteral("pg_restore"));
        return c;
    }
    c.readable = true;
    // "215; 1259 16385 TABLE public employee horalog"
    static const QRegularExpression line(QStringLiteral("^\\d+;\\s+\\d+\\s+\\d+\\s+TABLE\\s+(\\S+)\\s+(\\S+)\\s"));
    for (const QString& l : QString::fromUtf8(r.out).split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (m.hasMatch())
            c.tables << m.captured(2).toLower();
    }
    return c;
}

QString archiveVersion(const QString& file, QString* error, const Progress& progress)
{
    // --file=- sends the data of the verrecord table alone to standard output, which r.out
    // collects.
    const ToolRun r = runTool(QStringLiteral("pg_restore"),
        {QStringLiteral("--data-only"), QStringLiteral("--table=verrecord"), QStringLiteral("--file=-"), file},
        progress);
    if (!r.ok()) {
        if (error)
            *error = r.problem(QStringLiteral("pg_restore"));
        return {};
    }
    // COPY public.verrecord (ver) FROM stdin;
    // 1.0.0.1
    // \.
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("COPY ")) || !lines[i].contains(QLatin1String("verrecord")))
            continue;
        if (i + 1 < lines.size() && lines[i + 1] != QLatin1String("\\."))
            return lines[i + 1].section(QLatin1Char('\t'), 0, 0).trimmed();
        break;
    }
    return {};
}

ToolRun readWholeArchive(const QString& file, const Progress& progress)
{
    // The script is written to the null device; only the exit code and stderr tell whether the
    // archive could be read to its end.
    return runTool(QStringLiteral("pg_restore"), {QStringLiteral("--file=") + QProcess::nullDevice(), file}, progress);
}

ToolRun restore(const std::string& conninfo, const QString& file, const Progress& progress)
{
    // --clean --if-exists drops objects before recreating them. --single-transaction with
    // --exit-on-error undoes everything at the first error. --no-owner and --no-privileges skip
    // ownership and grants.
    return runTool(QStringLiteral("pg_restore"),
        {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
            QStringLiteral("--exit-on-error"), QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
            QStringLiteral("--no-password"), QStringLiteral("--dbname=") + QString::fromStdString(conninfo), file},
        progress);
}

} // namespace horalog::maintenance::pg
