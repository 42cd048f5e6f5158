/*
 * Reads every employee who has not left (EMPLEA null) into tree rows ordered by work number.
 */
#include "data/enrolmenttables.h"

namespace horalog::data {

std::vector<TreeEmployeeRow> activeEmployeeRows(Connection& db)
{
    auto st = db.query("SELECT EMPLID,EMPCAR,EMPDEP,EMPNAM,EMPSPA,EMPENT,EMPCLA FROM EMPLOYEE WHERE EMPLEA IS NULL "
                       "ORDER BY EMPLID");
    std::vector<TreeEmployeeRow> rows;
    while (st->next()) {
        TreeEmployeeRow r;
        r.EMPLID = st->text(0);
        r.EMPCAR = st->text(1);
        r.EMPDEP = st->text(2);
        r.EMPNAM = st->text(3);
        r.EMPSPA = st->text(4);
        // A null entry date becomes a default Date; EMPLEA is not selected and keeps its default.
        r.EMPENT = st->isNull(5) ? Date() : st->toDate(5);
        r.EMPCLA = st->text(6);
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace horalog::data
