#pragma once
// Where a TextLayout::Model becomes a TextLayout::Result: positioned runs with
// their pixel sizes, family, style, colour and underline, the block size, line
// tops, box fill, halo and per-line bookkeeping. TextLayout::layout returns
// exactly what layoutCore computes.

#include <optional>

#include "VeziDova/text/TextLayout.h"

namespace TextLayout {

inline constexpr double scriptScale = 0.78;
inline constexpr double superscriptShift = -0.28;  // of the run's pixel size
inline constexpr double subscriptShift = 0.22;
inline constexpr double defaultHaloWidthPx = 4;

Result layoutCore(const Model& model);

// The resolved fillColor; nothing for absent, empty, "transparent" and "none".
std::optional<RGBA> boxFillColor(const Model& model, double opacity);

}  // namespace TextLayout
