#pragma once
// Where the layout window looks at its page: the zoom and scroll settled at
// the start of every paint, the client offsets of the page origin derived
// from them, and the scrollbar rectangles; plus the two lookups the window
// procedure runs over hit-area lists. Current document, UI thread.
//
// This header is included by DocumentState.h for the scrollbar record, so it
// must not include it back.

#include <optional>
#include <string_view>
#include <vector>

#include "renderer/ChromeHelpers.h"
#include "renderer/LayoutToolbarModel.h"

// The scrollbar rectangles of one frame in client pixels. A bar's track and
// thumb are present together; both absent while that bar is hidden.
struct LayoutScrollbarGeom {
    std::optional<LayoutChromeRect> hTrack;
    std::optional<LayoutChromeRect> hThumb;
    std::optional<LayoutChromeRect> vTrack;
    std::optional<LayoutChromeRect> vThumb;
    bool operator==(const LayoutScrollbarGeom&) const = default;
};

// One centimetre of design pixels: the margin the page may be scrolled past
// on every side, and the width-fit margin.
inline constexpr float kLayoutViewMarginPx = 37.795277f;
inline constexpr float kLayoutViewFitMarginPx = 75.590553f;
inline constexpr float kLayoutScrollbarThickness = 14;
inline constexpr float kLayoutScrollbarMinThumb = 24;

// What the rest of a paint needs from the viewport: the content area in
// client pixels and the zoom of this frame.
struct LayoutViewportFrame {
    float contentLeft = 0;
    float contentTop = 0;
    float viewW = 0;
    float viewH = 0;
    float zoom = 0;
    bool operator==(const LayoutViewportFrame&) const = default;
};

// Settles gLayoutFit, gLayoutScrollX/Y, gLayoutOffX/Y, gLayoutZoomSet and
// gLayoutScrollbarGeom for the frame about to be painted. Nothing changes
// and the result is absent while the page or the client area has no size.
std::optional<LayoutViewportFrame> layoutViewportStepWin();

// The scrollbars for a zoom and content area, reading the page size and the
// scroll position of the current document. All absent when the page, zoom
// or view has no size.
LayoutScrollbarGeom layoutScrollbarGeometryWin(float zoom, float viewW, float viewH, float contentTop,
                                               float contentLeft);

// The hit whose id is exactly "slider:" + fieldName.
std::optional<UIHit> findSliderHitWin(const std::vector<UIHit>& hits, std::string_view fieldName);

// The first hit in list order holding the point (left and top edges inside,
// right and bottom edges outside).
std::optional<UIHit> layoutChromeHitAtWin(const std::vector<UIHit>& hits, float x, float y);
