/*
 * Opens the monthly totals report through the shared report base, and wraps its statement so the
 * attendance-rate column is computed for each row as it is read. It also adds a charts action to
 * the pop-up menu and the button frame, which opens the month charts for the current range and
 * filter. A search runs only after rangeInPeriod() accepts the dates, and the constructor queries
 * the whole period at once.
 */
#include "ui/reports/monthlyreportwindow.h"

#include "engine/statisticitems.h"
#include "texts/language.h"
#include "ui/base/busyinfo.h"
#include "ui/base/buttonframes.h"
#include "ui/base/icons.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "ui/reports/monthcharts.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <cstdio>

namespace horalog::ui {

namespace {

// The month totals with the attendance rate of each row: worked over
// expected, two decimals, empty where nothing was expected.
class RateSource : public RowSource {
public:
    explicit RateSource(std::unique_ptr<data::Statement> statement)
        : m_rows(std::move(statement))
    {
    }
    // Finds the positions of the rate, worked and expected fields once the field list is known. A
    // missing field stays -1, and with no rate column next() computes nothing.
    void bindFields(const QStringList& fields) override
    {
        m_rows.bindFields(fields);
        m_rate = static_cast<int>(fields.indexOf(QStringLiteral("DAYCQR")));
        m_worked = static_cast<int>(fields.indexOf(QStringLiteral("DAYWOR")));
        m_expected = static_cast<int>(fields.indexOf(QStringLiteral("DAYYCQ")));
    }
    bool next() override
    {
        if (!m_rows.next())
            return false;
        // Reset for each row, so a row whose rate cannot be computed shows empty instead of the
        // previous row's rate.
        m_rateNull = true;
        if (m_rate >= 0) {
            // Null or unparseable worked and expected values are passed as empty optionals; when
            // no rate comes back, the cell stays null.
            const auto rate = engine::AttendanceRate(number(m_worked), number(m_expected));
            if (rate) {
                char b[32];
                // Two decimals, so a rate of 95.5 is shown as "95.50".
                std::snprintf(b, sizeof b, "%.2f", *rate);
                m_rateText = b;
                m_rateNull = false;
            }
        }
        return true;
    }
    bool isNull(int column) const override { return column == m_rate ? m_rateNull : m_rows.isNull(column); }
    std::string_view text(int column) const override
    {
        return column == m_rate ? std::string_view(m_rateText) : m_rows.text(column);
    }

private:
    std::optional<double> number(int column) const
    {
        if (column < 0 || m_rows.isNull(column))
            return std::nullopt;
        const std::string t(m_rows.text(column));
        bool ok = false;
        const double v = QString::fromStdString(t).toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }

    StatementSource m_rows;
    int m_rate = -1;
    int m_worked = -1;
    int m_expected = -1;
    bool m_rateNull = true;
    std::string m_rateText;
};

} // namespace

TFormMonRep::TFormMonRep(QWidget* parent)
    : TFReportBase(QStringLiteral("FormMonRep"), 21, reports::ReportKind::Monthly, parent)
{
    setupReport();
    installValueColours(false);

    m_charts = new QAction(texts::gloRs(QStringLiteral("RepCharts")), this);
    m_charts->setObjectName(QStringLiteral("actCharts"));
    popupMenu()->addAction(m_charts);
    connect(m_charts, &QAction::triggered, this, &TFormMonRep::showCharts);
    auto* chartButton = new QToolButton(buttons());
    chartButton->setObjectName(QStringLiteral("btnCharts"));
    chartButton->setDefaultAction(m_charts);
    m_charts->setIcon(frameIcon(QStringLiteral("Chart")));
    chartButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    chartButton->setAutoRaise(true);
    chartButton->setIconSize(QSize(22, 22));
    chartButton->setMinimumSize(60, 44);
    // The button goes in before the frame's last item; if the frame's layout is not a horizontal
    // box, the button is not put into any layout.
    if (auto* frame = qobject_cast<QHBoxLayout*>(buttons()->layout()))
        frame->insertWidget(frame->count() - 1, chartButton);

    finishReport();
    // The whole period's totals at once.
    requery({});
}

void TFormMonRep::openRows(const data::Condition& filter)
{
    // The base report statement is wrapped by RateSource, which adds the computed rate column.
    list()->open(std::make_unique<RateSource>(openReportStatement(filter)));
}

bool TFormMonRep::rangeInPeriod()
{
    // periodEndBound() is exclusive, so a to() equal to it is refused, as is any from() before the
    // period's start.
    if (from() < periodBegin() || to() >= periodEndBound()) {
        ShowInfo(message(QStringLiteral("Message"), QStringLiteral("DateRangeError")), this);
        return false;
    }
    return true;
}

bool TFormMonRep::search()
{
    if (!rangeInPeriod())
        return false;
    return TFReportBase::search();
}

void TFormMonRep::showCharts()
{
    showMonthCharts(this, from(), to(), currentFilter());
}

} // namespace horalog::ui
