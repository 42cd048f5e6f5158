/*
 * Shows the restart message and lets an AutoCloseNextDialog confirm it after a timeout. It then
 * starts the executable again with the operator's home-folder arguments and exits.
 * AutoCloseNextDialog checks every 100 ms for a modal widget other than the one active when it was
 * built. It then counts down in that widget's caption and confirms or closes it when the time is
 * up. An installed restart handler replaces both the counting box and the new process.
 */
#include "ui/base/restart.h"

#include "texts/language.h"
#include "ui/base/messages.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace horalog::ui {

namespace {
std::function<void()> g_restartHandler;
// Set by RestartApplication and never cleared in this run.
bool g_restartRequested = false;
} // namespace

// The watcher must be built before the box's exec(): the modal widget already active now is
// recorded so it is not mistaken for the new box.
AutoCloseNextDialog::AutoCloseNextDialog(int timeoutMs, bool countdown, bool confirm, QObject* parent)
    : QObject(parent)
    , m_timeoutMs(timeoutMs)
    , m_countdown(countdown)
    , m_confirm(confirm)
    , m_started(QDateTime::currentMSecsSinceEpoch())
    , m_timer(new QTimer(this))
    , m_before(QApplication::activeModalWidget())
{
    connect(m_timer, &QTimer::timeout, this, &AutoCloseNextDialog::tick);
    m_timer->start(100);
}

QString AutoCloseNextDialog::countdownCaption(int seconds, const QString& caption)
{
    // "%2s" pads the empty string to two spaces: 15 and "T" give "(15)  T".
    return QString::asprintf("(%d)%2s", seconds, "") + caption;
}

void AutoCloseNextDialog::tick()
{
    // Until a box is found, each tick only looks for a new modal widget.
    if (!m_target) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == m_before)
            return;
        m_target = w;
        m_caption = w->windowTitle();
    }
    // A box that was closed, or disabled by a box above it, ends the watch for good with its own
    // caption restored.
    if (!m_target->isVisible() || !m_target->isEnabled()) {
        m_timer->stop();
        if (m_target)
            m_target->setWindowTitle(m_caption);
        return;
    }
    // Time counts from construction, not from when the box appeared.
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_started;
    if (elapsed >= m_timeoutMs) {
        m_timer->stop();
        m_target->setWindowTitle(m_caption);
        if (m_confirm) {
            // For a message box its default button is clicked; any other widget is sent a Return
            // key press.
            if (auto* box = qobject_cast<QMessageBox*>(m_target.data()); box && box->defaultButton())
                box->defaultButton()->click();
            else
                QApplication::postEvent(m_target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        } else {
            m_target->close();
        }
        return;
    }
    if (m_countdown) {
        // Rounding up shows 15 when 14.2 s are left and 1 for the last fraction, so 0 never
        // appears.
        const int left = static_cast<int>(std::ceil((m_timeoutMs - elapsed) / 1000.0));
        m_target->setWindowTitle(countdownCaption(left, m_caption));
    }
}

void setRestartHandler(std::function<void()> handler)
{
    g_restartHandler = std::move(handler);
}

bool restartRequested()
{
    return g_restartRequested;
}

void RestartApplication(QWidget* parent, int seconds)
{
    const QString text = texts::expandLineBreaks(texts::gloRs(QStringLiteral("RestartApplication")));
    g_restartRequested = true;
    if (g_restartHandler) {
        // With a handler the message is a plain ShowInfo, which an interceptor may answer, with no
        // countdown.
        ShowInfo(text, parent);
        g_restartHandler();
        return;
    }
    QMessageBox box(QMessageBox::Information, applicationTitle(), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(texts::gloRs(QStringLiteral("Confirm")));
    box.setDefaultButton(QMessageBox::Ok);
    // Built after the box but before exec(): 15 seconds gives 15000 ms, with countdown and confirm
    // on.
    AutoCloseNextDialog autoClose(seconds * 1000, true, true);
    box.exec();

    // The new process keeps the home folder the operator started with.
    QStringList args;
    const QStringList own = QCoreApplication::arguments();
    // Index 0 is the program itself. Only the home option passes on: "app --home H -x" restarts as
    // "--home H".
    for (int i = 1; i < own.size(); ++i) {
        if (own.at(i) == QLatin1String("--home") && i + 1 < own.size())
            args << own.at(i) << own.at(i + 1);
        else if (own.at(i).startsWith(QLatin1String("--home=")))
            args << own.at(i);
    }
    QProcess::startDetached(QCoreApplication::applicationFilePath(), args);
    // Ends this process's event loop once the new process has been asked to start.
    QCoreApplication::exit(0);
}

} // namespace horalog::ui
