#pragma once
// Raster output of the page layout: any rectangle of the current layout
// drawn offscreen from the tiles the document already holds (paper, images,
// plots and objects) at a chosen resolution, the export region of the
// selection, and the PNG files of the whole layout and of the selection.
// Current document, UI thread; plot tiles not built yet are missing from the
// picture, nothing is waited for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Win32.h"
#include "renderer/TileSubmission.h"

class LayoutDoc;

// Resolution of the layout PNG export (process-wide export setting).
inline double exportPngDpi = 144;

// RGBA pixels, rows top to bottom, no padding.
struct LayoutRasterWin {
    std::vector<uint8_t> pixels;
    int64_t pixelWidth = 0;
    int64_t pixelHeight = 0;
};

// A region of the page in design pixels.
struct ExportRegionWin {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool operator==(const ExportRegionWin&) const = default;
};

struct SheetTile;

// Where an image tile of the layout goes in a raster.
using ImagePlacementWin = std::function<PlacedTile(const SheetTile&)>;

// Appends the active layout's plot tiles and object bands in stacking order,
// each sheet rectangle (x, y, w, h) placed at (round((x − originX) × scale),
// round((y − originY) × scale)) with size (max(round(w × scale), 1),
// max(round(h × scale), 1)), every clip entry the clip given. With
// `placeImage`, the image tiles that lie over nothing go first, placed by it
// and unclipped; the others are among the bands.
void renderLayoutToRGBAWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& clips,
                           const std::optional<TileScissor>& clip, float originX, float originY, float scale,
                           const ImagePlacementWin& placeImage = {});

// The region of the current layout rendered at dpi (scale dpi ÷ 96 as a
// float) over a clear colour: the paper tile first when asked, the image
// tiles, then plots and objects. Nothing without a render backend, for a
// side that is not positive, when there is no tile or the render fails.
std::optional<LayoutRasterWin> layoutExportRGBA(float originX, float originY, float width, float height, double dpi,
                                                bool includePaper, float clearR, float clearG, float clearB,
                                                float clearA);

// The export region of the selection: a lone image without a visible
// stroke by its own box, anything else by its export bounds (ink included)
// with the size rounded up to whole design pixels. Nothing when nothing is
// selected or the selection has no bounds.
std::optional<ExportRegionWin> selectionExportRegion(const LayoutDoc& doc);

// The selection's region as a PNG at dpi (recorded in the file), on a
// transparent background. Nothing without a layout document, a selection,
// a render backend, or when rendering or encoding fails.
std::optional<std::vector<uint8_t>> selectionPNGWin(double dpi);

// The whole sheet at exportPngDpi over white, saved where the user says
// (proposing "layout.png"). Nothing is asked when there is nothing to save.
void exportLayoutPNGWin(HWND owner);

// The selection at dpi on a transparent background, saved where the user
// says (proposing "selection.png").
void exportSelectionPNGWin(HWND owner, double dpi);

// The selection at 300 dpi on a transparent background put on the system
// clipboard under the registered format "PNG". Nothing without a picture of
// the selection or when the clipboard cannot be opened.
void copySelectionAsPNGWin(HWND owner);
