#pragma once
// Small helpers with which the evaluation steps record what they did in an
// optional DayTrace. Internal to the engine: no public header includes it.

#include "daytrace.h"

namespace horalog::engine::detail {

inline void trace(DayTrace* t, const TraceEvent& e)
{
    if (t)
        t->add(e);
}

// field += value, with the rule step that produced it.
inline void figure(DayTrace* t, int section, const char* field, int value, const char* why)
{
    if (t)
        t->add({TraceKind::Figure, section, 0, value, 0, field, why});
}

// A punch's minutes ("in" or "out") were set to on or off duty.
inline void clampedTo(DayTrace* t, int section, const char* which, int minutes, const char* why)
{
    if (t)
        t->add({TraceKind::Clamped, section, minutes, 0, 0, which, why});
}

} // namespace horalog::engine::detail
