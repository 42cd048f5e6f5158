#pragma once
// The content every new database is delivered with: the administrator, the
// default rule and shift, the statistic items, the base codes, the import
// column map and the stored statements.

#include "data/connection.h"

namespace horalog::data {

// The administrator's first password; operators change it after the first
// login.
constexpr const char* kAdminFirstPassword = "admin";
// Rights groups of ten characters each; the administrator holds all of them.
constexpr int kRightsLength = 240;

void writeDeliveredContent(Connection& c);

} // namespace horalog::data
