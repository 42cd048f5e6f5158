#pragma once
// The explain pane: how the evaluation reached one employee-day's figures
// (which punch became which in- or out-punch and why, which leave cut which
// section, which rule step produced each figure), in the program's language.
// Shown below the daily report and the correction window.

#include <QDate>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace horalog::jobs {
struct DayExplanation;
}

namespace horalog::ui {

class TDayExplainPane : public QWidget {
    Q_OBJECT
public:
    explicit TDayExplainPane(QWidget* parent = nullptr);

    // Explains the employee-day on the shared connection in the current
    // period; an employee outside the period shows why instead.
    void explain(const QString& employee, const QDate& day);
    void clear();
    // The explanation shown.
    QString text() const;

private:
    QLabel* m_title = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

// An evaluated day as the operator reads it: its punches and leaves, what
// became of each punch and leave, the rule step behind every figure, and the
// row that results, in the language texts of the run.
QString explainDayText(const jobs::DayExplanation& explanation);

} // namespace horalog::ui
