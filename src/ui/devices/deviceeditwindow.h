#pragma once
// TFMacEdit ("添加修改设备"): registers a new device or changes a registered
// one, testing the connection before it writes the DEVICE row.
//
// "下一步" checks the input, builds the connection parameters, tests them on
// the device (unless "不检测设备是否在线" is ticked) and stores the row: a
// new machine number on add (a registered one is refused), the device's own
// row on modify (its machine number cannot be changed here; renumbering is
// the property window's). An M7 on USB is searched on the serial ports in
// the order of the port box and stored as a serial device on the port that
// answered (COMTYP 1, DEVCOM "USB", 38400 baud). A network or USB device
// whose link an online device holds asks first whether to disconnect that
// device. The stored communication password is never put into the
// password box: left empty, it stays as stored.
//
// On success the current device and current operation object of MacHelper
// hold the stored values and the operation object the window created; the
// online-device array says which online devices the window disconnected.

#include "devicejobs/serialports.h"
#include "devices/macinfo.h"
#include "ui/base/basewindows.h"

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace horalog::devices {
class TMacOperBase;
}

namespace horalog::ui {

class TFMacEdit : public TFBaseForm {
    Q_OBJECT
public:
    // Add mode without an entry, modify mode with one.
    explicit TFMacEdit(QWidget* parent = nullptr, const std::vector<devices::TMacRec>& list = {},
        const devices::TMacRec* entry = nullptr);
    ~TFMacEdit() override;

    // Adds a device (entry null) or modifies the entry; `list` is the device
    // list as loaded, for the duplicate and conflict checks. Answers true
    // when a DEVICE row was written (the caller reloads its list).
    static bool editDevice(QWidget* parent, const std::vector<devices::TMacRec>& list, const devices::TMacRec* entry);

    bool isModify() const { return m_modify; }
    // Whether the last "下一步" wrote the DEVICE row.
    bool stored() const { return m_stored; }
    // The connection parameters as stored (valid once stored()).
    const devices::TMacInfo& macInfo() const { return m_info; }
    // The machine numbers of online devices the window disconnected.
    const QList<int>& disconnected() const { return m_disconnected; }

    // "下一步".
    void next();

private:
    enum Comm { CommSerial = 0, CommNetwork = 1, CommUsb = 2 };

    void buildControls();
    void fillPorts(bool reversed);
    void selectPort(int number);
    void showEntry(const devices::TMacRec& entry);
    void commChanged(int index);
    void modelChanged();
    void domainToggled(bool on);
    bool checkInput();
    void fillInfo();
    bool searchM7OnUsb(bool& accepted);
    bool testConnection(bool& accepted);
    // Connect and ask the device; logs the way the online test does.
    bool tryOnline(const std::shared_ptr<devices::TMacOperBase>& oper, const QString& model);
    void resolveConflicts();
    void store(bool online);
    void dropOperation();
    int selectedPort() const;

    devices::TMacInfo m_info;
    bool m_modify = false;
    bool m_retry = false;
    bool m_stored = false;
    int m_storedPassword = 0;
    bool m_keepsPassword = false; // a network device's stored password stands for an empty box
    std::vector<devices::TMacRec> m_list;
    std::shared_ptr<devices::TMacOperBase> m_oper;
    QList<int> m_disconnected;
    devicejobs::SerialPorts m_ports;

    QComboBox* m_model = nullptr;
    QComboBox* m_comm = nullptr;
    QLineEdit* m_macNo = nullptr;
    QWidget* m_pnlCom = nullptr;
    QComboBox* m_com = nullptr;
    QComboBox* m_baud = nullptr;
    QWidget* m_pnlTcp = nullptr;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_domain = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_pass = nullptr;
    QCheckBox* m_isDomain = nullptr;
    QLineEdit* m_location = nullptr;
    QCheckBox* m_notSearch = nullptr;
    QLabel* m_ipLabel = nullptr;
};

} // namespace horalog::ui
