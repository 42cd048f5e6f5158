/*
 * Shows the program's information and Yes/No boxes, captioned with the language title, or hands
 * each message to an installed interceptor instead. ShowInfo and AskYesNo both check the
 * interceptor before building any box, so while one is set no box appears and the interceptor's
 * answer is the question's answer.
 */
#include "ui/base/messages.h"

#include "texts/language.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace horalog::ui {

namespace {
MessageInterceptor g_interceptor;

QWidget* dialogParent(QWidget* parent)
{
    // With no parent given, the box is owned by the active window, or has no parent when none is
    // active.
    return parent ? parent : QApplication::activeWindow();
}
} // namespace

QString applicationTitle()
{
    const QString t = texts::resources()->TextByName(QStringLiteral("FMain"));
    // An empty language text falls back to the built-in title.
    return t.isEmpty() ? QStringLiteral("考勤管理系统") : t;
}

void ShowInfo(const QString& text, QWidget* parent)
{
    if (g_interceptor) {
        g_interceptor(MessageKind::Info, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, applicationTitle(), text, QMessageBox::Ok, dialogParent(parent));
    box.button(QMessageBox::Ok)->setText(texts::gloRs(QStringLiteral("Confirm")));
    box.exec();
}

bool defaultIsYes(const QString& defaultWord)
{
    const QString w = defaultWord.trimmed().toUpper();
    // A substring test: "YES", "TRUE", "Y" and "ES" all count. The empty check is needed because
    // every string contains the empty one.
    return !w.isEmpty() && QStringLiteral("YES|TRUE").contains(w);
}

bool AskYesNo(const QString& text, const QString& defaultWord, QWidget* parent)
{
    if (g_interceptor)
        return g_interceptor(MessageKind::Question, text);
    QMessageBox box(
        QMessageBox::Information, applicationTitle(), text, QMessageBox::Yes | QMessageBox::No, dialogParent(parent));
    box.button(QMessageBox::Yes)->setText(texts::gloRs(QStringLiteral("Yes")));
    box.button(QMessageBox::No)->setText(texts::gloRs(QStringLiteral("No")));
    box.setDefaultButton(defaultIsYes(defaultWord) ? QMessageBox::Yes : QMessageBox::No);
    // Closing the box any other way than Yes answers false.
    return box.exec() == QMessageBox::Yes;
}

void setMessageInterceptor(MessageInterceptor interceptor)
{
    g_interceptor = std::move(interceptor);
}

} // namespace horalog::ui
