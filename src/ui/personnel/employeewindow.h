#pragma once
// 人事档案 (TFormEmployee): the period's employees by department.

namespace horalog::ui {

} // namespace horalog::ui
