// Takes the screenshots of the desktop program under a real X display
// (scripts/screenshots runs it inside Xvfb): the login window, the main
// window with its navigation picture and with two tab pages, the rights
// window, the operation log with its search window and its column chooser
// and the analysis window while a run is in progress.
//
//   horalog_screenshots OUTDIR LANG      LANG: CHS or EN

#include "screenshots.h"

#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/windowregistration.h"
#include "settings/appconfig.h"
#include "settings/filelog.h"
#include "settings/inifile.h"
#include "texts/language.h"
#include "ui/analysis/analysisrunner.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/base/columnchooser.h"
#include "ui/base/factory.h"
#include "ui/base/icons.h"
#include "ui/base/messages.h"
#include "ui/base/searchdialog.h"
#include "ui/base/skins.h"
#include "ui/base/windowregistry.h"
#include "ui/logs/logwindow.h"
#include "ui/security/rightswindow.h"
#include <QTreeWidgetItem>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <thread>
#include <vector>

using namespace horalog;

namespace {
// Output folder from argv[1]; shoot() writes every PNG into it.
QString g_out;

// A function-local static, so scenes registered from other files' static initialisers find the
// list already built, whatever the initialisation order.
std::vector<std::pair<const char*, horalog::shots::SceneFn>>& scenes()
{
    static std::vector<std::pair<const char*, horalog::shots::SceneFn>> list;
    return list;
}
} // namespace

namespace horalog::shots {

int registerScene(const char* name, SceneFn fn)
{
    scenes().emplace_back(name, fn);
    // Returns the count after adding, e.g. 1 for the first scene.
    return int(scenes().size());
}

// Runs the event loop for ms milliseconds in slices of at most 20 ms, so layouts, paints and
// timers finish before a grab.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void shoot(const QString& name, const QRect& area)
{
    settle();
    // Window 0 is the whole screen, clipped here to area in screen coordinates, so any dialog
    // overlapping that rectangle is in the picture too.
    const QPixmap pm = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = g_out + "/" + name + ".png";
    // A failed save is reported on stderr and the run goes on; a written file is printed on
    // stdout.
    if (!pm.save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

void shootWidget(const QString& name, QWidget* w)
{
    settle();
    // frameGeometry includes the title bar and border of a top-level window.
    shoot(name, w->frameGeometry());
}

} // namespace horalog::shots

using namespace horalog::shots;

namespace {

// Steps through the employees slowly so that the progress window can be seen.
struct DemoRunner : ui::AnalysisRunner {
    ui::AnalysisOutcome run(const ui::AnalysisRequest& r, ui::ProgressReporter& p) override
    {
        // Two steps per day of the range: a 31-day month gives 62 steps, about 3.7 s at 60 ms
        // each.
        const qint64 total = 2LL * (r.from.daysTo(r.to) + 1);
        p.setMaximum(total);
        for (qint64 i = 1; i <= total; ++i) {
            // Stops as soon as setPosition returns false; either way the outcome is empty.
            if (!p.setPosition(i))
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        return {};
    }
};

// Replaces employees and departments with a small fixed set, and removes every user except admin
// before adding clerk.
void demoData(data::Connection& c)
{
    c.execute("DELETE FROM EMPLOYEE");
    c.execute("DELETE FROM DEPT");
    c.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','生产部'),('0101','一车间'),('02','行政部')");
    c.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT) VALUES "
              "('1001','00000001','张三','0101','2000-01-01'),('1002','00000002','李四','02','2000-01-01')");
    c.execute("DELETE FROM USERS WHERE USENAM<>'admin'");
    // The clerk holds group 11 in full (index 100), group 17 as open only (index 160) and part of
    // group 13 (index 120).
    QString clerk(240, '0');
    clerk.replace(100, 10, "1111111111");
    clerk.replace(160, 10, "1000000000");
    clerk.replace(120, 10, "0010001000"); // manual punches: modify and find only
    c.execute("INSERT INTO USERS (USENAM,USEPAS,USEPOW) VALUES ('clerk','-',?)", {data::text(clerk.toStdString())});
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ui::frameIcon(QStringLiteral("Clock"), 32));
    if (argc < 3) {
        std::fprintf(stderr, "usage: horalog_screenshots OUTDIR CHS|EN\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    const QString lang = QString::fromLocal8Bit(argv[2]).toUpper();
    QDir().mkpath(g_out);
    // Each language gets its own home folder, deleted first so that an earlier run leaves no
    // settings or database behind.
    const QString home = g_out + "/home-" + lang + "/";
    QDir(home).removeRecursively();
    settings::ensureHomeFolder(home);
    app::installLanguageFiles(home);
    // Both ini files get the language before the factory opens the home, so the texts and the
    // database names start in it.
    settings::IniFile(home + "config.ini").writeString("login", "Lang", lang);
    settings::IniFile(home + "sys.ini").writeString("Login", "Language", lang);

    ui::TFactoryEx factory(home);
    ui::applySkin(factory.configuration().SkinIndex);
    texts::setResources(std::make_shared<texts::TResourceManger>(home));
    app::registerAllWindows();
    demoData(factory.connection());
    ui::setAnalysisRunnerFactory([] { return std::make_unique<DemoRunner>(); });
    // Messages of the run would block the script.
    ui::setMessageInterceptor([](ui::MessageKind, const QString&) { return true; });

    // A login on a database that cannot be opened says why.
    {
        // A separate home whose data.db is 4096 bytes of 'x', so opening it as a database fails.
        const QString broken = g_out + "/home-broken-" + lang + "/";
        QDir(broken).removeRecursively();
        settings::ensureHomeFolder(broken);
        QFile file(broken + "data.db");
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(4096, 'x'));
        file.close();
        ui::TFactoryEx other(broken);
        app::TFormLogin failing(other);
        failing.move(40, 40);
        failing.show();
        // The interceptor is cleared so the failure really opens a modal box. The timer is queued
        // before prepare() so it can find that box as the active modal widget, shoot it and accept
        // it. Afterwards messages are swallowed again.
        ui::setMessageInterceptor({});
        QTimer::singleShot(800, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->move(failing.frameGeometry().topLeft() + QPoint(30, 60));
                shootWidget("login-failure-" + lang, box);
                box->accept();
            }
        });
        failing.prepare();
        ui::setMessageInterceptor([](ui::MessageKind, const QString&) { return true; });
    }

    app::TFormLogin login(factory);
    login.move(40, 40);
    login.show();
    login.prepare();
    login.passwordEdit()->setText("admin");
    login.selectPeriod(2026, 12);
    shootWidget("login-" + lang, &login);
    // If the admin login fails, the run ends with exit code 1.
    if (!login.tryLogin())
        return 1;

    app::TFMain main;
    main.showMaximized();
    shootWidget("main-" + lang, &main);
    main.OpenChildWindow("TFOperLog");
    main.OpenChildWindow("TFormSecurity");
    shootWidget("main-tabs-" + lang, &main);

    // The security window, opened last, is the active sub-window; it selects row 1 when there are
    // at least two users, otherwise row 0.
    if (auto* sub = main.mdiArea()->activeSubWindow())
        if (auto* sec = qobject_cast<ui::TFormSecurity*>(sub->widget()))
            sec->selectUser(sec->userCount() > 1 ? 1 : 0);
    if (auto* sub = main.mdiArea()->activeSubWindow())
        if (auto* sec = qobject_cast<ui::TFormSecurity*>(sub->widget()))
            for (int g : {11, 13, 17})
                if (auto* node = sec->windowNode(g))
                    node->setExpanded(true);
    shootWidget("rights-" + lang, &main);

    // The clerk's main window: what the clerk may not use is greyed out.
    {
        // The login rights are swapped for two of the clerk's groups only while the restricted
        // main window is built and shot, then restored.
        const QString adminRights = factory.context().UserRights;
        QString clerkRights(240, '0');
        clerkRights.replace(100, 10, "1111111111");
        clerkRights.replace(160, 10, "1000000000");
        factory.context().UserRights = clerkRights;
        app::TFMain restricted;
        restricted.showMaximized();
        shootWidget("main-restricted-" + lang, &restricted);
        restricted.hide();
        factory.context().UserRights = adminRights;
        factory.setHost(&main);
    }

    // The small dialogs of the frame.
    const struct {
        const char* cls;
        const char* file;
    } dialogs[] = {{"TFSysConfig", "config"}, {"TFormPasUpdate", "password"}, {"TFormUpdate", "leavetypes"},
        {"TFormDbOperation", "maintenance"}};
    for (const auto& d : dialogs) {
        // Windows are created through the registry with the admin's rights; an unregistered class
        // gives null and is skipped.
        QWidget* w = ui::createWindowByClassName(QString::fromLatin1(d.cls), &main, ui::loginContext().UserRights);
        if (!w)
            continue;
        w->setWindowFlags(Qt::Dialog);
        // Each dialog is grown to at least its size hint and centred on the main window, then
        // deleted right after its shot.
        w->resize(w->size().expandedTo(w->sizeHint()));
        w->move(main.frameGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
        w->show();
        shootWidget(QString::fromLatin1(d.file) + "-" + lang, w);
        delete w;
    }

    // The operation log as a list: with its search window, then with its
    // column chooser.
    {
        settings::TFileLog log(home);
        log.setUserName(QStringLiteral("admin"));
        // Four entries give the list and the search something to show; two share the action 数据分析.
        log.WriteLog(QStringLiteral("数据分析"), QStringLiteral("2026-12-01 至 2026-12-31: 2 人, 62 条日结果"));
        log.WriteLog(QStringLiteral("在线检测"), QStringLiteral("设备 1 (192.168.1.20) 在线"));
        log.WriteLog(QStringLiteral("人事导入"), QStringLiteral("员工.xlsx: 导入 2 人, 跳过 0 人"));
        log.WriteLog(QStringLiteral("数据分析"), QStringLiteral("2026-12-01 至 2026-12-07: 部门 01, 14 条日结果"));
        ui::TFOperLog operLog(&main);
        operLog.setWindowFlags(Qt::Dialog);
        operLog.setAppFolder(home);
        operLog.move(main.frameGeometry().topLeft() + QPoint(60, 80));
        operLog.show();
        ui::TFormSearch search(operLog.grid(), nullptr, &operLog);
        search.move(operLog.frameGeometry().topRight() + QPoint(-200, 120));
        search.show();
        // Two conditions are added: column 2 containing 部门 01, then column 1 with period choice 3.
        search.chooseColumn(2);
        search.textEdit()->setText(QStringLiteral("部门 01"));
        search.addCondition();
        search.chooseColumn(1);
        search.selectPeriod(3);
        search.addCondition();
        // One shot covers both windows: the union of their frames, plus 8 pixels on every side.
        shoot("log-search-" + lang, operLog.frameGeometry().united(search.frameGeometry()).adjusted(-8, -8, 8, 8));
        search.hide();
        ui::TFrmColSelect chooser(operLog.grid(), &operLog);
        chooser.move(operLog.frameGeometry().topRight() + QPoint(-200, 60));
        chooser.show();
        shoot("log-columns-" + lang, operLog.frameGeometry().united(chooser.frameGeometry()).adjusted(-8, -8, 8, 8));
        chooser.hide();
        operLog.hide();
    }

    // Heap-allocated and deleted only after btnConfirmClick returns, because the timer lambda
    // below refers to it.
    auto* sjfx = new ui::TFormSjfx(&main);
    sjfx->setWindowFlags(Qt::Dialog);
    sjfx->resize(sjfx->size().expandedTo(sjfx->sizeHint()));
    sjfx->move(main.frameGeometry().center() - QPoint(sjfx->width() / 2, sjfx->height() / 2 + 140));
    sjfx->show();
    sjfx->choose(ui::AnalysisRequest::Selection::Department);
    sjfx->combo()->setCurrentIndex(0);
    // If a progress window is running when the timer fires, it is moved below the analysis window,
    // the main window's area is shot and the run is cancelled.
    QTimer::singleShot(1500, [&] {
        // Beside the analysis window, so that both can be seen.
        if (auto* p = ui::TProgressForm::running())
            p->move(sjfx->frameGeometry().left(), sjfx->frameGeometry().bottom() + 12);
        settle(500);
        shoot("analysis-" + lang, main.frameGeometry());
        if (auto* p = ui::TProgressForm::running())
            p->cancelButton()->click();
    });
    settle(300);
    sjfx->btnConfirmClick();
    delete sjfx;

    // The windows of each feature, in the order their files register them.
    Scene scene{home, lang, &main, &factory};
    // The scenes run in registration order and share one Scene holding home, language, main window
    // and factory. Each name goes to stderr first, so a crash shows which scene it was in.
    for (const auto& [name, fn] : scenes()) {
        std::fprintf(stderr, "scene %s\n", name);
        fn(scene);
    }
    ui::setMessageInterceptor({});
    main.hide();
    // The resources are released before the factory and the application are destroyed at the end
    // of main.
    texts::setResources(nullptr);
    return 0;
}
