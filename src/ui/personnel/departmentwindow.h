#pragma once
// 部门设置 (TFormDept): the department tree and its editing.

namespace horalog::ui {

} // namespace horalog::ui
