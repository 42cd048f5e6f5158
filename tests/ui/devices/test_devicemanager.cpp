// The device manager driven offscreen against emulated M6 clocks on a
// pseudo-terminal (sys.ini [Devices] maps the port numbers to it) and a real
// database: the online test with one device on a line that does not exist,
// collection of new data, all data and a range with the clock sync into
// ONETIM, the result lines, clear logs, cancel managers and initialise with
// its "OK", delete, the file imports, the rights of group 12, and Cancel
// during a long collection.
#include "access/rights.h"
#include "clockemulator.h"
#include "data/period.h"
#include "devicejobs/devicestore.h"
#include "devices/macoperbase.h"
#include "emulatedm6.h"
#include "settings/filelog.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"
#include "ui/base/progressform.h"
#include "ui/devices/devicemanagerwindow.h"
#include "uitestdb.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace horalog;
using namespace horalog::ui;
using EntryState = TFMacManage::EntryState;

namespace {

const QDate kToday = QDate::currentDate();
const QDate kDay1 = kToday.addDays(-3);
const QDate kDay2 = kToday.addDays(-10);

int64_t count(data::Connection& db, const std::string& sql)
{
    auto st = db.query(sql);
    return st->next() ? st->toInt(0) : -1;
}

// All rights, group 12 as given.
QString rightsWithGroup12(const QString& group)
{
    QString r = access::allRights();
    r.replace(110, 10, group);
    return r;
}

} // namespace

class TestDeviceManager : public QObject {
    Q_OBJECT

    std::unique_ptr<test::UiTestDb> m_t;
    std::unique_ptr<TFactoryEx> m_factory;
    std::shared_ptr<clock::ClockEmulator> m_emulator;
    std::unique_ptr<clock::PtyClock> m_pty;
    QStringList m_messages;
    bool m_answerYes = true;

    // Machines 1 and 2 on the emulated line (port 5), machine 3 on port 6,
    // whose device path does not exist. Employees 00000001..00000003.
    bool open(const QString& backend, const QString& rights = access::allRights(), int usersOn1 = 3)
    {
        m_t = test::UiTestDb::open(backend, QStringLiteral("devmgr"));
        if (!m_t)
            return false;
        data::Connection& db = m_t->db();
        db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部')");
        db.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA) VALUES "
                   "('E1','00000001','张三','01','2020-01-01','001','001'),"
                   "('E2','00000002','李四','01','2020-01-01','001','001'),"
                   "('E3','00000003','王五','01','2020-01-01','001','001')");
        for (int n : {1, 2})
            devicejobs::addDevice(db, {n, QStringLiteral("M6"), QStringLiteral("R"), 5});
        devicejobs::addDevice(db, {3, QStringLiteral("M6"), QStringLiteral("R"), 6});

        m_emulator = std::make_shared<clock::ClockEmulator>();
        m_emulator->addDevice(1);
        m_emulator->addDevice(2);
        m_emulator->withDevice(1, [&](clock::EmulatedM6& d) {
            d.addUsers(usersOn1, 1, 1);
            for (std::uint32_t e : {1u, 2u}) {
                d.addPunch(e, kDay1, QTime(8, 0));
                d.addPunch(e, kDay1, QTime(17, 0));
            }
            d.addPunch(1, kDay2, QTime(8, 5));
            d.addPunch(1, kToday, QTime(0, 5));
        });
        m_emulator->withDevice(2, [&](clock::EmulatedM6& d) {
            d.addUsers(3, 1, 1);
            d.addPunch(3, kDay1, QTime(9, 0));
        });
        m_pty = std::make_unique<clock::PtyClock>(m_emulator);
        QString error;
        if (!m_pty->start(&error)) {
            qWarning() << error;
            return false;
        }

        const auto period = data::Period::calendarMonth(kToday.toString(QStringLiteral("yyyyMM")).toStdString());
        m_factory = m_t->openSession(QStringLiteral("devmgrhome"), rights, *period);
        m_factory->setBatchConnectionOpener([this] { return m_t->reopen(); });
        QFile sys(m_factory->context().AppFolder + QStringLiteral("sys.ini"));
        if (!sys.open(QIODevice::Append))
            return false;
        sys.write(QStringLiteral("\n[Devices]\nCOM5=%1\nCOM6=/nonexistent/horalog-tty\n").arg(m_pty->path()).toUtf8());
        sys.close();
        auto log = std::make_shared<settings::TFileLog>(m_factory->context().AppFolder);
        log->setUserName(QStringLiteral("admin"));
        settings::setLogger(log);
        m_messages.clear();
        m_answerYes = true;
        setMessageInterceptor([this](MessageKind, const QString& text) {
            m_messages << text;
            return m_answerYes;
        });
        return true;
    }

    // Ticks exactly the given machines.
    static void tickOnly(TFMacManage& w, const QList<int>& machines)
    {
        for (devices::TMacRec* rec : w.entries())
            w.setTicked(rec->MachineNumber, machines.contains(rec->MachineNumber));
    }

    // The online test; machines 1 and 2 answer.
    static void bringOnline(TFMacManage& w)
    {
        w.checkIsOnline();
        QCOMPARE(w.entryState(1), EntryState::Online);
        QCOMPARE(w.entryState(2), EntryState::Online);
    }

    void collectWith(TFMacManage& w, bool newData, bool dateFilter, const QDate& from = {}, const QDate& to = {})
    {
        w.findChild<QRadioButton*>(newData ? "ckNewData" : "ckAllData")->setChecked(true);
        w.findChild<QCheckBox*>("ckOpenDateFilter")->setChecked(dateFilter);
        if (from.isValid()) {
            w.findChild<QDateEdit*>("dtFrom")->setDate(from);
            w.findChild<QDateEdit*>("dtEnd")->setDate(to);
        }
        w.findChild<QPushButton*>("btnDataCollect2")->click();
    }

    int punchesOnDevice(int machine)
    {
        int n = 0;
        m_emulator->withDevice(machine, [&](clock::EmulatedM6& d) { n = d.punchCount(); });
        return n;
    }

private slots:
    void cleanup()
    {
        setMessageInterceptor({});
        settings::setLogger(nullptr);
        m_factory.reset();
        if (m_pty)
            m_pty->stop();
        m_pty.reset();
        m_emulator.reset();
        m_t.reset();
    }

    void onlineTestAndCollection_data() { test::addBackendRows(); }
    void onlineTestAndCollection()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFMacManage w;
        w.show();
        QCOMPARE(int(w.entries().size()), 3);
        QCOMPARE(w.deviceList()->topLevelItem(0)->text(0), QStringLiteral("所有设备"));
        QCOMPARE(w.itemOf(w.entryOf(1))->text(0), QStringLiteral("#1号机[COM5]"));

        // Nothing ticked: the guard.
        w.collect();
        QCOMPARE(m_messages.value(0), QStringLiteral("请选择考勤机!"));
        tickOnly(w, {3});
        w.collect();
        QCOMPARE(m_messages.value(1), QStringLiteral("考勤机不在线,请先在线检测"));

        w.findChild<QPushButton*>("btnCheckIsOnline")->click();
        QCOMPARE(w.entryState(1), EntryState::Online);
        QCOMPARE(w.entryState(2), EntryState::Online);
        QCOMPARE(w.entryState(3), EntryState::Failed);
        QVERIFY(w.isTicked(1) && w.isTicked(2) && !w.isTicked(3));
        QString logText;
        QDirIterator files(
            m_factory->context().AppFolder + QStringLiteral("Log"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                logText += QString::fromUtf8(file.readAll());
        }
        QVERIFY2(logText.contains(QStringLiteral("设备类型M6,机号1打开端口5成功")), qPrintable(logText));
        QVERIFY(logText.contains(QStringLiteral("设备类型M6,机号2端口5建立连接")));

        // New data of a device never collected: today's punches.
        collectWith(w, true, false);
        QCOMPARE(w.resultLines(), QStringList({"从1号考勤机中读取1条记录", "从2号考勤机中读取0条记录"}));
        QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM ONETIM"), 1);

        // All data of an M6 device: its last 62 days; nothing stored twice.
        collectWith(w, false, false);
        QCOMPARE(w.resultLines(), QStringList({"从1号考勤机中读取6条记录", "从2号考勤机中读取1条记录"}));
        QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM ONETIM"), 7);

        // One day, with the clock set afterwards.
        m_emulator->withDevice(1, [](clock::EmulatedM6& d) { d.setNow(QDateTime(QDate(2001, 1, 1), QTime(9, 0))); });
        tickOnly(w, {1});
        collectWith(w, false, true, kDay1, kDay1);
        QCOMPARE(w.resultLines(), QStringList({"从1号考勤机中读取4条记录"}));
        QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM ONETIM"), 7);
        m_emulator->withDevice(1, [](clock::EmulatedM6& d) { QCOMPARE(d.now().date(), kToday); });

        // A range that ends before it begins is refused before any device work.
        const int before = int(m_messages.size());
        collectWith(w, false, true, kDay1, kDay2);
        QCOMPARE(m_messages.value(before), QStringLiteral("开始日期不能大于结束日期!"));
        QCOMPARE(w.resultLines(), QStringList({"从1号考勤机中读取4条记录"}));

        // Disconnect takes the first ticked online entry offline.
        w.disconnectDevice();
        QCOMPARE(w.entryState(1), EntryState::Offline);
        QVERIFY(!w.isTicked(1));
    }

    // Clear logs acts on the first ticked online device only; cancel
    // managers on every one; initialise only on "OK" in any letter case.
    void destructiveCommands_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("initialised");
        QTest::newRow("OK") << QStringLiteral("OK") << true;
        QTest::newRow("ok") << QStringLiteral("ok") << true;
        QTest::newRow("O K") << QStringLiteral("O K") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void destructiveCommands()
    {
        QFETCH(QString, typed);
        QFETCH(bool, initialised);
        QVERIFY(open(QStringLiteral("sqlite")));
        TFMacManage w;
        w.show();
        bringOnline(w);

        w.clearLogs();
        QCOMPARE(m_messages.value(0), QStringLiteral("你确定要删除考勤机上的考勤记录吗?"));
        QCOMPARE(m_messages.value(1), QStringLiteral("清除考勤记录成功"));
        QCOMPARE(punchesOnDevice(1), 0);
        QCOMPARE(punchesOnDevice(2), 1);

        w.cancelManagers();
        QCOMPARE(m_messages.value(3), QStringLiteral("取消管理员权限成功"));
        for (int m : {1, 2})
            m_emulator->withDevice(m, [](clock::EmulatedM6& d) {
                for (const auto& u : d.users())
                    QVERIFY(!u.manager);
            });

        // Machine 2 first in the list of ticked ones.
        tickOnly(w, {2});
        w.setPrompts({[&](QWidget*, QString* answer) {
                          *answer = typed;
                          return true;
                      },
            {}});
        m_messages.clear();
        w.initializeDevice();
        int users = -1;
        m_emulator->withDevice(2, [&](clock::EmulatedM6& d) { users = int(d.users().size()); });
        QCOMPARE(users == 0, initialised);
        QCOMPARE(m_messages.contains(QStringLiteral("设备初始化成功")), initialised);
    }

    void failedCommandNamesTheDevice()
    {
        QVERIFY(open(QStringLiteral("sqlite")));
        TFMacManage w;
        w.show();
        bringOnline(w);
        tickOnly(w, {1});
        m_emulator->addFault(*clock::Fault::parse(QStringLiteral("silence:machine=1")));
        w.clearLogs();
        QVERIFY2(m_messages.value(1).startsWith(QStringLiteral("1号考勤机: 清除考勤记录失败")),
            qPrintable(m_messages.join('|')));
        QCOMPARE(punchesOnDevice(1), 6);
    }

    // The online test leaves alone a USB device while another device is
    // online, and a network device whose address an online device holds.
    void onlineTestConflicts()
    {
        QVERIFY(open(QStringLiteral("sqlite")));
        m_emulator->addDevice(devices::Family::M7, 8);
        clock::TcpClock tcp(m_emulator);
        QString error;
        QVERIFY2(tcp.start(QStringLiteral("127.0.0.1"), 0, &error), qPrintable(error));
        for (int n : {8, 9})
            devicejobs::addDevice(
                m_t->db(), {n, QStringLiteral("M7"), QStringLiteral("T"), tcp.port(), QStringLiteral("127.0.0.1")});
        devicejobs::addDevice(m_t->db(), {10, QStringLiteral("M6"), QStringLiteral("USB"), 0});
        TFMacManage w;
        w.show();
        w.checkIsOnline();
        QCOMPARE(w.entryState(8), EntryState::Online);
        // Never tried: offline, not failed.
        QCOMPARE(w.entryState(9), EntryState::Offline);
        QCOMPARE(w.entryState(10), EntryState::Offline);
        QVERIFY(!w.isTicked(9) && !w.isTicked(10));
        tcp.stop();
    }

    // Reading the list again (after an add or a renumbering) keeps the link
    // of a device whose row is unchanged and frees the others.
    void reloadKeepsUnchangedLinks()
    {
        QVERIFY(open(QStringLiteral("sqlite")));
        TFMacManage w;
        w.show();
        bringOnline(w);
        devicejobs::addDevice(m_t->db(), {4, QStringLiteral("M6"), QStringLiteral("R"), 5});
        m_t->db().execute("UPDATE DEVICE SET DEVBAU='9600' WHERE DEVIID=2");
        w.loadList();
        QCOMPARE(int(w.entries().size()), 4);
        QCOMPARE(w.entryState(1), EntryState::Online);
        QVERIFY(w.isTicked(1));
        QCOMPARE(w.entryState(2), EntryState::Offline);
        QVERIFY(!w.entryOf(2)->Online);
        QCOMPARE(w.entryState(4), EntryState::Offline);
        // The kept link still collects.
        tickOnly(w, {1});
        collectWith(w, false, true, kDay2, kDay2);
        QCOMPARE(w.resultLines(), QStringList({"从1号考勤机中读取1条记录"}));
    }

    void deleteDevice()
    {
        QVERIFY(open(QStringLiteral("sqlite")));
        TFMacManage w;
        w.show();
        tickOnly(w, {3});
        m_answerYes = false;
        w.deleteDevice();
        QCOMPARE(m_messages.value(0), QStringLiteral("你确定要删除考勤机吗?"));
        QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM DEVICE"), 3);

        m_answerYes = true;
        w.deleteDevice();
        QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM DEVICE WHERE DEVIID=3"), 0);
        QVERIFY(!w.entryOf(3));
        QCOMPARE(w.deviceList()->topLevelItem(0)->childCount(), 2);

        // A row that went away behind the window's back: the entry stays and
        // the operator reads why.
        m_t->db().execute("DELETE FROM DEVICE WHERE DEVIID=2");
        tickOnly(w, {2});
        m_messages.clear();
        w.deleteDevice();
        QVERIFY(w.entryOf(2));
        QVERIFY2(m_messages.value(1).startsWith(QStringLiteral("2号考勤机不能删除")), qPrintable(m_messages.join('|')));
    }

    // Without the characters of group 12 the commands are disabled, and
    // refused when called anyway.
    void rightsOfGroup12()
    {
        QVERIFY(open(QStringLiteral("sqlite"), rightsWithGroup12(QStringLiteral("1000000000"))));
        {
            TFMacManage w;
            w.show();
            for (const char* name :
                {"btnAddMac", "btnCancelManagerPrevilege", "btnClearAttnData", "btnMacInitialization"})
                QVERIFY2(!w.findChild<QPushButton*>(name)->isEnabled(), name);
            for (const char* name : {"actModifyMacParam", "actDeleteMac"})
                QVERIFY2(!w.findChild<QAction*>(name)->isEnabled(), name);
            // What needs no write right stays usable.
            for (const char* name : {"btnCheckIsOnline", "btnDataCollect2"})
                QVERIFY2(w.findChild<QPushButton*>(name)->isEnabled(), name);
            QVERIFY(w.findChild<QCheckBox*>("ckSynTime")->isEnabled());
            QVERIFY(w.findChild<QRadioButton*>("ckAllData")->isEnabled());

            bringOnline(w);
            w.clearLogs();
            w.cancelManagers();
            w.initializeDevice();
            w.deleteDevice();
            QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
            QCOMPARE(punchesOnDevice(1), 6);
            QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM DEVICE"), 3);
        }

        // The delete right alone: the destructive commands come back.
        cleanup();
        QVERIFY(open(QStringLiteral("sqlite"), rightsWithGroup12(QStringLiteral("1001000000"))));
        TFMacManage w2;
        QVERIFY(w2.findChild<QPushButton*>("btnClearAttnData")->isEnabled());
        QVERIFY(!w2.findChild<QPushButton*>("btnAddMac")->isEnabled());
        QVERIFY(!w2.findChild<QAction*>("actModifyMacParam")->isEnabled());
    }

    // Cancel while an M6 device is read day by day: the reading stops after
    // the command under way, nothing of it is stored, the lines say so.
    void cancelDuringLongCollection()
    {
        QVERIFY(open(QStringLiteral("sqlite"), access::allRights(), 20));
        TFMacManage w;
        w.show();
        bringOnline(w);
        m_emulator->withDevice(1, [](clock::EmulatedM6& d) { d.addPunch(1, kToday.addDays(-62), QTime(7, 0)); });
        m_emulator->addFault(*clock::Fault::parse(QStringLiteral("slow:machine=1,delay=25")));
        tickOnly(w, {1, 2});
        QTimer::singleShot(1500, [] {
            if (TProgressForm* f = TProgressForm::running())
                f->cancelButton()->click();
        });
        collectWith(w, false, false);
        const QStringList lines = w.resultLines();
        QCOMPARE(lines.value(0), QStringLiteral("从1号考勤机中读取0条记录"));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("1号考勤机: 采集未完成")), qPrintable(lines.join('|')));
        QCOMPARE(lines.value(2), QStringLiteral("采集已取消"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM ONETIM"), 0);
        // 20 users over 63 days would have been 1260 reads.
        int reads = 0;
        m_emulator->withDevice(1, [&](clock::EmulatedM6& d) { reads = d.commandCounts().value(8); });
        QVERIFY2(reads > 0 && reads < 1260, qPrintable(QString::number(reads)));
        QCOMPARE(w.entryState(1), EntryState::Online);
    }

    // The USB-stick file of an M7 device without any device, a text file of
    // punch records, and an M7 entry's file with the chosen days applied.
    void fileImports()
    {
        QVERIFY(open(QStringLiteral("sqlite")));
        devicejobs::addDevice(m_t->db(), {7, QStringLiteral("M7"), QStringLiteral("R"), 6});
        const QString folder = test::testFolder();
        const QString usb = folder + QStringLiteral("/GLog.txt");
        {
            QFile f(usb);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QString d1 = kDay1.toString(QStringLiteral("yyyy-MM-dd"));
            const QString d2 = kDay2.toString(QStringLiteral("yyyy-MM-dd"));
            f.write(QStringLiteral("No\tMchn\tEnNo\tName\tMode\tDateTime\n"
                                   "1\t7\t1\tA\t0\t%1  08:01\n"
                                   "2\t7\t2\tB\t0\t%1  08:02\n"
                                   "3\t7\tx\tC\t0\t%1  08:03\n"
                                   "4\t7\t3\tD\t0\t%2  08:04\n")
                        .arg(d1, d2)
                        .toUtf8());
        }
        const QString txt = folder + QStringLiteral("/punches.txt");
        {
            QFile f(txt);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QString d = kDay2.toString(QStringLiteral("yyyyMMdd"));
            // Two punch records of machine 5 and a line that is none.
            f.write((
                "005" + d + "090000" + "0" + "00000001\n" + "005" + d + "091500" + "0" + "00000002\n" + "not a punch\n")
                        .toUtf8());
        }
        TFMacManage w;
        w.show();
        QStringList asked;
        QString next;
        w.setPrompts({{}, [&](QWidget*, const QString& title, const QString&) {
                          asked << title;
                          return next;
                      }});

        next = QString();
        w.importUsbFile();
        QVERIFY(w.resultLines().isEmpty());

        next = usb;
        w.findChild<QPushButton*>("BitBtn6")->click();
        QCOMPARE(w.resultLines().value(0), QStringLiteral("U盘导入3条记录"));
        QCOMPARE(w.resultLines().value(1), QStringLiteral("文件4行: 读取3条, 保存3条, 拒绝1条, 日期范围外0条"));
        QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM ONETIM"), 3);

        next = txt;
        w.importTextFile();
        QCOMPARE(w.resultLines().value(0), QStringLiteral("文本导入3条记录"));
        QCOMPARE(w.resultLines().value(1), QStringLiteral("保存2条, 已有0条, 拒绝1条"));
        QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM ONETIM"), 5);

        // The M7 entry (offline: a file needs no device) with the days of kDay2 only.
        w.loadList();
        tickOnly(w, {7});
        m_t->db().execute("DELETE FROM ONETIM");
        next = usb;
        asked.clear();
        w.findChild<QRadioButton*>("ckAllData")->setChecked(true);
        w.findChild<QCheckBox*>("ckOpenDateFilter")->setChecked(true);
        w.findChild<QDateEdit*>("dtFrom")->setDate(kDay2);
        w.findChild<QDateEdit*>("dtEnd")->setDate(kDay2);
        w.findChild<QPushButton*>("btnImportAttnDataFromU")->click();
        QCOMPARE(asked, QStringList({"7号考勤机的导入文件"}));
        QCOMPARE(w.resultLines().value(0), QStringLiteral("从7号考勤机中读取1条记录"));
        QCOMPARE(w.resultLines().value(1), QStringLiteral("文件4行: 读取1条, 保存1条, 拒绝1条, 日期范围外2条"));
        QCOMPARE(count(m_t->db(), "SELECT COUNT(*) FROM ONETIM"), 1);
    }
};

QTEST_MAIN(TestDeviceManager)
#include "test_devicemanager.moc"
