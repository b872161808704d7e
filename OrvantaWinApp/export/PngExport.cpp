/*
 * Renders the layout page or the region of the selection to RGBA pixels and delivers them as a PNG
 * file or on the clipboard. Every route goes through one raster function, which gathers paper,
 * images and the remaining layout tiles into a list with a matching list of clips and has the GPU
 * backend draw them together. Tiles, paper, sheet size and backend are shared shell state, read as
 * they stand at the time of the call. The file commands render and encode before the save dialog
 * opens.
 */
#include "OrvantaWinApp/export/PngExport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "base/Checked.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "renderer/D3D11RenderBackend.h"

namespace {

// Rounds half away from zero, saturating.
int64_t roundedPixels(float v) { return base::clampToInt64(std::round(static_cast<double>(v))); }

// A sheet rectangle placed on the output; the arithmetic is in single
// precision.
PlacedTile placeExportTile(const PlotGPUData& data, const SheetRect& sheet, const std::optional<WinTileLabels>& labels,
                           float originX, float originY, float scale) {
    // Moves the rectangle to the output's origin, scales it and rounds it, keeping at least one
    // pixel per side. At scale 3.125 a line at x 10.3 and 0.2 wide goes to pixel 32 with width 1,
    // where 0.625 is first raised to 1.
    return PlacedTile{data,
                      roundedPixels((sheet.x - originX) * scale),
                      roundedPixels((sheet.y - originY) * scale),
                      roundedPixels(std::max(sheet.w * scale, 1.0f)),
                      roundedPixels(std::max(sheet.h * scale, 1.0f)),
                      labels};
}

// The bytes at path in one write; a failure is told to the user.
void writePNGFile(HWND owner, const std::string& path, const std::vector<uint8_t>& png) {
    // Views the PNG bytes without copying them, so png must stay alive until the write returns.
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (base::writeFileAtomically(std::filesystem::path(path), bytes)) return;
    const std::u16string text = base::utf8ToUtf16(AppLocalization::lookup("ファイルを書き込めませんでした。"));
    MessageBoxW(owner, text.c_str(), u"Orvanta", MB_OK | MB_ICONERROR);
}


}  // namespace

// Draws nothing itself: it appends to tiles and clips, which must stay the same length because
// entry i of one belongs to entry i of the other.
void renderLayoutToRGBAWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& clips,
                           const std::optional<TileScissor>& clip, float originX, float originY, float scale,
                           const ImagePlacementWin& placeImage) {
    const auto place = [&](const PlotGPUData& data, const SheetRect& sheet,
                           const std::optional<WinTileLabels>& labels) {
        return placeExportTile(data, sheet, labels, originX, originY, scale);
    };
    // The view's bands hold its hairlines to a pixel of the view; at another
    // scale they would come out that many pixels of the raster wide.
    const std::optional<PageBandsWin> built =
        scale == gLayoutFit.get() ? std::nullopt : pageBandsAtZoomWin(scale);
    // Without a placement callback the images are left out. Otherwise they enter the list before
    // the bands, each with an empty clip.
    if (placeImage) {
        for (const SheetTile& image : built ? built->underImages : gImageTiles.get()) {
            tiles.push_back(placeImage(image));
            clips.emplace_back();
        }
    }
    if (built)
        appendLayoutTilesAndBandsWin(tiles, clips, clip, place, built->bands);
    else
        appendLayoutTilesAndBandsWin(tiles, clips, clip, place);
}

std::optional<LayoutRasterWin> layoutExportRGBA(float originX, float originY, float width, float height, double dpi,
                                                bool includePaper, float clearR, float clearG, float clearB,
                                                float clearA) {
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!gBackend || !(width > 0) || !(height > 0)) return std::nullopt;
    const float e = static_cast<float>(dpi / 96.0);
    LayoutRasterWin raster;
    // A sheet 794 wide at 300 dpi has e = 3.125 and 2481.25 pixels, rounded to 2481. A tiny region
    // still gets one pixel.
    raster.pixelWidth = std::max<int64_t>(1, roundedPixels(width * e));
    raster.pixelHeight = std::max<int64_t>(1, roundedPixels(height * e));

    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> clips;
    const std::optional<SheetTile>& paper = *gPaperTile;
    // The paper is the first entry of the list, ahead of the images and everything else on the
    // page.
    if (includePaper && paper) {
        tiles.push_back(placeExportTile(paper->data, paper->sheet, paper->labels, originX, originY, e));
        clips.emplace_back();
    }
    renderLayoutToRGBAWin(tiles, clips, std::nullopt, originX, originY, e, [&](const SheetTile& image) {
        return placeExportTile(image.data, image.sheet, image.labels, originX, originY, e);
    });
    // With no paper asked for and nothing on the page there is no picture at all, rather than a
    // blank one.
    if (tiles.empty()) return std::nullopt;

    std::optional<std::vector<uint8_t>> pixels =
        gBackend->renderTilesToRGBA(tiles, gUIGlyphAtlas.get(), raster.pixelWidth, raster.pixelHeight,
                                    Float4{clearR, clearG, clearB, clearA}, clips);
    if (!pixels) return std::nullopt;
    raster.pixels = std::move(*pixels);
    return raster;
}

std::optional<ExportRegionWin> selectionExportRegion(const LayoutDoc& doc) {
    const std::optional<SelectionExportGeometry::Selection> selection = SelectionExportGeometry::selectedObjects(doc);
    if (!selection) return std::nullopt;
    // When singleImageRect gives a frame, that frame is the region and the general bounds below
    // are not consulted.
    if (const std::optional<CGRect> frame = SelectionExportGeometry::singleImageRect(selection->items, selection->annots))
        return ExportRegionWin{static_cast<float>(frame->origin.x), static_cast<float>(frame->origin.y),
                               static_cast<float>(frame->size.width), static_cast<float>(frame->size.height)};
    const std::optional<SelectionExportGeometry::Bounds> bounds =
        SelectionExportGeometry::exportBounds(selection->items, selection->annots);
    if (!bounds) return std::nullopt;
    return ExportRegionWin{static_cast<float>(bounds->L), static_cast<float>(bounds->T),
                           static_cast<float>(bounds->pixelWidth()), static_cast<float>(bounds->pixelHeight())};
}

namespace {

// The selection's export region rendered transparent at the resolution.
std::optional<LayoutRasterWin> selectionRasterWin(double dpi) {
    // Needs both a document and a backend; the result is also empty when the region has no area.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend) return std::nullopt;
    const std::optional<ExportRegionWin> region = selectionExportRegion(*doc);
    if (!region || !(region->w > 0) || !(region->h > 0)) return std::nullopt;
    // Only the rectangle is handed on, not the list of selected objects. No paper and a clear
    // colour with alpha 0 leave the background transparent.
    return layoutExportRGBA(region->x, region->y, region->w, region->h, dpi, false, 0, 0, 0, 0);
}

}  // namespace

std::optional<std::vector<uint8_t>> selectionPNGWin(double dpi) {
    const std::optional<LayoutRasterWin> raster = selectionRasterWin(dpi);
    if (!raster) return std::nullopt;
    // The same dpi has to go to the raster and to the encoder, so that the pixel count and the
    // resolution given for the file agree.
    return PNGEncoder::encodeRGBA(raster->pixels, raster->pixelWidth, raster->pixelHeight, dpi);
}

void exportLayoutPNGWin(HWND owner) {
    const float sheetW = gSheetW;
    const float sheetH = gSheetH;
    // Without a sheet size or a backend the command ends silently, before any dialog.
    if (!(sheetW > 0) || !(sheetH > 0) || !gBackend) return;
    const double dpi = exportPngDpi;
    // The whole sheet from its corner, with the paper, over opaque white.
    const std::optional<LayoutRasterWin> raster = layoutExportRGBA(0, 0, sheetW, sheetH, dpi, true, 1, 1, 1, 1);
    if (!raster) {
        // An empty page still gives its blank sheet: no picture is a failure.
        showExportWarningWin(owner, AppLocalization::lookup("書き出しに失敗しました"), "PNG");
        return;
    }
    const std::optional<std::vector<uint8_t>> png =
        PNGEncoder::encodeRGBA(raster->pixels, raster->pixelWidth, raster->pixelHeight, dpi);
    if (!png) return;
    // The dialog comes last, so cancelling it leaves nothing to undo.
    const std::optional<std::string> path = choosePNGSavePathWin(owner, "layout.png");
    if (!path) return;
    writePNGFile(owner, *path, *png);
}

void exportSelectionPNGWin(HWND owner, double dpi) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Tested apart from the rendering so that an empty selection gets its own message. A region
    // that exists but has zero width passes here and is reported as a failed export below.
    if (!doc || !selectionExportRegion(*doc)) {
        showExportWarningWin(owner, AppLocalization::lookup("選択範囲には書き出す内容がありません。"), "PNG");
        return;
    }
    const std::optional<std::vector<uint8_t>> png = selectionPNGWin(dpi);
    if (!png) {
        showExportWarningWin(owner, AppLocalization::lookup("書き出しに失敗しました"), "PNG");
        return;
    }
    const std::optional<std::string> path = choosePNGSavePathWin(owner, "selection.png");
    if (!path) return;
    writePNGFile(owner, *path, *png);
}

void copySelectionAsPNGWin(HWND owner) {
    // Fixed at 300 dpi, the value the encoder is given below as well.
    const std::optional<LayoutRasterWin> raster = selectionRasterWin(300);
    if (!raster) return;
    const std::optional<std::vector<uint8_t>> png =
        PNGEncoder::encodeRGBA(raster->pixels, raster->pixelWidth, raster->pixelHeight, 300);
    if (!png) return;
    // Opened only once the picture is ready, so a failed render or encode leaves the previous
    // clipboard content in place. Opening fails while another window holds the clipboard, and
    // nothing is copied then.
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    // The picture is offered twice, as PNG bytes and as a bitmap, for programs that read only one
    // of the two.
    putClipboardBytesWin(u"PNG", *png);
    setClipboardDIBWin(raster->pixels, raster->pixelWidth, raster->pixelHeight);
    // Has to be reached after every successful open, or other programs could not use the
    // clipboard; keep early returns out of the lines above.
    CloseClipboard();
}
