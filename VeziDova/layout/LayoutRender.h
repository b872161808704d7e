#pragma once
// Questions about a layout object asked all over the program: with which text
// settings its text is laid out, and where its unrotated geometry box and its
// rotation centre lie. Pure functions; results in design pixels, computed in
// single precision as the renderer draws.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/TextLayout.h"

// The text model of a text object: its text, markup and text settings with
// the defaults of a fresh text box (12 pt, black, left aligned, auto width).
TextLayout::Model makeTextLayoutModel(const Annotation& annotation);

namespace LayoutRender {

struct Bounds {
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
    bool operator==(const Bounds&) const = default;
};

// An unrotated box and the centre the object turns about.
struct AnchorBox {
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
    float centerX = 0;
    float centerY = 0;
    bool operator==(const AnchorBox&) const = default;
};

// Paragraph index → extra space in pixels for every entry above 0 points;
// nothing when no entry qualifies.
std::optional<std::map<int64_t, double>> paraSpacingPx(const std::optional<std::vector<ParaSpacing>>& spacing);

// The unrotated geometry box of rect, ellipse, polygon and bezier objects.
std::optional<Bounds> localBounds(const Annotation& annotation);

// The box and rotation centre of rect, ellipse, image and pdf objects (their
// frame) and of polygon and bezier objects (their path's bounds); nothing for
// other kinds and for paths that bound nothing.
std::optional<AnchorBox> anchorPoint(const Annotation& annotation);

}  // namespace LayoutRender
