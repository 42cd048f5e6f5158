#pragma once
// Punch assignment: which of the employee's punches of the day becomes the
// in- and the out-punch of each working section.
//
//   readDayPunches    the punches of D and D + 1 on the day's time line, read once per day
//   punchesForShift   those a shift reads (up to its raw last SECEND on D + 1)
//   AssignPunches     windows, middle lists, the out/in candidate slots between sections
//   FillFromMiddle    sections without a punch take them from their middle list
//   ApplyPunchRequirements  punches a section does not require get on or off duty
//   punchText         the DAYIN/DAYOU text of a punch
//
// Punches are taken in the order given; nothing here sorts them. Of two
// punches of one minute the first one given counts and the second is a
// repeat (docs/engine.md).

#include "date.h"
#include "evaluationmode.h"
#include "punch.h"
#include "shiftwork.h"

#include <span>
#include <string>
#include <vector>

namespace horalog::engine {

class DayTrace;

// A punch of D or D + 1 as read once per day.
struct ReadPunch {
    int minutes = 0; // on the day's time line (+ 1440 on D + 1)
    int clock = 0; // clock minutes, as ONETIM reads
    int index = -1; // into the employee's punch list
    bool nextDay = false;
};

// The punches dated D and D + 1 (D only in the correction) whose time reads
// as "hh:mm", in the order given. `punches` is ordered by date.
void readDayPunches(std::span<const Punch> punches, Date d, EvaluationMode mode, std::vector<ReadPunch>& out);

// The punches a shift reads: the read stops at the first punch of D + 1
// whose clock time is later than the shift's last SECEND as stored.
void punchesForShift(std::span<const ReadPunch> day, const Shift& shift, std::vector<DayPunch>& out);

// One-section or several-section form, by the working section count.
void AssignPunches(ShiftWork& work, std::span<const DayPunch> punches, int repeatLimit, DayTrace* trace = nullptr);
void AssignPunchesOneSection(
    ShiftWork& work, std::span<const DayPunch> punches, int repeatLimit, DayTrace* trace = nullptr);
void AssignPunchesSeveralSections(
    ShiftWork& work, std::span<const DayPunch> punches, int repeatLimit, DayTrace* trace = nullptr);

void FillFromMiddle(ShiftWork& work, DayTrace* trace = nullptr);

// Sets the minutes of the punches section `s` does not require (the texts
// stay with their punches).
void ApplyPunchRequirements(WorkSection& s, int index = 0, DayTrace* trace = nullptr);

// ONETIM trimmed, plus "(device)" when the rule wants device numbers ("(*)"
// for device 0).
void punchText(const Punch& p, bool withDeviceNumber, std::string& out);

} // namespace horalog::engine
