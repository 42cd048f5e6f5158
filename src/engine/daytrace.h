#pragma once
// Explain-a-day: the optional record of how EvaluateDay reached its figures.
// Which punch became which section's in- or out-punch and why, which leave
// cut which section, how each section was evaluated and which rule step
// produced each figure, and which shift code was kept.
//
// The caller owns a DayTrace and passes its address to EvaluateDay; a null
// pointer (the default) records nothing and costs nothing but a test.
// format() renders the record for "horalog-cli explain".

#include <string>
#include <vector>

namespace horalog::engine {

enum class TraceKind : unsigned char {
    ShiftCode, // a code of the day's shift text is evaluated
    ShiftSkipped, // a code names no shift
    LeaveListed, // an entry of the day leave list (value = type, minutes = begin, value2 = end)
    LeaveCut, // a leave cut sections (section = start, value = leave minutes)
    LeaveMissed, // a leave that meets no section
    LeaveFlag, // Lv12/Lv14/Lv15 flag set (value = type)
    Overtime13, // an Lv13 span narrowed an overtime section
    RestFlag, // weekly rest flags (value bit 1 morning, 2 afternoon, 4 whole day)
    RestPlaced, // a section's rest after the leaves (value = rest minutes)
    PunchIn, // punch (minutes) became the in-punch
    PunchOut, // punch became the out-punch
    PunchMiddle, // punch went into the middle list
    PunchRepeat, // punch ignored as a repeat
    PunchSlot, // punch filled an out/in candidate slot (value = slot)
    SlotToOut, // after the read: a slot became the out-punch
    SlotToIn, // after the read: a slot became the next section's in-punch
    MovedToNextIn, // no out-punch needed: the out-punch moved to the next section's in-punch
    MovedToPrevOut, // no in-punch needed: the in-punch moved to the previous section's out-punch
    MiddleToIn, // a middle punch became the in-punch
    MiddleToOut, // a middle punch became the out-punch
    RequirementSet, // a punch not required was set (why says which)
    SectionRule, // which evaluation a section got (why)
    Clamped, // a punch's minutes were set to on/off duty (why)
    Figure, // field += value (why)
    Kept, // the shift's results were kept (value = credited - penalties)
    NotKept, // the shift's results were not kept
};

struct TraceEvent {
    TraceKind kind = TraceKind::Figure;
    int section = -1; // 0-based working section, -1 for the day
    int minutes = 0; // a punch or a time, minutes on the day's time line
    int value = 0;
    int value2 = 0;
    const char* field = ""; // DAYREP field of a figure, or "in"/"out"
    const char* why = ""; // the rule step
};

class DayTrace {
public:
    struct CodeBlock {
        std::string code;
        std::vector<TraceEvent> events;
    };

    void clear() { m_blocks.clear(); }
    void beginCode(std::string code) { m_blocks.push_back({std::move(code), {}}); }
    void add(const TraceEvent& e)
    {
        if (m_blocks.empty())
            beginCode({});
        m_blocks.back().events.push_back(e);
    }
    const std::vector<CodeBlock>& blocks() const { return m_blocks; }

    // Readable text, one line per event, grouped by shift code.
    std::string format() const;

private:
    std::vector<CodeBlock> m_blocks;
};

} // namespace horalog::engine
