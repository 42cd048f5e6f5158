#include "holiday.h"

namespace horalog::engine {

bool IsHoliday(std::span<const HolidayRange> holidays, Date d, EvaluationMode mode)
{
    for (const HolidayRange& h : holidays) {
        if (mode == EvaluationMode::Correction) {
            // The correction looks at the first day only; longer holidays
            // are not considered there.
            if (h.first.valid() && h.first == d)
                return true;
        } else if (h.first.valid() && h.last.valid() && h.first <= d && d <= h.last) {
            return true;
        }
    }
    return false;
}

RestDayFlags RestFlags(std::string_view empres, Date d, bool lv12)
{
    RestDayFlags flags;
    if (lv12 || !d.valid())
        return flags;
    // Day of week counted Sunday = 1 .. Saturday = 7.
    const int iso = d.isoWeekday();
    const int dow = iso == 7 ? 1 : iso + 1;
    for (size_t i = 0; i + 1 < empres.size(); i += 2) {
        const char w = empres[i];
        if (w < '0' || w > '9')
            continue;
        const int day = w - '0';
        if (day + 1 != dow && (day + 1) % 7 != dow)
            continue;
        switch (empres[i + 1]) {
        case '1':
            flags.morning = true;
            break;
        case '2':
            flags.afternoon = true;
            break;
        case '3':
            flags.wholeDay = true;
            break;
        default:
            break;
        }
        break; // the first matching pair decides
    }
    return flags;
}

} // namespace horalog::engine
