#include "OrvantaWinApp/layoutwindow/LayoutViewport.h"

#include <algorithm>
#include <string>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"

namespace {

// Written as max(lo, min(v, hi)) so that a NaN lands on the lower limit.
float clampTo(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

// The furthest scroll position of one axis: the page's far edge 1 cm inside
// the content area's far edge, or 1 cm past the start for a page that fits.
float scrollUpper(float pageExtent, float viewExtent, float zoom) {
    return std::max(pageExtent - viewExtent / std::max(zoom, 0.001f), 0.0f) + kLayoutViewMarginPx;
}

struct ScrollBar {
    LayoutChromeRect track;
    LayoutChromeRect thumb;
};

// One bar along an axis: `along` is where the track starts on that axis,
// `across` its position on the other; the caller turns the result the
// right way round.
std::optional<ScrollBar> scrollBarAlong(float trackLength, float view, float pageExtent, float zoom, float scroll,
                                        float along, float across) {
    if (!(trackLength > kLayoutScrollbarThickness)) return std::nullopt;
    const float content = zoom * pageExtent;
    const float thumb = std::max(std::min(view / content, 1.0f) * trackLength, kLayoutScrollbarMinThumb);
    float range = std::max(pageExtent - view / std::max(zoom, 0.001f), 0.0f) + kLayoutViewFitMarginPx;
    if (range < 0.001f) range = 0.001f;
    const float f = clampTo((scroll + kLayoutViewMarginPx) / range, 0, 1);
    return ScrollBar{{along, across, trackLength, kLayoutScrollbarThickness},
                     {along + (trackLength - thumb) * f, across, thumb, kLayoutScrollbarThickness}};
}

LayoutChromeRect transposed(const LayoutChromeRect& r) { return {r.y, r.x, r.h, r.w}; }

}  // namespace

LayoutScrollbarGeom layoutScrollbarGeometryWin(float zoom, float viewW, float viewH, float contentTop,
                                               float contentLeft) {
    const float sheetW = gSheetW;
    const float sheetH = gSheetH;
    if (!(sheetW > 0) || !(sheetH > 0) || !(zoom > 0) || !(viewW > 0) || !(viewH > 0)) return {};
    const bool needH = zoom * sheetW > viewW + 0.5f;
    const bool needV = zoom * sheetH > viewH + 0.5f;
    // With both bars each track stops short of the other's thickness, even
    // when the other then proves too short to be shown.
    const float shorten = needH && needV ? kLayoutScrollbarThickness : 0;

    LayoutScrollbarGeom geom;
    if (needH) {
        if (auto bar = scrollBarAlong(viewW - shorten, viewW, sheetW, zoom, gLayoutScrollX, contentLeft,
                                      contentTop + viewH - kLayoutScrollbarThickness)) {
            geom.hTrack = bar->track;
            geom.hThumb = bar->thumb;
        }
    }
    if (needV) {
        if (auto bar = scrollBarAlong(viewH - shorten, viewH, sheetH, zoom, gLayoutScrollY, contentTop,
                                      contentLeft + viewW - kLayoutScrollbarThickness)) {
            geom.vTrack = transposed(bar->track);
            geom.vThumb = transposed(bar->thumb);
        }
    }
    return geom;
}

std::optional<LayoutViewportFrame> layoutViewportStepWin() {
    const float sheetW = gSheetW;
    const float sheetH = gSheetH;
    if (!(sheetW > 0) || !(sheetH > 0) || gSwapW.get() < 1 || gSwapH.get() < 1) return std::nullopt;

    LayoutViewportFrame frame;
    frame.contentLeft = gLayoutChrome->contentLeft;
    frame.contentTop = gLayoutChrome->contentTop;
    frame.viewW = static_cast<float>(gSwapW.get()) - frame.contentLeft;
    frame.viewH = std::max(static_cast<float>(gSwapH.get()) - frame.contentTop, 1.0f);

    float zoom = gLayoutFit;
    float scrollX = gLayoutScrollX;
    float scrollY = gLayoutScrollY;
    if (!gLayoutZoomSet.get()) {
        zoom = (frame.viewW - kLayoutViewFitMarginPx) / sheetW;
        scrollX = -kLayoutViewMarginPx;
        scrollY = -kLayoutViewMarginPx;
        gLayoutZoomSet = true;
    }
    zoom = clampTo(zoom, kLayoutZoomMin, kLayoutZoomMax);
    gLayoutFit = zoom;
    frame.zoom = zoom;

    scrollX = clampTo(scrollX, -kLayoutViewMarginPx, scrollUpper(sheetW, frame.viewW, zoom));
    scrollY = clampTo(scrollY, -kLayoutViewMarginPx, scrollUpper(sheetH, frame.viewH, zoom));
    gLayoutScrollX = scrollX;
    gLayoutScrollY = scrollY;

    gLayoutOffX = frame.contentLeft - zoom * scrollX;
    gLayoutOffY = frame.contentTop - zoom * scrollY;
    gLayoutScrollbarGeom =
        layoutScrollbarGeometryWin(zoom, frame.viewW, frame.viewH, frame.contentTop, frame.contentLeft);
    return frame;
}

std::optional<UIHit> findSliderHitWin(const std::vector<UIHit>& hits, std::string_view fieldName) {
    const std::string id = "slider:" + std::string(fieldName);
    for (const UIHit& hit : hits)
        if (hit.id == id) return hit;
    return std::nullopt;
}

std::optional<UIHit> layoutChromeHitAtWin(const std::vector<UIHit>& hits, float x, float y) {
    for (const UIHit& hit : hits)
        if (hit.contains(x, y)) return hit;
    return std::nullopt;
}
