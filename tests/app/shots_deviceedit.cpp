// Screenshots of 添加修改设备 (a network device being added) and of 设备属性设置
// with its three pages: the clock and status lines, the bells and the door
// periods of an M9.
#include "app/mainwindow.h"
#include "screenshots.h"
#include "texts/language.h"
#include "ui/devices/deviceeditwindow.h"
#include "ui/devices/devicepropertywindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

namespace {

using namespace horalog;

// Moves w so that its centre lands on the centre of over's frame, using w's present size. For
// example, a frame centre of (640,400) and a 300x200 window give a top-left corner of (490,300).
void centre(QWidget* w, QWidget* over)
{
    w->move(over->frameGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
}

void run(shots::Scene& s)
{
    {
        // The editor's fields are found by object name and filled by hand before the shot.
        ui::TFMacEdit edit(s.main);
        auto* comm = edit.findChild<QComboBox*>(QStringLiteral("cbComm"));
        // If TCP/IP is not among the items, findText gives -1 and the combo is left with no
        // selection.
        comm->setCurrentIndex(comm->findText(QStringLiteral("TCP/IP")));
        edit.findChild<QLineEdit*>(QStringLiteral("edtMacNo"))->setText(QStringLiteral("3"));
        edit.findChild<QLineEdit*>(QStringLiteral("EdLocation"))->setText(QStringLiteral("Gate 2"));
        centre(&edit, s.main);
        edit.show();
        shots::settle();
        shots::shootWidget("device-edit-" + s.lang, &edit);
    }

    // The property window is built for model M9, with a null second argument.
    ui::TFMacProperty prop(s.main, nullptr, QStringLiteral("M9"));
    prop.findChild<QCheckBox*>(QStringLiteral("ckGetMacTime"))->setChecked(true);
    prop.findChild<QCheckBox*>(QStringLiteral("ckGetMacStatus"))->setChecked(true);
    auto* lines = prop.findChild<QListWidget*>(QStringLiteral("lbInof"));
    // Both status lines are assembled from translated texts joined to a fixed value. This makes
    // them follow the language of the run.
    lines->addItems(
        {texts::joinTexts(texts::gloRs(QStringLiteral("MacPropDeviceTimeIs")), QStringLiteral("2026-12-14 08:05:12")),
            texts::joinTexts(texts::joinTexts(texts::joinTexts(texts::gloRs(QStringLiteral("MacPropRegistered")),
                                                  texts::gloRs(QStringLiteral("User"))),
                                 texts::gloRs(QStringLiteral("MacPropTotalIs"))),
                QStringLiteral("42"))});
    // Bells 1 to 3 are switched on. at(n-1) maps bell n to its time, so bell 2 gets 12:00.
    for (int n = 1; n <= 3; ++n) {
        prop.findChild<QCheckBox*>(QStringLiteral("ckUseFlag%1").arg(n))->setChecked(true);
        prop.findChild<QLineEdit*>(QStringLiteral("dtTime%1").arg(n))
            ->setText(
                QStringList({QStringLiteral("08:00"), QStringLiteral("12:00"), QStringLiteral("17:30")}).at(n - 1));
    }
    // Door periods 2 to 6 all get 07:30 to 18:00. Period 1 keeps whatever the window put there.
    for (int n = 2; n <= 6; ++n) {
        prop.findChild<QLineEdit*>(QStringLiteral("dtBegin%1").arg(n))->setText(QStringLiteral("07:30"));
        prop.findChild<QLineEdit*>(QStringLiteral("dtEnd%1").arg(n))->setText(QStringLiteral("18:00"));
    }
    centre(&prop, s.main);
    prop.show();
    auto* pages = prop.findChild<QTabWidget*>(QStringLiteral("pcProperty"));
    const char* names[] = {"device-property-common-", "device-property-bells-", "device-property-door-"};
    // Takes one shot per tab, at most three, and the tab index picks the file name. A window with
    // fewer tabs gives fewer shots.
    for (int i = 0; i < pages->count() && i < 3; ++i) {
        pages->setCurrentIndex(i);
        shots::settle();
        shots::shootWidget(QLatin1String(names[i]) + s.lang, &prop);
    }
}

} // namespace

// The scene is registered while statics are initialised; the returned value is not read.
static const int registered = horalog::shots::registerScene("deviceedit", &run);
