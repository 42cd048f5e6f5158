#pragma once
// The built-in texts of the program and the component-name table, as data.
// TResourceManger (data/language.h) reads them; nothing else should.

#include <vector>

namespace horalog::texts {

struct BuiltInText {
    const char* key; // "GloRs_..."
    const char* text; // simplified Chinese, "#" marks a line break
};

struct ComponentText {
    const char* name; // window, control, action or column name
    const char* key; // the built-in text it shows
};

const std::vector<BuiltInText>& builtInTexts();
const std::vector<ComponentText>& componentTexts();

} // namespace horalog::texts
