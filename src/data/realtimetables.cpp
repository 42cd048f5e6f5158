/*
 * Records device punches in ONETIM and keeps REALDAY, the list of (employee, day) pairs whose day
 * punches wait for a rebuild. storeRealtimePunches maps each enrol number to an employee, inserts
 * the punch and records its pair, all in one transaction. pendingDays reads the pairs back in
 * order, and removePendingDays deletes the pairs a rebuild has handled, inside the caller's
 * transaction.
 */
#include "realtimetables.h"

namespace horalog::data {

void createRealtimeTables(Connection& db)
{
    // Only the table's presence is checked; an existing REALDAY is left as it is.
    if (db.tableExists("REALDAY"))
        return;
    const Dialect& d = db.dialect();
    db.exec("CREATE TABLE REALDAY (REAEMP " + d.columnType(ColumnType::Text, 20, false) + " NOT NULL, READAT "
        + d.columnType(ColumnType::Date, 0, false) + " NOT NULL, PRIMARY KEY (REAEMP, READAT))");
}

void storeRealtimePunches(Connection& db, std::vector<RealtimePunch>& punches)
{
    if (punches.empty())
        return;
    Transaction tx(db, WriteClaim{{"ONETIM", "REALDAY"}, {}});
    auto employee = db.prepare("SELECT EMPLID, EMPNAM FROM EMPLOYEE WHERE EMPCAR=? ORDER BY EMPNTD");
    // The unique key (employee, day, time, device) turns a punch sent again
    // into nothing.
    auto insert = db.prepare("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',?) "
                             "ON CONFLICT DO NOTHING");
    auto pending = db.prepare("INSERT INTO REALDAY (REAEMP,READAT) VALUES (?,?) ON CONFLICT DO NOTHING");
    for (RealtimePunch& p : punches) {
        employee->bindAll({text(p.enrol)});
        employee->query();
        // When several employees carry the same card number, ORDER BY EMPNTD makes the lowest
        // EMPNTD win.
        if (employee->next()) {
            p.employee = employee->text(0);
            p.name = employee->isNull(1) ? std::string() : employee->text(1);
        } else {
            p.employee = p.enrol;
            p.name.clear();
        }
        // Reads any further matches to the end before the statement is bound again for the next
        // punch.
        while (employee->next()) { }
        insert->bindAll({text(p.employee), p.day, text(p.time), integer(p.device)});
        // execute answers the rows changed, so 0 means the conflict clause skipped a punch already
        // stored.
        p.stored = insert->execute() > 0;
        pending->bindAll({text(p.employee), p.day});
        // The pair is recorded even for a duplicate punch; a pair already waiting is kept once.
        pending->execute();
    }
    tx.commit();
}

std::vector<PendingDay> pendingDays(Connection& db)
{
    std::vector<PendingDay> out;
    auto st = db.query("SELECT REAEMP, READAT FROM REALDAY ORDER BY REAEMP, READAT");
    while (st->next())
        out.push_back({st->text(0), st->toDate(1)});
    return out;
}

void removePendingDays(Connection& db, const std::vector<PendingDay>& days)
{
    auto st = db.prepare("DELETE FROM REALDAY WHERE REAEMP=? AND READAT=?");
    for (const PendingDay& p : days) {
        st->bindAll({text(p.employee), p.day});
        st->execute();
    }
}

} // namespace horalog::data
