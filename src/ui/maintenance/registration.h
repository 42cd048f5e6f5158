#pragma once
// Registers the data maintenance window TFormDbOperation (数据维护, rights
// group 23) and installs the backup on exit into the factory's hook.

namespace horalog::ui {

void registerMaintenanceWindows();

} // namespace horalog::ui
