#pragma once
// Bringing what the layout window paints up to date with the document.
// Current document, UI thread.

#include <cstdint>
#include <map>
#include <string>

#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"

// Every change to a layout ends here: what the layout window paints is
// brought up to date with the document and the window is invalidated.
// rebuildAnnotations false (a plot item resized) only re-places the plot
// tiles; during a drag with the active layer on, the moved objects' bands are
// rebuilt alone when the split succeeds. Nothing without a layout document.
void redrawLayoutAfterEdit(bool rebuildAnnotations);

// gSheetW and gSheetH from the active page, and gLayoutTiles with
// gTileSamples from the plot items' finished renders (an item whose render
// has not arrived has no tile yet). With rebuildAnnotations, also the image
// tiles and the object bands. Nothing without a layout document or a render
// backend.
void rebuildLayoutTilesFromDoc(bool rebuildAnnotations);

// Background renders requested since start-up; the scenario runner reads it.
inline int64_t gLayoutRenderRequestCount = 0;

// Requests renders of the plot items on or near the screen: an item with a
// cached render when its content generation moved on (or force), an item
// without one also when no request for it is in flight. In wait-for-workers
// mode the renders have landed in the plot cache when this returns. Then
// places the cached renders (without rebuilding the page objects). Nothing
// without a layout document or a render backend.
void renderVisibleStalePlotsWin(bool force);

// Starts one background render of the item under a new request serial, after
// marking it requested for the current content generation. An item whose
// sample cannot be located (no file name, no analysis, neither a known path
// nor an FCS folder) instead loses its cached render and its request.
void renderLayoutTileWinAsync(const PlotItem& item);

// The payloads of the item's overlay series whose samples the FCS store
// knows, in order; dataVersions holds the document's data version of each
// sample (1 when it has none).
JSONValue::Array seriesPayloadWin(const PlotItem& item, const FlowWorkspace& flowWs,
                                  const std::map<std::string, int64_t>& dataVersions);
