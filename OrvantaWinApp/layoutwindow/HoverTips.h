#pragma once
// The hover tip: a small pale-yellow box with one line of text that appears
// near the pointer once it has rested for a moment over a clickable area that
// carries a tooltip. The layout window, the workspace canvas and the
// compensation window share it: their window procedures feed it pointer
// moves, left presses and timer messages, and their paint code asks it for
// the tip's tile.
//
// There is one tip for the whole process, so at most one window shows one at
// a time; its state lives here rather than in a document. UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "platform/Win32.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/TileSubmission.h"

// The drawable tip: the box as frame geometry of a tile of its own size, the
// text as glyph labels, and that size.
struct HoverTipTile {
    PlotGPUData data;
    WinTileLabels labels;
    float w = 0;
    float h = 0;
};

struct HoverTipState {
    HWND gTooltipHwnd = nullptr;                 // the window whose areas were last examined
    std::optional<std::string> gTooltipHoverId;  // the hovered area's id
    std::optional<std::string> gTooltipText;     // the hovered area's tooltip
    bool gTooltipVisible = false;
    std::optional<HoverTipTile> gTooltipTile;  // none: the empty tile
    std::pair<float, float> gTooltipCursor{0, 0};  // last pointer position, client pixels
};
HoverTipState& hoverTipState();

inline auto& gTooltipHwnd = hoverTipState().gTooltipHwnd;
inline auto& gTooltipHoverId = hoverTipState().gTooltipHoverId;
inline auto& gTooltipText = hoverTipState().gTooltipText;
inline auto& gTooltipVisible = hoverTipState().gTooltipVisible;
inline auto& gTooltipTile = hoverTipState().gTooltipTile;
inline auto& gTooltipCursor = hoverTipState().gTooltipCursor;

// Back to the start-up state: nothing hovered, nothing shown. Timers already
// set stay with their windows.
void resetHoverTipStateForTesting();

// The pointer moved to (x, y) in the window, over these areas. The first
// area in list order that has a tooltip and holds the point is the hovered
// one. Staying on it only follows the pointer (repainting while the tip
// shows); anything else hides a shown tip and, over a new area, restarts the
// kHoverTipDelayMs timer.
void updateHoverTipWin(HWND hwnd, float x, float y, const std::vector<UIHit>& hits);

// A left press in the window: forgets the hovered area and hides the tip,
// when the window is the one the tip belongs to.
void hideHoverTipWin(HWND hwnd);

// WM_TIMER: true exactly for kHoverTipTimerId, which this then stops; shows
// the tip when the window is still the hovered one.
bool hoverTipTimerWin(HWND hwnd, UINT_PTR timerId);

// gTooltipTile for the text: 11-point text in a box padded 7 pixels left and
// right and 5 top and bottom. The empty tile without a render backend or
// annotation atlas, for an empty text, or when the text gives no glyphs.
void buildHoverTipTileWin(const std::string& text);

// Appends the tip to a window's paint lists when that window shows it,
// beside the pointer and kept inside the client area, unclipped.
void buildHoverTooltipTileWin(HWND hwnd, int64_t clientW, int64_t clientH, std::vector<PlacedTile>& tiles,
                              std::vector<std::optional<TileScissor>>& clips);
