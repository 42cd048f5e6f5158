/*
 * Builds a dialog of bar charts over a date range: three department charts on the first tab and
 * one employee's day strip on the second, which it can print or save as PNG or PDF. The
 * constructor lays out the widgets and calls load(), which fetches the figures once, fills the
 * department charts and the employee combo, and then has showStrip() query the chosen employee's
 * days. Printing and saving both go through shownCharts(), so only the current tab is output, and
 * paintChart() draws each chart at the size asked for. A shared preview hook can take the print
 * preview in place of its modal run.
 */
#include "ui/reports/monthcharts.h"

#include "data/qtdate.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/gridexport.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace horalog::ui {

namespace {

// Looks up a language text by its key; the keys used here are plain ASCII literals.
QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// A function-local static, so one hook is shared by every dialog; it stays empty until
// setChartPreviewHook() sets it.
PrintPreviewHook& chartPreviewHook()
{
    static PrintPreviewHook h;
    return h;
}

// Animation is off so that a chart filled and then printed or saved at once is drawn with its
// final bars.
QChart* newChart(const QString& title)
{
    auto* c = new QChart;
    c->setTitle(title);
    c->legend()->setAlignment(Qt::AlignBottom);
    c->setAnimationOptions(QChart::NoAnimation);
    return c;
}

// Bar sets over the department names, each set a figure of the departments.
void fillBars(QChart* chart, const QStringList& categories, const QList<QPair<QString, QList<qreal>>>& sets,
    const QList<QColor>& colors)
{
    // Drops the earlier series and axes so the same chart can be refilled when the data changes.
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes())
        chart->removeAxis(a);
    auto* series = new QBarSeries;
    // top holds the largest value over all sets, so the y axis fits the tallest bar.
    qreal top = 0;
    for (int i = 0; i < sets.size(); ++i) {
        auto* set = new QBarSet(sets[i].first);
        set->append(sets[i].second);
        // Sets beyond the supplied colours keep their default colour.
        if (i < colors.size())
            set->setColor(colors[i]);
        for (qreal v : sets[i].second)
            top = std::max(top, v);
        series->append(set);
    }
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value"));
    series->setLabelsPrecision(4);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    auto* y = new QValueAxis;
    // Leaves 10% headroom above the tallest bar for the value labels: a top of 42 gives 0..46.2,
    // which applyNiceNumbers() then widens to round tick values. With every value zero, or no
    // departments, the range is 0..1 so the axis still has a span.
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
}

// Draws a chart into a rectangle of a painter at that size, whether or not
// its view is on screen.
void paintChart(QPainter& painter, QChart* chart, const QRectF& target)
{
    // The chart is resized to the target, and its layout activated at once, so the axes and legend
    // are placed for that size before rendering. The old size is restored afterwards so the
    // on-screen view keeps its layout.
    const QSizeF old = chart->size();
    chart->resize(target.size());
    if (chart->layout())
        chart->layout()->activate();
    // Renders the part of the scene the chart covers, starting at the chart's position, into the
    // target rectangle.
    chart->scene()->render(&painter, target, QRectF(chart->pos(), target.size()));
    chart->resize(old);
    if (chart->layout())
        chart->layout()->activate();
}

} // namespace

TFormMonthCharts::TFormMonthCharts(const QDate& from, const QDate& to, const data::Condition& filter, QWidget* parent)
    : QDialog(parent)
    , m_from(from)
    , m_to(to)
{
    setObjectName(QStringLiteral("FormMonthCharts"));
    setWindowTitle(t("MonthCharts"));
    resize(1000, 720);
    auto* l = new QVBoxLayout(this);
    auto* caption = new QLabel(subtitle(), this);
    caption->setObjectName(QStringLiteral("lblChartRange"));
    l->addWidget(caption);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcCharts"));
    auto* deptPage = new QWidget(m_pages);
    deptPage->setObjectName(QStringLiteral("tbsChartDepartments"));
    auto* grid = new QGridLayout(deptPage);
    m_rate = newChart(t("ChartAttendanceRate"));
    m_late = newChart(t("ChartLateEarly"));
    m_absence = newChart(t("ChartAbsenceOvertime"));
    const QList<QChart*> deptCharts{m_rate, m_late, m_absence};
    // The views share the chart objects, and i / 2 and i % 2 put the three charts at (0,0), (0,1)
    // and (1,0) of the grid.
    for (int i = 0; i < deptCharts.size(); ++i) {
        auto* v = new QChartView(deptCharts[i], deptPage);
        v->setRenderHint(QPainter::Antialiasing);
        v->setMinimumHeight(220);
        m_departmentViews << v;
        grid->addWidget(v, i / 2, i % 2);
    }
    m_pages->addTab(deptPage, t("ChartDepartments"));

    auto* empPage = new QWidget(m_pages);
    empPage->setObjectName(QStringLiteral("tbsChartEmployee"));
    auto* el = new QVBoxLayout(empPage);
    auto* pick = new QHBoxLayout;
    auto* lblEmp = new QLabel(t("ChartEmployee"), empPage);
    lblEmp->setObjectName(QStringLiteral("lblChartEmployee"));
    m_employees = new QComboBox(empPage);
    m_employees->setObjectName(QStringLiteral("cbChartEmployee"));
    m_employees->setMinimumWidth(200);
    pick->addWidget(lblEmp);
    pick->addWidget(m_employees);
    pick->addStretch(1);
    el->addLayout(pick);
    m_stripChart = newChart(t("ChartEmployeeStrip"));
    m_stripView = new QChartView(m_stripChart, empPage);
    m_stripView->setRenderHint(QPainter::Antialiasing);
    el->addWidget(m_stripView, 1);
    m_pages->addTab(empPage, t("ChartEmployeeStrip"));
    l->addWidget(m_pages, 1);

    auto* bottom = new QHBoxLayout;
    auto* print = new QPushButton(t("Print"), this);
    print->setObjectName(QStringLiteral("PrintBtn"));
    auto* save = new QPushButton(t("ChartSaveAs"), this);
    save->setObjectName(QStringLiteral("btnChartSave"));
    auto* close = new QPushButton(t("Close"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    bottom->addWidget(print);
    bottom->addWidget(save);
    bottom->addStretch(1);
    bottom->addWidget(close);
    // Auto-default is off so that pressing Enter does not click whichever button has the focus.
    for (QPushButton* b : {print, save, close})
        b->setAutoDefault(false);
    l->addLayout(bottom);

    connect(print, &QPushButton::clicked, this, &TFormMonthCharts::printClick);
    connect(save, &QPushButton::clicked, this, &TFormMonthCharts::saveClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Every change of the employee combo re-queries and redraws the strip.
    connect(m_employees, &QComboBox::currentIndexChanged, this, [this] { showStrip(); });

    // load() blocks the combo's signals while it fills the combo and then calls showStrip()
    // itself, so the strip is drawn once.
    load(filter);
}

QString TFormMonthCharts::subtitle() const
{
    const QString f = QStringLiteral("yyyy-MM-dd");
    // The texts are joined with no spaces added, so any spacing comes from the language texts.
    return t("Date") + QStringLiteral(":") + t("From") + m_from.toString(f) + t("To") + m_to.toString(f);
}

void TFormMonthCharts::load(const data::Condition& filter)
{
    // On a database error the message is shown and the data left empty, so the dialog still opens,
    // with empty charts and no employees.
    try {
        const data::Period& period = loginContext().Period;
        m_data = reports::loadMonthChartData(
            factory().connection(), period, data::toDate(m_from), data::toDate(m_to), filter);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        m_data = {};
    }
    buildDepartmentCharts();
    // Signals are blocked so clearing and adding items does not run showStrip() for each passing
    // index.
    m_employees->blockSignals(true);
    m_employees->clear();
    for (const auto& [id, name] : m_data.employees)
        m_employees->addItem(QString::fromStdString(id) + QStringLiteral(" ") + name, QString::fromStdString(id));
    m_employees->blockSignals(false);
    // -1 when there are no employees; currentData() is then empty and showStrip() draws an empty
    // strip.
    m_employees->setCurrentIndex(m_employees->count() > 0 ? 0 : -1);
    showStrip();
}

void TFormMonthCharts::buildDepartmentCharts()
{
    QStringList names;
    QList<qreal> rate, late, early, absent, overtime;
    for (const auto& d : m_data.departments) {
        // A department without a name is labelled by its code.
        names << (d.name.isEmpty() ? d.code : d.name);
        // A missing rate is charted as 0.
        rate << d.ratePercent.value_or(0);
        late << d.late;
        early << d.early;
        absent << d.absent;
        overtime << d.overtime;
    }
    fillBars(m_rate, names, {{t("ChartAttendanceRate"), rate}}, {QColor(0x2e, 0x7d, 0x32)});
    fillBars(m_late, names, {{t("ChartLate"), late}, {t("ChartEarly"), early}},
        {QColor(0x15, 0x65, 0xc0), QColor(0xef, 0x6c, 0x00)});
    fillBars(m_absence, names, {{t("ChartAbsence"), absent}, {t("ChartOvertime"), overtime}},
        {QColor(0xc6, 0x28, 0x28), QColor(0x6a, 0x1b, 0x9a)});
    // The rate chart has one set, so its legend would only repeat the title.
    m_rate->legend()->setVisible(false);
    if (m_data.departments.empty())
        m_rate->setTitle(t("ChartAttendanceRate") + QStringLiteral(" - ") + t("ChartNoData"));
}

bool TFormMonthCharts::selectEmployee(const QString& employee)
{
    // findData() matches the work number stored as item data, not the shown text.
    const int i = m_employees->findData(employee);
    if (i < 0)
        return false;
    m_employees->setCurrentIndex(i);
    // Called explicitly because setCurrentIndex() emits no change when i is already the current
    // index.
    showStrip();
    return true;
}

void TFormMonthCharts::showStrip()
{
    // Cleared first so that a failed query, or no employee, leaves an empty strip instead of the
    // previous employee's days.
    m_strip.clear();
    const QString emp = m_employees->currentData().toString();
    if (!emp.isEmpty()) {
        try {
            m_strip = reports::employeeStrip(factory().connection(), loginContext().Period, emp.toStdString(),
                data::toDate(m_from), data::toDate(m_to));
        } catch (const data::DbError& e) {
            ShowInfo(readErrorText(e), this);
        }
    }
    m_stripChart->removeAllSeries();
    for (QAbstractAxis* a : m_stripChart->axes())
        m_stripChart->removeAxis(a);
    m_stripChart->setTitle(
        t("ChartEmployeeStrip") + (emp.isEmpty() ? QString() : QStringLiteral(" - ") + m_employees->currentText()));
    using reports::DayState;
    // One stacked set per state. Each day adds 1 to the set of its own state and 0 to the others,
    // so each day column is one full-height bar in its state's colour; a day whose state is not
    // listed here gets no bar.
    const struct {
        DayState state;
        const char* key;
        QColor color;
    } kStates[] = {
        {DayState::Worked, "ChartWorked", QColor(0x43, 0xa0, 0x47)},
        {DayState::Late, "ChartLate", QColor(0x15, 0x65, 0xc0)},
        {DayState::Absent, "ChartAbsence", QColor(0xc6, 0x28, 0x28)},
        {DayState::Leave, "ChartLeave", QColor(0x8e, 0x24, 0xaa)},
        {DayState::Rest, "ChartRest", QColor(0x9e, 0x9e, 0x9e)},
    };
    auto* series = new QStackedBarSeries;
    // Wide bars so the day columns nearly touch, like a strip.
    series->setBarWidth(0.9);
    for (const auto& s : kStates) {
        auto* set = new QBarSet(t(s.key));
        set->setColor(s.color);
        set->setBorderColor(s.color);
        for (const auto& day : m_strip)
            set->append(day.state == s.state ? 1 : 0);
        series->append(set);
    }
    m_stripChart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    // The category labels are the day-of-month numbers of the strip days, in strip order.
    for (const auto& day : m_strip)
        x->append(QString::number(day.date.day()));
    auto* y = new QValueAxis;
    // The y axis is fixed at 0..1 and hidden, since each column is exactly one unit tall.
    y->setRange(0, 1);
    y->setVisible(false);
    m_stripChart->addAxis(x, Qt::AlignBottom);
    m_stripChart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
}

QList<QChart*> TFormMonthCharts::shownCharts() const
{
    // Tab index 1 is the employee page; any other index outputs the three department charts.
    if (m_pages->currentIndex() == 1)
        return {m_stripChart};
    return {m_rate, m_late, m_absence};
}

void TFormMonthCharts::render(QPrinter* printer)
{
    QPainter painter(printer);
    // The printable area is moved to the origin because painting on the printer starts at the top
    // left of that area.
    const QRectF page
        = printer->pageRect(QPrinter::DevicePixel).translated(-printer->pageRect(QPrinter::DevicePixel).topLeft());
    const QList<QChart*> charts = shownCharts();
    QFont titleFont = painter.font();
    titleFont.setPointSize(12);
    // One chart per page, each below its own heading band, which is two text lines high.
    for (int i = 0; i < charts.size(); ++i) {
        if (i > 0)
            printer->newPage();
        painter.setFont(titleFont);
        const QFontMetricsF fm(titleFont, printer);
        const qreal head = fm.height() * 2;
        painter.drawText(QRectF(page.left(), page.top(), page.width(), head), Qt::AlignLeft | Qt::AlignVCenter,
            windowTitle() + QStringLiteral("  ") + subtitle());
        // The chart is laid out at screen size and scaled onto the page.
        const QSizeF screen(1000, 1000 * (page.height() - head) / page.width());
        // Example: for a page 9000 device pixels wide and 6000 high with a 200-pixel heading,
        // screen is 1000 by 644.4 and scale is 9. Fonts and line widths therefore keep their
        // screen proportions rather than shrinking to printer resolution.
        const qreal scale = page.width() / screen.width();
        painter.save();
        painter.translate(page.left(), page.top() + head);
        painter.scale(scale, scale);
        paintChart(painter, charts[i], QRectF(QPointF(0, 0), screen));
        painter.restore();
    }
}

bool TFormMonthCharts::saveAs(const QString& fileName)
{
    if (fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        const QList<QChart*> charts = shownCharts();
        // Each chart is 1000 px wide: the single strip chart gets 420 px, and department charts
        // get 380 px each, stacked under a 40 px heading. Three charts give a 1000 by 1180 image.
        const QSize one(1000, charts.size() == 1 ? 420 : 380);
        const int head = 40;
        QImage image(one.width(), head + one.height() * static_cast<int>(charts.size()), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawText(QRect(10, 0, one.width() - 20, head), Qt::AlignLeft | Qt::AlignVCenter,
            windowTitle() + QStringLiteral("  ") + subtitle());
        for (int i = 0; i < charts.size(); ++i)
            paintChart(painter, charts[i], QRectF(0, head + i * one.height(), one.width(), one.height()));
        // The painter is ended before saving so all drawing is finished in the image.
        painter.end();
        return image.save(fileName, "PNG");
    }
    // Any name not ending in .png goes to a landscape PDF drawn by render().
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printer.setPageOrientation(QPageLayout::Landscape);
    // A folder that does not exist is refused before anything is painted.
    if (!QFileInfo(fileName).absoluteDir().exists())
        return false;
    render(&printer);
    // Success is judged only by the written file being non-empty.
    return QFileInfo(fileName).size() > 0;
}

void TFormMonthCharts::printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(windowTitle());
    // The preview calls render() whenever it needs its pages; when a hook is set, it receives the
    // dialog instead of exec().
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { render(p); });
    if (chartPreviewHook())
        chartPreviewHook()(preview);
    else
        preview.exec();
}

bool TFormMonthCharts::saveClick()
{
    // The window title is proposed as the PNG name.
    const QString proposed = windowTitle() + QStringLiteral(".png");
    const QString chosen = exportFileChooser(this, proposed, QStringLiteral("PNG (*.png);;PDF (*.pdf)"));
    if (chosen.isEmpty())
        return false;
    QString file = chosen;
    // A chosen name without .png or .pdf gets .png, so saveAs() writes an image.
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
        && !file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".png");
    if (!saveAs(file)) {
        ShowInfo(t("ChartSaveFailed").arg(file), this);
        return false;
    }
    return true;
}

void showMonthCharts(QWidget* parent, const QDate& from, const QDate& to, const data::Condition& filter)
{
    // Runs modally; the dialog lives on the stack and is destroyed when exec() returns.
    TFormMonthCharts w(from, to, filter, parent);
    w.exec();
}

void setChartPreviewHook(PrintPreviewHook hook)
{
    // Setting an empty hook brings back the modal preview run.
    chartPreviewHook() = std::move(hook);
}

} // namespace horalog::ui
