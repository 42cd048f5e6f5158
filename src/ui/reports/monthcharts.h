#pragma once
// The monthly charts: per department the attendance rate, late and early
// minutes, absence and overtime of a range; per employee a month strip of
// worked, late, absent, leave and rest days. Printable, and saved as PNG or
// PDF.

#include "data/statements.h"
#include "reports/monthchartdata.h"
#include "ui/base/gridprinter.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QPrinter;
class QTabWidget;
class QWidget;

class QChart;
class QChartView;

namespace horalog::ui {

// TFormMonthCharts ("月度图表"): two pages, the departments of the range and
// one employee's strip, over the employees the monthly report's filter
// leaves.
class TFormMonthCharts : public QDialog {
    Q_OBJECT
public:
    TFormMonthCharts(const QDate& from, const QDate& to, const data::Condition& filter, QWidget* parent = nullptr);

    const reports::MonthChartData& data() const { return m_data; }
    const std::vector<reports::StripDay>& strip() const { return m_strip; }
    QComboBox* employeeCombo() const { return m_employees; }
    QTabWidget* pages() const { return m_pages; }
    QChart* rateChart() const { return m_rate; }
    QChart* lateChart() const { return m_late; }
    QChart* absenceChart() const { return m_absence; }
    QChart* stripChart() const { return m_stripChart; }

    // Shows the strip of an employee (work number); false when the employee
    // is not in the list.
    bool selectEmployee(const QString& employee);

    // The page shown now, drawn on a printer's pages (one chart a page) or
    // saved: ".png" as an image of the page, anything else as PDF. False when
    // the file cannot be written.
    void render(QPrinter* printer);
    bool saveAs(const QString& fileName);
    // The buttons: the print preview, and the save dialog then saveAs().
    void printClick();
    bool saveClick();

    // The title above every chart page: "月度图表 日期:从…至…".
    QString subtitle() const;

private:
    void load(const data::Condition& filter);
    void buildDepartmentCharts();
    void showStrip();
    QList<QChart*> shownCharts() const;

    QDate m_from, m_to;
    reports::MonthChartData m_data;
    std::vector<reports::StripDay> m_strip;
    QTabWidget* m_pages;
    QComboBox* m_employees;
    QChart* m_rate;
    QChart* m_late;
    QChart* m_absence;
    QChart* m_stripChart;
    QList<QChartView*> m_departmentViews;
    QChartView* m_stripView;
};

// Opens the charts of [from, to] for the employees the filter leaves.
void showMonthCharts(QWidget* parent, const QDate& from, const QDate& to, const data::Condition& filter);

// Tests and the screenshot script take the chart's print preview instead of
// its modal run; empty: run it.
void setChartPreviewHook(PrintPreviewHook hook);

} // namespace horalog::ui
