#pragma once
// What the pages of the device manager share with the window: the ticked
// entries of the device list, the result lines, the rights of group 12, and
// device work run off the window's thread behind the progress window.

#include "access/rights.h"
#include "devices/macinfo.h"
#include "ui/base/progressform.h"

#include <QString>

#include <functional>
#include <vector>

namespace horalog::ui {

class IDeviceSelection {
public:
    virtual ~IDeviceSelection() = default;

    // The ticked device entries (never the root), in list order. Empty after
    // the window has shown "请选择考勤机!".
    virtual std::vector<devices::TMacRec*> tickedEntries() = 0;
    // The ticked entries that are online and have an operation object. Empty
    // after the window has shown its guard message ("请选择考勤机!", or
    // "考勤机不在线,请先" + "在线检测").
    virtual std::vector<devices::TMacRec*> tickedOnlineEntries() = 0;

    // Runs device work on a worker thread behind the progress window; the
    // work checks the reporter between device commands and stops when the
    // operator cancelled. Answers false when cancelled or failed (a failure
    // has been reported to the operator).
    virtual bool runDeviceWork(const QString& title, const std::function<void(ProgressReporter&)>& work) = 0;

    // Appends a line to the result list lbInfo.
    virtual void addResultLine(const QString& line) = 0;

    // Whether the operator holds the right of group 12 (a write is refused
    // otherwise, also when called without the button).
    virtual bool mayWrite(access::Right right) const = 0;
};

} // namespace horalog::ui
