#pragma once
// Statistic items (DEFINE rows) and the values of the daily result row.
//
// The evaluation counts minutes; DAYREP stores most figures as units (hours,
// days or minutes, two decimals) converted per statistic item and, for the
// overtime kinds, multiplied by the rule's rate. WriteDayRow computes every
// value of the row; storing it is the batch jobs' work. An empty value
// (std::nullopt) is stored as NULL: a figure below one minute or a count of 0.
//
// StatisticItems is built once per run. A row with DEFMIN of 0 or less cannot
// be a unit: it is reported as an issue and converts with unit 1.

#include "dayevaluator.h"
#include "issue.h"
#include "rule.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace horalog::engine {

// One DEFINE row (the fields the conversion reads).
struct StatisticItem {
    std::string name; // DEFNAM: the DAYREP column ("DAYWOR", "DAYC01", ...)
    int bound1 = 0; // DEFTE1
    int bound2 = 0; // DEFTE2
    int value1 = 0; // DEFVA1
    int value2 = 0; // DEFVA2
    int value3 = 0; // DEFVA3
    double minutesPerUnit = 60; // DEFMIN
    std::string method = "1"; // DEFMET: "0" by the shift's working time, "1" fixed
};

// The items of the DAYREP columns the row converts, for quick lookup.
enum class DayItem : int {
    Wor,
    Com,
    Abs,
    Res,
    Ove,
    Hol,
    Ycj,
    Lbj,
    Kyj,
    C01,
    C02,
    C03,
    C04,
    C05,
    C06,
    C07,
    C08,
    C09,
    C10,
    C11,
    Count
};

class StatisticItems {
public:
    StatisticItems() = default;
    explicit StatisticItems(std::span<const StatisticItem> rows, std::vector<Issue>* issues = nullptr);

    // The first row whose DEFNAM equals name (trimmed); null when none.
    const StatisticItem* find(std::string_view name) const;
    const StatisticItem* find(DayItem item) const { return m_byItem[static_cast<int>(item)]; }

private:
    std::vector<StatisticItem> m_rows;
    std::array<const StatisticItem*, static_cast<int>(DayItem::Count)> m_byItem{};
};

// Minutes -> units with two decimals. item null: the minutes themselves.
// shouldAttend: the day's should-attend minutes (unit for DEFMET "0").
double ConvertByDefine(int minutes, const StatisticItem* item, int shouldAttend);
double ConvertByDefine(int minutes, std::string_view item, const StatisticItems& items, int shouldAttend);

// The values of one DAYREP row besides DAYEMP, DAYDAT and DAYMON.
struct DayRow {
    std::string shiftCode; // DAYCLA
    std::array<std::string, 6> punchTexts; // DAYIN1, DAYOU1, DAYIN2, DAYOU2, DAYIN3, DAYOU3
    std::optional<double> expected; // DAYYCQ
    std::optional<double> worked; // DAYWOR
    std::optional<double> ordinaryOvertime; // DAYCOM
    std::optional<double> absence; // DAYABS
    std::optional<double> publicRest; // DAYRES
    std::optional<double> restDayOvertime; // DAYOVE
    std::optional<double> holidayOvertime; // DAYHOL
    std::optional<double> extendedOvertime; // DAYYCJ
    std::optional<double> continuousOvertime; // DAYLBJ
    std::optional<double> overnightOvertime; // DAYKYJ
    std::array<std::optional<double>, 15> leave; // DAYC01..DAYC15 (12..15 stay empty)
    std::optional<int> late; // DAYLAT (minutes)
    std::optional<int> lateCount; // DAYLTI
    std::optional<int> early; // DAYEAR (minutes)
    std::optional<int> earlyCount; // DAYETI
    std::optional<int> absenceCount; // DAYATI
    std::optional<int> missingPunches; // DAYLEK

    void clear();

    // Calls fn(column, value) for every DAYREP column of the row, in table
    // order: texts as const std::string&, counts and whole minutes as
    // const std::optional<int>&, converted figures as const std::optional<double>&.
    template <typename Fn> void forEachColumn(Fn&& fn) const
    {
        static constexpr const char* kTexts[6] = {"DAYIN1", "DAYOU1", "DAYIN2", "DAYOU2", "DAYIN3", "DAYOU3"};
        static constexpr const char* kLeaves[15] = {"DAYC01", "DAYC02", "DAYC03", "DAYC04", "DAYC05", "DAYC06",
            "DAYC07", "DAYC08", "DAYC09", "DAYC10", "DAYC11", "DAYC12", "DAYC13", "DAYC14", "DAYC15"};
        fn("DAYCLA", shiftCode);
        for (int i = 0; i < 6; ++i)
            fn(kTexts[i], punchTexts[i]);
        fn("DAYWOR", worked);
        fn("DAYLAT", late);
        fn("DAYLTI", lateCount);
        fn("DAYEAR", early);
        fn("DAYETI", earlyCount);
        fn("DAYABS", absence);
        fn("DAYRES", publicRest);
        fn("DAYCOM", ordinaryOvertime);
        fn("DAYOVE", restDayOvertime);
        fn("DAYHOL", holidayOvertime);
        fn("DAYYCJ", extendedOvertime);
        for (int i = 0; i < 15; ++i)
            fn(kLeaves[i], leave[i]);
        fn("DAYLBJ", continuousOvertime);
        fn("DAYKYJ", overnightOvertime);
        fn("DAYATI", absenceCount);
        fn("DAYLEK", missingPunches);
        fn("DAYYCQ", expected);
    }
};

// The row of an evaluated day. A day without shift text (no schedule) gives
// a row with empty texts and figures. A day whose codes name no shift is
// written like an evaluated day on which nothing was counted: its texts and
// most figures are empty, but ordinary overtime of 0 minutes is still raised
// to RULPJV when RULPJC is 0.
void WriteDayRow(const DayResult& result, const Rule& rule, const StatisticItems& items, DayRow& row);

// The row of a day without shift: DAYCLA "000", everything else empty.
void WriteEmptyDayRow(DayRow& row);

// The month report's attendance rate DAYWOR / DAYYCQ, half up to two
// decimals; empty when DAYYCQ is empty or not above 0.
std::optional<double> AttendanceRate(std::optional<double> worked, std::optional<double> expected);

} // namespace horalog::engine
