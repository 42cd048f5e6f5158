// The employee-registration page and TFMacEnrollInfo offscreen, on SQLite and
// PostgreSQL, against emulated clocks on a pseudo-terminal (two M6 devices
// and one M7): the users of a device reviewed and saved as employees,
// fingerprints read from one device into Finger and written to a second one
// byte for byte, never to a device of another family, names, cards and
// deletes with their result lines, employees with bad numbers skipped and
// named, and the rights of group 12.
#include "clockemulator.h"
#include "emulatedm6.h"
#include "emulatedm7.h"
#include "emulatedm9.h"

#include "data/devicetables.h"
#include "data/period.h"
#include "devicejobs/devicestore.h"
#include "devices/link.h"
#include "devices/m6/tmacoperfp.h"
#include "devices/m7/tmacopersb100.h"
#include "devices/m9/tmacoperhmattend.h"
#include "devices/macoperfactory.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"
#include "ui/devices/deviceselection.h"
#include "ui/devices/enrolmentpage.h"
#include "ui/devices/enrolmentreview.h"
#include "ui/personnel/employeeselect.h"
#include "ui/personnel/persontreeview.h"
#include "uitestdb.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace horalog;
using namespace horalog::ui;

namespace {

constexpr int kPort = 6;
const data::Period kMarch{"202603", data::Date::fromYmd(2026, 3, 1), data::Date::fromYmd(2026, 3, 31)};

QString tx(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Every right, with group 12 as given.
QString rightsWithGroup12(const QString& group)
{
    QString all(240, QLatin1Char('1'));
    all.replace(110, 10, group);
    return all;
}

// The device manager as the page sees it: the ticked entries with their
// operation objects bound to the database, work run where it is called, the
// result lines kept.
class TestSelection : public IDeviceSelection {
public:
    explicit TestSelection(data::Connection& db)
        : services(db, kMarch, QStringLiteral("admin"))
    {
    }

    devices::TMacRec& add(int machine, const QString& model)
    {
        devices::TMacRec rec;
        rec.MachineNumber = machine;
        rec.Model = model;
        rec.KindText = QStringLiteral("R");
        rec.ConnectionKind = devices::kSerialLine;
        rec.Port = kPort;
        rec.IsDevice = true;
        rec.Oper = devices::MacOperFactory::create(devices::macInfoFromRec(rec), services.context());
        rec.Online = rec.Oper && rec.Oper->Connect();
        entries.push_back(std::move(rec));
        return entries.back();
    }
    void tickOnly(std::initializer_list<int> machines)
    {
        ticked.clear();
        for (auto& e : entries)
            if (std::find(machines.begin(), machines.end(), e.MachineNumber) != machines.end())
                ticked.push_back(&e);
    }

    std::vector<devices::TMacRec*> tickedEntries() override { return ticked; }
    std::vector<devices::TMacRec*> tickedOnlineEntries() override
    {
        std::vector<devices::TMacRec*> out;
        for (auto* e : ticked)
            if (e->Online && e->Oper)
                out.push_back(e);
        return out;
    }
    bool runDeviceWork(const QString&, const std::function<void(ProgressReporter&)>& work) override
    {
        ProgressReporter progress;
        work(progress);
        ++runs;
        return true;
    }
    void addResultLine(const QString& line) override { lines << line; }
    bool mayWrite(access::Right right) const override
    {
        return access::rightsFlags(loginContext().UserRights, 12).has(right);
    }

    devicejobs::DeviceServices services;
    std::list<devices::TMacRec> entries;
    std::vector<devices::TMacRec*> ticked;
    QStringList lines;
    int runs = 0;
};

void employee(data::Connection& db, const char* id, const char* car, const char* name, const char* card = "")
{
    db.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPSPA) VALUES (?,?,?,?,?,?)",
        {data::text(id), data::text(car), data::text(name), data::text("01"), data::Date::fromYmd(2020, 1, 1),
            *card ? data::text(card) : data::Value(data::Null{})});
}

void device(data::Connection& db, int machine, const char* model)
{
    devicejobs::DeviceRow row;
    row.machineNumber = machine;
    row.model = QString::fromLatin1(model);
    row.port = kPort;
    devicejobs::addDevice(db, row);
}

void tick(TEnrollPage& page, const QStringList& ids)
{
    PersonTreeView* tree = page.employeeTree();
    tree->setAllChecked(false);
    for (const QString& id : ids) {
        const int node = tree->tree().findEmployee(id);
        QVERIFY2(node >= 0, qPrintable(id));
        tree->personModel()->setChecked(node, true);
    }
}

} // namespace

class TestEnrolment : public QObject {
    Q_OBJECT

    QStringList m_messages;
    std::shared_ptr<clock::ClockEmulator> m_emulator;
    std::unique_ptr<clock::PtyClock> m_pty;

    // The session, the emulated clocks and the page over them.
    struct Site {
        std::unique_ptr<test::UiTestDb> db;
        std::unique_ptr<TFactoryEx> session;
        std::unique_ptr<data::Connection> deviceDb;
        std::unique_ptr<TestSelection> selection;
        std::unique_ptr<TEnrollPage> page;
    };

    void startClocks()
    {
        m_emulator = std::make_shared<clock::ClockEmulator>();
        m_emulator->addDevice(1);
        m_emulator->addDevice(2);
        m_emulator->addDevice(devices::Family::M7, 3);
        m_emulator->withDevice(1, [](clock::EmulatedM6& d) { d.addUsers(4, 0, 1); });
        m_pty = std::make_unique<clock::PtyClock>(m_emulator);
        QString error;
        QVERIFY2(m_pty->start(&error), qPrintable(error));
        devices::PortNames::setSerialPortPath(kPort, m_pty->path());
    }

    // Employees E1 (enrol 1, card 4096) and E9 (enrol 9), devices 1 and 2
    // (M6) and 3 (M7), everything online.
    bool openSite(Site& site, const QString& backend, const QString& rights)
    {
        site.db = test::UiTestDb::open(backend, QStringLiteral("enrolment"));
        if (!site.db)
            return false;
        data::Connection& db = site.db->db();
        db.execute("DELETE FROM DEPT");
        db.execute("DELETE FROM EMPLOYEE");
        data::insertDepartment(db, "01", "Office");
        employee(db, "E1", "00000001", "Ann", "4096");
        employee(db, "E9", "00000009", "Ivy");
        device(db, 1, "M6");
        device(db, 2, "M6");
        device(db, 3, "M7");
        site.session = site.db->openSession(QStringLiteral("enrol"), rights, kMarch);
        site.deviceDb = site.db->reopen();
        site.selection = std::make_unique<TestSelection>(*site.deviceDb);
        site.selection->add(1, QStringLiteral("M6"));
        site.selection->add(2, QStringLiteral("M6"));
        site.selection->add(3, QStringLiteral("M7"));
        site.page = std::make_unique<TEnrollPage>(*site.selection);
        site.page->applyRights();
        return true;
    }

    QByteArray m6Template(int machine, std::uint32_t enrol)
    {
        QByteArray t;
        m_emulator->withDevice(machine, [&](clock::EmulatedM6& d) { t = d.users().value(enrol).fingerprint; });
        return t;
    }
    bool m6Has(int machine, std::uint32_t enrol)
    {
        bool has = false;
        m_emulator->withDevice(machine, [&](clock::EmulatedM6& d) { has = d.users().contains(enrol); });
        return has;
    }

private slots:
    void initTestCase()
    {
        devices::m6::RegisterFamily();
        devices::m7::RegisterFamily();
        devices::m9::RegisterFamily();
        setMessageInterceptor([this](MessageKind, const QString& text) {
            m_messages << text;
            return true;
        });
    }
    void cleanupTestCase() { setMessageInterceptor({}); }
    void init()
    {
        m_messages.clear();
        startClocks();
    }
    void cleanup()
    {
        if (m_pty)
            m_pty->stop();
        m_pty.reset();
        m_emulator.reset();
    }

    // Device 1 knows users 1 to 4 (it lists them as 8-digit texts, so the
    // proposed work numbers are "A00000002" ...); E1 holds enrol number 1. The review
    // proposes 2, 3 and 4; the department chosen goes to them only; the
    // save stores them, and reading again proposes nobody.
    void reviewAndSaveDeviceUsers_data() { test::addBackendRows(); }
    void reviewAndSaveDeviceUsers()
    {
        QFETCH(QString, backend);
        Site site;
        if (!openSite(site, backend, rightsWithGroup12(QStringLiteral("1111111111"))))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        data::insertDepartment(site.db->db(), "02", "Works");
        site.page->refreshEmployees();
        site.selection->tickOnly({1});

        std::vector<personnel::DeviceUserRow> seen;
        bool saved = false;
        site.page->setReviewHook([&](TFMacEnrollInfo& review) {
            seen = review.rows();
            QCOMPARE(review.objectName(), QStringLiteral("FMacEnrollInfo"));
            QCOMPARE(review.grid()->model()->rowCount(), 4);
            QTimer::singleShot(0, &review, [&review, &saved] {
                QComboBox* dept = review.deptBox();
                const int works = dept->findData(QStringLiteral("02"));
                dept->setCurrentIndex(works);
                emit dept->activated(works);
                review.enterDateEdit()->setDate(QDate(2026, 3, 2));
                QTest::mouseClick(review.saveButton(), Qt::LeftButton);
                saved = !review.isVisible();
            });
        });
        QTest::mouseClick(site.page->findChild<QPushButton*>(QStringLiteral("btnReadMacEmployeeInfo")), Qt::LeftButton);

        QCOMPARE(int(seen.size()), 4);
        QCOMPARE(seen[0].emplId, QStringLiteral("E1"));
        QVERIFY(!seen[0].isNew);
        for (size_t i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i].isNew);
        QVERIFY(saved);
        QVERIFY(m_messages.contains(tx("SaveSuccessAwoke")));

        data::Connection& db = site.db->db();
        auto st = db.query(
            "SELECT EMPLID,EMPCAR,EMPDEP,EMPENT,EMPATT FROM EMPLOYEE WHERE EMPLID LIKE 'A%' ORDER BY EMPLID");
        QStringList got;
        while (st->next())
            got << QString::fromStdString(st->text(0) + " " + st->text(1) + " " + st->text(2) + " "
                + st->toDate(3).toString() + " " + st->text(4));
        QCOMPARE(got,
            QStringList({QStringLiteral("A00000002 00000002 02 2026-03-02 001"),
                QStringLiteral("A00000003 00000003 02 2026-03-02 001"),
                QStringLiteral("A00000004 00000004 02 2026-03-02 001")}));
        // The tree was rebuilt with them.
        QVERIFY(site.page->employeeTree()->tree().findEmployee(QStringLiteral("A00000003")) >= 0);

        // Again: nobody new, nothing saved twice.
        site.page->setReviewHook([&](TFMacEnrollInfo& review) {
            seen = review.rows();
            QTimer::singleShot(0, &review, [&review] { QTest::mouseClick(review.saveButton(), Qt::LeftButton); });
        });
        site.page->readDeviceUsers();
        for (const auto& r : seen)
            QVERIFY(!r.isNew);
        QCOMPARE(db.query("SELECT COUNT(*) FROM EMPLOYEE")->scalarText(), std::string("5"));
    }

    // A refused save says why, stores nobody and leaves the window open;
    // 关闭 then closes it without saving.
    void refusedSaveKeepsTheReviewOpen()
    {
        Site site;
        QVERIFY(openSite(site, QStringLiteral("sqlite"), rightsWithGroup12(QStringLiteral("1111111111"))));
        // Someone else already has the work number the device user 2 would get.
        employee(site.db->db(), "A00000002", "00000077", "Old");
        site.selection->tickOnly({1});
        bool stayedOpen = false;
        bool closed = false;
        site.page->setReviewHook([&](TFMacEnrollInfo& review) {
            QTimer::singleShot(0, &review, [&review, &stayedOpen, &closed] {
                QTest::mouseClick(review.saveButton(), Qt::LeftButton);
                stayedOpen = review.isVisible();
                QTest::mouseClick(review.closeButton(), Qt::LeftButton);
                closed = !review.isVisible();
            });
        });
        site.page->readDeviceUsers();
        QVERIFY(stayedOpen);
        QVERIFY(closed);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(QStringLiteral("A00000002")), qPrintable(m_messages[0]));
        QVERIFY(!m_messages.contains(tx("SaveSuccessAwoke")));
        QCOMPARE(site.db->db().query("SELECT COUNT(*) FROM EMPLOYEE")->scalarText(), std::string("3"));
        QCOMPARE(site.db->db().query("SELECT COUNT(*) FROM DEPT")->scalarText(), std::string("1"));
    }

    // Saving device users creates employees: without the personnel file's
    // add right (group 11) the button is off and a save is refused.
    void reviewSaveNeedsTheEmployeeAddRight()
    {
        Site site;
        QString rights = rightsWithGroup12(QStringLiteral("1111111111"));
        rights.replace(100, 10, QStringLiteral("1000000000"));
        QVERIFY(openSite(site, QStringLiteral("sqlite"), rights));
        site.selection->tickOnly({1});
        bool enabled = true;
        bool saved = true;
        site.page->setReviewHook([&](TFMacEnrollInfo& review) {
            QTimer::singleShot(0, &review, [&review, &enabled, &saved] {
                enabled = review.saveButton()->isEnabled();
                saved = review.saveRows();
                review.closeWindow();
            });
        });
        site.page->readDeviceUsers();
        QVERIFY(!enabled);
        QVERIFY(!saved);
        QCOMPARE(m_messages, QStringList{tx("EnrolNoRight")});
        QCOMPARE(site.db->db().query("SELECT COUNT(*) FROM EMPLOYEE")->scalarText(), std::string("2"));
    }

    // Fingerprints of device 1 go into Finger, then to device 2 byte for
    // byte (also as device 2 reads them back), never to the M7 device 3.
    void fingerprintsToAnotherDevice_data() { test::addBackendRows(); }
    void fingerprintsToAnotherDevice()
    {
        QFETCH(QString, backend);
        Site site;
        if (!openSite(site, backend, rightsWithGroup12(QStringLiteral("1111111111"))))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        data::Connection& db = site.db->db();
        site.selection->tickOnly({1});
        site.page->readFingerprints();
        QCOMPARE(site.selection->lines, QStringList({tx("EnrolResultOk").arg(1).arg(tx("ReadMacFinger"))}));
        const auto stored = data::fingerRecordsOf(db, 9);
        QCOMPARE(int(stored.size()), 0);
        const auto one = data::fingerRecordsOf(db, 1);
        QCOMPARE(int(one.size()), 1);
        QCOMPARE(one[0].family, std::string("M6"));
        QCOMPARE(QByteArray::fromStdString(one[0].data), m6Template(1, 1));

        // E1 has a template; E9 has none, so device 2 cannot get everything.
        QVERIFY(!m6Has(2, 1));
        site.selection->lines.clear();
        site.selection->tickOnly({2, 3});
        tick(*site.page, {QStringLiteral("E1"), QStringLiteral("E9")});
        QTest::mouseClick(site.page->findChild<QPushButton*>(QStringLiteral("btnWriteFingerToMac")), Qt::LeftButton);
        QCOMPARE(m6Template(2, 1), m6Template(1, 1));
        QCOMPARE(site.selection->lines.size(), 2);
        QVERIFY2(
            site.selection->lines[0].startsWith(tx("EnrolResultFailed").arg(2).arg(tx("WriteFingerToMac"), QString())),
            qPrintable(site.selection->lines[0]));
        QVERIFY(site.selection->lines[0].contains(tx("EnrolNoTemplate").arg(QStringLiteral("00000009"))));
        QVERIFY(!site.selection->lines[0].contains(QStringLiteral("00000001")));
        // The M7 device gets nothing of an M6 template.
        QVERIFY(site.selection->lines[1].contains(
            tx("EnrolOtherFamily").arg(QStringLiteral("00000001"), QStringLiteral("M7"))));
        bool m7HasTemplate = false;
        m_emulator->withDevice(devices::Family::M7, 3, [&](clock::EmulatedDevice& d) {
            for (auto it = static_cast<clock::EmulatedM7&>(d).records().cbegin();
                 it != static_cast<clock::EmulatedM7&>(d).records().cend(); ++it)
                m7HasTemplate = m7HasTemplate || it.key().first == 1;
        });
        QVERIFY(!m7HasTemplate);

        // Device 2 reads the template back as device 1 gave it.
        site.selection->lines.clear();
        site.selection->tickOnly({2});
        site.page->readFingerprints();
        QCOMPARE(site.selection->lines, QStringList({tx("EnrolResultOk").arg(2).arg(tx("ReadMacFinger"))}));
        std::string fromOne, fromTwo;
        for (const auto& r : data::fingerRecordsOf(db, 1)) {
            if (r.machineNumber == 1)
                fromOne = r.data;
            if (r.machineNumber == 2)
                fromTwo = r.data;
        }
        QVERIFY(!fromOne.empty());
        QCOMPARE(QByteArray::fromStdString(fromTwo), QByteArray::fromStdString(fromOne));

        // Only E1 ticked now: every record done.
        site.selection->lines.clear();
        tick(*site.page, {QStringLiteral("E1")});
        site.page->writeFingerprints();
        QCOMPARE(site.selection->lines, QStringList({tx("EnrolResultOk").arg(2).arg(tx("WriteFingerToMac"))}));
    }

    // Names, cards and deletes report each device's outcome; a user the
    // device never had counts as removed; an employee whose enrol number is
    // no number is named and skipped, the others are done.
    void namesCardsAndDeletes_data() { test::addBackendRows(); }
    void namesCardsAndDeletes()
    {
        QFETCH(QString, backend);
        Site site;
        if (!openSite(site, backend, rightsWithGroup12(QStringLiteral("1111111111"))))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        employee(site.db->db(), "E5", "5x", "Bad");
        // The pop-up command 刷新人员列表 shows the new employee, found by the search bar.
        QCOMPARE(site.page->employeeTree()->tree().findEmployee(QStringLiteral("E5")), -1);
        QVERIFY(site.page->employeeTree()->actions().contains(site.page->refreshAction()));
        site.page->refreshAction()->trigger();
        QVERIFY(site.page->searchBar()->FindInTree(QStringLiteral("Bad"), true));
        QCOMPARE(site.page->employeeTree()->currentEmployeeId(), QStringLiteral("E5"));
        site.selection->tickOnly({1});

        // The tree lists the card (ID卡号) of each employee.
        PersonTreeModel* model = site.page->employeeTree()->personModel();
        const int ann = site.page->employeeTree()->tree().findEmployee(QStringLiteral("E1"));
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), tx("EMPSPA"));
        QCOMPARE(model->indexOfNode(ann, 3).data().toString(), QStringLiteral("4096"));

        tick(*site.page, {QStringLiteral("E1"), QStringLiteral("E5")});
        site.page->writeNames();
        QCOMPARE(site.selection->lines,
            QStringList({tx("EnrolBadCode").arg(QStringLiteral("E5"), QStringLiteral("Bad"), QStringLiteral("5x")),
                tx("EnrolResultOk").arg(1).arg(tx("WriteNameFingerToMac"))}));
        QString name;
        m_emulator->withDevice(1, [&](clock::EmulatedM6& d) { name = d.users().value(1).name; });
        QCOMPARE(name, QStringLiteral("Ann"));

        // E9 (enrol 9) was never on device 1.
        site.selection->lines.clear();
        tick(*site.page, {QStringLiteral("E1"), QStringLiteral("E9")});
        QTest::mouseClick(site.page->findChild<QPushButton*>(QStringLiteral("btnDeleteMacFinger")), Qt::LeftButton);
        QCOMPARE(site.selection->lines, QStringList({tx("EnrolResultOk").arg(1).arg(tx("DeleteMacFinger"))}));
        QVERIFY(!m6Has(1, 1));
        QVERIFY(m6Has(1, 2));

        // Cards on the M7 device: E1's card registered, E9 without a card left out.
        site.selection->lines.clear();
        site.selection->tickOnly({3});
        site.page->writeCards();
        QCOMPARE(site.selection->lines, QStringList({tx("EnrolResultOk").arg(3).arg(tx("WriteIDCardToMac"))}));
        std::int32_t card = 0;
        m_emulator->withDevice(devices::Family::M7, 3, [&](clock::EmulatedDevice& d) {
            card = static_cast<clock::EmulatedM7&>(d).records().value({1u, 11}).password;
        });
        QCOMPARE(card, 4096);
    }

    // Group 12: the writes need its 2nd character, the delete its 4th; a
    // command called anyway is refused and the device keeps its users.
    void rightsOfGroup12()
    {
        Site site;
        QVERIFY(openSite(site, QStringLiteral("sqlite"), rightsWithGroup12(QStringLiteral("1000000000"))));
        auto* page = site.page.get();
        for (const char* name :
            {"btnWriteFingerToMac", "btnWriteNameFingerToMac", "btnWriteIDCardToMac", "btnDeleteMacFinger"})
            QVERIFY2(!page->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled(), name);
        for (const char* name : {"btnReadMacEmployeeInfo", "btnReadMacFinger", "btnImportFingerFromU"})
            QVERIFY2(page->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled(), name);

        site.selection->tickOnly({1});
        tick(*page, {QStringLiteral("E1")});
        page->deleteUsers();
        page->writeNames();
        page->writeFingerprints();
        page->writeCards();
        QCOMPARE(m_messages, QStringList(4, tx("EnrolNoRight")));
        QCOMPARE(site.selection->runs, 0);
        QVERIFY(m6Has(1, 1));

        // Delete alone: only the delete button.
        site.session->context().UserRights = rightsWithGroup12(QStringLiteral("1001000000"));
        page->applyRights();
        QVERIFY(page->findChild<QPushButton*>(QStringLiteral("btnDeleteMacFinger"))->isEnabled());
        QVERIFY(!page->findChild<QPushButton*>(QStringLiteral("btnWriteFingerToMac"))->isEnabled());
        page->deleteUsers();
        QVERIFY(!m6Has(1, 1));
    }

    // The enrolment file of a USB stick goes into Finger without any device;
    // a file that cannot be read says so and stores nothing.
    void importFromUsbStick()
    {
        Site site;
        QVERIFY(openSite(site, QStringLiteral("sqlite"), rightsWithGroup12(QStringLiteral("1111111111"))));
        clock::EmulatedM9 stick(7);
        stick.addUsers(3, 0, 201);
        const QString file = test::testFolder() + QStringLiteral("/stick-enrol.dat");
        QVERIFY(stick.writeEnrollFile(file));
        data::Connection& db = site.db->db();

        site.page->setFileChooser([] { return QString(); });
        site.page->importFingerprints();
        QVERIFY(site.selection->lines.isEmpty());

        site.page->setFileChooser([] { return QStringLiteral("/nonexistent/enrol.dat"); });
        site.page->importFingerprints();
        QCOMPARE(site.selection->lines,
            QStringList({tx("EnrolImportFailed").arg(QStringLiteral("/nonexistent/enrol.dat"))}));
        QCOMPARE(db.query("SELECT COUNT(*) FROM Finger")->scalarText(), std::string("0"));

        site.selection->lines.clear();
        site.page->setFileChooser([&file] { return file; });
        QTest::mouseClick(site.page->findChild<QPushButton*>(QStringLiteral("btnImportFingerFromU")), Qt::LeftButton);
        QCOMPARE(site.selection->lines, QStringList({tx("EnrolImportDone").arg(file)}));
        for (int enrol : {201, 202, 203})
            QVERIFY2(!data::fingerRecordsOf(db, enrol).empty(), qPrintable(QString::number(enrol)));
        QCOMPARE(site.selection->runs, 0);
    }

    // Without a ticked employee the commands that need one say so and touch
    // no device.
    void commandsNeedTickedEmployees()
    {
        Site site;
        QVERIFY(openSite(site, QStringLiteral("sqlite"), rightsWithGroup12(QStringLiteral("1111111111"))));
        site.selection->tickOnly({1});
        site.page->writeFingerprints();
        site.page->writeNames();
        site.page->deleteUsers();
        site.page->writeCards();
        QCOMPARE(m_messages, QStringList(4, tx("SelectPersonAwoke")));
        QCOMPARE(site.selection->runs, 0);
        QVERIFY(m6Has(1, 1));
    }
};

QTEST_MAIN(TestEnrolment)
#include "test_enrolment.moc"
