#pragma once
// Leaves in the day evaluation: the day leave list, cutting leaves out of the
// working sections, and the overtime registrations (Lv13, Lv14, Lv15).
//
// The jobs hand the employee's LEAVE rows around the day; the evaluator does
// the rest. None of these routines fails: rows that do not concern the day or
// meet no section are left out (and show in the trace).

#include "date.h"
#include "evaluationmode.h"
#include "shiftwork.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace horalog::engine {

class DayTrace;

// One LEAVE row. Begin and end are date-times to the minute.
struct LeaveRow {
    std::string type; // LEATYP, "lv01".."lv15"
    Date beginDate; // LEABEG
    int beginMinute = 0;
    Date endDate; // LEAEND
    int endMinute = 0;
    int64_t key = 0; // LEANTD: orders leaves that begin at the same minute

    int64_t beginStamp() const { return int64_t(beginDate.days) * 1440 + beginMinute; }
    int64_t endStamp() const { return int64_t(endDate.days) * 1440 + endMinute; }
};

// The order in which the evaluation takes a day's leaves, whatever order they
// are handed in: by begin, then by key (LEANTD), as the database reads them.
// It matters: only the first eight leaves of a day count, and each leave cuts
// the sections the leaves before it left. Rows of the same begin and key
// (a caller that has no keys) keep the order given.
bool leaveRowBefore(const LeaveRow& a, const LeaveRow& b);

// Leave type number 1..15 of a LEATYP text, 0 when it is none of them. The
// first five characters are compared, trimmed; the analysis compares them in
// lower case, the correction as stored.
int leaveTypeOf(std::string_view leatyp, EvaluationMode mode);

// An entry of the day leave list: type and span on the day's time line.
struct DayLeave {
    int type = 0;
    int begin = 0;
    int end = 0;
};

inline constexpr int kDayLeaveMax = 8;

struct DayLeaveList {
    std::array<DayLeave, kDayLeaveMax> items{};
    int count = 0;
    bool lv12 = false; // an Lv12 ("调休") leave lies on the day

    void clear()
    {
        count = 0;
        lv12 = false;
    }
    std::span<const DayLeave> entries() const { return {items.data(), static_cast<size_t>(count)}; }
};

// The day's leave work table of the analysis ("cdsLeave"): entries clipped
// to the shifts of the day, kept for all shift codes of that day.
class DayLeaveTable {
public:
    struct Entry {
        std::string_view type; // LEATYP as stored (views the caller's LeaveRow)
        int begin = 0;
        int end = 0;
    };
    void clear() { m_entries.clear(); }
    void append(const Entry& e);
    std::span<const Entry> entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// Clips the leave rows to the shift (first ON to last OFF on day d) and
// appends them to the table; only when the shift has sections. The rows are
// taken in the order given (EvaluateDay hands them in leave order).
void LoadDayLeaves(const Shift& shift, std::span<const LeaveRow> rows, Date d, DayLeaveTable& table);

// The day leave list from the table (analysis), at most eight entries.
void buildDayLeaveList(const DayLeaveTable& table, DayLeaveList& list);

// The correction's form: the list straight from the rows touching day d, in
// the order given.
void buildDayLeaveListFromRows(std::span<const LeaveRow> rows, Date d, DayLeaveList& list);

// Cuts the Lv01..Lv11 leaves out of the working sections and adds their
// minutes to work.leaveMinutes.
void CutLeaves(ShiftWork& work, const DayLeaveList& list, DayTrace* trace = nullptr);

// Lv13 narrows the first overtime section it meets; Lv14/Lv15 set flags.
void ApplyOvertimeRegistrations(ShiftWork& work, const DayLeaveList& list, DayTrace* trace = nullptr);

} // namespace horalog::engine
