/*
 * Picks the topmost object in two passes: the plot items set the stacking value to beat, then the
 * one annotation chosen by AnnotHitPick must reach it. layoutHitTest works on the document passed
 * in, whereas the text functions look their annotation up in gLayoutDoc. textLocalPointWin turns a
 * point into a text's own axes, and isTextEditCoreWin builds on it to keep a border band out of
 * the editing area.
 */
#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/layout/AnnotHitPick.h"
#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/text/TextLayout.h"

namespace {

double viewZoom() { return std::max(static_cast<double>(gLayoutFit.get()), 0.001); }

// The pointer leads into the active page's own list, so it must be used at once and not kept
// across a change to the document.
const Annotation* textAnnotation(const std::string& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return nullptr;
    for (const Annotation& a : doc->activePage().annotsList())
        if (a.id == id) return a.type == "text" ? &a : nullptr;
    return nullptr;
}

}  // namespace

AnnotBBoxIndex& layoutHitIndex() {
    // Created on the first call and shared by all later ones, so what the index holds carries over
    // from one hit test to the next.
    static AnnotBBoxIndex index;
    return index;
}

LayoutHitWin layoutHitTest(float dx, float dy, const std::shared_ptr<const LayoutDoc>& doc) {
    LayoutHitWin result;
    if (!doc) return result;
    const Layout& page = doc->activePage();

    double bestZ = -std::numeric_limits<double>::infinity();
    bool haveItem = false;
    for (const PlotItem& item : page.itemsList()) {
        // An item without an id could not be named in the result, so it does not cover what lies
        // below it either.
        if (!item.id) continue;
        const double x = item.x.value_or(0);
        const double y = item.y.value_or(0);
        // Sizes that are absent or below 1 count as 1, and the borders belong to the box: an item
        // at x 10 with width 0 is hit from 10 to 11.
        const double w = std::max(item.w.value_or(1), 1.0);
        const double h = item.h && *item.h >= 1 ? *item.h : 1;
        if (dx < x || dx > x + w || dy < y || dy > y + h) continue;
        const double z = LayoutZOrder::effectiveZ(item);
        // Later items win ties: they are drawn over the earlier ones.
        if (!haveItem || z >= bestZ) {
            bestZ = z;
            result = {item.id, true};
            haveItem = true;
        }
    }

    const AnnotHitPick::Pick pick = AnnotHitPick::click(layoutHitIndex(), doc, page.annotsList(), dx, dy, viewZoom());
    if (pick.winner) {
        // Annotations are drawn after every plot item, so an equal z wins.
        const Annotation& a = page.annotsList()[*pick.winner];
        if (!haveItem || LayoutZOrder::effectiveZ(a) >= bestZ) result = {a.id, false};
    }
    return result;
}

std::optional<TextLocalPointWin> textLocalPointWin(const std::string& annotationId, double x, double y) {
    const Annotation* a = textAnnotation(annotationId);
    if (!a) return std::nullopt;
    const TextLayout::Result box =
        TextLayout::layout(AnnotTextEdit::previewModel(*a, AnnotTextEdit::styledRuns(*a), false, 1.0));
    // Turns the offset from the origin back by the rotation. At 90 degrees c is 0 and s is 1, so a
    // point 10 below the origin gives lx 10 and ly 0: it lies 10 along the text.
    const double rad = a->rotation.value_or(0) * std::numbers::pi / 180;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const double ox = x - a->x.value_or(0);
    const double oy = y - a->y.value_or(0);
    return TextLocalPointWin{ox * c + oy * s, oy * c - ox * s, box.w, box.bh};
}

bool isTextEditCoreWin(const std::string& annotationId, double x, double y) {
    const std::optional<TextLocalPointWin> local = textLocalPointWin(annotationId, x, y);
    if (!local) return false;
    const double m = 8 / viewZoom();
    // At zoom 2 the margin m is 4, so a box up to 8 wide or high would have no core left. The
    // point itself is not tested in that case; pressSelection asks only after the hit test has
    // found this very text.
    if (local->w <= 2 * m || local->bh <= 2 * m) return true;
    return local->lx >= m && local->lx <= local->w - m && local->ly >= m && local->ly <= local->bh - m;
}

std::vector<CGPoint> rotatedRectCornersWin(double x, double y, double w, double h, double angleDegrees) {
    return PlotLabels::rotatedRectCorners(x, y, w, h, angleDegrees);
}

bool pointInPolygonWin(double x, double y, const std::vector<CGPoint>& polygon) {
    return PlotLabels::pointInPolygon(x, y, polygon);
}
