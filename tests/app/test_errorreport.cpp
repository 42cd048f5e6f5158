// The program's error report: an error that escapes a window's handler is
// shown and logged, and the program goes on. Runs under the program's own
// application class.

#include "app/application.h"
#include "data/dberror.h"
#include "settings/filelog.h"
#include "ui/base/messages.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

using namespace horalog;

class TestErrorReport : public QObject {
    Q_OBJECT

    QString m_home;
    // Messages caught by the interceptor set in initTestCase; init() empties it before each test.
    QStringList m_messages;

    // Reads the whole log file named for m_home and today's date; a missing or unreadable file
    // gives an empty string, so the contains checks fail rather than throw.
    QString todaysLog() const
    {
        QFile f(settings::TFileLog::logFileName(m_home, QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        // HORALOG_TEST_DIR overrides the temp folder; the home is wiped and recreated so a log
        // left by an earlier run cannot satisfy the checks.
        m_home = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath() + "/error_report") + "/home/";
        QDir(m_home).removeRecursively();
        QVERIFY(QDir().mkpath(m_home));
        auto log = std::make_shared<settings::TFileLog>(m_home);
        // The log checks expect this user name on the operator line.
        log->setUserName("admin");
        settings::setLogger(log);
        ui::setMessageInterceptor([this](ui::MessageKind, const QString& text) {
            m_messages << text;
            return true;
        });
    }
    void cleanupTestCase()
    {
        // Removes the interceptor, whose lambda captures this, and the logger before the test
        // object is destroyed.
        ui::setMessageInterceptor({});
        settings::setLogger(nullptr);
    }
    void init() { m_messages.clear(); }

    void errorOfAClickIsShownLoggedAndTheProgramGoesOn()
    {
        // The report relies on app::Application, so the test stops here if main built another
        // application class.
        QVERIFY(qobject_cast<app::Application*>(QCoreApplication::instance()));
        QPushButton failing("collect");
        // This object name is what the log must show as the source of the error.
        failing.setObjectName("btnDataCollect");
        QObject::connect(&failing, &QPushButton::clicked,
            [] { throw data::DbError("disk I/O error", "INSERT INTO ONETIM VALUES (?)"); });
        QPushButton working("refresh");
        int clicks = 0;
        QObject::connect(&working, &QPushButton::clicked, [&] { ++clicks; });
        failing.show();
        working.show();

        QTest::mouseClick(&failing, Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.first().startsWith(QStringLiteral("程序错误\ndisk I/O error")));
        const QString log = todaysLog();
        QVERIFY(log.contains(QStringLiteral("日志类型: 程序错误")));
        QVERIFY(log.contains(QStringLiteral("日志内容: disk I/O error")));
        QVERIFY(log.contains("btnDataCollect"));
        QVERIFY(log.contains(QStringLiteral("操作员: admin")));

        // The same button and the others still work.
        QTest::mouseClick(&working, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // A second message from the same button shows the first error left its connection working.
        QTest::mouseClick(&failing, Qt::LeftButton);
        QCOMPARE(m_messages.size(), 2);
    }

    void errorInTheEventLoopWithoutAMessage()
    {
        bool after = false;
        // An exception that is not a std::exception; the 20 ms timer firing proves the loop
        // survived, and the log must say "unknown error".
        QTimer::singleShot(0, [] { throw 42; });
        QTimer::singleShot(20, [&] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(m_messages, QStringList{QStringLiteral("程序错误")});
        QVERIFY(todaysLog().contains(QStringLiteral("日志内容: unknown error")));
    }
};

int main(int argc, char** argv)
{
    // Built before qExec so its error handling covers every test slot.
    app::Application app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_errorreport.moc"
