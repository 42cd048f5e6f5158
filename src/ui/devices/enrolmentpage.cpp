/*
 * Sends the ticked employees' enrolment data (fingerprints, names, cards) to, or deletes them
 * from, every ticked online device. It also reads users or fingerprints from devices and imports
 * fingerprints from a file. A write command first checks the right (refusedWithoutRight), then the
 * ticked employees (tickedEmployees), then the ticked online devices, and only then calls
 * runPerRecord. runPerRecord does the device work inside IDeviceSelection::runDeviceWork and
 * collects one DeviceOutcome per device, adding the result lines only after that call has
 * returned. Reading users hands the lines read to the modal TFMacEnrollInfo review and rebuilds
 * the employee tree when the review closes.
 */
#include "ui/devices/enrolmentpage.h"

#include "data/enrolmenttables.h"
#include "devicejobs/devicestore.h"
#include "devices/logline.h"
#include "devices/macoperfactory.h"
#include "personnel/employees.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"
#include "ui/devices/deviceselection.h"
#include "ui/devices/enrolmentreview.h"
#include "ui/personnel/employeeselect.h"
#include "ui/personnel/persontreeview.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace horalog::ui {

namespace {

// Looks up a Latin-1 key's text in the current language through gloRs.
QString txt(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Each button gets its form name as object name (for example btnReadMacFinger) and a minimum
// height of 30.
QPushButton* makeButton(QWidget* parent, const char* name, const char* textKey)
{
    auto* b = new QPushButton(txt(textKey), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(30);
    return b;
}

// What one device did with a command over the ticked employees.
struct DeviceOutcome {
    int machine = 0;
    bool started = false; // the command reached the device at all
    QStringList failed; // records not done, each with its reason
};

// Gives a failure line when the command never started or any record failed, with the reasons
// joined by "; "; with no reasons the detail is the cancelled text. Example: machine 3 with failed
// {"a","b"} gives EnrolResultFailed filled with 3, the command and "a; b".
QString outcomeLine(const DeviceOutcome& o, const QString& command)
{
    if (!o.started || !o.failed.isEmpty()) {
        const QString detail = o.failed.join(QStringLiteral("; "));
        return txt("EnrolResultFailed").arg(o.machine).arg(command, detail.isEmpty() ? txt("EnrolCancelled") : detail);
    }
    return txt("EnrolResultOk").arg(o.machine).arg(command);
}

// Whether a Finger row may go to a device of this model: one read by a
// device of the same family, or of unknown origin.
bool sameFamily(const devices::FingerRow& row, const QString& model)
{
    // A row with no family is accepted; the comparison ignores case, so a row of family "m9"
    // matches model "M9".
    return row.Family.isEmpty() || row.Family.compare(model, Qt::CaseInsensitive) == 0;
}

} // namespace

TEnrollPage::TEnrollPage(IDeviceSelection& selection, QWidget* parent)
    : QWidget(parent)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("tbsEmployeeRegister"));

    m_search = new TframeEmplSelect(this);
    m_tree = new PersonTreeView(this);
    m_tree->setObjectName(QStringLiteral("VtEmplList"));
    m_tree->setShowCard(true);
    m_search->setTree(m_tree);
    // Choosing employees is not editing data: the tree and the search stay
    // usable whatever the rights.
    markRightsExempt(m_search);
    markRightsExempt(m_tree);

    // The refresh command lives only in the tree's context menu.
    m_refresh = new QAction(texts::joinTexts(txt("Refresh"), txt("EmployeeList")), this);
    m_refresh->setObjectName(QStringLiteral("actRefreshEmpl"));
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_tree->addAction(m_refresh);
    connect(m_refresh, &QAction::triggered, this, &TEnrollPage::refreshEmployees);

    m_readUsers = makeButton(this, "btnReadMacEmployeeInfo", "ReadMacEmployeeInfo");
    m_readFingers = makeButton(this, "btnReadMacFinger", "ReadMacFinger");
    m_importFingers = makeButton(this, "btnImportFingerFromU", "ImportFingerFromU");
    m_writeFingers = makeButton(this, "btnWriteFingerToMac", "WriteFingerToMac");
    m_writeNames = makeButton(this, "btnWriteNameFingerToMac", "WriteNameFingerToMac");
    m_deleteUsers = makeButton(this, "btnDeleteMacFinger", "DeleteMacFinger");
    m_writeCards = makeButton(this, "btnWriteIDCardToMac", "WriteIDCardToMac");
    connect(m_readUsers, &QPushButton::clicked, this, &TEnrollPage::readDeviceUsers);
    connect(m_readFingers, &QPushButton::clicked, this, &TEnrollPage::readFingerprints);
    connect(m_importFingers, &QPushButton::clicked, this, &TEnrollPage::importFingerprints);
    connect(m_writeFingers, &QPushButton::clicked, this, &TEnrollPage::writeFingerprints);
    connect(m_writeNames, &QPushButton::clicked, this, &TEnrollPage::writeNames);
    connect(m_deleteUsers, &QPushButton::clicked, this, &TEnrollPage::deleteUsers);
    connect(m_writeCards, &QPushButton::clicked, this, &TEnrollPage::writeCards);

    auto* left = new QVBoxLayout;
    left->addWidget(m_search);
    left->addWidget(m_tree, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b :
        {m_readUsers, m_readFingers, m_importFingers, m_writeFingers, m_writeNames, m_deleteUsers, m_writeCards})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // Fills the tree once at construction; later rebuilds come from the action or the commands.
    refreshEmployees();
}

void TEnrollPage::applyRights()
{
    // The three write buttons follow the right to add, and the delete button follows the right to
    // delete. The commands check again through refusedWithoutRight, because they can be called
    // without their button.
    const bool add = m_selection.mayWrite(access::Right::Add);
    m_writeFingers->setEnabled(add);
    m_writeNames->setEnabled(add);
    m_writeCards->setEnabled(add);
    m_deleteUsers->setEnabled(m_selection.mayWrite(access::Right::Delete));
}

void TEnrollPage::refreshEmployees()
{
    TFactoryEx* f = TFactoryEx::instance();
    // Without a factory the tree is left unchanged.
    if (!f)
        return;
    try {
        data::Connection& db = f->connection();
        TVtHelper::BuildPersonTree(m_tree, data::departmentRows(db), data::activeEmployeeRows(db));
    } catch (const data::DbError& e) {
        // On a database error the message is shown and the ticks and header are left as they were.
        ShowInfo(QString::fromUtf8(e.what()), this);
        return;
    }
    // A rebuild clears every tick, so no command acts on employees ticked before the rebuild.
    m_tree->setAllChecked(false);
    // Enrol number before the work number, as the operator matches devices.
    QHeaderView* h = m_tree->header();
    // Moves the enrol-number column to visual position 1, right after the first column.
    h->moveSection(h->visualIndex(PersonTreeModel::CodeColumn), 1);
    h->setSectionResizeMode(QHeaderView::ResizeToContents);
}

bool TEnrollPage::refusedWithoutRight(int right)
{
    // Takes an int so that both Right values can be passed through one signature. It answers true,
    // after showing EnrolNoRight, when the right is missing.
    if (m_selection.mayWrite(static_cast<access::Right>(right)))
        return false;
    ShowInfo(txt("EnrolNoRight"), this);
    return true;
}

bool TEnrollPage::tickedEmployees(std::vector<Employee>& out)
{
    // Cleared first so a reused vector never keeps employees from an earlier call.
    out.clear();
    const std::vector<int> nodes = m_tree->personModel()->checkedEmployeeNodes();
    // Answers false only when nothing is ticked. If every ticked employee has a bad code, the
    // answer is still true and out stays empty.
    if (nodes.empty()) {
        ShowInfo(txt("SelectPersonAwoke"), this);
        return false;
    }
    for (int n : nodes) {
        const personnel::PersonNode& node = m_tree->tree().node(n);
        Employee e;
        e.id = node.id;
        e.code = node.code;
        e.name = node.caption;
        // Trimmed so a card of only spaces counts as no card in writeCards.
        e.card = node.card.trimmed();
        const auto enrol = personnel::normaliseEnrolNumber(node.code);
        // An employee whose code gives no enrol number is named in the result list and left out.
        if (!enrol) {
            m_selection.addResultLine(txt("EnrolBadCode").arg(e.id, e.name, e.code));
            continue;
        }
        e.enrol = enrol->toInt();
        out.push_back(std::move(e));
    }
    return true;
}

void TEnrollPage::readDeviceUsers()
{
    const auto entries = m_selection.tickedOnlineEntries();
    if (entries.empty())
        return;
    // Only the first ticked online device is read, even when more are ticked.
    devices::TMacRec* entry = entries.front();
    QStringList lines;
    bool complete = true;
    const bool ran = m_selection.runDeviceWork(
        txt("EnrolReadingUsers").arg(entry->MachineNumber), [&](ProgressReporter& progress) {
            progress.setCaption(txt("EnrolReadingUsers").arg(entry->MachineNumber));
            entry->Oper->ReadUsers(lines);
            // Asked right after ReadUsers, so it reports on that read.
            complete = entry->Oper->lastReadComplete();
        });
    // Cancelled or failed: no review is shown.
    if (!ran)
        return;
    if (!complete)
        m_selection.addResultLine(txt("EnrolReadUsersIncomplete").arg(entry->MachineNumber).arg(lines.size()));

    TFMacEnrollInfo review(this);
    try {
        data::Connection& db = factory().connection();
        review.load(lines, data::activeEmployeeRows(db), data::departmentRows(db));
    } catch (const data::DbError& e) {
        ShowInfo(QString::fromUtf8(e.what()), this);
        return;
    }
    // The hook runs before exec, so it can drive the window while it is modal.
    if (m_reviewHook)
        m_reviewHook(review);
    review.exec();
    // Rebuilds the tree after the review closes, whatever the review did.
    refreshEmployees();
}

void TEnrollPage::readFingerprints()
{
    const auto entries = m_selection.tickedOnlineEntries();
    if (entries.empty())
        return;
    std::vector<DeviceOutcome> outcomes;
    // The answer of runDeviceWork is not needed: outcomes gathered before a cancel are still
    // reported. The progress counts one step per device.
    m_selection.runDeviceWork(txt("ReadMacFinger"), [&](ProgressReporter& progress) {
        progress.setMaximum(qint64(entries.size()));
        for (devices::TMacRec* entry : entries) {
            // Devices after a cancel get neither a read nor a result line.
            if (progress.cancelled())
                break;
            progress.setCaption(txt("EnrolReadingFingers").arg(entry->MachineNumber));
            DeviceOutcome o{entry->MachineNumber, true, {}};
            if (!entry->Oper->ReadEnrollments())
                o.failed << txt("Failure");
            outcomes.push_back(o);
            progress.step();
        }
    });
    for (const DeviceOutcome& o : outcomes)
        m_selection.addResultLine(outcomeLine(o, txt("ReadMacFinger")));
}

void TEnrollPage::importFingerprints()
{
    QString file;
    // A set chooser (test or script) replaces the open dialog; an empty name means cancelled.
    if (m_chooseFile)
        file = m_chooseFile();
    else
        file = QFileDialog::getOpenFileName(this, txt("ImportFingerFromU"));
    if (file.isEmpty())
        return;
    bool ok = false;
    try {
        const LoginContext& login = loginContext();
        // The import needs no ticked device: an operation object is built from an M9 model info
        // alone, then given the file and asked to import.
        devicejobs::DeviceServices services(factory().connection(), login.Period, login.UserName);
        devices::TMacInfo info;
        info.Model = QStringLiteral("M9");
        auto oper = devices::MacOperFactory::create(info, services.context());
        // If no operation object is made, ok stays false and the failure line names the file.
        if (oper) {
            oper->setImportFile(file);
            ok = oper->ImportEnrollments();
        }
    } catch (const data::DbError& e) {
        // On a database error the line carries the error message instead of the file name.
        m_selection.addResultLine(txt("EnrolImportFailed").arg(QString::fromUtf8(e.what())));
        return;
    }
    m_selection.addResultLine(ok ? txt("EnrolImportDone").arg(file) : txt("EnrolImportFailed").arg(file));
}

void TEnrollPage::writeFingerprints()
{
    if (refusedWithoutRight(int(access::Right::Add)))
        return;
    std::vector<Employee> employees;
    if (!tickedEmployees(employees))
        return;
    const auto entries = m_selection.tickedOnlineEntries();
    if (entries.empty())
        return;
    // The full set of ticked enrol numbers; after each device it replaces the single-employee list
    // that the record step leaves behind.
    QStringList upload;
    for (const Employee& e : employees)
        upload << devices::enrollText(e.enrol);
    runPerRecord(
        entries, employees, "WriteFingerToMac", "EnrolWritingFingers",
        [](devices::TMacRec& entry, const Employee& e, QString& failure) {
            devices::IFingerStore* fingers = entry.Oper->context().fingers;
            // Without a finger store the rows are empty, and the employee fails with
            // EnrolNoTemplate.
            const QList<devices::FingerRow> rows = fingers ? fingers->rowsOf(e.enrol) : QList<devices::FingerRow>();
            bool own = false;
            // One row of the device's family, or of unknown family, is enough to write.
            for (const devices::FingerRow& r : rows)
                own = own || sameFamily(r, entry.Model);
            if (rows.isEmpty()) {
                failure = txt("EnrolNoTemplate").arg(devices::enrollText(e.enrol));
                return false;
            }
            if (!own) {
                failure = txt("EnrolOtherFamily").arg(devices::enrollText(e.enrol), entry.Model);
                return false;
            }
            // Narrows the upload list to this employee, so WriteEnrollments sends only their
            // templates.
            entry.Oper->setUploadList({devices::enrollText(e.enrol)});
            return entry.Oper->WriteEnrollments();
        },
        // The operation object keeps the last ticked set.
        [&upload](devices::TMacRec& entry) { entry.Oper->setUploadList(upload); });
}

void TEnrollPage::writeNames()
{
    if (refusedWithoutRight(int(access::Right::Add)))
        return;
    std::vector<Employee> employees;
    if (!tickedEmployees(employees))
        return;
    const auto entries = m_selection.tickedOnlineEntries();
    if (entries.empty())
        return;
    runPerRecord(entries, employees, "WriteNameFingerToMac", "EnrolWritingNames",
        [](devices::TMacRec& entry, const Employee& e, QString&) {
            // Gives no reason, so a failure falls back to the generic record-failed line.
            return entry.Oper->WriteUserName(e.enrol, e.name);
        });
}

void TEnrollPage::deleteUsers()
{
    if (refusedWithoutRight(int(access::Right::Delete)))
        return;
    std::vector<Employee> employees;
    if (!tickedEmployees(employees))
        return;
    const auto entries = m_selection.tickedOnlineEntries();
    if (entries.empty())
        return;
    runPerRecord(entries, employees, "DeleteMacFinger", "EnrolDeleting",
        [](devices::TMacRec& entry, const Employee& e, QString&) { return entry.Oper->DeleteUser(e.enrol); });
}

void TEnrollPage::writeCards()
{
    if (refusedWithoutRight(int(access::Right::Add)))
        return;
    std::vector<Employee> ticked;
    if (!tickedEmployees(ticked))
        return;
    // Only employees with a card; a card that is no number is named.
    std::vector<Employee> employees;
    for (Employee& e : ticked) {
        if (e.card.isEmpty())
            continue;
        const auto value = personnel::cardNumberValue(e.card);
        // WriteCard takes an int, so a card value above 2147483647 is named and skipped, like a
        // card that is no number.
        if (!value || *value > std::numeric_limits<int>::max()) {
            m_selection.addResultLine(txt("EnrolBadCard").arg(e.id, e.name, e.card));
            continue;
        }
        e.cardNumber = *value;
        employees.push_back(std::move(e));
    }
    const auto entries = m_selection.tickedOnlineEntries();
    if (entries.empty())
        return;
    runPerRecord(
        entries, employees, "WriteIDCardToMac", "EnrolWritingCards",
        [](devices::TMacRec& entry, const Employee& e, QString&) {
            return entry.Oper->WriteCard(e.enrol, int(e.cardNumber));
        },
        [](devices::TMacRec& entry) { entry.Oper->UnlockDevice(); });
}

void TEnrollPage::runPerRecord(const std::vector<devices::TMacRec*>& entries, const std::vector<Employee>& employees,
    const char* commandKey, const char* captionKey, const RecordStep& record,
    const std::function<void(devices::TMacRec& entry)>& afterDevice)
{
    std::vector<DeviceOutcome> outcomes;
    m_selection.runDeviceWork(txt(commandKey), [&](ProgressReporter& progress) {
        for (devices::TMacRec* entry : entries) {
            if (progress.cancelled())
                break;
            progress.setCaption(txt(captionKey).arg(entry->MachineNumber));
            // Progress restarts for each device: its maximum is the number of employees, starting
            // from position 0.
            progress.setMaximum(qint64(employees.size()));
            progress.setPosition(0);
            DeviceOutcome o{entry->MachineNumber, true, {}};
            for (const Employee& e : employees) {
                // A cancel during a device's records adds the cancelled reason. afterDevice still
                // runs and the outcome is kept; the outer loop then stops before the next device.
                if (progress.cancelled()) {
                    o.failed << txt("EnrolCancelled");
                    break;
                }
                QString failure;
                if (!record(*entry, e, failure))
                    o.failed << (failure.isEmpty() ? txt("EnrolRecordFailed").arg(devices::enrollText(e.enrol))
                                                   : failure);
                progress.step();
            }
            if (afterDevice)
                afterDevice(*entry);
            outcomes.push_back(o);
        }
    });
    // Lines are added in device order, after the worker has finished.
    for (const DeviceOutcome& o : outcomes)
        m_selection.addResultLine(outcomeLine(o, txt(commandKey)));
}

} // namespace horalog::ui
