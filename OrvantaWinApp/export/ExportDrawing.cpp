/*
 * Gathers what a vector page needs from the document's state: samples, payloads and labels, and
 * offscreen pixels for the parts that are not drawn as vectors. A page starts in
 * renderLayoutPageForExportWin, which gives VectorPageRenderer one callback for plot items and one
 * for objects; those resolve the sample, build labels and curves, and hand over rasters on
 * request. Plot rasters are drawn from the buffers held in gItemPlotCache, so a refresh has to
 * come before them, or the page shows an earlier state or no data layer. Positions stay in design
 * pixels until a scale turns them into raster pixels.
 */
#include "OrvantaWinApp/export/ExportDrawing.h"

#include <algorithm>
#include <cmath>

#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/plot/GateColorModeCore.h"
#include "VeziDova/export/VectorHistogramSeries.h"
#include "VeziDova/export/VectorPageRenderer.h"
#include "VeziDova/export/VectorPlotRenderer.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/codecs/InkBoundsCrop.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/plot/BatchTemplateLayout.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "base/Checked.h"
#include "base/Dispatch.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Ink of a plot raster: alpha above this.
constexpr int kInkAlphaThreshold = 8;

// Any shell mode other than colored comes out as black.
GateColorModeCore documentGateColorMode() {
    return gGateColorMode == GateColorModeWin::colored ? GateColorModeCore::colored : GateColorModeCore::black;
}

// The document's analysis workspace, or an empty one.
const FlowWorkspace& exportWorkspace() {
    // Static because a reference is returned and the fallback has to outlive the call. The
    // reference to the document's own workspace holds only while gFlowWs keeps its value, so
    // callers use it at once and do not store it.
    static const FlowWorkspace empty;
    const std::optional<FlowWorkspace>& flow = *gFlowWs;
    return flow ? *flow : empty;
}

// Rounds half away from zero, saturating.
int64_t roundedPixels(double v) { return base::clampToInt64(std::round(v)); }

// A side in pixels: at least 1.
int64_t pixelSide(double designSize, double scale) { return std::max<int64_t>(1, roundedPixels(designSize * scale)); }

// Reads the id without checking it, so the caller must have made sure that the item has one.
bool isStale(const PlotItem& item) {
    const std::string& id = *item.id;
    if (!gItemPlotCache->contains(id)) return true;
    const auto built = gPlotBuiltGeneration->find(id);
    // A render with no recorded generation counts as stale, and so does one whose number differs:
    // built at 4 with the content now at 5, it is rendered again.
    return built == gPlotBuiltGeneration->end() || built->second != gPlotContentGeneration.get();
}

// Copies a rectangle out of a tightly packed RGBA raster. The rectangle must lie wholly inside the
// source, since nothing is checked here; the callers clamp it or take it from the ink search. The
// origin goes back to design pixels: x0 = 120 at scale 4 gives originX = 30.
PlotTileRasterWin croppedRaster(const std::vector<uint8_t>& rgba, int64_t width, int64_t x0, int64_t y0, int64_t w,
                                int64_t h, double scale) {
    PlotTileRasterWin raster;
    raster.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int64_t row = 0; row < h; ++row) {
        // Byte offset of the row's first pixel: in a raster 100 wide, x0 = 10 on source row 2
        // starts at (2 * 100 + 10) * 4 = 840.
        const auto from = rgba.begin() + static_cast<std::ptrdiff_t>(((y0 + row) * width + x0) * 4);
        std::copy_n(from, w * 4, raster.rgba.begin() + static_cast<std::ptrdiff_t>(row * w * 4));
    }
    raster.width = w;
    raster.height = h;
    raster.originX = static_cast<double>(x0) / scale;
    raster.originY = static_cast<double>(y0) / scale;
    return raster;
}

// Finds the items whose render is out of date, requests them all and then waits once for the whole
// group, so the renders can overlap. With nothing stale it returns before touching the global
// state.
void refreshStalePlotsWaiting(const Layout& layout, bool withSampleOnly) {
    std::vector<PlotItem> stale;
    for (const PlotItem& item : layout.itemsList())
        if (item.id && (!withSampleOnly || item._fname) && isStale(item)) stale.push_back(item);
    if (stale.empty()) return;

    const bool wasWaiting = gHeadlessMode;
    const std::shared_ptr<base::DispatchGroup> previousGroup = gHeadlessRenderGroup;
    const std::shared_ptr<base::DispatchGroup> group = base::DispatchGroup::make();
    // renderLayoutTileWinAsync is given only the item, so the flag and the group reach it through
    // these globals. Both have to be set before the first request and stay set until the wait is
    // over, or the wait would have nothing to wait for.
    gHeadlessMode = true;
    gHeadlessRenderGroup = group;
    for (const PlotItem& item : stale) renderLayoutTileWinAsync(item);
    waitForGroupOnUIThreadWin(group);
    // Puts back the earlier values rather than false and null, so that a refresh made inside a
    // headless run leaves that run's own flag and group in place.
    gHeadlessMode = wasWaiting;
    gHeadlessRenderGroup = previousGroup;
}

}  // namespace

void refreshLayoutPlotsForExportWin(const Layout& layout) { refreshStalePlotsWaiting(layout, false); }

void refreshRenderablePlotsWin(const Layout& layout) { refreshStalePlotsWaiting(layout, true); }

// Copies everything the drawing needs out of the store and the workspace, so the result does not
// depend on either afterwards. Channels and event total are both required; the analysis entry is
// not.
std::optional<ExportSampleWin> exportSeriesResolverWin(const std::string& fileId) {
    NativeFcsStore& store = *NativeFcsStore::shared();
    std::optional<std::vector<FCSChannel>> channels = store.channels(fileId);
    if (!channels) return std::nullopt;
    const std::optional<int64_t> total = store.totalEvents(fileId);
    if (!total) return std::nullopt;
    ExportSampleWin sample;
    sample.channels = std::move(*channels);
    sample.total = *total;
    sample.dataVersion = payloadDataVersionWin(fileId);
    const std::optional<FlowWorkspace>& flow = *gFlowWs;
    // Without a workspace, or with a file it does not list, fileWs stays empty and the sample
    // still counts as loaded: the plot is drawn, only without that file's analysis.
    if (flow) {
        const auto known = flow->files.find(fileId);
        if (known != flow->files.end()) sample.fileWs = known->second;
    }
    return sample;
}

// These labels carry no halo rings; drawPlotItemForExportWin builds its own list and adds them
// there.
std::optional<std::vector<PlotLabels::Label>> exportPlotLabelsWin(const PlotItem& item) {
    if (!item._fname) return std::nullopt;
    const std::optional<ExportSampleWin> sample = exportSeriesResolverWin(*item._fname);
    if (!sample) return std::nullopt;
    std::vector<PlotLabels::Label> labels =
        PlotLabels::labelsForPlot(item, exportWorkspace(), sample->fileWs, sample->channels, *item._fname,
                                  sample->dataVersion, sample->total);
    GateColorModeCore::applyToGateLabels(labels, documentGateColorMode());
    return labels;
}

std::optional<JSONObject> plotPayloadForExportWin(const PlotItem& item) {
    if (!item._fname) return std::nullopt;
    const std::optional<ExportSampleWin> sample = exportSeriesResolverWin(*item._fname);
    if (!sample) return std::nullopt;
    const FlowWorkspace& workspace = exportWorkspace();
    JSONObject payload = PlotPayloadBuilder::payload(item, workspace, sample->fileWs, sample->channels, *item._fname,
                                                     sample->dataVersion, sample->total);
    // Needs the gates already in the payload and the sample's own gates beside them, so it follows
    // the payload call.
    PlotPayloadBuilder::applyDefaultGateLineWidth(payload, item, sample->fileWs.gates);
    JSONValue::Array series = seriesPayloadWin(item, workspace, *gFileDataVer);
    // The key is left out altogether when there are no overlays, so a reader must not expect an
    // empty array.
    if (!series.empty()) payload.set("series", JSONValue(std::move(series)));
    // Runs last, on gates that already have their line widths.
    GateColorModeCore::applyToGates(payload, documentGateColorMode());
    return payload;
}

// The labels decide whether there is a result at all, as they are missing exactly when the item
// has no file or its sample is not loaded. The payload is resolved separately and passed as a
// pointer into the local optional, valid for this call only.
std::optional<SelectionInkBounds::Bounds> plotInkBoundsWin(const PlotItem& item) {
    const std::optional<std::vector<PlotLabels::Label>> labels = exportPlotLabelsWin(item);
    if (!labels) return std::nullopt;
    const std::optional<JSONObject> payload = plotPayloadForExportWin(item);
    return SelectionInkBounds::plotItemInk(item, payload ? &*payload : nullptr, *labels);
}

// Leaves out layers by dropping their buffers, draws the rest once at full item size, then cuts
// the wanted rectangle from the pixels. It never starts a render of the plot data itself: without
// a cached entry the result is empty.
PlotTileRasterWin renderPlotTileImageWin(const PlotItem& item, double scale, const PlotTileLayersWin& layers) {
    if (!item.id || !gBackend || !(scale > 0) || !std::isfinite(scale)) return {};
    const auto cached = gItemPlotCache->find(*item.id);
    if (cached == gItemPlotCache->end()) return {};
    // A copy, so the resets below take buffers away from this drawing only and the cached entry
    // keeps its own. Each buffer goes together with its vertex count, so the two never disagree.
    PlotGPUData data = cached->second.data;
    if (layers.noFrameLines) {
        data.frameGeomBuffer.reset();
        data.frameGeomVertexCount = 0;
    }
    if (layers.noFrameText) {
        data.frameGlyphBuffer.reset();
        data.frameGlyphVertexCount = 0;
    }
    if (layers.noGates) {
        data.gateGeomBuffer.reset();
        data.gateGeomVertexCount = 0;
    }
    if (layers.noPolygons) {
        data.polyGeomBuffer.reset();
        data.polyGeomVertexCount = 0;
    }

    // A missing width or height counts as 0 and still gives a raster one pixel wide or high
    // through pixelSide.
    const double itemW = item.w.value_or(0);
    const double itemH = item.h.value_or(0);
    const int64_t width = pixelSide(itemW, scale);
    const int64_t height = pixelSide(itemH, scale);
    const WinGlyphAtlas* atlas = layers.noFrameText ? nullptr : gUIGlyphAtlas.get();
    // The background is fully transparent: the ink search tells drawn pixels by their alpha, and a
    // vector page can show through where the plot has drawn nothing.
    const std::optional<std::vector<uint8_t>> rgba =
        gBackend->renderTileImage(data, atlas, width, height, Float4{0, 0, 0, 0});
    if (!rgba) return {};

    if (layers.cropToInk) {
        const InkBoundsCrop::Bounds ink =
            InkBoundsCrop::inkBounds(*rgba, width, height, width * 4, scale, kInkAlphaThreshold);
        if (!ink.found) return {};
        return croppedRaster(*rgba, width, ink.x, ink.y, ink.w, ink.h, scale);
    }
    // The plot area is computed from the same item size as the raster, then rounded to whole
    // pixels. The returned origin is that of the rounded pixel: an area starting at 10.3 at scale
    // 2 begins at pixel 21 and reports 10.5.
    const CGRect area = PlotPayloadBuilder::plotRect(itemW, itemH, item.freeAspect.value_or(false));
    // An area that starts past the raster (a tile smaller than its margins)
    // keeps its last row or column rather than reading outside the pixels.
    const int64_t x0 = std::clamp<int64_t>(roundedPixels(area.origin.x * scale), 0, width - 1);
    const int64_t y0 = std::clamp<int64_t>(roundedPixels(area.origin.y * scale), 0, height - 1);
    // Cut off at the raster's edge: with width 800 and x0 = 240, an area of 1200 pixels becomes
    // 560. As x0 is at most width - 1, at least one column is left.
    const int64_t w = std::max<int64_t>(1, std::min(width - x0, roundedPixels(area.size.width * scale)));
    const int64_t h = std::max<int64_t>(1, std::min(height - y0, roundedPixels(area.size.height * scale)));
    return croppedRaster(*rgba, width, x0, y0, w, h, scale);
}

std::optional<PlotTileRasterWin> plotRasterForVectorExportWin(const PlotItem& item,
                                                              const ExportPageContextWin& context) {
    // Print size wins: the point-cloud resolution is withheld, and the scale follows from the page
    // scale and the item's layoutDpi.
    const std::optional<double> target = context.printSize ? std::nullopt : context.pointCloudDpi;
    const double scale = PlotRasterScale::exportScale(target, context.printSize, context.pageScale, item.layoutDpi);
    PlotTileLayersWin layers;
    // Frame, text and gates are drawn as vectors on the page, so leaving them in the raster would
    // show them twice.
    layers.noFrameLines = true;
    layers.noFrameText = true;
    layers.noGates = true;
    PlotTileRasterWin raster = renderPlotTileImageWin(item, scale, layers);
    if (raster.empty()) return std::nullopt;
    return raster;
}

std::optional<RgbaImageData> rasterizeAnnotationWin(const Annotation& annotation, double originX, double originY,
                                                    double width, double height, double dpi) {
    if (!gBackend) return std::nullopt;
    // Works on a moved copy, so that the corner (originX, originY) of the wanted rectangle falls
    // on the raster's (0, 0) and the caller's object keeps its place.
    Annotation moved = annotation;
    if (!ObjectMutations::translate(moved, -originX, -originY)) return std::nullopt;
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    if (!atlas) return std::nullopt;
    // The glyphs have to be in the atlas before the bands that refer to them are built. It also
    // has to come before the next call, which moves the object away.
    rasterizeAnnotGlyphsWin({moved}, atlas);
    const float designW = static_cast<float>(width);
    const float designH = static_cast<float>(height);
    // 96 dpi is one pixel per design pixel, so 192 dpi doubles both sides.
    const double scale = dpi / 96.0;
    std::vector<AnnotBand> bands =
        buildAnnotBandsWin({}, {std::move(moved)}, atlas, 0, 0, designW, designH, static_cast<float>(scale));
    if (bands.empty()) return std::nullopt;

    RgbaImageData image;
    image.width = pixelSide(width, scale);
    image.height = pixelSide(height, scale);
    const std::vector<PlacedTile> tiles = {
        PlacedTile{bands[0].data, 0, 0, image.width, image.height, bands[0].labels}};
    std::optional<std::vector<uint8_t>> rgba =
        gBackend->renderTilesToRGBA(tiles, gUIGlyphAtlas.get(), image.width, image.height, Float4{0, 0, 0, 0});
    if (!rgba) return std::nullopt;
    image.pixels = std::move(*rgba);
    return image;
}

std::optional<ObjectRasterWin> objectRasterInPlotWin(const Annotation& annotation) {
    const std::optional<AnnotBBoxGeneral::Bounds> bounds = AnnotBBoxGeneral::designBounds(annotation);
    if (!bounds) return std::nullopt;
    const double m = SelectionExportGeometry::inkMargin(annotation);
    const double x = bounds->minX - m;
    const double y = bounds->minY - m;
    // The inner minimum gives a thin object some width before the margin is added: a vertical line
    // with equal minX and maxX and a margin of 3 becomes 1 + 6 = 7 wide.
    const double w = std::max(std::max(bounds->maxX - bounds->minX, 1.0) + 2 * m, 1.0);
    const double h = std::max(std::max(bounds->maxY - bounds->minY, 1.0) + 2 * m, 1.0);
    // Stops infinite or NaN bounds before they are turned into a raster size.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    std::optional<RgbaImageData> image = rasterizeAnnotationWin(annotation, x, y, w, h, kObjectRasterDpiWin);
    if (!image) return std::nullopt;
    return ObjectRasterWin{std::move(*image), CGRect(x, y, w, h)};
}

std::optional<RgbaImageData> decodeAnnotationImageWin(const Annotation& annotation) {
    if (!annotation.dataUrl) return std::nullopt;
    return decodeAnyImageDataURL(annotation.dataUrl->str());
}

// ----- Pages ---------------------------------------------------------------------------------------

void drawPlotItemForExportWin(const PlotItem& item, VectorDrawSink& sink, const ExportPageContextWin& context,
                              const FlowWorkspace& workspace) {
    if (!item._fname) return;
    const std::string& fileId = *item._fname;
    const std::optional<ExportSampleWin> sample = exportSeriesResolverWin(fileId);
    if (!sample) return;

    // The curve builder may ask for samples by id, not just the item's own. An id that is not
    // loaded gives nothing.
    const PDFVectorExport::ResolveFile resolve =
        [](const std::string& id) -> std::optional<PDFVectorExport::ResolvedSample> {
        std::optional<ExportSampleWin> found = exportSeriesResolverWin(id);
        if (!found) return std::nullopt;
        return PDFVectorExport::ResolvedSample{std::move(found->channels), found->total, found->dataVersion,
                                               std::move(found->fileWs)};
    };
    const std::vector<PDFVectorExport::HistSeriesInput> series =
        PDFVectorExport::buildHistogramSeries(item, fileId, sample->fileWs, workspace, resolve);

    const GateColorModeCore mode = documentGateColorMode();
    std::vector<PlotLabels::Label> labels = PlotLabels::labelsForPlot(
        item, workspace, sample->fileWs, sample->channels, fileId, sample->dataVersion, sample->total);
    // Recoloured before the rings are added, so the black mode does not reach the white rings.
    GateColorModeCore::applyToGateLabels(labels, mode);
    // The page's rings go under the labels here too, in white whatever the
    // gate colour mode, so lines stop short of the text as on the page.
    labels = PlotLabels::withHaloRings(labels);

    // Ignores the rectangle it is offered, as the crop and the scale follow from the item and the
    // context. The context is captured by reference, so this callback must not outlive the call.
    const VectorPageRenderer::RasterizePlot rasterizePlot =
        [&context](const PlotItem& plot, double, double, double,
                   double) -> std::optional<VectorPageRenderer::PlotContentRaster> {
        std::optional<PlotTileRasterWin> raster = plotRasterForVectorExportWin(plot, context);
        if (!raster) return std::nullopt;
        return VectorPageRenderer::PlotContentRaster{std::move(raster->rgba), raster->width, raster->height};
    };
    const VectorPageRenderer::RasterizeText rasterizeText =
        [](const Annotation& text) -> std::optional<VectorPageRenderer::TextRaster> {
        std::optional<ObjectRasterWin> raster = objectRasterInPlotWin(text);
        if (!raster) return std::nullopt;
        const CGRect& r = raster->rect;
        // Only the pixel vector is moved out; the rectangle and the sizes are still read from the
        // same raster.
        return VectorPageRenderer::TextRaster{std::move(raster->image.pixels), r.origin.x,         r.origin.y,
                                              r.size.width,                    r.size.height,      raster->image.width,
                                              raster->image.height};
    };
    VectorPageRenderer::renderPlotItem(sink, context.pageHeight, item, context.left, context.top, workspace,
                                       sample->fileWs, sample->channels, labels, mode == GateColorModeCore::black,
                                       series, rasterizePlot, rasterizeText);
}

void drawAnnotationForExportWin(const Annotation& annotation, VectorDrawSink& sink, double pageHeight,
                                TextMetricsProvider& metrics, double originX, double originY) {
    const VectorPageRenderer::ImageDecoder decode =
        [](const Annotation& a) -> std::optional<VectorPageRenderer::DecodedImage> {
        std::optional<RgbaImageData> image = decodeAnnotationImageWin(a);
        if (!image) return std::nullopt;
        return VectorPageRenderer::DecodedImage{std::move(image->pixels), image->width, image->height};
    };
    // What comes back is already in page coordinates.
    for (const Annotation& rest :
         VectorPageRenderer::renderAnnotation(sink, metrics, pageHeight, annotation, originX, originY, decode)) {
        // No origin is subtracted again here, since that would shift the object twice.
        const std::optional<ObjectRasterWin> raster = objectRasterInPlotWin(rest);
        if (!raster) continue;
        const CGRect& r = raster->rect;
        // The sink is given the rectangle's lower edge measured up from the page bottom: on a page
        // 1000 high, a raster at y = 100 and 50 high goes to 1000 - 150 = 850.
        sink.drawRGBAImage(raster->image.pixels, raster->image.width, raster->image.height, r.origin.x,
                           pageHeight - (r.origin.y + r.size.height), r.size.width, r.size.height);
    }
}

void renderLayoutPageForExportWin(VectorDrawSink& sink, double pageHeight, const Layout& layout,
                                  const SelectionExportGeometry::Bounds& bounds, bool printSize, double pageScale,
                                  std::optional<double> pointCloudDpi, const std::function<bool()>& isCancelled) {
    const FlowWorkspace& workspace = exportWorkspace();
    // Held here for the whole page, because the object callback uses it by reference.
    const std::shared_ptr<AnnotFontResolver> metrics = AnnotFontResolver::shared();
    ExportPageContextWin context;
    context.pageHeight = pageHeight;
    // The top-left of the bounds becomes the page origin: plot items get it through the context,
    // objects through the two arguments of their callback, and both must use the same corner to
    // stay aligned.
    context.left = bounds.L;
    context.top = bounds.T;
    context.right = bounds.R;
    context.bottom = bounds.B;
    context.printSize = printSize;
    context.pageScale = pageScale;
    context.pointCloudDpi = pointCloudDpi;
    VectorPageRenderer::renderLayoutPage(
        sink, pageHeight, layout, bounds.L, bounds.T, bounds.R, bounds.B,
        [&](const PlotItem& item) { drawPlotItemForExportWin(item, sink, context, workspace); },
        [&](const Annotation& a) { drawAnnotationForExportWin(a, sink, pageHeight, *metrics, bounds.L, bounds.T); },
        isCancelled);
}
