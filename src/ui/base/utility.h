#pragma once
// Shared utility routines of the windows.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;
class QLineEdit;

namespace horalog::data {
class Statement;
}

namespace horalog::ui {

// "2026/12/1" or "2026-12-01": year, month, day separated by "-" or "/" (a
// text containing "-" is split at "-"). Invalid date for anything else.
QDate StrToDateYMD(const QString& text);
QDateTime DateTimeFromParts(const QString& dateText, int hour, int minute, int second);

// The program version as four decimal numbers joined by ".".
QString FileVersionText();

// Creates a folder with its parents; false when it cannot.
bool EnsureFolder(const QString& path);

// The file in AppFolder, else in the first PATH folder that has it; empty
// when none has it.
QString FindProgramFile(const QString& appFolder, const QString& fileName);

// Focuses a control only when it exists, can take focus, is visible and enabled.
void SafeFocus(QWidget* w);

// Lets through digits only.
void DigitsOnlyKey(QLineEdit* edit);

// Fills a combo box from an open query: an empty first entry, then per row
// the name field as the shown item and the key field as its data.
void FillKeyedCombo(QComboBox* combo, data::Statement& rows, const char* keyField, const char* nameField);

// The serial ports of this computer, sorted.
QStringList ListSerialPorts();

} // namespace horalog::ui
