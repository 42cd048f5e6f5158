#pragma once
// Shifts and their sections, and the shift time string CLATIM.
//
// A shift (CLASS row) is made of sections (SECTION rows). The evaluation never
// reads sections directly: it reads CLATIM, one text per shift in which every
// section is a fixed-position record whose times are already moved onto the
// day's continuous time line (hours 24..47 after midnight).
//
//   BuildClatim    SECTION rows -> CLATIM text (the shift editor stores it)
//   ParseClatim    CLATIM text  -> Shift (reading it once per run)
//   ShiftTable     the shifts of a run, found by the integer value of CLASID
//
// Failures: BuildClatim answers nullopt when a section time is not "hh:mm";
// ParseClatim answers nullopt for a text it cannot read. Both append an Issue
// saying why. Nothing here throws.

#include "issue.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace horalog::engine {

// One SECTION row as stored (texts "hh:mm", flags, kind, rest).
struct SectionRow {
    std::string begin; // SECBEG "开始打卡"
    std::string onDuty; // SECOND "上班时间"
    std::string offDuty; // SECOFF "下班时间"
    std::string end; // SECEND "终止打卡"
    bool needIn = true; // SECTIN
    bool needOut = true; // SECOUT
    bool countLate = true; // SECLAT
    bool countEarly = true; // SECLEA
    bool countAbsence = true; // SECABS
    std::string kind = "01"; // SECTYP "01".."05"
    std::string rest = "00"; // SECRES, minutes as text
};

// The four times of a section after the move across midnight, as texts.
struct MovedTimes {
    std::string begin, onDuty, offDuty, end;
};

// Moves ON/OFF/END by 24 hours where the section or its punch window runs
// past midnight. SECBEG never moves. Comparisons are on the "hh:mm" texts.
MovedTimes MoveAcrossMidnight(const SectionRow& row);

// The whole CLATIM text for the sections in editor order; nullopt (and an
// issue) when a time is not "hh:mm". The text has no length limit: nine
// sections need more than 200 characters, so the column must be a long text.
std::optional<std::string> BuildClatim(
    std::span<const SectionRow> sections, int clapsj, std::vector<Issue>* issues = nullptr);

// Section kinds (kind digit of the record).
enum SectionKind : int {
    kKindNone = 0,
    kKindAttendance = 1, // "出勤"
    kKindOrdinary = 2, // "平时加班"
    kKindContinuous = 3, // "连班"
    kKindExtended = 4, // "延长加班"
    kKindOvernight = 5, // "跨夜加班"
};

// A section record read from CLATIM. Times are minutes on the day's time line.
struct Section {
    int begin = 0; // BEG: earliest punch (never moved)
    int onDuty = 0; // ON
    int offDuty = 0; // OFF
    int end = 0; // END: latest punch
    bool needIn = true;
    bool needOut = true;
    bool countLate = true;
    bool countEarly = true;
    bool countAbsence = true;
    int kind = kKindAttendance; // digit at record position 26; 0 for anything else
    int rest = 0; // rest minutes (the whole SECRES number)
    bool restEmpty = false; // SECRES was empty
};

struct Shift {
    std::string code; // CLASID as stored
    int clapsj = 1440; // CLAPSJ: cap of normal attendance
    int lastEndRaw = 0; // the last section's SECEND as stored (not moved), minutes
    std::vector<Section> sections;
};

// Largest number of sections a shift may have. Records beyond it make the
// CLATIM unreadable rather than silently dropped.
inline constexpr int kMaxSections = 64;

std::optional<Shift> ParseClatim(std::string_view clatim, std::vector<Issue>* issues = nullptr);

// The shifts of one run, indexed by the integer value of CLASID (0..999).
// A shift whose CLATIM cannot be read stays known as unusable, so that a day
// naming it fails instead of being evaluated as "no shift".
class ShiftTable {
public:
    // Adds or replaces a shift. Answers false (with an issue) when CLASID is
    // not a number in 0..999 or CLATIM is unreadable.
    bool add(std::string_view clasid, std::string_view clatim, std::vector<Issue>* issues = nullptr);
    void add(int code, Shift shift);

    const Shift* find(int code) const;
    bool isUnusable(int code) const;
    bool empty() const { return m_count == 0; }

private:
    struct Entry {
        enum State : unsigned char { Absent, Usable, Unusable } state = Absent;
        Shift shift;
    };
    std::vector<Entry> m_entries;
    int m_count = 0;
};

} // namespace horalog::engine
