#pragma once
// What the layout window does with its view between paints: switching the
// active layout, zooming about a fixed point (the wheel, the zoom field and
// the toolbar's zoom slider), drawing and pressing and dragging the two
// scrollbars, and telling which layout tab lies under the pointer. The
// scrollbar rectangles themselves come from the viewport step
// (LayoutViewport.h). Current document, UI thread.

#include <cstdint>
#include <optional>

#include "OrvantaWinApp/layoutwindow/LayoutViewport.h"
#include "platform/Win32.h"
#include "renderer/TileSubmission.h"

// Zoom slider of the toolbar, in percent.
inline constexpr double kLayoutZoomSliderMinPercent = 5;
inline constexpr double kLayoutZoomSliderMaxPercent = 500;

// A zoom change of more than this fraction tessellates the ellipses of the
// page again; pages with more ellipses than the cap keep their old outlines.
inline constexpr float kEllipseRetessellateStep = 0.01f;
inline constexpr int64_t kEllipseRetessellateMaxCount = 4000;

inline constexpr Float4 kLayoutScrollTrackColor{0.95f, 0.95f, 0.96f, 1};
inline constexpr Float4 kLayoutScrollThumbColor{0.72f, 0.74f, 0.78f, 1};

// Makes the layout at `index` active (through the workspace loader while the
// document belongs to a workspace file), rebuilds its tiles, the selection
// overlay, the paper and the chrome, and redraws the window. With resetZoom
// the next paint fits the page again; without it the zoom stays.
void switchActiveLayoutWin(int64_t index, bool resetZoom);

// Sets the zoom, limited to kLayoutZoomMin…kLayoutZoomMax, so that the page
// point under the anchor (client pixels) stays under it, and invalidates the
// layout window. Nothing while the zoom or the page has no size.
void setLayoutZoomAtPointWin(float zoom, float anchorX, float anchorY);

// The zoom slider pressed or dragged at x: 5 % at the slider's left end to
// 500 % at its right end, about the middle of the content area. Nothing for
// a slider without width.
void setLayoutZoomFromSliderWin(float x, float sliderX, float sliderWidth);

// The tracks and thumbs as one tile over the whole client area, thumbs inset
// by 2 pixels. None without a render backend, a client area, or a bar.
std::optional<PlacedTile> buildLayoutScrollbarTileWin(const LayoutScrollbarGeom& geom, float clientWidth,
                                                      float clientHeight);

// A press at (x, y) on the scrollbars of the last paint: on a thumb it starts
// that thumb's drag and captures the mouse for `window`; on a track it pages
// one view towards the press. False when the press missed both bars.
bool layoutScrollbarMouseDownWin(HWND window, float x, float y);

// The pointer moved during a thumb drag: the scroll position follows it so
// that the thumb's whole travel covers the whole scroll range. The window's
// mouse-up ends the drag.
void layoutScrollbarDragWin(float x, float y);

// The layout index of the tab under the point; nothing over the new-tab
// button or away from the tabs.
std::optional<int64_t> layoutTabIndexAtPointWin(float x, float y);
