#pragma once
// Registers the logs windows by class name: TFOperLog (操作日志).

namespace horalog::ui {

void registerLogsWindows();

} // namespace horalog::ui
