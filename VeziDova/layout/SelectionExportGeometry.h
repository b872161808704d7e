#pragma once
// What the exporters of a selection need: the selected objects in drawing
// order, the box their ink covers (strokes and glows included, so nothing is
// cut off), the box of a lone image exported at its own size, the page size
// at the layout's print scale, and the whole-pixel size of a box. Pure
// functions; no state.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/PlotItem.h"
#include "geometry2d/CoreGraphics.h"

class LayoutDoc;

namespace SelectionExportGeometry {

// Largest pixel size a side of the bounds reports. Far beyond any real page;
// it only keeps later arithmetic on the size finite and within int64_t.
inline constexpr int64_t kMaxBoundsPixels = int64_t(1) << 30;

// Left, top, right and bottom in design pixels.
struct Bounds {
    double L = 0;
    double T = 0;
    double R = 0;
    double B = 0;

    // R − L rounded up, at least 1 (also for an empty, inverted or
    // not-a-number box) and at most kMaxBoundsPixels.
    int64_t pixelWidth() const;
    // B − T rounded up, likewise.
    int64_t pixelHeight() const;

    bool operator==(const Bounds&) const = default;
};

// The selected plot items and objects of the active page, each list in page
// order (the drawing order), whatever the order of selection.
struct Selection {
    std::vector<PlotItem> items;
    std::vector<Annotation> annots;
};

// Nothing when nothing of the page is selected.
std::optional<Selection> selectedObjects(const LayoutDoc& doc);
std::vector<Annotation> selectedAnnotations(const LayoutDoc& doc);

// 0 without a glow; 4 for a glow without a size; otherwise its size in points
// as design pixels (× 4/3), and 0 when that is negative or not finite.
double glossMargin(const std::optional<Gloss>& gloss);

// Half the line width but at least 2 (2 without a usable line width), plus the
// glow margin.
double strokeGlossMargin(std::optional<double> lineWidth, const std::optional<Gloss>& gloss);

// How far an object's ink reaches beyond its geometric box: images and PDF
// objects only by their glow, everything else by stroke and glow.
double inkMargin(const Annotation& annotation);

// The drawn frame of a plot item: its plot area (square unless the item has
// a free aspect) grown by its frame pads (29 left and 45 below by default).
Bounds plotFrameBounds(const PlotItem& item);

// The union of the plot frames and of the objects' design bounds grown by
// their ink; nothing when empty or not finite.
std::optional<Bounds> exportBounds(const std::vector<PlotItem>& items, const std::vector<Annotation>& annots);

// The box of a lone image that decodes and has no glow, to export at its own
// box without margin; nothing otherwise.
std::optional<CGRect> singleImageRect(const std::vector<PlotItem>& items, const std::vector<Annotation>& annots);

// The sheet of the paper text at the print scale (percent, 100 when absent
// or not a number; a value of 5 or less is a factor), rounded to whole pixels.
CGRect pageSizeAtPrintScale(std::optional<std::string_view> paper, std::optional<double> printScale);

}  // namespace SelectionExportGeometry
