#pragma once
// TFMacEdit ("添加修改设备"): registers a new device or changes a registered
// one, testing the connection before it writes the DEVICE row.

#include "devices/macinfo.h"
#include "ui/base/basewindows.h"

#include <vector>

namespace horalog::ui {

class TFMacEdit : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFMacEdit(QWidget* parent = nullptr);

    // Adds a device (entry null) or modifies the entry; `list` is the device
    // list as loaded, for the duplicate and conflict checks. Answers true
    // when a DEVICE row was written (the caller reloads its list).
    static bool editDevice(QWidget* parent, const std::vector<devices::TMacRec>& list, const devices::TMacRec* entry);
};

} // namespace horalog::ui
