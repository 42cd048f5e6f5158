/*
 * Adds, changes and deletes hand-entered punches, each inside one transaction over MEMO, ONETIM
 * and MULTIM that also rebuilds the day punches of the employees and days it touched, so the
 * rebuilt days are committed together with the punches. Input is checked before the transaction
 * opens, and a refusal comes back as an Outcome rather than as an exception. A database failure or
 * a cancel once the transaction is open leaves the function before commit.
 */
#include "registrations/handpunches.h"

#include "data/qtdate.h"
#include "data/registrationtables.h"
#include "jobs/punchstore.h"

#include <QRegularExpression>

#include <algorithm>

namespace horalog::registrations {

namespace {

const data::WriteClaim kPunchClaim{{"MEMO", "ONETIM", "MULTIM"}, {}};

} // namespace

// The time is trimmed and accepted as H:MM or HH:MM, then zero-padded: " 7:05 " gives "07:05",
// while "24:00" or "7:5" gives nullopt.
std::optional<QString> normalPunchTime(const QString& text)
{
    static const QRegularExpression kTime(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto m = kTime.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt();
    if (h > 23 || mi > 59)
        return std::nullopt;
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0'));
}

// Inserts one row for each employee on each day from from to to inclusive, all sharing one remark
// row: three employees over two days give six rows and rows == 6.
Outcome AddHandPunches(data::Connection& db, const data::Period& period, const HandPunchEntry& entry,
    const QString& operatorName, const QDate& today, jobs::Progress* progress)
{
    if (!entry.from.isValid() || !entry.to.isValid())
        return Outcome::refused(tr("SelectAwoke") + tr("StartEndTime"));
    if (entry.to < entry.from)
        return Outcome::refused(tr("BeginDateMoreThanEnd"));
    if (entry.time.trimmed().isEmpty())
        return Outcome::refused(tr("InputTimeAwoke"));
    const auto time = normalPunchTime(entry.time);
    if (!time)
        return Outcome::refused(tr("InvalidTimeAwoke"));
    const auto employees = workNumbers(entry.employees);
    if (employees.empty())
        return Outcome::refused(tr("SelectPersonAwoke"));
    if (QString error = checkPopulation(db, period, employees); !error.isEmpty())
        return Outcome::refused(error);

    jobs::NoProgress quiet;
    // A null progress is replaced by a silent one, so the loop can step unconditionally.
    jobs::Progress& p = progress ? *progress : quiet;
    const data::Date from = data::toDate(entry.from), to = data::toDate(entry.to);
    int rows = 0;
    int64_t remark = 0;
    {
        data::Transaction tx(db, kPunchClaim);
        remark = data::insertRemark(db, operatorName.toStdString(), remarkTime(today), entry.remark.toStdString());
        auto insert = data::prepareHandPunchInsert(db);
        const std::string t = time->toStdString();
        p.begin("正在处理数据", static_cast<long long>(employees.size()));
        for (size_t i = 0; i < employees.size(); ++i) {
            for (data::Date d = from; d <= to; d = d + 1) {
                try {
                    insert->bindAll({data::text(employees[i]), d, data::text(t), remark});
                    insert->execute();
                } catch (const data::DbError& error) {
                    // The refusal names the employee and the day whose insert failed, and leaves
                    // before commit.
                    return Outcome::refused(QString::fromStdString(employees[i]) + QStringLiteral(" ")
                        + data::toQDate(d).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(": ")
                        + tr("EmplSaveFailed") + QStringLiteral(" ") + QString::fromUtf8(error.what()));
                }
                ++rows;
            }
            // Progress moves once per employee, not once per row; a false step throws Cancelled
            // out of the open transaction.
            if (!p.step(static_cast<long long>(i + 1)))
                throw jobs::Cancelled{};
        }
        p.end();
        jobs::RebuildDayPunches(db, employees, from, to, progress);
        tx.commit();
    }
    // Compaction runs after the transaction scope has closed.
    jobs::CompactAfterWrite(db);
    return Outcome::done(rows, remark);
}

Outcome ChangeHandPunch(
    data::Connection& db, int64_t punch, const QDate& day, const QString& timeText, jobs::Progress* progress)
{
    if (!day.isValid())
        return Outcome::refused(tr("SelectAwoke") + tr("Date"));
    if (timeText.trimmed().isEmpty())
        return Outcome::refused(tr("InputTimeAwoke"));
    const auto time = normalPunchTime(timeText);
    if (!time)
        return Outcome::refused(tr("InvalidTimeAwoke"));
    data::Transaction tx(db, kPunchClaim);
    // The old row is read inside the transaction, so the day it is rebuilt from is the day it had
    // when it was updated.
    const auto old = data::handPunchByNtd(db, punch);
    if (!old)
        return Outcome::refused(tr("RecordNotExist"));
    const data::Date fresh = data::toDate(day);
    data::updateHandPunch(db, punch, fresh, time->toStdString());
    // The day the punch left and the day it came to, each on its own.
    const std::vector<std::string> employee{old->employee};
    // Only the old day and the new day are rebuilt, not the days between: a punch moved from the
    // 1st to the 10th rebuilds those two days alone.
    jobs::RebuildDayPunches(db, employee, old->day, old->day, progress);
    if (fresh != old->day)
        jobs::RebuildDayPunches(db, employee, fresh, fresh, progress);
    tx.commit();
    return Outcome::done(1, old->remark.value_or(0));
}

DeletedPunches DeleteHandPunches(data::Connection& db, const std::vector<int64_t>& punches, jobs::Progress* progress)
{
    // Ids that do not exist or delete no row are skipped; when nothing is deleted it returns
    // done(0) without commit and with empty dates.
    DeletedPunches r{Outcome::done(0), {}, {}};
    if (punches.empty())
        return r;
    data::Transaction tx(db, kPunchClaim);
    std::vector<std::string> employees;
    data::Date from, to;
    int deleted = 0;
    for (int64_t k : punches) {
        const auto p = data::handPunchByNtd(db, k);
        if (!p || data::deleteHandPunch(db, k) == 0)
            continue;
        ++deleted;
        if (std::find(employees.begin(), employees.end(), p->employee) == employees.end())
            employees.push_back(p->employee);
        // from and to span all deleted punches together, so every employee is rebuilt over the
        // whole span: one on the 3rd and another on the 20th both get the 3rd to the 20th rebuilt.
        if (!from.valid() || p->day < from)
            from = p->day;
        if (!to.valid() || to < p->day)
            to = p->day;
    }
    if (deleted == 0)
        return r;
    jobs::RebuildDayPunches(db, employees, from, to, progress);
    tx.commit();
    r.outcome = Outcome::done(deleted);
    r.from = data::toQDate(from);
    r.to = data::toQDate(to);
    for (const auto& e : employees)
        r.employees << QString::fromStdString(e);
    return r;
}

} // namespace horalog::registrations
