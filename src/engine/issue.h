#pragma once
// Problems found by the engine, reported as data. The engine never logs and
// never throws for bad input: it answers a result plus a list of issues, and
// the batch jobs turn the issues into operation-log entries (their texts are
// the system's own log texts where the system has one).

#include <string>

namespace horalog::engine {

enum class IssueCode {
    InvalidClatim, // a shift time string that cannot be read; the shift is unusable
    InvalidSectionTime, // a section time that is not "hh:mm" (building CLATIM)
    InvalidShiftCode, // CLASID or a code of the day's shift text is not a number
    UnknownShiftCode, // a code of the day's shift text names no shift; it is skipped
    UnusableShift, // the day names a shift whose CLATIM could not be read
    NoShiftScheduled, // "未设定班次!"
    PunchesBeforeEntry, // "虽有打卡记录,但不记考勤!"
    InvalidDate, // the day to evaluate is no date
    InvalidStatisticUnit, // a DEFINE row with DEFMIN of 0 or less
};

enum class Severity {
    Warning, // the day is still evaluated and written
    Error, // the day could not be evaluated; no row is written ("处理失败!")
};

struct Issue {
    IssueCode code = IssueCode::InvalidClatim;
    Severity severity = Severity::Warning;
    std::string text; // log text ready to write
};

} // namespace horalog::engine
