#pragma once
// Dashed outlines. A document stores only a style name in an annotation's
// "lineDash"; the dash lengths are derived from that name and the stroke width
// wherever the outline is drawn or exported, so dashes grow with the stroke.
// Everything here is pure and may be called from any thread.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry2d/CoreGraphics.h"

namespace LineDashStyle {

// One entry of the toolbar's dash menu.
struct Style {
    std::string name;   // the value stored in "lineDash"
    std::string label;  // localized menu text
    bool operator==(const Style&) const = default;
};

// One visible piece of a dashed line.
struct Piece {
    CGPoint start;
    CGPoint end;
    bool operator==(const Piece&) const = default;
};

// The dash walk stops after this many steps (one step per dash or gap). A
// pattern far finer than its line (a 1e-6 dash on a 1e9 line, or lengths so
// small next to the position that adding them changes nothing) would otherwise
// spin or fill memory; past the limit the rest of the line is drawn solid,
// which is what such a dense pattern looks like anyway.
inline constexpr std::size_t kMaxDashSteps = 200000;

// The styles in menu order, labels localized; built once on first use.
const std::vector<Style>& styles();

// The dash array (dash, gap, dash, gap … in the unit of the width) of a style
// for a stroke width; nothing for an absent or unknown name (including
// "solid") or a width that is not a finite number above 0.
std::optional<std::vector<double>> dashPattern(std::optional<std::string_view> name, double width);

// The dash pieces of a polyline (with its closing edge when closed). The
// pattern runs on across vertices, so a dash that turns a corner comes back as
// two pieces. Nothing for fewer than 2 points, fewer than 2 pattern entries or
// an entry that is not above 0. Edges that are degenerate or not finite are
// skipped.
std::vector<Piece> dashSegments(std::span<const CGPoint> points, bool closed, std::span<const double> pattern);

// The dash pieces of one straight segment, the pattern starting at (x1, y1).
// A pattern with fewer than 2 entries or an entry not above 0 gives the whole
// segment (drawn solid); a segment of length 1e-4 or less, or with a
// coordinate that is not finite, gives nothing.
std::vector<Piece> dashLineSegments(double x1, double y1, double x2, double y2, std::span<const double> pattern);

// The style that best matches an arbitrary dash array (from an imported PDF)
// drawn at the given width; nothing when no entry is positive or the width is
// not a finite number above 0.
std::optional<std::string> styleName(std::span<const double> pattern, double width);

// The DrawingML preset dash ("prstDash") for a style; nothing means solid.
std::optional<std::string> pptxPresetDash(std::optional<std::string_view> name);
// The style for a DrawingML preset dash; nothing ("solid", absent, unknown) means solid.
std::optional<std::string> fromPptxPresetDash(std::optional<std::string_view> value);

// Names some callers use for the same mapping.
inline std::optional<std::string> presetDashName(std::optional<std::string_view> name) { return pptxPresetDash(name); }
inline std::optional<std::string> fromPresetDash(std::optional<std::string_view> value) {
    return fromPptxPresetDash(value);
}

}  // namespace LineDashStyle
