#pragma once
// What the month punch card reads besides its stored statements: which
// employees' punch texts carry the device number.

#include "data/connection.h"

#include <string>
#include <unordered_map>

namespace horalog::data {

// Every employee's device-number flag (IsWithMacNo of the employee's rule),
// keyed by the work number without surrounding blanks. An employee whose rule
// is missing is not in the map.
std::unordered_map<std::string, bool> punchCardDeviceFlags(Connection& db);

} // namespace horalog::data
