#pragma once
// Rebuilding the workspace chrome into its tile, and the redraws of the group
// bar alone that keep scrolling and drags smooth. All work on the current
// document, on the UI thread, and leave invalidating the canvas to the caller.

#include <cstdint>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"

// A surface-sized tile of chrome geometry and glyphs; an empty list uploads
// nothing, the tile is made all the same.
ChromeTile chromeTileWin(const std::vector<GeomVertexGPU>& geometry, const std::vector<AnnotGlyphVertex>& glyphs,
                         int64_t width, int64_t height);

// gChrome and gChromeTile from the document, the scroll positions written
// back as the builder clamped them. With revealActiveGroup the group bar
// scrolls the active group's pill into the middle. No tile without a backend
// or while the canvas has no area (then nothing else changes either).
void buildChrome(bool revealActiveGroup);

// While deferred, the chrome builds of the workspace, layout and
// compensation windows, and the builds of the page objects' bands and image
// tiles that only painting draws, only note that they are due: windows that
// are never painted (a headless conversion) need none of them. Ending the
// deferral builds what is due: the page objects of the current layout, then
// the chrome in the order the window set's start-up builds it, the embedded
// layout window placed after the workspace's.
void deferChromeWin(bool deferred);
enum class ChromeKind { workspace, layout, compensation, layoutObjects };
// True, noting the build as due, while chrome is deferred.
bool chromeBuildDeferredWin(ChromeKind kind);

// The chrome built again and the canvas redrawn, for a step recorded before a
// long edit (a colour picker) so that the undo button lights while it lasts.
void showRecordedUndoStepWin();

// gLayoutChrome and gLayoutChromeTile from the document, then the geometry
// field controls moved onto their new slots. Records where it was called
// from (the debug log tells rebuilds apart by it). No tile without a backend
// or while the layout window has no area; then the fields stay where they are.
void buildLayoutChromeTile(std::string_view file = __builtin_FILE(), int64_t line = __builtin_LINE());

// In single-window mode the layout window lies over the canvas as its child.
bool layoutWindowEmbeddedWin();
// Keeps an embedded layout window over the desk, below the canvas's top strip.
void syncEmbeddedLayoutChildRect();

// Shows the layout window: over the desk with the focus when it is embedded,
// else as a top-level window brought to the front. Nothing without one.
void showLayoutWindow();
// Hides an embedded layout window and gives the canvas the focus; a
// top-level layout window is left alone.
void hideEmbeddedLayoutWin();
// Hides the embedded layout window when it is shown, else shows the window.
void toggleLayoutWindowWin();
// Shows or hides the file list and lays out both surfaces again.
void toggleFileListWin();

// The group bar redrawn alone and spliced into gChrome and its tile: after a
// scroll (the bar's metrics and gGroupBarScrollX follow), while rows dragged
// from another window hover a pill, and while a pill is dragged (`visualOrder`
// being the order the pills show). Each falls back to a full buildChrome
// while there is no chrome tile yet.
void updateGroupBarScrollOnly();
void updateGroupBarDropHoverOnly();
void updateGroupBarPillDragOnly(const std::vector<int64_t>& visualOrder);
