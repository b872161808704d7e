/*
 * Converts plot kinds to and from text through one table, so both directions share the same names.
 */
#include "VeziDova/model/GraphKind.h"

#include <array>
#include <utility>

#include "base/EnumNames.h"

namespace {

constexpr std::array<std::pair<GraphKind, std::string_view>, 5> kNames = {{
    {GraphKind::pseudo, "pseudo"},
    {GraphKind::dot, "dot"},
    {GraphKind::contour, "contour"},
    {GraphKind::density, "density"},
    {GraphKind::hist, "hist"},
}};

}  // namespace

std::string_view toString(GraphKind kind) { return base::enumName(kNames, kind); }

GraphKind graphKindFromString(std::string_view text) {
    return base::enumFromName(kNames, text).value_or(GraphKind::other);
}

GraphKind graphKindOf(const std::optional<std::string>& graphType) {
    // Absent text and unrecognised text part ways here: the first means pseudo, the second other.
    return graphType ? graphKindFromString(*graphType) : GraphKind::pseudo;
}
