#pragma once
// Reads a written workbook back through /usr/bin/python3 and openpyxl
// (readxlsx.py beside this file) and hands the tests its cells as JSON.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace horalog::test {

// The whole workbook: sheets with name, merged ranges, widths and rows of
// cells {v, t, fmt, font, fill, border, align}. Empty object when the file
// cannot be read (the reason on stderr).
QJsonObject readXlsx(const QString& file);
// Per sheet only name, row count, the first two rows and the last one.
QJsonObject readXlsxSummary(const QString& file);

// Cell (row, column) of a sheet, both counted from 1 as the spreadsheet does.
QJsonObject xlsxCell(const QJsonObject& sheet, int row, int column);
QJsonObject xlsxSheet(const QJsonObject& book, int index);

} // namespace horalog::test
