#pragma once
// The six skins of the program ("Skin1" .. "Skin6", config.ini SkinIndex
// 0..5) as Qt style sheets over the Fusion style. An index out of range
// selects skin 1 (index 1), the delivered default.

#include <QString>

namespace horalog::ui {

constexpr int kSkinCount = 6;

QString skinName(int index); // "Skin1" .. "Skin6"
QString skinStyleSheet(int index);
// Applies a skin to the whole program at once.
void applySkin(int index);
int currentSkin();

} // namespace horalog::ui
