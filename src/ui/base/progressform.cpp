/*
 * Runs long work behind a modal progress dialog. runJob starts the job on a QThread with a
 * ProgressReporter that both threads share. A 50 ms timer copies the reporter's counts and caption
 * into the window, and the worker's finished signal accepts the dialog. Cancel, Escape and the
 * first close only raise the reporter's cancel flag, so the job itself must notice it and return.
 * A separate main-thread dialog, created on first use, serves ShowProgress, UpdateProgress and
 * HideProgress, which pump events themselves.
 */
#include "ui/base/progressform.h"

#include "texts/language.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace horalog::ui {

namespace {
// Set only while runJob runs; running() reads it.
QPointer<TProgressForm> g_running;
// Goes null when HideProgress deletes the form, so the next ShowProgress builds a new one.
QPointer<TProgressForm> g_mainThreadForm;
} // namespace

void ProgressReporter::setCaption(const QString& caption)
{
    // The caption is a QString, so unlike the atomic counters it needs the mutex.
    std::lock_guard lock(m_lock);
    m_caption = caption;
}

QString ProgressReporter::caption() const
{
    std::lock_guard lock(m_lock);
    return m_caption;
}

void ProgressReporter::setMaximum(qint64 maximum)
{
    m_maximum = maximum;
}

bool ProgressReporter::setPosition(qint64 position)
{
    m_position = position;
    // The answer lets a job stop at the same call that reports its progress.
    return !m_cancel.load();
}

TProgressForm::TProgressForm(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(texts::gloRs(QStringLiteral("ProgressForm")));
    setModal(true);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(18, 16, 18, 14);
    l->setSpacing(10);
    m_caption = new QLabel(title, this);
    m_caption->setObjectName(QStringLiteral("lblCaption"));
    m_caption->setMinimumWidth(360);
    l->addWidget(m_caption);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setTextVisible(true);
    l->addWidget(m_gauge);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton(texts::gloRs(QStringLiteral("Cancel")), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setAutoDefault(false);
    row->addWidget(m_cancel);
    l->addLayout(row);
    // Cancelling only raises the flag. Disabling the button and relabelling it keeps a second
    // press from doing anything while the job winds down.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_reporter) {
            m_reporter->cancel();
            m_cancel->setEnabled(false);
            m_cancel->setText(texts::gloRs(QStringLiteral("Waitting")));
        }
    });
    // Only runJob shows Cancel; the main-thread form never has a reporter.
    m_cancel->setVisible(false);
}

void TProgressForm::poll()
{
    if (!m_reporter)
        return;
    const qint64 max = m_reporter->maximum();
    const qint64 pos = m_reporter->position();
    // QProgressBar takes int; scale large counts down.
    if (max > 0) {
        // A 0..1000 scale gives tenth-percent steps whatever the count. For example, position
        // 500000 of 1000000 gives 500, and position 250 gives 0.
        m_gauge->setRange(0, 1000);
        m_gauge->setValue(static_cast<int>(qBound<qint64>(qint64(0), pos * 1000 / max, qint64(1000))));
    } else {
        // A maximum of 0 or below turns the bar into a busy indicator.
        m_gauge->setRange(0, 0);
    }
    const QString c = m_reporter->caption();
    // An empty caption keeps the last one shown.
    if (!c.isEmpty() && c != m_caption->text())
        m_caption->setText(c);
}

TProgressForm::Result TProgressForm::runJob(QWidget* parent, const QString& title, Job job)
{
    ProgressReporter reporter;
    reporter.setCaption(title);
    TProgressForm form(title, parent);
    // The reporter lives on runJob's stack; runJob waits for the thread before returning, so the
    // job never outlives it.
    form.m_reporter = &reporter;
    form.m_cancel->setVisible(true);
    g_running = &form;

    Result result;
    std::exception_ptr failure;
    // The job runs with everything captured by reference. Its exceptions are caught on the worker
    // thread and rethrown below on the main thread.
    QThread* worker = QThread::create([&] {
        try {
            job(reporter);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // finished is emitted on the worker thread; with the form as context, accept() runs on the
    // main thread and ends exec().
    QObject::connect(worker, &QThread::finished, &form, [&form] { form.accept(); });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &form, [&form] { form.poll(); });
    ticker.start(50);
    worker->start();
    form.exec();
    // exec() can only end early through the window system; wait for the job.
    if (!worker->isFinished()) {
        reporter.cancel();
        worker->wait();
    }
    ticker.stop();
    // The QThread from create() has no parent and is freed here, once it has finished.
    delete worker;
    g_running = nullptr;

    // An exception is checked before cancellation, so a job that throws after a Cancel still reads
    // Failed.
    if (failure) {
        result.outcome = Outcome::Failed;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            result.error = QString::fromUtf8(e.what());
        } catch (...) {
            result.error = texts::gloRs(QStringLiteral("ProgramError"));
        }
    } else if (reporter.cancelled()) {
        result.outcome = Outcome::Cancelled;
    }
    return result;
}

TProgressForm* TProgressForm::running()
{
    return g_running.data();
}

void TProgressForm::closeEvent(QCloseEvent* event)
{
    // Closing the window asks the job to stop; it closes when the job has.
    if (m_reporter && !m_reporter->cancelled()) {
        m_cancel->click();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TProgressForm::keyPressEvent(QKeyEvent* event)
{
    // Escape would normally reject the dialog. Here it only cancels a job, and on the main-thread
    // form it does nothing.
    if (event->key() == Qt::Key_Escape) {
        if (m_reporter)
            m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressForm::ShowProgress(const QString& title, qint64 maximum, QWidget* parent)
{
    if (!g_mainThreadForm) {
        // Application-modal, and reused by later ShowProgress calls until HideProgress.
        g_mainThreadForm = new TProgressForm(title, parent);
        g_mainThreadForm->setWindowModality(Qt::ApplicationModal);
    }
    g_mainThreadForm->m_caption->setText(title);
    // Unlike runJob's scaled gauge, this one counts in the caller's units, clamped to int.
    g_mainThreadForm->m_gauge->setRange(0, static_cast<int>(qBound<qint64>(qint64(0), maximum, qint64(INT_MAX))));
    g_mainThreadForm->m_gauge->setValue(0);
    g_mainThreadForm->show();
    g_mainThreadForm->raise();
    // The caller keeps the main thread busy, so events are processed here to paint the window.
    QCoreApplication::processEvents();
}

void TProgressForm::UpdateProgress(qint64 position)
{
    if (g_mainThreadForm)
        g_mainThreadForm->m_gauge->setValue(static_cast<int>(qBound<qint64>(qint64(0), position, qint64(INT_MAX))));
    QCoreApplication::processEvents();
}

void TProgressForm::HideProgress()
{
    // Deleting also nulls the QPointer; with no form this deletes null, which does nothing.
    delete g_mainThreadForm.data();
}

} // namespace horalog::ui
