#include "OrvantaWinApp/export/ClipboardSvg.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/export/SelectionPdf.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/export/SVGExportText.h"
#include "VeziDova/export/SVGPlotExport.h"
#include "VeziDova/export/VectorHistogramSeries.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace {

// The clipboard format other programs look for.
constexpr const char16_t* kSvgFormatName = u"image/svg+xml";

// Plot rasters are placed at their size in design pixels, one per unit.
constexpr double kSvgPageScale = 1;

// The document's analysis workspace, or an empty one.
const FlowWorkspace& documentWorkspace() {
    static const FlowWorkspace empty;
    const std::optional<FlowWorkspace>& flow = *gFlowWs;
    return flow ? *flow : empty;
}

bool blackGates() { return gGateColorMode != GateColorModeWin::colored; }

// A sample as the histogram series builder reads it.
std::optional<PDFVectorExport::ResolvedSample> resolveSeriesSample(const std::string& fileId) {
    std::optional<ExportSampleWin> sample = exportSeriesResolverWin(fileId);
    if (!sample) return std::nullopt;
    return PDFVectorExport::ResolvedSample{std::move(sample->channels), sample->total, sample->dataVersion,
                                           std::move(sample->fileWs)};
}

// The data layer of a two-parameter plot over its plot area, as a PNG data
// URL image; nothing when it cannot be rendered or encoded.
void writePlotRaster(SvgCtx& ctx, const PlotItem& item, double x, double y, double w, double h) {
    ExportPageContextWin context;
    context.pageScale = kSvgPageScale;
    context.pointCloudDpi = exportPointCloudDpi;
    const std::optional<PlotTileRasterWin> raster = plotRasterForVectorExportWin(item, context);
    if (!raster) return;
    ctx.imagePixels(raster->rgba, raster->width, raster->height, x, y, w, h, 1, 0, false, false);
}

// The layout's plot items and objects in drawing order on a white page of
// the size, the layout point (originX, originY) at the page's top left.
std::string layoutDocumentSVG(const Layout& layout, double originX, double originY, double width, double height) {
    SvgCtx ctx(width, height);
    ctx.reserveForPage(layout.itemsList().size() + layout.annotsList().size());
    ctx.decodeImageURL = decodeAnyImageDataURL;
    ctx.setFill("#ffffff", 1);
    ctx.rectPath(0, 0, width, height);
    ctx.fillPath();

    const std::map<std::string, FileWs>& files = documentWorkspace().files;
    LayoutZOrder::forEachInStackingOrder(
        layout.itemsList(), layout.annotsList(),
        [&](const PlotItem& item) { plotItemSVGWin(ctx, item, originX, originY, files); },
        [&](const Annotation& annot) { SVGExport::writeObject(ctx, annot, originX, originY); }, [] { return false; });
    return SVGExport::header(std::move(ctx));
}

}  // namespace

bool copySelectionAsSVGWin(HWND owner) {
    const std::optional<std::string> text = buildSelectionSVGWin();
    if (!text) return false;
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    const bool placed = putClipboardBytesWin(
        kSvgFormatName, std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
    CloseClipboard();
    return placed;
}

std::optional<std::string> buildSelectionSVGWin() {
    const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
    if (!page) return std::nullopt;
    return layoutDocumentSVG(page->layout, page->bounds.L, page->bounds.T, static_cast<double>(page->width),
                             static_cast<double>(page->height));
}

std::optional<std::string> buildLayoutSVGWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const Layout layout = doc->currentLayout();
    refreshLayoutPlotsForExportWin(layout);
    const std::optional<std::string_view> paper =
        layout.paper ? std::optional<std::string_view>(*layout.paper) : std::nullopt;
    const CGRect page = SelectionExportGeometry::pageSizeAtPrintScale(paper, layout.printScale);
    return layoutDocumentSVG(layout, page.origin.x, page.origin.y, std::max(1.0, page.size.width),
                             std::max(1.0, page.size.height));
}

void plotItemSVGWin(SvgCtx& ctx, const PlotItem& item, double originX, double originY,
                    const std::map<std::string, FileWs>& files) {
    const double rx = item.x.value_or(0) - originX;
    const double ry = item.y.value_or(0) - originY;
    if (!item._fname || !item.xChan) return;
    const std::string& fileId = *item._fname;
    const std::optional<std::vector<FCSChannel>> channels = NativeFcsStore::shared()->channels(fileId);
    if (!channels) return;
    const FlowWorkspace& ws = documentWorkspace();
    const std::optional<PlotAxis> xAxis = PlotPayloadBuilder::axisForChannel(
        *item.xChan, *channels, ws.axisTrans, ws.biexParams, ws.logParams, ws.linParams);
    if (!xAxis) return;
    const std::optional<PlotTransform> xTransform = PlotPayloadBuilder::transformForChannel(
        *item.xChan, *channels, ws.axisTrans, ws.biexParams, ws.logParams, ws.linParams);
    if (!xTransform) return;
    const auto known = files.find(fileId);
    const FileWs fileWs = known != files.end() ? known->second : FileWs{};

    const CGRect area = PlotPayloadBuilder::plotRect(item.w.value_or(0), item.h.value_or(0),
                                                     item.freeAspect.value_or(false));
    const double x = rx + area.origin.x;
    const double y = ry + area.origin.y;
    const double w = area.size.width;
    const double h = area.size.height;
    const double lw = item.frameLineWidth.value_or(1);
    const bool tickLabels = item.tickLabelsVisible.value_or(true);
    const bool minorTicks = item.minorTicksVisible.value_or(false);

    if (item.graphType && *item.graphType == "hist") {
        const std::vector<SVGPlotExport::HistSeriesInput> series =
            PDFVectorExport::buildHistogramSeries(item, fileId, fileWs, ws, resolveSeriesSample);
        SVGPlotExport::drawHistogram(ctx, x, y, w, h, *xTransform, series, item.histHeightScale.value_or(0.85),
                                     item.histNorm.value_or("group-peak"),
                                     PlotPayloadBuilder::histSmoothRadius(item), lw);
        SVGPlotExport::drawXTicks(ctx, x, y, w, h, *xAxis, tickLabels, lw);
        if (minorTicks) SVGPlotExport::drawXMinorTicks(ctx, x, y, w, h, *xAxis, lw);
        SVGPlotExport::drawGates(ctx, item, fileWs, *channels, ws, x, y, w, h, *xAxis, std::nullopt, true,
                                 blackGates());
    } else {
        if (!item.yChan) return;
        const std::optional<PlotAxis> yAxis = PlotPayloadBuilder::axisForChannel(
            *item.yChan, *channels, ws.axisTrans, ws.biexParams, ws.logParams, ws.linParams);
        if (!yAxis) return;
        writePlotRaster(ctx, item, x, y, w, h);
        SVGPlotExport::drawFrame(ctx, x, y, w, h, lw);
        SVGPlotExport::drawXTicks(ctx, x, y, w, h, *xAxis, tickLabels, lw);
        SVGPlotExport::drawYTicks(ctx, x, y, w, h, *yAxis, tickLabels, lw);
        if (minorTicks) {
            SVGPlotExport::drawXMinorTicks(ctx, x, y, w, h, *xAxis, lw);
            SVGPlotExport::drawYMinorTicks(ctx, x, y, w, h, *yAxis, lw);
        }
        SVGPlotExport::drawGates(ctx, item, fileWs, *channels, ws, x, y, w, h, *xAxis, yAxis, false, blackGates());
    }

    const std::optional<std::vector<PlotLabels::Label>> labels = exportPlotLabelsWin(item);
    if (!labels) return;
    for (const PlotLabels::Label& label : *labels) SVGPlotExport::drawLabel(ctx, label, rx, ry);
}
