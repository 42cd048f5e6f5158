/*
 * Converts a shift's SECTION rows into the CLATIM text and back, and keeps a run's shifts in a
 * table indexed by numeric code. BuildClatim validates every row first, then writes each record
 * with its times moved past midnight by MoveAcrossMidnight. ParseClatim reads the same fixed
 * layout, accepting hours up to 47. Each failure adds one Issue when a list is given.
 * ShiftTable::add records an unreadable text as Unusable, so find and isUnusable can tell it apart
 * from an unknown code.
 */
#include "shift.h"
#include "text.h"

#include <charconv>
#include <cstdio>

namespace horalog::engine {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Strict "hh:mm" with two-digit hours up to maxHour.
std::optional<int> readTime(std::string_view t, int maxHour)
{
    if (t.size() != 5 || !isDigit(t[0]) || !isDigit(t[1]) || t[2] != ':' || !isDigit(t[3]) || !isDigit(t[4]))
        return std::nullopt;
    // The result is in minutes: "07:30" gives 7*60+30 = 450. Callers pass 23 for stored rows and
    // 47 for CLATIM times already moved past midnight.
    const int h = (t[0] - '0') * 10 + (t[1] - '0');
    const int m = (t[3] - '0') * 10 + (t[4] - '0');
    if (h > maxHour || m > 59)
        return std::nullopt;
    return h * 60 + m;
}

// Adds 24 to the hour as text, so "01:15" becomes "25:15". Text that does not read as a time up to
// 23:59 comes back unchanged.
std::string moveBy24(const std::string& t)
{
    const auto minutes = readTime(t, 23);
    if (!minutes)
        return t;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", *minutes / 60 + 24, *minutes % 60);
    return buf;
}

// An empty string counts as all digits, so an empty rest passes the checks below; ParseClatim
// keeps it apart through restEmpty.
bool allDigits(std::string_view s)
{
    for (char c : s)
        if (!isDigit(c))
            return false;
    return true;
}

void addIssue(std::vector<Issue>* issues, IssueCode code, std::string text)
{
    if (issues)
        issues->push_back({code, Severity::Error, std::move(text)});
}

// from_chars must consume the whole text, so "12a", an empty text or a value outside int range
// gives nullopt.
std::optional<int> readInt(std::string_view s)
{
    int value = 0;
    if (s.empty())
        return std::nullopt;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace

MovedTimes MoveAcrossMidnight(const SectionRow& row)
{
    // Only the first matching case applies. With on 08:00, off 17:00 and end 01:00, only end
    // moves, to 25:00. With on 22:00 and off 06:00, off becomes 30:00 and end moves too. With
    // begin 23:30 and on 00:30, on, off and end all move.
    MovedTimes t{row.begin, row.onDuty, row.offDuty, row.end};
    // Plain text comparisons of "hh:mm", as the shift editor has always done.
    if (row.onDuty < row.offDuty && row.end < row.offDuty) {
        t.end = moveBy24(row.end); // punch window closes after midnight
    } else if (row.onDuty > row.offDuty) {
        t.offDuty = moveBy24(row.offDuty); // the section itself crosses midnight
        t.end = moveBy24(row.end);
    } else if (row.begin > row.onDuty) {
        t.onDuty = moveBy24(row.onDuty); // window opens before midnight, work after it
        t.offDuty = moveBy24(row.offDuty);
        t.end = moveBy24(row.end);
    }
    return t;
}

std::optional<std::string> BuildClatim(std::span<const SectionRow> sections, int clapsj, std::vector<Issue>* issues)
{
    // Every row is checked before any text is built, and the first bad time or rest stops
    // everything with a single issue.
    for (size_t i = 0; i < sections.size(); ++i) {
        const SectionRow& s = sections[i];
        for (const std::string* t : {&s.begin, &s.onDuty, &s.offDuty, &s.end}) {
            if (!readTime(*t, 23)) {
                addIssue(issues, IssueCode::InvalidSectionTime,
                    "section " + std::to_string(i + 1) + ": time \"" + *t + "\" is not hh:mm");
                return std::nullopt;
            }
        }
        // At most six digits, which is the same limit ParseClatim applies when it reads the rest
        // back.
        if (!allDigits(s.rest) || s.rest.size() > 6) {
            addIssue(issues, IssueCode::InvalidSectionTime,
                "section " + std::to_string(i + 1) + ": rest \"" + s.rest + "\" is not a number of minutes");
            return std::nullopt;
        }
    }

    // The cap is written with at least three digits: 60 gives "060" and 1440 gives "1440".
    // ParseClatim reads at most four.
    char cap[16];
    std::snprintf(cap, sizeof cap, "%03d", clapsj);
    // The header is the section count, the first SECBEG and last SECEND as stored (not moved),
    // then the cap. Two sections from 08:00 to 18:00 with cap 480 give "208:0018:00480"; no
    // sections give "0" and the cap.
    std::string text = std::to_string(sections.size());
    if (!sections.empty())
        text += sections.front().begin + sections.back().end;
    text += cap;
    for (const SectionRow& s : sections) {
        // Each record is a comma, the four moved times (20 characters), five flag digits, the kind
        // digit only for "01" to "05", then the stored rest.
        const MovedTimes t = MoveAcrossMidnight(s);
        text += ',';
        text += t.begin;
        text += t.onDuty;
        text += t.offDuty;
        text += t.end;
        for (bool flag : {s.needIn, s.needOut, s.countLate, s.countEarly, s.countAbsence})
            text += flag ? '1' : '0';
        if (s.kind == "01" || s.kind == "02" || s.kind == "03" || s.kind == "04" || s.kind == "05")
            text += s.kind[1];
        text += s.rest;
    }
    return text;
}

std::optional<Shift> ParseClatim(std::string_view clatim, std::vector<Issue>* issues)
{
    auto fail = [&](const std::string& why) -> std::optional<Shift> {
        addIssue(issues, IssueCode::InvalidClatim, "CLATIM \"" + std::string(clatim.substr(0, 64)) + "\": " + why);
        return std::nullopt;
    };

    // Every record begins with a comma, so the comma count is the section count.
    size_t count = 0;
    for (char c : clatim)
        count += c == ',';
    if (count > static_cast<size_t>(kMaxSections))
        return fail("more than " + std::to_string(kMaxSections) + " sections");

    const size_t headerEnd = clatim.find(',');
    const std::string_view header = clatim.substr(0, headerEnd);
    // The section count is every leading digit of the header, not just the
    // first character: a shift of ten sections is ten sections.
    const std::string countText = std::to_string(count);
    if (header.substr(0, countText.size()) != countText)
        return fail("header does not start with the section count " + countText);

    Shift shift;
    size_t pos = countText.size();
    // After the count come ten characters of times: the first SECBEG, which is skipped, and the
    // last SECEND, which is read unmoved.
    if (count > 0) {
        if (header.size() < pos + 10)
            return fail("header too short");
        const auto last = readTime(header.substr(pos + 5, 5), 47);
        if (!last)
            return fail("last SECEND is not hh:mm");
        shift.lastEndRaw = *last;
        pos += 10;
    }
    // Only the next four characters form the cap, and all of them must be digits; with no sections
    // they follow the count directly.
    const auto cap = readInt(header.substr(pos, 4));
    if (!cap)
        return fail("CLAPSJ is not a number");
    shift.clapsj = *cap;

    shift.sections.reserve(count);
    // start marks the comma before the current record. When the text has no comma the loop is
    // skipped and the shift has no sections.
    size_t start = headerEnd;
    while (start != std::string_view::npos) {
        const size_t next = clatim.find(',', start + 1);
        const std::string_view rec
            = clatim.substr(start + 1, next == std::string_view::npos ? std::string_view::npos : next - start - 1);
        start = next;
        const std::string no = "section " + std::to_string(shift.sections.size() + 1) + ": ";
        // A section of an unknown kind with an empty rest ends after its flags.
        if (rec.size() < 25)
            return fail(no + "record too short");
        Section s;
        // Times sit at offsets 0, 5, 10 and 15 and may run to hour 47. Flags sit at 20 to 24, and
        // anything but '1' reads as false.
        const auto b = readTime(rec.substr(0, 5), 47);
        const auto on = readTime(rec.substr(5, 5), 47);
        const auto off = readTime(rec.substr(10, 5), 47);
        const auto e = readTime(rec.substr(15, 5), 47);
        if (!b || !on || !off || !e)
            return fail(no + "time is not hh:mm");
        s.begin = *b;
        s.onDuty = *on;
        s.offDuty = *off;
        s.end = *e;
        s.needIn = rec[20] == '1';
        s.needOut = rec[21] == '1';
        s.countLate = rec[22] == '1';
        s.countEarly = rec[23] == '1';
        s.countAbsence = rec[24] == '1';
        // Position 26 is the kind digit; a section of another kind has none,
        // so its first rest character is read there (kept as the format is).
        s.kind = rec.size() > 25 && isDigit(rec[25]) ? rec[25] - '0' : kKindNone;
        // An empty rest gives 0 with restEmpty set. Six digits always fit an int, so the
        // dereference below always has a value.
        const std::string_view rest = rec.size() > 26 ? rec.substr(26) : std::string_view();
        if (rest.size() > 6 || !allDigits(rest))
            return fail(no + "rest is not a number of minutes");
        s.restEmpty = rest.empty();
        s.rest = rest.empty() ? 0 : *readInt(rest);
        shift.sections.push_back(s);
    }
    return shift;
}

bool ShiftTable::add(std::string_view clasid, std::string_view clatim, std::vector<Issue>* issues)
{
    const std::string_view id = trimmed(clasid);
    const auto code = allDigits(id) ? readInt(id) : std::nullopt;
    if (!code || *code > 999) {
        addIssue(issues, IssueCode::InvalidShiftCode, "CLASID \"" + std::string(clasid) + "\" is not a shift code");
        return false;
    }
    if (m_entries.size() <= static_cast<size_t>(*code))
        m_entries.resize(*code + 1);
    Entry& e = m_entries[*code];
    // m_count counts distinct codes, whether usable or not. A replacement does not add to it.
    if (e.state == Entry::Absent)
        ++m_count;
    auto shift = ParseClatim(clatim, issues);
    // An unreadable text replaces any earlier shift of that code, leaving an Unusable entry that
    // holds only the code.
    if (!shift) {
        e.state = Entry::Unusable;
        e.shift = Shift{};
        e.shift.code = std::string(id);
        return false;
    }
    e.state = Entry::Usable;
    e.shift = std::move(*shift);
    e.shift.code = std::string(id);
    return true;
}

// Codes outside 0..999 are ignored without an issue, and shift.code is kept from the given shift.
void ShiftTable::add(int code, Shift shift)
{
    if (code < 0 || code > 999)
        return;
    if (m_entries.size() <= static_cast<size_t>(code))
        m_entries.resize(code + 1);
    Entry& e = m_entries[code];
    if (e.state == Entry::Absent)
        ++m_count;
    e.state = Entry::Usable;
    e.shift = std::move(shift);
}

// Returns null for a code that is out of range, was never added, or is unusable; isUnusable picks
// out the last case.
const Shift* ShiftTable::find(int code) const
{
    if (code < 0 || static_cast<size_t>(code) >= m_entries.size() || m_entries[code].state != Entry::Usable)
        return nullptr;
    return &m_entries[code].shift;
}

bool ShiftTable::isUnusable(int code) const
{
    return code >= 0 && static_cast<size_t>(code) < m_entries.size() && m_entries[code].state == Entry::Unusable;
}

} // namespace horalog::engine
