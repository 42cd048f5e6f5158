#pragma once
// Registers the personnel windows by class name: departments, employees,
// the employee record, code lists, batch change and the employee import.

namespace horalog::ui {

void registerPersonnelWindows();

} // namespace horalog::ui
