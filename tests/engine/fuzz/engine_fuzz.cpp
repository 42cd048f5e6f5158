// Feeds the engine whatever the bytes say: shift time strings (raw or built
// from random section rows), the day's shift text, punch texts on the day and
// around it, rest patterns, leave spans, rule values and statistic items.
// Every path must come back with a result or an issue; ASan and UBSan watch.

#include "engine/dayevaluator.h"
#include "engine/dayplan.h"
#include "engine/statisticitems.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace horalog::engine;

namespace {

// Gives a punch or section time text: for one draw in four it is up to eight raw bytes, otherwise
// a well-formed hh:mm from 00:00 to 23:59, so most texts parse and reach the deeper code.
std::string timeText(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.ConsumeRandomLengthString(8);
    default: {
        char b[16];
        std::snprintf(b, sizeof b, "%02d:%02d", in.ConsumeIntegralInRange(0, 23), in.ConsumeIntegralInRange(0, 59));
        return b;
    }
    }
}

// Half the time the shift string is up to 400 raw bytes; otherwise it is what BuildClatim makes
// from zero to twelve random section rows.
std::string shiftTimeString(FuzzedDataProvider& in)
{
    if (in.ConsumeBool())
        return in.ConsumeRandomLengthString(400);
    std::vector<SectionRow> rows(in.ConsumeIntegralInRange(0, 12));
    for (SectionRow& r : rows) {
        r.begin = timeText(in);
        r.onDuty = timeText(in);
        r.offDuty = timeText(in);
        r.end = timeText(in);
        r.needIn = in.ConsumeBool();
        r.needOut = in.ConsumeBool();
        r.countLate = in.ConsumeBool();
        r.countEarly = in.ConsumeBool();
        r.countAbsence = in.ConsumeBool();
        // A kind is either 0 followed by one digit from 0 to 7, or up to three raw bytes; a rest
        // is either a number from 0 to 600 or up to four raw bytes.
        r.kind = in.ConsumeBool() ? std::string("0") + char('0' + in.ConsumeIntegralInRange(0, 7))
                                  : in.ConsumeRandomLengthString(3);
        r.rest = in.ConsumeBool() ? std::to_string(in.ConsumeIntegralInRange(0, 600)) : in.ConsumeRandomLengthString(4);
    }
    std::vector<Issue> issues;
    // The clapsj value runs from -99 to 99999, so out-of-range totals reach the builder; the
    // issues it reports are gathered but not checked.
    const auto text = BuildClatim(rows, in.ConsumeIntegralInRange(-99, 99999), &issues);
    if (text) {
        const auto shift = ParseClatim(*text);
        if (!shift && rows.size() <= static_cast<size_t>(kMaxSections))
            __builtin_trap(); // a text we built must read back
    }
    // value_or evaluates its argument first, so up to 60 bytes are consumed whether or not the
    // build succeeded; the raw text is used only when it failed.
    return text.value_or(in.ConsumeRandomLengthString(60));
}

Rule fuzzRule(FuzzedDataProvider& in)
{
    Rule r;
    // Each minute value is half the time in -30..400 and half the time any int, so negative, zero
    // and extreme limits all reach the evaluator and the row writer.
    auto minutes = [&in] { return in.ConsumeBool() ? in.ConsumeIntegralInRange(-30, 400) : in.ConsumeIntegral<int>(); };
    r.repeatLimit = minutes();
    r.overtimeMinimum = minutes();
    r.restOnTimeLimit = minutes();
    r.graceA = minutes();
    r.valueB = minutes();
    r.absenceC = minutes();
    r.absenceD = minutes();
    r.absenceE = minutes();
    r.absenceF = minutes();
    r.absenceG = minutes();
    r.absenceH = minutes();
    r.absenceI = minutes();
    r.actualLateness = in.ConsumeBool();
    r.actualAbsence = in.ConsumeBool();
    r.ordinaryRaiseFrom = minutes();
    r.ordinaryRaiseTo = minutes();
    r.rateOrdinary = in.ConsumeFloatingPoint<double>();
    r.lateEarlyCountAsWork = in.ConsumeBool();
    r.restCountsAsWork = in.ConsumeBool();
    r.restEarlyGrace = minutes();
    r.withDeviceNumber = in.ConsumeBool();
    return r;
}

} // namespace

// Bytes are consumed in a fixed order (date, shifts, shift text, punches, leaves, rest pattern,
// rule, items, flags), so reordering the calls changes what every stored input means.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const Date day = Date::fromYmd(2009, 3, 1) + in.ConsumeIntegralInRange(0, 400);

    ShiftTable shifts;
    const int shiftCount = in.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < shiftCount; ++i) {
        char id[8];
        // One to three shifts get codes 000 to 012; a repeated code reaches add again, and the
        // result of add is not checked.
        std::snprintf(id, sizeof id, "%03d", in.ConsumeIntegralInRange(0, 12));
        shifts.add(id, shiftTimeString(in));
    }
    // The fixed text holds three three-character codes, so some of them often match the table.
    std::string shiftText = in.ConsumeBool() ? in.ConsumeRandomLengthString(12) : "001002003";

    std::vector<Punch> punches(in.ConsumeIntegralInRange(0, 40));
    // The offset starts at -1 and grows by 0 or 1 per punch, so dates never go backwards: steps 0,
    // 1, 1 give day-1, day, day+1, and 40 punches can reach day+39.
    int offset = -1;
    for (Punch& p : punches) {
        offset += in.ConsumeIntegralInRange(0, 1); // ordered by date as the punch store gives them
        p.date = day + offset;
        p.time = in.ConsumeBool() ? timeText(in) : in.ConsumeRandomLengthString(10);
        p.device = in.ConsumeIntegral<int>();
    }
    std::vector<LeaveRow> leaves(in.ConsumeIntegralInRange(0, 12));
    for (LeaveRow& l : leaves) {
        l.type = in.ConsumeBool() ? "lv" + std::to_string(in.ConsumeIntegralInRange(0, 16))
                                  : in.ConsumeRandomLengthString(7);
        // About one leave in 21 gets an empty begin date, and then the ternary skips the offset
        // draw; minutes are half the time within one day, otherwise from -5000 to 5000, and the
        // end may fall before the begin.
        l.beginDate = in.ConsumeIntegralInRange(0, 20) == 0 ? Date() : day + in.ConsumeIntegralInRange(-2, 2);
        l.beginMinute = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 1439) : in.ConsumeIntegralInRange(-5000, 5000);
        l.endDate = day + in.ConsumeIntegralInRange(-2, 3);
        l.endMinute = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 1439) : in.ConsumeIntegralInRange(-5000, 5000);
        l.key = in.ConsumeIntegralInRange(0, 4);
    }
    const std::string rest = in.ConsumeRandomLengthString(10);
    const Rule rule = fuzzRule(in);

    std::vector<StatisticItem> itemRows;
    for (const char* n : {"DAYWOR", "DAYCOM", "DAYABS", "DAYRES", "DAYOVE", "DAYYCJ", "DAYC01"}) {
        StatisticItem it;
        it.name = n;
        it.bound1 = in.ConsumeIntegral<int>();
        it.bound2 = in.ConsumeIntegral<int>();
        it.value1 = in.ConsumeIntegral<int>();
        it.value2 = in.ConsumeIntegral<int>();
        it.value3 = in.ConsumeIntegral<int>();
        it.minutesPerUnit = in.ConsumeFloatingPoint<double>();
        it.method = in.ConsumeBool() ? "0" : "1";
        itemRows.push_back(it);
    }
    const StatisticItems items(itemRows);

    DayInput input;
    input.date = day;
    input.shiftText = shiftText;
    input.shifts = &shifts;
    input.rule = &rule;
    input.punches = punches;
    input.leaves = leaves;
    input.holiday = in.ConsumeBool();
    input.restPattern = rest;
    input.mode = in.ConsumeBool() ? EvaluationMode::Correction : EvaluationMode::Analysis;

    // The same input is evaluated twice on one evaluator, without and then with a trace; differing
    // punch texts, worked or absence minutes trap.
    DayEvaluator evaluator;
    DayResult plain, traced;
    DayTrace trace;
    evaluator.EvaluateDay(input, plain);
    evaluator.EvaluateDay(input, traced, &trace);
    if (plain.punchTexts != traced.punchTexts || plain.figures.worked != traced.figures.worked
        || plain.figures.absence != traced.figures.absence)
        __builtin_trap(); // explaining a day must not change it
    (void)trace.format();

    DayRow row;
    // The row and the rate are dropped; only a crash or a sanitizer report counts here.
    WriteDayRow(plain, rule, items, row);
    (void)AttendanceRate(row.worked, row.expected);

    MonthlySchedule monthly;
    monthly.days[day.day() - 1] = shiftText;
    EmployeeDay employeeDay;
    employeeDay.employee = "1";
    employeeDay.day = input;
    employeeDay.monthly = in.ConsumeBool() ? &monthly : nullptr;
    employeeDay.defaultShift = "001";
    // Employment may begin up to three days after the day or up to three before it, and ends
    // either with an empty date or on the day itself.
    employeeDay.employment = {day - in.ConsumeIntegralInRange(-3, 3), in.ConsumeBool() ? Date() : day};
    std::vector<Issue> log;
    (void)AnalyseDay(evaluator, employeeDay, items, row, plain, log);
    return 0;
}
