/*
 * Keeps two floating messages, a busy notice and a search message, each built on first show and
 * deleted on hide. Their QPointer globals become null once a frame is deleted, so the next show
 * builds it afresh. Both are frameless, stay on top, are centred, and are painted at once so they
 * appear while the caller keeps the event loop busy.
 */
#include "ui/base/busyinfo.h"

#include "texts/language.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

QPointer<QFrame> g_busy;
QPointer<QFrame> g_search;

void centre(QWidget* w, QWidget* over)
{
    // Centres over the given window's frame or, without one, over the primary screen's available
    // area.
    QRect area = over ? over->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

void repaintNow(QWidget* w)
{
    w->repaint();
    // User input is excluded so clicks and keys reach no window while the message is painted.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void TFBusyInfo::ShowBusy(const QString& text, QWidget* parent)
{
    const QString t = text.isEmpty() ? texts::gloRs(QStringLiteral("FBusyInfo")) : text;
    if (!g_busy) {
        // The parent is used only when the frame is built; later calls reuse that frame but centre
        // it over their own window.
        g_busy = new QFrame(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        g_busy->setObjectName(QStringLiteral("FBusyInfo"));
        g_busy->setStyleSheet(
            QStringLiteral("QFrame#FBusyInfo{background:#2f8f4e;border:1px solid #1f6b38;border-radius:6px;}"
                           "QLabel{color:white;font-size:14px;font-weight:bold;}"));
        auto* l = new QVBoxLayout(g_busy);
        l->setContentsMargins(28, 18, 28, 18);
        auto* label = new QLabel(g_busy);
        label->setObjectName(QStringLiteral("lblWaitting"));
        label->setAlignment(Qt::AlignCenter);
        l->addWidget(label);
    }
    g_busy->findChild<QLabel*>()->setText(t);
    g_busy->adjustSize();
    // Never smaller than 320 by 80, even for a short text.
    g_busy->resize(qMax(g_busy->width(), 320), qMax(g_busy->height(), 80));
    centre(g_busy, parent ? parent->window() : nullptr);
    g_busy->show();
    g_busy->raise();
    repaintNow(g_busy);
}

void TFBusyInfo::HideBusy()
{
    // When no frame exists the pointer is null and the delete does nothing.
    delete g_busy.data();
}

QWidget* TFBusyInfo::current()
{
    return g_busy.data();
}

void ShowSearchMessage(const QString& text)
{
    if (!g_search) {
        // Built without a parent, so it is centred on the primary screen and lives until
        // HideSearchMessage.
        g_search = new QFrame(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        g_search->setObjectName(QStringLiteral("SearchMessage"));
        g_search->setFixedSize(300, 60);
        g_search->setFrameShape(QFrame::Panel);
        g_search->setFrameShadow(QFrame::Raised);
        g_search->setLineWidth(2);
        auto* label = new QLabel(g_search);
        QFont f(QStringLiteral("Arial"), 9);
        f.setBold(true);
        label->setFont(f);
        label->move(25, 20);
        label->resize(260, 20);
    }
    g_search->findChild<QLabel*>()->setText(text);
    centre(g_search, nullptr);
    g_search->show();
    repaintNow(g_search);
}

void HideSearchMessage()
{
    delete g_search.data();
}

QWidget* searchMessageWindow()
{
    return g_search.data();
}

} // namespace horalog::ui
