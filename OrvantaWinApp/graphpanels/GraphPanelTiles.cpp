/*
 * Makes the parts of a panel that the paint and mouse code ask for directly: the chrome tile, the
 * plot geometry, the axis pill data and a quick redraw of the plot's frame. The pill data is
 * derived from the geometry, and is in turn one of the inputs that decide whether the cached
 * chrome can be reused. The quick redraw works on the same plot cache that finished builds write
 * to, but replaces just the frame layers there.
 */
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"

#include <memory>
#include <string>
#include <utility>

#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"
#include "OrvantaWinApp/graphpanels/GraphPanelNavigation.h"
#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/GraphPanelChrome.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

// Equals the default font size of PanelPlotJobWin, so frames made here and on the queue agree when
// there is no atlas.
constexpr double kNoAtlasFontPx = 28;
constexpr float kPanelGateHaloWidth = 0.5f;
// The range an axis pill describes when the x channel is not in the list.
constexpr double kUnknownChannelRange = 262144;

int64_t systemDpiWin() { return gSystemDpi > 0 ? gSystemDpi : 96; }

FlowWorkspace documentFlowWs() {
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    return flowWs ? *flowWs : FlowWorkspace();
}

std::string channelScale(const std::string& name) {
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    return flowWs ? flowWs->axisTransform(name) : defaultAxisTransform(name);
}

bool sameChromeInputs(const PanelChromeCacheEntry& entry, const GraphPanelState& panel,
                      const std::optional<AxisPillInfo>& axisInfo, const std::string& titleFile,
                      const std::string& titlePop, int64_t dpi, const WinAnnotGlyphAtlas* atlas) {
    return entry.panel == panel && entry.axisInfo == axisInfo && entry.titleFileId == titleFile &&
           entry.titlePop == titlePop && entry.dpi == dpi && entry.atlasId == atlas;
}

}  // namespace

PanelChromeTileWin renderGraphPanelChromeWin(const GraphPanelState& panel) {
    if (!gBackend) return {};

    const GraphPanelTitlesWin titles = populationLabelWin(panel);
    const std::string& titleFile = titles.sample;
    const std::string& titlePop = titles.population;
    const std::optional<AxisPillInfo> axisInfo = graphPanelAxisRangesWin(panel);
    const int64_t dpi = systemDpiWin();
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;

    // The inputs above are computed afresh on each call; the cache saves the chrome build and the
    // uploads, not the input work.
    if (const auto cached = gPanelChromeCache->find(panel.id); cached != gPanelChromeCache->end()) {
        const PanelChromeCacheEntry& entry = cached->second;
        if (sameChromeInputs(entry, panel, axisInfo, titleFile, titlePop, dpi, atlas.get()))
            return PanelChromeTileWin{entry.data, entry.labels.value_or(WinTileLabels{}), entry.hits};
    }

    GraphPanelChrome chrome = buildGraphPanelChrome(panel, atlas.get(), dpi, titleFile, titlePop, axisInfo);
    PanelChromeTileWin tile;
    tile.data.kind = PlotGPUData::Kind::none;
    tile.data.plotArea = PlotGPUData::Area{0, 0, panel.w, panel.h};
    tile.data.tileSize = PlotGPUData::Size{panel.w, panel.h};
    if (!chrome.geom.empty()) tile.data.frameGeomBuffer = gBackend->makeBuffer(chrome.geom);
    // The count follows the buffer, not the vertex list: with nothing uploaded it is 0, so no draw
    // is sized for a missing buffer.
    tile.data.frameGeomVertexCount = tile.data.frameGeomBuffer ? static_cast<int64_t>(chrome.geom.size()) : 0;
    if (!chrome.glyph.empty()) tile.labels.glyphBuf = gBackend->makeBuffer(chrome.glyph);
    tile.labels.glyphCount = tile.labels.glyphBuf ? static_cast<int64_t>(chrome.glyph.size()) : 0;
    tile.labels.atlas = atlas;
    tile.hits = std::move(chrome.hits);

    (*gPanelChromeCache)[panel.id] =
        PanelChromeCacheEntry{panel, axisInfo, titleFile, titlePop, dpi, atlas.get(), tile.data, tile.labels, tile.hits};
    return tile;
}

std::optional<PanelPlotGeometryWin> graphPanelPlotRectWin(const GraphPanelState& panel) {
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(panel.fileId);
    if (!channels) return std::nullopt;
    const FlowWorkspace flowWs = documentFlowWs();
    const auto axis = [&](int64_t i) {
        return PlotPayloadBuilder::axisForChannel(i, *channels, flowWs.axisTrans, flowWs.biexParams, flowWs.logParams,
                                                  flowWs.linParams);
    };
    std::optional<PlotAxis> xAxis = axis(panel.xChan);
    if (!xAxis) return std::nullopt;
    std::optional<PlotAxis> yAxis;
    // A histogram, a missing y channel and a negative one all end without a y axis. The geometry
    // is still returned then, whereas a missing x axis gives up the whole of it.
    if (panel.graphType != "hist" && panel.yChan && *panel.yChan >= 0) yAxis = axis(*panel.yChan);
    // Uses the same tile size as panelPlotRequestWin, so points and pills line up with the plot: a
    // 430 by 430 panel has a 430 by 347 tile.
    const CGRect area = PlotPayloadBuilder::plotRect(panel.w, panel.h - kGraphPanelHeaderPx, false);
    return PanelPlotGeometryWin{std::move(*xAxis), std::move(yAxis), area};
}

std::optional<AxisPillInfo> graphPanelAxisRangesWin(const GraphPanelState& panel) {
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(panel.fileId);
    if (!channels) return std::nullopt;
    const std::optional<PanelPlotGeometryWin> geometry = graphPanelPlotRectWin(panel);
    if (!geometry) return std::nullopt;
    const int64_t n = static_cast<int64_t>(channels->size());

    AxisPillInfo info;
    double xRange = kUnknownChannelRange;
    if (panel.xChan >= 0 && panel.xChan < n) {
        const FCSChannel& x = (*channels)[static_cast<size_t>(panel.xChan)];
        info.xChanName = x.name;
        xRange = x.range;
    }
    info.xKind = channelScale(info.xChanName);
    info.xGearTip = axisGearTipTextWin(info.xChanName, info.xKind, xRange);
    // The y fields stay unset for a histogram because the geometry has no y axis then, even if the
    // panel still remembers a y channel.
    if (panel.yChan && geometry->yAxis && *panel.yChan >= 0 && *panel.yChan < n) {
        const FCSChannel& y = (*channels)[static_cast<size_t>(*panel.yChan)];
        info.yChanName = y.name;
        info.yKind = channelScale(y.name);
        info.yGearTip = axisGearTipTextWin(y.name, *info.yKind, y.range);
    }
    info.isHist = panel.graphType == "hist";
    const CGRect& a = geometry->plotArea;
    info.plotArea = GraphPanelRect{static_cast<float>(a.origin.x), static_cast<float>(a.origin.y),
                                   static_cast<float>(a.size.width), static_cast<float>(a.size.height)};
    return info;
}

Float2 panelPlotPointWin(const GraphPanelState& panel, float x, float y) {
    // Takes off the desk origin, the panel's place on the desk and the header. With the desk at
    // (200, 40) and the panel at (60, 50), window point (300, 200) becomes (300 - 200 - 60, 200 -
    // 40 - 50 - 83) = (40, 27). A point on the header gives a negative y.
    const WorkspaceChrome& chrome = gChrome;
    return Float2(x - chrome.deskX - panel.x, y - chrome.deskY - panel.y - kGraphPanelHeaderPx);
}

void buildGraphPanelTileWin(int64_t panelId) {
    // No request number is taken or cancelled here, so a build already on the queue can still land
    // and replace the whole entry.
    const GraphPanelState* found = findGraphPanelWin(panelId);
    if (!found || !gBackend) return;
    const GraphPanelState panel = *found;
    const std::optional<PanelPlotInputsWin> in = panelPlotInputsWin(panel);
    if (!in) return;

    const std::shared_ptr<WinGlyphAtlas> uiAtlas = gUIGlyphAtlas;
    const PlotGPUData frame = PlotCloudBuilder::buildFrameGPUData(
        in->payload, gBackend.get(), uiAtlas ? &uiAtlas->metrics() : nullptr,
        uiAtlas ? uiAtlas->fontSize() : kNoAtlasFontPx, kPanelGateHaloWidth);

    const auto cached = gPanelPlotCache->find(panelId);
    PanelPlotCacheEntry entry = cached != gPanelPlotCache->end() ? cached->second : PanelPlotCacheEntry{frame, {}};
    PlotGPUData& d = entry.data;
    // A frame field left out of this list would keep the older plot's value, for example the
    // outline of a gate that has since moved.
    d.plotArea = frame.plotArea;
    d.tileSize = frame.tileSize;
    d.opaqueBg = frame.opaqueBg;
    d.frameGeomBuffer = frame.frameGeomBuffer;
    d.frameGeomVertexCount = frame.frameGeomVertexCount;
    d.frameGlyphBuffer = frame.frameGlyphBuffer;
    d.frameGlyphVertexCount = frame.frameGlyphVertexCount;
    d.gateGeomBuffer = frame.gateGeomBuffer;
    d.gateGeomVertexCount = frame.gateGeomVertexCount;
    (*gPanelPlotCache)[panelId] = std::move(entry);
    // Comes after the entry is stored: the call gets just the panel id, so what it finds in the
    // plot cache must be the new entry already.
    buildGateLabelsWin(panelId);
}
