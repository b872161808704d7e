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

// A page's bands with its images: `bands` as buildAnnotBandsWin cuts them,
// with the tile of every image that lies over something drawn before it (an
// object, a plot item or such an image) as a band of its own at its place in
// the drawing order; `underImages` the tiles of the other images, in drawing
// order, which may as well be drawn right above the paper.
struct PageBandsWin {
    std::vector<AnnotBand> bands;
    std::vector<SheetTile> underImages;
};

// The bands and image tiles of `objects`, images included. `imageTiles`
// holds each image's tile by the object's index (absent: the image is not
// drawn); when it is empty, images are drawn from their geometry like the
// other objects, as buildAnnotBandsWin does. The rest as for
// buildAnnotBandsWin.
PageBandsWin buildPageBandsWin(const std::vector<PlotItem>& items, std::vector<Annotation> objects,
                               const std::vector<std::optional<SheetTile>>& imageTiles,
                               const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, float minX, float minY, float width,
                               float height, float zoom);

// Whether the band is the tile of an image object.
inline bool isImageBandWin(const AnnotBand& band) { return band.data.densityTexture.has_value(); }

// The bands and image tiles rebuildAnnotGeom makes of the active page, built
// for drawing at `zoom` rather than at the view's: what a raster of the page
// at another scale draws, so that its hairlines are a pixel of that raster
// wide. The images are decoded afresh; gAnnotBands and gImageTiles stay as
// they are. Nothing without a layout document or a render backend, or for a
// zoom that is not a positive number.
std::optional<PageBandsWin> pageBandsAtZoomWin(float zoom);
