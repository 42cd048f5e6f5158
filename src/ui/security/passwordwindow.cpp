/*
 * Builds the dialog where the operator changes their own password, and checks a change before
 * storing it. The constructor lays out three masked fields and the Confirm and Close buttons.
 * Confirm runs change(), which compares the old field with the login context's password. It then
 * refuses a blank new password or a confirmation that differs, and writes the new password through
 * data::setUserPassword with the window's hash iteration count. Only a true result closes the
 * dialog.
 */
#include "ui/security/passwordwindow.h"

#include "data/dberror.h"
#include "data/users.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace horalog::ui {

TFormPasUpdate::TFormPasUpdate(QWidget* parent)
    : TFBaseForm(QStringLiteral("FormPasUpdate"), 8, parent)
{
    auto* l = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setContentsMargins(20, 16, 20, 8);
    form->setVerticalSpacing(10);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumWidth(200);
        // The operator's own password, not data of the window's rights group.
        markRightsExempt(e);
        return e;
    };
    auto label = [this](const char* name, const char* key) {
        auto* lb = new QLabel(texts::gloRs(QString::fromLatin1(key)), this);
        lb->setObjectName(QString::fromLatin1(name));
        return lb;
    };
    m_old = edit("Edit1");
    m_new = edit("Edit2");
    m_confirm = edit("Edit3");
    form->addRow(label("lblOldPsd", "OldPsd"), m_old);
    form->addRow(label("lblNewPsd", "NewPsd"), m_new);
    form->addRow(label("lblPsdConfirm", "PsdConfirm"), m_confirm);
    l->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 4, 20, 12);
    buttons->addStretch(1);
    auto* ok = new QPushButton(texts::gloRs(QStringLiteral("Confirm")), this);
    ok->setObjectName(QStringLiteral("btnConfirm"));
    ok->setDefault(true);
    auto* close = new QPushButton(texts::gloRs(QStringLiteral("Close")), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(ok);
    buttons->addWidget(close);
    l->addLayout(buttons);
    // accept() runs only after a successful change, so a refused entry keeps the typed text in
    // place for another try.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (change())
            accept();
    });
    connect(close, &QPushButton::clicked, this, &TFBaseForm::closeWindow);
    finishSetup();
}

bool TFormPasUpdate::change()
{
    const ui::LoginContext& ctx = ui::loginContext();
    // The comparison is exact and untrimmed, so a stray trailing blank in the old field counts as
    // a wrong password.
    if (m_old->text() != ctx.LoginPassword) {
        ui::ShowInfo(texts::gloRs(QStringLiteral("PsdError")), this);
        return false;
    }
    // Only this emptiness check trims. "   " is refused, but a password with blanks around it is
    // stored as typed, blanks included.
    if (m_new->text().trimmed().isEmpty()) {
        ui::ShowInfo(
            texts::joinTexts(texts::gloRs(QStringLiteral("InputAwoke")), texts::gloRs(QStringLiteral("NewPsd"))), this);
        return false;
    }
    // Also untrimmed, so "abc" and "abc " do not match.
    if (m_new->text() != m_confirm->text()) {
        ui::ShowInfo(texts::gloRs(QStringLiteral("NewPsdError")), this);
        return false;
    }
    try {
        // On a database error the message is shown and the dialog stays open.
        data::setUserPassword(ui::factory().connection(), ctx.UserName, m_new->text(), m_iterations);
    } catch (const data::DbError& e) {
        ui::ShowInfo(QString::fromUtf8(e.what()), this);
        return false;
    }
    ui::ShowInfo(
        texts::joinTexts(texts::gloRs(QStringLiteral("Modify")), texts::gloRs(QStringLiteral("Success"))), this);
    return true;
}

} // namespace horalog::ui
