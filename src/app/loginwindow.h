#pragma once
// TFormLogin ("登录"): chooses the operator, checks the password and fixes the
// attendance period of the run. Accepting fills the factory's login context;
// the period row of the chosen month is created when missing.
//
// prepare() reads sys.ini and the users; when the database cannot be read it
// shows "数据库连接失败!" with the reason, logs it, and the login ends
// (rejected). A wrong password shows "密码不对,请重新输入!" and the window
// stays. The operator of the last successful login is preselected.

#include <QDialog>

#include <vector>

#include "data/users.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace horalog::ui {
class TFactoryEx;
}

namespace horalog::app {

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(ui::TFactoryEx& factory, QWidget* parent = nullptr);

    // Fills the combos and the user list; false when the database failed
    // (the message has been shown and the window rejected).
    bool prepare();

    // The OK button's work; true when the login was accepted.
    bool tryLogin();

    QComboBox* userCombo() const { return m_users; }
    QLineEdit* passwordEdit() const { return m_password; }
    QComboBox* yearCombo() const { return m_year; }
    QComboBox* monthCombo() const { return m_month; }

    void selectUser(const QString& name);
    // The operator of the last successful login (Login.ini), preselected.
    QString lastOperator() const;
    void selectPeriod(int year, int month);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ui::TFactoryEx& m_factory;
    QComboBox* m_users;
    QLineEdit* m_password;
    QComboBox* m_year;
    QComboBox* m_month;
    QPushButton* m_ok;
    QPushButton* m_close;
    std::vector<data::UserRecord> m_records;
    bool m_prepared = false;
    QString m_language;
    QString m_dbKind;
};

} // namespace horalog::app
