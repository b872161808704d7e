#pragma once
// Background renders of layout plot items: the worker bodies that build one
// item's tile from a snapshot of the document, the per-series payload of an
// overlay item, and the UI-thread step that takes a finished render into the
// plot cache, dropping it when a newer request for the item has been made.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/TextRecords.h"
#include "VeziDova/plot/LayoutPlotItemTile.h"
#include "base/Dispatch.h"
#include "geometry2d/CoreGraphics.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/WinGlyphAtlas.h"

// Screen pixels by which the visible page is widened for background renders,
// so that items just outside the window are ready before they scroll in.
inline float gPlotPrefetchMarginPx = 240;

// Everything one render reads, taken on the UI thread when it is queued; the
// worker touches no document field but the pending results.
struct LayoutTileJobWin {
    PlotItem item;
    std::string itemId;
    FlowWorkspace flowWs;
    std::string fcsFolder;
    std::shared_ptr<D3D11RenderBackend> backend;
    // The static UI atlas whose metrics draw the tick labels; none without one.
    std::shared_ptr<WinGlyphAtlas> uiAtlas;
    double uiFontSize = 28;
    std::optional<std::string> filePath;
    std::optional<int64_t> knownTotal;
    std::optional<FCSDateTime> knownDate;
    int64_t dataVersion = 3;  // 2 × v + 1
    int64_t request = 0;
    // The document's data versions (v, not 2 × v + 1) of the samples the
    // item's series show, since the worker may not read the document.
    std::map<std::string, int64_t> seriesDataVersions;
    GateColorModeWin gateColorMode = GateColorModeWin::black;
    // Normal mode: where the result is left and who is told.
    HandOffTarget target;
};

// Normal mode: builds the tile, leaves it in the target document's pending
// results under the item id (replacing an older one) and posts
// kMsgLayoutTileResult to the target window when there is one.
void layoutTileJobWin(const LayoutTileJobWin& job);

// Wait-for-workers mode: builds the tile and applies it on the UI thread
// without redraw, then leaves the group when one is given.
void layoutTileJobWaitingWin(const LayoutTileJobWin& job, std::shared_ptr<base::DispatchGroup> group);

// The payload of one overlay series: "fileId", "ver" (2 × v + 1 with v from
// dataVersions, 1 without an entry), "tot", "gateChain" of its population,
// "fill" and "stroke" ("#2f6fed" when unset), "lineWidth" (1.6) and
// "fillAlpha" (0.2). Nothing without a file id, or when the FCS store knows
// no channel list or event total for the file. A population whose parent
// links loop is undefined: it gets an empty chain and a total of 0, so that
// no event is drawn under its name.
std::optional<JSONObject> seriesPayloadEntryWin(const SeriesEntry& entry, const FlowWorkspace& flowWs,
                                                const std::map<std::string, int64_t>& dataVersions);

// The glyph quads of a plot's labels, each on the page's label halo, and the
// fills of their boxes, made on `backend`; the plot cache draws the boxes
// under the glyphs. The labels are drawn past the plot item's box. Labels
// with empty text add nothing, and a list without a drawable glyph or box
// leaves both buffers absent.
WinTileLabels uploadPlotLabelsWin(const std::vector<PlotLabels::Label>& labels,
                                  const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, RenderBackend& backend);

// UI thread. Keeps the render only while request is still the item's current
// one: stores it in gItemPlotCache with its label geometry and what it tells
// of the sample, or drops the item's cached plot when built is none. With
// redraw, rebuilds the page tiles (stored renders) and invalidates the layout
// window. The item's request ends either way, unless the result was stale.
void applyPendingLayoutTileResultWin(const std::string& id, const std::optional<SingleLayoutTileResult>& built,
                                     const std::string& fcsFolder, int64_t request, bool redraw);

// The part of the page on screen in design pixels, widened on every side by
// gPlotPrefetchMarginPx / max(zoom, 0.05); before the window is laid out, the
// top-left of the page up to 1200 × 900.
CGRect visibleLayoutRectWin();
