#pragma once
// The area a page's content covers, which may reach beyond its sheet: plot
// items by their box grown by an inch on every side, objects by their outline
// grown by stroke and glow, text by an estimate from its character counts
// (no text layout runs). Generous and cheap; the layout window builds its
// tiles and overlays over it. The cache answers again without recomputing
// until the document's annotation or item revision, or the paper, changes.

#include <cstdint>
#include <optional>

#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/SharedList.h"
#include "geometry2d/CoreGraphics.h"

class LayoutDoc;

namespace LayoutContentBounds {

inline constexpr double kItemMargin = 96;
inline constexpr double kDefaultLineHeight = 16;

using Box = AnnotBBoxGeneral::Bounds;

// Nothing for an object of a kind without an extent.
std::optional<Box> objectBounds(const Annotation& annotation);

// Nothing when nothing has a finite box.
std::optional<CGRect> compute(const SharedList<PlotItem>& items, const SharedList<Annotation>& annots);

}  // namespace LayoutContentBounds

namespace LayoutContentBoundsCache {

// Owned by the caller; the initial state computes on first use.
struct State {
    std::optional<CGRect> rect;
    int64_t annotationRevision = -1;
    int64_t itemRevision = -1;
    CGSize paper;
};

// The content box of the active page united with the sheet (0, 0, W, H).
CGRect bounds(State& state, const LayoutDoc& doc, double paperWidth, double paperHeight);

}  // namespace LayoutContentBoundsCache
