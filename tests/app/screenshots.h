#pragma once
// What the screenshot driver offers the scenes of each feature: a scene file
// (tests/app/shots_<feature>.cpp) registers a function that opens its
// windows over the logged-in main window and shoots them, for example
//
//   namespace { void run(horalog::shots::Scene& s) { ... shootWidget("departments-" + s.lang, w); } }
//   static const int registered = horalog::shots::registerScene("departments", &run);

#include <QRect>
#include <QString>

class QWidget;

namespace horalog::app {
class TFMain;
}
namespace horalog::ui {
class TFactoryEx;
}

namespace horalog::shots {

struct Scene {
    QString home; // the home folder, ending in '/'
    QString lang; // "CHS" or "EN": part of every file name
    app::TFMain* main; // shown maximised, logged in as admin
    ui::TFactoryEx* factory; // its connection holds two departments and two employees
};
using SceneFn = void (*)(Scene&);

// Registers a scene; the driver runs them after its own windows.
int registerScene(const char* name, SceneFn fn);

// Lets queued paints and timers run for about ms milliseconds.
void settle(int ms = 400);
// Saves the screen area as OUTDIR/name.png.
void shoot(const QString& name, const QRect& area);
// Saves a window with its frame.
void shootWidget(const QString& name, QWidget* w);

} // namespace horalog::shots
