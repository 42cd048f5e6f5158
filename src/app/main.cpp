// horalog: the desktop program. Start-up order: configuration, factory,
// skin, language texts, login; after a successful login the file logger and
// the main window; at the end the managers are freed and the other instances
// of the program run by the same user are ended.

#include "app/application.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/windowregistration.h"
#include "maintenance/programlock.h"
#include "settings/appconfig.h"
#include "settings/filelog.h"
#include "settings/homefolder.h"
#include "texts/language.h"
#include "ui/analysis/analysisrunner.h"
#include "ui/base/factory.h"
#include "ui/base/icons.h"
#include "ui/base/messages.h"
#include "ui/base/restart.h"
#include "ui/base/skins.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    using namespace horalog;
    app::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("horalog"));
    QApplication::setApplicationVersion(QStringLiteral(HORALOG_VERSION));
    QApplication::setWindowIcon(ui::frameIcon(QStringLiteral("Clock"), 32));

    const QString appFolder = settings::resolveAppFolder(settings::homeOptionFromArguments(QApplication::arguments()));
    QString error;
    if (!settings::ensureHomeFolder(appFolder, &error)) {
        std::fprintf(
            stderr, "horalog: cannot prepare the home folder %s: %s\n", qPrintable(appFolder), qPrintable(error));
        return 1;
    }
    app::installLanguageFiles(appFolder);
    // Held until the program ends; a restore running now keeps it out.
    if (!maintenance::holdSharedLock(appFolder, &error)) {
        std::fprintf(stderr, "horalog: %s\n", qPrintable(error));
        ui::ShowInfo(error);
        return 1;
    }

    int rc = 0;
    bool loggedIn = false;
    // horalog --open CLASS: the window to open once the operator is in.
    const QString openClass = app::openOptionFromArguments(QApplication::arguments());
    // The operation log also takes what goes wrong during the login; the
    // operator's name joins its records once the login has fixed it.
    auto log = std::make_shared<settings::TFileLog>(appFolder);
    settings::setLogger(log);
    try {
        ui::TFactoryEx factory(appFolder);
        ui::applySkin(factory.configuration().SkinIndex);
        texts::setResources(std::make_shared<texts::TResourceManger>(appFolder));
        app::registerAllWindows();

        app::TFormLogin login(factory);
        if (login.exec() == QDialog::Accepted) {
            loggedIn = true;
            log->setUserName(factory.context().UserName);
            {
                app::TFMain mainWindow;
                mainWindow.showMaximized();
                if (!openClass.isEmpty())
                    QTimer::singleShot(
                        0, &mainWindow, [&mainWindow, openClass] { mainWindow.openByClassName(openClass); });
                rc = app.exec();
            }
        }
        texts::setResources(nullptr);
    } catch (const std::exception& e) {
        // Outside the event loop (the main window failing to start) an
        // error ends the run, but never without saying why.
        app::Application::reportUnhandled(QString::fromUtf8(e.what()));
        texts::setResources(nullptr);
        rc = 1;
    }
    settings::setLogger(nullptr);
    // Cancelling a login never ends another instance's work, and a restart
    // must not end the program it has just started.
    if (loggedIn && !ui::restartRequested())
        app::terminateSiblingProcesses();
    return rc;
}
