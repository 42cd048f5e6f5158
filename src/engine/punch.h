#pragma once
// A punch as the day evaluation reads it: one ONETIM row (date, "hh:mm" text,
// device). The jobs hand an employee's punches ordered by date and time, the
// order in which the punch store returns them.

#include "date.h"

#include <string>

namespace horalog::engine {

struct Punch {
    Date date; // ONEDAT
    std::string time; // ONETIM as stored; a text that is not "hh:mm" is skipped
    int device = 0; // ONEDEV; 0 (or none) is shown as "*"
};

} // namespace horalog::engine
