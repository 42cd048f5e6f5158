// horalog: the desktop program. Start-up order: configuration, factory,
// skin, language texts, login; after a successful login the file logger and
// the main window; at the end the managers are freed and the other instances
// of the program run by the same user are ended.

#include "app/analysisrunner.h"
#include "app/framewindows.h"
#include "app/startup.h"
#include "app/tfmain.h"
#include "app/tformlogin.h"
#include "data/appconfig.h"
#include "data/filelog.h"
#include "data/homefolder.h"
#include "data/language.h"
#include "ui/base/factory.h"
#include "ui/base/icons.h"
#include "ui/base/restart.h"
#include "ui/base/skins.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    using namespace horalog;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("horalog"));
    QApplication::setApplicationVersion(QStringLiteral(HORALOG_VERSION));
    QApplication::setWindowIcon(ui::frameIcon(QStringLiteral("Clock"), 32));

    const QString appFolder = data::resolveAppFolder(data::homeOptionFromArguments(QApplication::arguments()));
    QString error;
    if (!data::ensureHomeFolder(appFolder, &error)) {
        std::fprintf(stderr, "horalog: cannot prepare the home folder %s: %s\n", qPrintable(appFolder), qPrintable(error));
        return 1;
    }
    app::installLanguageFiles(appFolder);

    int rc = 0;
    bool loggedIn = false;
    {
        ui::TFactoryEx factory(appFolder);
        ui::applySkin(factory.configuration().SkinIndex);
        data::setResources(std::make_shared<data::TResourceManger>(appFolder));
        app::registerFrameWindows();
        app::installJobsAnalysisRunner();

        app::TFormLogin login(factory);
        if (login.exec() == QDialog::Accepted) {
            loggedIn = true;
            auto log = std::make_shared<data::TFileLog>(appFolder);
            log->setUserName(factory.context().UserName);
            data::setLogger(log);
            {
                app::TFMain mainWindow;
                mainWindow.showMaximized();
                rc = app.exec();
            }
            data::setLogger(nullptr);
        }
        data::setResources(nullptr);
    }
    // Cancelling a login never ends another instance's work, and a restart
    // must not end the program it has just started.
    if (loggedIn && !ui::restartRequested())
        app::terminateSiblingProcesses();
    return rc;
}
