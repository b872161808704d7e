// Handle drags (resize to a box, text width, frame padding) and the line
// spacing panel's target. Each drag move writes only the dragged object and
// records no undo step: the mouse-down of the gesture records it.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/ObjectMutations.h"

namespace {

// A frame padding side that was never set.
constexpr double kPadLeft = 29, kPadTop = 0, kPadRight = 0, kPadBottom = 45;

// A single NaN or infinity makes this false. The drag methods ask before they write, so a failed
// check leaves the stored object as it was.
bool finiteAll(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Both ends are inclusive, so start 2 and end 4 name three paragraphs. The upper limit also keeps
// the count taken from the range small enough never to overflow.
bool validParagraphRange(const LayoutDoc::LineSpacingTarget& t) {
    return t.paraStart >= 0 && t.paraStart <= t.paraEnd && t.paraEnd < ObjectMutations::maxParagraphEntries;
}

}  // namespace

// Routes a drag by what the object is made of. Plot items and box-like annotations take the new
// box directly, while polygons and beziers have their points scaled in resizeVertexShape. An id
// that names nothing changes nothing.
void LayoutDoc::dragResize(const std::string& id, bool isAnnotation, double x, double y, double w, double h,
                           bool sideHandle) {
    if (!isAnnotation) {
        auto slot = plotItemSlot(id);
        if (!slot) return;
        updatePlotItem(*slot, id, [&](PlotItem& p) {
            // Any handle other than a side handle passes no value rather than false, so "not
            // stated" stays distinct from "off".
            ObjectMutations::setFrame(p, x, y, w, h, sideHandle ? std::optional<bool>(true) : std::nullopt);
        });
        return;
    }
    const auto a = annotation(id);
    if (!a) return;
    const std::string type = a->type.value_or("");
    if (type == "polygon" || type == "bezier") {
        resizeVertexShape(id, x, y, w, h);
        return;
    }
    auto slot = annotationSlot(id);
    if (!slot) return;
    // The id list declares which annotation this write changes; the group index relies on that to
    // catch up without a refill.
    updateAnnotation(*slot, id, std::vector<std::string>{id},
                     [&](Annotation& t) { ObjectMutations::setFrame(t, x, y, w, h); });
}

// Scales the points to the new size first and then moves the result into place. The snapshot in
// bboxDrag is renewed here only when none is held or it belongs to another id, so consecutive
// moves of one shape share it.
void LayoutDoc::resizeVertexShape(const std::string& id, double x, double y, double w, double h) {
    auto slot = annotationSlot(id);
    if (!slot) return;
    const Annotation& current = activePage().annotsList()[static_cast<size_t>(*slot)];
    const std::string type = current.type.value_or("");
    if (type != "polygon" && type != "bezier") return;
    // Every move scales the shape as it was when the drag began, so moves
    // never compound.
    if (!bboxDrag || bboxDrag->id != id) {
        const auto b = ObjectMutations::pathPointBounds(current);
        if (!b) return;
        bboxDrag = BBoxDrag{id, b->minX, b->minY, b->maxX, b->maxY, current};
    }
    // The copy starts from the current annotation, while the snapshot and its bounds are the
    // source of the scaling. The floor of 4 keeps a box dragged flat or past its opposite edge
    // from collapsing or mirroring the shape.
    Annotation result = current;
    if (!ObjectMutations::scalePath(result, bboxDrag->l, bboxDrag->t, bboxDrag->r, bboxDrag->b, std::max(w, 4.0),
                                    std::max(h, 4.0), bboxDrag->src))
        return;
    // Scaling need not leave the shape at the requested corner, so its bounds are measured again:
    // a left edge at 12 with x = 10 moves the path by -2.
    if (const auto placed = ObjectMutations::pathPointBounds(result)) {
        if (!ObjectMutations::translatePath(result, x - placed->minX, y - placed->minY)) return;
    }
    replaceAnnotation(*slot, id, std::move(result));
}

// Works from the pointer position, origin and width stored at the begin call, so x and y are
// absolute positions and each move replaces the last one's result. The begin call also runs
// through the calculation below.
void LayoutDoc::dragTextWidth(const std::string& id, bool fromRight, double x, double y, bool begin) {
    auto slot = annotationSlot(id);
    if (!slot) return;
    Annotation a = activePage().annotsList()[static_cast<size_t>(*slot)];
    if (a.type != "text") return;
    if (begin) {
        // A text that sizes itself to its words has no stored width: the
        // drag starts from the width it is laid out at, not from nothing.
        double width = a.w.value_or(0);
        if (!a.w)
            if (const std::optional<LayoutRender::AnchorBox> frame = LayoutRender::unrotatedFrame(a))
                width = static_cast<double>(frame->maxX) - frame->minX;
        textWDrag = TextWidthDrag{x, y, a.x.value_or(0), a.y.value_or(0), width};
    } else if (!textWDrag) {
        // Without a begin call there is no start to measure from.
        return;
    }
    const TextWidthDrag& s = *textWDrag;
    const double angle = a.rotation.value_or(0) * std::numbers::pi / 180;
    // At a rotation of 90 degrees c is 0 and sn is 1, so only y counts: a pointer 10 further along
    // y gives d = 10.
    const double c = std::cos(angle), sn = std::sin(angle);
    // The pointer's movement along the box's own horizontal axis.
    const double d = c * (x - s.gx) + sn * (y - s.gy);
    if (fromRight) {
        // With NaN as its first argument std::max returns the NaN, so the check that follows still
        // catches it.
        const double w = std::max(s.ow + d, textAnnotMinW);
        if (!finiteAll({w})) return;
        a.w = w;
    } else {
        const double w = std::max(s.ow - d, textAnnotMinW);
        // The origin moves along the box's axis by exactly the width lost, which holds the right
        // edge still. From width 100, d = 30 gives w = 70 and k = 30. Because k uses the limited
        // width, the origin stops too once the minimum is reached.
        const double k = s.ow - w;
        const double nx = s.ox + c * k, ny = s.oy + sn * k;
        if (!finiteAll({w, nx, ny})) return;
        a.w = w;
        a.x = nx;
        a.y = ny;
    }
    // The dragged width is now an explicit one, so the box must stop sizing itself to its words.
    a.autoWidth = false;
    replaceAnnotation(*slot, id, std::move(a));
}

// dx and dy are totals since the begin call, because they are applied to the padding stored then.
// With a top of 10, handle "n" and dy = -5 give 15; dragging inwards stops at 0. A move for
// another id than the one begun is ignored.
void LayoutDoc::dragFramePad(const std::string& id, const std::string& handle, double dx, double dy, bool begin) {
    auto slot = plotItemSlot(id);
    if (!slot) return;
    const PlotItem& item = activePage().itemsList()[static_cast<size_t>(*slot)];
    if (begin) {
        const FramePad stored = item.framePad.value_or(FramePad{});
        framePadDrag = FramePadDrag{id, FramePad{stored.left.value_or(kPadLeft), stored.top.value_or(kPadTop),
                                                 stored.right.value_or(kPadRight), stored.bottom.value_or(kPadBottom)}};
    }
    if (!framePadDrag || framePadDrag->id != id) return;
    const FramePad& from = framePadDrag->fp;
    double left = from.left.value_or(kPadLeft), top = from.top.value_or(kPadTop);
    double right = from.right.value_or(kPadRight), bottom = from.bottom.value_or(kPadBottom);
    if (handle == "n")
        top = std::max(0.0, top - dy);
    else if (handle == "s")
        bottom = std::max(0.0, bottom + dy);
    else if (handle == "w")
        left = std::max(0.0, left - dx);
    else if (handle == "e")
        right = std::max(0.0, right + dx);
    else
        return;
    if (!finiteAll({left, top, right, bottom})) return;
    PlotItem changed = item;
    // All four sides are written, so defaults that stood in for unset sides become stored values.
    changed.framePad = FramePad{left, top, right, bottom};
    replacePlotItem(*slot, id, std::move(changed));
}

// Derives the padding from how far the rectangle reaches beyond the item. An item from 100 to 300
// and a rectangle from 60 to 330 give left 40 and right 30; an edge inside the item gives 0.
// Negative rectangle sizes are allowed, since the edges are sorted first.
void LayoutDoc::setFramePad(const std::string& id, const Rect& rect) {
    auto slot = plotItemSlot(id);
    if (!slot) return;
    const PlotItem& item = activePage().itemsList()[static_cast<size_t>(*slot)];
    const double x = item.x.value_or(0), y = item.y.value_or(0), w = item.w.value_or(0), h = item.h.value_or(0);
    const double minX = std::min(rect.x, rect.x + rect.w), maxX = std::max(rect.x, rect.x + rect.w);
    const double minY = std::min(rect.y, rect.y + rect.h), maxY = std::max(rect.y, rect.y + rect.h);
    const double left = std::max(0.0, x - minX), top = std::max(0.0, y - minY);
    const double right = std::max(0.0, maxX - (x + w)), bottom = std::max(0.0, maxY - (y + h));
    if (!finiteAll({left, top, right, bottom})) return;
    PlotItem changed = item;
    changed.framePad = FramePad{left, top, right, bottom};
    replacePlotItem(*slot, id, std::move(changed));
}

// ----- Line spacing -----

void LayoutDoc::beginLineSpacing(LineSpacingTarget target) {
    // Clearing the flag with the new target gives each target its own undo step, recorded by its
    // first applied value.
    lsTarget = std::move(target);
    lsUndoPushed = false;
}

int64_t LayoutDoc::lineSpacingParagraphCount() const {
    if (!lsTarget || !lsTarget->isLine || !validParagraphRange(*lsTarget)) return 1;
    const int64_t n = lsTarget->paraEnd - lsTarget->paraStart + 1;
    return n >= 2 ? n : 1;
}

// The first box, or the first paragraph of the range, stands for the whole target; differing
// values further on are not reported.
std::optional<LayoutDoc::LineSpacingValue> LayoutDoc::currentLineSpacing() {
    if (!lsTarget) return std::nullopt;
    if (lsTarget->isLine && !validParagraphRange(*lsTarget)) return std::nullopt;
    const std::string id = lsTarget->isLine ? lsTarget->lineAnnotId
                                            : (lsTarget->boxIds.empty() ? std::string() : lsTarget->boxIds.front());
    if (!lsTarget->isLine && lsTarget->boxIds.empty()) return std::nullopt;
    auto slot = annotationSlot(id);
    if (!slot) return std::nullopt;
    const Annotation& a = activePage().annotsList()[static_cast<size_t>(*slot)];
    const TextLayout::LineSpacing s = lsTarget->isLine ? TextLayout::annotationLineSpacing(a, lsTarget->paraStart, false)
                                                       : TextLayout::annotationLineSpacing(a, 0, true);
    return LineSpacingValue{s.mode, s.value};
}

void LayoutDoc::applyLineSpacing(const std::string& mode, double value) {
    if (!lsTarget) return;
    // A paragraph range outside 0 ≤ start ≤ end names no paragraphs; a value
    // that is not finite cannot be stored. Neither writes anything.
    if (lsTarget->isLine && !validParagraphRange(*lsTarget)) return;
    if (!std::isfinite(value)) return;
    // Later values for the same target share this one step, so trying several spacings is undone
    // at once.
    if (!lsUndoPushed) {
        pushUndo();
        lsUndoPushed = true;
    }
    const LineSpacingTarget target = *lsTarget;
    if (!target.isLine) {
        updateAnnotations(target.boxIds, [](const Annotation&) { return true; },
                          [&](Annotation& a) { ObjectMutations::setLineSpacing(a, mode, value); });
        return;
    }
    auto slot = annotationSlot(target.lineAnnotId);
    if (!slot) return;
    updateAnnotation(*slot, target.lineAnnotId, std::vector<std::string>{target.lineAnnotId}, [&](Annotation& a) {
        ObjectMutations::setParagraphLineSpacing(a, target.paraStart, target.paraEnd, mode, value);
    });
}
