// The operations every protocol family shares (TMacOperProtocol), driven
// through a family of core commands only against the clock emulator: logs
// read in batches, new logs marked as collected once stored, line failures,
// the network link with its password, and logs imported from a given file.

#include "clockemulator.h"
#include "coreoper.h"

#include "devices/logline.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace horalog::devices;
using horalog::clock::ClockEmulator;
using horalog::clock::EmulatedDevice;
using horalog::clock::Fault;
using horalog::clock::PtyClock;
using horalog::clock::TcpClock;

namespace {

// Each test starts from a fresh emulator holding one M9 clock as machine 1. The clock is reached
// through a pseudo-terminal that PortNames maps to port 23. The helpers below read counters back
// out of that emulated device, while log and sink record what CoreOper reports and stores.
class ProtocolOperations : public ::testing::Test {
protected:
    static constexpr int kPort = 23;
    static constexpr int kMachine = 1;
    static constexpr std::int32_t kPassword = 4321;
    // The seeded device's punch count, which the first test checks against expectedCount: 4 × 2 ×
    // 3 = 24, plus 1 for the punch addPunch adds in SetUp.
    static constexpr int kLogs = 4 * 2 * 3 + 1;

    // Shared because the pseudo-terminal clock, and in the network test the TCP clock, both serve
    // the same emulated devices.
    std::shared_ptr<ClockEmulator> emulator = std::make_shared<ClockEmulator>();
    std::unique_ptr<PtyClock> pty;
    MemoryOperationLog log;
    MemoryPunchSink sink;
    QStringList deviceLines; // the device's punches as punch records, in time order

    // Order matters. The device must exist before device() can reach it, and the port path can
    // only be registered once the pseudo-terminal has started and has a path. A start failure
    // aborts the test through ASSERT_TRUE.
    void SetUp() override
    {
        emulator->addDevice(Family::M9, kMachine);
        device([](EmulatedDevice& d) {
            d.addUsers(4, 0, 11);
            d.generatePunches(QDate(2026, 3, 1), QDate(2026, 3, 2), 3);
            // The one punch with non-zero seconds; the first test looks for its record to prove
            // that seconds survive the read.
            d.addPunch(12, QDateTime(QDate(2026, 3, 2), QTime(23, 59, 42)));
            // info() sends the same kPassword, so serial connections succeed; the network test
            // adds one to it to be refused.
            d.setCommPassword(kPassword);
        });
        pty = std::make_unique<PtyClock>(emulator);
        QString error;
        ASSERT_TRUE(pty->start(&error)) << error.toStdString();
        PortNames::setSerialPortPath(kPort, pty->path());
    }

    // Every helper reaches the emulated clock only through withDevice, copying results out through
    // captured locals.
    void device(const std::function<void(EmulatedDevice&)>& fn) { emulator->withDevice(Family::M9, kMachine, fn); }

    // Counts accumulate on the device across connections, so callers subtract a value taken before
    // the action.
    int executed(int command)
    {
        int n = 0;
        device([&](EmulatedDevice& d) { n = d.commandCounts().value(command); });
        return n;
    }

    // Punches the device still treats as new, meaning not yet marked collected; this is 0 after a
    // new-data read whose records were all stored.
    int newOnDevice()
    {
        int n = 0;
        device([&](EmulatedDevice& d) { n = d.newPunchCount(); });
        return n;
    }

    // A fault text that does not parse fails the test and is echoed in the failure message.
    void inject(const QString& text)
    {
        const auto f = Fault::parse(text);
        ASSERT_TRUE(f) << text.toStdString();
        emulator->addFault(*f);
    }

    TMacInfo info(int kind = kSerialLine)
    {
        TMacInfo i;
        i.MachineNumber = kMachine;
        i.Model = QStringLiteral("M9");
        i.ConnectionKind = kind;
        i.Port = kPort;
        i.BaudRate = 115200;
        i.Password = kPassword;
        return i;
    }

    // A failed Connect is only EXPECTed, so the object is still returned. The 300 ms reply timeout
    // is set after Connect, so it bounds every reply wait in the reads that follow, including each
    // failed attempt in the fault tests.
    std::unique_ptr<CoreOper> connect(const TMacInfo& i)
    {
        auto op = std::make_unique<CoreOper>(Family::M9, i, DeviceContext{&log, &sink, nullptr, nullptr, nullptr});
        EXPECT_TRUE(op->Connect()) << op->channel().lastError().toStdString();
        Timing t;
        t.replyTimeoutMs = 300;
        op->setTiming(t);
        return op;
    }
    std::unique_ptr<CoreOper> connect() { return connect(info()); }
};

} // namespace

// The same 25 logs cost one NextLogs round trip per batch: batch 1 takes 25, batch 5 takes 25 / 5
// = 5, and the default batch takes 1, so the default must be at least 25. ReadAllLogs returns one
// more than the number of records stored (26 for 25), as the later tests also expect. Each case
// opens a fresh connection that unlocks the device once.
TEST_F(ProtocolOperations, LogsAreReadInBatchesOneRoundTripPerBatch)
{
    const struct {
        int batch;
        int roundTrips;
    } cases[] = {{1, kLogs}, {5, 5}, {LogCursor::kDefaultBatchSize, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        // The sink outlives each case, so its records are cleared, and the command count is
        // sampled before connecting.
        sink.stored.clear();
        const int before = executed(core::kNextLogs);
        auto op = connect();
        op->logCursor().setBatchSize(c.batch);
        EXPECT_EQ(op->ReadAllLogs(), kLogs + 1);
        EXPECT_EQ(op->expectedCount(), kLogs) << "the device's count";
        EXPECT_EQ(executed(core::kNextLogs) - before, c.roundTrips);
        EXPECT_EQ(sink.stored.size(), kLogs);
        EXPECT_TRUE(sink.stored.contains(QStringLiteral("00120260302235942000000012"))) << "seconds are kept";
        EXPECT_EQ(op->unlocks, 1);
    }
}

// With new-data reading, the device marks punches collected only after the sink has stored them.
TEST_F(ProtocolOperations, NewLogsAreMarkedCollectedOnlyOnceStored)
{
    auto op = connect();
    op->setNewData(true);
    op->logCursor().setBatchSize(7);
    EXPECT_EQ(op->ReadAllLogs(), kLogs + 1);
    EXPECT_EQ(newOnDevice(), 0);

    // With nothing new, the read returns 0 and sink.calls stays at 1, so the sink is not called at
    // all.
    EXPECT_EQ(op->ReadAllLogs(), 0) << "nothing new";
    EXPECT_EQ(sink.calls, 1);

    device([](EmulatedDevice& d) { d.addPunch(13, QDateTime(QDate(2026, 3, 3), QTime(7, 58, 1))); });
    // The next store fails, so the read returns 0 and the fresh punch for user 13 keeps its new
    // flag. The retry below therefore returns 2 and stores exactly that one record.
    sink.failNext = true;
    EXPECT_EQ(op->ReadAllLogs(), 0) << "the store could not write";
    EXPECT_EQ(newOnDevice(), 1) << "what was not stored stays new on the device";
    sink.stored.clear();
    EXPECT_EQ(op->ReadAllLogs(), 2);
    EXPECT_EQ(sink.stored, QStringList{QStringLiteral("00120260303075801000000013")});
    EXPECT_EQ(newOnDevice(), 0);

    // A range collection reads all logs and marks nothing.
    device([](EmulatedDevice& d) { d.addPunch(14, QDateTime(QDate(2026, 3, 4), QTime(8, 0))); });
    // The range covers only March 4, so only the punch for user 14 counts (1 + 1 = 2), and its new
    // flag survives.
    EXPECT_EQ(
        op->ReadLogsInRange(QDateTime(QDate(2026, 3, 4), QTime(0, 0)), QDateTime(QDate(2026, 3, 4), QTime(23, 59))), 2);
    EXPECT_EQ(newOnDevice(), 1);
}

// After two NextLogs frames are answered, every later one is dropped, so ten logs arrive before
// the line dies. With a limit of three failures, the read gives up.
TEST_F(ProtocolOperations, ALineLostMidwayStoresAndMarksNothing)
{
    inject(QStringLiteral("drop:command=%1,after=2").arg(core::kNextLogs));
    auto op = connect();
    op->setNewData(true);
    op->setMaxConsecutiveFailures(3);
    op->logCursor().setBatchSize(5);
    const int before = emulator->framesReceived();
    EXPECT_EQ(op->ReadAllLogs(), 0);
    // Select, two batches, then three failed fetches of three attempts each.
    EXPECT_EQ(emulator->framesReceived() - before, 1 + 2 + 3 * 3);
    // Although two batches of five arrived, none reached the sink, and all 25 punches stay new.
    EXPECT_EQ(sink.calls, 0);
    EXPECT_FALSE(op->lastReadComplete());
    EXPECT_EQ(newOnDevice(), kLogs);
    // The log reports three consecutive read failures exactly once.
    EXPECT_EQ(log.find(QStringLiteral("连续 3 次读取失败")).size(), 1);
}

// Two faults must both be recovered from. One is a bad checksum on the second NextLogs reply,
// retried within one fetch. The other is three silent replies after the second, which use up one
// fetch's attempts. With batch 4, the 25 logs must still each arrive once.
TEST_F(ProtocolOperations, ABatchFetchedAgainIsNeitherLostNorDoubled)
{
    const QString faults[] = {
        QStringLiteral("checksum:command=%1,after=1,count=1").arg(core::kNextLogs),
        // Every attempt of one fetch fails: ReadLogs asks for the same batch again.
        QStringLiteral("silence:command=%1,after=2,count=3").arg(core::kNextLogs),
    };
    for (const QString& fault : faults) {
        SCOPED_TRACE(fault.toStdString());
        // Faults and the sink carry over between cases, so both are reset before each one.
        emulator->clearFaults();
        inject(fault);
        sink.stored.clear();
        auto op = connect();
        op->logCursor().setBatchSize(4);
        EXPECT_EQ(op->ReadAllLogs(), kLogs + 1);
        EXPECT_TRUE(op->lastReadComplete());
        EXPECT_EQ(sink.stored.size(), kLogs);
        // removeDuplicates returns how many entries it dropped, so 0 proves that no record was
        // stored twice.
        EXPECT_EQ(sink.stored.removeDuplicates(), 0);
    }
}

// A wrong password must be refused over TCP and logged once as a network connection failure. The
// right one, with the address given as a host name, reads all logs and then delivers a punch the
// device pushes on its own.
TEST_F(ProtocolOperations, TheNetworkLinkOpensWithThePasswordAndCarriesPushedPunches)
{
    TcpClock server(emulator);
    ASSERT_TRUE(server.start());
    TMacInfo net = info(kNetwork);
    net.Address = QStringLiteral("127.0.0.1");
    net.Port = server.port();

    TMacInfo wrong = net;
    wrong.Password = kPassword + 1;
    CoreOper refused(Family::M9, wrong, DeviceContext{&log, &sink, nullptr, nullptr, nullptr});
    EXPECT_FALSE(refused.Connect());
    EXPECT_EQ(log.find(QStringLiteral("网络连接失败")).size(), 1);

    TMacInfo byName = net;
    byName.Address = QStringLiteral("localhost");
    byName.AddressIsDomain = true;
    // localhost with AddressIsDomain set goes through a name lookup instead of the literal
    // 127.0.0.1.
    auto op = connect(byName);
    EXPECT_EQ(op->ReadAllLogs(), kLogs + 1);

    const QDateTime at(QDate(2026, 3, 5), QTime(8, 30, 15));
    device([&](EmulatedDevice& d) { d.pushPunch(11, at, 1, 0); });
    std::vector<core::PunchEvent> events;
    QElapsedTimer waited;
    waited.start();
    // Polls in 100 ms waits for up to 5 s, since the pushed punch need not be waiting at the first
    // call.
    while (events.empty() && waited.elapsed() < 5000)
        events = op->takePunchEvents(100);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].enrollNumber, 11u);
    EXPECT_EQ(events[0].time, at);
}

// Import reads punches from a file without opening the device. A missing file name and an
// unreadable file each return 0 with their own log line, and the written file yields three records
// of machine 1.
TEST_F(ProtocolOperations, LogsAreImportedFromTheGivenFileWithoutTheDevice)
{
    // Falls back to /tmp when HORALOG_TEST_DIR is unset.
    const QString dir = qEnvironmentVariable("HORALOG_TEST_DIR", QStringLiteral("/tmp"));
    const QString path = dir + QStringLiteral("/glog.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file mixes 26-character records with tab-separated rows that carry a DateTime
        // column. Per the logged summary, two lines are unrecognised and one belongs to another
        // clock. The slash-dated row for 00000013 is stored in the 26-character form,
        // 00120260302081500000000013, with zero seconds.
        f.write("No\tMchn\tEnNo\tName\tMode\tDateTime\n"
                "00120260301080000000000011\n"
                "00120260301170000000000011\n"
                "00220260301080000000000012\n"
                "1\t1\t00000013\t\t0\t2026/03/02 08:15\n"
                "2\t1\t00000013\t\t0\t2026-03-02 25:00\n"
                "not a punch\n");
    }
    // The frame count is sampled before any import, and no case calls Connect, so an unchanged
    // count shows that the device was never asked.
    const int before = emulator->framesReceived();
    const struct {
        const char* what;
        QString file;
        int count;
        const char* logged;
    } cases[] = {
        {"no file given", QString(), 0, "未指定导入文件"},
        {"a file that cannot be read", dir + QStringLiteral("/missing.txt"), 0, "导入文件无法读取"},
        {"the file's punches of this machine", path, 3 + 1, "2 行无法识别, 1 条属于其他考勤机"},
    };
    // Log entries are cleared per case, so each message is counted only for its own case. The sink
    // is not cleared, and since the first two cases store nothing, it ends up holding only the
    // third case's three records.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.entries.clear();
        CoreOper op(Family::M9, info(), DeviceContext{&log, &sink, nullptr, nullptr, nullptr});
        op.setFileImport(true);
        op.setImportFile(c.file);
        EXPECT_EQ(op.ReadAllLogs(), c.count);
        EXPECT_EQ(log.find(QString::fromUtf8(c.logged)).size(), 1);
    }
    EXPECT_EQ(sink.stored,
        (QStringList{QStringLiteral("00120260301080000000000011"), QStringLiteral("00120260301170000000000011"),
            QStringLiteral("00120260302081500000000013")}));
    EXPECT_EQ(emulator->framesReceived(), before) << "an import never talks to the device";

    // The range applies to imported punches as to read ones.
    CoreOper ranged(Family::M9, info(), DeviceContext{&log, &sink, nullptr, nullptr, nullptr});
    ranged.setFileImport(true);
    ranged.setImportFile(path);
    // Only the 08:15 row falls on March 2, so the ranged import returns 1 + 1 = 2.
    EXPECT_EQ(
        ranged.ReadLogsInRange(QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QDateTime(QDate(2026, 3, 2), QTime(23, 59))),
        2);
}
