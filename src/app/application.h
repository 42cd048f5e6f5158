#pragma once
// Application: the program's QApplication. An error that a window's handler
// does not catch (a failed statement, a broken file, a bug) must not end the
// program with the operator's work: notify() catches it where the event was
// delivered, shows its message ("程序错误" and the error's own text), writes
// it to the operation log (settings::logger()) and the program goes on with
// the state the handler left.

#include <QApplication>
#include <QString>

namespace horalog::app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows and logs an error that nothing else handled. what: the error's
    // own text (empty when it carried none); where: the receiver, for the log.
    // An error raised while its message is still open is only logged.
    static void reportUnhandled(const QString& what, const QString& where = QString());
};

} // namespace horalog::app
