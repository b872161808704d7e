#pragma once
// Tiles of the layout page that are cheaper to rebuild on their own than
// through a whole page rebuild. They work on the current document, on the UI
// thread, and leave invalidating the windows to the caller.

#include <optional>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"

// A page tile of flat geometry over `sheet` (design pixels), the vertices
// already in the tile's own coordinates; none without a render backend or
// when the upload gives no buffer (as for an empty list).
std::optional<SheetTile> sheetTileWin(const std::vector<GeomVertexGPU>& geometry, const SheetRect& sheet);

// gPaperTile: the white sheet at gSheetW × gSheetH; none without a render
// backend, without a positive sheet size or when the upload fails.
void buildPaperTile();

// gHighlightTile: blue frames, 3 design pixels wide, on the plot items of the
// active page that show the sample selected in the workspace (gSelectedSample).
// The tile spans the page's whole content area, so it is placed like the other
// page tiles. None without a render backend, a layout document, a selected
// sample, a positive sheet size or a matching plot item with a side to draw,
// or when the upload fails.
void buildSampleHighlightTileWin();

// gGuidesTile: the active page's two guides as bars 1.5 design pixels thick
// across the sheet, red while one is being dragged, green otherwise, placed
// like the other page tiles. None while the guides are off, without a guide
// position, a positive sheet size, a document or a render backend.
void buildGuidesTileWin();

// The default page of a document that has none yet: an A4 portrait sheet
// (794 × 1123 design pixels), a layout document of one default page when
// there is none (any change to it marks the then current document unsaved),
// its tab title, paper tile and layout chrome. Nothing at all once the sheet size is positive.
void ensureDefaultLayoutDocWin();
