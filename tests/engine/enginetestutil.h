#pragma once
// Small builders shared by the engine tests: shifts from section rows (through
// CLATIM, as the run reads them), punches, leaves, and the rule of the usual
// examples.

#include "engine/dayevaluator.h"
#include "engine/shift.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace horalog::engine::test {

inline SectionRow sec(
    const char* b, const char* on, const char* off, const char* e, const char* kind = "01", const char* rest = "00")
{
    SectionRow r;
    r.begin = b;
    r.onDuty = on;
    r.offDuty = off;
    r.end = e;
    r.kind = kind;
    r.rest = rest;
    return r;
}

inline void addShift(ShiftTable& table, const char* code, std::vector<SectionRow> rows, int clapsj = 1440)
{
    const auto text = BuildClatim(rows, clapsj);
    ASSERT_TRUE(text.has_value());
    ASSERT_TRUE(table.add(code, *text));
}

// The rule of the usual examples: RULPSJ 30, RULREP 5, A 10, B 30, C 60,
// D 90, E 240, F 150, G 300, H 200, I 360, stepped lateness and absence.
inline Rule exampleRule()
{
    Rule r;
    r.overtimeMinimum = 30;
    r.repeatLimit = 5;
    r.graceA = 10;
    r.valueB = 30;
    r.absenceC = 60;
    r.absenceD = 90;
    r.absenceE = 240;
    r.absenceF = 150;
    r.absenceG = 300;
    r.absenceH = 200;
    r.absenceI = 360;
    r.actualAbsence = false;
    r.actualLateness = false;
    return r;
}

inline const Date kMonday = Date::fromYmd(2009, 3, 2);

// Punch texts "hh:mm" on day + offset ("+06:02" is the next day).
inline std::vector<Punch> punchesOn(Date day, std::initializer_list<const char*> times)
{
    std::vector<Punch> out;
    for (const char* t : times) {
        std::string s = t;
        int offset = 0;
        if (!s.empty() && s[0] == '+') {
            offset = 1;
            s.erase(0, 1);
        }
        out.push_back({day + offset, s, 0});
    }
    return out;
}

inline LeaveRow leaveRow(const char* type, Date bd, const char* b, Date ed, const char* e)
{
    return {type, bd, *parseHhmm(b), ed, *parseHhmm(e)};
}

// One day's evaluation with everything in one place.
struct DayCase {
    ShiftTable shifts;
    Rule rule = exampleRule();
    std::vector<Punch> punches;
    std::vector<LeaveRow> leaves;
    Date day = kMonday;
    std::string shiftText = "001";
    bool holiday = false;
    std::string rest;
    EvaluationMode mode = EvaluationMode::Analysis;

    DayResult run(DayTrace* trace = nullptr) const
    {
        DayInput in;
        in.date = day;
        in.shiftText = shiftText;
        in.shifts = &shifts;
        in.rule = &rule;
        in.punches = punches;
        in.leaves = leaves;
        in.holiday = holiday;
        in.restPattern = rest;
        in.mode = mode;
        DayResult r;
        EvaluateDay(in, r, trace);
        return r;
    }
};

} // namespace horalog::engine::test
