#include "OrvantaWinApp/graphpanels/GraphPanelMenus.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "OrvantaWinApp/graphpanels/GraphPanelPlots.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/WinStrings.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/plot/PlotCatalog.h"
#include "base/Utf.h"

namespace {

// The scales in menu order: the stored value and the label shown.
struct ScaleEntry {
    const char* value;
    const char16_t* label;
};
constexpr ScaleEntry kScaleEntries[] = {{"linear", u"Linear"}, {"log", u"Log"}, {"biex", u"Biexponential"}};

const char* boolText(bool b) { return b ? "true" : "false"; }

std::string handleText(HWND hwnd) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return text;
}

std::string pointText(POINT p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

// Shows the menu and destroys it, logging what the tracking returned.
void trackAndDestroy(HMENU menu, POINT at, HWND owner, const std::string& who) {
    const BOOL shown = TrackPopupMenu(menu, 0, at.x, at.y, 0, owner, nullptr);
    dlog(who + " TrackPopupMenu returned=" + boolText(shown != FALSE) + " lastError=" + std::to_string(GetLastError()));
    DestroyMenu(menu);
}

int64_t axisChannel(const GraphPanelState& panel, bool isX) { return isX ? panel.xChan : panel.yChan.value_or(0); }

void refreshPanel(int64_t panelId) {
    refreshGraphPanelPlotWin(panelId);
    rebuildWorkspaceChromeWin();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> graphPanelMenuItemsWin(const std::string& field) {
    std::vector<std::pair<std::string, std::string>> items;
    if (field == "gtype") {
        for (const PlotCatalog::Choice& c : PlotCatalog::graphTypes())
            items.emplace_back(std::string(c.id), std::string(c.label));
    } else if (field == "res") {
        for (const int r : PlotCatalog::resolutions()) items.emplace_back(std::to_string(r), std::to_string(r) + "ch");
    }
    return items;
}

void beginGraphPanelDropdownWin(int64_t panelId, const std::string& field, POINT screenPoint) {
    if (!findGraphPanelWin(panelId)) return;
    const std::vector<std::pair<std::string, std::string>> items = graphPanelMenuItemsWin(field);
    if (items.empty()) return;
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    PendingGraphPanelMenuWin pending{panelId, field, {}};
    for (size_t i = 0; i < items.size(); ++i) {
        const std::u16string label = base::utf8ToUtf16(items[i].second);
        AppendMenuW(menu, MF_STRING, kGraphPanelMenuFirstCommand + i, label.c_str());
        pending.values.push_back(items[i].first);
    }
    gPendingGPMenu = std::move(pending);
    const HWND owner = gWsHwnd;
    dlog("beginGraphPanelDropdownWin field=" + field + " items=" + std::to_string(items.size()) +
         " screenPt=" + pointText(screenPoint) + " owner=" + handleText(owner));
    trackAndDestroy(menu, screenPoint, owner, "beginGraphPanelDropdownWin");
}

void setGraphPanelTypeWin(int64_t index) {
    const std::optional<PendingGraphPanelMenuWin> pending = gPendingGPMenu;
    if (!pending) return;
    gPendingGPMenu = std::nullopt;
    if (index < 0 || static_cast<uint64_t>(index) >= pending->values.size()) return;
    GraphPanelState* panel = findGraphPanelWin(pending->panelId);
    if (!panel) return;
    const std::string& value = pending->values[static_cast<size_t>(index)];
    if (pending->field == "gtype") {
        panel->graphType = value;
    } else if (pending->field == "res") {
        if (const std::optional<int64_t> resolution = signedDecimalWin(value)) panel->resolution = *resolution;
    } else {
        return;
    }
    refreshPanel(pending->panelId);
}

void beginAxisChanMenuWin(const GraphPanelState& panel, bool isX, POINT screenPoint, HWND owner) {
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(panel.fileId);
    if (!channels) return;
    const int64_t current = axisChannel(panel, isX);
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // Ids past the range would arrive as commands of the scale menu.
    const size_t count =
        std::min<size_t>(channels->size(), kAxisChanMenuLastCommand - kAxisChanMenuFirstCommand + 1);
    PendingAxisChanMenuWin pending{panel.id, isX, {}};
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = (*channels)[i].name;
        const UINT flags = static_cast<int64_t>(i) == current ? MF_CHECKED : MF_STRING;
        const std::u16string label = base::utf8ToUtf16(name);
        AppendMenuW(menu, flags, kAxisChanMenuFirstCommand + i, label.c_str());
        pending.chanNames.push_back(name);
    }
    gPendingAxisChanMenu = std::move(pending);
    dlog(std::string("beginAxisChanMenuWin isX=") + boolText(isX) + " items=" + std::to_string(count) +
         " screenPt=" + pointText(screenPoint) + " owner=" + handleText(owner));
    trackAndDestroy(menu, screenPoint, owner, "beginAxisChanMenuWin");
}

void setGraphPanelAxisChannelWin(int64_t commandId) {
    const std::optional<PendingAxisChanMenuWin> pending = gPendingAxisChanMenu;
    if (!pending) return;
    gPendingAxisChanMenu = std::nullopt;
    GraphPanelState* panel = findGraphPanelWin(pending->panelId);
    if (!panel) return;
    if (commandId < kAxisChanMenuFirstCommand) return;
    const int64_t index = commandId - kAxisChanMenuFirstCommand;
    if (static_cast<uint64_t>(index) >= pending->chanNames.size()) return;
    if (pending->isX) panel->xChan = index;
    else panel->yChan = index;
    refreshPanel(pending->panelId);
}

void beginAxisKindMenuWin(const GraphPanelState& panel, bool isX, POINT screenPoint, HWND owner) {
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(panel.fileId);
    if (!channels) return;
    const int64_t c = axisChannel(panel, isX);
    if (c < 0 || static_cast<uint64_t>(c) >= channels->size()) return;
    const std::string chanName = (*channels)[static_cast<size_t>(c)].name;
    const std::optional<FlowWorkspace>& flowWs = gFlowWs;
    const std::string current =
        flowWs ? flowWs->axisTransform(chanName) : FlowWorkspace::defaultAxisTransform(chanName);
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    UINT id = kAxisKindMenuFirstCommand;
    for (const ScaleEntry& entry : kScaleEntries)
        AppendMenuW(menu, current == entry.value ? MF_CHECKED : MF_STRING, id++, entry.label);
    gPendingAxisKindMenu = PendingAxisKindMenuWin{panel.id, isX, chanName};
    dlog(std::string("beginAxisKindMenuWin isX=") + boolText(isX) + " chanName=" + chanName +
         " screenPt=" + pointText(screenPoint) + " owner=" + handleText(owner));
    trackAndDestroy(menu, screenPoint, owner, "beginAxisKindMenuWin");
}

void setGraphPanelAxisScaleWin(int64_t commandId) {
    const std::optional<PendingAxisKindMenuWin> pending = gPendingAxisKindMenu;
    if (!pending) return;
    gPendingAxisKindMenu = std::nullopt;
    if (commandId < kAxisKindMenuFirstCommand || commandId > kAxisKindMenuLastCommand) return;
    // A choice made for a panel closed meanwhile is dropped like the others.
    if (!findGraphPanelWin(pending->panelId)) return;
    const ScaleEntry& entry = kScaleEntries[commandId - kAxisKindMenuFirstCommand];
    if (!gFlowWs->has_value()) gFlowWs = FlowWorkspace();
    // The scale belongs to the channel name, whichever axis shows it.
    (*gFlowWs)->axisTrans[pending->chanName] = entry.value;
    gWsDirty = true;
    refreshAfterAxisChangeWin();
    rebuildWorkspaceChromeWin();
}
