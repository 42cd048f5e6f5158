#pragma once
// Shifts and their sections: the codes of new shifts, the entry of a shift
// and its sections with every check made before a section is saved, copying
// and deleting a shift, and TDmClass, which keeps each shift's time string
// CLATIM equal to what the engine builds from its sections.
//
// A shift exists only together with at least one section: the entry of a new
// shift that is left without a section removes the shift again.
// Refusals change nothing; database failures throw data::DbError.

#include "data/policytables.h"
#include "policy/policyresult.h"

#include <optional>
#include <string>
#include <vector>

namespace horalog::policy {

inline constexpr int kMaxShiftCode = 999;
inline constexpr int kNewShiftCap = 1440; // CLAPSJ of a new shift
inline constexpr int kMaxShiftCap = 9999; // four digits

// The smallest code "001".."999" that is not in `used`; nullopt when all
// 999 are taken.
std::optional<std::string> firstFreeShiftCode(const std::vector<std::string>& used);

// The code of the next new shift, or refused when every code is in use.
PolicyResult NewShiftCode(data::Connection& db);

// Saves the shift row of the entry dialog (insert when `isNew`). Refused: a
// code that is not three digits, a cap outside 0..9999.
PolicyResult SaveShift(data::Connection& db, const data::ShiftRecord& shift, bool isNew);

// After the entry dialog closed: a shift without sections is removed.
// Answers whether it was.
bool DropShiftWithoutSections(data::Connection& db, const std::string& clasid);

// Deletes a shift with its sections. Refused while employees (default shift),
// monthly schedules or weekly schedules name it; the message says where.
PolicyResult DeleteShift(data::Connection& db, const std::string& clasid);

// Copies a shift with all its sections under the first free code, named
// "复制" followed by "班次"; answers the new code.
PolicyResult CopyShift(data::Connection& db, const std::string& clasid);

// A time box's text: "HH:MM" with hours 00..23 and minutes 00..59.
bool isRealTime(const QString& text);
// A time box shows "  :  " when empty.
bool isEmptyTime(const QString& text);

// What the section dialog holds.
struct SectionInput {
    std::string type; // "01" 出勤, "02" 平时加班; empty: not chosen
    QString begin, onDuty, offDuty, end; // the four time boxes
    QString rest; // minutes; empty stores "00"
    bool needIn = true, needOut = true, countLate = true, countEarly = true, countAbsence = true;
};

// Saves a section of the shift (a new one when secntd is 0) and recomputes
// the shift's CLATIM in the same transaction; answers the section's SECTID.
// A new section's number is the largest number of the shift plus one.
// Refused: no type ("请选择班段类别"), an empty time box ("请输入时间"), a time
// that is not a real time, rest minutes that are not a number.
PolicyResult SaveSection(data::Connection& db, const std::string& clasid, int64_t secntd, const SectionInput& input);

// Deletes a section and recomputes the shift's CLATIM.
void DeleteSection(data::Connection& db, const std::string& clasid, int64_t secntd);

// The shift data module: the shift list, the sections of a shift, and the
// time string derived from them through the engine's own builder.
class TDmClass {
public:
    explicit TDmClass(data::Connection& db)
        : m_db(db)
    {
    }

    std::vector<data::ShiftRecord> shifts() { return data::shiftRecords(m_db); }
    std::vector<data::SectionRecord> sections(const std::string& clasid) { return data::sectionRecords(m_db, clasid); }

    // Builds CLATIM from the stored sections and the shift's cap and writes
    // it. Answers false (and leaves CLATIM) when a stored time cannot be
    // read.
    bool recomputeTimeString(const std::string& clasid);

    // The CLATIM the engine builds for these sections.
    static std::optional<std::string> timeString(const std::vector<data::SectionRecord>& sections, int clapsj);

private:
    data::Connection& m_db;
};

} // namespace horalog::policy
