#pragma once
// Applying language texts and rights to a window by component name.
//
// ApplyTexts: the window's caption from its objectName ("FormLogin"), every
// action, label, button, check box, radio button, group box and tab page whose
// name has a registered text gets it, and grid column titles come from their
// field names. Names without a text keep their designed caption.
//
// ApplyRights: a window's 10-character rights group enables its standard
// actions and buttons by name (AddBtn .. ExportBtn, CancelBtn). Without the
// right to add, modify and delete (characters 2 to 4 "111") every data
// control of the window is disabled by its type — line edits, combo boxes,
// date, time and spin boxes, check boxes, and widgets marked with
// markDataAware — text edits become read-only and grids and other item views
// uneditable. Controls that only choose what is shown (a filter, a search
// text, the date range of a report or an analysis run) are not data: mark
// them, or a container holding them, with markRightsExempt (the dynamic
// property "horalogRightsExempt" does the same) and they stay usable.
// Widgets of other windows (dialogs parented to the window) are left alone.
// A navigator's editing buttons (marked with markNavigatorEditButton)
// disappear when none of add, modify and delete is granted.

#include <QString>

class QWidget;

namespace horalog::ui {

void ApplyTexts(QWidget* window);

void ApplyRights(QWidget* window, const QString& group);

void markDataAware(QWidget* w);
void markNavigatorEditButton(QWidget* w);
void markRightsExempt(QWidget* w);

// The main window caption: the text followed by " V" + version unless the
// configuration value CustomVersion is set.
QString mainWindowCaption(const QString& text, const QString& version, bool customVersion);

} // namespace horalog::ui
