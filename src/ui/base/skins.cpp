/*
 * Builds each skin's Qt style sheet from one template by replacing %-named placeholders with the
 * colour strings of one of six palettes, and applies it program-wide over the Fusion style.
 * applySkin records the index in file-level state that currentSkin reports; skinStyleSheet on its
 * own changes nothing. Both clamp an out-of-range index to 1, which is also the recorded index's
 * starting value, so currentSkin answers 1 before any skin has been applied.
 */
#include "ui/base/skins.h"

#include <QApplication>
#include <QStyleFactory>

namespace horalog::ui {

namespace {

// The fields point to string literals in kPalettes and are copied into the sheet verbatim,
// wherever the placeholder of the same name appears.
struct Palette {
    const char* window; // window background
    const char* panel; // tool bars, headers, group bar
    const char* panel2; // gradient end of panels
    const char* base; // edit and grid background
    const char* alt; // alternate grid rows
    const char* text;
    const char* accent; // selection, focus, progress
    const char* accentText;
    const char* border;
    const char* hover;
};

// Silver, ocean blue (the delivered default), jade, graphite, amber, lavender.
const Palette kPalettes[kSkinCount] = {
    {"#eef0f3", "#f7f8fa", "#dfe3e8", "#ffffff", "#f4f6f8", "#1f2328", "#5b7fa8", "#ffffff", "#b9c0c8", "#e3e9f1"},
    {"#e9f0f8", "#f4f8fd", "#cfdff1", "#ffffff", "#f1f6fc", "#102a43", "#2f6fc0", "#ffffff", "#9fb8d6", "#d9e8fa"},
    {"#edf5f0", "#f6fbf8", "#d2e8db", "#ffffff", "#f1f8f4", "#16302a", "#2e8b57", "#ffffff", "#a6c9b5", "#dcefe3"},
    {"#2b2f36", "#3a3f47", "#2f343b", "#23272d", "#2a2e35", "#e6e8eb", "#4f9de0", "#ffffff", "#4a515b", "#454c56"},
    {"#f8f2e7", "#fdf9f1", "#efdfc3", "#ffffff", "#fbf6ec", "#3b2a12", "#c7781a", "#ffffff", "#d8c29c", "#f5e6cc"},
    {"#f1eef8", "#f9f7fd", "#e0d9f0", "#ffffff", "#f6f3fb", "#2a2340", "#6f55b5", "#ffffff", "#bfb3dc", "#e7e0f6"},
};

// Starts at the default skin, so currentSkin agrees with the fallback index before applySkin is
// first called.
int g_current = 1;

} // namespace

// The name is one-based while the index is zero-based: 0 gives "Skin1" and 5 gives "Skin6". Unlike
// the functions below, it does not clamp the index.
QString skinName(int index)
{
    return QStringLiteral("Skin%1").arg(index + 1);
}

QString skinStyleSheet(int index)
{
    // Out-of-range indexes, including negative ones, fall back to skin 1 instead of reading
    // outside kPalettes.
    if (index < 0 || index >= kSkinCount)
        index = 1;
    const Palette& p = kPalettes[index];
    // Disabled-text colours and all sizes are fixed in the template and the same for every skin;
    // only the %-names vary per palette.
    QString s = QStringLiteral(R"(
QWidget { color: %text; }
QMainWindow, QDialog, QMdiSubWindow > QWidget { background: %window; }
QMenuBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 %panel, stop:1 %panel2); border-bottom: 1px solid %border; }
QMenuBar::item { padding: 4px 10px; background: transparent; }
QMenuBar::item:selected { background: %hover; border-radius: 3px; }
QMenu { background: %base; border: 1px solid %border; padding: 4px; }
QMenu::item { padding: 5px 26px 5px 22px; }
QMenu::item:selected { background: %accent; color: %accentText; }
QMenu::item:disabled { color: #9098a0; }
QToolBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 %panel, stop:1 %panel2); border-bottom: 1px solid %border; spacing: 2px; padding: 2px; }
QFrame[objectName^="FrameBtn"] { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 %panel, stop:1 %panel2); border-bottom: 1px solid %border; }
QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 2px 4px; background: transparent; }
QToolButton:hover { background: %hover; border-color: %border; }
QToolButton:pressed { background: %panel2; }
QToolButton:disabled { color: #9aa3ad; }
QPushButton { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 %base, stop:1 %panel2); border: 1px solid %border; border-radius: 4px; padding: 5px 16px; min-width: 64px; }
QPushButton:hover { border-color: %accent; }
QPushButton:pressed { background: %panel2; }
QPushButton:default { border: 1px solid %accent; }
QPushButton:disabled { color: #9aa3ad; }
QLineEdit, QComboBox, QDateEdit, QSpinBox, QPlainTextEdit { background: %base; border: 1px solid %border; border-radius: 3px; padding: 3px 5px; selection-background-color: %accent; selection-color: %accentText; }
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QSpinBox:focus { border-color: %accent; }
QComboBox QAbstractItemView { background: %base; selection-background-color: %accent; selection-color: %accentText; }
QTableView, QTreeView, QListView { background: %base; alternate-background-color: %alt; border: 1px solid %border; gridline-color: %border; selection-background-color: %accent; selection-color: %accentText; }
QHeaderView::section { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 %panel, stop:1 %panel2); border: none; border-right: 1px solid %border; border-bottom: 1px solid %border; padding: 4px 6px; font-weight: bold; }
QTabWidget::pane { border: 1px solid %border; background: %window; }
QTabBar::tab { background: %panel2; border: 1px solid %border; border-bottom: none; padding: 5px 14px; margin-right: 2px; border-top-left-radius: 4px; border-top-right-radius: 4px; }
QTabBar::tab:selected { background: %base; border-top: 2px solid %accent; }
QTabBar::tab:hover:!selected { background: %hover; }
QGroupBox { border: 1px solid %border; border-radius: 5px; margin-top: 12px; padding-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: %accent; font-weight: bold; }
QStatusBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 %panel, stop:1 %panel2); border-top: 1px solid %border; }
QStatusBar QLabel { padding: 2px 6px; border-right: 1px solid %border; }
QProgressBar { border: 1px solid %border; border-radius: 4px; background: %base; text-align: center; height: 18px; }
QProgressBar::chunk { background: %accent; border-radius: 3px; }
QToolBox::tab { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 %panel, stop:1 %panel2); border: 1px solid %border; border-radius: 4px; padding: 5px 8px; font-weight: bold; color: %text; }
QToolBox::tab:selected { background: %accent; color: %accentText; }
QFrame#GroupBar { background: %panel; border-right: 1px solid %border; }
QFrame#GroupBar QToolButton { text-align: left; padding: 5px 10px; }
QMdiArea { background: %window; }
QCheckBox, QRadioButton { spacing: 6px; }
QScrollBar:vertical { background: %window; width: 12px; }
QScrollBar::handle:vertical { background: %border; border-radius: 5px; min-height: 24px; }
QScrollBar:horizontal { background: %window; height: 12px; }
QScrollBar::handle:horizontal { background: %border; border-radius: 5px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
)");
    // The order matters because some placeholder names are prefixes of others. "%accentText" must
    // go before "%accent", and "%panel2" before "%panel". Otherwise "%accentText" would turn into
    // the accent colour followed by "Text", and "%panel2" into the panel colour followed by "2",
    // leaving an invalid colour in the sheet.
    s.replace(QLatin1String("%accentText"), QLatin1String(p.accentText));
    s.replace(QLatin1String("%accent"), QLatin1String(p.accent));
    s.replace(QLatin1String("%window"), QLatin1String(p.window));
    s.replace(QLatin1String("%panel2"), QLatin1String(p.panel2));
    s.replace(QLatin1String("%panel"), QLatin1String(p.panel));
    s.replace(QLatin1String("%base"), QLatin1String(p.base));
    s.replace(QLatin1String("%alt"), QLatin1String(p.alt));
    s.replace(QLatin1String("%text"), QLatin1String(p.text));
    s.replace(QLatin1String("%border"), QLatin1String(p.border));
    s.replace(QLatin1String("%hover"), QLatin1String(p.hover));
    return s;
}

void applySkin(int index)
{
    if (index < 0 || index >= kSkinCount)
        index = 1;
    g_current = index;
    // The skin is recorded even without a widget application. With only a QCoreApplication, or
    // none at all, the cast gives null and nothing is styled.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // A new Fusion style is created on each call, and the application takes ownership of it.
        // If Fusion cannot be created, the current style stays and the sheet is still applied.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            app->setStyle(fusion);
        app->setStyleSheet(skinStyleSheet(index));
    }
}

// Answers the last index that applySkin recorded after clamping, not the raw value it was given.
int currentSkin()
{
    return g_current;
}

} // namespace horalog::ui
