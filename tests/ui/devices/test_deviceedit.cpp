// TFMacEdit and TFMacProperty offscreen, on SQLite and PostgreSQL, against
// emulated clocks: an M7 (2) and an M9 (5) answer on one pseudo-terminal
// (COM6) and on a loopback TCP port, a second pseudo-terminal (COM8) has
// nobody behind it. Adding and changing devices with their checks,
// duplicates and link conflicts, the M7 on USB found on the port that
// answers, the stored password kept out of sight; the property window's
// clock, status, renumbering, bells and door control read back from the
// emulated device.
#include "clockemulator.h"
#include "emulatedm7.h"
#include "emulatedm9.h"

#include "data/period.h"
#include "devicejobs/devicestore.h"
#include "devicejobs/serialports.h"
#include "devices/link.h"
#include "devices/m6/tmacoperfp.h"
#include "devices/m7/tmacopersb100.h"
#include "devices/m9/tmacoperhmattend.h"
#include "devices/machelper.h"
#include "devices/macoperfactory.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"
#include "ui/devices/deviceeditwindow.h"
#include "ui/devices/devicepropertywindow.h"
#include "uitestdb.h"

#include "../../devices/coreoper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace horalog;
using namespace horalog::ui;
using devices::Family;

namespace {

// These are COM numbers. On COM6 the live emulator answers as the M7 and the M9; on COM8 the
// silent emulator has no device.
constexpr int kLivePort = 6;
constexpr int kSilentPort = 8;
// Set on the emulated M7 in init. A stored row holds it in DEVPAS, where it reads "7007".
constexpr std::int32_t kM7Password = 7007;
// The period handed to every session opened by openSite.
const data::Period kMarch{"202603", data::Date::fromYmd(2026, 3, 1), data::Date::fromYmd(2026, 3, 31)};

QString tx(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// qFatal ends the whole run when a widget name is missing. A renamed widget therefore stops the
// tests instead of handing back a null pointer.
template <class T> T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

// Selects by the shown text. A text the box does not offer is fatal, like a missing widget.
void choose(QWidget& w, const char* box, const QString& text)
{
    QComboBox* c = child<QComboBox>(w, box);
    const int at = c->findText(text);
    if (at < 0)
        qFatal("%s offers no %s", box, qPrintable(text));
    c->setCurrentIndex(at);
}

// Ports are found by their number in the item data, not by text, because the text also carries the
// path, as in "COM8 (path)". If the number is not offered, findData gives -1 and the box is left
// with no selection.
void choosePort(QWidget& w, int number)
{
    QComboBox* c = child<QComboBox>(w, "cbCom");
    c->setCurrentIndex(c->findData(number));
}

void type(QWidget& w, const char* edit, const QString& text)
{
    child<QLineEdit>(w, edit)->setText(text);
}

// DEVTYP DEVCOM COMTYP DEVPK2 DEVBAU DEVPAS DEVLOC of a DEVICE row; empty
// when there is none.
QStringList deviceRow(data::Connection& db, int machine)
{
    const auto r = devicejobs::findDevice(db, machine);
    if (!r)
        return {};
    // The comparisons below read this order. Kind text is R, T or USB; connection type is 1 for
    // serial and USB rows and 2 for network rows; port is 6 or the TCP port. Then come baud rate,
    // password ("0" when none) and location.
    return {r->DEVTYP, r->DEVCOM, r->COMTYP, r->DEVPK2, r->DEVBAU, r->DEVPAS, r->DEVLOC};
}

int deviceCount(data::Connection& db)
{
    return int(devicejobs::listDevices(db).size());
}

// A device that gives the bell lines it is told to, or fails to read them.
class BellOper : public CoreOper {
public:
    // An M9-family operator with empty connection info. Only the bell read is overridden, so a
    // test can feed bell lines without an emulator.
    BellOper()
        : CoreOper(Family::M9, {})
    {
    }
    // Without a value, GetBellTimes fails. With one, the value is returned as the lines, and the
    // count is the number of lines.
    std::optional<QStringList> bells;
    bool GetBellTimes(int& count, QStringList& lines) override
    {
        if (!bells)
            return false;
        lines = *bells;
        count = int(lines.size());
        return true;
    }
};

} // namespace

class TestDeviceEdit : public QObject {
    Q_OBJECT

    QStringList m_messages;
    // Questions go here and every other intercepted message to m_messages. m_answer is what each
    // message returns, so questions are answered Yes unless a test sets it to false.
    QStringList m_questions;
    bool m_answer = true;
    // m_live holds M7 2 and M9 5 and is served by both m_livePty and m_tcp, so the same devices
    // answer on COM6 and on the TCP port.
    std::shared_ptr<clock::ClockEmulator> m_live;
    std::shared_ptr<clock::ClockEmulator> m_silent;
    std::unique_ptr<clock::PtyClock> m_livePty;
    std::unique_ptr<clock::PtyClock> m_silentPty;
    std::unique_ptr<clock::TcpClock> m_tcp;
    std::unique_ptr<QTemporaryDir> m_dev;

    // session is declared after db, so it is destroyed first, since members go in reverse order of
    // declaration.
    struct Site {
        std::unique_ptr<test::UiTestDb> db;
        std::unique_ptr<TFactoryEx> session;
        data::Connection& rows() { return db->db(); }
    };

    bool openSite(Site& site, const QString& backend)
    {
        site.db = test::UiTestDb::open(backend, QStringLiteral("deviceedit"));
        if (!site.db)
            return false;
        // The table is emptied so that counts and duplicate checks see only the rows the test
        // stores.
        site.rows().execute("DELETE FROM DEVICE");
        site.session = site.db->openSession(QStringLiteral("deviceedit"), QString(240, QLatin1Char('1')), kMarch);
        // The site names its two pseudo-terminals; no other port is offered.
        QFile sys(site.session->appFolder() + QStringLiteral("sys.ini"));
        // Opened for appending, so the rest of sys.ini stays. The leading newline keeps [Devices]
        // from running into its last line.
        if (!sys.open(QIODevice::Append))
            qFatal("sys.ini");
        sys.write(QStringLiteral("\n[Devices]\nCOM%1=%2\nCOM%3=%4\n")
                      .arg(kLivePort)
                      .arg(m_livePty->path())
                      .arg(kSilentPort)
                      .arg(m_silentPty->path())
                      .toUtf8());
        return true;
    }

    void withM9(const std::function<void(clock::EmulatedM9&)>& fn)
    {
        // The slot for M9 5 must hold an EmulatedM9, because the cast is not checked.
        m_live->withDevice(Family::M9, 5, [&](clock::EmulatedDevice& d) { fn(static_cast<clock::EmulatedM9&>(d)); });
    }

    // A connected M9 (machine 5) on the serial line, as the manager's list
    // entry holds it.
    devices::TMacRec onlineM9(int machine = 5)
    {
        devices::TMacRec rec;
        rec.MachineNumber = machine;
        rec.Model = QStringLiteral("M9");
        rec.KindText = QStringLiteral("R");
        rec.ConnectionKind = devices::kSerialLine;
        rec.Port = kLivePort;
        rec.IsDevice = true;
        // The record counts as online only when the factory made an operator and Connect succeeded
        // through COM6.
        rec.Oper = devices::MacOperFactory::create(devices::macInfoFromRec(rec));
        rec.Online = rec.Oper && rec.Oper->Connect();
        return rec;
    }

    void storeRow(data::Connection& db, int machine, const QString& model, const QString& kind = QStringLiteral("R"),
        int port = kLivePort, int password = 0)
    {
        devicejobs::DeviceRow row;
        row.machineNumber = machine;
        row.model = model;
        row.kind = kind;
        row.port = port;
        row.password = password;
        // Only network rows ("T") get an address: the loopback address where m_tcp listens.
        if (kind == QLatin1String("T"))
            row.address = QStringLiteral("127.0.0.1");
        devicejobs::addDevice(db, row);
    }

private slots:
    void initTestCase()
    {
        // The three families are registered once, before any window or factory call in the run.
        devices::m6::RegisterFamily();
        devices::m7::RegisterFamily();
        devices::m9::RegisterFamily();
        setMessageInterceptor([this](MessageKind kind, const QString& text) {
            (kind == MessageKind::Question ? m_questions : m_messages) << text;
            return m_answer;
        });
    }
    void cleanupTestCase() { setMessageInterceptor({}); }

    void init()
    {
        m_messages.clear();
        m_questions.clear();
        m_answer = true;
        // Every test gets fresh emulators and listeners, so faults, renumbering and bells written
        // by one test never reach the next.
        m_live = std::make_shared<clock::ClockEmulator>();
        m_live->addDevice(Family::M7, 2);
        m_live->withDevice(Family::M7, 2,
            [](clock::EmulatedDevice& d) { static_cast<clock::EmulatedM7&>(d).setCommPassword(kM7Password); });
        m_live->addDevice(Family::M9, 5);
        // Three users on the M9. The status line in propertyCommonPageAndRenumbering reports this
        // count.
        withM9([](clock::EmulatedM9& d) { d.addUsers(3, 0, 1); });
        m_silent = std::make_shared<clock::ClockEmulator>();
        m_livePty = std::make_unique<clock::PtyClock>(m_live);
        m_silentPty = std::make_unique<clock::PtyClock>(m_silent);
        m_tcp = std::make_unique<clock::TcpClock>(m_live);
        QString error;
        QVERIFY2(m_livePty->start(&error), qPrintable(error));
        QVERIFY2(m_silentPty->start(&error), qPrintable(error));
        // Port 0 lets the system pick a free TCP port, which tests read back through
        // m_tcp->port().
        QVERIFY2(m_tcp->start(QStringLiteral("127.0.0.1"), 0, &error), qPrintable(error));
        devices::PortNames::setSerialPortPath(kLivePort, m_livePty->path());
        devices::PortNames::setSerialPortPath(kSilentPort, m_silentPty->path());
        // The computer's own serial ports stay out of the tests.
        m_dev = std::make_unique<QTemporaryDir>();
        devicejobs::SerialPorts::setSystemDeviceFolder(m_dev->path());
        // MacHelper is one instance for the whole process, so its current operator and online list
        // are cleared before and after every test.
        devices::MacHelper::instance().CurrentOper.reset();
        devices::MacHelper::instance().OnlineDevices.clear();
    }
    void cleanup()
    {
        devices::MacHelper::instance().CurrentOper.reset();
        devices::MacHelper::instance().OnlineDevices.clear();
        // Listeners are stopped before they are destroyed. The emulators stay until the next init
        // replaces them.
        m_tcp->stop();
        m_livePty->stop();
        m_silentPty->stop();
        m_tcp.reset();
        m_livePty.reset();
        m_silentPty.reset();
    }

    // A device on the serial line is tested and stored; its number a second
    // time is refused; a number nobody answers to is refused unless the
    // window is told not to test, which stores it without a word on the line.
    void addTestsStoresAndRefusesDuplicates_data() { test::addBackendRows(); }
    void addTestsStoresAndRefusesDuplicates()
    {
        QFETCH(QString, backend);
        Site site;
        if (!openSite(site, backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        // Fills a complete serial M9 entry. Only the machine number changes between the attempts.
        auto serialM9 = [](TFMacEdit& w, const QString& number) {
            choose(w, "cbMacModel", QStringLiteral("M9"));
            choose(w, "cbComm", QStringLiteral("RS232/485"));
            choosePort(w, kLivePort);
            choose(w, "cbBaut", QStringLiteral("115200"));
            type(w, "edtMacNo", number);
            type(w, "EdLocation", QStringLiteral("大门"));
        };
        {
            TFMacEdit w;
            // The baud list must not offer "1152000".
            QVERIFY(child<QComboBox>(w, "cbBaut")->findText(QStringLiteral("1152000")) < 0);
            serialM9(w, QStringLiteral("5"));
            w.next();
            // Only the first message is checked: the add title joined with the success text.
            QCOMPARE(m_messages.value(0), texts::joinTexts(tx("MacEditAddTitle"), tx("Success")));
            QCOMPARE(w.result(), int(QDialog::Accepted));
        }
        QCOMPARE(deviceRow(site.rows(), 5), QStringList({"M9", "R", "1", "6", "115200", "0", QStringLiteral("大门")}));
        const auto& helper = devices::MacHelper::instance();
        // A successful add also makes the new device the helper's current device, with an operator
        // set.
        QCOMPARE(helper.CurrentDevice.MachineNumber, 5);
        QVERIFY(helper.CurrentOper != nullptr);

        m_messages.clear();
        {
            TFMacEdit w;
            serialM9(w, QStringLiteral("5"));
            w.next();
            // The duplicate message is a fixed Chinese text with the number in it, not a table
            // text.
            QCOMPARE(m_messages, QStringList(QStringLiteral("机号5 的设备已存在!")));
            QVERIFY(w.result() != QDialog::Accepted);
            QVERIFY(!w.stored());
        }
        m_messages.clear();
        {
            TFMacEdit w;
            serialM9(w, QStringLiteral("7"));
            w.next();
            // Machine 7 exists on no emulator, so the test connection fails and nothing is stored.
            QCOMPARE(m_messages, QStringList(tx("MacEditCannotConnect")));
            QVERIFY(!w.stored());
        }
        QCOMPARE(deviceCount(site.rows()), 1);

        m_messages.clear();
        // With ckNotSearch set, the window must not talk to the device. The live emulator's frame
        // count stays the same, yet row 7 is stored.
        const int frames = m_live->framesReceived();
        {
            TFMacEdit w;
            serialM9(w, QStringLiteral("7"));
            child<QCheckBox>(w, "ckNotSearch")->setChecked(true);
            w.next();
            QVERIFY(w.stored());
        }
        QCOMPARE(m_live->framesReceived(), frames);
        QCOMPARE(deviceRow(site.rows(), 7).value(0), QStringLiteral("M9"));
    }

    // Each missing value is named, one at a time, and nothing is stored.
    void inputChecks()
    {
        Site site;
        QVERIFY(openSite(site, QStringLiteral("sqlite")));
        const struct {
            const char* what;
            std::function<void(TFMacEdit&)> fill;
            QString message;
        } cases[] = {
            {"serial without a port",
                [](TFMacEdit& w) {
                    choose(w, "cbComm", QStringLiteral("RS232/485"));
                    // Index -1 leaves the port box with no selection.
                    child<QComboBox>(w, "cbCom")->setCurrentIndex(-1);
                },
                tx("SelectPortAwoke")},
            {"network without a port",
                [](TFMacEdit& w) {
                    choose(w, "cbComm", QStringLiteral("TCP/IP"));
                    type(w, "edPort", QString());
                },
                tx("MacEditInputPortNo")},
            {"network without a password",
                [](TFMacEdit& w) {
                    choose(w, "cbComm", QStringLiteral("TCP/IP"));
                    type(w, "edPass", QString());
                },
                tx("MacEditInputPassword")},
            {"no machine number",
                [](TFMacEdit& w) {
                    choose(w, "cbComm", QStringLiteral("USB"));
                    type(w, "edtMacNo", QString());
                },
                tx("MacEditInputMacNo")},
        };
        // Each case starts from a new window's defaults and clears one value. Only that value's
        // message may appear, and no row is stored.
        for (const auto& c : cases) {
            m_messages.clear();
            TFMacEdit w;
            c.fill(w);
            w.next();
            QVERIFY2(m_messages == QStringList(c.message), c.what);
        }
        QCOMPARE(deviceCount(site.rows()), 0);
    }

    // Choosing the model lists the ports newest first: the silent COM8 is
    // tried before COM6, where the M7 answers; it is stored as a serial
    // device on COM6 at 38400 baud, marked USB.
    void m7OnUsbStoredOnThePortThatAnswers_data() { test::addBackendRows(); }
    void m7OnUsbStoredOnThePortThatAnswers()
    {
        QFETCH(QString, backend);
        Site site;
        if (!openSite(site, backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFMacEdit w;
        choose(w, "cbMacModel", QStringLiteral("M7"));
        // After M7 is chosen, the first port offered is COM8, and its text carries its
        // pseudo-terminal path.
        QCOMPARE(child<QComboBox>(w, "cbCom")->itemData(0).toInt(), kSilentPort);
        QCOMPARE(child<QComboBox>(w, "cbCom")->itemText(0), QStringLiteral("COM8 (%1)").arg(m_silentPty->path()));
        choose(w, "cbComm", QStringLiteral("USB"));
        type(w, "edtMacNo", QStringLiteral("2"));
        w.next();
        QVERIFY2(w.stored(), qPrintable(m_messages.join(QLatin1Char('|'))));
        // COM8 was tried and got frames, but the row names port 6 with type 1, 38400 baud and the
        // kind text USB.
        QVERIFY(m_silent->framesReceived() > 0);
        QCOMPARE(deviceRow(site.rows(), 2), QStringList({"M7", "USB", "1", "6", "38400", "0", ""}));
    }

    // Modify shows the stored device under its own model with its number
    // fixed; the communication password stays out of the window and is kept
    // when the box is left empty (the device accepts the session only with
    // it). A device that is online is not modified.
    void modifyShowsTheDeviceAndKeepsItsPassword_data() { test::addBackendRows(); }
    void modifyShowsTheDeviceAndKeepsItsPassword()
    {
        QFETCH(QString, backend);
        Site site;
        if (!openSite(site, backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        // One row per family: the M6 and the M9 on serial, and the M7 on the TCP port with its
        // password.
        storeRow(site.rows(), 1, QStringLiteral("M6"));
        storeRow(site.rows(), 2, QStringLiteral("M7"), QStringLiteral("T"), m_tcp->port(), kM7Password);
        storeRow(site.rows(), 5, QStringLiteral("M9"));
        for (int machine : {1, 2, 5}) {
            const auto entry = devices::makeDeviceEntry(*devicejobs::findDevice(site.rows(), machine));
            TFMacEdit w(nullptr, {}, &entry);
            QCOMPARE(child<QComboBox>(w, "cbMacModel")->currentText(), entry.Model);
            // When modifying, the number box is disabled.
            QVERIFY(!child<QLineEdit>(w, "edtMacNo")->isEnabled());
        }

        const auto entry = devices::makeDeviceEntry(*devicejobs::findDevice(site.rows(), 2));
        TFMacEdit w(nullptr, {}, &entry);
        QCOMPARE(child<QComboBox>(w, "cbComm")->currentText(), QStringLiteral("TCP/IP"));
        QCOMPARE(child<QLineEdit>(w, "edPass")->echoMode(), QLineEdit::Password);
        // No edit box may hold 7007 as text, the password box included.
        for (QLineEdit* e : w.findChildren<QLineEdit*>())
            QVERIFY2(!e->text().contains(QString::number(kM7Password)), qPrintable(e->objectName()));
        type(w, "EdLocation", QStringLiteral("仓库"));
        w.next();
        QCOMPARE(m_messages, QStringList(tx("MacEditModifySuccess")));
        // The empty password box keeps 7007 in the row while the location changes, and modifying
        // adds no row.
        QCOMPARE(deviceRow(site.rows(), 2),
            QStringList({"M7", "T", "2", QString::number(m_tcp->port()), "38400", "7007", QStringLiteral("仓库")}));
        QCOMPARE(deviceCount(site.rows()), 3);

        m_messages.clear();
        // An online copy of the entry. editDevice refuses it and returns false.
        devices::TMacRec online = entry;
        online.Online = true;
        QVERIFY(!TFMacEdit::editDevice(nullptr, {online}, &online));
        QCOMPARE(m_messages, QStringList(tx("MacEditOnlineAwoke")));
    }

    // A network device at the address an online network device holds: the
    // window asks, disconnects that device on Yes, and then reaches its own.
    void networkConflictDisconnectsTheOtherDevice_data() { test::addBackendRows(); }
    void networkConflictDisconnectsTheOtherDevice()
    {
        QFETCH(QString, backend);
        Site site;
        if (!openSite(site, backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        storeRow(site.rows(), 2, QStringLiteral("M7"), QStringLiteral("T"), m_tcp->port(), kM7Password);
        // The stored M7 is loaded and connected over TCP. It then goes to the window as an online
        // device holding the loopback address and port.
        auto holder = devices::MacOperFactory::loadEntry(*devicejobs::findDevice(site.rows(), 2));
        QVERIFY(holder.Oper && holder.Oper->Connect());
        holder.Online = true;

        TFMacEdit w(nullptr, {holder});
        choose(w, "cbMacModel", QStringLiteral("M9"));
        choose(w, "cbComm", QStringLiteral("TCP/IP"));
        // The M9 is given the same address and port. m_tcp serves both devices of m_live, so once
        // the M7 is let go the M9 answers there.
        type(w, "edIp", QStringLiteral("127.0.0.1"));
        type(w, "edPort", QString::number(m_tcp->port()));
        type(w, "edPass", QStringLiteral("0"));
        type(w, "edtMacNo", QStringLiteral("5"));
        w.next();
        // One question is asked. m_answer is true, so the window disconnects machine 2 and goes on
        // to store machine 5.
        QCOMPARE(m_questions, QStringList(tx("MacEditPortOccupied")));
        QCOMPARE(w.disconnected(), QList<int>({2}));
        QVERIFY(!devices::MacHelper::instance().OnlineDevices.value(0).Online);
        QVERIFY2(w.stored(), qPrintable(m_messages.join(QLatin1Char('|'))));
        QCOMPARE(deviceRow(site.rows(), 5).mid(0, 4), QStringList({"M9", "T", "2", QString::number(m_tcp->port())}));
    }

    // The pages of what the family has, in any language; the M6 cannot be
    // renumbered here.
    void propertyPagesByFamily()
    {
        Site site;
        QVERIFY(openSite(site, QStringLiteral("sqlite")));
        // The session language is EN. Button texts are compared with tx() of the same keys.
        site.session->context().Language = QStringLiteral("EN");
        const struct {
            const char* model;
            QStringList pages;
            bool renumber;
        } cases[] = {
            {"M9", {"tbsCommonProperty", "tbsRing", "tbsDoor"}, true},
            {"M7", {"tbsCommonProperty", "tbsRing"}, true},
            {"M6", {"tbsCommonProperty"}, false},
        };
        for (const auto& c : cases) {
            // No operator is given, so pages and controls follow the model text alone.
            TFMacProperty w(nullptr, nullptr, QString::fromLatin1(c.model));
            auto* pages = child<QTabWidget>(w, "pcProperty");
            QStringList shown;
            for (int i = 0; i < pages->count(); ++i)
                shown << pages->widget(i)->objectName();
            QCOMPARE(shown, c.pages);
            // The renumbering box shows for M9 and M7 and is hidden for M6.
            QCOMPARE(!child<QCheckBox>(w, "ckModifyMacNo")->isHidden(), c.renumber);
            QCOMPARE(child<QPushButton>(w, "btnConfirm")->text(), tx("Confirm"));
            // Past the first page, the confirm button reads Setting instead of Confirm.
            if (pages->count() > 1) {
                pages->setCurrentIndex(1);
                QCOMPARE(child<QPushButton>(w, "btnConfirm")->text(), tx("Setting"));
            }
        }
    }

    // Clock and status as lines; a clock that does not answer is a failure,
    // not a time; a new number already registered is refused before the
    // device is asked, a free one renumbers device and row.
    void propertyCommonPageAndRenumbering_data() { test::addBackendRows(); }
    void propertyCommonPageAndRenumbering()
    {
        QFETCH(QString, backend);
        Site site;
        if (!openSite(site, backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        storeRow(site.rows(), 5, QStringLiteral("M9"));
        storeRow(site.rows(), 7, QStringLiteral("M6"));
        auto entry = onlineM9();
        QVERIFY(entry.Online);
        // The window also receives the list of entries that holds this device.
        const std::vector<devices::TMacRec> list{entry};

        TFMacProperty w(nullptr, entry.Oper, entry.Model, list);
        child<QCheckBox>(w, "ckGetMacTime")->setChecked(true);
        child<QCheckBox>(w, "ckGetMacStatus")->setChecked(true);
        w.confirm();
        QStringList lines = w.resultLines();
        // With both boxes checked there are seven lines. The first is the clock, the prefix
        // followed by yyyy-MM-dd hh:mm:ss. The third is the registered user count, 3 from init.
        QCOMPARE(lines.size(), 7);
        QVERIFY2(lines[0].startsWith(tx("MacPropDeviceTimeIs")), qPrintable(lines[0]));
        QVERIFY(
            QDateTime::fromString(lines[0].mid(tx("MacPropDeviceTimeIs").size()), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .isValid());
        QCOMPARE(lines[2], tx("MacPropRegistered") + tx("User") + tx("MacPropTotalIs") + QStringLiteral("3"));

        // With the emulator silent and only the clock asked for, the result is the single failure
        // line, not a time.
        m_live->addFault({clock::Fault::Kind::Silence});
        child<QCheckBox>(w, "ckGetMacStatus")->setChecked(false);
        w.confirm();
        QCOMPARE(w.resultLines(), QStringList(tx("MacPropTimeReadFailed")));
        m_live->clearFaults();

        child<QCheckBox>(w, "ckGetMacTime")->setChecked(false);
        child<QCheckBox>(w, "ckModifyMacNo")->setChecked(true);
        m_messages.clear();
        w.confirm();
        // Renumbering with an empty new number only asks for one.
        QCOMPARE(m_messages, QStringList(tx("InputNewMacNo")));

        type(w, "edtNewMacNo", QStringLiteral("7"));
        m_messages.clear();
        w.confirm();
        // Row 7 holds the M6, so 7 is refused. The emulator still has machine 5, newMachineNumber
        // stays 0, and row 7 is untouched.
        QCOMPARE(m_messages, QStringList(QStringLiteral("机号7 的设备已存在!")));
        QVERIFY(m_live->hasDevice(Family::M9, 5));
        QCOMPARE(w.newMachineNumber(), 0);
        QCOMPARE(deviceRow(site.rows(), 7).value(0), QStringLiteral("M6"));

        type(w, "edtNewMacNo", QStringLiteral("9"));
        w.confirm();
        // 9 is free. The emulated M9 moves from 5 to 9, the row moves with it, and
        // newMachineNumber reports 9.
        QCOMPARE(w.resultLines(), QStringList(tx("MacPropRenumberOk")));
        QCOMPARE(w.newMachineNumber(), 9);
        QVERIFY(m_live->hasDevice(Family::M9, 9));
        QVERIFY(!m_live->hasDevice(Family::M9, 5));
        QVERIFY(deviceRow(site.rows(), 5).isEmpty());
        QCOMPARE(deviceRow(site.rows(), 9).value(0), QStringLiteral("M9"));
    }

    // The twelve rows are written at once; the device's bells 13 to 24 stay
    // as they were; the count of bells is checked first.
    void bellsWrittenAndReadBack()
    {
        Site site;
        QVERIFY(openSite(site, QStringLiteral("sqlite")));
        auto entry = onlineM9();
        QVERIFY(entry.Online);
        QStringList preset;
        // Slot i (0 to 23) is on, with hour i and minute i+10. Slot 3 (i = 2) is therefore
        // "1,2,12", which row 3 shows as 02:12.
        for (int i = 0; i < 24; ++i)
            preset << QStringLiteral("1,%1,%2").arg(i % 24).arg(i + 10);
        QVERIFY(entry.Oper->SetBellTimes(24, preset));

        TFMacProperty w(nullptr, entry.Oper, entry.Model);
        child<QTabWidget>(w, "pcProperty")->setCurrentWidget(child<QWidget>(w, "tbsRing"));
        w.getBells();
        QCOMPARE(child<QLineEdit>(w, "dtTime3")->text(), QStringLiteral("02:12"));
        QVERIFY(child<QCheckBox>(w, "ckUseFlag3")->isChecked());
        // The count box follows the checked rows. All twelve rows read are on, so it shows 12;
        // after checking only rows 1 and 3 it shows 2.
        QCOMPARE(child<QLineEdit>(w, "edtTimes")->text(), QStringLiteral("12"));

        for (int n = 1; n <= 12; ++n)
            child<QCheckBox>(w, qPrintable(QStringLiteral("ckUseFlag%1").arg(n)))->setChecked(n == 1 || n == 3);
        QCOMPARE(child<QLineEdit>(w, "edtTimes")->text(), QStringLiteral("2"));
        type(w, "dtTime1", QStringLiteral("08:30"));
        // Row 2 gets an empty time. The bell area below shows it written as 0:00 and off.
        type(w, "dtTime2", QString());
        type(w, "dtTime3", QStringLiteral("17:45"));

        // An empty count and 13 are each refused with their own message; 12 and 2 are accepted.
        const struct {
            const char* times;
            QString message;
        } counts[] = {{"", tx("MacPropInputRingTimes")}, {"13", tx("MacPropRingTimesMax")},
            {"12", tx("SetSuccessAwoke")}, {"2", tx("SetSuccessAwoke")}};
        for (const auto& c : counts) {
            m_messages.clear();
            type(w, "edtTimes", QString::fromLatin1(c.times));
            w.confirm();
            QVERIFY2(m_messages == QStringList(c.message), c.times);
        }

        QByteArray area;
        withM9([&](clock::EmulatedM9& d) { area = d.bellArea(); });
        // 72 bytes in three blocks of 24: flags, hours, minutes. Row 1 is on at 8:30, row 2 off at
        // 0:00, row 3 on at 17:45, and rows 4 to 12 off.
        QCOMPARE(area.size(), 72);
        QCOMPARE(quint8(area[0]), 1);
        QCOMPARE(quint8(area[24]), 8);
        QCOMPARE(quint8(area[48]), 30);
        QCOMPARE(quint8(area[1]), 0);
        QCOMPARE(quint8(area[25]), 0);
        QCOMPARE(quint8(area[49]), 0);
        QCOMPARE(quint8(area[2]), 1);
        QCOMPARE(quint8(area[26]), 17);
        QCOMPARE(quint8(area[50]), 45);
        for (int i = 3; i < 12; ++i)
            QCOMPARE(quint8(area[i]), 0);
        // Slots 13 to 24 keep the preset: on, with hour i and minute i+10. Slot 13, for example,
        // stays at 12:22.
        for (int i = 12; i < 24; ++i) {
            QCOMPARE(quint8(area[i]), 1);
            QCOMPARE(quint8(area[24 + i]), i);
            QCOMPARE(quint8(area[48 + i]), i + 10);
        }

        // A new window reads back what was written.
        TFMacProperty again(nullptr, entry.Oper, entry.Model);
        again.getBells();
        QCOMPARE(child<QLineEdit>(again, "dtTime1")->text(), QStringLiteral("08:30"));
        QVERIFY(!child<QCheckBox>(again, "ckUseFlag2")->isChecked());
        QCOMPARE(child<QLineEdit>(again, "dtTime3")->text(), QStringLiteral("17:45"));
    }

    // Each line read gives its row: two-digit hour and minute, the flag; a
    // slot the device never set (25:25) shows 00:00; more than twelve lines
    // fill twelve rows; a failed read leaves the rows as they were.
    void bellRowsAsTheDeviceGivesThem()
    {
        Site site;
        QVERIFY(openSite(site, QStringLiteral("sqlite")));
        auto oper = std::make_shared<BellOper>();
        // 24 lines are fed: a 25:25 slot, one off at 7:05, one at 23:59, and 21 lines at 1:01.
        // Only twelve rows take them.
        QStringList lines{QStringLiteral("1,25,25"), QStringLiteral("0,7,5"), QStringLiteral("1,23,59")};
        for (int i = 3; i < 24; ++i)
            lines << QStringLiteral("1,1,1");
        oper->bells = lines;
        TFMacProperty w(nullptr, oper, QStringLiteral("M9"));
        w.getBells();
        const struct {
            int row;
            const char* time;
            bool on;
        } rows[] = {{1, "00:00", true}, {2, "07:05", false}, {3, "23:59", true}, {12, "01:01", true}};
        for (const auto& r : rows) {
            QCOMPARE(child<QLineEdit>(w, qPrintable(QStringLiteral("dtTime%1").arg(r.row)))->text(),
                QString::fromLatin1(r.time));
            QCOMPARE(child<QCheckBox>(w, qPrintable(QStringLiteral("ckUseFlag%1").arg(r.row)))->isChecked(), r.on);
        }
        // Eleven rows are on: row 1, row 3, and rows 4 to 12. Row 2 is off.
        QCOMPARE(child<QLineEdit>(w, "edtTimes")->text(), QStringLiteral("11"));

        // Without bell lines the read fails. A message appears, and the rows keep what they
        // showed.
        oper->bells.reset();
        w.getBells();
        QCOMPARE(m_messages, QStringList(tx("MacPropGetFailed")));
        QCOMPARE(child<QLineEdit>(w, "dtTime2")->text(), QStringLiteral("07:05"));
    }

    // Door periods set and read back; the users' access goes to the present
    // employees only; the door state.
    void doorControl()
    {
        Site site;
        QVERIFY(openSite(site, QStringLiteral("sqlite")));
        data::Connection& db = site.rows();
        db.execute("DELETE FROM EMPLOYEE");
        // E2 has a leave date; E1 and E3 have none.
        db.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPLEA) VALUES "
                   "('E1','00000001','Ann','01','2020-01-01',NULL),('E2','00000002','Bob','01','2020-01-01','2025-01-"
                   "01'),('E3','00000003','Cy','01','2020-01-01',NULL)");
        auto entry = onlineM9();
        QVERIFY(entry.Online);
        TFMacProperty w(nullptr, entry.Oper, entry.Model);
        child<QTabWidget>(w, "pcProperty")->setCurrentWidget(child<QWidget>(w, "tbsDoor"));
        type(w, "dtBegin1", QStringLiteral("07:30"));
        type(w, "dtEnd1", QStringLiteral("18:05"));
        type(w, "dtBegin7", QStringLiteral("09:00"));
        w.confirm();
        QCOMPARE(m_messages, QStringList(tx("SetSuccessAwoke")));
        QByteArray zones;
        withM9([&](clock::EmulatedM9& d) { zones = d.doorZones(1); });
        QByteArray expected(28, '\0');
        // 28 bytes: seven periods of four bytes each, in the order begin hour, begin minute, end
        // hour, end minute. Period 1, 07:30 to 18:05, fills offsets 0 to 3. Period 7 starts at
        // offset 24 with hour 9.
        expected[0] = 7, expected[1] = 30, expected[2] = 18, expected[3] = 5, expected[24] = 9;
        QCOMPARE(zones, expected);

        TFMacProperty again(nullptr, entry.Oper, entry.Model);
        again.getDoorZones();
        QCOMPARE(child<QLineEdit>(again, "dtEnd1")->text(), QStringLiteral("18:05"));
        QCOMPARE(child<QLineEdit>(again, "dtBegin7")->text(), QStringLiteral("09:00"));
        // Period 7's end was never set and reads back as 00:00.
        QCOMPARE(child<QLineEdit>(again, "dtEnd7")->text(), QStringLiteral("00:00"));

        m_messages.clear();
        // Users 1 and 3 get door group 1 and user 2 keeps 0. This matches E1 to E3, where only E2
        // has a leave date.
        w.setDoorAccess();
        QCOMPARE(m_messages, QStringList(tx("SetSuccessAwoke")));
        withM9([](clock::EmulatedM9& d) {
            QCOMPARE(d.doorGroup(1), QByteArray("\x01\x00\x00", 3));
            const auto users = d.m9Users();
            QCOMPARE(users.value(1).doorGroup, 1);
            QCOMPARE(users.value(2).doorGroup, 0);
            QCOMPARE(users.value(3).doorGroup, 1);
        });

        // Open becomes door state 1 on the device. After the box is cleared, reading the state
        // selects Open again.
        choose(w, "cbDoorStatus", QStringLiteral("Open"));
        w.setDoorState();
        withM9([](clock::EmulatedM9& d) { QCOMPARE(d.doorState(), 1); });
        child<QComboBox>(w, "cbDoorStatus")->setCurrentIndex(-1);
        w.getDoorState();
        QCOMPARE(child<QComboBox>(w, "cbDoorStatus")->currentText(), QStringLiteral("Open"));
    }
};

QTEST_MAIN(TestDeviceEdit)
#include "test_deviceedit.moc"
