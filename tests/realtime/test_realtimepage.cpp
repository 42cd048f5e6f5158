// The real-time page driven offscreen on a real SQLite database: its buttons,
// the punches it lists as an emulated device pushes them, the rebuild when it
// stops, and what it says when horalog-collector already listens on its port.

#include "realtimefixture.h"

#include "ui/base/messages.h"
#include "ui/devices/realtimepage.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTreeWidget>

using namespace horalog;
using namespace horalog::realtime::test;
using devices::Family;

namespace {

// Fixture for both page tests; on top of the real-time fixture it collects every message text the
// page reports, so tests can check those texts directly.
class RealtimePageTest : public RealtimeTest {
protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        // Without a database the base fixture has skipped the test, so no hook is installed.
        if (!db)
            return;
        // Each message text is appended in order, whatever its kind, and the lambda returns true
        // for every one.
        ui::setMessageInterceptor([this](ui::MessageKind, const QString& text) {
            messages << text;
            return true;
        });
    }
    void TearDown() override
    {
        // The hook is cleared with an empty function before the base teardown, so later code
        // cannot append to this fixture's list after it is gone.
        ui::setMessageInterceptor({});
        RealtimeTest::TearDown();
    }
    QStringList messages;
};

} // namespace

TEST_P(RealtimePageTest, StartsListsStopsAndRebuilds)
{
    addEmployee("E0001", "00004567", "张三");
    registerDevice(7, "127.0.0.1");
    ui::TRealCollectPage page(
        nullptr, [this] { return reopen(); }, home);
    // Before any click the page shows its defaults: port 7005, a filled address box, and only the
    // open button usable.
    EXPECT_EQ(page.portEdit()->value(), 7005);
    EXPECT_FALSE(page.addressEdit()->text().isEmpty());
    EXPECT_FALSE(page.stopButton()->isEnabled());
    EXPECT_FALSE(page.serverInfoButton()->isEnabled()) << "no devices to tell without the device manager";

    // A port found free at run time is used instead of the default.
    const int port = freePort();
    page.portEdit()->setValue(port);
    page.openButton()->click();
    // If opening fails, the collected messages are printed so the cause shows in the output.
    ASSERT_TRUE(page.server()->isListening()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(page.openButton()->isEnabled());
    EXPECT_TRUE(page.stopButton()->isEnabled());
    EXPECT_TRUE(page.rebuilder()->isActive());
    // Opening also starts the periodic day rebuild; 180000 ms is three minutes.
    EXPECT_EQ(page.rebuilder()->interval(), 180000);

    // The device is added only once the server listens on the port.
    addPushingDevice(7, port);
    emulator->withDevice(Family::M9, 7, [](clock::EmulatedDevice& d) {
        // The first punch carries two extra values, and one of them shows as 1 in the sixth
        // column; enrol number 123 belongs to no employee.
        d.pushPunch(4567, QDateTime(QDate(2026, 3, 5), QTime(8, 1, 2)), 1, 1);
        d.pushPunch(123, QDateTime(QDate(2026, 3, 5), QTime(8, 3)));
    });
    // Punches arrive over TCP, so the list is polled until both rows exist; the first row is the
    // first punch pushed.
    ASSERT_TRUE(waitFor([&] { return page.list()->topLevelItemCount() == 2; }));
    const QTreeWidgetItem* first = page.list()->topLevelItem(0);
    // The columns are machine, the enrol number as pushed (4567 without the zero padding of the
    // stored card number), name, time with seconds, sender address and the extra value.
    EXPECT_EQ(first->text(0), QStringLiteral("7"));
    EXPECT_EQ(first->text(1), QStringLiteral("4567"));
    EXPECT_EQ(first->text(2), QStringLiteral("张三"));
    EXPECT_EQ(first->text(3), QStringLiteral("2026-03-05 08:01:02"));
    EXPECT_EQ(first->text(4), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(first->text(5), QStringLiteral("1"));
    // An enrol number without an employee leaves the name column empty.
    EXPECT_TRUE(page.list()->topLevelItem(1)->text(2).isEmpty());

    // Stopping closes the port and triggers a rebuild; after waitIdle the 08:01 punch is in MULTIM
    // and REALDAY is empty.
    page.stopButton()->click();
    EXPECT_FALSE(page.server()->isListening());
    EXPECT_TRUE(page.openButton()->isEnabled());
    page.rebuilder()->waitIdle();
    EXPECT_EQ(count("MULTIM", "MULEMP='E0001' AND MULT01='08:01'"), 1);
    EXPECT_EQ(count("REALDAY"), 0);
    // No message means that neither opening nor stopping reported an error.
    EXPECT_TRUE(messages.isEmpty());

    // Telling the devices: the device manager's handler gets the address
    // and port.
    QString toldAddress;
    int toldPort = 0;
    bool devicesTookIt = true;
    // The lambda replaces the device manager's handler and captures by reference, so changing
    // devicesTookIt changes what the next click gets back.
    page.setServerInfoSetter([&](const QString& a, int p) {
        toldAddress = a;
        toldPort = p;
        return devicesTookIt;
    });
    // The handler receives the text of the address box and the value of the port box.
    page.addressEdit()->setText(QStringLiteral("192.168.1.20"));
    page.serverInfoButton()->click();
    EXPECT_EQ(toldAddress, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(toldPort, port);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("设置成功!"));
    // A device that refused (the manager says which): no success.
    messages.clear();
    // When the handler returns false, the page adds no success message.
    devicesTookIt = false;
    page.serverInfoButton()->click();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(RealtimePageTest, SaysWhenTheCollectorListensAndWhenThePortIsTaken)
{
    if (isPg())
        GTEST_SKIP() << "the collector of this test opens the home folder's SQLite file";
    const int port = freePort();
    // A real collector process is started on a free port; the first line it prints is the port it
    // listens on.
    QProcess collector;
    collector.start(QStringLiteral(HORALOG_COLLECTOR_EXE),
        {QStringLiteral("--home"), home, QStringLiteral("--port"), QString::number(port)});
    // The wait ends when a line is ready or the process has exited, so a collector that fails at
    // start cannot hang the test; its stderr is printed then.
    ASSERT_TRUE(waitFor([&] { return collector.canReadLine() || collector.state() == QProcess::NotRunning; }));
    ASSERT_EQ(collector.readLine().trimmed().toInt(), port) << collector.readAllStandardError().toStdString();

    ui::TRealCollectPage page(
        nullptr, [this] { return reopen(); }, home);
    page.portEdit()->setValue(port);
    // Setting the port is enough for the page to notice the collector and show the label naming
    // that port.
    EXPECT_FALSE(page.collectorLabel()->isHidden());
    EXPECT_TRUE(page.collectorLabel()->text().contains(QString::number(port)));
    page.openButton()->click();
    // While the collector holds the port, opening is refused with one message that names the port.
    EXPECT_FALSE(page.server()->isListening());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("实时采集服务已在端口%1接收数据").arg(port));

    collector.terminate();
    // The process gets up to 30 s to end; refreshCollectorState then checks the port again and
    // hides the label.
    ASSERT_TRUE(collector.waitForFinished(30000));
    page.refreshCollectorState();
    EXPECT_TRUE(page.collectorLabel()->isHidden());

    // Another program on the port: opening fails with the page's message.
    QTcpServer other;
    // A plain listener on every interface holds the port, so the page reports the generic open
    // failure and not the collector message.
    ASSERT_TRUE(other.listen(QHostAddress::Any, quint16(port)));
    page.openButton()->click();
    EXPECT_FALSE(page.server()->isListening());
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], QStringLiteral("打开端口%1失败!").arg(port));
    // After a failed open the open button stays usable for another attempt.
    EXPECT_TRUE(page.openButton()->isEnabled());
}

HORALOG_DB_TEST_SUITE(RealtimePageTest);
