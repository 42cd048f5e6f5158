#pragma once
// The registry of window classes by name, as ShowModalByClassName and
// OpenChildWindow find them ("TFormDept", "TFSysConfig", ...).
//
// Each library that brings windows offers one registration function (for
// example registerFrameWindows() of the program frame) and the program calls
// them all at start-up, before the login. A class that is not registered
// opens nothing. A class names the rights group its window reads (its tag,
// 1..24, or 0 for windows that everyone may open); a window whose group
// grants nothing does not open, whoever asks for it.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace horalog::ui {

using WindowCreator = std::function<QWidget*(QWidget* parent)>;

struct WindowClass {
    QString className;
    int rightsGroup = 0;
    WindowCreator create;
};

class WindowRegistry {
public:
    // Registers (or replaces) a class; names compare without regard to case.
    static void registerClass(const QString& className, int rightsGroup, WindowCreator create);
    template <typename T> static void registerWindow(const QString& className, int rightsGroup)
    {
        registerClass(className, rightsGroup, [](QWidget* parent) -> QWidget* { return new T(parent); });
    }
    static const WindowClass* find(const QString& className);
    static QStringList classNames();
    static void unregisterClass(const QString& className);
};

// Whether the operator's rights let the class open (group 0 always opens).
bool windowAllowed(const WindowClass& wc, const QString& userRights);

// Creates a registered window the operator may open; nullptr otherwise.
QWidget* createWindowByClassName(const QString& className, QWidget* parent, const QString& userRights);

// The plain form of ShowModalByClassName (TSenBasic's "open window by name"):
// create, show modally, free. Does nothing for an unknown or forbidden class.
// Answers whether a window was shown.
bool showModalWindow(const QString& className, QWidget* parent, const QString& userRights);

} // namespace horalog::ui
