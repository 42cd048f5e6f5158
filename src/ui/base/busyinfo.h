#pragma once
// Small windows that tell the operator to wait.
//
// TFBusyInfo: borderless, always on top, centred, green panel with a text
// (default "正在执行,请稍候......"); shown with a text, repainted at once, hidden
// by freeing it. The search message: a borderless 300 x 60 window centred on
// the screen with BasicMessage.ini [Message] Searching.

#include <QString>

class QWidget;

namespace horalog::ui {

class TFBusyInfo {
public:
    static void ShowBusy(const QString& text = {}, QWidget* parent = nullptr);
    static void HideBusy();
    static QWidget* current();
};

void ShowSearchMessage(const QString& text);
void HideSearchMessage();
QWidget* searchMessageWindow();

} // namespace horalog::ui
