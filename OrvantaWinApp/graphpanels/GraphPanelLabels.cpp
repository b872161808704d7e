/*
 * Builds the text layer over a panel's plot: gate labels with halos and the population count,
 * packed into one glyph buffer. A full build goes from buildPanelLabelOverlayWin through
 * layoutGateLabelsWin, which counts events, to placeGateLabelsWin and uploadLabels. The texts and
 * the parent count are stored with the buffer in the panel's cache entry. buildGateLabelsWin
 * relies on them to place labels again after a gate changes, recounting just the edited gate or
 * its set, so it needs an earlier full build. The population count switch and the axis tooltips
 * are also here.
 */
#include "OrvantaWinApp/graphpanels/GraphPanelLabels.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/plot/GateLabelLayout.h"
#include "base/NumberFormat.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

constexpr const char* kGateLabelRole = "gatelabel";
constexpr double kGateLabelFontPt = 14;
constexpr const char* kNoGateColor = "#e11";
constexpr const char* kPopCountRole = "popcount";
constexpr double kPopCountFontPt = 15;
constexpr const char* kPopCountColor = "#333333";
constexpr double kPopCountInset = 2;
constexpr const char* kUngated = "ungated";

// The width and height a label takes; none when it lays out to nothing
// drawable.
std::optional<std::pair<double, double>> measure(const PlotLabels::Label& label) {
    // Measured at the origin, because callers need the size before they can choose the position.
    PlotLabels::Label probe = label;
    probe.x = 0;
    probe.y = 0;
    const TextLayout::Result laid = TextLayout::layout(PlotLabels::textModel(probe));
    // A size that is not finite is refused here, since it would otherwise spread into the label's
    // coordinates.
    if (laid.runsLocal.empty() || !std::isfinite(laid.w) || !std::isfinite(laid.bh)) return std::nullopt;
    return std::pair{laid.w, laid.bh};
}

PlotLabels::Label gateLabel(const std::string& text, const std::string& color) {
    PlotLabels::Label label;
    label.role = kGateLabelRole;
    label.text = text;
    label.fontPt = kGateLabelFontPt;
    label.color = color;
    label.bold = true;
    return label;
}

std::string gateColor(const GateObj& gate) { return gate.color.value_or(kNoGateColor); }
// A gate without a name is labelled with its id.
std::string gateName(const GateObj& gate) { return gate.name.value_or(gate.id); }

// The events of a population; none when its columns cannot be read.
std::optional<int64_t> countOf(const GateDescTable& descriptors, const std::optional<std::string>& id, int64_t total,
                               PopulationMemo& memo, const std::string& fileId, int64_t ver) {
    // The memo belongs to the caller, so all counts of one build go through the same one.
    const PopulationIndices population =
        GatesSnapshotSync::populationIndicesForBatch(descriptors, id, total, memo, true, fileId, ver);
    if (!population) return std::nullopt;
    return static_cast<int64_t>(population->size());
}

// The labels uploaded as one glyph buffer; none when nothing is drawn.
std::optional<WinTileLabels> uploadLabels(const std::vector<PlotLabels::Label>& labels,
                                          const std::shared_ptr<D3D11RenderBackend>& backend,
                                          const std::shared_ptr<WinAnnotGlyphAtlas>& atlas,
                                          std::vector<GateLabelText> gateTexts, int64_t parentCount) {
    // An empty buffer is not uploaded: no labels, no glyphs and a failed upload all give none, and
    // the texts are dropped with it.
    if (labels.empty()) return std::nullopt;
    const std::vector<AnnotGlyphVertex> glyphs = buildPlotLabelGlyphs(plotLabelGlyphInputs(labels), *atlas);
    if (glyphs.empty()) return std::nullopt;
    std::optional<GPUBuffer> buffer = backend->makeBuffer(glyphs);
    if (!buffer) return std::nullopt;
    WinTileLabels out;
    out.glyphBuf = std::move(buffer);
    out.glyphCount = static_cast<int64_t>(glyphs.size());
    out.atlas = atlas;
    // The next buildGateLabelsWin reads these two back. The texts hold one entry per gate, whereas
    // the glyphs also cover halos and further labels.
    out.gateTexts = std::move(gateTexts);
    out.gateParentCount = parentCount;
    return out;
}

// Which gates of the plot an edit of editedId changes the share of: the whole
// quadrant set when the gate belongs to one, else the gate alone.
std::set<std::string> gatesToRecount(const std::vector<GateObj>& gates, const std::optional<std::string>& editedId) {
    if (!editedId) return {};
    const GateObj* edited = nullptr;
    for (const GateObj& g : gates)
        if (g.id == *editedId) {
            edited = &g;
            break;
        }
    // An id that is not among the plot's gates leads to no recount at all.
    if (!edited) return {};
    if (!edited->quadId) return {*editedId};
    std::set<std::string> ids;
    // Gates with one quadId share a centre or a split, so moving it shifts events between them and
    // the counts of the whole set go stale together.
    for (const GateObj& g : gates)
        if (g.quadId == edited->quadId) ids.insert(g.id);
    return ids;
}

// The root, a missing gate and a gate without a name all read "ungated".
std::string popCountName(const std::optional<std::string>& popId, const std::map<std::string, GateObj>& gates) {
    if (!popId) return kUngated;
    const auto g = gates.find(*popId);
    if (g == gates.end() || !g->second.name) return kUngated;
    return *g->second.name;
}

}  // namespace

const std::array<std::pair<double, double>, 8>& gateLabelHaloOffsets() { return PlotLabels::haloOffsets(); }

// Each placed gate yields nine labels: eight halo copies around the origin, then the text itself,
// which must come last to lie on top. Gates without an anchor on these axes, or whose text has no
// drawable size, are left out, so the result cannot be matched to entries by index.
std::vector<PlotLabels::Label> placeGateLabelsWin(const std::vector<GateLabelEntryWin>& entries, const PlotAxis& xAxis,
                                                  const std::optional<PlotAxis>& yAxis, const CGRect& plotArea) {
    std::vector<PlotLabels::Label> out;
    for (const GateLabelEntryWin& entry : entries) {
        const std::optional<GateLabelLayout::Anchor> anchor =
            GateLabelLayout::anchorCoordinate(entry.gate, xAxis, yAxis ? &*yAxis : nullptr, plotArea);
        if (!anchor) continue;
        PlotLabels::Label label = gateLabel(entry.text, entry.color);
        // One measurement serves the halos too, as they differ from the label only in colour and
        // offset.
        const std::optional<std::pair<double, double>> size = measure(label);
        if (!size) continue;
        const CGPoint origin =
            GateLabelLayout::labelOrigin(anchor->point, anchor->above, size->first, size->second, plotArea);
        PlotLabels::Label halo = label;
        halo.color = std::string(PlotLabels::haloColor);
        for (const auto& [dx, dy] : gateLabelHaloOffsets()) {
            halo.x = origin.x + dx;
            halo.y = origin.y + dy;
            out.push_back(halo);
        }
        label.x = origin.x;
        label.y = origin.y;
        out.push_back(std::move(label));
    }
    return out;
}

std::optional<PlotLabels::Label> makePopCountLabelWin(const std::string& populationName, int64_t count,
                                                      const CGRect& plotArea) {
    PlotLabels::Label label;
    label.role = kPopCountRole;
    label.text = populationName + ": " + std::to_string(count);
    label.fontPt = kPopCountFontPt;
    label.color = kPopCountColor;
    const std::optional<std::pair<double, double>> size = measure(label);
    if (!size) return std::nullopt;
    // Right-aligned: with a plot area starting at 60 and 300 wide, an 80 wide label starts at 60 +
    // 300 − 2 − 80 = 278. That is why the text has to be measured first.
    label.x = plotArea.origin.x + plotArea.size.width - kPopCountInset - size->first;
    label.y = plotArea.origin.y + kPopCountInset;
    return label;
}

// n is the event count of the plotted population, which the gate texts are worked out against,
// while total is the event count of the whole file. The descriptors and the memo must belong to
// the same file and data version as fileId and ver.
std::optional<WinTileLabels> layoutGateLabelsWin(const std::shared_ptr<D3D11RenderBackend>& backend,
                                                 const std::string& fileId, int64_t total, int64_t n,
                                                 const GateDescTable& descriptors, PopulationMemo& memo, int64_t ver,
                                                 const std::vector<GateObj>& gates, const PlotAxis& xAxis,
                                                 const std::optional<PlotAxis>& yAxis, const CGRect& plotArea,
                                                 const std::shared_ptr<WinAnnotGlyphAtlas>& atlas,
                                                 const std::vector<PlotLabels::Label>& further) {
    if (!backend || !atlas) return std::nullopt;
    std::vector<GateLabelEntryWin> entries;
    std::vector<GateLabelText> texts;
    for (const GateObj& gate : gates) {
        // Tested before counting, so a gate that cannot be placed on these axes costs no count and
        // leaves no cached text.
        if (!GateLabelLayout::anchorCoordinate(gate, xAxis, yAxis ? &*yAxis : nullptr, plotArea)) continue;
        // A count that cannot be read shows as 0, whereas the parent count in
        // buildPanelLabelOverlayWin falls back to the file's total.
        const int64_t count = countOf(descriptors, gate.id, total, memo, fileId, ver).value_or(0);
        GateLabelEntryWin entry{gate, GateLabelLayout::labelText(gateName(gate), count, n), gateColor(gate)};
        texts.push_back(GateLabelText{gate.id, entry.text, entry.color});
        entries.push_back(std::move(entry));
    }
    std::vector<PlotLabels::Label> labels = placeGateLabelsWin(entries, xAxis, yAxis, plotArea);
    // Added last and without halos, after the gate labels have been placed.
    labels.insert(labels.end(), further.begin(), further.end());
    return uploadLabels(labels, backend, atlas, std::move(texts), n);
}

std::optional<WinTileLabels> buildPanelLabelOverlayWin(const PanelGateContextWin& context,
                                                       const std::shared_ptr<D3D11RenderBackend>& backend,
                                                       const std::map<std::string, GateObj>& gates,
                                                       const std::string& fileId, const FlowWorkspace& flowWs,
                                                       const std::optional<std::string>& popId, int64_t total,
                                                       int64_t ver, bool showPopCount) {
    if (!context.geometry || !backend) return std::nullopt;
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(backend);
    if (!atlas) return std::nullopt;
    // Without gates or a wanted count there is nothing to draw, so the descriptors and event
    // counts below are skipped.
    if (context.gates.empty() && !showPopCount) return std::nullopt;

    const GateDescTable descriptors = gateDescriptorsForFileWin(gates, fileId, &flowWs);
    // One memo serves the parent and then each gate. It lives for this build only, so no result
    // outlasts a change to the gates.
    PopulationMemo memo;
    const int64_t n = countOf(descriptors, popId, total, memo, fileId, ver).value_or(total);
    const PanelPlotGeometryWin& geometry = *context.geometry;

    std::vector<PlotLabels::Label> further;
    if (showPopCount)
        if (std::optional<PlotLabels::Label> count =
                makePopCountLabelWin(popCountName(popId, gates), n, geometry.plotArea))
            further.push_back(std::move(*count));
    return layoutGateLabelsWin(backend, fileId, total, n, descriptors, memo, ver, context.gates, geometry.xAxis,
                               geometry.yAxis, geometry.plotArea, atlas, further);
}

// With no edited gate nothing is recounted: the cached texts are just placed again on the current
// geometry.
void buildGateLabelsWin(int64_t panelId) { buildGateLabelsWin(panelId, std::nullopt); }

// The light rebuild for a gate that is being changed. Positions come from the gates as they are
// now, texts from the cached layer, and only the edited gate or its set gets a new count. Until
// the new layer has been uploaded, each early return leaves the cached one in place.
void buildGateLabelsWin(int64_t panelId, const std::optional<std::string>& editedGateId) {
    const GraphPanelState* found = findGraphPanelWin(panelId);
    if (!found || !gBackend) return;
    // A copy, so the work below does not depend on the panel list keeping its storage.
    const GraphPanelState panel = *found;
    const auto cached = gPanelPlotCache->find(panelId);
    // A layer that holds only the population count has no gate texts and is left alone.
    if (cached == gPanelPlotCache->end() || !cached->second.labels || cached->second.labels->gateTexts.empty())
        return;
    const WinTileLabels& old = *cached->second.labels;
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    if (!atlas) return;
    const PanelGateContextWin context = panelGateContextWin(panel);
    if (!context.geometry) return;

    std::map<std::string, std::pair<std::string, std::string>> texts;
    for (const GateLabelText& t : old.gateTexts) texts[t.gateId] = {t.text, t.color};
    // The parent count is taken from the last full build and not counted again, so new shares use
    // the same base as the untouched labels.
    const int64_t n = old.gateParentCount;

    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    const std::optional<int64_t> total = NativeFcsStore::shared()->totalEvents(panel.fileId);
    // Without a workspace or a known event total the recount is skipped and the cached texts are
    // used as they are.
    if (flowWs && total) {
        if (const auto file = flowWs->files.find(panel.fileId); file != flowWs->files.end()) {
            const std::set<std::string> recount = gatesToRecount(context.gates, editedGateId);
            // Descriptors are built only when something will be counted, which keeps a pure
            // repositioning cheap.
            const GateDescTable descriptors =
                recount.empty() ? GateDescTable{} : gateDescriptorsForFileWin(file->second.gates, panel.fileId, &*flowWs);
            const int64_t ver = payloadDataVersionWin(panel.fileId);
            PopulationMemo memo;
            for (const std::string& id : recount) {
                const auto gate = std::find_if(context.gates.begin(), context.gates.end(),
                                               [&](const GateObj& g) { return g.id == id; });
                // Only texts the layer has are replaced: a gate the last build
                // did not label waits for the next one.
                const auto text = texts.find(id);
                if (gate == context.gates.end() || text == texts.end()) continue;
                const int64_t count = countOf(descriptors, id, *total, memo, panel.fileId, ver).value_or(0);
                // The colour is refreshed along with the text; gates outside the recount keep both
                // from the cache.
                text->second = {GateLabelLayout::labelText(gateName(*gate), count, n), gateColor(*gate)};
            }
        }
    }

    std::vector<GateLabelEntryWin> entries;
    std::vector<GateLabelText> gateTexts;
    // Walks the plot's current gates, so a cached text whose gate has left the plot drops out
    // here, and the new layer stores only the texts still in use.
    for (const GateObj& gate : context.gates) {
        const auto t = texts.find(gate.id);
        if (t == texts.end()) continue;
        entries.push_back(GateLabelEntryWin{gate, t->second.first, t->second.second});
        gateTexts.push_back(GateLabelText{gate.id, t->second.first, t->second.second});
    }
    if (entries.empty()) return;

    const PanelPlotGeometryWin& geometry = *context.geometry;
    std::vector<PlotLabels::Label> labels = placeGateLabelsWin(entries, geometry.xAxis, geometry.yAxis, geometry.plotArea);
    if (gPopCountVisible) {
        const std::string name = populationGateNameWin(panel.popId, panel).value_or(kUngated);
        if (std::optional<PlotLabels::Label> count = makePopCountLabelWin(name, n, geometry.plotArea))
            labels.push_back(std::move(*count));
    }
    std::optional<WinTileLabels> rebuilt = uploadLabels(labels, gBackend, atlas, std::move(gateTexts), n);
    // A failed upload keeps the previous layer on screen instead of blanking the labels.
    if (!rebuilt) return;
    // old refers into the labels replaced here, so nothing may read it after this assignment.
    if (const auto entry = gPanelPlotCache->find(panelId); entry != gPanelPlotCache->end())
        entry->second.labels = std::move(rebuilt);
}

// None for the root, for a gate that no longer exists and for one without a name;
// buildGateLabelsWin turns all three into "ungated".
std::optional<std::string> populationGateNameWin(const std::optional<std::string>& popId,
                                                 const GraphPanelState& panel) {
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (!flowWs || !popId) return std::nullopt;
    const auto file = flowWs->files.find(panel.fileId);
    if (file == flowWs->files.end()) return std::nullopt;
    const auto gate = file->second.gates.find(*popId);
    if (gate == file->second.gates.end()) return std::nullopt;
    return gate->second.name;
}

void togglePopCountVisibleWin(int64_t commandId) {
    if (commandId != kCmdTogglePopCount) return;
    // The flag has to change before the refreshes below, because label building reads it.
    gPopCountVisible = !gPopCountVisible;
    writePopCountVisibleSetting(gPopCountVisible);
    // A refresh may change the panel list's storage; walk the ids.
    std::vector<int64_t> ids;
    for (const GraphPanelState& p : *gGraphPanels) ids.push_back(p.id);
    for (int64_t id : ids) refreshGraphPanelPlotWin(id);
}

// Only "log" and "biex" axes have a tip; any other kind gives none. Without a workspace an empty
// parameter map is passed on, so no saved channel settings apply.
std::optional<std::string> axisGearTipTextWin(const std::string& channelName, const std::string& kind,
                                              double channelRange) {
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (kind == "log") {
        const AxisParams p = channelLogParams(channelName, channelRange, flowWs ? flowWs->logParams : AxisParamMap{});
        // A missing key falls back on its own: logMin to 1 and logMax to the channel's range.
        const auto value = [&](const char* key, double fallback) {
            const auto it = p.find(key);
            return it != p.end() ? it->second : fallback;
        };
        return AppLocalization::format("Log設定: %@〜%@", PlotAxis::formatLogTick(value("logMin", 1)),
                                       PlotAxis::formatLogTick(value("logMax", channelRange)));
    }
    if (kind == "biex") {
        const AxisParams p =
            channelBiexParams(channelName, channelRange, flowWs ? flowWs->biexParams : AxisParamMap{});
        const auto it = p.find("fjPos");
        // Without a stored fjPos the tip shows 4.5, formatted with two decimals as 4.50.
        const double fjPos = it != p.end() ? it->second : 4.5;
        return AppLocalization::format("Biex設定: Positive Decades %@", base::formatFixed(fjPos, 2));
    }
    return std::nullopt;
}
