#pragma once
// The employee-registration page (tbsEmployeeRegister) of the device
// manager: the employee tree VtEmplList and the enrolment transfer between
// the ticked devices and the database.
//
// The tree lists the departments and the active employees (no leave date)
// with their enrol number (登记号码), work number and card; the search bar
// frameEmplSelect finds in it and actRefreshEmpl rebuilds it. The buttons
// read the users of the first ticked online device into TFMacEnrollInfo,
// read fingerprints into the Finger table, import them from a USB-stick
// file, and write fingerprints, names and cards of the ticked employees to,
// or delete those employees from, every ticked online device. The writes need
// the right to add of group 12, the delete the right to delete; a command
// called without it is refused.
//
// Device work runs through IDeviceSelection on its worker thread; each
// device gets a result line saying whether every record was done, and which
// were not. An employee whose enrol or card number is no number is skipped
// and named; a fingerprint read from a device of another family is never
// written (its template has that family's form).

#include "devices/macinfo.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QPushButton;

namespace horalog::ui {

class IDeviceSelection;
class PersonTreeView;
class TframeEmplSelect;
class TFMacEnrollInfo;

class TEnrollPage : public QWidget {
    Q_OBJECT
public:
    TEnrollPage(IDeviceSelection& selection, QWidget* parent = nullptr);

    // Applies the rights of group 12 to the page's buttons.
    void applyRights();
    // Rebuilds the employee tree.
    void refreshEmployees();

    // Chooses the file of btnImportFingerFromU (an open dialog unless a
    // test or the screenshot script sets another chooser); empty: cancelled.
    void setFileChooser(std::function<QString()> chooser) { m_chooseFile = std::move(chooser); }
    // Called with the review window before it is shown modally (tests drive
    // it from here; the window is shown still).
    void setReviewHook(std::function<void(TFMacEnrollInfo&)> hook) { m_reviewHook = std::move(hook); }

    PersonTreeView* employeeTree() const { return m_tree; }
    TframeEmplSelect* searchBar() const { return m_search; }
    QAction* refreshAction() const { return m_refresh; }

    // The buttons' commands.
    void readDeviceUsers(); // btnReadMacEmployeeInfo
    void readFingerprints(); // btnReadMacFinger
    void importFingerprints(); // btnImportFingerFromU
    void writeFingerprints(); // btnWriteFingerToMac
    void writeNames(); // btnWriteNameFingerToMac
    void deleteUsers(); // btnDeleteMacFinger
    void writeCards(); // btnWriteIDCardToMac

private:
    // One ticked employee as the device commands need it.
    struct Employee {
        QString id;
        QString code; // EMPCAR as stored
        QString name;
        QString card; // EMPSPA as stored
        int enrol = 0;
        qint64 cardNumber = 0;
    };
    // The ticked employees with a valid enrol number; the others are named
    // in the result list. False (after "请选择人员!") when none is ticked.
    bool tickedEmployees(std::vector<Employee>& out);
    bool refusedWithoutRight(int right);
    // Runs a command record by record on every entry behind the progress
    // window (caption: captionKey with the machine number), one result line
    // per device. `record` answers false with the reason in `failed`;
    // `afterDevice` runs once per device when its records are done.
    using RecordStep = std::function<bool(devices::TMacRec& entry, const Employee& e, QString& failure)>;
    void runPerRecord(const std::vector<devices::TMacRec*>& entries, const std::vector<Employee>& employees,
        const char* commandKey, const char* captionKey, const RecordStep& record,
        const std::function<void(devices::TMacRec& entry)>& afterDevice = {});

    IDeviceSelection& m_selection;
    PersonTreeView* m_tree = nullptr;
    TframeEmplSelect* m_search = nullptr;
    QAction* m_refresh = nullptr;
    QPushButton* m_readUsers = nullptr;
    QPushButton* m_readFingers = nullptr;
    QPushButton* m_importFingers = nullptr;
    QPushButton* m_writeFingers = nullptr;
    QPushButton* m_writeNames = nullptr;
    QPushButton* m_deleteUsers = nullptr;
    QPushButton* m_writeCards = nullptr;
    std::function<QString()> m_chooseFile;
    std::function<void(TFMacEnrollInfo&)> m_reviewHook;
};

} // namespace horalog::ui
