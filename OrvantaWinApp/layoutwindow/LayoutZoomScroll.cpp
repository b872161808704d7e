/*
 * Changes the zoom, the scroll position and the active page in globals that the paint reads back,
 * and asks for a redraw. A page point p shows at content origin + zoom × (p − scroll), and the
 * zoom code keeps this relation in the stored offsets too. The slider turns its position into a
 * zoom and hands it to the anchored zoom. The scroll bars change just the scroll position, in page
 * units, and work from the bar rectangles kept in gLayoutScrollbarGeom. A thumb drag relies on the
 * start values its press stored, so the press handler has to run before the drag handler.
 */
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "OrvantaWinApp/workspace/WorkspaceApply.h"
#include "VeziDova/annot/LayoutRender.h"
#include "renderer/AnnotationGeometry.h"
#include "renderer/UIPrimitives.h"

namespace {

// Lower limit for divisors, used for the zoom and for a thumb's travel, so that neither can divide
// by zero.
constexpr float kMinZoomDivisor = 0.001f;
constexpr float kScrollbarThumbInset = 2;
constexpr std::string_view kTabHitPrefix = "ltab:";

void invalidateLayoutWindow(BOOL erase) {
    if (gLayoutHwnd.get()) InvalidateRect(gLayoutHwnd, nullptr, erase);
}

// Half-open: the left and top edges belong to the rectangle, the right and bottom ones do not, so
// touching rectangles never both claim a point. An absent rectangle holds nothing.
bool holds(const std::optional<LayoutChromeRect>& r, float x, float y) {
    return r && x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h;
}

// The content area as the last paint laid it out: its width (no lower
// bound, as the paint takes it) and height (at least one pixel).
float viewWidth() { return static_cast<float>(gSwapW.get()) - gLayoutChrome->contentLeft; }
float viewHeight() { return std::max(static_cast<float>(gSwapH.get()) - gLayoutChrome->contentTop, 1.0f); }

// The last scroll position of an axis: 1 cm past the point where the page's
// far edge reaches the view's far edge.
float scrollMax(float pageExtent, float view, float zoom) {
    // The view is in pixels and the page in page units, hence the division: a page of 800 in a
    // view of 600 px at zoom 2 shows 300, so the limit is 500 plus the margin. A page smaller than
    // the view leaves just the margin.
    return std::max(0.0f, pageExtent - view / zoom) + kLayoutViewMarginPx;
}

// Written as max(lo, min(v, hi)) so that a NaN lands on the lower limit.
float clampTo(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

// The objects whose outlines follow the zoom: ellipses, cut the finer the
// larger they show, and strokes thinner than the least width at the lesser
// of two zooms, drawn at that width.
int64_t zoomedOutlineCountUpTo(const Layout& page, int64_t cap, float zoom) {
    int64_t n = 0;
    for (const Annotation& a : page.annotsList()) {
        const bool thin = a.size && *a.size > 0 && LayoutRender::strokeWidthPx(a) * zoom < kLeastStrokePx;
        if (a.type != "ellipse" && !thin) continue;
        // Stops at the cap rather than walking a crowded page to its end. The caller passes its
        // limit plus one, so a result above the limit means "too many".
        if (++n >= cap) break;
    }
    return n;
}

std::optional<int64_t> tabIndexOf(std::string_view id) {
    if (!id.starts_with(kTabHitPrefix) || id == "ltab:new") return std::nullopt;
    std::string_view digits = id.substr(kTabHitPrefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    int64_t index = 0;
    // from_chars takes no leading plus, which is why it was removed above. The end check refuses
    // trailing text: "ltab:3" gives 3, "ltab:3x" and "ltab:" give nothing, and a number too large
    // for int64_t fails through ec.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return index;
}

}  // namespace

void switchActiveLayoutWin(int64_t index, bool resetZoom) {
    // Local copies, so that a change to the globals during the load cannot alter the arguments.
    const std::string riduPath = gRiduPath;
    if (!riduPath.empty()) {
        // The loader reapplies the document's own workspace with that page active.
        const std::string fcsFolder = gFcsFolder;
        buildLayoutFromWorkspace(riduPath, fcsFolder, index, std::nullopt);
    } else {
        if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) {
            doc->selectLayout(index);
            // Read back from the document instead of copied from index, so both agree on whichever
            // page the document settled on.
            gCurLayout = doc->activeLayout();
        } else {
            gCurLayout = 0;
        }
        rebuildLayoutTilesFromDoc(true);
    }
    // setLayoutZoomAtPointWin sets this flag; left alone, a zoom chosen by the user carries over
    // to the new page.
    if (resetZoom) gLayoutZoomSet = false;
    rebuildSelOverlay();
    buildPaperTile();
    buildLayoutChromeTile();
    invalidateLayoutWindow(TRUE);
    updateWindowTitlesWin();
}

void setLayoutZoomAtPointWin(float zoom, float anchorX, float anchorY) {
    const float old = gLayoutFit;
    // Written as negated comparisons so that a NaN is turned away too. A zoom of zero would divide
    // by zero below.
    if (!(old > 0) || !(gSheetW > 0) || !(gSheetH > 0)) return;
    if (!std::isfinite(anchorX) || !std::isfinite(anchorY)) return;
    const float z = clampTo(zoom, kLayoutZoomMin, kLayoutZoomMax);
    const float contentLeft = gLayoutChrome->contentLeft;
    const float contentTop = gLayoutChrome->contentTop;

    // Example with the content origin at 0: offset 100, zoom 1 and anchor 300 give page point 200.
    // At zoom 2 the scroll becomes 200 − 150 = 50 and the offset −100, and −100 + 2 × 200 is 300
    // again.
    const float designX = (anchorX - gLayoutOffX) / old;
    const float designY = (anchorY - gLayoutOffY) / old;
    // Both axes measure the anchor from the content area's origin, where the
    // scroll position is shown, so the point stays put also beside a margin.
    const float scrollX = designX - (anchorX - contentLeft) / z;
    const float scrollY = designY - (anchorY - contentTop) / z;
    gLayoutScrollX = scrollX;
    gLayoutScrollY = scrollY;
    gLayoutFit = z;
    gLayoutZoomSet = true;
    // The offsets follow at once: a second zoom before the next paint (wheel
    // ticks, scripted steps) must find the page where this one left it.
    gLayoutOffX = contentLeft - z * scrollX;
    gLayoutOffY = contentTop - z * scrollY;

    buildLayoutChromeTile();
    rebuildSelOverlay();

    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) {
        const float tessellationZoom = std::max(z, 0.01f);
        const float last = gLastEllipseTessellationZoom;
        // Compared with the zoom of the last check that passed, not with the previous zoom, so
        // many tiny steps add up until they pass. With last at 1.0, a zoom of 1.005 changes
        // nothing and 1.02 goes on.
        if (std::fabs(tessellationZoom - last) > kEllipseRetessellateStep * last) {
            // A stroke that is thin at either zoom is thin at the lesser one, so a single count
            // finds those that become thin as well as those that stop being thin.
            const int64_t ellipses = zoomedOutlineCountUpTo(doc->activePage(), kEllipseRetessellateMaxCount + 1,
                                                            std::min(tessellationZoom, last));
            // Stored even when the rebuild is skipped, so a crowded page is not counted again
            // until the zoom has moved on by another step.
            gLastEllipseTessellationZoom = tessellationZoom;
            // Beyond the cap the old outlines stay: tessellating that many
            // ellipses on every zoom step would stall the wheel.
            if (ellipses >= 1 && ellipses <= kEllipseRetessellateMaxCount) rebuildAnnotGeom();
        }
    }
    invalidateLayoutWindow(FALSE);
}

void setLayoutZoomFromSliderWin(float x, float sliderX, float sliderWidth) {
    if (!(sliderWidth > 0)) return;
    // A pointer dragged past either end stays at that end's zoom. Halfway gives 0.5 × 495 + 5 =
    // 252.5 %, a zoom of 2.525.
    const float t = clampTo((x - sliderX) / sliderWidth, 0, 1);
    const double span = kLayoutZoomSliderMaxPercent - kLayoutZoomSliderMinPercent;
    const float zoom = static_cast<float>((static_cast<double>(t) * span + kLayoutZoomSliderMinPercent) / 100.0);
    const float contentTop = gLayoutChrome->contentTop;
    const float anchorX = static_cast<float>(gSwapW.get()) * 0.5f;
    const float anchorY = contentTop + std::max(static_cast<float>(gSwapH.get()) - contentTop, 1.0f) * 0.5f;
    setLayoutZoomAtPointWin(zoom, anchorX, anchorY);
}

std::optional<PlacedTile> buildLayoutScrollbarTileWin(const LayoutScrollbarGeom& geom, float clientWidth,
                                                      float clientHeight) {
    if (!gBackend || !(clientWidth > 0) || !(clientHeight > 0)) return std::nullopt;
    // Infinity passes the checks above, but the tile size is cast to int64_t below, which is
    // undefined for it.
    if (!std::isfinite(clientWidth) || !std::isfinite(clientHeight)) return std::nullopt;
    if (!geom.hTrack && !geom.vTrack) return std::nullopt;

    std::vector<GeomVertexGPU> verts;
    // Tracks go in first because the thumbs have to be drawn over them.
    for (const auto* track : {&geom.hTrack, &geom.vTrack})
        if (*track) appendUIRect(verts, (*track)->x, (*track)->y, (*track)->w, (*track)->h, kLayoutScrollTrackColor);
    for (const auto* thumb : {&geom.hThumb, &geom.vThumb}) {
        if (!*thumb) continue;
        const LayoutChromeRect& r = **thumb;
        // The inset takes 4 pixels off each dimension; a thumb only 3 wide would come out at −1,
        // so the size stops at zero.
        appendUIRect(verts, r.x + kScrollbarThumbInset, r.y + kScrollbarThumbInset,
                     std::max(r.w - 2 * kScrollbarThumbInset, 0.0f), std::max(r.h - 2 * kScrollbarThumbInset, 0.0f),
                     kLayoutScrollThumbColor);
    }

    PlacedTile tile;
    tile.data.kind = PlotGPUData::Kind::none;
    tile.data.plotArea = {0, 0, clientWidth, clientHeight};
    tile.data.tileSize = {clientWidth, clientHeight};
    if (!verts.empty()) tile.data.frameGeomBuffer = gBackend->makeBuffer(verts);
    // Stays zero when the backend returned no buffer, so the count never promises vertices that
    // are not there.
    tile.data.frameGeomVertexCount = tile.data.frameGeomBuffer ? static_cast<int64_t>(verts.size()) : 0;
    tile.w = static_cast<int64_t>(clientWidth);
    tile.h = static_cast<int64_t>(clientHeight);
    return tile;
}

bool layoutScrollbarMouseDownWin(HWND window, float x, float y) {
    const LayoutScrollbarGeom geom = gLayoutScrollbarGeom;
    // Keeps the pointer and scroll position of the press. The drag computes from these two each
    // time instead of adding up small moves, so rounding does not build up.
    const auto capture = [&](float startMouse, float startValue) {
        gLayoutScrollDragStartMouse = startMouse;
        gLayoutScrollDragStartValue = startValue;
        SetCapture(window);
        gMouseCaptured = true;
    };
    // Thumbs are tested before tracks because a thumb lies on its track; the other way round, a
    // press on it would page instead of starting a drag.
    if (holds(geom.hThumb, x, y)) {
        gLayoutScrollHDragging = true;
        capture(x, gLayoutScrollX);
        return true;
    }
    if (holds(geom.vThumb, x, y)) {
        gLayoutScrollVDragging = true;
        capture(y, gLayoutScrollY);
        return true;
    }

    const float z = std::max(gLayoutFit.get(), kMinZoomDivisor);
    // The thumb is needed to tell the direction: a press left of it pages back, any other forward.
    // A view of 600 px at zoom 2 moves by 300 page units.
    if (geom.hThumb && holds(geom.hTrack, x, y)) {
        const float view = viewWidth();
        const float page = (geom.hThumb->x > x ? -1.0f : 1.0f) * view / z;
        gLayoutScrollX = clampTo(gLayoutScrollX + page, -kLayoutViewMarginPx, scrollMax(gSheetW, view, z));
        invalidateLayoutWindow(FALSE);
        return true;
    }
    if (geom.vThumb && holds(geom.vTrack, x, y)) {
        const float view = viewHeight();
        const float page = (geom.vThumb->y > y ? -1.0f : 1.0f) * view / z;
        gLayoutScrollY = clampTo(gLayoutScrollY + page, -kLayoutViewMarginPx, scrollMax(gSheetH, view, z));
        invalidateLayoutWindow(FALSE);
        return true;
    }
    return false;
}

void layoutScrollbarDragWin(float x, float y) {
    const LayoutScrollbarGeom geom = gLayoutScrollbarGeom;
    const float z = std::max(gLayoutFit.get(), kMinZoomDivisor);
    // The thumb's travel maps onto the scroll range -M … maxS.
    const auto follow = [&](float mouse, float trackLength, float thumbLength, float pageExtent, float view) {
        const float maxS = scrollMax(pageExtent, view, z);
        // A thumb as long as its track has no travel. The tiny divisor then makes any movement
        // huge, and the clamp below holds it to the range. Normally, 20 px of a 200 px travel over
        // a range of 500 scrolls by 50.
        const float travel = std::max(trackLength - thumbLength, kMinZoomDivisor);
        const float moved = (maxS + kLayoutViewMarginPx) * (mouse - gLayoutScrollDragStartMouse) / travel;
        return clampTo(gLayoutScrollDragStartValue + moved, -kLayoutViewMarginPx, maxS);
    };
    // Works from the present bar geometry, so if the bar disappears during a drag, moving the
    // pointer changes nothing.
    if (gLayoutScrollHDragging.get() && geom.hTrack && geom.hThumb) {
        gLayoutScrollX = follow(x, geom.hTrack->w, geom.hThumb->w, gSheetW, viewWidth());
        invalidateLayoutWindow(FALSE);
    }
    if (gLayoutScrollVDragging.get() && geom.vTrack && geom.vThumb) {
        gLayoutScrollY = follow(y, geom.vTrack->h, geom.vThumb->h, gSheetH, viewHeight());
        invalidateLayoutWindow(FALSE);
    }
}

std::optional<int64_t> layoutTabIndexAtPointWin(float x, float y) {
    for (const UIHit& hit : gLayoutChrome->hits) {
        if (!hit.contains(x, y)) continue;
        // A hit under the point that is no tab does not end the search, so a tab listed after it
        // is still found.
        if (std::optional<int64_t> index = tabIndexOf(hit.id)) return index;
    }
    return std::nullopt;
}
