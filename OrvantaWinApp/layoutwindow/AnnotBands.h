#pragma once
// The objects of the active layout page as the layout window paints them:
// bands of object geometry between plot items, and image tiles. Current
// document, UI thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Layout.h"
#include "VeziDova/model/PlotItem.h"

// gAnnotBands and gImageTiles from the active page. The object being edited
// in place is left out (its edit control shows it). Counts every call in
// gRebuildAnnotGeomCalls; without a layout document or a render backend the
// last results stay.
void rebuildAnnotGeom();

// gImageTiles and gAnnotBands from the objects of `page` (the active one),
// without the object `leaveOut`; the bands are cut around the plot items
// that have a finished render. Nothing without a render backend.
void rebuildAnnotBandsFromPageWin(const Layout& page, const std::optional<std::string>& leaveOut);

// Rasterises every glyph the objects' text needs into the atlas up front, so
// that emitting the text only reads the atlas. Nothing without an atlas.
void rasterizeAnnotGlyphsWin(const std::vector<Annotation>& objects, const std::shared_ptr<WinAnnotGlyphAtlas>& atlas);

// The objects cut into bands by drawing order: each run of objects between
// two plot items becomes bands painted before the plot item it precedes
// (beforeItemIndex), or after all of them. A band paints its shapes before
// its text, so a run takes one band more wherever an object would have to
// cover text of an earlier one; a run is at least one band. `items` are the plot items that
// have a finished render, in layout order. The bands lie over the content
// area (minX, minY, width, height) like every page tile. `zoom` is the
// pixels per design pixel they will be drawn at: ellipses are cut for it and
// strokes thinner than one of its pixels drawn a pixel wide.
std::vector<AnnotBand> buildAnnotBandsWin(const std::vector<PlotItem>& items, std::vector<Annotation> objects,
                                          const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, float minX, float minY,
                                          float width, float height, float zoom);

// The bands rebuildAnnotGeom makes of the active page (images left out, as
// they are tiles of their own), built for drawing at `zoom` rather than at
// the view's: what a raster of the page at another scale draws, so that its
// hairlines are a pixel of that raster wide. gAnnotBands stays as it is.
// Nothing without a layout document or a render backend, or for a zoom that
// is not a positive number.
std::optional<std::vector<AnnotBand>> annotBandsAtZoomWin(float zoom);
