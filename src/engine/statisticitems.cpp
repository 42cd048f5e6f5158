/*
 * Turns a day's evaluated minutes into the values of one daily result row, converting each through
 * the statistic item named after its column. StatisticItems copies the DEFINE rows and caches the
 * first match for each DayItem, so WriteDayRow needs no search. ConvertByDefine applies an item's
 * within-hour rounding and unit. WriteDayRow adds the rule's ordinary-overtime raise, the cap
 * split and the rates. AttendanceRate derives the month rate from two converted figures.
 */
#include "statisticitems.h"
#include "text.h"

#include <cmath>

namespace horalog::engine {

namespace {

// Listed in DayItem order; the assert keeps the counts equal, so m_byItem[i] belongs to column
// kItemNames[i].
constexpr const char* kItemNames[]
    = {"DAYWOR", "DAYCOM", "DAYABS", "DAYRES", "DAYOVE", "DAYHOL", "DAYYCJ", "DAYLBJ", "DAYKYJ", "DAYC01", "DAYC02",
        "DAYC03", "DAYC04", "DAYC05", "DAYC06", "DAYC07", "DAYC08", "DAYC09", "DAYC10", "DAYC11"};
static_assert(std::size(kItemNames) == static_cast<size_t>(DayItem::Count));

std::optional<double> converted(
    int minutes, const StatisticItems& items, DayItem item, int shouldAttend, double rate = 1.0)
{
    // The rate multiplies units that are already rounded, so 0.83 at rate 1.5 gives 1.245.
    if (minutes < 1)
        return std::nullopt;
    return ConvertByDefine(minutes, items.find(item), shouldAttend) * rate;
}

std::optional<int> counted(int n)
{
    return n >= 1 ? std::optional<int>(n) : std::nullopt;
}

} // namespace

StatisticItems::StatisticItems(std::span<const StatisticItem> rows, std::vector<Issue>* issues)
    : m_rows(rows.begin(), rows.end())
{
    for (const StatisticItem& r : m_rows) {
        if (!(r.minutesPerUnit > 0) && issues)
            issues->push_back({IssueCode::InvalidStatisticUnit, Severity::Warning,
                "statistic item " + r.name + ": DEFMIN is not above 0; minutes are written as they are"});
    }
    // A column with no DEFINE row caches null, and ConvertByDefine then returns the minutes
    // unchanged.
    for (int i = 0; i < static_cast<int>(DayItem::Count); ++i)
        m_byItem[i] = find(kItemNames[i]);
}

const StatisticItem* StatisticItems::find(std::string_view name) const
{
    const std::string_view key = trimmed(name);
    // The search is linear, and when names repeat the first row wins.
    for (const StatisticItem& r : m_rows)
        if (trimmed(r.name) == key)
            return &r;
    return nullptr;
}

double ConvertByDefine(int minutes, const StatisticItem* item, int shouldAttend)
{
    double unit = 1;
    double m = minutes;
    if (item) {
        unit = item->minutesPerUnit;
        // DEFMET "0" divides by the should-attend minutes, so 240 of 480 gives 0.5. When
        // shouldAttend is 0 or less, DEFMIN stays the unit.
        if (trimmed(item->method) == "0" && shouldAttend > 0)
            unit = shouldAttend;
        // Rounding of the minutes within the hour.
        const int r = minutes % 60;
        // Two bands when bound2 < bound1, three when bound1 < bound2, none when they are equal.
        // With bounds 15 and 45 and values 0, 30 and 60: 130 minutes (r 10) count as 120, 150
        // stays 150, and 170 (r 50) counts as 180.
        if (r > 0 && item->bound1 > 1) {
            if (item->bound2 < item->bound1) {
                m = double(minutes - r) + (r < item->bound1 ? item->value1 : item->value3);
            } else if (item->bound1 < item->bound2) {
                m = double(minutes - r)
                    + (r < item->bound1        ? item->value1
                            : r < item->bound2 ? item->value2
                                               : item->value3);
            }
        }
        // Halves go to even, so 1 minute in units of 8 (0.125) gives 0.12.
        if (!(unit > 0))
            unit = 1; // reported when the items were loaded
    }
    // Two decimals, halves to the even neighbour (the current rounding mode).
    return std::nearbyint(m / unit * 100) / 100;
}

double ConvertByDefine(int minutes, std::string_view item, const StatisticItems& items, int shouldAttend)
{
    return ConvertByDefine(minutes, items.find(item), shouldAttend);
}

void DayRow::clear()
{
    shiftCode.clear();
    for (std::string& t : punchTexts)
        t.clear();
    for (auto* v : {&expected, &worked, &ordinaryOvertime, &absence, &publicRest, &restDayOvertime, &holidayOvertime,
             &extendedOvertime, &continuousOvertime, &overnightOvertime})
        v->reset();
    for (auto& v : leave)
        v.reset();
    for (auto* v : {&late, &lateCount, &early, &earlyCount, &absenceCount, &missingPunches})
        v->reset();
}

void WriteDayRow(const DayResult& result, const Rule& rule, const StatisticItems& items, DayRow& row)
{
    row.clear();
    row.shiftCode = result.shiftCode;
    row.punchTexts = result.punchTexts;
    // A day without shift text is written empty. A day whose codes name no
    // shift is written from its reset accumulators, like any evaluated day.
    if (!result.evaluated && !result.scheduled)
        return;
    const DayFigures& f = result.figures;
    const int sa = result.shouldAttend;

    row.expected = converted(sa, items, DayItem::Wor, sa);

    // The raise applies only between ordinaryRaiseFrom and ordinaryRaiseTo. With 30 and 60, 45
    // becomes 60 while 90 stays 90.
    int ordinary = f.ordinaryOvertime;
    if (ordinary >= rule.ordinaryRaiseFrom && rule.ordinaryRaiseTo >= ordinary)
        ordinary = rule.ordinaryRaiseTo;

    // Late and early minutes may count as attendance; beyond the shift's
    // cap the attendance is ordinary overtime.
    const int w = f.worked + (rule.lateEarlyCountAsWork ? f.late + f.early : 0);
    // Above the cap, worked becomes the cap and the excess joins ordinary overtime. Cap 480 with
    // 500 worked and 30 ordinary gives 480 and 50 minutes. A cap below 1 leaves both figures
    // empty.
    if (w > result.clapsj) {
        if (result.clapsj >= 1) {
            row.worked = ConvertByDefine(result.clapsj, items.find(DayItem::Wor), sa);
            row.ordinaryOvertime
                = ConvertByDefine(ordinary + w - result.clapsj, items.find(DayItem::Com), sa) * rule.rateOrdinary;
        }
    } else {
        row.worked = converted(w, items, DayItem::Wor, sa);
        row.ordinaryOvertime = converted(ordinary, items, DayItem::Com, sa, rule.rateOrdinary);
    }

    row.late = counted(f.late);
    row.lateCount = counted(f.lateCount);
    row.early = counted(f.early);
    row.earlyCount = counted(f.earlyCount);
    row.absenceCount = counted(f.absenceCount);
    row.missingPunches = counted(f.missingPunches);

    row.absence = converted(f.absence, items, DayItem::Abs, sa);
    row.publicRest = converted(f.publicRest, items, DayItem::Res, sa);
    row.restDayOvertime = converted(f.restDayOvertime, items, DayItem::Ove, sa, rule.rateRestDay);
    row.holidayOvertime = converted(f.holidayOvertime, items, DayItem::Hol, sa, rule.rateHoliday);
    row.extendedOvertime = converted(f.extendedOvertime(), items, DayItem::Ycj, sa, rule.rateExtended);
    row.continuousOvertime = converted(f.continuousOvertime, items, DayItem::Lbj, sa, rule.rateContinuous);
    row.overnightOvertime = converted(f.overnightOvertime, items, DayItem::Kyj, sa, rule.rateOvernight);
    // Only the first kLeaveTypes leave columns are filled; the rest stay empty from clear().
    for (int k = 0; k < kLeaveTypes; ++k)
        row.leave[k] = converted(f.leave[k], items, static_cast<DayItem>(static_cast<int>(DayItem::C01) + k), sa);
}

void WriteEmptyDayRow(DayRow& row)
{
    row.clear();
    row.shiftCode = "000";
}

std::optional<double> AttendanceRate(std::optional<double> worked, std::optional<double> expected)
{
    if (!expected || !(*expected > 0))
        return std::nullopt;
    // A missing worked figure counts as 0. Halves round up: 1 of 8 is 0.125, so 12.5 + 0.5 floors
    // to 13 and the rate is 0.13. The 1e-9 lifts values that binary division leaves just under a
    // half.
    const double rate = worked.value_or(0) / *expected;
    // Half up: the third decimal decides.
    return std::floor(rate * 100 + 0.5 + 1e-9) / 100;
}

} // namespace horalog::engine
