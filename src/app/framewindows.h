#pragma once
// Registers the windows of the program frame by class name: TFSysConfig,
// TFormSecurity, TFormPasUpdate, TFormUpdate, TFormSjfx and TFOperLog.
// Libraries that bring more windows offer their own registration function
// (for example registerPersonnelWindows()); main() calls them all before
// the login.

namespace horalog::app {

void registerFrameWindows();

} // namespace horalog::app
