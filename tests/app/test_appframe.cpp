/*
 * Qt Test suite for the application frame: login, the main window and its tab and modal windows,
 * the rights tree, password change, leave-type names, configuration, the analysis window, the log
 * viewer and the delivered language files. initTestCase builds a fresh home folder with one
 * factory and database that every test shares, registers the real windows plus two probe tab
 * windows, and routes every message box through an interceptor that records its text and answers
 * questions from m_answers. init reloads the configuration and logs in as admin with all rights
 * before each test, so a test may narrow ctx().UserRights freely. Rows written by one test stay in
 * the shared database, and analysisCancelKeepsTheOldResults relies on the results the analysis
 * test before it leaves.
 */
#include "access/passwordhash.h"
#include "access/rights.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/windowregistration.h"
#include "data/users.h"
#include "settings/filelog.h"
#include "settings/inifile.h"
#include "texts/language.h"
#include "ui/analysis/analysisrunner.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/base/basewindows.h"
#include "ui/base/buttonframes.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/messages.h"
#include "ui/base/restart.h"
#include "ui/base/skins.h"
#include "ui/base/statusbarex.h"
#include "ui/base/windowregistry.h"
#include "ui/logs/logwindow.h"
#include "ui/security/passwordwindow.h"
#include "ui/security/rightswindow.h"
#include "ui/settings/configwindow.h"
#include "ui/settings/leavenameswindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <thread>

using namespace horalog;
using Sel = ui::AnalysisRequest::Selection;

namespace {

// A tab window for the main window tests.
class ProbeWindow : public ui::TSenBasic {
public:
    // The name is handed to TSenBasic and set as the title; the tests later find the window by its
    // object name and close its tab by that title.
    ProbeWindow(const QString& name, QWidget* parent)
        : ui::TSenBasic(name, 0, parent)
    {
        setWindowTitle(name);
    }
};

// Polls every 50 ms until a modal dialog is active and rejects it, rescheduling itself while none
// is; it has to be called before the blocking call that opens the dialog, because only that
// dialog's event loop runs the timer.
void closeNextModal()
{
    QTimer::singleShot(50, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
        else
            closeNextModal();
    });
}

// Returns the first column of the first result row as text; used for COUNT(*) and other
// single-value queries.
QString countSql(data::Connection& c, const std::string& sql)
{
    auto st = c.query(sql);
    st->next();
    return QString::fromStdString(st->text(0));
}

} // namespace

class TestAppFrame : public QObject {
    Q_OBJECT

    QString m_home;
    // Shared by every test; each test's login context and database come from it.
    std::unique_ptr<ui::TFactoryEx> m_factory;
    // Text of every message the interceptor has seen, in order; cleared by init.
    QStringList m_messages;
    // Questions take their answers from the front of this list; once it is empty, every question
    // is answered Yes.
    QList<bool> m_answers; // answers to the next questions (default Yes)
    // Counts restart requests, so tests compare it before and after a confirm.
    int m_restarts = 0;

    ui::LoginContext& ctx() { return m_factory->context(); }
    data::Connection& db() { return m_factory->connection(); }
    QString lastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }

    // Inserts only into an empty EMPLOYEE table: 张三 in 0101, a sub-department of 01, and 李四 in 02;
    // the analysis counts 62 (two employees × 31 days) and 31 for department 01 rest on this.
    void ensureTwoEmployees()
    {
        if (countSql(db(), "SELECT COUNT(*) FROM EMPLOYEE") != "0")
            return;
        db().execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','生产部'),('0101','一车间'),('02','行政部')");
        db().execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT) VALUES "
                     "('1001','00000001','张三','0101','2000-01-01'),('1002','00000002','李四','02','2000-01-01')");
    }

    // Login state most tests start from: admin with every right, DbKind "1" and the period of
    // December 2026.
    void loginAsAdmin()
    {
        ctx().UserName = "admin";
        ctx().LoginPassword = "admin";
        ctx().UserRights = access::allRights();
        ctx().DbKind = "1";
        ctx().Language = "CHS";
        ctx().Period = {"202612", data::Date::fromYmd(2026, 12, 1), data::Date::fromYmd(2026, 12, 31)};
    }

private slots:
    // Takes HORALOG_TEST_DIR or else the temporary folder, and empties home/ below it so every run
    // starts from a new database and new ini files.
    void initTestCase()
    {
        m_home = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath() + "/app_frame") + "/home/";
        QDir(m_home).removeRecursively();
        QVERIFY(settings::ensureHomeFolder(m_home));
        m_factory = std::make_unique<ui::TFactoryEx>(m_home);
        texts::setResources(std::make_shared<texts::TResourceManger>(m_home));
        db();
        app::registerAllWindows();
        ui::WindowRegistry::registerClass(
            "TFormProbeA", 0, [](QWidget* p) { return new ProbeWindow("FormProbeA", p); });
        ui::WindowRegistry::registerClass(
            "TFormProbeB", 0, [](QWidget* p) { return new ProbeWindow("FormProbeB", p); });
        // Every message kind is recorded; only questions take an answer from m_answers, and every
        // other case returns true.
        ui::setMessageInterceptor([this](ui::MessageKind k, const QString& text) {
            m_messages << text;
            if (k == ui::MessageKind::Question && !m_answers.isEmpty())
                return m_answers.takeFirst();
            return true;
        });
        ui::setRestartHandler([this] { ++m_restarts; });
    }

    void init()
    {
        m_messages.clear();
        m_answers.clear();
        // Undoes configuration changes a previous test left in memory by reading the files again.
        m_factory->configuration() = m_factory->config().LoadConfiguration();
        loginAsAdmin();
    }

    void cleanupTestCase()
    {
        // Removes the interceptor and the resources before the factory goes, so nothing refers to
        // the test object afterwards.
        ui::setMessageInterceptor({});
        texts::setResources(nullptr);
        m_factory.reset();
    }

    // ---- login

    void login_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        // Rows use the current year because the login offers only three years; the leap row uses
        // 2028 and expects February to end on the 29th.
        const int y = QDate::currentDate().year();
        QTest::newRow("right") << "admin" << y << 12 << true << QDate(y, 12, 1) << QDate(y, 12, 31);
        QTest::newRow("letter case") << "ADMIN" << y << 3 << true << QDate(y, 3, 1) << QDate(y, 3, 31);
        QTest::newRow("wrong") << "admin1" << y << 5 << false << QDate() << QDate();
        QTest::newRow("empty") << "" << y << 5 << false << QDate() << QDate();
        // The universal password 314159 is accepted and flagged by universalLogin, checked below.
        QTest::newRow("universal") << "314159" << y << 4 << true << QDate(y, 4, 1) << QDate(y, 4, 30);
        QTest::newRow("leap February") << "admin" << 2028 << 2 << true << QDate(2028, 2, 1) << QDate(2028, 2, 29);
    }
    void login()
    {
        QFETCH(QString, typed);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(bool, accepted);
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        // Starts from an empty context so every field checked below must have been filled in by
        // tryLogin.
        ctx() = ui::LoginContext{};
        ctx().AppFolder = m_home;
        app::TFormLogin login(*m_factory);
        QVERIFY(login.prepare());
        QCOMPARE(login.yearCombo()->count(), 3);
        QCOMPARE(login.monthCombo()->count(), 12);
        QVERIFY(!login.monthCombo()->isEditable());
        QCOMPARE(login.userCombo()->currentText(), QStringLiteral("admin"));
        login.selectPeriod(year, month);
        login.passwordEdit()->setText(typed);
        QCOMPARE(login.tryLogin(), accepted);
        if (!accepted) {
            // A refused login leaves the context's user name empty.
            QCOMPARE(lastMessage(), QStringLiteral("密码不对,请重新输入!"));
            QVERIFY(ctx().UserName.isEmpty());
            return;
        }
        // The period key is the year and the zero-padded month, e.g. year 2028 and month 2 give
        // "202802".
        const QString key = QStringLiteral("%1%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
        QCOMPARE(ctx().UserName, QStringLiteral("admin"));
        QCOMPARE(ctx().LoginPassword, typed);
        QCOMPARE(ctx().universalLogin, typed == "314159");
        QCOMPARE(ctx().PeriodMonth(), key);
        QCOMPARE(ctx().PeriodBegin(), begin);
        // PeriodEndBound is the day after the last day of the period, e.g. 31 December gives 1
        // January.
        QCOMPARE(ctx().PeriodEndBound(), end.addDays(1));
        QCOMPARE(ctx().UserRights, access::allRights());
        QCOMPARE(ctx().DbKind, QStringLiteral("1"));
        // A successful login has made exactly one PERIOD row for the chosen month.
        QCOMPARE(countSql(db(), "SELECT COUNT(*) FROM PERIOD WHERE PERMON='" + key.toStdString() + "'"),
            QStringLiteral("1"));
        // sys.ini gets DB=1 and the period of the first start.
        const settings::IniFile sys(m_home + "sys.ini");
        QCOMPARE(sys.readString("Login", "DB"), QStringLiteral("1"));
        QVERIFY(!sys.readString("Login", "Period").isEmpty());
    }

    // A data.db of 4096 'x' bytes cannot be opened: prepare() fails and the dialog ends rejected,
    // while the file keeps its size, so it is not recreated over.
    void brokenDatabaseEndsTheLogin()
    {
        const QString home = m_home + "broken/";
        QVERIFY(settings::ensureHomeFolder(home));
        {
            QFile f(home + "data.db");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        // Sends the log to the broken home so the reason can be read back from that day's log
        // file.
        settings::setLogger(std::make_shared<settings::TFileLog>(home));
        {
            ui::TFactoryEx other(home);
            app::TFormLogin login(other);
            QVERIFY(!login.prepare());
            QCOMPARE(login.result(), int(QDialog::Rejected));
        }
        settings::setLogger(nullptr);
        // The operator reads why, once; the log keeps it.
        const QStringList shown = lastMessage().split('\n');
        QCOMPARE(shown.first(), QStringLiteral("数据库连接失败!"));
        QVERIFY2(shown.size() == 2 && shown.at(1).contains(home + "data.db"), qPrintable(lastMessage()));
        QCOMPARE(lastMessage().count(QStringLiteral("数据库连接失败")), 1);
        QFile log(settings::TFileLog::logFileName(home, QDate::currentDate()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(shown.at(1)));
        // Building and destroying the second factory leaves the global instance pointing at the
        // suite's own factory.
        QCOMPARE(ui::TFactoryEx::instance(), m_factory.get());
        QCOMPARE(QFileInfo(home + "data.db").size(), 4096);
    }

    void loginRemembersTheLastOperator()
    {
        // clerk2 is saved with no rights (240 zeros) and 1000 hash iterations.
        QCOMPARE(data::saveUser(db(), {}, "clerk2", QString(240, '0'), false, "pw", 1000), data::UserError::None);
        {
            app::TFormLogin login(*m_factory);
            QVERIFY(login.prepare());
            login.selectUser("clerk2");
            login.passwordEdit()->setText("pw");
            QVERIFY(login.tryLogin());
        }
        {
            app::TFormLogin login(*m_factory);
            QVERIFY(login.prepare());
            QCOMPARE(login.userCombo()->currentText(), QStringLiteral("clerk2"));
        }
        // An operator who is gone leaves the first one chosen.
        for (const data::UserRecord& u : data::listUsers(db()))
            if (u.name == "clerk2")
                QCOMPARE(data::deleteUser(db(), u), data::UserError::None);
        app::TFormLogin login(*m_factory);
        QVERIFY(login.prepare());
        QCOMPARE(login.userCombo()->currentText(), QStringLiteral("admin"));
    }

    void listWindowBaseFrame()
    {
        // The rights string has ten characters per group, group g starting at (g - 1) × 10; here
        // group 11 at 100 keeps only its first character, the window right.
        ctx().UserRights.replace(100, 10, "1000000000"); // group 11: read-only
        ui::TFormBase w("FormEmployee", 11);
        auto* grid = new ui::GridView(w.clientPanel());
        grid->setObjectName("DBGridEh1");
        QStandardItemModel model(2, 2);
        grid->setModel(&model);
        w.applyRights();
        w.show();
        QVERIFY(!w.emplPanel()->isVisible());
        // The status bar has four panels, the first naming the operator.
        QCOMPARE(w.statusBar()->panelCount(), 4);
        QCOMPARE(w.statusBar()->panelText(0), QStringLiteral("操作员:admin"));
        QVERIFY(!w.buttons()->action("AddBtn")->isEnabled());
        QVERIFY(!w.buttons()->action("CancelBtn")->isEnabled());
        QVERIFY(w.buttons()->action("CloseBtn")->isEnabled());
        // Without write rights the grid takes no edits.
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The pop-up menu follows the buttons.
        const QList<QAction*> popup = w.popupMenu()->actions();
        // Nine pop-up entries, the first being Add with Ctrl+N, disabled like its button.
        QCOMPARE(popup.size(), 9);
        QCOMPARE(popup.first()->shortcut(), QKeySequence("Ctrl+N"));
        QVERIFY(!popup.first()->isEnabled());
    }

    void loginEnterInPasswordClicksOk()
    {
        app::TFormLogin login(*m_factory);
        QVERIFY(login.prepare());
        login.passwordEdit()->setText("admin");
        QSignalSpy accepted(&login, &QDialog::accepted);
        QTest::keyClick(login.passwordEdit(), Qt::Key_Return);
        QCOMPARE(accepted.count(), 1);
    }

    // ---- main window

    void tabWindowsOpenOnceAndComeForward()
    {
        // Opening TFormProbeA a second time makes no third window and brings the existing one
        // forward.
        app::TFMain main;
        main.show();
        main.OpenChildWindow("TFormProbeA");
        main.OpenChildWindow("TFormProbeB");
        main.OpenChildWindow("TFormProbeA");
        QCOMPARE(main.mdiArea()->subWindowList().size(), 2);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget()->objectName(), QStringLiteral("FormProbeA"));
        QVERIFY(main.pageControl());
        QCOMPARE(main.pageControl()->count(), 2);
        QVERIFY(main.pageControl()->isVisible());
        // A window that closes itself removes its tab.
        static_cast<ui::TSenBasic*>(main.mdiArea()->activeSubWindow()->widget())->closeWindow();
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 1);
        main.CloseChildTab("FormProbeB");
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
        // With no tab windows left the navigation panel shows again.
        QTRY_VERIFY(main.navigation()->isVisible());
        QVERIFY(main.windowTitle().startsWith(QStringLiteral("考勤管理系统 V")));
    }

    // Every function window has a way in: the correction window's only one
    // is its entry in the reports menu.
    void correctionWindowHasAMenuEntry()
    {
        app::TFMain main;
        // The action must exist, be visible and belong to the menu named actReportMenu.
        QAction* entry = main.action("ActDayUpd");
        QVERIFY(entry);
        QVERIFY(entry->isVisible());
        bool inMenu = false;
        for (QObject* o : entry->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o))
                inMenu = inMenu || m->objectName() == QStringLiteral("actReportMenu");
        QVERIFY(inMenu);
    }

    void multiSheetZeroOpensTabWindowsModally()
    {
        // MultiSheet 0 turns tab windows into modal dialogs, so each open is preceded by
        // closeNextModal.
        m_factory->configuration().MultiSheet = 0;
        app::TFMain main;
        closeNextModal();
        main.OpenChildWindow("TFormProbeA");
        QCOMPARE(main.mdiArea()->subWindowList().size(), 0);
        QCOMPARE(main.lastModalClass(), QStringLiteral("TFormProbeA"));
        QVERIFY(main.lastModalMaximised());
        closeNextModal();
        // The class name is matched regardless of letter case and reported in its registered
        // spelling; the analysis window opens at normal size, not maximised.
        main.ShowModalByClassName("tformsjfx");
        QCOMPARE(main.lastModalClass(), QStringLiteral("TFormSjfx"));
        QVERIFY(!main.lastModalMaximised());
        QVERIFY(main.isNormalSize("TFORMUPDATE"));
    }

    void unregisteredAndForbiddenWindowsShowNothing()
    {
        app::TFMain main;
        // An unregistered class name records no modal class.
        main.ShowModalByClassName("TFormAutoData"); // no such window
        QCOMPARE(main.lastModalClass(), QString());
        // Group 20 occupies characters 190 to 199, group 22 200 to 219 starts at 210, group 17 at
        // 160; clearing a group makes its action open nothing.
        ctx().UserRights.replace(190, 10, "0000000000"); // group 20
        main.action("ActDay")->trigger();
        QCOMPARE(main.mdiArea()->subWindowList().size(), 0);

        ctx().UserRights.replace(210, 10, "0000000000"); // group 22
        main.action("SecBtn")->trigger();
        QCOMPARE(main.mdiArea()->subWindowList().size(), 0);
        // Any window whose group grants nothing stays shut, not only three.
        ctx().UserRights.replace(160, 10, "0000000000"); // group 17
        main.ShowModalByClassName("TFormSjfx");
        QCOMPARE(main.lastModalClass(), QString());
        // Only the window right of group 22: the rights window opens, but as read-only.
        ctx().UserRights.replace(210, 10, "1000000000");
        main.action("SecBtn")->trigger();
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        auto* sec = qobject_cast<ui::TFormSecurity*>(main.mdiArea()->subWindowList().first()->widget());
        QVERIFY(sec);
        // Read-only rights group: writing buttons are off and writes refused.
        QVERIFY(!sec->buttons()->action("AddBtn")->isEnabled());
        QVERIFY(!sec->buttons()->action("SaveBtn")->isEnabled());
        QVERIFY(!sec->buttons()->action("DelBtn")->isEnabled());
        QVERIFY(sec->buttons()->action("CloseBtn")->isEnabled());
        // With no write rights, saving and deleting both return false.
        QVERIFY(!sec->saveUser());
        QVERIFY(!sec->deleteUser());
    }

    void closingAsksAndBacksUp_data()
    {
        // One row per exit case: whether a backup hook is installed, database kind, answers
        // queued, whether the backup fails, whether the window closes, backups made and the
        // expected messages.
        QTest::addColumn<bool>("hook");
        QTest::addColumn<QString>("dbKind");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("backupFails");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("backups");
        QTest::addColumn<QStringList>("messages");
        const QString leave = "你确定要退出系统吗？";
        const QString ask = "你确定要备份数据库吗？";
        QTest::newRow("stay") << true << "1" << QList<bool>{false} << false << false << 0 << QStringList{leave};
        QTest::newRow("no backup") << true << "1" << QList<bool>{true, false} << false << true << 0
                                   << QStringList{leave, ask};
        QTest::newRow("backup") << true << "1" << QList<bool>{true, true} << false << true << 1
                                << QStringList{leave, ask, "数据备份成功\n" + m_home + "DbBak/exit.db"};
        // A failed backup is reported and the program stays.
        QTest::newRow("backup fails") << true << "1" << QList<bool>{true, true} << true << false << 1
                                      << QStringList{leave, ask, "数据备份失败\ndisk full"};
        // No question whose Yes would do nothing.
        QTest::newRow("no backup part") << false << "1" << QList<bool>{true} << false << true << 0
                                        << QStringList{leave};
        // A server database is backed up too (pg_dump into DbBak/): a Yes
        // that closed without a backup would let the operator believe there
        // is one.
        QTest::newRow("server database") << true << "2" << QList<bool>{true, true} << false << true << 1
                                         << QStringList{leave, ask, "数据备份成功\n" + m_home + "DbBak/exit.db"};
    }
    void closingAsksAndBacksUp()
    {
        QFETCH(bool, hook);
        QFETCH(QString, dbKind);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, backupFails);
        QFETCH(bool, closes);
        QFETCH(int, backups);
        QFETCH(QStringList, messages);
        ctx().DbKind = dbKind;
        int made = 0;
        // The hook counts its calls and reports either success with the exit.db path or a failure
        // with "disk full"; with no hook, the backup question is not asked at all.
        if (hook)
            m_factory->backupOnExit = [&] {
                ++made;
                return backupFails ? ui::BackupResult{false, {}, "disk full"}
                                   : ui::BackupResult{true, m_home + "DbBak/exit.db", {}};
            };
        m_answers = answers;
        {
            app::TFMain main;
            main.show();
            QCOMPARE(main.close(), closes);
            QCOMPARE(made, backups);
            QCOMPARE(m_messages, messages);
            // Queued so any further exit question while the window is destroyed at the end of the
            // block is answered by leaving without a backup.
            m_answers = {true, false}; // let it go
        }
        // Removes the hook so later tests close without backups.
        m_factory->backupOnExit = {};
    }

    void navigationLabelsAndNudges()
    {
        app::TFMain main;
        main.resize(1100, 700);
        main.show();
        // Twelve labels, each found by its name in upper case.
        QCOMPARE(app::NavigationPanel::labelNames().size(), 12);
        for (const QString& n : app::NavigationPanel::labelNames())
            QVERIFY2(main.navigation()->label(n.toUpper()), qPrintable(n));
        const auto before = main.navigation()->label("lblSjfx")->pos();
        // The two nudges move a label by one pixel right and one up, and the offsets reach the
        // configuration file, so they match after reloading it.
        main.nudgeLabels(1, 0);
        main.nudgeLabels(0, -1);
        QCOMPARE(main.navigation()->label("lblSjfx")->pos(), before + QPoint(1, -1));
        const settings::Configuration cfg = m_factory->config().LoadConfiguration();
        QCOMPARE(cfg.LeftInc, m_factory->configuration().LeftInc);
        QCOMPARE(cfg.TopInc, m_factory->configuration().TopInc);
        // Unticking the navigation check hides the group bar.
        main.navigationCheck()->setChecked(false);
        QVERIFY(!main.groupBar()->isVisible());
    }

    void forbiddenFunctionsAreGreyedOut()
    {
        ctx().UserRights.replace(110, 10, "0000000000"); // devices
        ctx().UserRights.replace(160, 10, "0000000000"); // analysis
        // Employees keep only one operation right; their action and label stay enabled.
        ctx().UserRights.replace(100, 10, "0000001000"); // employees: find only
        app::TFMain main;
        main.show();
        QVERIFY(!main.action("ActDevDJ")->isEnabled());
        QVERIFY(!main.action("ActSjfx")->isEnabled());
        QVERIFY(main.action("ActEmp")->isEnabled());
        QVERIFY(main.action("SecBtn")->isEnabled());
        QVERIFY(!main.navigation()->label("lblDevice")->isEnabled());
        QVERIFY(!main.navigation()->label("lblSjfx")->isEnabled());
        QVERIFY(main.navigation()->label("lblEmpl")->isEnabled());
        // The menus and the group bar show the same actions.
        bool inMenu = false;
        for (QMenu* m : main.findChildren<QMenu*>())
            for (QAction* a : m->actions())
                if (a == main.action("ActSjfx")) {
                    inMenu = true;
                    QVERIFY(!a->isEnabled());
                }
        QVERIFY(inMenu);
        // Exactly one group-bar button carries the devices action, and it is disabled with it.
        int buttons = 0;
        for (QToolButton* b : main.groupBar()->findChildren<QToolButton*>())
            if (b->defaultAction() == main.action("ActDevDJ")) {
                ++buttons;
                QVERIFY(!b->isEnabled());
            }
        QCOMPARE(buttons, 1);
        // A greyed label does nothing when clicked.
        QTest::mouseClick(main.navigation()->label("lblSjfx"), Qt::LeftButton);
        QCOMPARE(main.lastModalClass(), QString());
    }

    void openByClassNameFromTheCommandLine()
    {
        // The value after --home is skipped; --open takes its value either as the next argument or
        // after "=".
        QCOMPARE(app::openOptionFromArguments({"horalog", "--home", "/h", "--open", "TFormSecurity"}),
            QStringLiteral("TFormSecurity"));
        QCOMPARE(app::openOptionFromArguments({"horalog", "--open=TFOperLog"}), QStringLiteral("TFOperLog"));
        QCOMPARE(app::openOptionFromArguments({"horalog", "--home", "/h"}), QString());

        app::TFMain main;
        main.show();
        // As its navigation action does: the rights window as a tab page.
        QVERIFY(main.openByClassName("tformsecurity"));
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QVERIFY(qobject_cast<ui::TFormSecurity*>(main.mdiArea()->subWindowList().first()->widget()));
        // A registered window without an action of its own.
        QVERIFY(main.openByClassName("TFOperLog"));
        QCOMPARE(main.mdiArea()->subWindowList().size(), 2);
        // Opening both windows showed no message.
        QVERIFY(m_messages.isEmpty());

        QVERIFY(!main.openByClassName("TFormNoSuchWindow"));
        QCOMPARE(lastMessage(), QStringLiteral("没有名为 TFormNoSuchWindow 的功能窗口"));
        // The rights of group 22 are withdrawn and the open security tab is closed, so the second
        // open is refused with a message; one tab, the log viewer, remains.
        ctx().UserRights.replace(210, 10, "0000000000");
        main.CloseChildTab(main.mdiArea()->subWindowList().first()->windowTitle());
        QVERIFY(!main.openByClassName("TFormSecurity"));
        QCOMPARE(lastMessage(), QStringLiteral("你没有打开 TFormSecurity 的权限"));
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 1);
    }

    // ---- rights window

    void rightsTreeRoundTrip()
    {
        ui::TFormSecurity sec;
        // Groups 3, 11 and 24 are cleared; loading that string into the tree and reading it back
        // gives the same string.
        QString s = access::allRights();
        for (int g : {3, 11, 24})
            s.replace((g - 1) * 10, 10, "0000000000");
        sec.setTreeRights(s);
        QCOMPARE(sec.treeRights(), s);
        QCOMPARE(sec.windowNode(1)->checkState(0), Qt::Checked);
        QCOMPARE(sec.windowNode(3)->checkState(0), Qt::Unchecked);

        // Ticking only "修改" under "人事录入": the window node is partly
        // ticked and stores 0, modify 1.
        sec.setTreeRights(QString());
        sec.operationNode(11, access::Right::Modify)->setCheckState(0, Qt::Checked);
        const QString built = sec.treeRights();
        // Ticking one operation ticks only its own character (offset 2 for Modify); the window's
        // own first character stays 0 because its node is only partly ticked.
        QCOMPARE(built.mid(100, 10), QStringLiteral("0010000000"));
        QCOMPARE(sec.windowNode(11)->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(built.count('1'), 1);

        // A window right without operations survives loading and saving.
        QString windowOnly(240, '0');
        // Group 17 with only its window right must come back unchanged.
        windowOnly.replace(160, 10, "1000000000");
        sec.setTreeRights(windowOnly);
        QCOMPARE(sec.treeRights(), windowOnly);
        // Ticking a window node by hand ticks its operations.
        sec.windowNode(12)->setCheckState(0, Qt::Checked);
        // Ticking a window node sets all ten characters of group 12.
        QCOMPARE(sec.treeRights().mid(110, 10), QStringLiteral("1111111111"));
        // Unticking one of them leaves the window node partly ticked, and
        // a partly ticked node does not grant the window.
        sec.operationNode(12, access::Right::Delete)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(sec.windowNode(12)->checkState(0), Qt::PartiallyChecked);
        // Delete is offset 3 of the group; once it is cleared, offset 0, the window right, drops
        // to 0 as well.
        QCOMPARE(sec.treeRights().mid(110, 10), QStringLiteral("0110111111"));
        sec.operationNode(12, access::Right::Delete)->setCheckState(0, Qt::Checked);
        QCOMPARE(sec.windowNode(12)->checkState(0), Qt::Checked);
        QCOMPARE(sec.treeRights().mid(110, 10), QStringLiteral("1111111111"));
        // A stored window right beside some operations loads partly ticked.
        QString mixed(240, '0');
        // A stored window right together with an operation loads partly ticked, and saving drops
        // the window character.
        mixed.replace(100, 10, "1010000000");
        sec.setTreeRights(mixed);
        QCOMPARE(sec.windowNode(11)->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(sec.treeRights().mid(100, 10), QStringLiteral("0010000000"));
        // Unticking a window node unticks its operations.
        sec.windowNode(11)->setCheckState(0, Qt::Unchecked);
        // Unticking the window node clears its operations, leaving nothing set anywhere.
        QCOMPARE(sec.treeRights(), QString(240, '0'));
        // Six headings, 24 windows with nine operations each.
        QCOMPARE(sec.tree()->topLevelItemCount(), 6);
        QCOMPARE(sec.windowNode(12)->childCount(), 9);
    }

    void analysisNeedsOnlyTheWindowRight()
    {
        // Choosing whom and which days to analyse is no change of data.
        ctx().UserRights.replace(160, 10, "1000000000");
        ui::TFormSjfx w;
        QVERIFY(w.fromDate()->isEnabled());
        QVERIFY(w.toDate()->isEnabled());
        w.choose(Sel::Department);
        QVERIFY(w.combo()->isEnabled());
    }

    void rightsWindowUsersAndAdministrator()
    {
        ui::TFormSecurity sec;
        // A small iteration count keeps the hashing in this test quick.
        sec.setHashIterations(1000);
        QVERIFY(sec.userCount() >= 1);
        int adminRow = -1;
        for (int r = 0; r < sec.userCount(); ++r)
            if (sec.user(r).name == "admin")
                adminRow = r;
        QVERIFY(adminRow >= 0);
        sec.selectUser(adminRow);
        QCOMPARE(sec.treeRights(), access::allRights());
        // No password is shown anywhere.
        QVERIFY(sec.newPasswordEdit()->text().isEmpty());
        for (QLineEdit* e : sec.findChildren<QLineEdit*>())
            QVERIFY(!e->text().contains("pbkdf2"));

        // Renaming the administrator is refused and the name field goes back to admin; deleting it
        // is refused too.
        sec.modifyUser();
        sec.nameEdit()->setText("root");
        QVERIFY(!sec.saveUser());
        QCOMPARE(lastMessage(), QStringLiteral("管理员用户名不能被修改"));
        QCOMPARE(sec.nameEdit()->text(), QStringLiteral("admin"));
        QVERIFY(!sec.deleteUser());
        QCOMPARE(lastMessage(), QStringLiteral("不能删除管理员"));

        // Without F1 the administrator's rights stay.
        sec.operationNode(1, access::Right::Add)->setCheckState(0, Qt::Unchecked);
        QVERIFY(sec.saveUser());
        QCOMPARE(data::listUsers(db()).front().rights, access::allRights());

        // A new clerk with a password; the grid gains a row.
        const int before = sec.userCount();
        sec.addUser();
        sec.nameEdit()->setText("clerk");
        sec.operationNode(11, access::Right::Modify)->setCheckState(0, Qt::Checked);
        QVERIFY(!sec.saveUser()); // needs a password
        QCOMPARE(lastMessage(), QStringLiteral("请输入新密码"));
        // Passwords of blanks alone count as no password.
        sec.newPasswordEdit()->setText("   ");
        sec.confirmEdit()->setText("   ");
        QVERIFY(!sec.saveUser()); // blanks are no password
        QCOMPARE(lastMessage(), QStringLiteral("请输入新密码"));
        sec.newPasswordEdit()->setText("pw1");
        sec.confirmEdit()->setText("pw2");
        QVERIFY(!sec.saveUser());
        QCOMPARE(lastMessage(), QStringLiteral("新密码不一致,请重新输入!"));
        sec.confirmEdit()->setText("pw1");
        QVERIFY(sec.saveUser());
        QCOMPARE(sec.userCount(), before + 1);
        data::UserRecord clerk;
        for (const auto& u : data::listUsers(db()))
            if (u.name == "clerk")
                clerk = u;
        QCOMPARE(clerk.rights.mid(100, 10), QStringLiteral("0010000000"));
        // The stored hash verifies "PW1" for the password pw1: verification ignores letter case,
        // as the login accepting ADMIN shows.
        QVERIFY(access::PasswordHash::verifyPassword("PW1", clerk.passwordHash));
        // Deleting asks first; No keeps the operator.
        m_messages.clear();
        // The first question is answered No and keeps the clerk; the second delete, with the queue
        // empty, gets Yes.
        m_answers = {false};
        QVERIFY(!sec.deleteUser());
        QCOMPARE(m_messages, QStringList{QStringLiteral("确定要删除当前记录吗?")});
        QCOMPARE(sec.userCount(), before + 1);
        QVERIFY(sec.deleteUser());
        QCOMPARE(sec.userCount(), before);
    }

    // ---- password change

    void passwordChange_data()
    {
        // Each row gives the login password, the old, new and confirmation fields and the expected
        // message; after a universal login only 314159 is accepted as the old password.
        QTest::addColumn<QString>("loginPassword");
        QTest::addColumn<QString>("oldTyped");
        QTest::addColumn<QString>("newTyped");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::newRow("ok") << "admin"
                            << "admin"
                            << "n3w"
                            << "n3w"
                            << "修改成功";
        QTest::newRow("old letter case") << "admin"
                                         << "ADMIN"
                                         << "x"
                                         << "x"
                                         << "密码不对,请重新输入!";
        QTest::newRow("mismatch") << "admin"
                                  << "admin"
                                  << "a"
                                  << "b"
                                  << "新密码不一致,请重新输入!";
        QTest::newRow("empty new") << "admin"
                                   << "admin"
                                   << ""
                                   << ""
                                   << "请输入新密码";
        QTest::newRow("blank new") << "admin"
                                   << "admin"
                                   << "  "
                                   << "  "
                                   << "请输入新密码";
        QTest::newRow("universal login") << "314159"
                                         << "admin"
                                         << "x"
                                         << "x"
                                         << "密码不对,请重新输入!";
        QTest::newRow("universal old") << "314159"
                                       << "314159"
                                       << "admin"
                                       << "admin"
                                       << "修改成功";
    }
    void passwordChange()
    {
        QFETCH(QString, loginPassword);
        QFETCH(QString, oldTyped);
        QFETCH(QString, newTyped);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        ctx().LoginPassword = loginPassword;
        ui::TFormPasUpdate w;
        w.setHashIterations(1000);
        QCOMPARE(w.oldPassword()->echoMode(), QLineEdit::Password);
        w.oldPassword()->setText(oldTyped);
        w.newPassword()->setText(newTyped);
        w.confirmation()->setText(confirm);
        const bool changed = w.change();
        QCOMPARE(lastMessage(), message);
        // A change leaves the login password in the context as it was.
        QCOMPARE(ctx().LoginPassword, loginPassword);
        if (changed)
            QVERIFY(access::PasswordHash::verifyPassword(newTyped, data::listUsers(db()).front().passwordHash));
        // Put the delivered password back for the other tests.
        data::setUserPassword(db(), "admin", "admin", 1000);
    }

    // ---- leave-type names, configuration

    void renamingALeaveTypeWritesEverywhereAndRestarts()
    {
        // Row 2 of the eleven leave types is lv03; its new name is written to BASE (under BASEID
        // 'Lv03'), to DEFINE for DAYC03 and to the Chinese language file, and one restart is
        // requested.
        const int restarts = m_restarts;
        ui::TFormUpdate w;
        QCOMPARE(w.model()->rowCount(), 11);
        QCOMPARE(w.model()->item(2, 0)->text(), QStringLiteral("lv03"));
        QCOMPARE(w.model()->item(2, 1)->text(), QStringLiteral("年假"));
        w.model()->item(2, 1)->setText("带薪年假");
        QVERIFY(w.save());
        QCOMPARE(m_restarts, restarts + 1);
        QCOMPARE(countSql(db(), "SELECT BASCHS FROM \"BASE\" WHERE BASMOD='LEAV' AND BASEID='Lv03'"),
            QStringLiteral("带薪年假"));
        QCOMPARE(countSql(db(), "SELECT DEFCHS FROM \"DEFINE\" WHERE DEFNAM='DAYC03'"), QStringLiteral("带薪年假"));
        const settings::IniFile lang(texts::TResourceManger::languageFileName(m_home, "CHS"));
        QCOMPARE(lang.readString("Client", "GloRs_AnnualLeave"), QStringLiteral("带薪年假"));
    }

    void configurationPreviewCancelAndConfirm()
    {
        const int restarts = m_restarts;
        // Choosing a skin applies it at once as a preview; cancel() puts the configured skin back
        // without requesting a restart.
        const int configured = m_factory->configuration().SkinIndex;
        {
            ui::TFSysConfig w;
            QCOMPARE(w.skinCombo()->count(), 6);
            QCOMPARE(w.skinCombo()->currentIndex(), configured);
            QVERIFY(w.defaultClass()->isChecked());
            w.skinCombo()->setCurrentIndex(4);
            QCOMPARE(ui::currentSkin(), 4);
            w.cancel();
            QCOMPARE(ui::currentSkin(), configured);
            QCOMPARE(m_restarts, restarts);
        }
        // Esc and the title bar's close undo the preview as "取消" does.
        {
            ui::TFSysConfig w;
            w.show();
            w.skinCombo()->setCurrentIndex(3);
            QCOMPARE(ui::currentSkin(), 3);
            // Escape hides the dialog and restores the skin, as cancel() does.
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(!w.isVisible());
            QCOMPARE(ui::currentSkin(), configured);
        }
        {
            ui::TFSysConfig w;
            w.show();
            w.skinCombo()->setCurrentIndex(5);
            // Closing by the title bar succeeds and likewise restores the skin without a restart.
            QVERIFY(w.close());
            QCOMPARE(ui::currentSkin(), configured);
            QCOMPARE(m_restarts, restarts);
        }
        ui::TFSysConfig w;
        w.skinCombo()->setCurrentIndex(2);
        w.defaultClass()->setChecked(false);
        // Confirming writes skin 2 and DefaultClass 0 and requests one restart; DefaultRest keeps
        // 1.
        w.confirm();
        QCOMPARE(m_restarts, restarts + 1);
        const settings::Configuration cfg = m_factory->config().LoadConfiguration();
        QCOMPARE(cfg.SkinIndex, 2);
        QCOMPARE(cfg.DefaultClass, 0);
        QCOMPARE(cfg.DefaultRest, 1);
        // Without the save right of group 24 nothing can be changed.
        ctx().UserRights.replace(230, 10, "1000000000");
        ui::TFSysConfig ro;
        QVERIFY(!ro.okButton()->isEnabled());
        QVERIFY(!ro.skinCombo()->isEnabled());
        QVERIFY(!ro.languageCombo()->isEnabled());
        QVERIFY(!ro.defaultClass()->isEnabled());
        ro.skinCombo()->setCurrentIndex(5);
        ro.confirm();
        QCOMPARE(m_factory->config().LoadConfiguration().SkinIndex, 2);
        ro.cancel();
    }

    void configurationChoosesTheLanguage()
    {
        const int restarts = m_restarts;
        {
            ui::TFSysConfig w;
            // The combo offers three languages; choosing EN and confirming writes it to config.ini
            // and to the login settings in sys.ini.
            QCOMPARE(w.chosenLanguage(), QStringLiteral("CHS"));
            QCOMPARE(w.languageCombo()->count(), 3);
            w.languageCombo()->setCurrentIndex(w.languageCombo()->findData("EN"));
            w.confirm();
        }
        QCOMPARE(m_restarts, restarts + 1);
        // The texts and the names read from the database change together.
        QCOMPARE(m_factory->config().LoadConfiguration().Lang, QStringLiteral("EN"));
        QCOMPARE(m_factory->config().readLoginSettings().Language, QStringLiteral("EN"));
        m_factory->configuration() = m_factory->config().LoadConfiguration();
        {
            // Confirming other settings leaves the language alone.
            settings::IniFile(m_home + "sys.ini").writeString("Login", "Language", "");
            ui::TFSysConfig w;
            QCOMPARE(w.chosenLanguage(), QStringLiteral("EN"));
            w.confirm();
            QCOMPARE(m_factory->config().readLoginSettings().Language, QString());
        }
        // A language configured by hand stays on offer.
        settings::IniFile(m_home + "config.ini").writeString("login", "Lang", "DE");
        m_factory->configuration() = m_factory->config().LoadConfiguration();
        {
            ui::TFSysConfig w;
            QCOMPARE(w.chosenLanguage(), QStringLiteral("DE"));
            w.languageCombo()->setCurrentIndex(0);
            w.confirm();
        }
        QCOMPARE(m_factory->config().LoadConfiguration().Lang, QStringLiteral("CHS"));
        QCOMPARE(m_factory->config().readLoginSettings().Language, QStringLiteral("CHS"));
    }

    // ---- analysis window

    void analysisRunsWithSelectionAndProgress()
    {
        db().execute("DELETE FROM DAYREP");
        ensureTwoEmployees();

        // Stands in for the jobs library: one DAYREP row per employee-day of
        // the selection, written on the batch connection in one transaction.
        struct FakeRunner : ui::AnalysisRunner {
            ui::AnalysisRequest* seen;
            explicit FakeRunner(ui::AnalysisRequest* s)
                : seen(s)
            {
            }
            // Employees are picked by selection: All takes everyone, Department takes those whose
            // EMPDEP contains the chosen value, so "01" takes 0101 but not 02; the work-number and
            // name selections pick no one here.
            ui::AnalysisOutcome run(const ui::AnalysisRequest& r, ui::ProgressReporter& p) override
            {
                *seen = r;
                auto c = ui::factory().openBatchConnection();
                std::vector<std::string> ids;
                auto st = c->query("SELECT EMPLID,EMPDEP FROM EMPLOYEE ORDER BY EMPLID");
                while (st->next())
                    if (r.selection == Sel::All
                        || (r.selection == Sel::Department && QString::fromStdString(st->text(1)).contains(r.value)))
                        ids.push_back(st->text(0));
                // Both dates count, e.g. 1 to 31 March gives 31 days.
                const int days = r.from.daysTo(r.to) + 1;
                p.setMaximum(qint64(ids.size()) * days);
                data::Transaction tx(*c);
                long long n = 0;
                for (const auto& id : ids)
                    for (int d = 0; d < days; ++d) {
                        const QDate day = r.from.addDays(d);
                        c->execute("INSERT INTO DAYREP (DAYEMP,DAYDAT) VALUES (?,?)",
                            {data::text(id), data::Value(data::toDate(day))});
                        // When the progress dialog is cancelled, setPosition returns false and the
                        // run returns an empty outcome before commit, so the transaction's rows
                        // are not committed.
                        if (!p.setPosition(++n))
                            return {};
                        // The value "slow" adds 20 ms per row.
                        if (r.value == "slow")
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                tx.commit();
                ui::AnalysisOutcome o;
                o.rowsWritten = n;
                return o;
            }
        };
        ui::AnalysisRequest seen;
        ui::setAnalysisRunnerFactory([&] { return std::make_unique<FakeRunner>(&seen); });

        // March 2009 with the two employees of ensureTwoEmployees gives 2 × 31 = 62 rows.
        ctx().Period.begin = data::Date::fromYmd(2009, 3, 1);
        ctx().Period.end = data::Date::fromYmd(2009, 3, 31);
        ui::TFormSjfx w;
        QCOMPARE(w.fromDate()->date(), QDate(2009, 3, 1));
        QCOMPARE(w.toDate()->date(), QDate(2009, 3, 31));
        QVERIFY(w.radio(Sel::All)->isChecked());
        QVERIFY(!w.combo()->isEnabled());

        QCOMPARE(w.btnConfirmClick(), ui::TProgressForm::Outcome::Completed);
        QCOMPARE(seen.selection, Sel::All);
        QCOMPARE(seen.from, QDate(2009, 3, 1));
        QCOMPARE(seen.userName, QStringLiteral("admin"));
        QCOMPARE(countSql(db(), "SELECT COUNT(*) FROM DAYREP"), QStringLiteral("62"));
        QCOMPARE(lastMessage(), QStringLiteral("数据分析成功"));

        // Department: the list comes from the departments, the run gets DEPTID.
        db().execute("DELETE FROM DAYREP");
        w.choose(Sel::Department);
        QVERIFY(w.combo()->isEnabled());
        // Three departments are listed; 生产部 is passed to the run as its DEPTID "01", and only 张三
        // of 0101 is written, 31 rows.
        QCOMPARE(w.combo()->count(), 3);
        w.combo()->setCurrentIndex(w.combo()->findText("生产部"));
        QCOMPARE(w.btnConfirmClick(), ui::TProgressForm::Outcome::Completed);
        QCOMPARE(seen.selection, Sel::Department);
        QCOMPARE(seen.value, QStringLiteral("01"));
        QCOMPARE(countSql(db(), "SELECT COUNT(*) FROM DAYREP"), QStringLiteral("31"));

        // Work number from the period's employee list.
        w.choose(Sel::WorkNumber);
        // Two employees are listed; choosing the second sets both the value and employeeId to
        // 1002.
        QCOMPARE(w.combo()->count(), 2);
        w.combo()->setCurrentIndex(1);
        QCOMPARE(w.request().value, QStringLiteral("1002"));
        QCOMPARE(w.request().employeeId, QStringLiteral("1002"));
        w.choose(Sel::Name);
        QCOMPARE(w.combo()->itemText(0), QStringLiteral("张三"));

        // Dates the wrong way round never start a run.
        w.choose(Sel::All);
        // With the start after the end the run never starts and the dialog reports the dates.
        w.fromDate()->setDate(QDate(2009, 4, 1));
        QCOMPARE(w.btnConfirmClick(), ui::TProgressForm::Outcome::Cancelled);
        QCOMPARE(lastMessage(), QStringLiteral("开始日期不能大于结束日期!"));
        ui::setAnalysisRunnerFactory({});
    }

    void analysisCancelKeepsTheOldResults()
    {
        // Deletes DAYREP inside its transaction, then advances slowly, so a cancel arriving while
        // it runs returns before commit.
        struct SlowRunner : ui::AnalysisRunner {
            ui::AnalysisOutcome run(const ui::AnalysisRequest& r, ui::ProgressReporter& p) override
            {
                auto c = ui::factory().openBatchConnection();
                data::Transaction tx(*c);
                c->execute("DELETE FROM DAYREP");
                p.setMaximum(100000);
                for (int i = 0; i < 100000; ++i) {
                    if (!p.setPosition(i))
                        return {}; // the transaction rolls back
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                tx.commit();
                return {};
            }
        };
        ui::setAnalysisRunnerFactory([] { return std::make_unique<SlowRunner>(); });
        // The rows left by the previous test must be there for this count to show anything.
        const QString before = countSql(db(), "SELECT COUNT(*) FROM DAYREP");
        QVERIFY(before.toInt() > 0);
        ui::TFormSjfx w;
        // Fires inside btnConfirmClick's own event loop, 400 ms in, and presses the running
        // progress dialog's cancel button.
        QTimer::singleShot(400, [] {
            QVERIFY(ui::TProgressForm::running());
            ui::TProgressForm::running()->cancelButton()->click();
        });
        QCOMPARE(w.btnConfirmClick(), ui::TProgressForm::Outcome::Cancelled);
        QCOMPARE(countSql(db(), "SELECT COUNT(*) FROM DAYREP"), before);
        QCOMPARE(lastMessage(), QStringLiteral("数据分析取消"));

        ui::setAnalysisRunnerFactory({});
        // With no runner factory installed the run fails.
        QCOMPARE(w.btnConfirmClick(), ui::TProgressForm::Outcome::Failed);
    }

    void analysisWithTheJobsLibrary()
    {
        // The real analysis over March 2009; Period::ensure gives a period ending on the 31st, so
        // the bound is 1 April.
        ui::installJobsAnalysisRunner();
        ensureTwoEmployees();
        db().execute("DELETE FROM DAYREP");
        ctx().Period = data::Period::ensure(db(), "200903");
        QCOMPARE(ctx().PeriodEndBound(), QDate(2009, 4, 1));
        ui::TFormSjfx w;
        QCOMPARE(w.btnConfirmClick(), ui::TProgressForm::Outcome::Completed);
        QCOMPARE(countSql(db(), "SELECT COUNT(*) FROM DAYREP"), QStringLiteral("62"));
        QCOMPARE(lastMessage(), QStringLiteral("数据分析成功"));
        // One department with its sub-departments: only 张三 of 0101.
        w.choose(Sel::Department);
        w.combo()->setCurrentIndex(w.combo()->findText("生产部"));
        QCOMPARE(w.btnConfirmClick(), ui::TProgressForm::Outcome::Completed);
        // The department run over 01 includes its sub-department 0101, so 张三 has one row per March
        // day.
        QCOMPARE(countSql(db(), "SELECT COUNT(*) FROM DAYREP WHERE DAYEMP='1001'"), QStringLiteral("31"));
        ui::setAnalysisRunnerFactory({});
    }

    void leaveColumnTitlesComeFromBase()
    {
        ProbeWindow w("FormProbe", nullptr);
        QStandardItemModel m(0, 3);
        // Columns DAYC01 and DAYC06 get the leave names, while the EMPLID column keeps the title
        // it was given; switching to English changes the leave titles.
        ui::setFieldNames(&m, {"EMPLID", "DAYC01", "DAYC06"});
        QTableView grid(&w);
        grid.setModel(&m);
        m.setHeaderData(0, Qt::Horizontal, QStringLiteral("工号"));
        w.setLeaveColumnTitles(&grid);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("工号"));
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("事假"));
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("工伤"));
        ctx().Language = "EN";
        w.setLeaveColumnTitles(&grid);
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Personal Leave"));
    }

    // ---- log viewer, language files

    void logViewerShowsOneDayByType()
    {
        const QDate day(2026, 11, 30);
        // The log's clock is fixed at 08:00 on the day, so every entry lands in that day's file;
        // the first entry is written before an operator is set.
        settings::TFileLog log(m_home, [day] { return QDateTime(day, QTime(8, 0)); });
        log.WriteLog("数据分析", "without operator");
        log.setUserName("admin");
        log.WriteLog("数据分析", "first\nsecond line");
        log.WriteLog("在线检测", "device 1");
        log.WriteLog("数据分析", "again");
        ui::TFOperLog w;
        w.setAppFolder(m_home);
        w.setPreselectedType("数据分析");
        w.loadDay(day);
        // The combo holds 全部类型 and the day's two types; the preselected type shows its two
        // entries, a multi-line text showing its first line, with the last row current.
        QCOMPARE(w.typeCombo()->count(), 3); // "全部类型" and the day's two types
        QCOMPARE(w.typeCombo()->currentText(), QStringLiteral("数据分析"));
        QCOMPARE(w.visibleRows(), 2);
        QCOMPARE(w.grid()->model()->index(0, 2).data().toString(), QStringLiteral("first"));
        QCOMPARE(w.grid()->currentIndex().row(), 1);
        w.filterType("在线检测");
        QCOMPARE(w.visibleRows(), 1);
        // The day before has no log, leaving only 全部类型 and no rows.
        w.loadDay(day.addDays(-1));
        QCOMPARE(w.visibleRows(), 0);
        QCOMPARE(w.typeCombo()->count(), 1);
    }

    void deliveredLanguageFilesAreInstalledOnce()
    {
        const QString home = m_home + "fresh/";
        QDir().mkpath(home);
        // The first install copies the English and traditional Chinese files; the second copies
        // nothing and keeps the edited text.
        const QStringList first = app::installLanguageFiles(home);
        QCOMPARE(first.size(), 2);
        QVERIFY(QFile::exists(home + "Lang/EN/EN.ini"));
        QVERIFY(QFile::exists(home + "Lang/CHT/CHT.ini"));
        settings::IniFile en(home + "Lang/EN/EN.ini");
        QVERIFY(en.writeString("Client", "GloRs_Failure", "went wrong"));
        QVERIFY(app::installLanguageFiles(home).isEmpty());
        QCOMPARE(settings::IniFile(home + "Lang/EN/EN.ini").readString("Client", "GloRs_Failure"),
            QStringLiteral("went wrong"));

        // The English file turns the whole frame English.
        settings::IniFile(home + "config.ini").writeString("login", "Lang", "EN");
        const texts::TResourceManger rm(home);
        QCOMPARE(rm.TextByName("FMain"), QStringLiteral("Time and Attendance"));
        QCOMPARE(rm.TextByName("AddBtn"), QStringLiteral("Add"));
        QCOMPARE(rm.text("PsdError"), QStringLiteral("Wrong password, please type it again!"));
        QCOMPARE(rm.text("Language"), QStringLiteral("Language"));
        QCOMPARE(rm.text("UnknownWindow").arg("TFormX"), QStringLiteral("There is no window named TFormX"));
    }

    void siblingProcessesAreOnlyOwnExecutable()
    {
        // This test binary runs alone: no other instance of it exists.
        QVERIFY(!app::siblingProcesses().contains(QCoreApplication::applicationPid()));
        // Neither the current process nor any other is listed.
        QVERIFY(app::siblingProcesses().isEmpty());
    }
};

// Creates the application, runs every private slot of TestAppFrame and returns the result.
QTEST_MAIN(TestAppFrame)
#include "test_appframe.moc"
