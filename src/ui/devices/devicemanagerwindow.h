#pragma once
// TFMacManage ("设备管理"): the device manager. On the left the checkable
// device list VtMacList (root "所有设备" and one entry per DEVICE row, shown
// online, offline, busy or failed); on the right four pages chosen from the
// toolbar: device settings (online test, add, properties, cancel managers,
// clear logs, initialise, operation log), data collection (new data, all
// data or a date range with the optional clock sync, the three file imports,
// the result lines lbInfo), employee registration (TEnrollPage) and
// real-time collection (TRealCollectPage). The list's pop-up menu connects,
// disconnects, modifies and deletes devices.
//
// Device work runs on a worker thread, one device command after another,
// behind the progress window; its Cancel stops between two commands and a
// collection cut short stores nothing. The work uses a batch connection of
// its own; the entries' operation objects reach it through a service router.
// Every entry owns its operation object and link; reloading the list or
// closing the window frees them.
//
// Rights (group 12): character 2 enables btnAddMac, 3 the menu command
// 修改设备, 4 删除设备, btnCancelManagerPrevilege, btnClearAttnData and
// btnMacInitialization; each command also refuses to run without it.

#include "devicejobs/collection.h"
#include "devices/macinfo.h"
#include "ui/base/basewindows.h"
#include "ui/devices/deviceselection.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace horalog::devicejobs {
struct DeviceServices;
}

namespace horalog::ui {

class TEnrollPage;
class TRealCollectPage;

class TFMacManage : public TFBaseForm, public IDeviceSelection {
    Q_OBJECT
public:
    explicit TFMacManage(QWidget* parent = nullptr);
    ~TFMacManage() override;

    // What the operator is asked besides Yes/No questions; tests answer instead.
    struct Prompts {
        // The "OK" confirmation of the initialisation: false when cancelled.
        std::function<bool(QWidget* parent, QString* typed)> confirmText;
        // A file to import; empty when the operator cancelled.
        std::function<QString(QWidget* parent, const QString& title, const QString& filter)> openFile;
    };
    void setPrompts(Prompts prompts);

    enum class EntryState { Offline, Online, Busy, Failed };

    // IDeviceSelection
    std::vector<devices::TMacRec*> tickedEntries() override;
    std::vector<devices::TMacRec*> tickedOnlineEntries() override;
    bool runDeviceWork(const QString& title, const std::function<void(ProgressReporter&)>& work) override;
    void addResultLine(const QString& line) override;
    bool mayWrite(access::Right right) const override;

    // The device list: rebuilt from DEVICE, every entry offline with a new
    // operation object; the old entries' objects and links are freed.
    void loadList();
    QTreeWidget* deviceList() const { return m_list; }
    // Device entries in list order.
    std::vector<devices::TMacRec*> entries() const;
    devices::TMacRec* entryOf(int machineNumber) const;
    QTreeWidgetItem* itemOf(const devices::TMacRec* rec) const;
    void setTicked(int machineNumber, bool ticked);
    bool isTicked(int machineNumber) const;
    EntryState entryState(int machineNumber) const;
    // The entry's caption in the list.
    static QString entryText(const devices::TMacRec& rec);

    // The pages: 0 settings, 1 collection, 2 employee registration, 3 real time.
    void showPage(int page);
    QStackedWidget* pages() const { return m_pages; }
    QListWidget* resultList() const { return m_info; }
    QStringList resultLines() const;
    TEnrollPage* enrollPage() const { return m_enroll; }
    TRealCollectPage* realtimePage() const { return m_realtime; }

    // The commands, as their buttons and menu entries run them.
    void checkIsOnline();
    void connectDevice();
    void disconnectDevice();
    void addDevice();
    void modifyDevice();
    void deleteDevice();
    void propertySetting();
    void cancelManagers();
    void clearLogs();
    void initializeDevice();
    void collect();
    void importFromDeviceFiles();
    void importUsbFile();
    void importTextFile();
    void browseLog();

protected:
    void done(int r) override;

private:
    bool confirmDestructive(const QString& question);
    void buildToolbar(QWidget* bar);
    QWidget* buildSettingsPage();
    QWidget* buildCollectPage();
    void applyGroupRights();
    void freeEntries();
    void updateItem(const devices::TMacRec* rec);
    void setState(const devices::TMacRec* rec, EntryState state);
    // From the worker thread: shows the state (and the tick) on the window's.
    void postState(devices::TMacRec* rec, EntryState state, int tick = -1, int online = -1);
    devices::TMacRec* firstTicked(const std::function<bool(const devices::TMacRec&)>& qualifies);
    bool ensureOper(devices::TMacRec& rec);
    // Opens the edit window on the entry (null: a new device) and reads the list again when it stored a row.
    void editEntry(devices::TMacRec* rec);
    bool validateRange();
    devicejobs::CollectRequest collectRequest() const;
    // Runs one device command on the first ticked online entry (or on every
    // ticked online entry) and tells the operator what really happened.
    void runOnOnline(const QString& what, bool everyTicked, const std::function<bool(devices::TMacOperBase&)>& command);
    // Why the last device command failed, from what the device layer logged.
    QString failureReason();
    QString chooseFile(const QString& title, const QString& filter);

    Prompts m_prompts;
    devicejobs::ServiceRouter m_router;
    std::unique_ptr<devicejobs::DeviceServices> m_mainServices;
    devicejobs::DeviceServices* m_jobServices = nullptr; // while work runs
    std::mutex m_infoLock;
    QStringList m_deviceInfo; // the device layer's notices during work

    devices::TMacRec m_rootRec;
    std::vector<std::unique_ptr<devices::TMacRec>> m_entries;
    QHash<const devices::TMacRec*, EntryState> m_states;
    bool m_closed = false;

    QTreeWidget* m_list = nullptr;
    QTreeWidgetItem* m_root = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_actConnect = nullptr;
    QAction* m_actDisconnect = nullptr;
    QAction* m_actModify = nullptr;
    QAction* m_actDelete = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_btnAddMac = nullptr;
    QPushButton* m_btnCancelManagers = nullptr;
    QPushButton* m_btnClearLogs = nullptr;
    QPushButton* m_btnInitialize = nullptr;
    QRadioButton* m_newData = nullptr;
    QRadioButton* m_allData = nullptr;
    QWidget* m_filterPanel = nullptr;
    QCheckBox* m_dateFilter = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QCheckBox* m_syncTime = nullptr;
    QListWidget* m_info = nullptr;
    TEnrollPage* m_enroll = nullptr;
    TRealCollectPage* m_realtime = nullptr;
};

} // namespace horalog::ui
