#pragma once
// TFMacProperty ("设备属性设置"): one online device's clock, status and machine
// number, its bells and its door control.
//
// tbsCommonProperty: the ticked commands run in order and each one's result
// is a line of lbInof (a clock that cannot be read is a failure, not a
// time). A new machine number must be free in DEVICE before the device is
// asked to change; the DEVICE row then follows it. tbsRing: the first 12 of
// the device's bells; they are written all 12 at once, the device's bells 13
// to 24 as the device has them. tbsDoor: weekly door periods, the users'
// access, the door state. The bell page is shown for the families that have
// bells (M7, M9), the door page for the M9, in every language.

#include "devices/macinfo.h"
#include "ui/base/basewindows.h"

#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace horalog::devices {
class TMacOperBase;
}

namespace horalog::ui {

class TFMacProperty : public TFBaseForm {
    Q_OBJECT
public:
    static constexpr int kBellRows = 12;
    static constexpr int kDoorDays = 7;

    explicit TFMacProperty(QWidget* parent = nullptr, std::shared_ptr<devices::TMacOperBase> oper = {},
        const QString& model = {}, const std::vector<devices::TMacRec>& list = {});
    ~TFMacProperty() override;

    // Opens the window on an online entry. Answers the new machine number
    // when the device and its DEVICE row were renumbered, else 0 (the caller
    // reloads its list then).
    static int showProperties(QWidget* parent, devices::TMacRec& entry, const std::vector<devices::TMacRec>& list);

    // The new machine number (0: unchanged).
    int newMachineNumber() const { return m_newNumber; }
    QStringList resultLines() const;

    // The confirm button of the page shown ("确定" / "设置").
    void confirm();
    // Common page.
    void runCommonCommands();
    // Bell page.
    void getBells();
    void setBells();
    // Door page.
    void getDoorZones();
    void setDoorZones();
    void setDoorAccess();
    void setDoorState();
    void getDoorState();
    void powerOff();

private:
    void buildCommonPage(QWidget* page);
    void buildRingPage(QWidget* page);
    void buildDoorPage(QWidget* page);
    void pageChanged(int index);
    void updateTimes();
    void addLine(const QString& line);
    void renumber();

    std::shared_ptr<devices::TMacOperBase> m_oper;
    QString m_model;
    std::vector<devices::TMacRec> m_list;
    int m_newNumber = 0;

    QTabWidget* m_pages = nullptr;
    QWidget* m_common = nullptr;
    QWidget* m_ring = nullptr;
    QWidget* m_door = nullptr;
    QListWidget* m_info = nullptr;
    QCheckBox* m_getTime = nullptr;
    QCheckBox* m_setTime = nullptr;
    QCheckBox* m_getStatus = nullptr;
    QCheckBox* m_modifyNo = nullptr;
    QLabel* m_newNoLabel = nullptr;
    QLineEdit* m_newNo = nullptr;
    QCheckBox* m_useFlag[kBellRows] = {};
    QLineEdit* m_bellTime[kBellRows] = {};
    QLineEdit* m_times = nullptr;
    QLineEdit* m_begin[kDoorDays] = {};
    QLineEdit* m_end[kDoorDays] = {};
    QComboBox* m_doorStatus = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace horalog::ui
