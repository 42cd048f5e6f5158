#include "jobs/monthcard.h"

#include "jobs/writeclaim.h"

#include "data/jobtables.h"
#include "data/monthcardtables.h"
#include "data/statements.h"
#include "engine/text.h"

#include <array>
#include <stdexcept>
#include <unordered_map>

namespace horalog::jobs {

using data::Stmt;
using engine::Date;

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

    // The punches of the range in one pass, employee by employee, day by day
    // and time by time (the order of the punch key, read without sorting).
    // Each employee's card is made from that employee's own punches, so
    // nothing of one employee can land in another's row, however many
    // punches a day holds. The range holds every day of the month at most
    // once, so the day of the month names the column.
    std::vector<Card> cards;
    p.begin("正在生成月卡报表数据", 0);
    {
        auto st = data::queryPunches(db, from, to, {});
        Card* card = nullptr;
        bool withDevice = false;
        std::unordered_map<std::string, size_t> cardOf;
        std::string lastTime;
        long long lastDevice = -1;
        Date lastDay;
        std::string dateText; // the day's text as read, parsed once a day
        Date date;
        long long rows = 0;
        while (st->next()) {
            const std::string_view emp = engine::trimmed(st->textView(0));
            if (!card || emp != card->employee) {
                const std::string key(emp);
                const auto [it, added] = cardOf.emplace(key, cards.size());
                if (added)
                    cards.push_back({key, {}});
                card = &cards[it->second];
                const auto f = flags.find(key);
                withDevice = f != flags.end() && f->second;
                lastDay = Date();
            }
            if (st->textView(1) != dateText) {
                dateText.assign(st->textView(1));
                date = st->toDate(1);
            }
            const Date day = date;
            const std::string_view time = engine::trimmed(st->textView(2));
            const long long device = st->isNull(3) ? 0 : st->toInt(3);
            // The same punch stored twice (hand punches have no device) counts once.
            if (day == lastDay && time == lastTime && device == lastDevice)
                continue;
            lastDay = day;
            lastTime.assign(time);
            lastDevice = device;
            std::string& cell = card->days[day.day() - 1];
            if (!cell.empty())
                cell += "\r\n";
            cell.append(time);
            if (withDevice) {
                if (device == 0) {
                    cell += "(*)";
                } else {
                    cell += '(';
                    cell += std::to_string(device);
                    cell += ')';
                }
            }
            ++result.punches;
            if ((++rows & 4095) == 0 && !p.step(rows))
                throw Cancelled{};
        }
    }
    if (!p.step(result.punches))
        throw Cancelled{};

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
