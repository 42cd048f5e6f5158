/*
 * Sets up the raw punch report and adds a month-card button, placed in the button frame or else at
 * the top of the grid. It also adds a hidden day-card conversion action to the pop-up menu.
 * Searches are restricted to the period before the grid is re-queried, and the window opens on an
 * empty grid.
 */
#include "ui/reports/rawdatawindow.h"

#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/busyinfo.h"
#include "ui/base/buttonframes.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "ui/reports/daycardwindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace horalog::ui {

TFormOrgData::TFormOrgData(QWidget* parent)
    : TFReportBase(QStringLiteral("FormOrgData"), 18, reports::ReportKind::Raw, parent)
{
    setupReport();

    m_monthCard = new QPushButton(texts::gloRs(QStringLiteral("MonthCardReport")), this);
    m_monthCard->setObjectName(QStringLiteral("btnMonthCard"));
    markRightsExempt(m_monthCard);
    if (auto* frame = qobject_cast<QHBoxLayout*>(buttons()->layout()))
        frame->insertWidget(frame->count() - 1, m_monthCard);
    else
        gridLayout()->insertWidget(0, m_monthCard, 0, Qt::AlignLeft);
    connect(m_monthCard, &QPushButton::clicked, this, [this] { monthCard(); });

    m_dayCard = popupMenu()->addAction(texts::gloRs(QStringLiteral("OneCardToDayCard")));
    m_dayCard->setObjectName(QStringLiteral("actDayCard"));
    m_dayCard->setVisible(false);
    connect(m_dayCard, &QAction::triggered, this, [this] { dayCardConversion(); });

    finishReport();
    // The action's enabled state follows the change right; dayCardConversion() checks that right
    // again when it is called directly.
    m_dayCard->setEnabled(mayWrite(access::Right::Modify));
    showEmpty();
}

void TFormOrgData::applySearch(const data::Condition& condition)
{
    // An empty condition leaves the grid as it is.
    if (condition.empty())
        return;
    // Within the date range and within the period.
    data::Condition c;
    // The period bounds go in first and each search term is then copied after them, so every
    // search stays within the period.
    addPeriodRange(c, QStringLiteral("MULDAT"), periodBegin(), periodEndBound());
    for (const auto& t : condition.terms())
        c.add(t.column, t.op, t.values);
    // The busy indicator covers the requery only.
    TFBusyInfo::ShowBusy({}, this);
    requery(c);
    TFBusyInfo::HideBusy();
}

bool TFormOrgData::monthCard()
{
    return TFormDayCard::runMonthCard(this, from(), to());
}

bool TFormOrgData::dayCardConversion()
{
    if (!mayWrite(access::Right::Modify)) {
        ShowInfo(texts::gloRs(QStringLiteral("RepNoDayCardRight")), this);
        return false;
    }
    return TFormDayCard::runDayCardConversion(this, from(), to());
}

} // namespace horalog::ui
