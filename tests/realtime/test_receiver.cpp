// The real-time server against emulated M9 devices that push over loopback
// TCP, on a real SQLite file and on PostgreSQL: what is stored and
// acknowledged, what is refused and logged, and the rebuild of the days
// received.

#include "realtimefixture.h"

#include "realtime/dayrebuilder.h"
#include "realtime/thmrealsvr.h"

#include <QSignalSpy>
#include <QTcpSocket>

using namespace horalog;
using namespace horalog::realtime;
using namespace horalog::realtime::test;
using devices::Family;

namespace {

// The day on which most of the pushes fall.
const QDate kDay(2026, 3, 5);

// Fixture that runs a THMRealSvr on the fixture database; each test opens it on a fresh free port
// and records the punches it reports and the refusals it signals.
class ReceiverTest : public RealtimeTest {
protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        if (!db)
            return;
        // The server is given a factory that reopens the database, not the fixture's own
        // connection.
        server = std::make_unique<THMRealSvr>([this] { return reopen(); });
        connect();
    }
    void TearDown() override
    {
        // The server is destroyed first, so its sockets close before the base fixture tears down
        // the database.
        server.reset();
        RealtimeTest::TearDown();
    }
    void connect()
    {
        // Each refusal is stored as address, a space, then the reason, so tests can filter by the
        // machine text inside the reason.
        QObject::connect(server.get(), &THMRealSvr::punchReceived, [this](const ReceivedPunch& p) { received << p; });
        QObject::connect(server.get(), &THMRealSvr::refused,
            [this](const QString& address, const QString& why) { refusals << address + QLatin1Char(' ') + why; });
    }
    int open()
    {
        // A fresh free port is taken on every open and kept in port, which the devices and close
        // then use.
        port = freePort();
        // Returns whatever the server's open returns; the tests expect 1 when it listens and 0
        // when the port is taken.
        return server->open(port);
    }
    void push(int machine, std::uint32_t enroll, const QDateTime& time)
    {
        emulator->withDevice(Family::M9, machine, [&](clock::EmulatedDevice& d) { d.pushPunch(enroll, time); });
    }
    int pending(int machine)
    {
        // Stays -1 unless the lambda runs for this M9 machine.
        int n = -1;
        emulator->withDevice(Family::M9, machine, [&](clock::EmulatedDevice& d) { n = d.pendingEvents(); });
        return n;
    }
    int acknowledged(int machine)
    {
        int n = -1;
        emulator->withDevice(
            Family::M9, machine, [&](clock::EmulatedDevice& d) { n = int(d.acknowledgedPunches().size()); });
        return n;
    }
    // Gives the first punch text of the employee's MULTIM row for the day, plus the second one
    // after a space when it is not empty, or "-" when there is no row.
    std::string multim(const std::string& employee, const QDate& day)
    {
        auto st = db->query("SELECT MULT01, MULT02 FROM MULTIM WHERE MULEMP=? AND MULDAT=?",
            {data::text(employee), data::Date::fromYmd(day.year(), unsigned(day.month()), unsigned(day.day()))});
        if (!st->next())
            return "-";
        return st->text(0) + (st->textView(1).empty() ? "" : " " + st->text(1));
    }

    std::unique_ptr<THMRealSvr> server;
    int port = 0;
    QList<ReceivedPunch> received;
    QStringList refusals;
};

} // namespace

TEST_P(ReceiverTest, StoresPushedPunchesAndAcknowledgesThemAfterTheCommit)
{
    addEmployee("E0001", "00004567", "张三");
    registerDevice(7, "127.0.0.1");
    // If the port cannot be opened, the server's error string is printed.
    ASSERT_EQ(open(), 1) << server->errorString().toStdString();
    addPushingDevice(7, port);

    push(7, 4567, QDateTime(kDay, QTime(8, 1, 30)));
    push(7, 999, QDateTime(kDay, QTime(8, 2))); // nobody's enrol number
    push(7, 0, QDateTime(kDay, QTime(8, 3))); // enrol number 0
    push(7, 4567, QDateTime(kDay, QTime(8, 1, 45))); // the same minute again: the same punch
    // Waits until the device has nothing pending; four acknowledgements mean that the dropped
    // punch and the repeated one were acknowledged too.
    ASSERT_TRUE(waitFor([&] { return pending(7) == 0; })) << "every event acknowledged";
    EXPECT_EQ(acknowledged(7), 4);

    // Two rows remain because the repeat within minute 08:01 merges and enrol number 0 is dropped;
    // the stored time keeps only hours and minutes, and device punches get status 0.
    EXPECT_EQ(punchRows(), 2);
    EXPECT_EQ(punchRows("ONEEMP='E0001' AND ONETIM='08:01' AND ONEDEV=7 AND ONESTA='0'"), 1);
    // Stored under the enrol number, shown without a name.
    EXPECT_EQ(punchRows("ONEEMP='00000999' AND ONETIM='08:02'"), 1);
    ASSERT_EQ(received.size(), 3) << "enrol number 0 is neither stored nor shown";
    EXPECT_EQ(received[0].employee, QStringLiteral("E0001"));
    EXPECT_EQ(received[0].name, QStringLiteral("张三"));
    EXPECT_TRUE(received[0].isNew);
    // The unknown enrol number 999 is padded to eight digits and becomes the employee key.
    EXPECT_EQ(received[1].employee, QStringLiteral("00000999"));
    EXPECT_TRUE(received[1].name.isEmpty());
    EXPECT_FALSE(received[2].isNew) << "the repeated punch is not stored twice";
    EXPECT_EQ(received[0].address, QStringLiteral("127.0.0.1"));
    // The ignored counter counts only the enrol number 0, not the repeat.
    EXPECT_EQ(server->counters().ignored, 1);

    // Both days wait for their rebuild.
    EXPECT_EQ(count("REALDAY"), 2);
    // Closing the one open port returns 1.
    EXPECT_EQ(server->close(port), 1);
    EXPECT_FALSE(server->isListening());
}

TEST_P(ReceiverTest, RefusesAndLogsStrangersWhileRegisteredDevicesAreServed)
{
    // Only machine 7 matches on address, password and model; machines 8, 11 and 12 each differ in
    // one of these, and machine 10 is not registered.
    registerDevice(7, "127.0.0.1");
    registerDevice(8, "127.0.0.2"); // registered at another address
    registerDevice(11, "127.0.0.1", 1111); // registered with another password
    registerDevice(12, "127.0.0.1", kPassword, "M6"); // registered as another model
    ASSERT_EQ(open(), 1);
    addPushingDevice(7, port);
    addPushingDevice(8, port);
    addPushingDevice(10, port); // not registered
    addPushingDevice(11, port);
    addPushingDevice(12, port);
    // Each machine pushes enrol number 1 at a minute equal to its own number, so every punch is
    // distinct.
    for (int m : {7, 8, 10, 11, 12})
        push(m, 1, QDateTime(kDay, QTime(9, m)));

    // Somebody sends garbage meanwhile.
    QTcpSocket garbage;
    garbage.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(garbage.waitForConnected(5000));
    // Bytes that are not the device protocol; the server refuses them and closes the connection.
    garbage.write("GET / HTTP/1.0\r\n\r\n");
    garbage.flush();

    ASSERT_TRUE(waitFor([&] { return pending(7) == 0; }));
    // The wait ends only when every refused machine and the invalid-data refusal have been
    // signalled, each found by text within the reason.
    ASSERT_TRUE(waitFor([&] {
        return refusals.filter(QStringLiteral("8号")).size() && refusals.filter(QStringLiteral("10号")).size()
            && refusals.filter(QStringLiteral("11号")).size() && refusals.filter(QStringLiteral("12号")).size()
            && refusals.filter(QStringLiteral("无效数据")).size();
    })) << refusals.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitFor([&] { return garbage.state() == QAbstractSocket::UnconnectedState; }));

    // Only the registered device's punch is stored, and it is still served.
    push(7, 2, QDateTime(kDay, QTime(10, 0)));
    ASSERT_TRUE(waitFor([&] { return pending(7) == 0; }));
    EXPECT_EQ(punchRows(), 2);
    EXPECT_EQ(punchRows("ONEDEV=7"), 2);
    // Refused devices get no acknowledgement, so each still has its one punch pending.
    for (int m : {8, 10, 11, 12})
        EXPECT_EQ(pending(m), 1) << "machine " << m << " keeps its punch";

    // The operation log in the home folder records each refusal with its reason and the sender
    // address.
    const QString log = operationLog(home);
    for (const char* part : {"127.0.0.1", "8号考勤机登记的地址是 127.0.0.2", "10号考勤机未登记",
             "11号考勤机通讯密码错误", "12号考勤机登记的型号是 M6", "无效数据"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(part))) << part;
    EXPECT_TRUE(log.contains(QStringLiteral("拒绝来自 127.0.0.1")));
}

TEST_P(ReceiverTest, ADeviceRegisteredByHostNameIsServed)
{
    registerDevice(9, "clock9.site.example");
    // The injected resolver takes the place of host name lookup and maps only this one name to
    // loopback.
    server->setResolver([](const QString& name) {
        return name == QLatin1String("clock9.site.example") ? QList<QHostAddress>{QHostAddress::LocalHost}
                                                            : QList<QHostAddress>{};
    });
    ASSERT_EQ(open(), 1);
    addPushingDevice(9, port);
    push(9, 3, QDateTime(kDay, QTime(7, 59)));
    ASSERT_TRUE(waitFor([&] { return pending(9) == 0; }));
    // The punch is stored, so the address resolved from the registered name was accepted as the
    // sender.
    EXPECT_EQ(punchRows("ONEDEV=9"), 1);
}

TEST_P(ReceiverTest, AFailedStoreKeepsThePunchesAndTriesAgain)
{
    registerDevice(7, "127.0.0.1");
    ASSERT_EQ(open(), 1);
    // The spy counts storeFailed signals while the punch table is renamed away.
    QSignalSpy failures(server.get(), &THMRealSvr::storeFailed);
    // The punch table is away for a while.
    db->exec("ALTER TABLE ONETIM RENAME TO ONETIM_AWAY");
    addPushingDevice(7, port);
    push(7, 1, QDateTime(kDay, QTime(8, 0)));
    push(7, 2, QDateTime(kDay, QTime(8, 1)));
    // Two or more failures show that the server keeps retrying; waitingPunches reports at least
    // one punch not yet stored.
    ASSERT_TRUE(waitFor([&] { return failures.count() >= 2; }));
    EXPECT_EQ(pending(7), 2) << "nothing acknowledged that is not stored";
    EXPECT_GE(server->waitingPunches(), 1);
    // Once the table is back under its name, a later retry stores both punches and the device
    // receives its acknowledgements.
    db->exec("ALTER TABLE ONETIM_AWAY RENAME TO ONETIM");

    ASSERT_TRUE(waitFor([&] { return pending(7) == 0; }));
    EXPECT_EQ(punchRows("ONEDEV=7"), 2);
    EXPECT_EQ(server->waitingPunches(), 0);
    const QString log = operationLog(home);
    // The log has one entry for the failure and one for the recovery.
    EXPECT_TRUE(log.contains(QStringLiteral("保存失败"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("恢复正常")));
}

TEST_P(ReceiverTest, RebuildsTheReceivedDaysFromEachEmployeesEarliestToLatestDay)
{
    // A key longer than the eight characters of an enrol number.
    addEmployee("EMPLOYEE-LONG-0001", "00000001", "李四");
    addEmployee("E0002", "00000002", "王五");
    registerDevice(7, "127.0.0.1");
    // A punch stored earlier without its day consolidated, between the
    // days that arrive.
    db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES ('EMPLOYEE-LONG-0001',?,'12:00','1',0)",
        {data::Date::fromYmd(2026, 3, 3)});
    ASSERT_EQ(open(), 1);
    addPushingDevice(7, port);
    // Not in date order.
    push(7, 1, QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    push(7, 1, QDateTime(QDate(2026, 3, 2), QTime(8, 5)));
    push(7, 2, QDateTime(QDate(2026, 3, 4), QTime(17, 30)));
    push(7, 1, QDateTime(QDate(2026, 3, 5), QTime(17, 0)));
    ASSERT_TRUE(waitFor([&] { return pending(7) == 0; }));

    // A separate rebuilder on its own reopened connection; rebuildNow starts a run, waitIdle
    // blocks until it ends, and the spy then holds one rebuilt signal.
    DayRebuilder rebuilder([this] { return reopen(); });
    QSignalSpy done(&rebuilder, &DayRebuilder::rebuilt);
    rebuilder.rebuildNow();
    rebuilder.waitIdle();
    ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
    EXPECT_EQ(done.at(0).at(0).toInt(), 2);
    EXPECT_EQ(done.at(0).at(1).toInt(), 3);

    // The first employee's received days 2 and 5 span days 2 to 5, so day 3 gets its earlier
    // punch; the second employee has day 4 only.
    EXPECT_EQ(multim("EMPLOYEE-LONG-0001", QDate(2026, 3, 2)), "08:05");
    EXPECT_EQ(multim("EMPLOYEE-LONG-0001", QDate(2026, 3, 3)), "12:00") << "a day between is rebuilt too";
    EXPECT_EQ(multim("EMPLOYEE-LONG-0001", QDate(2026, 3, 5)), "08:00 17:00");
    EXPECT_EQ(multim("E0002", QDate(2026, 3, 4)), "17:30");
    // The rebuild consumes every REALDAY row.
    EXPECT_EQ(count("REALDAY"), 0);

    // An employee added after the punch: the next punch of that enrol
    // number is stored under the employee.
    addEmployee("E0003", "00000003", "赵六");
    // Enrol number 3 is looked up when its punch arrives, so an employee added while the server
    // runs is found.
    push(7, 3, QDateTime(QDate(2026, 3, 6), QTime(9, 0)));
    ASSERT_TRUE(waitFor([&] { return pending(7) == 0; }));
    EXPECT_EQ(punchRows("ONEEMP='E0003'"), 1);
    // The same rebuilder can run again, and this run brings in the newly received day.
    rebuilder.rebuildNow();
    rebuilder.waitIdle();
    EXPECT_EQ(multim("E0003", QDate(2026, 3, 6)), "09:00");
}

TEST_P(ReceiverTest, OnlyOneReceiverListensOnAPort)
{
    ASSERT_EQ(open(), 1);
    // A second server on the same database that tries the port the first one holds.
    THMRealSvr second([this] { return reopen(); });
    // It gets 0 and reports portInUse while the first listens; after the first closes, it can open
    // and close the port.
    EXPECT_EQ(second.open(port), 0);
    EXPECT_TRUE(second.portInUse());
    EXPECT_EQ(server->close(port), 1);
    EXPECT_EQ(second.open(port), 1);
    EXPECT_EQ(second.close(port), 1);
}

HORALOG_DB_TEST_SUITE(ReceiverTest);
