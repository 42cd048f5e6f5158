// Employee-days evaluated per second on one core, as the analysis run does
// them: EvaluateDay, then the values of the daily row (WriteDayRow).
//
//   typical: two sections, four punches, one leave in twenty days
//   heavy:   three shift codes of nine sections, eight leaves, 18 punches
//
// Floor: 1,000,000 typical employee-days per second per core. The "floor"
// benchmark is the bare loop over the same inputs (building each day's input
// and touching its punches) so the two figures can be read side by side.

#include "engine/dayevaluator.h"
#include "engine/statisticitems.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace horalog::engine;

namespace {

constexpr int kDays = 20;
constexpr double kFloorDaysPerSecond = 1'000'000;

std::string hhmm(int m)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d", m / 60, m % 60);
    return b;
}

SectionRow section(int begin, int on, int off, int end, const char* kind = "01", const char* rest = "00")
{
    SectionRow r;
    r.begin = hhmm(begin);
    r.onDuty = hhmm(on);
    r.offDuty = hhmm(off);
    r.end = hhmm(end);
    r.kind = kind;
    r.rest = rest;
    return r;
}

Rule benchRule()
{
    Rule r;
    r.graceA = 5;
    r.valueB = 30;
    r.absenceC = 60;
    r.absenceD = 90;
    r.absenceE = 240;
    r.absenceF = 150;
    r.absenceG = 300;
    r.absenceH = 200;
    r.absenceI = 360;
    return r;
}

std::vector<StatisticItem> benchItems()
{
    std::vector<StatisticItem> items;
    for (const char* n : {"DAYWOR", "DAYCOM", "DAYABS", "DAYRES", "DAYOVE", "DAYHOL", "DAYYCJ", "DAYLBJ", "DAYKYJ",
             "DAYC01", "DAYC02", "DAYC03"})
        items.push_back({n, 30, 0, 0, 0, 60, 60, "1"});
    items[0].method = "0";
    return items;
}

struct Workload {
    ShiftTable shifts;
    Rule rule = benchRule();
    std::vector<StatisticItem> itemRows = benchItems();
    StatisticItems items{itemRows};
    std::vector<Punch> punches; // the employee's punches of the whole range
    std::vector<std::vector<LeaveRow>> leaves; // the leave rows of each day
    Date first = Date::fromYmd(2009, 3, 2);
    std::string shiftText;
};

Workload typical()
{
    Workload w;
    std::vector<SectionRow> rows{section(420, 480, 720, 750, "01", "00"), section(750, 780, 1020, 1080, "01", "00")};
    w.shifts.add("001", *BuildClatim(rows, 480));
    w.shiftText = "001";
    w.leaves.resize(kDays);
    for (int d = 0; d < kDays; ++d) {
        const Date day = w.first + d;
        const int jitter = (d * 7) % 11;
        for (int m : {473 + jitter, 722 + jitter, 776 - jitter, 1023 + jitter})
            w.punches.push_back({day, hhmm(m), 1});
    }
    w.leaves[7].push_back({"lv01", w.first + 7, 14 * 60, w.first + 7, 16 * 60});
    return w;
}

Workload heavy()
{
    Workload w;
    for (int code = 1; code <= 3; ++code) {
        std::vector<SectionRow> rows;
        const int shift = (code - 1) * 20;
        for (int s = 0; s < 9; ++s) {
            const int on = 360 + shift + s * 100;
            rows.push_back(section(on - 20, on, on + 80, on + 90, s == 8 ? "02" : "01", s < 3 ? "10" : "00"));
        }
        char id[4];
        std::snprintf(id, sizeof id, "%03d", code);
        w.shifts.add(id, *BuildClatim(rows, 1440));
    }
    w.shiftText = "001002003";
    w.leaves.resize(kDays);
    for (int d = 0; d < kDays; ++d) {
        const Date day = w.first + d;
        for (int s = 0; s < 9; ++s) {
            const int on = 360 + s * 100 + (d % 5);
            w.punches.push_back({day, hhmm(on - 3), 1});
            w.punches.push_back({day, hhmm(on + 82), 1});
        }
        for (int l = 0; l < 8; ++l) {
            const int b = 360 + l * 100 + 20;
            w.leaves[d].push_back({l % 2 ? "lv02" : "lv01", day, b, day, b + 30});
        }
    }
    return w;
}

void runDays(benchmark::State& state, Workload w)
{
    DayEvaluator evaluator;
    DayResult result;
    DayRow row;
    DayInput in;
    in.shifts = &w.shifts;
    in.rule = &w.rule;
    in.punches = w.punches;
    in.shiftText = w.shiftText;
    in.restPattern = "73";
    int64_t days = 0;
    for (auto _ : state) {
        for (int d = 0; d < kDays; ++d) {
            in.date = w.first + d;
            in.leaves = w.leaves[d];
            evaluator.EvaluateDay(in, result);
            WriteDayRow(result, w.rule, w.items, row);
            benchmark::DoNotOptimize(row);
        }
        days += kDays;
    }
    state.counters["days_per_s"] = benchmark::Counter(double(days), benchmark::Counter::kIsRate);
    state.counters["floor_days_per_s"] = kFloorDaysPerSecond;
}

void BM_TypicalDay(benchmark::State& state)
{
    runDays(state, typical());
}
void BM_HeavyDay(benchmark::State& state)
{
    runDays(state, heavy());
}

// The loop without the engine: the same inputs built and touched.
void BM_LoopOnly(benchmark::State& state)
{
    Workload w = typical();
    DayInput in;
    in.punches = w.punches;
    int64_t days = 0;
    for (auto _ : state) {
        for (int d = 0; d < kDays; ++d) {
            in.date = w.first + d;
            in.leaves = w.leaves[d];
            benchmark::DoNotOptimize(in);
        }
        days += kDays;
    }
    state.counters["days_per_s"] = benchmark::Counter(double(days), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_TypicalDay);
BENCHMARK(BM_HeavyDay);
BENCHMARK(BM_LoopOnly);
BENCHMARK_MAIN();
