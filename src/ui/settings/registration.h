#pragma once
// Registers the settings windows by class name: TFSysConfig (系统配置) and TFormUpdate (显示设定).

namespace horalog::ui {

void registerSettingsWindows();

} // namespace horalog::ui
