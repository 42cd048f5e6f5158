#pragma once
// The progress window TProgressForm ("进度显示") and the way long work runs
// behind it.
//
// runJob() runs a job on a worker thread while the window shows its progress
// and keeps every other window of the program disabled. The job reports
// through a ProgressReporter and must stop when setPosition() (or
// cancelled()) says the operator pressed Cancel; runJob then answers
// Cancelled. An exception thrown by the job comes back as Failed with its
// text. The job must not touch widgets or the main thread's connection: it
// opens its own (TFactoryEx::openBatchConnection()).
//
// For work that stays on the main thread the classic routines ShowProgress,
// UpdateProgress (which also processes pending window messages) and
// HideProgress remain.

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class QLabel;
class QProgressBar;
class QPushButton;

namespace horalog::ui {

// What a running job sees. Thread-safe.
class ProgressReporter {
public:
    void setCaption(const QString& caption);
    void setMaximum(qint64 maximum);
    // False once the operator has cancelled: the job stops then.
    bool setPosition(qint64 position);
    bool step() { return setPosition(m_position.load() + 1); }
    bool cancelled() const { return m_cancel.load(); }
    void cancel() { m_cancel = true; }

    QString caption() const;
    qint64 maximum() const { return m_maximum.load(); }
    qint64 position() const { return m_position.load(); }

private:
    mutable std::mutex m_lock;
    QString m_caption;
    std::atomic<qint64> m_maximum{0};
    std::atomic<qint64> m_position{0};
    std::atomic<bool> m_cancel{false};
};

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(const QString& title, QWidget* parent = nullptr);

    enum class Outcome { Completed, Cancelled, Failed };
    struct Result {
        Outcome outcome = Outcome::Completed;
        QString error; // Failed: the job's exception text
    };
    using Job = std::function<void(ProgressReporter&)>;

    // Runs the job behind a modal progress window; returns when it has ended.
    static Result runJob(QWidget* parent, const QString& title, Job job);
    // The window of the job running now, if any (tests press its Cancel).
    static TProgressForm* running();

    QPushButton* cancelButton() const { return m_cancel; }
    QProgressBar* gauge() const { return m_gauge; }

    // Main-thread form.
    static void ShowProgress(const QString& title, qint64 maximum, QWidget* parent = nullptr);
    static void UpdateProgress(qint64 position);
    static void HideProgress();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void poll();

    QLabel* m_caption;
    QProgressBar* m_gauge;
    QPushButton* m_cancel;
    ProgressReporter* m_reporter = nullptr;
};

} // namespace horalog::ui
