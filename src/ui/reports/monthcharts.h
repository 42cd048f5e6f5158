#pragma once
// The monthly charts: per department the attendance rate, late and early
// minutes, absence and overtime of a range; per employee a month strip of
// worked, late, absent, leave and rest days. Printable, and saved as PNG or
// PDF.

#include "data/statements.h"

#include <QDate>

class QWidget;

namespace horalog::ui {

// Opens the charts of [from, to] for the employees the filter leaves.
void showMonthCharts(QWidget* parent, const QDate& from, const QDate& to, const data::Condition& filter);

} // namespace horalog::ui
