/*
 * Builds the daily report window. Both constructors run the same build, which sets up the report
 * and adds the explain pane under the grid. It also adds a checkable "ExplainDay" action whose
 * toggled signal drives setExplainShown, and the window opens on an empty grid. A current-row
 * change explains the new row only while the pane is visible, so a hidden pane never queries. A
 * search is rebuilt inside the period before the rows are queried again.
 */
#include "ui/reports/dailyreportwindow.h"

#include "texts/language.h"
#include "ui/base/busyinfo.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/reports/dayexplainpane.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QVBoxLayout>

namespace horalog::ui {

TFormDayRep::TFormDayRep(QWidget* parent)
    : TFReportBase(QStringLiteral("FormDayRep"), 20, reports::ReportKind::Daily, parent)
{
    build();
}

// Lets a derived window pass its own name and rights group while reusing the same build.
TFormDayRep::TFormDayRep(const QString& name, int rightsGroup, QWidget* parent)
    : TFReportBase(name, rightsGroup, reports::ReportKind::Daily, parent)
{
    build();
}

void TFormDayRep::build()
{
    setupReport();
    installValueColours(true);

    m_explain = new TDayExplainPane(clientPanel());
    m_explain->setObjectName(QStringLiteral("ExplainPane"));
    m_explain->setVisible(false);
    gridLayout()->addWidget(m_explain);

    m_explainAction = popupMenu()->addAction(texts::gloRs(QStringLiteral("ExplainDay")));
    m_explainAction->setObjectName(QStringLiteral("actExplainDay"));
    m_explainAction->setCheckable(true);
    m_explainAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    m_explainAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_explainAction);
    connect(m_explainAction, &QAction::toggled, this, &TFormDayRep::setExplainShown);
    connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_explain->isVisibleTo(this))
            explainCurrentRow();
    });

    finishReport();
    showEmpty();
}

void TFormDayRep::setExplainShown(bool on)
{
    // When the action disagrees with the request, setting it emits toggled, which calls back with
    // both states equal. So the pane changes only on that second pass, and the action and the pane
    // cannot drift apart.
    if (m_explainAction->isChecked() != on) {
        m_explainAction->setChecked(on); // comes back here through toggled
        return;
    }
    m_explain->setVisible(on);
    if (on)
        explainCurrentRow();
}

void TFormDayRep::explainCurrentRow()
{
    const QModelIndex current = grid()->currentIndex();
    if (!current.isValid()) {
        m_explain->clear();
        return;
    }
    const QString employee = list()->value(current.row(), QStringLiteral("DAYEMP")).toString();
    const QDate day = list()->value(current.row(), QStringLiteral("DAYDAT")).toDate();
    // A row without an employee or a valid date clears the pane instead of asking the engine.
    if (employee.isEmpty() || !day.isValid()) {
        m_explain->clear();
        return;
    }
    m_explain->explain(employee, day);
}

void TFormDayRep::applySearch(const data::Condition& condition)
{
    TFBusyInfo::ShowBusy({}, this);
    // With an empty condition nothing is queried again, though the busy indicator is still shown
    // and hidden.
    if (!condition.empty()) {
        // Within the date range and within the period.
        data::Condition c;
        // The period range term comes first and each search term is then copied after it, so every
        // search stays within the period's dates.
        addPeriodRange(c, QStringLiteral("DAYDAT"), periodBegin(), periodEndBound());
        for (const auto& t : condition.terms())
            c.add(t.column, t.op, t.values);
        ShowSearchMessage(message(QStringLiteral("Message"), QStringLiteral("Searching")));
        requery(c);
        HideSearchMessage();
    }
    TFBusyInfo::HideBusy();
}

} // namespace horalog::ui
