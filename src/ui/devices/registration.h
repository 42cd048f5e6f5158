#pragma once
// Registers the device windows by class name: TFRealCollect (实时采集), the
// real-time page alone, until the device manager hosts it.

namespace horalog::ui {

void registerDevicesWindows();

} // namespace horalog::ui
