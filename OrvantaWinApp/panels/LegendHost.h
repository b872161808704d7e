#pragma once
// The legend panels of the layout window: opening one for a plot item that
// overlays two or more series, hit testing, moving a panel by its title bar,
// and turning presses and slider drags into changes of the item's series
// (colours through the colour picker, line width, fill opacity, drawing
// order, removal). Each change rebuilds the plots of the item's sample and
// repaints the layout window. Panels are built again on every paint, hit
// test and slider move: there is no tile cache. UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/panels/PanelChromeTiles.h"
#include "VeziDova/model/PlotItem.h"
#include "platform/Win32.h"
#include "renderer/LegendPanel.h"

// A panel at (400, 80) for a histogram or dot plot item with at least two
// series; any other open legend panel is closed first.
void openLegendPanelWin(const std::string& itemId);

// Closes every legend panel and ends the series style undo group.
void closeLegendPanelsWin();

// The topmost panel hit area under the client point: the panel's index in
// gLegendPanels and the hit in panel coordinates. A point on a panel between
// its hit areas goes on to the panels below; panels whose item is gone or has
// no series are skipped.
std::optional<std::pair<size_t, UIHit>> legendPanelHitAtWin(float x, float y);

// The item of the active layout and its series; nothing without a layout
// document, such an item, or series.
std::optional<std::pair<PlotItem, std::vector<SeriesEntry>>> plotItemSeriesWin(const std::string& itemId);

// Drawing order edits and removal, one undo step each when the index is
// valid; the item's sample is refreshed and the window repainted in any case.
void moveLegendEntryUpWin(int64_t panelId, int64_t index);
void moveLegendEntryDownWin(int64_t panelId, int64_t index);
void deleteLegendEntryWin(int64_t panelId, int64_t index);

// Style edits. One undo step covers a whole slider drag or every live colour
// of one colour picker; width is clamped to 0..6, opacity to 0..1.
void setLegendEntryLineColorWin(int64_t panelId, int64_t index, const std::optional<std::string>& color);
void setLegendEntryFillColorWin(int64_t panelId, int64_t index, const std::optional<std::string>& color);
void setLegendEntryLineWidthWin(int64_t panelId, int64_t index, double width);
void setLegendEntryFillAlphaWin(int64_t panelId, int64_t index, double alpha);

// The pointer's fraction of the slider's track (client pixels) as 0..6 or 0..1;
// nothing for a track without width.
void applyLegendLineWidthSliderWin(int64_t panelId, int64_t index, float pointerX, float sliderX, float sliderWidth);
void applyLegendFillAlphaSliderWin(int64_t panelId, int64_t index, float pointerX, float sliderX, float sliderWidth);

// The layout window's mouse: a press the panels take (true), a move that
// drags a panel or a slider (true) or only updates the hover tips, and the
// release that ends either drag (true when one was under way).
bool legendPanelMouseDownWin(HWND hwnd, float x, float y);
bool legendPanelMouseMoveWin(HWND hwnd, float x, float y);
bool legendPanelMouseUpWin();

// The panel's tile for the paint step; nothing without a render backend or
// when its item is gone or has no series.
std::optional<PanelChromeTile> legendPanelTileWin(const LegendPanelState& panel);

// The id the next opened panel gets, shared by all documents.
int64_t nextLegendPanelIdWin();
void resetLegendPanelIdsForTesting();
