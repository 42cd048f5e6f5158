#pragma once
// TFormOpenExcel: employee import from a spreadsheet through a field map.

namespace horalog::ui {

} // namespace horalog::ui
