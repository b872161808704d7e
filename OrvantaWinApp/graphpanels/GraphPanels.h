#pragma once
// The floating graph panels of the workspace window: the current document's
// list of open panels (front-most last), opening a sample's population in a
// panel or raising the panel that already shows it, closing panels, and the
// small queries other parts of the shell make on the list. UI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/plot/AxisResolver.h"

// The panel with that id in gGraphPanels, or null. The pointer is valid until
// the list changes.
GraphPanelState* findGraphPanelWin(int64_t panelId);

// The range ($PnR) of the first channel of that name in the panel's sample;
// 262144 without such a panel, without known channels or without the name.
double panelChannelRangeWin(int64_t panelId, const std::string& channelName);

// Raises the panel already showing (fileId, popId), else opens a new one in
// the channels the population is viewed in, cascaded over the open ones.
// Nothing for a sample the FCS store does not hold.
void openGraphPanelWin(const std::string& fileId, const std::optional<std::string>& popId);

// Removes the panel and its cached plot and chrome. An unknown id still
// clears cache entries under it and rebuilds the chrome.
void closeGraphPanelWin(int64_t panelId);

// Channels and plot type of the first open panel showing (fileId, popId).
std::optional<AxisResolution> openPanelAxesWin(const std::string& fileId, const std::optional<std::string>& popId);

// Disarms the panel's gate tool, then rebuilds the chrome and redraws.
void resetGateToolWin(int64_t panelId);

// The workspace chrome rebuilt and the workspace window invalidated (when it
// exists), as every change to the panel list ends.
void rebuildWorkspaceChromeWin();
void invalidateWorkspaceWin();
