// Collecting a month of logs for 500 users from the clock emulator over a
// pseudo-terminal (one command per user and day: 15,000 log commands, about
// 60,000 punches), beside the floor: the bare round trip of an empty command
// (command 0) on the same line.
//
// The same month from a device of the families that read logs one at a time
// (ReadNextLog), through the operations they share (TMacOperProtocol): one
// log per round trip, as a fetch per log costs, against the batches of the
// core command "next logs" (CollectMonthByLogCursor/<logs per round trip>).

#include "clockemulator.h"
#include "coreoper.h"

#include "devices/link.h"
#include "devices/m6/tmacoperfp.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

#include <sys/resource.h>

using namespace horalog::devices;
using horalog::clock::ClockEmulator;
using horalog::clock::EmulatedM6;
using horalog::clock::PtyClock;

namespace {

constexpr int kUsers = 500;
constexpr int kPort = 41;
const QDate kFrom(2026, 3, 1);
const QDate kTo(2026, 3, 30);

// Counts what it is given: storing punches is the punch store's cost, measured
// in its own benchmark, not the device's.
class CountingSink : public IPunchSink {
public:
    bool SavePunchRecords(const QStringList& records) override
    {
        count += long(records.size()) - 1;
        return true;
    }
    long count = 0;
};

// Takes the time of every step of the collection: one step is one user-day,
// i.e. one log command with its parsing. Medians of these are robust against
// other work on the machine.
class StepTimer : public NullProgress {
public:
    void begin(const QString&, int maximum) override
    {
        stamps.clear();
        stamps.reserve(std::size_t(maximum) + 1);
        timer.start();
        stamps.push_back(0);
    }
    void step(int) override { stamps.push_back(timer.nsecsElapsed()); }
    std::vector<qint64> intervals() const
    {
        std::vector<qint64> out;
        for (std::size_t i = 1; i < stamps.size(); ++i)
            out.push_back(stamps[i] - stamps[i - 1]);
        return out;
    }
    QElapsedTimer timer;
    std::vector<qint64> stamps;
};

double median(std::vector<qint64> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return double(v[v.size() / 2]);
}

struct Line {
    std::shared_ptr<ClockEmulator> emulator = std::make_shared<ClockEmulator>();
    std::unique_ptr<PtyClock> pty;
    CountingSink sink;
    StepTimer steps;
    std::unique_ptr<m6::TMacOperFP> op;

    Line()
    {
        emulator->addDevice(1);
        emulator->withDevice(1, [](EmulatedM6& d) {
            d.addUsers(kUsers, 5, 1);
            d.generatePunches(kFrom, kTo, 4);
        });
        pty = std::make_unique<PtyClock>(emulator);
        pty->start();
        PortNames::setSerialPortPath(kPort, pty->path());
        TMacInfo info;
        info.MachineNumber = 1;
        info.Model = QStringLiteral("M6");
        info.ConnectionKind = kSerialLine;
        info.Port = kPort;
        info.BaudRate = 115200;
        op = std::make_unique<m6::TMacOperFP>(info, DeviceContext{nullptr, &sink, nullptr, nullptr, &steps});
        op->Connect();

        // A device of the M9 family with the same users and punches.
        emulator->addDevice(Family::M9, 2);
        emulator->withDevice(Family::M9, 2, [](horalog::clock::EmulatedDevice& d) {
            d.addUsers(kUsers, 5, 1);
            d.generatePunches(kFrom, kTo, 4);
        });
        info.MachineNumber = 2;
        info.Model = QStringLiteral("M9");
        cursorOp
            = std::make_unique<CoreOper>(Family::M9, info, DeviceContext{nullptr, &sink, nullptr, nullptr, nullptr});
        cursorOp->Connect();
    }
    std::unique_ptr<CoreOper> cursorOp;
};

// CPU time of the whole process (host and emulator threads, user and
// kernel), in nanoseconds.
double processCpuNs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e9)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e3;
}

Line& line()
{
    static Line l;
    return l;
}

void EmptyCommandRoundTrip(benchmark::State& state)
{
    auto& l = line();
    for (auto _ : state) {
        if (!l.op->LockDevice())
            state.SkipWithError("command 0 failed");
    }
    state.counters["commands/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["s/command"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One log command (user 1, one day): the unit the collection repeats.
void LogCommandRoundTrip(benchmark::State& state)
{
    auto& l = line();
    m6::TCommandRec rec{8, 1, QByteArrayLiteral("00000001,260310")};
    for (auto _ : state) {
        if (!l.op->lib().SendCommand(rec))
            state.SkipWithError("command 8 failed");
    }
    state.counters["commands/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void CollectMonth500Users(benchmark::State& state)
{
    auto& l = line();
    // Command 0, the user list, and one command 8 per user and day.
    const long commandsPerCollection = 2 + long(kUsers) * kFrom.daysTo(kTo.addDays(1));
    double collectTotal = 0;
    double emptyTotal = 0;
    double cpuCollect = 0;
    double cpuEmpty = 0;
    long commands = 0;
    std::vector<qint64> logSteps;
    std::vector<qint64> emptySteps;
    const long punchesBefore = l.sink.count; // the sink also counts the other collections
    for (auto _ : state) {
        QElapsedTimer timer;
        double cpu = processCpuNs();
        timer.start();
        const int n = l.op->ReadLogsInRange(QDateTime(kFrom, QTime(0, 0)), QDateTime(kTo, QTime(23, 59)));
        const double collectNs = double(timer.nsecsElapsed());
        cpuCollect += processCpuNs() - cpu;
        const auto intervals = l.steps.intervals();
        logSteps.insert(logSteps.end(), intervals.begin(), intervals.end());
        if (n <= 1)
            state.SkipWithError("collection failed");
        state.SetIterationTime(collectNs / 1e9);
        commands += commandsPerCollection;

        // The floor, measured right after on the same line, so both see the
        // same machine load: as many empty commands as the collection sent.
        cpu = processCpuNs();
        timer.restart();
        qint64 last = 0;
        for (long i = 0; i < commandsPerCollection; ++i) {
            l.op->LockDevice();
            const qint64 now = timer.nsecsElapsed();
            emptySteps.push_back(now - last);
            last = now;
        }
        const double emptyNs = double(timer.nsecsElapsed());
        cpuEmpty += processCpuNs() - cpu;
        collectTotal += collectNs;
        emptyTotal += emptyNs;
    }
    state.counters["commands/s"] = benchmark::Counter(double(commands), benchmark::Counter::kIsRate);
    state.counters["punches"] = double(l.sink.count - punchesBefore) / double(state.iterations());
    // Collections and floors alternate, so over all iterations both meet the
    // same load from the rest of the machine.
    state.counters["us/command"] = collectTotal / double(commands) / 1000.0;
    state.counters["us/empty"] = emptyTotal / double(commands) / 1000.0;
    state.counters["ratio"] = collectTotal / emptyTotal;
    const double medLog = median(logSteps);
    const double medEmpty = median(emptySteps);
    state.counters["median_us/command"] = medLog / 1000.0;
    state.counters["median_us/empty"] = medEmpty / 1000.0;
    state.counters["median_ratio"] = medEmpty > 0 ? medLog / medEmpty : 0;
    state.counters["cpu_us/command"] = cpuCollect / double(commands) / 1000.0;
    state.counters["cpu_us/empty"] = cpuEmpty / double(commands) / 1000.0;
}

void CollectMonthByLogCursor(benchmark::State& state)
{
    auto& l = line();
    l.cursorOp->logCursor().setBatchSize(int(state.range(0)));
    long logs = 0;
    int roundTrips = 0;
    for (auto _ : state) {
        const long before = l.sink.count;
        const int n = l.cursorOp->ReadAllLogs();
        if (n <= 1)
            state.SkipWithError("collection failed");
        logs += l.sink.count - before;
        roundTrips = l.cursorOp->logCursor().roundTrips();
    }
    state.counters["logs"] = double(logs) / double(state.iterations());
    state.counters["round_trips"] = roundTrips;
    state.counters["logs/s"] = benchmark::Counter(double(logs), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(CollectMonthByLogCursor)
    ->Arg(1)
    ->Arg(LogCursor::kDefaultBatchSize)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(EmptyCommandRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(LogCommandRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(CollectMonth500Users)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

BENCHMARK_MAIN();
