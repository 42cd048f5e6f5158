#pragma once
// The pictures of the standard buttons, drawn in code so that the program
// needs no picture files: "AddBtn", "UpdateBtn", "DelBtn", "CancelBtn",
// "SaveBtn", "RefreshBtn", "FindBtn", "PrintBtn", "ExportBtn", "ImportBtn",
// "CopyBtn", "CloseBtn", "First", "Prior", "Next", "Last", and a few others
// the frame uses ("Run", "Log", "Key", "User", "Clock", "Chart"). An unknown name gives a plain dot.

#include <QColor>
#include <QIcon>
#include <QString>

namespace horalog::ui {

QIcon frameIcon(const QString& name, int size = 24);

} // namespace horalog::ui
