// Screenshots of the daily report correction: 考勤日报表编辑 with a day's
// times and shift typed over (marked until the save) and the explain pane
// open under the grid on the corrected row.
#include "app/mainwindow.h"
#include "data/connection.h"
#include "jobs/analysis.h"
#include "screenshots.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/reports/dailycorrectionwindow.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

using namespace horalog;

void run(shots::Scene& s)
{
    // The period comes from the factory's context; its begin date anchors both the seeded punches
    // and the analysis range.
    data::Connection& db = s.factory->connection();
    const data::Period p = s.factory->context().Period;
    std::vector<std::string> ids, shifts;
    {
        // EMPLOYEE is read in EMPLID order, and each employee's shift is kept at the same index as
        // its id, so the last loop can put every shift back.
        auto st = db.query("SELECT EMPLID,EMPCLA FROM EMPLOYEE ORDER BY EMPLID");
        while (st->next()) {
            ids.push_back(st->text(0));
            // A NULL shift is stored as an empty string. The restore then writes that empty text
            // back rather than NULL.
            shifts.push_back(st->isNull(1) ? std::string() : st->text(1));
        }
    }
    // Leaves before any table is touched when there are no employees or the period has no days, so
    // nothing needs undoing.
    if (ids.empty() || !p.hasDays())
        return;
    // Shift 001 for everybody; a week of punches, one late morning and one
    // forgotten out-punch.
    db.execute("UPDATE EMPLOYEE SET EMPCLA='001'");
    for (const auto& id : ids)
        for (int d = 0; d < 7; ++d) {
            const data::Date day = p.begin + d;
            const bool late = d == 2, forgot = d == 3;
            // Day offset 2 gets an in-punch at 08:17 instead of 07:56. Day offset 3 gets an empty
            // fourth time, which the check below skips, so that day has three punches and no last
            // out-punch.
            for (const char* t : {late ? "08:17" : "07:56", "12:02", "13:27", forgot ? "" : "17:34"})
                if (*t)
                    db.execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',1)",
                        {data::text(id), day, data::text(t)});
        }
    jobs::AnalysisOptions o;
    o.from = p.begin;
    // begin+6 makes the analysis cover exactly the seven days, offsets 0 to 6, that were seeded
    // above.
    o.to = p.begin + 6;
    o.period = p;
    jobs::RunAnalysis(db, o);

    s.main->OpenChildWindow(QStringLiteral("TFormDayRepUpdate"));
    shots::settle();
    if (auto* w = s.main->findChild<ui::TFormDayRepUpdate*>()) {
        w->idCombo()->setEditText(QString::fromStdString(ids.front()));
        w->quickFind();
        w->list()->fetchAll();
        // These reuse the day offsets 2 and 3 from the seeding loop, so the typed cells fall on
        // the late day and the forgotten day.
        const int late = 2, forgot = 3;
        w->editCell(late, QStringLiteral("DAYIN1"), QStringLiteral("0800"));
        w->editCell(forgot, QStringLiteral("DAYOU2"), QStringLiteral("1730"));
        w->setExplainShown(true);
        // Moves the current cell to DAYIN1 of the late row, so the explain pane is open on that
        // corrected row.
        w->grid()->setCurrentIndex(w->list()->index(late, w->list()->columnOfField(QStringLiteral("DAYIN1"))));
        shots::settle();
        shots::shootWidget("daycorrection-" + s.lang, s.main);
        // Drops the typed values before the window closes.
        w->discardEdits();
        w->closeWindow();
        shots::settle();
    }
    // These statements empty DAYREP and ONETIM completely, not only the rows this scene made.
    db.execute("DELETE FROM DAYREP");
    db.execute("DELETE FROM ONETIM");
    for (size_t i = 0; i < ids.size(); ++i)
        db.execute("UPDATE EMPLOYEE SET EMPCLA=? WHERE EMPLID=?", {data::text(shifts[i]), data::text(ids[i])});
}

} // namespace

static const int registered = horalog::shots::registerScene("correction", &run);
