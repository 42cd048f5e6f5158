#pragma once
// Holidays (HOLIDAY rows) and weekly rest days (EMPRES) for the day
// evaluation. Pure functions; nothing here fails.

#include "date.h"
#include "evaluationmode.h"

#include <span>
#include <string_view>

namespace horalog::engine {

// One HOLIDAY row: HOLDAT and HOLEND (no date when the column is empty).
struct HolidayRange {
    Date first;
    Date last;
};

// Analysis: d lies within [HOLDAT, HOLEND] of some row (a row without HOLEND
// covers nothing). Correction: some row's HOLDAT is d.
bool IsHoliday(std::span<const HolidayRange> holidays, Date d, EvaluationMode mode = EvaluationMode::Analysis);

struct RestDayFlags {
    bool morning = false; // "上午": the first section is a rest section
    bool afternoon = false; // "下午": the sections after the first are rest sections
    bool wholeDay = false; // every section is a rest section
    bool any() const { return morning || afternoon || wholeDay; }
};

// The rest flags of day d from the EMPRES pattern ("6371": Saturday whole
// day, Sunday morning); all false when an Lv12 leave lies on the day.
RestDayFlags RestFlags(std::string_view empres, Date d, bool lv12);

} // namespace horalog::engine
