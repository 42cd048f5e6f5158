#pragma once
// The day accumulators of the evaluation, in minutes (counts where said), and
// the DAYREP field each one ends in.

#include "shiftwork.h"

#include <array>

namespace horalog::engine {

struct DayFigures {
    int worked = 0; // DAYWOR: kind-1 sections
    int late = 0; // DAYLAT
    int lateCount = 0; // DAYLTI
    int early = 0; // DAYEAR
    int earlyCount = 0; // DAYETI
    int absence = 0; // DAYABS
    int absenceCount = 0; // DAYATI
    int missingPunches = 0; // DAYLEK
    int publicRest = 0; // DAYRES: unworked planned minutes on rest days and holidays
    int ordinaryOvertime = 0; // DAYCOM: kind-2 sections
    int restDayOvertime = 0; // DAYOVE
    int holidayOvertime = 0; // DAYHOL
    int extendedStay = 0; // DAYYCJ part: stays after off duty
    int extendedKind4 = 0; // DAYYCJ part: kind-4 sections
    int continuousOvertime = 0; // DAYLBJ: kind-3 sections ("连班")
    int overnightOvertime = 0; // DAYKYJ: kind-5 sections ("跨夜加班")
    std::array<int, kLeaveTypes> leave{}; // DAYC01..DAYC11

    int extendedOvertime() const { return extendedStay + extendedKind4; }
    int leaveTotal() const;
};

} // namespace horalog::engine
