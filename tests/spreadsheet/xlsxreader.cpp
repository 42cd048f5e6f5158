/*
 * Runs readxlsx.py from tests/spreadsheet under HORALOG_SOURCE_DIR with /usr/bin/python3 on one
 * workbook and parses its standard output as a JSON object; the summary form only adds a "summary"
 * argument. A run not finished within five minutes, or ending with a non-zero code, prints its
 * stderr and yields an empty object. The sheet and cell helpers turn 1-based positions into array
 * indexes.
 */
#include "xlsxreader.h"

#include <QJsonDocument>
#include <QProcess>

#include <cstdio>

namespace horalog::test {

namespace {

QJsonObject run(const QString& file, const QStringList& extra)
{
    const QString script = qEnvironmentVariable("HORALOG_SOURCE_DIR") + "/tests/spreadsheet/readxlsx.py";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{script, file} + extra);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "readxlsx.py failed: %s\n", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

QJsonObject readXlsx(const QString& file)
{
    return run(file, {});
}

QJsonObject readXlsxSummary(const QString& file)
{
    return run(file, {QStringLiteral("summary")});
}

QJsonObject xlsxSheet(const QJsonObject& book, int index)
{
    return book.value("sheets").toArray().at(index).toObject();
}

QJsonObject xlsxCell(const QJsonObject& sheet, int row, int column)
{
    // An index past the end gives an undefined value, so a missing sheet, row or cell reads as an
    // empty object rather than failing.
    return sheet.value("rows").toArray().at(row - 1).toArray().at(column - 1).toObject();
}

} // namespace horalog::test
