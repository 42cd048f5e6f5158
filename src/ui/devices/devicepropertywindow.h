#pragma once
// TFMacProperty ("设备属性设置"): one online device's clock, status and machine
// number, its bells and its door control.

#include "devices/macinfo.h"
#include "ui/base/basewindows.h"

#include <vector>

namespace horalog::ui {

class TFMacProperty : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFMacProperty(QWidget* parent = nullptr);

    // Opens the window on an online entry. Answers the new machine number
    // when the device and its DEVICE row were renumbered, else 0 (the caller
    // reloads its list then).
    static int showProperties(QWidget* parent, devices::TMacRec& entry, const std::vector<devices::TMacRec>& list);
};

} // namespace horalog::ui
