/*
 * Builds the login dialog and checks an operator against the database. The constructor lays out a
 * painted banner, user and password fields and a year/month period, and reads the language and
 * database kind. The first show defers prepare(), which fills the years, reads the user list and
 * preselects the last operator. tryLogin checks the password, fills the factory's LoginContext and
 * makes sure the chosen month's period exists. It then remembers the operator in the login INI
 * file and hides the dialog, after which the OK handler accepts it.
 */
#include "app/loginwindow.h"

#include "data/dberror.h"
#include "settings/filelog.h"
#include "settings/inifile.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace horalog::app {

namespace {

// The database's own words, without the program's "数据库连接失败!" that the
// message already starts with.
QString connectionFailureReason(const data::DbError& e)
{
    // Drops the built-in connection-failure text from the front of the message, so "<that text>
    // host unreachable" becomes "host unreachable" and the caption is not shown twice.
    QString reason = QString::fromUtf8(e.message()).trimmed();
    const QString prefix = texts::TResourceManger::builtInText(QStringLiteral("DBConnectFailure"));
    if (reason.startsWith(prefix))
        reason = reason.mid(prefix.size()).trimmed();
    return reason;
}

// The banner of the login window: the program title on the skin's colours.
class LoginBanner : public QWidget {
public:
    explicit LoginBanner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(92);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
        g.setColorAt(1, QColor(0x3a, 0x86, 0xd1));
        p.fillRect(rect(), g);
        p.setPen(Qt::NoPen);
        // Two translucent white circles, alpha 28 of 255, lying partly outside the banner, give a
        // soft pattern over the gradient.
        p.setBrush(QColor(255, 255, 255, 28));
        p.drawEllipse(QPointF(width() - 40, 10), 70, 70);
        p.drawEllipse(QPointF(width() - 110, height() + 10), 50, 50);
        // A clock face as the program's mark.
        const QPointF c(46, height() / 2.0);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 24, 24);
        QPen hand(QColor(0x1f, 0x4e, 0x8c), 3, Qt::SolidLine, Qt::RoundCap);
        p.setPen(hand);
        p.drawLine(c, c + QPointF(0, -14));
        p.drawLine(c, c + QPointF(10, 4));
        p.setPen(Qt::white);
        QFont f = font();
        f.setPointSize(17);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(84, 14, width() - 90, 36), Qt::AlignLeft | Qt::AlignVCenter, ui::applicationTitle());
        f.setPointSize(9);
        f.setBold(false);
        p.setFont(f);
        p.setPen(QColor(255, 255, 255, 210));
        p.drawText(QRectF(86, 50, width() - 90, 24), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Horalog ") + QString::fromLatin1(HORALOG_VERSION));
    }
};

} // namespace

TFormLogin::TFormLogin(ui::TFactoryEx& factory, QWidget* parent)
    : QDialog(parent)
    , m_factory(factory)
{
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(QStringLiteral("Login"));
    setFixedWidth(420);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new LoginBanner(this));

    auto* body = new QWidget(this);
    auto* form = new QFormLayout(body);
    form->setContentsMargins(36, 22, 36, 8);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(12);
    auto label = [this](const char* name, const char* key) {
        auto* l = new QLabel(texts::gloRs(QString::fromLatin1(key)), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    m_users = new QComboBox(this);
    m_users->setObjectName(QStringLiteral("Combox"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("MM"));
    m_password->setEchoMode(QLineEdit::Password);
    m_year = new QComboBox(this);
    m_year->setObjectName(QStringLiteral("ComboBox2"));
    m_month = new QComboBox(this);
    m_month->setObjectName(QStringLiteral("ComboBox1"));
    m_month->setEditable(false);
    // Items run "01".."12", so index m-1 is month m, and tryLogin's toInt turns "05" into 5.
    for (int m = 1; m <= 12; ++m)
        m_month->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    auto* period = new QHBoxLayout;
    period->addWidget(m_year, 3);
    period->addSpacing(12);
    period->addWidget(label("lblMonth", "Month"));
    period->addWidget(m_month, 2);
    form->addRow(label("User", "User"), m_users);
    form->addRow(label("Password", "Psd"), m_password);
    form->addRow(label("lblYear", "Year"), period);
    outer->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(36, 10, 36, 20);
    buttons->addStretch(1);
    m_ok = new QPushButton(texts::gloRs(QStringLiteral("Confirm")), this);
    m_ok->setObjectName(QStringLiteral("BtnOK"));
    m_ok->setDefault(true);
    m_close = new QPushButton(texts::gloRs(QStringLiteral("Close")), this);
    m_close->setObjectName(QStringLiteral("BtnClose"));
    m_close->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);

    const settings::LoginSettings settings = m_factory.config().readLoginSettings();
    m_language = settings::loginLanguage(settings);
    // A missing DB entry counts as kind "1".
    m_dbKind = settings.DB.isEmpty() ? QStringLiteral("1") : settings.DB;

    ui::ApplyTexts(this);
    // The caption names the program even where the login text is "Login".
    setWindowTitle(ui::applicationTitle() + QStringLiteral(" - ") + windowTitle());

    // The dialog closes with accept only when tryLogin succeeds; a failed try leaves it open for
    // another attempt.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (tryLogin())
            accept();
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_password, &QLineEdit::returnPressed, m_ok, &QPushButton::click);
}

void TFormLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The zero-delay timer runs prepare after the show event returns, so the dialog is on screen
    // before the database is queried. m_prepared keeps later shows from filling the lists again.
    if (!m_prepared)
        QTimer::singleShot(0, this, [this] { prepare(); });
}

bool TFormLogin::prepare()
{
    if (m_prepared)
        return true;
    // Set before the query, so a failed prepare is not repeated: the dialog is rejected, and a
    // later tryLogin finds no users and reports a password error.
    m_prepared = true;
    const QDate today = QDate::currentDate();
    m_year->clear();
    // Three years, last, current and next, with index 1 as the current one.
    for (int y = today.year() - 1; y <= today.year() + 1; ++y)
        m_year->addItem(QString::number(y));
    m_year->setCurrentIndex(1);
    m_month->setCurrentIndex(today.month() - 1);
    try {
        m_records = data::listUsers(m_factory.connection());
    } catch (const data::DbError& e) {
        // The operator learns why; the log keeps it for whoever looks after
        // the database. The error carries no password: the login has not
        // read one yet and connection settings never hold one.
        const QString reason = connectionFailureReason(e);
        settings::logger()->WriteLog(QStringLiteral("数据库"), QString::fromUtf8(e.what()));
        ui::ShowInfo(texts::gloRs(QStringLiteral("DBConnectFailure")) + QStringLiteral("\n") + reason, this);
        reject();
        return false;
    }
    m_users->clear();
    for (const data::UserRecord& u : m_records)
        m_users->addItem(u.name);
    // findText gives -1 when the remembered operator is not in the list; qMax then picks the first
    // user.
    if (!m_records.empty())
        m_users->setCurrentIndex(qMax(0, m_users->findText(lastOperator())));
    const settings::LoginSettings settings = m_factory.config().readLoginSettings();
    // A login period, today's yyyyMM, is written only when none is stored yet.
    if (settings.Period.isEmpty())
        m_factory.config().writeLoginPeriod(today.toString(QStringLiteral("yyyyMM")));
    m_password->setFocus();
    return true;
}

void TFormLogin::selectUser(const QString& name)
{
    // An unknown name gives index -1, no selection, and tryLogin then refuses with the password
    // error.
    m_users->setCurrentIndex(m_users->findText(name));
}

void TFormLogin::selectPeriod(int year, int month)
{
    int i = m_year->findText(QString::number(year));
    // A year outside the three listed is appended and chosen; month is 1-based.
    if (i < 0) {
        m_year->addItem(QString::number(year));
        i = m_year->count() - 1;
    }
    m_year->setCurrentIndex(i);
    m_month->setCurrentIndex(month - 1);
}

bool TFormLogin::tryLogin()
{
    if (!m_prepared && !prepare())
        return false;
    const int i = m_users->currentIndex();
    const QString typed = m_password->text();
    if (i < 0 || i >= static_cast<int>(m_records.size())
        || !data::passwordAccepted(m_records.at(i), typed, m_factory.config())) {
        ui::ShowInfo(texts::gloRs(QStringLiteral("PsdError")), this);
        m_password->selectAll();
        m_password->setFocus();
        return false;
    }
    const data::UserRecord& user = m_records.at(i);
    const int year = m_year->currentText().trimmed().toInt();
    const int month = m_month->currentText().trimmed().toInt();

    ui::LoginContext& ctx = m_factory.context();
    ctx.UserName = user.name;
    ctx.LoginPassword = typed;
    // Records whether config().isUniversalPassword accepts the typed text.
    ctx.universalLogin = m_factory.config().isUniversalPassword(typed);
    ctx.Language = m_language;
    ctx.DbKind = m_dbKind;
    ctx.UserRights = user.rights;
    // The chosen month's period row, created as the calendar month when
    // missing.
    ctx.Period = data::Period{data::monthKey(year, month), {}, {}};
    // The context is filled before ensure runs. On a database error it keeps the user and the
    // placeholder period, and the dialog stays open with the error shown.
    try {
        ctx.Period = data::Period::ensure(m_factory.connection(), ctx.Period.month);
    } catch (const data::DbError& e) {
        ui::ShowInfo(QString::fromUtf8(e.what()), this);
        return false;
    }
    // The operator is remembered only after a successful login, under the same FormLogin/UserName
    // key that lastOperator reads.
    settings::IniFile(m_factory.config().filePath(QString::fromLatin1(settings::kLoginIni)))
        .writeString(QStringLiteral("FormLogin"), QStringLiteral("UserName"), user.name);
    // hide leaves closing to the OK handler, which calls accept after this returns true.
    hide();
    return true;
}

QString TFormLogin::lastOperator() const
{
    return settings::IniFile(m_factory.config().filePath(QString::fromLatin1(settings::kLoginIni)))
        .readString(QStringLiteral("FormLogin"), QStringLiteral("UserName"));
}

} // namespace horalog::app
