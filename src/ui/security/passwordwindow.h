#pragma once
// TFormPasUpdate ("密码修改"): the operator changes the own password. The old
// password must be the one typed at login, letter case included; the new one
// must not be empty and is stored as a hash (stored statement 143). The login
// context keeps the old password for the rest of the run.

#include "ui/base/basewindows.h"

class QLineEdit;
class QPushButton;

namespace horalog::ui {

class TFormPasUpdate : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFormPasUpdate(QWidget* parent = nullptr);

    QLineEdit* oldPassword() const { return m_old; }
    QLineEdit* newPassword() const { return m_new; }
    QLineEdit* confirmation() const { return m_confirm; }
    // "确定": true when the password was changed.
    bool change();

    // Hash work factor (tests use a small one).
    void setHashIterations(int n) { m_iterations = n; }

private:
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    int m_iterations = 120000;
};

} // namespace horalog::ui
