#pragma once
// Running horalog-cli as a person or a script does, for the CLI tests.

#include <QProcess>
#include <QString>
#include <QStringList>

struct CliRun {
    int code;
    QString out;
    QString err;
};

// horalog-cli with the arguments; with a home folder, "--home HOME" first.
inline CliRun runCli(const QStringList& args, const QString& home = {})
{
    QStringList all = args;
    if (!home.isEmpty())
        all = QStringList{QStringLiteral("--home"), home} + args;
    QProcess p;
    p.start(QStringLiteral(HORALOG_CLI), all);
    p.waitForFinished(300000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
