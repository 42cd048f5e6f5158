#pragma once
// The SQL of the data maintenance: putting the attendance and statistic rules
// back to their delivered values, ending the other sessions of a server
// database before a restore, and the full compaction.

#include "data/connection.h"

#include <string>

namespace horalog::data {

// Rule "001" and the statistic items back to their delivered settings, the
// name of rule "001" and of shift "001" as given (in the operator's
// language), and every shift with less than 480 minutes of punch window back
// to 1440. The upgrade must have run first (it adds RULCZC and RULREC). One
// transaction; throws DbError.
void resetDefaultRules(Connection& c, const std::string& ruleName, const std::string& shiftName);

// PostgreSQL: ends every other session of the connection's database and
// answers how many it ended. SQLite: nothing to do, 0.
int terminateOtherSessions(Connection& c);

// Gives the space of deleted rows back: VACUUM and a truncating checkpoint
// of the log on SQLite (the file shrinks), VACUUM (FULL, ANALYZE) on
// PostgreSQL. Must run outside a transaction. A failure or an interruption
// leaves the data as it was. Throws DbError.
void compactFully(Connection& c);

} // namespace horalog::data
