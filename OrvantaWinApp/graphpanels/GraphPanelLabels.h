#pragma once
// The label layer of a graph panel's plot: beside each gate its name and the
// share of the panel's population inside it, haloed in white, and, while the
// population count is switched on, the population's name and event count in
// the plot area's top-right corner. The render worker builds the layer with
// every plot; the UI thread rebuilds it from the cached texts whenever the
// panel's frame is redrawn on the spot, counting only the gate being edited
// again. Also the population count switch and the tooltip texts of the axis
// scale buttons.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/GateObj.h"
#include "VeziDova/plot/PlotAxis.h"
#include "VeziDova/plot/PlotLabels.h"
#include "geometry2d/CoreGraphics.h"
#include "renderer/TextGlyphEmission.h"

class D3D11RenderBackend;
class WinAnnotGlyphAtlas;

inline constexpr int kCmdTogglePopCount = 6850;

// The ring of white copies drawn under every gate label, as (dx, dy) in
// pixels: left, right, up, down, then the four diagonals. Made once.
const std::array<std::pair<double, double>, 8>& gateLabelHaloOffsets();

// One gate's label while a layer is being built.
struct GateLabelEntryWin {
    GateObj gate;
    std::string text;
    std::string color;
};

// The gate labels of the entries, each as eight white halo copies followed by
// the label in its colour, placed at the gate's anchor and kept inside the
// plot area horizontally. Entries without an anchor or whose text cannot be
// laid out get no labels.
std::vector<PlotLabels::Label> placeGateLabelsWin(const std::vector<GateLabelEntryWin>& entries, const PlotAxis& xAxis,
                                                  const std::optional<PlotAxis>& yAxis, const CGRect& plotArea);

// "name: count" 2 pixels inside the plot area's top-right corner; none when
// the text cannot be laid out.
std::optional<PlotLabels::Label> makePopCountLabelWin(const std::string& populationName, int64_t count,
                                                      const CGRect& plotArea);

// The gates' labels, then `further` on top, as one glyph buffer. Every gate
// with an anchor is counted (sharing memo) against the population count n,
// and keeps its text in gateTexts even when its label cannot be drawn. None
// when nothing is drawn.
std::optional<WinTileLabels> layoutGateLabelsWin(const std::shared_ptr<D3D11RenderBackend>& backend,
                                                 const std::string& fileId, int64_t total, int64_t n,
                                                 const GateDescTable& descriptors, PopulationMemo& memo, int64_t ver,
                                                 const std::vector<GateObj>& gates, const PlotAxis& xAxis,
                                                 const std::optional<PlotAxis>& yAxis, const CGRect& plotArea,
                                                 const std::shared_ptr<WinAnnotGlyphAtlas>& atlas,
                                                 const std::vector<PlotLabels::Label>& further);

// The whole layer of a panel's plot, on the render worker, from the values
// the build was started with; showPopCount is the population count switch
// as it stood when the build was queued, so the worker reads no shell
// state. None without plot geometry or atlas, or when there is nothing to
// show.
std::optional<WinTileLabels> buildPanelLabelOverlayWin(const PanelGateContextWin& context,
                                                       const std::shared_ptr<D3D11RenderBackend>& backend,
                                                       const std::map<std::string, GateObj>& gates,
                                                       const std::string& fileId, const FlowWorkspace& flowWs,
                                                       const std::optional<std::string>& popId, int64_t total,
                                                       int64_t ver, bool showPopCount);

// UI thread: the layer of the panel's cached plot rebuilt from its cached
// texts and count, recounting the gate being edited (and the rest of its
// quadrant set) only. Leaves the cache as it was whenever it stops early,
// and when no gate of the plot has a text. The document does not keep a
// gate edit in progress yet, so the one-argument form counts nothing again.
void buildGateLabelsWin(int64_t panelId);
void buildGateLabelsWin(int64_t panelId, const std::optional<std::string>& editedGateId);

// The name of the panel's sample's gate popId in the document's flow
// workspace; none when anything on the way is missing or the gate is unnamed.
std::optional<std::string> populationGateNameWin(const std::optional<std::string>& popId,
                                                 const GraphPanelState& panel);

// Menu command kCmdTogglePopCount flips the population count switch, stores
// it and rebuilds every open panel's plot; other commands are ignored.
void togglePopCountVisibleWin(int64_t commandId);

// The tooltip of an axis' scale button: the bounds of a logarithmic scale,
// the positive decades of a biexponential one, nothing for a linear one.
std::optional<std::string> axisGearTipTextWin(const std::string& channelName, const std::string& kind,
                                              double channelRange);
