#pragma once

#include "macinfo.h"

#include <QList>
#include <QMap>

#include <memory>

namespace horalog::devices {

// Shared state of the device windows (unit uMacHelper): the control registry
// (model text -> a control shared by a family's serial-line devices), the
// current device and current operation object through which the manager and
// the edit window hand a device to each other, and the array of online
// devices. Main thread only, like the windows that use it.
struct MacHelper {
    QMap<QString, std::shared_ptr<void>> ControlRegistry;
    TMacInfo CurrentDevice;
    std::shared_ptr<TMacOperBase> CurrentOper;
    QList<TMacRec> OnlineDevices;

    static MacHelper& instance();
};

} // namespace horalog::devices
