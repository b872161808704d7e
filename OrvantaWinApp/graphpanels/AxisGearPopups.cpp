#include "OrvantaWinApp/graphpanels/AxisGearPopups.h"

#include <algorithm>
#include <memory>

#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

constexpr float kPopupWidthPx = 300;
constexpr float kGearGapPx = 6;

int64_t popupDpiWin() { return gSystemDpi > 0 ? gSystemDpi : 96; }

float popupScaleWin() { return static_cast<float>(popupDpiWin()) / 96.0f; }

std::string channelScaleWin(const std::string& name) {
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    return flowWs ? flowWs->axisTransform(name) : defaultAxisTransform(name);
}

double paramOr(const AxisParams& params, const char* key, double fallback) {
    const auto it = params.find(key);
    return it != params.end() ? it->second : fallback;
}

}  // namespace

void openAxisGearPopupWin(const GraphPanelState& panel, bool isX) {
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(panel.fileId);
    if (!channels) return;
    const int64_t index = isX ? panel.xChan : panel.yChan.value_or(0);
    if (index < 0 || index >= static_cast<int64_t>(channels->size())) return;
    const std::string chanName = (*channels)[static_cast<size_t>(index)].name;
    const std::string kind = channelScaleWin(chanName);
    if (kind != "log" && kind != "biex") return;

    std::vector<AxisGearPanelState>& popups = gAxisGearPanels;
    const auto open = std::find_if(popups.begin(), popups.end(), [&](const AxisGearPanelState& p) {
        return p.panelId == panel.id && p.isX == isX;
    });
    if (open != popups.end()) {
        AxisGearPanelState raised = *open;
        popups.erase(open);
        popups.push_back(std::move(raised));
        return;
    }

    const PanelChromeTileWin chrome = renderGraphPanelChromeWin(panel);
    const std::string gearId = isX ? "axisgearx" : "axisgeary";
    const auto gear =
        std::find_if(chrome.hits.begin(), chrome.hits.end(), [&](const UIHit& h) { return h.id == gearId; });
    if (gear == chrome.hits.end()) return;

    const float s = popupScaleWin();
    const float width = kPopupWidthPx * s;
    const WorkspaceChrome& desk = gChrome;
    const float gx = gear->x + desk.deskX + panel.x;
    const float gy = gear->y + desk.deskY + panel.y;
    float x = isX ? gx + gear->w / 2 - width / 2 : gx - width - kGearGapPx * s;
    float y = isX ? gy + gear->h + kGearGapPx * s : gy;
    x = std::min(x, static_cast<float>(gWsW.get()) - width);
    x = std::max(x, 0.0f);
    y = std::max(y, 0.0f);

    AxisGearPanelState popup;
    popup.id = gNextAxisGearPanelId.get();
    popup.panelId = panel.id;
    popup.isX = isX;
    popup.chanName = chanName;
    popup.kind = kind;
    popup.x = x;
    popup.y = y;
    popup.range = panelChannelRangeWin(panel.id, chanName);
    popups.push_back(std::move(popup));
    gNextAxisGearPanelId = gNextAxisGearPanelId.get() + 1;
}

std::vector<double> axisScaleParamsWin(const AxisGearPanelState& popup) {
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    if (popup.kind == "log") {
        const AxisParams params = flowWs ? flowWs->channelLogParams(popup.chanName, popup.range)
                                         : AxisParams{{"logMin", 1.0}, {"logMax", popup.range}};
        return {paramOr(params, "logMin", 1), paramOr(params, "logMax", popup.range)};
    }
    const AxisParams params = flowWs ? flowWs->channelBiexParams(popup.chanName, popup.range)
                                     : channelBiexParams(popup.chanName, popup.range, AxisParamMap{});
    return {paramOr(params, "fjPos", 5), paramOr(params, "fjWidth", -1000), paramOr(params, "fjNeg", 0)};
}

std::optional<AxisGearHitWin> axisGearHitAtWin(float x, float y) {
    const std::vector<AxisGearPanelState>& popups = gAxisGearPanels;
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;
    const int64_t dpi = popupDpiWin();
    const float width = kPopupWidthPx * popupScaleWin();
    for (size_t i = popups.size(); i-- > 0;) {
        const AxisGearPanelState& popup = popups[i];
        const std::vector<double> values = axisScaleParamsWin(popup);
        const AxisGearPopup built = buildAxisGearPopup(popup, values, atlas.get(), dpi);
        if (x < popup.x || x >= popup.x + width || y < popup.y || y >= popup.y + built.height) continue;
        const float lx = x - popup.x, ly = y - popup.y;
        for (size_t h = built.hits.size(); h-- > 0;)
            if (built.hits[h].contains(lx, ly)) return AxisGearHitWin{static_cast<int64_t>(i), built.hits[h]};
    }
    return std::nullopt;
}

void storeAxisGearValue(FlowWorkspace& flowWs, const AxisGearPanelState& popup, std::string_view key, double value) {
    if (popup.kind == "log") {
        AxisParams& entry = flowWs.logParams[popup.chanName];
        double lo = paramOr(entry, "min", 1);
        double hi = paramOr(entry, "max", popup.range);
        (key == "logMin" ? lo : hi) = value;
        const double r = std::max(popup.range, 1.0);
        lo = std::max(std::min(lo, r), 1.0);
        hi = std::min(hi, r);
        if (hi < 1.01 * lo) hi = 1.01 * lo;
        entry["min"] = lo;
        entry["max"] = hi;
        return;
    }
    if (key == "fjPos")
        value = std::clamp(value, 0.5, 7.0);
    else if (key == "fjWidth")
        value = std::min(value, -1.0);
    else if (key == "fjNeg")
        value = std::max(value, 0.0);
    flowWs.biexParams[popup.chanName][std::string(key)] = value;
}

void applyAxisGearValueWin(const AxisGearPanelState& popup, const std::string& key, float fraction) {
    const std::vector<AxisGearSliderRow> rows = axisGearSliderRows(popup.kind, popup.range);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const AxisGearSliderRow& r) { return r.key == key; });
    if (row == rows.end()) return;
    const double value = axisGearValueFromFraction(fraction, row->min, row->max, row->scale);

    // Consecutive moves on one axis share one undo step.
    beginAxisParamSnapshotWin(popup.kind + ":" + popup.chanName);
    if (!gFlowWs->has_value()) gFlowWs = FlowWorkspace();
    storeAxisGearValue(**gFlowWs, popup, key, value);
    gWsDirty = true;

    // Parameters belong to a channel name, so any sample's counts may change.
    refreshAfterAxisChangeWin();
}

void closeAxisGearPanelWin(int64_t popupId) {
    std::erase_if(*gAxisGearPanels, [popupId](const AxisGearPanelState& p) { return p.id == popupId; });
}
