/*
 * Turns the pointer state held in globals into overlay geometry in design pixels, and that
 * geometry into page tiles. Both tile builders clear their tile before testing whether they can
 * draw, so an early return leaves no stale drawing behind. They share one helper that places the
 * geometry over the content area. Ending the band reads the same four corner globals as drawing
 * it, so what gets selected is the rectangle that was shown. The hit tests change nothing and read
 * only the current document or the sheet size.
 */
#include "OrvantaWinApp/layoutinput/MarqueeTiles.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "renderer/AnnotationPrimitives.h"
#include "renderer/SelectionHandleGeometry.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr double kDashOn = 4;
// Dash plus gap, so 7 - 4 leaves 3 design pixels blank.
constexpr double kDashPeriod = 7;
// A click closer than this many screen pixels to the first point closes the path.
constexpr float kCloseReachPx = 12;
// Bands up to this size are clicks on the empty canvas, not selections.
constexpr float kClickSlop = 3;

// The size of one screen pixel in design pixels: 2 at a fit of 0.5, and 0.5 at a fit of 2. The
// floor on the fit prevents a division by zero and caps the result at 1000.
float screenPixel() { return 1.0f / std::max(gLayoutFit.get(), 0.001f); }

// The overlay over the page's whole content area, like every page tile.
std::optional<SheetTile> contentTileWin(std::vector<GeomVertexGPU> geometry) {
    if (geometry.empty()) return std::nullopt;
    const CGRect bounds = layoutContentBoundsWin();
    const float x = static_cast<float>(bounds.minX()), y = static_cast<float>(bounds.minY());
    // The geometry is shifted by the same corner that places the tile below. The two must stay in
    // step, or the overlay drifts away from the pointer.
    shiftGeomWin(x, y, geometry);
    return sheetTileWin(geometry, SheetRect{x, y, static_cast<float>(bounds.width()), static_cast<float>(bounds.height())});
}

}  // namespace

const std::array<ResizeHandleFraction, 8>& resizeHandleFractions() {
    // Filled on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::array<ResizeHandleFraction, 8> table = [] {
        std::array<ResizeHandleFraction, 8> out{};
        for (size_t i = 0; i < out.size(); ++i) {
            const HandleFracs::Handle& h = HandleFracs::all[i];
            out[i] = {h.name, static_cast<float>(h.fx), static_cast<float>(h.fy)};
        }
        return out;
    }();
    return table;
}

void buildMarqueeTileWin() {
    gMarqueeTile = std::nullopt;
    if (!gBackend) return;
    const float x0 = gMarqueeStartSX, y0 = gMarqueeStartSY, x1 = gMarqueeCurSX, y1 = gMarqueeCurSY;
    // The drag may run in any direction, hence the smaller coordinates and absolute differences:
    // from (50, 40) to (20, 90) the band is at (20, 40), 30 wide and 50 high.
    const OutlineRect band{std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
    gMarqueeTile = contentTileWin(buildSelectionHandleGeometry({band}, overlayBlueColor, screenPixel()));
}

void finishMarqueeWin(bool additive) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const float x0 = gMarqueeStartSX, y0 = gMarqueeStartSY, x1 = gMarqueeCurSX, y1 = gMarqueeCurSY;
    const float w = std::abs(x1 - x0), h = std::abs(y1 - y0);
    // One long side is enough: a band of 40 by 2 selects, while one of exactly 3 by 3 still counts
    // as a click.
    if (doc && (w > kClickSlop || h > kClickSlop)) doc->selectInRect(std::min(x0, x1), std::min(y0, y1), w, h, additive);
    // Reset outside the condition, so the gesture also ends after a mere click or when the
    // document is gone.
    gMarqueeActive = false;
    gMarqueeTile = std::nullopt;
}

void appendDashedPolylineWin(const std::vector<Float2>& points, Float4 color, std::vector<GeomVertexGPU>& out) {
    // Walked in double precision, so that far along a long path a dash still
    // moves the walk on.
    double phase = 0;
    // Starts at the second point, so an empty list or a single point draws nothing.
    for (size_t i = 1; i < points.size(); ++i) {
        const double ax = points[i - 1].x, ay = points[i - 1].y;
        const double dx = points[i].x - ax, dy = points[i].y - ay;
        const double length = std::sqrt(dx * dx + dy * dy);
        // Written so that a NaN length is skipped as well.
        if (!(length > 0.0001)) continue;
        double t = 0;
        while (t < length) {
            // The place within the current period. At phase 9 it is 2, with 2 pixels of dash left;
            // at phase 12 it is 5, with 2 pixels of gap left.
            const double p = std::fmod(phase, kDashPeriod);
            const double toChange = p < kDashOn ? kDashOn - p : kDashPeriod - p;
            // The floor keeps rounding from stalling the walk at a change.
            const double step = std::min(length - t, std::max(toChange, 0.007));
            if (p < kDashOn) {
                const double s = t / length, e = (t + step) / length;
                appendLineQuad(out, static_cast<float>(ax + dx * s), static_cast<float>(ay + dy * s),
                               static_cast<float>(ax + dx * e), static_cast<float>(ay + dy * e), 1, color);
            }
            t += step;
            // Carried over to the next segment: after a first segment of 10 pixels the phase is
            // 10, so the next one opens with the last pixel of a dash.
            phase += step;
        }
    }
}

void buildDraftPreviewWin() {
    gDraftPreviewTile = std::nullopt;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!gBackend || !doc || !doc->isDrafting() || !gDraftCursorValid) return;
    const float cx = gDraftCursorSX, cy = gDraftCursorSY;

    std::vector<GeomVertexGPU> geometry;
    std::optional<std::vector<BezierCmd2>> path;
    // Without a path, either because another tool is active or because the document offers none,
    // the straight line from the last point is drawn instead.
    if (gLayoutToolMode.get() == "bezier") path = doc->draftPreviewCommands(cx, cy);
    if (path) {
        appendDashedPolylineWin(bezierPathToPolyline(*path), draftPreviewColor, geometry);
    } else if (const auto last = doc->draftLastPoint()) {
        appendDashedPolylineWin({Float2(static_cast<float>(last->x), static_cast<float>(last->y)), Float2(cx, cy)},
                                draftPreviewColor, geometry);
    }

    if (doc->draftBezierNodeCount() >= 3) {
        if (const auto first = doc->draftFirstPoint()) {
            const double dx = cx - first->x, dy = cy - first->y;
            // The reach is fixed on the screen, not on the page: at a fit of 0.5 the 12 screen
            // pixels become 24 design pixels.
            if (std::sqrt(dx * dx + dy * dy) < kCloseReachPx * screenPixel())
                appendCircleRing(geometry, static_cast<float>(first->x), static_cast<float>(first->y), 5, 5, 1.2f,
                                 draftPreviewColor, 20);
        }
    }
    gDraftPreviewTile = contentTileWin(std::move(geometry));
}

std::optional<std::string> guideHitWin(double x, double y) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const std::optional<LayoutGuides> guides = doc->currentGuides();
    // The flag may be unset; comparing it with true counts that as off.
    if (!guides || guides->on != true) return std::nullopt;
    // The guide's y goes before its x, the reverse of the point's order.
    return LayoutSheetGeom::guideHit(x, y, guides->y, guides->x);
}

std::optional<std::string> sheetHandleHitWin(double x, double y) {
    const float w = gSheetW, h = gSheetH;
    // Negated comparisons, so that a NaN size is refused along with zero and negative ones.
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    return LayoutSheetGeom::sheetHandleHit(x, y, w, h);
}
