/*
 * Builds PowerPoint slides from layouts and streams them into one package, a slide at a time. The
 * package writer makes each wanted layout active, refreshes its plots and builds a slide, whose
 * context collects the pictures that the plot and object writers register while the layout body is
 * walked. Each finished slide goes to the stream writer at once with its media, and only picture
 * files stay in memory so that later slides can name them again. The order matters: slide building
 * reads the active layout from shared state, so switching and refreshing come first.
 */
#include "OrvantaWinApp/export/LayoutExportPptx.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "base/AppLocalization.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/export/PPTXExport.h"
#include "VeziDova/export/PptxPackage.h"
#include "VeziDova/export/PptxPlotHist.h"
#include "VeziDova/export/VectorHistogramSeries.h"
#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace {

// Plot pictures are at least this fine; an item may ask for more.
constexpr double kPlotRasterDpi = 300;

// No resolution is passed to the encoder: the size on the slide follows from the design-pixel
// rectangle that goes with the picture, not from the PNG.
std::optional<std::vector<uint8_t>> encodePng(const std::vector<uint8_t>& rgba, int64_t width, int64_t height) {
    return PNGEncoder::encodeRGBA(rgba, width, height);
}

// A file id the workspace does not know gives a default FileWs, so a plot of such a file is still
// written.
FileWs fileWsOf(const FlowWorkspace& workspace, const std::string& fileId) {
    const auto known = workspace.files.find(fileId);
    return known != workspace.files.end() ? known->second : FileWs{};
}

// Turns the shell's answer into the core's type for buildHistogramSeries. The channels and file
// settings are moved out of the local result, not copied a second time.
std::optional<PDFVectorExport::ResolvedSample> resolveSeriesSample(const std::string& fileId) {
    std::optional<ExportSampleWin> found = exportSeriesResolverWin(fileId);
    if (!found) return std::nullopt;
    return PDFVectorExport::ResolvedSample{std::move(found->channels), found->total, found->dataVersion,
                                           std::move(found->fileWs)};
}

constexpr ExportFileKindWin kPptxExport{"PPTX", "PowerPoint Presentation", "pptx"};

}  // namespace

// Reads the active layout, not an index, so a caller has to switch to the wanted layout before the
// call. packageMedia is only borrowed and must outlive the call.
std::optional<LayoutSlideWin> buildLayoutSlideWin(const std::string& mediaPrefix, const PptxMediaWin* packageMedia) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const Layout layout = doc->currentLayout();
    if (layout.itemsList().empty() && layout.annotsList().empty()) return std::nullopt;

    const CGRect page = SelectionExportGeometry::pageSizeAtPrintScale(layout.paper, layout.printScale);
    // Whole pixels, at least 1, so the division below never meets zero. A page 1587.4 wide becomes
    // 1588, and with a sheet 794 wide pxScale is 794 / 1588 = 0.5.
    const double widthPx = std::max(1.0, std::ceil(page.size.width));
    const double heightPx = std::max(1.0, std::ceil(page.size.height));
    const double pxScale = LayoutSheetGeom::sheetSize(layout.paper).width / widthPx;

    PptxSlideContextWin slide;
    slide.builder = PptxSlideBuilder::create(widthPx, heightPx, pxScale);
    slide.originX = page.origin.x;
    slide.originY = page.origin.y;
    // Without a workspace the slide keeps its empty one, and each file lookup then falls back to
    // default settings.
    const std::optional<FlowWorkspace>& flow = *gFlowWs;
    if (flow) slide.workspace = *flow;
    slide.mediaPrefix = mediaPrefix;
    slide.packageMedia = packageMedia;

    // Both callbacks write into the same slide context, so the media counter runs on across plots
    // and objects alike.
    PptxPlotItem::addLayoutBody(
        layout, *slide.builder, [&](const PlotItem& item) { pptxPlotItemWin(slide, item); },
        [&](const Annotation& annotation) { pptxAnnotationWin(slide, annotation); }, [] { return false; });
    // The media may be moved out only now, once the body writer has returned and no callback can
    // register another picture.
    return LayoutSlideWin{slide.builder, std::move(slide.media), std::move(slide.pictureFiles)};
}

// Gathers what the callbacks need in a context on the stack. They hold it by reference, so they
// are valid only while this call runs.
void pptxPlotItemWin(PptxSlideContextWin& slide, const PlotItem& item) {
    if (!item._fname) return;
    PptxPlotContextWin plot;
    plot.histogram = item.graphType && *item.graphType == "hist";
    plot.fileId = *item._fname;
    plot.item = item;
    plot.workspace = &slide.workspace;
    plot.fileWs = fileWsOf(slide.workspace, plot.fileId);
    plot.builder = slide.builder;
    // A missing coordinate counts as 0. With the page origin at -30, an item at x 120 lands at dx
    // 150.
    plot.dx = item.x.value_or(0) - slide.originX;
    plot.dy = item.y.value_or(0) - slide.originY;
    plot.rasterDpi = pptxPlotRasterDpiWin(item.layoutDpi);

    // An item without labels is still written, with an empty list.
    const std::vector<PlotLabels::Label> labels = exportPlotLabelsWin(item).value_or(std::vector<PlotLabels::Label>{});
    PptxPlotItem::addPlot(
        *slide.builder, plot.dx, plot.dy, exportAxisTicksAsText, exportGatesAsShapes,
        [&item] { return plotPayloadForExportWin(item); }, labels,
        [&plot](bool axesAsText, bool gatesAsShapes) { return plotRasterForPptxWin(plot, axesAsText, gatesAsShapes); },
        [&slide](const std::vector<uint8_t>& png) { return registerSlideMediaWin(slide, png, "png"); },
        [&plot] { pptxHistogramOverlayWin(plot); });
}

// The hooks refer to the slide and the annotation by reference and must not be kept beyond this
// call.
void pptxAnnotationWin(PptxSlideContextWin& slide, const Annotation& annotation) {
    PPTXExport::ObjectHooks hooks;
    hooks.objectRaster = [](const Annotation& object) { return annotationPngForPptxWin(object); };
    // Unlike the object raster above, which finds its own rectangle, this one draws the object
    // into the rectangle the writer asks for.
    hooks.boxRaster = [&annotation](double x, double y, double w, double h) {
        return annotationPngInRectWin(annotation, x, y, w, h);
    };
    hooks.pngMedia = [&slide](const std::vector<uint8_t>& png) { return registerSlideMediaWin(slide, png, "png"); };
    hooks.svgMedia = [&slide](const std::vector<uint8_t>& svg) { return registerSlideMediaWin(slide, svg, "svg"); };
    // Only this hook looks for an equal file already held; the PNG and SVG hooks above store a new
    // file on each call.
    hooks.imageMedia = [&slide](const std::vector<uint8_t>& bytes, std::string_view format) {
        return registerSlideMediaWithExtWin(slide, bytes, format);
    };
    PPTXExport::appendObject(*slide.builder, annotation, slide.originX, slide.originY, hooks);
}

double pptxPlotRasterDpiWin(std::optional<double> layoutDpi) {
    // An item asking for 600 gets 600; one asking for 150, a NaN or an infinite value gets 300.
    if (layoutDpi && std::isfinite(*layoutDpi) && *layoutDpi >= 96 && *layoutDpi > kPlotRasterDpi) return *layoutDpi;
    return kPlotRasterDpi;
}

std::optional<PptxPlotItem::Raster> plotRasterForPptxWin(const PptxPlotContextWin& plot, bool axesAsText,
                                                        bool gatesAsShapes) {
    // Raster pixels per design pixel: 300 dpi gives 3.125.
    const double scale = plot.rasterDpi / 96.0;
    PlotTileLayersWin layers;
    // What the slide gets as native text or shapes is left out of the picture, or it would show
    // twice.
    layers.noFrameText = axesAsText;
    layers.noGates = gatesAsShapes;
    layers.noPolygons = plot.histogram;
    // Cropping moves the picture's corner away from the item's, which is why the raster's own
    // origin is returned with it.
    layers.cropToInk = true;
    const PlotTileRasterWin raster = renderPlotTileImageWin(plot.item, scale, layers);
    if (raster.empty()) return std::nullopt;
    std::optional<std::vector<uint8_t>> png = encodePng(raster.rgba, raster.width, raster.height);
    if (!png) return std::nullopt;
    // Dividing by the scale brings the pixel size back to design pixels: 625 pixels at 3.125 cover
    // 200.
    return PptxPlotItem::Raster{std::move(*png), raster.originX, raster.originY,
                                static_cast<double>(raster.width) / scale, static_cast<double>(raster.height) / scale};
}

// addPlot gets this callback for every plot item, so the test for a histogram has to be made here.
void pptxHistogramOverlayWin(const PptxPlotContextWin& plot) {
    const PlotItem& item = plot.item;
    if (!plot.histogram || !item.xChan || !plot.workspace || !plot.builder) return;
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(plot.fileId);
    if (!channels) return;
    const FlowWorkspace& ws = *plot.workspace;
    // Nothing for an index outside the channel list.
    const std::optional<PlotTransform> transform = PlotPayloadBuilder::transformForChannel(
        *item.xChan, *channels, ws.axisTrans, ws.biexParams, ws.logParams, ws.linParams);
    if (!transform) return;
    // The series may come from samples other than the item's own; resolveSeriesSample looks those
    // up by file id.
    const std::vector<PDFVectorExport::HistSeriesInput> series =
        PDFVectorExport::buildHistogramSeries(item, plot.fileId, plot.fileWs, ws, resolveSeriesSample);
    // The plot area is worked out from the item's size alone, without its place on the slide; dx
    // and dy are handed on separately for that. A missing width or height counts as 0.
    const CGRect area = PlotPayloadBuilder::plotRect(item.w.value_or(0), item.h.value_or(0),
                                                     item.freeAspect.value_or(false));
    PptxPlotHist::addSeries(*plot.builder, series, *transform, area.origin.x, area.origin.y, area.size.width,
                            area.size.height, item.histHeightScale.value_or(0.85), item.histNorm.value_or("group-peak"),
                            plot.dx, plot.dy, PlotPayloadBuilder::histSmoothRadius(item));
}

std::optional<PPTXExport::ObjectRaster> annotationPngForPptxWin(const Annotation& annotation) {
    const std::optional<ObjectRasterWin> raster = objectRasterInPlotWin(annotation);
    if (!raster) return std::nullopt;
    const RgbaImageData& image = raster->image;
    std::optional<std::vector<uint8_t>> png = encodePng(image.pixels, image.width, image.height);
    if (!png) return std::nullopt;
    const CGRect& r = raster->rect;
    // The rectangle is the one the raster was made over, so picture and position belong together
    // and must be returned as a pair.
    return PPTXExport::ObjectRaster{std::move(*png), r.origin.x, r.origin.y, r.size.width, r.size.height};
}

std::optional<std::vector<uint8_t>> annotationPngInRectWin(const Annotation& annotation, double x, double y,
                                                           double w, double h) {
    // Nothing is drawn larger than asked: the caller already knows the rectangle, so only the
    // bytes go back.
    const std::optional<RgbaImageData> image = rasterizeAnnotationWin(annotation, x, y, w, h, kObjectRasterDpiWin);
    if (!image) return std::nullopt;
    return encodePng(image->pixels, image->width, image->height);
}

std::string slideMediaNameWin(PptxSlideContextWin& slide, std::string_view ext) {
    // One counter serves all extensions: a PNG followed by an SVG on slide "s0" gives
    // s0_image1.png and s0_image2.svg.
    ++slide.mediaCounter;
    return slide.mediaPrefix + "_image" + std::to_string(slide.mediaCounter) + "." + std::string(ext);
}

std::string registerSlideMediaWin(PptxSlideContextWin& slide, const std::vector<uint8_t>& bytes,
                                 std::string_view ext) {
    std::string name = slideMediaNameWin(slide, ext);
    // No comparison with earlier bytes is made here, so registering the same picture twice stores
    // two files.
    slide.media[name] = bytes;
    return name;
}

std::string registerSlideMediaWithExtWin(PptxSlideContextWin& slide, const std::vector<uint8_t>& bytes,
                                         std::string_view ext) {
    const std::string suffix = "." + std::string(ext);
    auto sameFile = [&](const PptxMediaWin& media) -> std::optional<std::string> {
        // Sizes are compared first, so the full byte comparison runs only for files of equal
        // length. Equal bytes under another extension do not match, as the name has to end in the
        // wanted one.
        for (const auto& [name, held] : media)
            if (held.size() == bytes.size() && name.ends_with(suffix) && held == bytes) return name;
        return std::nullopt;
    };
    // The slide's own media are searched before the package's. A hit in either adds nothing and
    // leaves the counter alone; a package hit such as s0_image1.jpg is already written, so it must
    // not enter this slide's media again.
    if (std::optional<std::string> name = sameFile(slide.media)) return *name;
    if (slide.packageMedia)
        if (std::optional<std::string> name = sameFile(*slide.packageMedia)) return *name;
    std::string name = registerSlideMediaWin(slide, bytes, ext);
    // The mark tells the package writer to keep these bytes for later slides.
    slide.pictureFiles.insert(name);
    return name;
}

// ----- Package and command ---------------------------------------------------------------------

namespace {

// Builds the slides of the layouts one at a time and hands each to
// takeSlide (the slide, and the package's picture files so far, which it
// may add to); false without a layout document.
template <typename TakeSlide>
bool forEachLayoutSlide(const std::vector<int64_t>& indices, PptxMediaWin& pictures, const TakeSlide& takeSlide) {
    // The local shared_ptr keeps the document alive while layouts are switched.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return false;
    const int64_t remembered = gCurLayout.get();
    size_t slides = 0;
    for (const int64_t index : validLayoutIndicesWin(*doc, indices)) {
        // Skips the switch when the layout is already active, as with the same index twice in a
        // row.
        if (index != gCurLayout.get()) switchActiveLayoutWin(index, false);
        // Must follow the switch and precede the build, because the slide takes its plot pictures
        // from the cached renders.
        refreshLayoutPlotsForExportWin(doc->currentLayout());
        // Prefixes count written slides, so an empty layout leaves no gap.
        std::optional<LayoutSlideWin> slide = buildLayoutSlideWin("s" + std::to_string(slides), &pictures);
        if (!slide) continue;
        ++slides;
        takeSlide(*slide);
    }
    if (gCurLayout.get() != remembered) switchActiveLayoutWin(remembered, false);
    // True even when every layout was empty; callers have to count the slides themselves.
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> buildPPTXPackageWin(const std::vector<int64_t>& indices) {
    std::vector<uint8_t> bytes;
    // Pieces that arrived before a failure are dropped with the local buffer.
    if (!writePPTXPackageWin(indices, [&bytes](std::span<const uint8_t> piece) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }))
        return std::nullopt;
    return bytes;
}

bool writePPTXPackageWin(const std::vector<int64_t>& indices, const ZipWriter::Output& output) {
    try {
        PptxPackage::StreamWriter package(output);
        PptxMediaWin pictures;
        forEachLayoutSlide(indices, pictures, [&](LayoutSlideWin& slide) {
            package.addSlide(slide.builder.get());
            // The names are bound by reference so that the bytes can be moved into pictures, which
            // must happen after addMedium has read them.
            for (auto& [name, bytes] : slide.media) {
                package.addMedium(name, bytes);
                // A picture file may come again on a later slide, which then
                // refers to this one; plot pictures and rasters never do.
                if (slide.pictureFiles.contains(name)) pictures[name] = std::move(bytes);
            }
        });
        // Covers a missing document, no valid index and layouts that are all empty, since the
        // result of the loop above is not looked at.
        if (package.slideCount() == 0) return false;
        package.finish();
        return true;
    } catch (const ZipWriterError&) {
        return false;
    }
}

void exportPPTXWin(HWND owner, bool allLayouts) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // The whole file is made before the dialog opens, into a spool.
    ExportSpoolWin spool;
    const auto toSpool = [&spool](std::span<const uint8_t> bytes) {
        // A failed write does not stop the build; the spool remembers it, and the save step below
        // reports it.
        spool.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    const bool built = writePPTXPackageWin(exportLayoutIndicesWin(*doc, allLayouts), toSpool);
    saveExportSpoolWin(owner, built, spool, kPptxExport);
}
