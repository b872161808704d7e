#pragma once
// The compensation window's surface: the editor layout and its four chrome
// tiles rebuilt from the current document, the three number fields (H and V
// coefficient in percent, on-axis dot size) placed over the boxes the layout
// leaves for them, the window title and the client size the window prefers.
//
// Everything here runs on the UI thread and works on the current document.
// Nothing invalidates the window unless it says so; callers do.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"

// Control ids of the number fields.
inline constexpr int64_t kCompHFieldId = 4101;
inline constexpr int64_t kCompVFieldId = 4102;
inline constexpr int64_t kCompDotScaleFieldId = 4103;

// The file id without a trailing ".fcs" or ".lmd" (any letter case).
std::string sampleDisplayName(const std::string& fileId);

// The editable channels as the grid shows them: gCompFluor in order, each
// named after its channel without a final "-A".
std::vector<CompChanInfo> compChannelInfosWin();
// The footer of the selected cell (title, H = gCompMat[row][col], V =
// gCompMat[col][row], 0 outside the matrix); none without a selection.
std::optional<CompFooterUIState> compFooterStateWin();

// One window-sized chrome tile (gCompW × gCompH) of the geometry and glyphs,
// its labels drawn with the shared annotation atlas. Empty lists upload nothing.
ChromeTile buildCompTileWin(const std::vector<GeomVertexGPU>& geometry, const std::vector<AnnotGlyphVertex>& glyphs);

// gCompLayout, the scroll limits and the chrome, head and cell-frame tiles
// from the current state, then the number fields placed. Without a render
// backend or while the client area is empty only the chrome tile is cleared.
void rebuildCompEditorChromeWin();

// Moves, shows, hides and fills the three number fields: H and V only while a
// cell is selected, the dot size while the window is visible. A field being
// typed in keeps its text. Nothing in the wait-for-workers mode or without
// the controls.
void layoutCompFieldControlsWin();

// The three number fields as children of gCompHwnd, recorded in gFieldHwnds
// and subclassed with compFieldEditProcWin (CompWindow.h). Nothing when they
// exist already or there is no window.
void createCompFieldControlsWin();

// Marks the window visible, titles it after the reference sample, shows it,
// brings it to the front and invalidates it. Nothing without a window.
void setCompWindowTitleWin();

// The client size that shows every visible channel's column and the whole
// grid height, within 90 % × 80 % of a screen of monitorW × monitorH and at
// least 700 × 420 and as wide as the top bar with its title (as far as 90 %
// of the screen goes), at the given dpi (below 1 counts as 96).
std::pair<int64_t, int64_t> compWindowPreferredSizeFor(int64_t dpi, int64_t monitorW, int64_t monitorH);
// The same at the application's dpi over the screen.
std::pair<int64_t, int64_t> compWindowPreferredSizeWin();
// The smallest outer size of the window (its answer to WM_GETMINMAXINFO): the
// top bar's two groups of buttons side by side, in the language shown.
SIZE compWindowMinimumSizeWin();
// Resizes the window so that its client area gets the preferred size,
// without moving, activating or reordering it.
void fitCompWindowSizeWin();
