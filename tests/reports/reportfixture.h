#pragma once
// A seeded month for the report tests: January 2024 with employees in two
// departments (01 总部 and its sub-department 0101 生产部), a day-punch row and a
// daily result for each of them on every day, and a month card.

#include "data/connection.h"
#include "data/period.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace horalog::reports::test {

// Employees E0001..E<n>: odd ones in 01, even ones in 0101. Every day each
// works 8 hours (DAYWOR 8.00) punched 08:00-17:00; E0001 is 5 minutes late on
// every Monday (DAYLAT 5). Card rows hold two punches on the 1st and four on
// the 2nd.
void seedMonth(data::Connection& db, int employees);

// The text of a PDF as pdftotext -layout gives it, pages split at form feeds;
// empty when the tool fails.
QStringList pdfPages(const QString& path);
// The page count pdfinfo reports, -1 when it fails.
int pdfPageCount(const QString& path);

} // namespace horalog::reports::test
