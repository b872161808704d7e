#pragma once
// The content area of the active layout page, which is the coordinate frame of
// every layout tile: its origin, possibly negative, is where a tile's (0, 0)
// lies on the page. It always holds the sheet and grows past it where plot
// items or objects lie off the sheet. Current document, UI thread.

#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "geometry2d/CoreGraphics.h"

// The sheet (0, 0, gSheetW, gSheetH), each side at least 0, united with the
// content of the active page. Kept in the document's one-entry cache until the
// page's annotation or item revision or the sheet size changes; without a
// layout document just the sheet.
CGRect layoutContentBoundsWin();

// The top-left corner of layoutContentBoundsWin.
CGPoint layoutContentOriginWin();

// Moves every position by (−dx, −dy), from page coordinates into tile
// coordinates; the rest of each vertex is kept. A zero offset leaves the list
// alone.
void shiftGeomWin(float dx, float dy, std::vector<GeomVertexGPU>& vertices);
void shiftGeomWin(float dx, float dy, std::vector<GlyphVertexGPU>& vertices);
void shiftGeomWin(float dx, float dy, std::vector<AnnotGlyphVertex>& vertices);

// The three lists of a band of page objects moved alike: glyphs, text boxes
// and shapes.
void shiftTileGeomWin(float dx, float dy, std::vector<AnnotGlyphVertex>& glyphs, std::vector<GeomVertexGPU>& boxes,
                      std::vector<GeomVertexGPU>& shapes);
