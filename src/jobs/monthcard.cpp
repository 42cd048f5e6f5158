#include "jobs/monthcard.h"

#include "jobs/punchstore.h"
#include "jobs/writeclaim.h"

#include "data/monthcardtables.h"
#include "data/statements.h"
#include "engine/text.h"

#include <array>
#include <stdexcept>
#include <unordered_map>

namespace horalog::jobs {

using data::Stmt;

namespace {

constexpr int kDays = 31;

// One employee's card: the punch lines of each day of the month, joined by
// CR LF in the order the punches were made.
struct Card {
    std::string employee;
    std::array<std::string, kDays> days;
};

std::string dayColumn(int day)
{
    return (day < 10 ? "D0" : "D") + std::to_string(day);
}

} // namespace

bool RangeRepeatsDayOfMonth(Date from, Date to)
{
    if (!from.valid() || !to.valid() || to.days - from.days < 28)
        return false;
    if (to.days - from.days >= kDays)
        return true;
    std::array<bool, kDays + 1> seen{};
    for (Date d = from; d <= to; d = d + 1) {
        bool& s = seen[d.day()];
        if (s)
            return true;
        s = true;
    }
    return false;
}

MonthCardResult BuildMonthCard(data::Connection& db, Date from, Date to, Progress* progress)
{
    if (!from.valid() || !to.valid())
        throw std::invalid_argument("month punch card: the range needs a first and a last day");
    if (to < from)
        throw std::invalid_argument(
            "month punch card: the last day " + to.toString() + " lies before the first day " + from.toString());
    if (RangeRepeatsDayOfMonth(from, to))
        throw std::invalid_argument("month punch card: the range " + from.toString() + " to " + to.toString()
            + " holds a day of the month twice; choose at most one calendar month less a day");

    NoProgress quiet;
    Progress& p = progress ? *progress : quiet;
    data::StoredStatements statements(db);
    MonthCardResult result;

    const auto flags = data::punchCardDeviceFlags(db);

    // The row plan: one card per employee with punches in the range, in
    // work-number order. An employee who gets punches only after the plan
    // was read has no card and is counted as skipped.
    std::vector<Card> cards;
    std::unordered_map<std::string, size_t> cardOf;
    {
        auto st = statements.open(Stmt::PunchCardRowsPerEmployee, {from, to});
        while (st->next()) {
            std::string emp(engine::trimmed(st->textView(0)));
            if (cardOf.emplace(emp, cards.size()).second)
                cards.push_back({std::move(emp), {}});
        }
    }

    // The punches of each day. The range holds every day of the month at
    // most once, so the day's own date is the whole range of its day of the
    // month.
    p.begin("正在生成月卡报表数据", to.days - from.days);
    auto day = statements.prepare(Stmt::PunchesOnDayOfMonth, {data::text("1"), from, from});
    for (Date d = from; d <= to; d = d + 1) {
        const unsigned dom = d.day();
        day->bind(0, data::text(std::to_string(dom)));
        day->bind(1, d);
        day->bind(2, d);
        day->query();
        Card* card = nullptr;
        bool withDevice = false;
        std::string current;
        bool first = true;
        while (day->next()) {
            const std::string_view emp = engine::trimmed(day->textView(0));
            if (first || emp != current) {
                first = false;
                current.assign(emp);
                const auto it = cardOf.find(current);
                card = it == cardOf.end() ? nullptr : &cards[it->second];
                const auto f = flags.find(current);
                withDevice = f != flags.end() && f->second;
            }
            if (!card) {
                ++result.skipped;
                continue;
            }
            const long long device = day->isNull(2) ? 0 : day->toInt(2);
            std::string& cell = card->days[dom - 1];
            if (!cell.empty())
                cell += "\r\n";
            cell += punchText(engine::trimmed(day->textView(1)), withDevice, device);
            ++result.punches;
        }
        if (!p.step(d.days - from.days + 1))
            throw Cancelled{};
    }
    day.reset();

    // The card rows replace the old ones in one transaction: a failure or a
    // cancel leaves the previous card as it was.
    data::Transaction tx(db, writeClaim({"ONEDAY"}, p));
    statements.execute(Stmt::DeleteAllRows, {data::text("ONEDAY")});
    std::vector<std::string> columns{"ONEEMP"};
    for (int n = 1; n <= kDays; ++n)
        columns.push_back(dayColumn(n));
    p.begin("正在提交数据...", static_cast<long long>(cards.size()));
    auto writer = db.bulkWriter("ONEDAY", columns);
    long long pos = 0;
    for (const Card& c : cards) {
        writer->setText(0, c.employee);
        for (int n = 0; n < kDays; ++n) {
            if (c.days[n].empty())
                writer->setNull(n + 1);
            else
                writer->setText(n + 1, c.days[n]);
        }
        writer->endRow();
        if ((++pos & 255) == 0 && !p.step(pos))
            throw Cancelled{};
    }
    writer->finish();
    if (!p.step(pos))
        throw Cancelled{};
    p.end();
    tx.commit();
    result.employees = static_cast<int>(cards.size());
    return result;
}

} // namespace horalog::jobs
