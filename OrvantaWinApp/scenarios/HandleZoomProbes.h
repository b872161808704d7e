#pragma once
// Probes over controls that exist only as geometry (the layout window's
// chrome, graph panel title buttons, the handles of selected objects), the
// layout window's zoom and scroll put into a known state, and a shape's
// adjustment handle dragged through the layout window's own mouse handlers.
// Everything reads the current document afresh; UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "platform/Win32.h"
#include "renderer/AdjustPanelModel.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/ColorPickerPanelState.h"
#include "renderer/GraphPanelModel.h"

// The first hit of the layout window's chrome with that id.
std::optional<UIHit> findLayoutChromeHitWin(std::string_view id);

// The first hit with that whole id ("mode:solid", "ok", …) of the adjust
// panel built afresh as the layout window would build it; hits are
// panel-local.
std::optional<UIHit> findAdjustPanelHitWin(const AdjustPanelState& panel, std::string_view id);
// A left click at the hit's centre, the panel's position added.
void clickAdjustPanelHitWin(const AdjustPanelState& panel, const UIHit& hit, HWND window);
// Whether the panel covers the design rectangle as drawn at the current
// zoom; rectangles that only touch its edge do not count.
bool adjustPanelOverlapsRectWin(const AdjustPanelState& panel, float x, float y, float w, float h);

// The first hit with that id of the colour picker built afresh (no live
// field texts); panel-local.
std::optional<UIHit> findColorPickerHitWin(const ColorPickerPanelState& picker, std::string_view id);

// A hit of the graph panel's chrome, built as the canvas would build it, and
// its centre in workspace client pixels.
std::optional<std::pair<UIHit, std::pair<int32_t, int32_t>>> graphPanelHitClientCentreWin(const GraphPanelState& panel,
                                                                                          std::string_view id);

// The two navigation buttons of a graph panel's title bar.
enum class GraphPanelNavButtonWin { parent, nextSample };
// The centre of that button in workspace client pixels at UI scale s.
std::pair<int32_t, int32_t> graphPanelNavButtonPointWin(const GraphPanelState& panel, float s,
                                                        GraphPanelNavButtonWin button);
// Every panel's id has a cached plot; true for no panels.
bool allGraphPanelsHaveCachedPlotWin(const std::vector<GraphPanelState>& panels);

// The outer bounds of the active layout's first plot item (its frame with
// the axis margins, as the selection's export sees it) as x, y, w, h; zeros
// without a plot item.
struct PlotItemBoundsWin {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PlotItemBoundsWin&) const = default;
};
PlotItemBoundsWin firstPlotItemBoundsWin();

// Where one object turns: its centre and its rotation handle, 32 screen
// pixels beyond it, in design pixels.
struct RotateGeomWin {
    Float2 center;
    Float2 handle;
    bool operator==(const RotateGeomWin&) const = default;
};
// The rotation geometry of one object of the active layout; nothing for an
// unknown id or a kind without a rotation handle.
std::optional<RotateGeomWin> rotateGeomWin(const std::string& id);
// The rotation geometry of a selected whole group (two or more objects, no
// plot item); nothing for any other selection.
std::optional<RotateGeomWin> bulkRotateGeomWin();
// The rotation handle of the object, or the scenario ends with
// "UITEST FAIL text_rothandle_rotation_invariant: nil rotateGeom".
Float2 rotationHandlePointWin(const std::string& id);

// The distance from a point to where the object's west-edge midpoint is
// drawn (turned with the object about its box centre); −1 when no object of
// the active layout has the id (an unset id matches only an unset one).
double distanceToWestAnchorWin(const std::optional<std::string>& id, double x, double y);

// Sets the zoom about the client anchor, then scrolls so that the design
// point (dx, dy) lies under it at the zoom the layout accepted.
void zoomLayoutAroundPointWin(float zoom, float ax, float ay, float dx, float dy);

// Presses the bent arrow's adjustment handle of that role through the
// layout window's handlers, drags it to the design point and releases;
// returns the arrow's parameters before and after. Ends the scenario with
// "UITEST FAIL bent_arrow: " + role + " ハンドルを掴めない" when the object is
// no bent arrow or the handle is not taken.
std::pair<BentArrowGeometry::Params, BentArrowGeometry::Params> dragBentArrowHandleWin(const std::string& role,
                                                                                       float tx, float ty,
                                                                                       const std::string& id);
