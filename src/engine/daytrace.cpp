/*
 * Renders a DayTrace as text. Each shift-code block gets a header line, then one indented line per
 * event, worded according to its TraceKind. Helpers format minutes as signed hh:mm, a section
 * index as a 1-based name or "day", and a leave type as LvNN. Which event field is printed where
 * follows how the evaluation steps fill the events, not always the field names.
 */
#include "daytrace.h"

#include <cstdio>

namespace horalog::engine {

namespace {

// A negative value is formatted from its magnitude with a leading minus, so -75 gives "-01:15".
// Hours are not wrapped at 24, so 1500 on the day's time line gives "25:00".
std::string hhmm(int minutes)
{
    char buf[24];
    const int sign = minutes < 0 ? -1 : 1;
    const int m = minutes * sign;
    std::snprintf(buf, sizeof buf, "%s%02d:%02d", sign < 0 ? "-" : "", m / 60, m % 60);
    return buf;
}

std::string sectionName(int s)
{
    // Sections are stored 0-based and printed 1-based, so 0 gives "section 1". Any negative index
    // prints as "day".
    return s < 0 ? std::string("day") : "section " + std::to_string(s + 1);
}

std::string leaveName(int type)
{
    // The type always prints with two digits: 3 gives "Lv03".
    char buf[8];
    std::snprintf(buf, sizeof buf, "Lv%02d", type);
    return buf;
}

} // namespace

std::string DayTrace::format() const
{
    std::string text;
    for (const CodeBlock& block : m_blocks) {
        // A block that add() opened before any beginCode has an empty code and is headed "shift
        // -".
        text += "shift " + (block.code.empty() ? std::string("-") : block.code) + "\n";
        for (const TraceEvent& e : block.events) {
            std::string line = "  ";
            switch (e.kind) {
            case TraceKind::ShiftCode:
                line += "evaluated with " + std::to_string(e.value) + " section(s)";
                break;
            case TraceKind::ShiftSkipped:
                line += std::string("skipped: ") + e.why;
                break;
            case TraceKind::LeaveListed:
                // For a listed leave, minutes holds the begin and value2 the end.
                line += "leave " + leaveName(e.value) + " " + hhmm(e.minutes) + "-" + hhmm(e.value2);
                break;
            case TraceKind::LeaveCut:
                // CutLeaves stores the 0-based last section reached in minutes and the leave
                // minutes in value2. For example, sections 0 to 1 with 480 minutes print "section
                // 1 to section 2 ... 480 leave minutes".
                line += "leave " + leaveName(e.value) + " cut " + sectionName(e.section) + " to section "
                    + std::to_string(e.minutes + 1) + ": " + e.why + "; " + std::to_string(e.value2) + " leave minutes";
                break;
            case TraceKind::LeaveMissed:
                line += "leave " + leaveName(e.value) + " " + hhmm(e.minutes) + "-" + hhmm(e.value2) + " " + e.why;
                break;
            case TraceKind::LeaveFlag:
                line += leaveName(e.value) + ": " + e.why;
                break;
            case TraceKind::Overtime13:
                // ApplyOvertimeRegistrations puts the registration's end in value, not value2. The
                // printed span is therefore the registration's own, not the section's new times.
                line += sectionName(e.section) + " narrowed to " + hhmm(e.minutes) + "-" + hhmm(e.value) + ": " + e.why;
                break;
            case TraceKind::RestFlag:
                // Bits can combine: a value of 5 prints " morning whole day".
                line += std::string("weekly rest day:") + ((e.value & 1) ? " morning" : "")
                    + ((e.value & 2) ? " afternoon" : "") + ((e.value & 4) ? " whole day" : "");
                break;
            case TraceKind::RestPlaced:
                // value2 is the 0-based section whose rest start is shown, which can differ from
                // the event's section.
                line += sectionName(e.section) + ": rest " + std::to_string(e.value) + " min (rest of section "
                    + std::to_string(e.value2 + 1) + " starts " + hhmm(e.minutes) + ")";
                break;
            case TraceKind::PunchIn:
            case TraceKind::PunchOut:
                line += sectionName(e.section) + ": punch " + hhmm(e.minutes) + " -> " + e.field + "-punch (" + e.why
                    + ")";
                break;
            case TraceKind::PunchMiddle:
                line += sectionName(e.section) + ": punch " + hhmm(e.minutes) + " -> middle list (" + e.why + ")";
                break;
            case TraceKind::PunchRepeat:
                line += sectionName(e.section) + ": punch " + hhmm(e.minutes) + " ignored (" + e.why + ")";
                break;
            case TraceKind::PunchSlot:
                line += sectionName(e.section) + ": punch " + hhmm(e.minutes) + " -> slot " + std::to_string(e.value)
                    + " (" + e.why + ")";
                break;
            case TraceKind::SlotToOut:
            case TraceKind::SlotToIn:
                line += sectionName(e.section) + ": " + e.field + "-punch " + hhmm(e.minutes) + " from " + e.why;
                break;
            case TraceKind::MovedToNextIn:
                // The next section's 1-based number is section + 2, because section is 0-based.
                line += sectionName(e.section) + ": out-punch " + hhmm(e.minutes) + " moved to section "
                    + std::to_string(e.section + 2) + "'s in-punch (" + e.why + ")";
                break;
            case TraceKind::MovedToPrevOut:
                line += sectionName(e.section) + ": section " + std::to_string(e.section + 2) + "'s in-punch "
                    + hhmm(e.minutes) + " moved to the out-punch (" + e.why + ")";
                break;
            case TraceKind::MiddleToIn:
            case TraceKind::MiddleToOut:
                line += sectionName(e.section) + ": middle punch " + hhmm(e.minutes) + " -> " + e.field + "-punch ("
                    + e.why + ")";
                break;
            case TraceKind::RequirementSet:
                line += sectionName(e.section) + ": " + e.field + " = " + hhmm(e.minutes) + " (" + e.why + ")";
                break;
            case TraceKind::SectionRule:
                line += sectionName(e.section) + ": " + e.why;
                break;
            case TraceKind::Clamped:
                line += sectionName(e.section) + ": " + e.field + " counted as " + hhmm(e.minutes) + " (" + e.why + ")";
                break;
            case TraceKind::Figure:
                // The figure is printed as a plain count, not as hh:mm, since value may hold
                // minutes or a count.
                line += sectionName(e.section) + ": " + e.field + " += " + std::to_string(e.value) + " (" + e.why + ")";
                break;
            case TraceKind::Kept:
                line += "results kept";
                break;
            case TraceKind::NotKept:
                line += "results not kept (an earlier code scored better)";
                break;
            }
            // Every TraceKind has a case. Each event yields exactly one newline-terminated line.
            text += line;
            text += '\n';
        }
    }
    return text;
}

} // namespace horalog::engine
