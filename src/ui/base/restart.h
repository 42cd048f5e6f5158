#pragma once
// RestartApplication: tells the operator that the program restarts, in a
// message box that confirms itself after 15 seconds and counts down in its
// caption, then ends the program and starts it again as a new process.
//
// AutoCloseNextDialog arms a timer before a modal box is shown: it finds the
// box that becomes active, and when the time is up confirms (Enter) or closes
// it; with a countdown the caption reads "(%d)  caption" meanwhile.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;
class QWidget;

namespace horalog::ui {

class AutoCloseNextDialog : public QObject {
    Q_OBJECT
public:
    AutoCloseNextDialog(int timeoutMs, bool countdown, bool confirm, QObject* parent = nullptr);
    // The caption during the countdown: "(15)  考勤管理系统".
    static QString countdownCaption(int seconds, const QString& caption);
    QWidget* watched() const { return m_target.data(); }

private:
    void tick();

    int m_timeoutMs;
    bool m_countdown;
    bool m_confirm;
    qint64 m_started;
    QTimer* m_timer;
    QPointer<QWidget> m_target;
    QWidget* m_before;
    QString m_caption;
};

// Replaces what happens after the message (tests: record instead of
// restarting). Empty: start the executable again and quit.
void setRestartHandler(std::function<void()> handler);
// True once a restart has been asked for in this run: the program then ends
// without touching other instances.
bool restartRequested();

void RestartApplication(QWidget* parent = nullptr, int seconds = 15);

} // namespace horalog::ui
