// Screenshots of the shift editor (班次编辑) with the sections of a shift and
// its section dialog (班段设置), the rule editor (考勤规则) and the schedule
// window (排班登记) with a scheduled period and its legend.
#include "app/mainwindow.h"
#include "data/connection.h"
#include "data/policytables.h"
#include "data/qtdate.h"
#include "policy/schedule.h"
#include "policy/shifts.h"
#include "screenshots.h"
#include "ui/base/factory.h"
#include "ui/policy/policytablewindows.h"
#include "ui/policy/schedulewindow.h"
#include "ui/policy/shiftwindow.h"

#include <QTableWidget>

namespace {

using namespace horalog;

void addDemoPolicy(data::Connection& db, const data::Period& period)
{
    // Creates shift 002 with these fixed values before its sections are saved.
    policy::SaveShift(db, {"002", "中班", 1440, {}}, true);
    policy::SectionInput s;
    s.type = "01";
    s.begin = QStringLiteral("12:00");
    s.onDuty = QStringLiteral("14:00");
    s.offDuty = QStringLiteral("18:00");
    s.end = QStringLiteral("18:30");
    // The input is reused for the second section, so fields not reassigned keep their values; type
    // stays "01". The second section begins at 18:31, one minute after the first ends, and adds a
    // rest of 30.
    policy::SaveSection(db, "002", 0, s);
    s.begin = QStringLiteral("18:31");
    s.onDuty = QStringLiteral("19:00");
    s.offDuty = QStringLiteral("23:00");
    s.end = QStringLiteral("23:59");
    s.rest = QStringLiteral("30");
    policy::SaveSection(db, "002", 0, s);
    std::vector<std::string> all;
    for (const char* id : {"1001", "1002"})
        all.push_back(id);
    // First 1001 and 1002 get shift 001 over the whole period. Then 1002 gets 002 for days 7 to
    // 13, and both get 000 on day 20 alone, since from equals to.
    policy::ScheduleRequest r;
    r.employees = all;
    r.code = QStringLiteral("001");
    r.from = period.begin;
    r.to = period.end;
    policy::AssignShift(db, r);
    r.employees = {"1002"};
    r.code = QStringLiteral("002");
    r.from = period.begin + 7;
    r.to = period.begin + 13;
    policy::AssignShift(db, r);
    r.code = QStringLiteral("000");
    // employees must be reset, because the second assignment narrowed it to 1002.
    r.employees = all;
    r.from = r.to = period.begin + 20;
    policy::AssignShift(db, r);
}

void removeDemoPolicy(data::Connection& db)
{
    // The table name goes through the dialect's ident before every SHIFT row is deleted. Only then
    // is shift 002 itself removed.
    db.execute("DELETE FROM " + db.dialect().ident("SHIFT"));
    data::deleteShiftRecord(db, "002");
}

void run(shots::Scene& s)
{
    data::Connection& db = s.factory->connection();
    addDemoPolicy(db, s.factory->context().Period);

    {
        // Each window lives in its own block, so it is destroyed before the next one opens.
        ui::TFormClass w(s.main);
        w.reload("002");
        w.resize(960, 560);
        w.show();
        shots::settle();
        shots::shootWidget("shifts-" + s.lang, &w);
        // The section dialog is declared after the shift window and parented to it, so it is
        // destroyed first at the end of the block.
        ui::TFormSection sec(db, "002", QStringLiteral("中班"), &w);
        sec.show();
        shots::settle();
        shots::shootWidget("sections-" + s.lang, &sec);
    }
    {
        ui::TFormSimpleRule w(s.main);
        w.show();
        shots::settle();
        shots::shootWidget("rules-" + s.lang, &w);
    }
    {
        // Shown at a fixed 1280x720 so the schedule grid and its legend have room.
        ui::TFormPB w(s.main);
        w.resize(1280, 720);
        w.show();
        shots::settle();
        shots::shootWidget("schedule-" + s.lang, &w);
    }
    removeDemoPolicy(db);
}

const int registered = shots::registerScene("policy", &run);

} // namespace
