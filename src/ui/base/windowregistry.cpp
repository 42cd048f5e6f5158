/*
 * Keeps window classes in one process-wide table keyed by the trimmed, upper-cased class name, so
 * lookups ignore case and surrounding spaces, while the trimmed name as given is kept for listing.
 * Creating a window looks its class up, checks the operator's rights for the class's group and
 * calls its creator. showModalWindow then runs the new window modally and frees it afterwards: a
 * QDialog through exec, any other widget as an application-modal dialog with an event loop that
 * runs until the widget hides or is destroyed.
 */
#include "ui/base/windowregistry.h"

#include "access/rights.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QPointer>

namespace horalog::ui {

namespace {
// A function-local static, so the table already exists when the first registration runs, whatever
// order the static initialisers run in.
QHash<QString, WindowClass>& table()
{
    static QHash<QString, WindowClass> t;
    return t;
}
} // namespace

void WindowRegistry::registerClass(const QString& className, int rightsGroup, WindowCreator create)
{
    // " tformdept" and "TFormDept" both key as "TFORMDEPT", so registering the second replaces the
    // first.
    table().insert(className.trimmed().toUpper(), WindowClass{className.trimmed(), rightsGroup, std::move(create)});
}

const WindowClass* WindowRegistry::find(const QString& className)
{
    auto it = table().constFind(className.trimmed().toUpper());
    // nullptr for a name that was never registered or has been removed.
    return it == table().constEnd() ? nullptr : &it.value();
}

QStringList WindowRegistry::classNames()
{
    QStringList names;
    for (const WindowClass& wc : table())
        names << wc.className;
    // Sorted because iterating the hash gives no useful order.
    names.sort();
    return names;
}

void WindowRegistry::unregisterClass(const QString& className)
{
    table().remove(className.trimmed().toUpper());
}

bool windowAllowed(const WindowClass& wc, const QString& userRights)
{
    // Group 0, or any negative group, opens without looking at the rights.
    if (wc.rightsGroup <= 0)
        return true;
    return access::rightsFlags(userRights, wc.rightsGroup).opens();
}

QWidget* createWindowByClassName(const QString& className, QWidget* parent, const QString& userRights)
{
    const WindowClass* wc = WindowRegistry::find(className);
    if (!wc || !wc->create || !windowAllowed(*wc, userRights))
        return nullptr;
    return wc->create(parent);
}

bool showModalWindow(const QString& className, QWidget* parent, const QString& userRights)
{
    QWidget* w = createWindowByClassName(className, parent, userRights);
    if (!w)
        return false;
    // The QPointer goes null if the window deletes itself while it is shown, so the loop and the
    // final delete never touch a freed object.
    QPointer<QWidget> guard(w);
    if (auto* dlg = qobject_cast<QDialog*>(w)) {
        dlg->exec();
    } else {
        w->setWindowFlag(Qt::Dialog);
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        // WaitForMoreEvents blocks until an event arrives instead of spinning the processor while
        // the window is open.
        while (guard && w->isVisible())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Deleting through a null guard does nothing, so a window that already destroyed itself is not
    // freed a second time.
    delete guard.data();
    return true;
}

} // namespace horalog::ui
