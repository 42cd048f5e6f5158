// Screenshot of the report template editor (报表模板设计) over the daily report
// of the login's period: the template's settings and columns beside the live
// preview of its pages.
#include "app/mainwindow.h"
#include "data/connection.h"
#include "screenshots.h"
#include "ui/base/factory.h"
#include "ui/reports/templatedesigner.h"

#include <QDialog>

namespace {

using namespace horalog;

void run(shots::Scene& s)
{
    data::Connection& db = s.factory->connection();
    const data::Period period = s.factory->context().Period;
    if (!period.hasDays())
        return;
    // A week of results for the scene's employees.
    {
        auto emp = db.query("SELECT EMPLID FROM EMPLOYEE ORDER BY EMPLID");
        std::vector<std::string> ids;
        while (emp->next())
            ids.push_back(emp->text(0));
        data::Transaction tx(db);
        db.execute("DELETE FROM DAYREP");
        int n = 0;
        for (const std::string& id : ids)
            for (engine::Date d = period.begin; d < period.begin + 7; d = d + 1, ++n)
                db.execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYCLA,DAYIN1,DAYOU1,DAYWOR,DAYLAT,DAYABS) "
                           "VALUES (?,?,?,'001',?,'17:30',?,?,0)",
                    {data::text(id), d, data::text(period.month), data::text(n % 5 ? "07:58" : "08:07"),
                        data::Value(n % 6 ? 8.0 : 7.5), data::Value(n % 5 ? 0.0 : 7.0)});
        tx.commit();
    }
    reports::ReportRequest r;
    r.kind = reports::ReportKind::Daily;
    r.period = period;
    r.from = data::toQDate(period.begin);
    r.to = data::toQDate(period.end);
    QDialog* d = ui::createTemplateDesigner(s.main, r);
    if (!d)
        return;
    d->show();
    shots::settle(1200);
    shots::shootWidget(QStringLiteral("template-designer-") + s.lang, d);
    d->close();
    delete d;
}

const int registered = shots::registerScene("templates", &run);

} // namespace
