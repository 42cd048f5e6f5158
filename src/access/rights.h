#pragma once
// Operator rights: the permission string USEPOW, 24 groups of 10 characters,
// each "1" (granted) or "0". Group k occupies characters 10k-9 .. 10k; within
// a group, character 1 is the window itself and characters 2..10 are add,
// modify, delete, copy, save, find, print, import and export.
//
// Pure functions over texts; nothing here touches a widget or a database.
// A string shorter than 240 characters grants nothing for what is missing.

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace horalog::access {

constexpr int kRightsGroupCount = 24;
constexpr int kRightsGroupLength = 10;

// Positions within a group (1-based, as the permission string counts).
enum class Right { Window = 1, Add, Modify, Delete, Copy, Save, Find, Print, Import, Export };

// The 10-character slice of group k (1..24); shorter when the string ends
// early, empty for a group out of range.
QString rightsGroup(const QString& rights, int group);

// One group read out.
struct RightsFlags {
    QString group;
    bool has(Right r) const;
    // Characters 2 to 4 are "111".
    bool editAllowed() const;
    // Characters 2 to 4 are "000": the navigator keeps only its moving buttons.
    bool browseOnly() const;
    // The window may open at all: at least one character of the group is "1".
    bool opens() const;
};
RightsFlags rightsFlags(const QString& rights, int group);

// The action names ApplyRights drives, index 0 = character 2 (AddBtn) ..
// index 8 = character 10 (ExportBtn).
const QStringList& rightsActionNames();
// The right an action name stands for; Right::Window when the name is none
// of them (compared without regard to letter case).
Right rightForAction(const QString& actionName);

// The check tree of the rights window: six headings, each with its window
// nodes; every window node has the nine operation nodes below it.
struct RightsTreeWindow {
    int group; // 1..24
    const char* textKey; // caption: a "GloRs_" key
    const char* builtIn; // caption as the tree shows it in Chinese
};
struct RightsTreeHeading {
    const char* textKey;
    const char* builtIn;
    std::vector<RightsTreeWindow> windows;
};
const std::vector<RightsTreeHeading>& rightsTree();
// Captions of the nine operation nodes, as "GloRs_" keys.
const std::array<const char*, 9>& rightsOperationKeys();

// The tree's ticks in tree order (per group: window node, then the nine
// operation nodes), 240 entries, from a permission string; a short string
// leaves the rest unticked.
std::vector<bool> ticksFromRights(const QString& rights);
// The permission string from the ticks; missing entries are "0".
QString rightsFromTicks(const std::vector<bool>& ticks);

// All 240 characters "1": the administrator's rights.
QString allRights();

} // namespace horalog::access
