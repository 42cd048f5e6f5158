/*
 * Data maintenance SQL for both database kinds. resetDefaultRules rewrites rule "001", the
 * statistic items and shift "001" in one transaction. terminateOtherSessions acts only on
 * PostgreSQL, and compactFully runs the kind-specific full compaction.
 */
#include "maintenancetables.h"

namespace horalog::data {

void resetDefaultRules(Connection& c, const std::string& ruleName, const std::string& shiftName)
{
    const Dialect& d = c.dialect();
    Transaction t(c);
    // The values go to RULREP, RULPSJ, RULLA1, RULRVA, RULCZC, RULREC and RULNAM in that order;
    // RULCZC and RULREC are boolean.
    c.execute("UPDATE " + d.ident("RULE")
            + " SET RULREP=?,RULPSJ=?,RULLA1=?,RULRVA=?,RULCZC=?,RULREC=?,RULNAM=? WHERE RULEID=?",
        {integer(5), integer(30), integer(5), integer(120), Value(true), Value(false), text(ruleName), text("001")});
    // One UPDATE reused for every item. Its last parameter is DEFNAM, and DEFUNI holds the unit
    // ("M" or "H"). Minute items get DEFMIN 1, hour items 60.
    const std::string define = "UPDATE " + d.ident("DEFINE")
        + " SET DEFUNI=?,DEFTE1=?,DEFVA1=?,DEFTE2=?,DEFVA2=?,DEFTE3=?,DEFVA3=?,DEFVAL=?,DEFMIN=?,DEFMET=? WHERE "
          "DEFNAM=?";
    // Late and early leave count in minutes, everything else in hours.
    for (const char* name : {"DAYLAT", "DAYEAR"})
        c.execute(define,
            {text("M"), integer(1), integer(1), integer(1), integer(1), integer(1), integer(1), integer(1), integer(1),
                text("1"), text(name)});
    std::vector<std::string> hourItems = {"DAYWOR", "DAYABS", "DAYRES", "DAYCOM", "DAYOVE", "DAYHOL", "DAYYCJ"};
    // Adds the eleven leave items with two-digit numbers: n = 1 gives "DAYC01", n = 10 gives
    // "DAYC10".
    for (int n = 1; n <= 11; ++n)
        hourItems.push_back((n < 10 ? "DAYC0" : "DAYC") + std::to_string(n));
    for (const auto& name : hourItems)
        c.execute(define,
            {text("H"), integer(1), integer(1), integer(1), integer(1), integer(1), integer(1), integer(1), integer(60),
                text("1"), text(name)});
    c.execute("UPDATE " + d.ident("CLASS") + " SET CLANAM=? WHERE CLASID=?", {text(shiftName), text("001")});
    // Every shift, not only "001", with CLAPSJ below 480 is set to 1440.
    c.execute("UPDATE " + d.ident("CLASS") + " SET CLAPSJ=? WHERE CLAPSJ<?", {integer(1440), integer(480)});
    t.commit();
}

int terminateOtherSessions(Connection& c)
{
    if (c.kind() != DbKind::Postgres)
        return 0;
    // The query returns one row per other session of the current database, and each true result
    // counts as one ended session.
    auto st = c.query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                      "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    int ended = 0;
    while (st->next())
        if (st->toBool(0))
            ++ended;
    return ended;
}

void compactFully(Connection& c)
{
    if (c.kind() == DbKind::Sqlite) {
        // The checkpoint runs after VACUUM, so the pages VACUUM freed are written into the main
        // file and then cut off.
        c.exec("VACUUM");
        // In WAL mode the file gives its pages back only when the log is
        // written into it.
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } else {
        c.exec("VACUUM (FULL, ANALYZE)");
    }
}

} // namespace horalog::data
