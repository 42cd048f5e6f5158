/*
 * Reads the device-number flag of every employee through their rule.
 */
#include "monthcardtables.h"

#include "engine/text.h"

namespace horalog::data {

std::unordered_map<std::string, bool> punchCardDeviceFlags(Connection& db)
{
    const std::string rule = db.dialect().ident("RULE");
    auto st = db.query(
        "SELECT EMPLID," + rule + ".IsWithMacNo FROM EMPLOYEE," + rule + " WHERE EMPATT=RULEID ORDER BY EMPLID");
    std::unordered_map<std::string, bool> out;
    // A NULL flag counts as false. Keys are trimmed, so two work numbers that differ only by
    // blanks share one entry, and the later row by EMPLID wins.
    while (st->next())
        out[std::string(engine::trimmed(st->textView(0)))] = !st->isNull(1) && st->toBool(1);
    return out;
}

} // namespace horalog::data
