// Screenshots of the device manager (设备管理) against emulated clocks on a
// pseudo-terminal: the settings page after the online test (two devices
// online, a network device that does not answer) and the collection page
// after collecting all data, with its result lines.
#include "app/mainwindow.h"
#include "clockemulator.h"
#include "devicejobs/devicestore.h"
#include "emulatedm6.h"
#include "screenshots.h"
#include "settings/inifile.h"
#include "ui/base/factory.h"
#include "ui/devices/devicemanagerwindow.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

using namespace horalog;

void run(shots::Scene& s)
{
    auto emulator = std::make_shared<clock::ClockEmulator>();
    const QDate today = QDate::currentDate();
    for (int m : {1, 2}) {
        emulator->addDevice(m);
        emulator->withDevice(m, [&](clock::EmulatedM6& d) {
            d.addUsers(4, 1, 1);
            d.generatePunches(today.addDays(-6), today.addDays(-1), m == 1 ? 4 : 2);
        });
    }
    clock::PtyClock pty(emulator);
    if (!pty.start())
        return;
    settings::IniFile(s.home + QStringLiteral("sys.ini"))
        .writeString(QStringLiteral("Devices"), QStringLiteral("COM5"), pty.path());
    try {
        data::Connection& db = s.factory->connection();
        devicejobs::addDevice(
            db, {1, QStringLiteral("M6"), QStringLiteral("R"), 5, {}, false, 38400, 0, QStringLiteral("大门")});
        devicejobs::addDevice(
            db, {2, QStringLiteral("M6"), QStringLiteral("R"), 5, {}, false, 38400, 0, QStringLiteral("车间")});
        // A network device nobody answers for.
        devicejobs::addDevice(db,
            {3, QStringLiteral("M7"), QStringLiteral("T"), 1, QStringLiteral("127.0.0.1"), false, 38400, 0,
                QStringLiteral("仓库")});
    } catch (const data::DbError&) {
        return;
    }

    ui::TFMacManage w(s.main);
    w.resize(1000, 620);
    w.move(s.main->frameGeometry().center() - QPoint(w.width() / 2, w.height() / 2));
    w.show();
    w.checkIsOnline();
    shots::settle();
    shots::shootWidget("devicemanager-settings-" + s.lang, &w);

    w.showPage(1);
    w.setTicked(3, false);
    w.findChild<QRadioButton*>(QStringLiteral("ckAllData"))->setChecked(true);
    w.findChild<QPushButton*>(QStringLiteral("btnDataCollect2"))->click();
    shots::settle();
    shots::shootWidget("devicemanager-collect-" + s.lang, &w);
    w.close();
    pty.stop();
}

const int registered = shots::registerScene("devicemanager", &run);

} // namespace
