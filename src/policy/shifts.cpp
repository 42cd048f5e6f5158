/*
 * Validates and stores shifts and their sections, and keeps each shift's CLATIM equal to what the
 * engine builds from its stored sections and cap. Shift codes are the three-digit strings
 * "001".."999", and a new code is the lowest one that no stored shift uses. Every write that
 * changes sections or the cap of an existing shift runs TDmClass::recomputeTimeString in the same
 * transaction. That call reads the stored rows back, converts them with toEngine and passes them
 * to engine::BuildClatim. DeleteShift refuses while anything names the shift, and its message
 * lists at most five names of each kind.
 */
#include "policy/shifts.h"

#include "engine/shift.h"
#include "texts/language.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <set>

namespace horalog::policy {

namespace {

// The key is read as Latin-1 and looked up through texts::gloRs; the returned text still carries
// its %1/%2 placeholders for arg().
QString tr(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Zero-pads to at least three digits: 7 gives "007" and 42 gives "042". Numbers above 999 come
// back longer, but callers stay within 1..999.
std::string code3(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", n);
    return buf;
}

// Strips spaces only, not tabs or newlines, so "  01 " gives "01". Empty or all-space input gives
// "" because find_first_not_of returns npos.
std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Exactly three ASCII digits other than "000", so "001".."999" pass while " 12" and "1234" fail.
// Callers trim before calling.
bool isShiftCode(const std::string& c)
{
    return c.size() == 3 && std::all_of(c.begin(), c.end(), [](char ch) { return ch >= '0' && ch <= '9'; })
        && c != "000";
}

// Codes are trimmed so that padded database values compare equal to the output of code3.
std::vector<std::string> usedCodes(data::Connection& db)
{
    std::vector<std::string> used;
    for (const auto& s : data::shiftRecords(db))
        used.push_back(trimmed(s.CLASID));
    return used;
}

// Copies field by field, trimming the text fields (the four times, kind and rest) and passing the
// five flags through unchanged.
engine::SectionRow toEngine(const data::SectionRecord& r)
{
    engine::SectionRow s;
    s.begin = trimmed(r.SECBEG);
    s.onDuty = trimmed(r.SECOND);
    s.offDuty = trimmed(r.SECOFF);
    s.end = trimmed(r.SECEND);
    s.needIn = r.SECTIN;
    s.needOut = r.SECOUT;
    s.countLate = r.SECLAT;
    s.countEarly = r.SECLEA;
    s.countAbsence = r.SECABS;
    s.kind = trimmed(r.SECTYP);
    s.rest = trimmed(r.SECRES);
    return s;
}

} // namespace

// The set gives fast lookup and ignores duplicates, and the scan from 1 returns the lowest gap.
// For example, used {"001","002","004"} gives "003". Strings not shaped like code3 output never
// block a code.
std::optional<std::string> firstFreeShiftCode(const std::vector<std::string>& used)
{
    const std::set<std::string> taken(used.begin(), used.end());
    for (int i = 1; i <= kMaxShiftCode; ++i) {
        const std::string c = code3(i);
        if (!taken.count(c))
            return c;
    }
    return std::nullopt;
}

// Nothing is reserved here. SaveShift with isNew checks again that the code is still free before
// inserting.
PolicyResult NewShiftCode(data::Connection& db)
{
    const auto code = firstFreeShiftCode(usedCodes(db));
    if (!code)
        return PolicyResult::refused(tr("GloRs_AllShiftCodesUsed"));
    return PolicyResult::success(*code);
}

// The code and the cap are both checked before the database is touched. The stored code is the
// trimmed one.
PolicyResult SaveShift(data::Connection& db, const data::ShiftRecord& shift, bool isNew)
{
    const std::string code = trimmed(shift.CLASID);
    if (!isShiftCode(code))
        return PolicyResult::refused(tr("GloRs_ShiftCodeInvalid").arg(QString::fromStdString(shift.CLASID)));
    // CLAPSJ must lie in 0..kMaxShiftCap inclusive, so 0 and 9999 are accepted.
    if (shift.CLAPSJ < 0 || shift.CLAPSJ > kMaxShiftCap)
        return PolicyResult::refused(tr("GloRs_ShiftCapInvalid"));
    data::ShiftRecord row = shift;
    row.CLASID = code;
    if (isNew) {
        // A stored row with this code refuses the insert instead of overwriting it.
        if (data::shiftRecord(db, code))
            return PolicyResult::refused(tr("GloRs_ShiftCodeTaken").arg(QString::fromStdString(code)));
        // A new shift has no sections yet, so its time string is built from an empty section list
        // and the cap alone.
        row.CLATIM = *TDmClass::timeString({}, row.CLAPSJ);
        data::insertShiftRecord(db, row);
    } else {
        // Update and recompute share one transaction. The recompute reads the row just written, so
        // it must run after the update and before the commit.
        data::Transaction t(db);
        data::updateShiftRecord(db, row);
        // The cap is part of the time string.
        TDmClass(db).recomputeTimeString(code);
        t.commit();
    }
    return PolicyResult::success(code);
}

// Answers false and keeps the shift when it still has at least one section.
bool DropShiftWithoutSections(data::Connection& db, const std::string& clasid)
{
    if (!data::sectionRecords(db, clasid).empty())
        return false;
    data::deleteShiftRecord(db, clasid);
    return true;
}

PolicyResult DeleteShift(data::Connection& db, const std::string& clasid)
{
    // shiftUse collects every name that refers to the shift. When any name is present, nothing is
    // deleted.
    const data::ShiftUse use = data::shiftUse(db, clasid);
    if (!use.empty()) {
        // At most a few names of each kind: enough to find them.
        auto some = [](const std::vector<std::string>& v) {
            QStringList l;
            for (size_t i = 0; i < v.size() && i < 5; ++i)
                l << QString::fromStdString(v[i]);
            QString s = l.join(QStringLiteral(", "));
            if (v.size() > 5)
                s += QStringLiteral(" … (%1)").arg(v.size());
            return s;
        };
        QStringList where;
        if (!use.employees.empty())
            where << tr("GloRs_ShiftUsedByEmployees") + QStringLiteral(": ") + some(use.employees);
        if (!use.schedules.empty())
            where << tr("GloRs_ShiftUsedBySchedules") + QStringLiteral(": ") + some(use.schedules);
        if (!use.weekly.empty())
            where << tr("GloRs_ShiftUsedByWeekly") + QStringLiteral(": ") + some(use.weekly);
        // The message takes the code as %1 and, as %2, one line per kind of use.
        return PolicyResult::refused(
            tr("GloRs_ShiftInUse").arg(QString::fromStdString(clasid), where.join(QStringLiteral("\n"))));
    }
    data::deleteShiftRecord(db, clasid);
    return PolicyResult::success(clasid);
}

PolicyResult CopyShift(data::Connection& db, const std::string& clasid)
{
    // A missing source is refused before any code is searched for or anything is written.
    const auto source = data::shiftRecord(db, clasid);
    if (!source)
        return PolicyResult::refused(tr("GloRs_NoShiftToCopy"));
    const auto sections = data::sectionRecords(db, clasid);
    const auto code = firstFreeShiftCode(usedCodes(db));
    if (!code)
        return PolicyResult::refused(tr("GloRs_AllShiftCodesUsed"));
    data::Transaction t(db);
    // The copy keeps every field of the source except its code and its name.
    data::ShiftRecord copy = *source;
    copy.CLASID = *code;
    // The name is a fixed pair of joined texts; it does not depend on the source's name.
    copy.CLANAM = texts::joinTexts(tr("GloRs_Copy"), tr("GloRs_EmplShift")).toStdString();
    data::insertShiftRecord(db, copy);
    for (data::SectionRecord s : sections) {
        // SECNTD 0 marks each section as a new row, as in SaveSection, and SECCLA moves it to the
        // new code. SECTID is kept, so the copy numbers its sections the same way.
        s.SECNTD = 0;
        s.SECCLA = *code;
        data::insertSectionRecord(db, s);
    }
    t.commit();
    return PolicyResult::success(*code);
}

// After trimming, the text must be exactly "HH:MM": "08:30" passes, while "8:30" and "24:00" fail.
// The unicode() test rejects digits of other scripts that isDigit accepts.
bool isRealTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() != 5 || t[2] != QLatin1Char(':'))
        return false;
    for (int i : {0, 1, 3, 4})
        if (!t[i].isDigit() || t[i].unicode() > '9')
            return false;
    return t.left(2).toInt() <= 23 && t.mid(3).toInt() <= 59;
}

// Empty when only colons and whitespace remain. For example, "  :  " is empty but " 8:  " is not.
bool isEmptyTime(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(':'));
    return t.trimmed().isEmpty();
}

// Checks run in this order: type, empty boxes, invalid times, rest. The first failure refuses
// before any database access.
PolicyResult SaveSection(data::Connection& db, const std::string& clasid, int64_t secntd, const SectionInput& in)
{
    if (in.type != "01" && in.type != "02")
        return PolicyResult::refused(tr("GloRs_SelectSectionType"));
    // All four boxes are checked for emptiness before any is checked for validity, so an empty box
    // always gets the input message.
    for (const QString* t : {&in.begin, &in.onDuty, &in.offDuty, &in.end})
        if (isEmptyTime(*t))
            return PolicyResult::refused(tr("GloRs_InputSectionTime"));
    for (const QString* t : {&in.begin, &in.onDuty, &in.offDuty, &in.end})
        if (!isRealTime(*t))
            return PolicyResult::refused(tr("GloRs_SectionTimeInvalid").arg(t->trimmed()));
    // An empty rest is stored as "00". Otherwise it must be at most four ASCII digits: "30"
    // passes, while "12345" and "3.5" are refused.
    QString rest = in.rest.trimmed();
    if (rest.isEmpty())
        rest = QStringLiteral("00");
    bool numeric = rest.size() <= 4;
    for (QChar c : rest)
        numeric = numeric && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!numeric)
        return PolicyResult::refused(tr("GloRs_SectionRestInvalid"));

    // The transaction is opened before the shift and its sections are read, so numbering and
    // recompute see the same rows. A refusal below returns without commit.
    data::Transaction t(db);
    const auto shift = data::shiftRecord(db, clasid);
    if (!shift)
        return PolicyResult::refused(tr("GloRs_RecordNotExist"));
    const auto existing = data::sectionRecords(db, clasid);
    data::SectionRecord row;
    // The section to update is searched only among this shift's sections, so a secntd of another
    // shift is refused.
    if (secntd != 0) {
        const auto it = std::find_if(
            existing.begin(), existing.end(), [&](const data::SectionRecord& r) { return r.SECNTD == secntd; });
        if (it == existing.end())
            return PolicyResult::refused(tr("GloRs_RecordNotExist"));
        // The row starts as the stored one, so SECNTD and SECTID keep their stored values.
        row = *it;
    } else {
        // Past the largest number, so that deleting a middle section never
        // gives two sections the same number.
        int largest = 0;
        for (const auto& r : existing)
            largest = std::max(largest, std::atoi(trimmed(r.SECTID).c_str()));
        row.SECTID = code3(largest + 1);
    }
    row.SECCLA = clasid;
    row.SECTYP = in.type;
    row.SECBEG = in.begin.trimmed().toStdString();
    row.SECOND = in.onDuty.trimmed().toStdString();
    row.SECOFF = in.offDuty.trimmed().toStdString();
    row.SECEND = in.end.trimmed().toStdString();
    row.SECRES = rest.toStdString();
    row.SECTIN = in.needIn;
    row.SECOUT = in.needOut;
    row.SECLAT = in.countLate;
    row.SECLEA = in.countEarly;
    row.SECABS = in.countAbsence;
    if (secntd != 0)
        data::updateSectionRecord(db, row);
    else
        data::insertSectionRecord(db, row);
    // Runs after the write so that the new section is included. A false answer from it does not
    // refuse the save.
    TDmClass(db).recomputeTimeString(clasid);
    t.commit();
    return PolicyResult::success(row.SECTID);
}

// Delete and recompute share one transaction, so CLATIM is rebuilt from the remaining sections of
// clasid.
void DeleteSection(data::Connection& db, const std::string& clasid, int64_t secntd)
{
    data::Transaction t(db);
    data::deleteSectionRecord(db, secntd);
    TDmClass(db).recomputeTimeString(clasid);
    t.commit();
}

// Converts the stored rows in their given order and leaves all building to engine::BuildClatim; a
// nullopt comes from that builder.
std::optional<std::string> TDmClass::timeString(const std::vector<data::SectionRecord>& sections, int clapsj)
{
    std::vector<engine::SectionRow> rows;
    rows.reserve(sections.size());
    for (const auto& s : sections)
        rows.push_back(toEngine(s));
    return engine::BuildClatim(rows, clapsj);
}

// Returns false without writing when the shift is missing or the builder answers nullopt. The
// caller's transaction decides whether the write is kept.
bool TDmClass::recomputeTimeString(const std::string& clasid)
{
    const auto shift = data::shiftRecord(m_db, clasid);
    if (!shift)
        return false;
    const auto text = timeString(data::sectionRecords(m_db, clasid), shift->CLAPSJ);
    if (!text)
        return false;
    data::setShiftTimeString(m_db, clasid, *text);
    return true;
}

} // namespace horalog::policy
