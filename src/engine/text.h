#pragma once
// Small text helpers shared by the engine and the jobs above it.

#include <string_view>

namespace horalog::engine {

// The text without the given blank characters at either end (spaces and tabs
// unless said otherwise).
inline std::string_view trimmed(std::string_view s, std::string_view blanks = " \t")
{
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

} // namespace horalog::engine
