#pragma once
// Registers the analysis windows by class name: TFormSjfx (数据分析).

namespace horalog::ui {

void registerAnalysisWindows();

} // namespace horalog::ui
