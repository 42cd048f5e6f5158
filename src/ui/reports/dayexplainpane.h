#pragma once
// The explain pane: how the evaluation reached one employee-day's figures
// (which punch became which in- or out-punch and why, which leave cut which
// section, which rule step produced each figure), in the program's language.
// Shown below the daily report and the correction window.

#include <QDate>
#include <QWidget>

namespace horalog::ui {

class TDayExplainPane : public QWidget {
    Q_OBJECT
public:
    explicit TDayExplainPane(QWidget* parent = nullptr);

    // Explains the employee-day on the shared connection in the current
    // period; an employee outside the period shows why instead.
    void explain(const QString& employee, const QDate& day);
    void clear();
};

} // namespace horalog::ui
