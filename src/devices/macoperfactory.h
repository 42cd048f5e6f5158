#pragma once

#include "macoperbase.h"

#include <functional>
#include <memory>

namespace horalog::devices {

using MacOperCreator = std::function<std::shared_ptr<TMacOperBase>(const TMacInfo&, const DeviceContext&)>;

// The family of a device is chosen by its model text alone ("M6", "M7",
// "M9"). Each family library registers its creator once at start-up (for
// "M6": horalog::devices::m6::RegisterFamily()); a model nobody registered
// yields no operation object, so such a device is listed but never connects.
class MacOperFactory {
public:
    static void registerModel(const QString& model, MacOperCreator creator);
    static bool knowsModel(const QString& model);
    // Every model registered: "M9", "M7", "M6" first in that order (the
    // order the device windows list them), then any others by name.
    static QStringList models();
    // The operation object for the device, or nullptr for an unknown model.
    static std::shared_ptr<TMacOperBase> create(const TMacInfo& info, const DeviceContext& context = {});
    // The list entry of a DEVICE row with its operation object (none for an
    // unknown model), as the device list is loaded.
    static TMacRec loadEntry(const DeviceRowTexts& row, const DeviceContext& context = {});
};

} // namespace horalog::devices
