#pragma once
// What the enrolment transfer reads of EMPLOYEE: the active employees (no
// leave date), whom the device users are matched against and whom the
// registration page lists with their enrol and card numbers.

#include "data/connection.h"
#include "data/departmenttables.h"

#include <vector>

namespace horalog::data {

// Every employee whose EMPLEA is null, ordered by EMPLID; EMPLEA stays empty.
std::vector<TreeEmployeeRow> activeEmployeeRows(Connection& db);

} // namespace horalog::data
