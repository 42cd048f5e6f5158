/*
 * SavePunchRecords parses fixed-width punch records and maps each enrol number to an employee,
 * trying current card numbers, leavers' card and spare numbers, and then current spare numbers. It
 * writes the accepted punches through PunchWriter in a transaction that claims ONETIM and MULTIM.
 * Before committing, it rebuilds the MULTIM day rows of the employees it touched over the span of
 * accepted dates. DayGroupWriter turns consecutive punches of one employee and date into one
 * MULTIM row of up to 18 distinct texts. RebuildDayPunches and ConvertDayCards both feed it: the
 * first works per employee batch and adds device suffixes, while the second covers a whole date
 * range with plain times. Rejected records are collected in the job log and flushed on any exit.
 */
#include "punchstore.h"

#include "jobs/writeclaim.h"

#include "data/jobtables.h"
#include "data/statements.h"
#include "engine/text.h"

#include <algorithm>
#include <unordered_map>

namespace horalog::jobs {

using data::Connection;
using data::Null;
using data::text;
using data::Transaction;
using data::Values;

namespace {

// Employee ids are handled in rounds of this size: each round reads, deletes and writes.
constexpr size_t kBatchEmployees = 500;
// Each MULTIM row has this many punch columns, MULT01 to MULT18.
constexpr int kSlots = 18;

// Reads len decimal digits starting at pos; the caller must keep pos + len within s. A non-digit
// sets ok to false and returns 0. ok is never set back to true, so one failure sticks through a
// chain of calls.
int digits(std::string_view s, size_t pos, size_t len, bool& ok)
{
    int n = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') {
            ok = false;
            return 0;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

QString q(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The MULTIM rows of one consolidation, written as they are grouped.
class DayGroupWriter {
public:
    DayGroupWriter(Connection& db)
    {
        std::vector<std::string> cols{"MULEMP", "MULDAT"};
        // Numbers below 10 get a leading zero, so slot 7 becomes MULT07.
        for (int n = 1; n <= kSlots; ++n)
            cols.push_back((n < 10 ? "MULT0" : "MULT") + std::to_string(n));
        m_writer = db.bulkWriter("MULTIM", cols);
    }
    // A punch of the group of (employee, date); a new pair closes the group.
    void add(std::string_view employee, Date date, const std::string& text)
    {
        // Grouping relies on the input arriving ordered by employee and date; if a pair comes back
        // later, it starts a second row.
        if (employee != m_employee || date != m_date) {
            flush();
            m_employee.assign(employee);
            m_date = date;
        }
        // A repeated text within a group is kept once, in first-seen order.
        if (std::find(m_texts.begin(), m_texts.end(), text) == m_texts.end())
            m_texts.push_back(text);
    }
    // The last group is only written here, so a caller that skips finish loses it.
    long long finish()
    {
        flush();
        m_writer->finish();
        return m_rows;
    }

private:
    void flush()
    {
        // An empty employee means no group is open: either nothing has been added yet, or a flush
        // has just happened.
        if (m_employee.empty())
            return;
        m_writer->setText(0, m_employee);
        m_writer->setDate(1, m_date);
        // Only the first 18 distinct texts of a day have a slot.
        for (int n = 0; n < kSlots; ++n)
            m_writer->setText(2 + n,
                n < static_cast<int>(m_texts.size()) ? std::string_view(m_texts[static_cast<size_t>(n)])
                                                     : std::string_view());
        m_writer->endRow();
        ++m_rows;
        m_employee.clear();
        m_texts.clear();
    }

    std::unique_ptr<data::BulkWriter> m_writer;
    std::string m_employee;
    Date m_date;
    std::vector<std::string> m_texts;
    long long m_rows = 0;
};

} // namespace

// With device numbers shown, device 3 adds "(3)" and device 0, a hand punch, adds "(*)".
std::string punchText(std::string_view time, bool withDevice, long long device)
{
    std::string s(time);
    if (withDevice)
        s += device == 0 ? std::string("(*)") : "(" + std::to_string(device) + ")";
    return s;
}

bool parsePunchRecord(std::string_view record, PunchRecord& out)
{
    // Line endings are trimmed too, so a record read with CR LF still passes the length check.
    record = engine::trimmed(record, " \t\r\n");
    // The layout is: device at 0–2, year at 3–6, month, day, hour and minute in two digits each up
    // to position 14, then the enrol number at 18–25. Positions 15–17 are not checked.
    if (record.size() != 26)
        return false;
    bool ok = true;
    const int device = digits(record, 0, 3, ok);
    const int y = digits(record, 3, 4, ok);
    const int mo = digits(record, 7, 2, ok);
    const int d = digits(record, 9, 2, ok);
    const int h = digits(record, 11, 2, ok);
    const int mi = digits(record, 13, 2, ok);
    // The enrol digits are only validated; they are stored as text so that leading zeros are kept.
    digits(record, 18, 8, ok);
    // The day is checked against the month's length, so a 30th of February is rejected.
    if (!ok || y < 1900 || mo < 1 || mo > 12 || d < 1
        || d > static_cast<int>(Date::daysInMonth(y, static_cast<unsigned>(mo))) || h > 23 || mi > 59)
        return false;
    out.device = device;
    out.date = Date::fromYmd(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // Minutes since midnight: 13:45 gives 825.
    out.minutes = h * 60 + mi;
    out.enrol.assign(record.substr(18, 8));
    return true;
}

bool CheckPunchRecord(std::string_view record)
{
    PunchRecord r;
    return parsePunchRecord(record, r);
}

SaveResult SavePunchRecords(Connection& db, const std::vector<std::string>& records, const PunchStoreOptions& options)
{
    NoProgress quiet;
    Progress& progress = options.progress ? *options.progress : quiet;
    JobLog log(QStringLiteral("数据采集"), options.operatorName);
    SaveResult result;

    // The employees that may own punches: those without a leave date, and
    // those who left within or after the period.
    data::StoredStatements statements(db);
    std::unordered_map<std::string, std::string> currentByCard, currentBySpare;
    struct Former {
        std::string id;
        Date leave;
    };
    std::unordered_map<std::string, Former> formerByCard, formerBySpare;
    {
        auto st = statements.open(data::Stmt::CurrentEmployeesByCard, {options.period.endBound()});
        while (st->next()) {
            // Each map goes from card or spare number to employee id, taken from column 2; with
            // duplicate numbers, emplace keeps the first row.
            currentByCard.emplace(st->text(0), st->text(2));
            if (!st->isNull(1) && !st->textView(1).empty())
                currentBySpare.emplace(st->text(1), st->text(2));
        }
        // These are the employees whose leave date falls in the period or after its begin, so
        // punches before they left still find an owner.
        auto st2 = statements.open(data::Stmt::LeaversByCard, {options.period.begin, options.period.endBound()});
        while (st2->next()) {
            const Former f{st2->text(2), st2->toDate(3)};
            formerByCard.emplace(st2->text(0), f);
            if (!st2->isNull(1) && !st2->textView(1).empty())
                formerBySpare.emplace(st2->text(1), f);
        }
    }
    // A former employee owns the punches up to and including the leave date.
    auto formerOwns
        = [](const std::unordered_map<std::string, Former>& set, const std::string& key, Date day, std::string& id) {
              auto it = set.find(key);
              if (it == set.end() || day > it->second.leave)
                  return false;
              id = it->second.id;
              return true;
          };

    // Every rejected record reaches the log, also when the store fails or
    // is cancelled afterwards and keeps nothing.
    struct FlushAlways {
        JobLog& log;
        ~FlushAlways()
        {
            try {
                log.flush();
            } catch (...) {
                // The log never reports its own failures.
            }
        }
    } flushAlways{log};

    Transaction tx(db, writeClaim({"ONETIM", "MULTIM"}, progress));
    data::PunchWriter writer(db);

    progress.begin("正在保存考勤数据至数据库中...", static_cast<long long>(records.size()));
    std::vector<std::string> touched;
    std::unordered_map<std::string, bool> seen;
    long long accepted = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& record = records[i];
        // A file of garbage must not hold every problem in memory at once.
        if (log.problems() >= 5000)
            log.flush();
        PunchRecord r;
        if (!parsePunchRecord(record, r)) {
            log.addProblem(QStringLiteral("[出入记录") + q(record) + QStringLiteral("]不正确!"));
            ++result.invalid;
            continue;
        }
        std::string employee;
        // The order of lookups is current card, then former card, then former spare, then current
        // spare; the first owner found wins.
        auto current = currentByCard.find(r.enrol);
        if (current != currentByCard.end())
            employee = current->second;
        else if (!formerOwns(formerByCard, r.enrol, r.date, employee)
            && !formerOwns(formerBySpare, r.enrol, r.date, employee)) {
            auto spare = currentBySpare.find(r.enrol);
            if (spare != currentBySpare.end())
                employee = spare->second;
        }
        if (employee.empty()) {
            log.addProblem(QStringLiteral("登记号码") + q(r.enrol) + QStringLiteral("[出入记录") + q(record)
                + QStringLiteral("]在人员表中找不到因此未写入数据库中!"));
            ++result.unknown;
            continue;
        }
        const std::string time = engine::formatHhmm(r.minutes);
        writer.add(employee, r.date, time, r.device);
        ++accepted;
        // seen removes duplicates, while touched keeps the order in which employees were first
        // seen for the rebuild.
        if (seen.emplace(employee, true).second)
            touched.push_back(employee);
        // Only accepted records widen the from/to span, which limits the rebuild.
        if (!result.from.valid() || r.date < result.from)
            result.from = r.date;
        if (!result.to.valid() || r.date > result.to)
            result.to = r.date;
        // Progress is checked at indexes 0, 256, 512 and so on, but only when the record at that
        // index was accepted.
        if ((i & 255) == 0 && !progress.step(static_cast<long long>(i)))
            throw Cancelled{};
    }
    result.stored = static_cast<int>(writer.finish());
    // Punches that the writer did not store count as duplicates: 1000 accepted and 990 stored give
    // 10.
    result.duplicates = static_cast<int>(accepted - result.stored);
    progress.end();

    // The rebuild runs before the commit, so ONETIM and MULTIM are kept or dropped together.
    if (!touched.empty())
        RebuildDayPunches(db, touched, result.from, result.to, &progress);
    tx.commit();
    result.employees = std::move(touched);

    CompactAfterWrite(db);
    return result;
}

void RebuildDayPunches(
    Connection& db, const std::vector<std::string>& employees, Date from, Date to, Progress* progress)
{
    // An empty employee list or a missing bound returns without claiming anything.
    if (employees.empty() || !from.valid() || !to.valid())
        return;
    NoProgress quiet;
    Progress& p = progress ? *progress : quiet;
    Transaction tx(db, writeClaim({"MULTIM"}, p));
    p.begin("正在处理数据", static_cast<long long>(employees.size()));
    for (size_t start = 0; start < employees.size(); start += kBatchEmployees) {
        // The last batch is shorter: 1200 employees give batches of 500, 500 and 200.
        const size_t n = std::min(kBatchEmployees, employees.size() - start);
        const std::span<const std::string> batch(employees.data() + start, n);
        // A writer keeps the connection busy while it copies on PostgreSQL,
        // so each batch reads and deletes before it writes.
        struct Punch {
            std::string emp;
            Date day;
            std::string text;
        };
        std::vector<Punch> punches;
        {
            const auto withDevice = data::deviceNumberFlags(db, batch);
            auto st = data::queryPunches(db, from, to, batch);
            std::string last;
            bool device = false;
            while (st->next()) {
                // The device flag is looked up once per run of rows with the same employee, which
                // relies on the punches coming grouped by employee.
                if (st->textView(0) != last) {
                    last.assign(st->textView(0));
                    auto it = withDevice.find(last);
                    device = it != withDevice.end() && it->second;
                }
                punches.push_back({last, st->toDate(1), punchText(st->textView(2), device, st->toInt(3))});
            }
        }
        // The delete comes after this batch's punches are fully read and before the writer is
        // opened, matching the order the comment above requires.
        data::deleteDayPunches(db, from, to, batch);
        DayGroupWriter writer(db);
        for (const auto& pu : punches)
            writer.add(pu.emp, pu.day, pu.text);
        writer.finish();
        if (!p.step(static_cast<long long>(start + n)))
            throw Cancelled{};
    }
    p.end();
    tx.commit();
}

long long ConvertDayCards(Connection& db, Date from, Date to, Progress* progress)
{
    NoProgress quiet;
    Progress& p = progress ? *progress : quiet;
    data::StoredStatements statements(db);
    Transaction tx(db, writeClaim({"MULTIM"}, p));
    // The whole range's MULTIM rows are deleted first, then every punch of the range is read into
    // memory before writing. Its texts are plain times with no device suffix.
    statements.execute(data::Stmt::DeleteDayPunchesInRange, {from, to});
    struct Punch {
        std::string emp;
        Date day;
        std::string time;
    };
    std::vector<Punch> punches;
    {
        auto st = statements.open(data::Stmt::PunchesInRange, {from, to});
        while (st->next())
            punches.push_back({st->text(0), st->toDate(1), st->text(2)});
    }
    p.begin("正在处理数据", static_cast<long long>(punches.size()));
    DayGroupWriter writer(db);
    long long pos = 0;
    for (const auto& pu : punches) {
        writer.add(pu.emp, pu.day, pu.time);
        // Progress is checked every 1024 punches.
        if ((++pos & 1023) == 0 && !p.step(pos))
            throw Cancelled{};
    }
    const long long rows = writer.finish();
    p.end();
    tx.commit();
    return rows;
}

void CompactAfterWrite(Connection& db)
{
    data::optimizeAfterWrite(db);
}

} // namespace horalog::jobs
