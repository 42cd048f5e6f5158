#pragma once
// One attendance rule (a RULE row) as the day evaluation and the statistic
// conversion read it. Plain value; the jobs fill it once per rule from the
// database. Minutes are whole minutes; rates are factors.

#include <string>

namespace horalog::engine {

struct Rule {
    std::string id; // RULEID

    int repeatLimit = 5; // RULREP: a punch within this many minutes of the previous one is a repeat
    int overtimeMinimum = 30; // RULPSJ: stay after off duty that counts as extended overtime;
                              //         minimum span worked on rest sections
    int restOnTimeLimit = 0; // RULYCJ: rest/holiday sections: later out-punches count as on time below it
    int graceA = 5; // RULLA1 (A): lateness/earliness below A is not counted
    int valueB = 0; // RULLV1 (B)
    int absenceC = 120; // RULRVA (C)
    int absenceD = 0; // RULLA2 (D)
    int absenceE = 0; // RULLV2 (E)
    int absenceF = 0; // RULLA3 (F)
    int absenceG = 0; // RULLV3 (G)
    int absenceH = 0; // RULLA4 (H)
    int absenceI = 0; // RULLV4 (I)
    int valueLv5 = 0; // RULLV5: read, not used by the evaluation
    bool actualLateness = true; // RULRE2 "是否据实统计"
    bool actualAbsence = true; // RULREA "据实统计"
    int ordinaryRaiseFrom = 0; // RULPJC
    int ordinaryRaiseTo = 0; // RULPJV
    double rateOrdinary = 1; // RULPRA -> DAYCOM
    double rateRestDay = 1; // RULRRA -> DAYOVE
    double rateHoliday = 1; // RULHRA -> DAYHOL
    double rateExtended = 1; // RULYRA -> DAYYCJ
    double rateContinuous = 1; // RULLRA -> DAYLBJ
    double rateOvernight = 1; // RULKRA -> DAYKYJ
    bool lateEarlyCountAsWork = true; // RULCZC
    bool restCountsAsWork = false; // RULREC
    int restEarlyGrace = 0; // RULEA1: grace before off duty on rest sections
    bool withDeviceNumber = false; // IsWithMacNo: punch texts carry "(device)"
};

} // namespace horalog::engine
