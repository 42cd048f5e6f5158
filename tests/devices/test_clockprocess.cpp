// horalog-clock as a child process: the path it prints is a working line,
// punches loaded from a file come back through a collection.

#include "devices/commandchannel.h"
#include "devices/familychannel.h"
#include "devices/link.h"
#include "devices/logline.h"
#include "devices/m6/tmacoperfp.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace horalog::devices;

namespace {

// Fixture that runs the horalog-clock executable, whose path is fixed at build time through
// HORALOG_CLOCK_EXE, as a child process and stops it after each test.
class ClockProcess : public ::testing::Test {
protected:
    QProcess clock;
    // Files for the child go to HORALOG_TEST_DIR when it is set, otherwise to the system temporary
    // directory.
    QString dir = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath());

    QString start(const QStringList& args)
    {
        QDir().mkpath(dir);
        clock.setProgram(QStringLiteral(HORALOG_CLOCK_EXE));
        clock.setArguments(args);
        clock.start();
        // The child prints its pseudo-terminal path as its first line of standard output; an empty
        // string comes back if it does not start or prints nothing within five seconds each.
        if (!clock.waitForStarted(5000) || !clock.waitForReadyRead(5000))
            return {};
        // Only the first line is read, so later lines such as the TCP address stay buffered for
        // the test.
        return QString::fromLocal8Bit(clock.readLine()).trimmed();
    }

    void TearDown() override
    {
        if (clock.state() != QProcess::NotRunning) {
            // terminate() asks the child to exit, and up to five seconds are allowed for it.
            clock.terminate();
            clock.waitForFinished(5000);
        }
    }
};

} // namespace

TEST_F(ClockProcess, PunchesFromAFileAreCollectedFromTheChild)
{
    const QString file = dir + QStringLiteral("/punches.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Three punch records and one line that is not a record, which the child must skip and
        // count on standard error.
        f.write("00420260310080100000000456\n"
                "00420260310171500000000456\n"
                "not a punch record\n"
                "00420260311080000000000777\n");
    }
    const QString path = start({QStringLiteral("--machines"), QStringLiteral("4"), QStringLiteral("--users"),
        QStringLiteral("0"), QStringLiteral("--logs"), file});
    ASSERT_TRUE(path.startsWith(QLatin1String("/dev/"))) << path.toStdString();
    EXPECT_TRUE(clock.readAllStandardError().contains("3 punches loaded, 1 lines skipped"));

    // Serial port 9 is mapped to the child's pseudo-terminal so TMacInfo can reach it by number.
    PortNames::setSerialPortPath(9, path);
    TMacInfo info;
    info.MachineNumber = 4;
    info.Model = QStringLiteral("M6");
    info.ConnectionKind = kSerialLine;
    info.Port = 9;
    info.BaudRate = 115200;
    MemoryPunchSink sink;
    // Only the punch sink is supplied; the operation log, finger store and directory stay null.
    m6::TMacOperFP op(info, {nullptr, &sink, nullptr, nullptr, nullptr});
    ASSERT_TRUE(op.Connect());
    const int n
        = op.ReadLogsInRange(QDateTime(QDate(2026, 3, 10), QTime(0, 0)), QDateTime(QDate(2026, 3, 11), QTime(23, 59)));
    EXPECT_EQ(n, 4);
    // The sink holds the three records exactly as they appear in the file, in file order, without
    // the skipped line.
    EXPECT_EQ(sink.stored,
        (QStringList{QStringLiteral("00420260310080100000000456"), QStringLiteral("00420260310171500000000456"),
            QStringLiteral("00420260311080000000000777")}));
}

TEST_F(ClockProcess, TheChildServesTcpBesideThePseudoTerminal)
{
    // Machines 3 and 8 with four users each; --tcp 0 makes the child pick a free port and print
    // its address as a second line.
    const QString path = start({QStringLiteral("--machines"), QStringLiteral("3,8"), QStringLiteral("--users"),
        QStringLiteral("4"), QStringLiteral("--tcp"), QStringLiteral("0")});
    ASSERT_TRUE(path.startsWith(QLatin1String("/dev/")));
    // The address line may already be buffered together with the path; the test waits only if it
    // is not.
    if (!clock.canReadLine())
        clock.waitForReadyRead(5000);
    const QString address = QString::fromLocal8Bit(clock.readLine()).trimmed();
    ASSERT_TRUE(address.startsWith(QLatin1String("127.0.0.1:"))) << address.toStdString();
    QString error;
    // The port is the part after the colon of the printed address.
    auto link = LinkManager::instance().tcp(
        QStringLiteral("127.0.0.1"), address.section(QLatin1Char(':'), 1).toInt(), &error);
    ASSERT_TRUE(link) << error.toStdString();
    // A bare command channel, without the family layer or a password, is enough to reach machine 8
    // here.
    CommandChannel channel(link);
    Frame status;
    status.machine = 8;
    status.command = 1;
    const Exchange ex = channel.transact(status);
    ASSERT_TRUE(ex.ok()) << ex.error.toStdString();
    // The reply to status command 1 must show the same user count as --users.
    EXPECT_TRUE(QString::fromUtf8(ex.reply.text).contains(QStringLiteral("实际注册总人数=4")));
}

TEST_F(ClockProcess, NetworkDevicesOfAFamilyAskForTheirPassword)
{
    // "2,M9:2" gives an M6 and an M9 both numbered 2; --password sets the password the network
    // devices ask for.
    const QString path
        = start({QStringLiteral("--machines"), QStringLiteral("2,M9:2"), QStringLiteral("--users"), QStringLiteral("3"),
            QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--password"), QStringLiteral("77")});
    ASSERT_TRUE(path.startsWith(QLatin1String("/dev/")));
    if (!clock.canReadLine())
        clock.waitForReadyRead(5000);
    const int port = QString::fromLocal8Bit(clock.readLine()).trimmed().section(QLatin1Char(':'), 1).toInt();
    ASSERT_GT(port, 0);
    {
        FamilyChannel wrong(Family::M9);
        // A password one off from the child's must not open the link; the scope ends this channel
        // before the real one opens.
        EXPECT_FALSE(wrong.openNetwork(QStringLiteral("127.0.0.1"), port, 2, 78));
    }
    FamilyChannel m9(Family::M9);
    ASSERT_TRUE(m9.openNetwork(QStringLiteral("127.0.0.1"), port, 2, 77)) << m9.lastError().toStdString();
    const Exchange select = m9.command(2, core::kSelectLogs, QByteArrayLiteral("新记录=0"));
    ASSERT_TRUE(select.ok()) << select.error.toStdString();
    // No logs were loaded, so the select reports zero records.
    EXPECT_EQ(select.reply.text, QByteArrayLiteral("记录数=0"));
    // The M6 with the same number is another device, on the serial line.
    PortNames::setSerialPortPath(10, path);
    FamilyChannel m6(Family::M6);
    ASSERT_TRUE(m6.openSerial(10, 38400));
    // The M6 on the serial line answers without any password.
    EXPECT_TRUE(QString::fromUtf8(m6.command(2, 1).reply.text).contains(QStringLiteral("实际注册总人数=3")));
}

TEST_F(ClockProcess, BadArgumentsAreRefused)
{
    // Each list holds one value the child must refuse: an unknown fault, non-numeric machines,
    // family M5, a non-numeric password and an unreadable log file.
    for (const QStringList& args : {QStringList{QStringLiteral("--fault"), QStringLiteral("thunder")},
             QStringList{QStringLiteral("--machines"), QStringLiteral("x")},
             QStringList{QStringLiteral("--machines"), QStringLiteral("M5:3")},
             QStringList{QStringLiteral("--password"), QStringLiteral("secret")},
             QStringList{QStringLiteral("--logs"), QStringLiteral("/nonexistent/file")}}) {
        clock.setProgram(QStringLiteral(HORALOG_CLOCK_EXE));
        clock.setArguments(args);
        clock.start();
        // The child must exit by itself, with exit code 2, for every list.
        ASSERT_TRUE(clock.waitForFinished(5000));
        EXPECT_EQ(clock.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}
