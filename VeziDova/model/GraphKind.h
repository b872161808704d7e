#pragma once
// The kinds of plot a plot item shows. The item keeps the text its file gave;
// code that acts on the kind reads that text once into a GraphKind.

#include <optional>
#include <string>
#include <string_view>

enum class GraphKind { pseudo, dot, contour, density, hist, other };

// "pseudo", "dot", "contour", "density", "hist"; "" for other.
std::string_view toString(GraphKind kind);

// The kind the text names, letter case included; other for any other text.
GraphKind graphKindFromString(std::string_view text);

// A plot item's kind: its graphType, pseudo-colour where it has none.
GraphKind graphKindOf(const std::optional<std::string>& graphType);
