// Collecting a month of logs for 500 users from the clock emulator over a
// pseudo-terminal (one command per user and day: 15,000 log commands, about
// 60,000 punches), beside the floor: the bare round trip of an empty command
// (command 0) on the same line.

#include "clockemulator.h"

#include "devices/link.h"
#include "devices/m6/tmacoperfp.h"

#include <benchmark/benchmark.h>

#include <memory>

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
class CountingSink : public IPunchSink
{
public:
    bool SavePunchRecords(const QStringList &records) override
    {
        count += records.size() - 1;
        return true;
    }
    long count = 0;
};

struct Line {
    std::shared_ptr<ClockEmulator> emulator = std::make_shared<ClockEmulator>();
    std::unique_ptr<PtyClock> pty;
    CountingSink sink;
    std::unique_ptr<m6::TMacOperFP> op;

    Line()
    {
        emulator->addDevice(1);
        emulator->withDevice(1, [](EmulatedM6 &d) {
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
        op = std::make_unique<m6::TMacOperFP>(info, DeviceContext {nullptr, &sink, nullptr, nullptr, nullptr});
        op->Connect();
    }
};

Line &line()
{
    static Line l;
    return l;
}

void EmptyCommandRoundTrip(benchmark::State &state)
{
    auto &l = line();
    for (auto _ : state) {
        if (!l.op->LockDevice())
            state.SkipWithError("command 0 failed");
    }
    state.counters["commands/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["s/command"] = benchmark::Counter(double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One log command (user 1, one day): the unit the collection repeats.
void LogCommandRoundTrip(benchmark::State &state)
{
    auto &l = line();
    m6::TCommandRec rec {8, 1, QByteArrayLiteral("00000001,260310")};
    for (auto _ : state) {
        if (!l.op->lib().SendCommand(rec))
            state.SkipWithError("command 8 failed");
    }
    state.counters["commands/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void CollectMonth500Users(benchmark::State &state)
{
    auto &l = line();
    long commands = 0;
    long punches = 0;
    for (auto _ : state) {
        const int n = l.op->ReadLogsInRange(QDateTime(kFrom, QTime(0, 0)), QDateTime(kTo, QTime(23, 59)));
        if (n <= 1)
            state.SkipWithError("collection failed");
        // Command 0, the user list, and one command 8 per user and day.
        commands += 2 + long(kUsers) * kFrom.daysTo(kTo.addDays(1));
        punches += n - 1;
    }
    state.counters["commands/s"] = benchmark::Counter(double(commands), benchmark::Counter::kIsRate);
    state.counters["s/command"] = benchmark::Counter(double(commands),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["punches"] = double(punches) / double(state.iterations());
}

} // namespace

BENCHMARK(EmptyCommandRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(LogCommandRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(CollectMonth500Users)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
