#pragma once
// The eleven leave types whose names the operator may change (window
// TFormUpdate): the name lives in three places at once — the leave-type row
// of BASE, the statistic item DAYC + the code's digits in DEFINE, and the
// language file. Throws DbError when the database fails.

#include "data/connection.h"

#include <QString>
#include <QVector>

namespace horalog::data {

struct LeaveTypeName {
    QString code; // "lv01" .. "lv11"
    QString textKey; // "GloRs_AffairsLeave" ..
};

// The eleven leave types in order.
const QVector<LeaveTypeName>& leaveTypeNames();

// The DEFINE column that holds the names of a login language: DEFCHS for
// "CHS", DEFCHT for "CHT", DEFENG for "EN". An empty language (a traditional
// Chinese system) writes DEFCHT; any other language writes DEFENG.
QString defineNameColumn(const QString& language);

// Writes one leave type's name into BASE (BASCHS of row "Lv" + digits) and
// into DEFINE ("DAYC" + digits, the language's column), in one transaction.
void saveLeaveTypeName(Connection& c, const QString& code, const QString& name, const QString& language);

} // namespace horalog::data
