#pragma once
// Enumerations whose values have names in files: one table of (value, name)
// pairs drives both directions, so the two can never disagree.

#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

namespace base {

// The name of the value; empty when the table does not list it.
template <typename Table, typename E>
constexpr std::string_view enumName(const Table& table, E value) {
    for (const auto& [v, name] : table) {
        if (v == value) return name;
    }
    return {};
}

// The value the text names exactly; nothing for any other text.
template <typename Table>
constexpr auto enumFromName(const Table& table, std::string_view text)
    -> std::optional<std::remove_cvref_t<decltype(std::begin(table)->first)>> {
    for (const auto& [v, name] : table) {
        if (name == text) return v;
    }
    return std::nullopt;
}

}  // namespace base
