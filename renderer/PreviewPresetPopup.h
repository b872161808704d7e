#pragma once
// The small drop-down lists of the layout toolbar whose rows show a drawn
// preview of what they apply: an arrow head, a dash pattern, a line width, a
// parametric shape. Each row carries its preview, a label, a check mark on the
// applied row and a highlight under the mouse.
//
// The builder is pure: fresh lists on every call; the only side effect is new
// glyphs in the atlas. Without an atlas there are no glyphs, but labels are
// still measured, so the size, geometry and hits are the same. Popup-local
// pixels, origin at the top-left corner, y down, lengths times dpi / 96.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/ChromeHelpers.h"

class WinAnnotGlyphAtlas;

// How the preview of a row is drawn.
struct PreviewGlyphKind {
    // A horizontal arrow; "slim" gives the notched head, any other style the
    // plain triangle; size "small", "medium" or "large".
    struct Arrow {
        std::string style;
        std::string size;
        bool operator==(const Arrow&) const = default;
    };
    // A horizontal line in a dash style; absent is solid.
    struct LineDash {
        std::optional<std::string> key;
        bool operator==(const LineDash&) const = default;
    };
    // A bar as thick as the width, clamped to 1...8.
    struct LineWidth {
        double value = 0;
        bool operator==(const LineWidth&) const = default;
    };
    // The icon of a parametric shape kind.
    struct Shape {
        std::string kind;
        bool operator==(const Shape&) const = default;
    };

    std::variant<Arrow, LineDash, LineWidth, Shape> value;

    static PreviewGlyphKind arrow(std::string style, std::string size) {
        return {Arrow{std::move(style), std::move(size)}};
    }
    static PreviewGlyphKind lineDash(std::optional<std::string> key) { return {LineDash{std::move(key)}}; }
    static PreviewGlyphKind lineWidth(double value) { return {LineWidth{value}}; }
    static PreviewGlyphKind parametricShape(std::string kind) { return {Shape{std::move(kind)}}; }

    bool operator==(const PreviewGlyphKind&) const = default;
};

// One row, top to bottom in the popup.
struct PreviewPresetItem {
    std::string label;  // may be empty
    PreviewGlyphKind glyph;
    bool operator==(const PreviewPresetItem&) const = default;
};

// One open popup, as the toolbar code keeps it. The builder reads neither
// hitId nor x and y.
struct PreviewPresetPopupState {
    std::string hitId;  // the toolbar button that opened the popup
    std::vector<PreviewPresetItem> items;
    std::optional<int64_t> checkedIndex;
    float x = 0;  // top-left corner in the layout window's client pixels
    float y = 0;
    std::optional<int64_t> hoverIndex;
    bool operator==(const PreviewPresetPopupState&) const = default;
};

struct PreviewPresetPopup {
    std::vector<GeomVertexGPU> geom;      // background, border, then per row highlight, check mark, preview
    std::vector<AnnotGlyphVertex> glyph;  // the labels
    std::vector<UIHit> hits;              // "item:0", "item:1", … one per row
    float width = 0;
    float height = 0;
};

// Rows are 24 high between paddings of 4 at the top and bottom; the label
// column starts at 74 and the popup is at least 120 wide. A dpi of 0 or less counts as 96.
PreviewPresetPopup buildPreviewPresetPopup(const PreviewPresetPopupState& state, WinAnnotGlyphAtlas* atlas,
                                           int64_t dpi);

// The preview of one row drawn inside the box, in dark grey.
void drawPreviewGlyph(std::vector<GeomVertexGPU>& geometry, const PreviewGlyphKind& glyph, float x, float y,
                      float w, float h, float scale);
