#pragma once
// The working copy of one shift while a day is evaluated under it: its
// sections as leaves and overtime registrations left them, the punches each
// section got, the rest starts, the leave flags and leave minutes. Owned by
// the DayEvaluator and reused from day to day (no allocation once warm).
// The routines that work on it are the evaluation steps in dayevaluator.h
// and leave.h; they are public so that each step can be tested on its own.

#include "shift.h"

#include <array>
#include <vector>

namespace horalog::engine {

// A punch held by a section: minutes on the day's time line (0 counts as
// missing in the evaluation), and the index of the punch in the employee's
// list, -1 when the minutes were set by a rule rather than by a punch.
struct PunchRef {
    int minutes = 0;
    int index = -1;
    bool hasPunch() const { return index >= 0; }
};

// A punch of the day as AssignPunches reads it.
struct DayPunch {
    int minutes = 0; // + 1440 for a punch dated the next day
    int index = -1; // into the employee's punch list
};

inline constexpr int kMiddleMax = 13; // one-section shift
inline constexpr int kMiddleMaxSeveral = 6; // per section of a several-section shift
inline constexpr int kRestStarts = 3; // only the first three sections place rests
inline constexpr int kLeaveTypes = 11; // Lv01..Lv11 -> DAYC01..DAYC11

struct WorkSection : Section {
    PunchRef in;
    PunchRef out;
    std::array<PunchRef, kMiddleMax> middle{};
    int middleCount = 0;
};

struct ShiftWork {
    const Shift* shift = nullptr;
    std::vector<WorkSection> sections;
    std::array<int, kRestStarts> restStart{};
    std::array<bool, kRestStarts> hasRestStart{};
    std::array<int, kRestStarts> storedRest{};
    bool lv12 = false; // "调休": the weekly rest day does not apply
    bool lv14 = false; // "公休加班": every section is a rest section
    bool lv15 = false; // "节日加班": every section is a holiday section
    std::array<int, kLeaveTypes> leaveMinutes{};

    // Fresh copy of the shift's sections with every rest set to 0.
    void load(const Shift& s);
};

} // namespace horalog::engine
