#pragma once
// Registers the security windows by class name: TFormSecurity (权限管理) and TFormPasUpdate (密码修改).

namespace horalog::ui {

void registerSecurityWindows();

} // namespace horalog::ui
