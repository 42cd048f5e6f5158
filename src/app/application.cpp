/*
 * Keeps an exception that escapes any event handler from ending the program. notify passes each
 * event to QApplication. It hands a caught error, with the receiver and event described, to
 * reportUnhandled. That function always writes the log and shows a message unless one is already
 * open.
 */
#include "app/application.h"

#include "settings/filelog.h"
#include "texts/language.h"
#include "ui/base/messages.h"

#include <QEvent>
#include <QMetaEnum>

#include <exception>

namespace horalog::app {

namespace {

// True while reportUnhandled's message box is open; an error thrown during that time is only
// logged.
bool g_reporting = false;

QString describeReceiver(const QObject* receiver, const QEvent* event)
{
    if (!receiver)
        return QString();
    QString d = QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty())
        d += QLatin1Char(' ') + receiver->objectName();
    if (event) {
        // Event types that Qt's enum has no name for are shown by number.
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        d += QStringLiteral(", event ") + (type ? QString::fromLatin1(type) : QString::number(event->type()));
    }
    return d;
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportUnhandled(QString::fromUtf8(e.what()), describeReceiver(receiver, event));
    } catch (...) {
        reportUnhandled(QString(), describeReceiver(receiver, event));
    }
    // The event counts as unhandled once its handler threw.
    return false;
}

void Application::reportUnhandled(const QString& what, const QString& where)
{
    // The log keeps the built-in word, whatever the language, as every
    // other log type does.
    const QString type = texts::TResourceManger::builtInText(QStringLiteral("ProgramError"));
    QString logText = what.isEmpty() ? QStringLiteral("unknown error") : what;
    if (!where.isEmpty())
        logText += QStringLiteral("\n") + where;
    settings::logger()->WriteLog(type, logText);
    if (g_reporting)
        return;
    // The guard clears the flag when the function leaves, also when ShowInfo itself throws.
    struct Reporting {
        Reporting() { g_reporting = true; }
        ~Reporting() { g_reporting = false; }
    } reporting;
    QString shown = texts::gloRs(QStringLiteral("ProgramError"));
    if (!what.isEmpty())
        shown += QStringLiteral("\n") + what;
    ui::ShowInfo(shown);
}

} // namespace horalog::app
