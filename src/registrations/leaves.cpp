/*
 * Stores, changes and deletes leave rows, each write in one transaction that claims the MEMO and
 * LEAVE tables. RegisterLeave checks the entry, the employee list and the period's population
 * before writing anything. It then inserts one remark row and one leave row per employee that
 * points at it. ChangeLeave reads the remark text the same way remarkChangeIsShared does, to
 * decide whether a changed remark rewrites the shared row or gets a row of its own. Leave types
 * are stored only in the lower-case form leaveTypeKey gives.
 */
#include "registrations/leaves.h"

#include "data/qtdate.h"
#include "data/registrationtables.h"
#include "texts/language.h"

namespace horalog::registrations {

namespace {

const data::WriteClaim kLeaveClaim{{"MEMO", "LEAVE"}, {}};

// 23:59 in seconds after midnight: 23 × 3600 + 59 × 60 = 86340.
constexpr int kDayEnd = 23 * 3600 + 59 * 60;

} // namespace

const std::vector<LeaveTypeChoice>& leaveTypeChoices()
{
    static const std::vector<LeaveTypeChoice> kChoices = {
        {"lv01", "GloRs_AffairsLeave", "事假"},
        {"lv02", "GloRs_SickLeave", "病假"},
        {"lv03", "GloRs_AnnualLeave", "年假"},
        {"lv04", "GloRs_WeddingLeave", "婚假"},
        {"lv05", "GloRs_MaternityLeave", "产假"},
        {"lv06", "GloRs_SickLeaveOnWork", "工伤"},
        {"lv07", "GloRs_CustomLeave1", "自定义请假"},
        {"lv08", "GloRs_CustomLeave2", "自定义请假"},
        {"lv09", "GloRs_CustomLeave3", "自定义请假"},
        {"lv10", "GloRs_CustomLeave4", "自定义请假"},
        {"lv11", "GloRs_CustomLeave5", "自定义请假"},
        {"lv12", "GloRs_AdjustRest", "调休"},
        {"lv13", "GloRs_NormalOverTime", "平时加班"},
        {"lv14", "GloRs_RestDayOverTime", "公休加班"},
        {"lv15", "GloRs_HolidayOverTime", "节日加班"},
    };
    return kChoices;
}

QString leaveTypeKey(const QString& text)
{
    // " LV03 " answers "lv03"; a built-in name such as 事假 is no key and gives an empty text.
    const QString k = text.trimmed().toLower();
    for (const auto& c : leaveTypeChoices())
        if (k == QLatin1String(c.key))
            return k;
    return {};
}

std::pair<data::DateTime, data::DateTime> defaultLeaveSpan(const data::Period& period, const QDate& today)
{
    const data::Date t = data::toDate(today);
    // A period without days always gives today; otherwise today is used only when it lies in the
    // period.
    const data::Date day = period.contains(t) || !period.hasDays() ? t : period.begin;
    return {data::DateTime{day, 0}, data::DateTime{day, kDayEnd}};
}

QString checkLeaveEntry(const LeaveEntry& e)
{
    if (!e.begin || !e.end || !e.begin->date.valid() || !e.end->date.valid())
        return tr("SelectAwoke") + tr("StartEndTime");
    if (*e.begin > *e.end)
        return tr("BeginDateMoreThanEnd");
    if (leaveTypeKey(e.type).isEmpty())
        return tr("SelectAwoke") + tr("LeaveType");
    return {};
}

Outcome RegisterLeave(data::Connection& db, const data::Period& period, const LeaveEntry& entry,
    const QString& operatorName, const QDate& today)
{
    if (QString error = checkLeaveEntry(entry); !error.isEmpty())
        return Outcome::refused(error);
    const auto employees = workNumbers(entry.employees);
    if (employees.empty())
        return Outcome::refused(tr("SelectEmployeeAwoke"));
    if (QString error = checkPopulation(db, period, employees); !error.isEmpty())
        return Outcome::refused(error);

    data::Transaction tx(db, kLeaveClaim);
    // Written even for an empty remark, so every registration answers a remark number; a failure
    // here throws rather than coming back as a refusal.
    const int64_t remark
        = data::insertRemark(db, operatorName.toStdString(), remarkTime(today), entry.remark.toStdString());
    // Filled once and reused: only the employee changes from one insert to the next.
    data::LeaveRecord row;
    row.begin = *entry.begin;
    row.end = *entry.end;
    row.type = leaveTypeKey(entry.type).toStdString();
    row.remark = remark;
    for (const auto& e : employees) {
        row.employee = e;
        try {
            data::insertLeave(db, row);
        } catch (const data::DbError& error) {
            // The transaction is rolled back on the way out: nothing of the
            // registration stays.
            return Outcome::refused(QString::fromStdString(e) + QStringLiteral(": ") + tr("EmplSaveFailed")
                + QStringLiteral(" ") + QString::fromUtf8(error.what()));
        }
    }
    tx.commit();
    return Outcome::done(static_cast<int>(employees.size()), remark);
}

bool remarkChangeIsShared(data::Connection& db, int64_t leave, const QString& remark)
{
    const auto row = data::leaveByNtd(db, leave);
    if (!row || !row->remark)
        return false;
    auto st = db.query("SELECT MEMTXT FROM " + db.dialect().ident("MEMO") + " WHERE MEMNTD=?", {*row->remark});
    // A missing remark row or a NULL text counts as an empty text.
    const std::string old = st->next() && !st->isNull(0) ? st->text(0) : std::string();
    if (old == remark.toStdString())
        return false;
    // Only a remark row used by more than one leave makes the window ask.
    return data::leavesOfRemark(db, *row->remark) > 1;
}

Outcome ChangeLeave(data::Connection& db, int64_t leave, const LeaveEntry& entry, RemarkScope scope,
    const QString& operatorName, const QDate& today)
{
    if (QString error = checkLeaveEntry(entry); !error.isEmpty())
        return Outcome::refused(error);
    data::Transaction tx(db, kLeaveClaim);
    auto row = data::leaveByNtd(db, leave);
    if (!row)
        return Outcome::refused(tr("RecordNotExist"));
    row->begin = *entry.begin;
    row->end = *entry.end;
    row->type = leaveTypeKey(entry.type).toStdString();

    const std::string remark = entry.remark.toStdString();
    std::string old;
    bool hasRemarkRow = false;
    // hasRemarkRow stays false when the leave has no remark number or the number finds no row;
    // then a new row is written, and only for a non-empty text.
    if (row->remark) {
        auto st = db.query("SELECT MEMTXT FROM " + db.dialect().ident("MEMO") + " WHERE MEMNTD=?", {*row->remark});
        if (st->next()) {
            hasRemarkRow = true;
            old = st->isNull(0) ? std::string() : st->text(0);
        }
    }
    if (!hasRemarkRow) {
        if (!remark.empty())
            row->remark = data::insertRemark(db, operatorName.toStdString(), remarkTime(today), remark);
    } else if (old != remark) {
        // ThisLeave on a shared row gives this leave a new remark row and leaves the old text to
        // the others; otherwise the existing row is rewritten.
        const bool shared = data::leavesOfRemark(db, *row->remark) > 1;
        if (scope == RemarkScope::ThisLeave && shared)
            row->remark = data::insertRemark(db, operatorName.toStdString(), remarkTime(today), remark);
        else
            data::setRemarkText(db, *row->remark, remark);
    }
    data::updateLeave(db, *row);
    tx.commit();
    // Answers the remark number the leave ends with, or 0 when it has none.
    return Outcome::done(1, row->remark.value_or(0));
}

Outcome DeleteLeaves(data::Connection& db, const std::vector<int64_t>& leaves)
{
    // An empty selection answers zero rows without opening a transaction.
    if (leaves.empty())
        return Outcome::done(0);
    data::Transaction tx(db, kLeaveClaim);
    const auto n = data::deleteLeaves(db, leaves);
    tx.commit();
    return Outcome::done(static_cast<int>(n));
}

Outcome EndLeavesAtDayEnd(data::Connection& db, const std::vector<int64_t>& leaves)
{
    if (leaves.empty())
        return Outcome::done(0);
    data::Transaction tx(db, kLeaveClaim);
    int n = 0;
    // Missing leaves are skipped, and only updates the data layer reports as done are counted.
    // Only the time changes: a leave ending at 09:00 on the 5th then ends at 23:59 on the 5th.
    for (int64_t k : leaves) {
        auto row = data::leaveByNtd(db, k);
        if (!row)
            continue;
        row->end.seconds = kDayEnd;
        n += data::updateLeave(db, *row) ? 1 : 0;
    }
    tx.commit();
    return Outcome::done(n);
}

} // namespace horalog::registrations
