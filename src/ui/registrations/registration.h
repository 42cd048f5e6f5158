#pragma once
// The registration windows: TFormQJ (请假登记), TFormGX (公休设定) and
// TFormBK (人工补卡).

namespace horalog::ui {

void registerRegistrationsWindows();

} // namespace horalog::ui
