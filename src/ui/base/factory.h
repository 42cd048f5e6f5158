#pragma once
// TFactoryEx: what every window of the program shares for the whole run — the
// home folder's configuration, the one shared database connection of the
// main thread, the login context and the main window's services.
//
// The program's main() creates one factory before the login and keeps it
// until the end; windows reach it through TFactoryEx::instance(). The factory
// owns the shared connection; windows borrow it and never keep it beyond
// their own life. Batch jobs open their own connection with openBatchConnection().
// Nothing here shows a message: failures are exceptions (data::DbError) that
// the calling window reports.

#include "data/connection.h"
#include "data/period.h"
#include "data/qtdate.h"
#include "settings/appconfig.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace horalog::ui {

// Fixed by a successful login and read by every window afterwards.
struct LoginContext {
    QString UserName;
    QString LoginPassword; // only compared, never shown or written anywhere
    QString Language; // "CHS", "EN", ... or empty
    QString DbKind; // "1" SQLite file, "2" PostgreSQL
    QString UserRights; // USEPOW, 24 groups of 10 characters
    QString AppFolder; // ends in "/"
    // The attendance period of the run; its days are unknown when the
    // period row could not be read.
    data::Period Period;
    bool universalLogin = false; // the universal password was used

    QString PeriodMonth() const { return QString::fromStdString(Period.month); } // "yyyymm"
    QDate PeriodBegin() const { return data::toQDate(Period.begin); } // invalid when unknown
    QDate PeriodEnd() const { return data::toQDate(Period.end); }
    QDate PeriodEndBound() const { return data::toQDate(Period.endBound()); } // PEREND + 1
};

// What a backup reports to the window that asked for it.
struct BackupResult {
    bool ok = false;
    QString file; // the backup file written (absolute path) when ok
    QString error; // why the backup failed; empty when ok
};

// The main window's services that function windows call. The main window
// installs itself; without one, windows open as plain dialogs.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void OpenChildWindow(const QString& className) = 0;
    virtual void ShowModalByClassName(const QString& className) = 0;
    virtual void CloseChildTab(const QString& caption) = 0;
};

class TFactoryEx {
public:
    explicit TFactoryEx(const QString& appFolder);
    ~TFactoryEx();
    TFactoryEx(const TFactoryEx&) = delete;
    TFactoryEx& operator=(const TFactoryEx&) = delete;

    // The factory of the run; null before one is made and after it is gone.
    // A factory made while another exists stands in for it until destroyed.
    static TFactoryEx* instance();

    const QString& appFolder() const { return m_appFolder; }
    const settings::AppConfig& config() const { return m_config; }
    settings::Configuration& configuration() { return m_configuration; }
    const settings::Configuration& configuration() const { return m_configuration; }
    void reloadConfiguration();

    // The shared connection, opened (and the database created or upgraded)
    // on first use. Throws data::DbError.
    data::Connection& connection();
    bool hasConnection() const { return m_connection != nullptr; }
    // Hands in a connection made elsewhere (tests, a second database).
    void setConnection(std::unique_ptr<data::Connection> c);
    // A new connection to the same database for a batch job on another
    // thread; after a universal-password login the alternate database.
    std::unique_ptr<data::Connection> openBatchConnection() const;
    // Lets a test or a restricted site redirect batch connections.
    void setBatchConnectionOpener(std::function<std::unique_ptr<data::Connection>()> opener);

    LoginContext& context() { return m_context; }
    const LoginContext& context() const { return m_context; }

    WindowHost* host() const { return m_host; }
    void setHost(WindowHost* host) { m_host = host; }

    // Hooks for parts built elsewhere: the backup on exit (maintenance) and
    // the main window's creation and closing. The main window asks whether
    // to back the database up only when backupOnExit is installed (and the
    // database is the SQLite file), runs it on Yes and shows where the
    // backup went or why it failed.
    std::function<BackupResult()> backupOnExit;
    std::function<void(QWidget* mainWindow)> mainWindowCreated;
    std::function<void()> mainWindowClosed;

private:
    QString m_appFolder;
    settings::AppConfig m_config;
    settings::Configuration m_configuration;
    std::unique_ptr<data::Connection> m_connection;
    std::function<std::unique_ptr<data::Connection>()> m_batchOpener;
    LoginContext m_context;
    WindowHost* m_host = nullptr;
    TFactoryEx* m_previous = nullptr;
};

// Shortcuts for windows.
TFactoryEx& factory(); // asserts that a factory exists
const LoginContext& loginContext();

} // namespace horalog::ui
