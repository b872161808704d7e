#pragma once
// The kinds of gate. A gate's record keeps the text its file gave (any text
// survives a load and a save); code that acts on the kind reads that text once
// into a GateKind and decides on the value.

#include <string_view>

enum class GateKind { rect, quad, poly, freehand, ellipse, range, bisector, other };

// "rect", "quad", "poly", "freehand", "ellipse", "range", "bisector"; "" for other.
std::string_view toString(GateKind kind);

// The kind the text names, letter case included; other for any other text.
GateKind gateKindFromString(std::string_view text);

// Gates on the x channel alone, drawn on histograms.
constexpr bool isOneChannelKind(GateKind kind) { return kind == GateKind::range || kind == GateKind::bisector; }

// Gates whose geometry is a list of vertices.
constexpr bool isPolygonKind(GateKind kind) { return kind == GateKind::poly || kind == GateKind::freehand; }

// Gates whose geometry is the box x0 x1 y0 y1.
constexpr bool isBoxKind(GateKind kind) { return kind == GateKind::rect || kind == GateKind::quad; }
