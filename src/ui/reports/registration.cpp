/*
 * Registers the five report windows with the window registry, each under its class name and a
 * rights group number. Four go through TFReportBase::registerReportWindow, so their creation first
 * checks for a loaded period.
 */
#include "ui/reports/registration.h"

#include "ui/base/windowregistry.h"
#include "ui/reports/dailycorrectionwindow.h"
#include "ui/reports/dailyreportwindow.h"
#include "ui/reports/monthlyreportwindow.h"
#include "ui/reports/rawdatawindow.h"
#include "ui/reports/daycardwindow.h"

namespace horalog::ui {

void registerReportsWindows()
{
    // Each window registers itself here with its rights group.
    TFReportBase::registerReportWindow<TFormOrgData>(QStringLiteral("TFormOrgData"), 18);
    TFReportBase::registerReportWindow<TFormDayRep>(QStringLiteral("TFormDayRep"), 20);
    TFReportBase::registerReportWindow<TFormMonRep>(QStringLiteral("TFormMonRep"), 21);
    // This one goes straight to WindowRegistry::registerWindow, so the periodLoaded() wrapper that
    // registerReportWindow adds is not applied to it.
    WindowRegistry::registerWindow<TFormDayCard>(QStringLiteral("TFormDayCard"), 18);
    TFReportBase::registerReportWindow<TFormDayRepUpdate>(QStringLiteral("TFormDayRepUpdate"), 19);
}

} // namespace horalog::ui
