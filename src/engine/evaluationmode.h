#pragma once

namespace horalog::engine {

// Which caller's rules apply. The analysis run ("数据分析") and the daily
// report correction ("考勤日报表编辑") evaluate a day with the same code; the
// correction differs in a few steps:
//  - only the punches dated on the day are read;
//  - the day leave list is built straight from the leave rows;
//  - a day is a holiday only when a HOLIDAY row starts on it;
//  - rests are placed whatever the number of sections;
//  - the choice among several shift codes leaves kind-3/4/5 overtime out;
//  - on rest sections the early tolerance is RULLA1 (RULEA1 is not read);
//  - leave types are compared as stored, not in lower case.
enum class EvaluationMode : unsigned char {
    Analysis,
    Correction,
};

} // namespace horalog::engine
