// What vector exports take from the shell: stale plot renders brought up to
// date (and only those) with the wait flag and group restored, a sample's
// facts for series, the export payload and labels with the gate colour mode,
// measured plot ink, plot rasters at export scale cropped to the plot area or
// the ink, object rasters over their inked bounds, image decoding, and a
// plot drawn on a page: gates in the gate colour mode, dots at the page's
// raster scale, nothing for a plot whose sample is not loaded.

#include <gtest/gtest.h>

#include <cmath>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "VeziDova/export/tests/RecordingDrawSink.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;

// Drives the export drawing functions over a small sample and checks what each one returns or
// draws. A test makes a plot with renderedPlot, which sends it through
// refreshLayoutPlotsForExportWin so that its render lands in gItemPlotCache; payloads, ink bounds,
// rasters and page drawing are then asked for with that same item. Asked before that step, or for
// a sample that is not loaded, the functions give an empty result. The render cache, content
// generation, wait flag, gate colour mode and backend are globals, so a test sets them before the
// call that should see them.
class ExportDrawingTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        useSampleFolder();
    }

    // A 220 × 230 dot plot of a.fcs at (10, 20), rendered and current.
    PlotItem renderedPlot(const std::string& id = "p1") {
        // Position and size are relied on as numbers further down: plotRect(220, 230, false) and
        // the page offsets 10 and 20 have to change together with them.
        PlotItem item = plotOf(id, "a.fcs", 10, 20);
        item.w = 220;
        item.h = 230;
        refreshLayoutPlotsForExportWin(layoutdoc_test::page({}, {item}));
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function
        // returning an item cannot do.
        EXPECT_TRUE(gItemPlotCache->contains(id));
        return item;
    }

    // Counts pixels by their alpha byte, the fourth of each RGBA group. An alpha of 8 or less
    // counts as empty, so faint antialiasing traces are not taken for ink.
    static int64_t inkedPixels(const PlotTileRasterWin& r) {
        int64_t n = 0;
        for (size_t i = 3; i < r.rgba.size(); i += 4) n += r.rgba[i] > 8;
        return n;
    }
};

TEST_F(ExportDrawingTest, RefreshRendersOnlyStaleItemsAndRestoresTheWaitState) {
    PlotItem noId = plotOf("x", "a.fcs", 0, 0);
    // An item without an id must be passed over: three items on the page, two render requests.
    noId.id.reset();
    const Layout layout = layoutdoc_test::page({}, {plotOf("p1", "a.fcs", 0, 0), plotOf("p2", "a.fcs", 300, 0), noId});
    // The request counter is a running global, so the test compares differences and not absolute
    // values.
    const int64_t before = gLayoutRenderRequestCount;
    refreshLayoutPlotsForExportWin(layout);
    EXPECT_EQ(gLayoutRenderRequestCount - before, 2);
    EXPECT_TRUE(gItemPlotCache->contains("p1"));
    EXPECT_EQ(gItemPlotCache->at("p2").data.pointCount, 20);
    // Flag and group were unset before the call and must be unset again after it.
    EXPECT_FALSE(gHeadlessMode);
    EXPECT_EQ(gHeadlessRenderGroup.get(), nullptr);

    // Current renders are reused.
    refreshLayoutPlotsForExportWin(layout);
    EXPECT_EQ(gLayoutRenderRequestCount - before, 2);

    // A content change makes both stale; the flag and group found are kept.
    gPlotContentGeneration = gPlotContentGeneration.get() + 1;
    // Values other than the defaults are put in place first. A refresh that merely cleared the
    // flag and the group, instead of restoring what it found, would pass the checks above but fail
    // here.
    gHeadlessMode = true;
    const auto group = base::DispatchGroup::make();
    gHeadlessRenderGroup = group;
    refreshLayoutPlotsForExportWin(layout);
    // Two requests from the first pass, none from the second, two more after the generation moved
    // on: 4.
    EXPECT_EQ(gLayoutRenderRequestCount - before, 4);
    EXPECT_TRUE(gHeadlessMode);
    EXPECT_EQ(gHeadlessRenderGroup.get(), group);
    // The render is stamped with the generation it was built from, which lets a later refresh tell
    // a current plot from a stale one.
    EXPECT_EQ(gPlotBuiltGeneration->at("p1"), gPlotContentGeneration.get());
}

TEST_F(ExportDrawingTest, TheSeriesResolverAnswersOnlyForLoadedSamples) {
    // The same name is answered further down, once the plot has been rendered and its sample
    // loaded.
    EXPECT_FALSE(exportSeriesResolverWin("a.fcs"));
    (*gFileDataVer)["a.fcs"] = 2;
    shell_test::addGateTo("a.fcs", panel_test::gate("g1", std::nullopt, 0, 1, "rect"));
    renderedPlot();
    const std::optional<ExportSampleWin> sample = exportSeriesResolverWin("a.fcs");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->channels.size(), 2u);
    EXPECT_EQ(sample->total, 20);
    EXPECT_EQ(sample->dataVersion, 5);
    EXPECT_EQ(sample->fileWs.gateOrder, std::vector<std::string>{"g1"});
    EXPECT_FALSE(exportSeriesResolverWin("missing.fcs"));
}

TEST_F(ExportDrawingTest, ThePayloadCarriesGateWidthsSeriesAndTheGateColourMode) {
    PlotItem unnamed = plotOf("p0", "a.fcs", 0, 0);
    // Without this name the item points to no sample, so there is nothing to build a payload from.
    unnamed._fname.reset();
    EXPECT_FALSE(plotPayloadForExportWin(unnamed));
    EXPECT_FALSE(plotPayloadForExportWin(plotOf("p1", "a.fcs", 0, 0)));  // not loaded yet

    GateObj g = panel_test::gate("g1", std::nullopt, 0, 1, "rect");
    // The gate's own colour differs from black, so the two modes give results that can be told
    // apart.
    g.color = "#ff0000";
    shell_test::addGateTo("a.fcs", g);
    PlotItem item = renderedPlot();
    SeriesEntry overlay;
    // The overlay refers to the sample that is already loaded, so it resolves and gives the one
    // series entry expected below.
    overlay.fileId = "a.fcs";
    item.series = std::vector<SeriesEntry>{overlay};

    // The item is rendered once, before the loop. The colour must follow the mode at the time of
    // the payload call, without a new render.
    for (const auto& [mode, colour] : {std::pair{GateColorModeWin::black, "#000000"},
                                      std::pair{GateColorModeWin::colored, "#ff0000"}}) {
        gGateColorMode = mode;
        const std::optional<JSONObject> payload = plotPayloadForExportWin(item);
        ASSERT_TRUE(payload);
        const JSONValue* gates = payload->find("gates");
        // The checks run left to right and stop the test on failure, so the element access below
        // never meets a null or empty array.
        ASSERT_TRUE(gates && gates->ifArray() && gates->ifArray()->size() == 1);
        const JSONObject& gate = *(*gates->ifArray())[0].ifObject();
        ASSERT_TRUE(gate.find("color") && gate.find("color")->ifString());
        EXPECT_EQ(*gate.find("color")->ifString(), colour);
        EXPECT_TRUE(gate.find("lineWidth"));
        const JSONValue* series = payload->find("series");
        ASSERT_TRUE(series && series->ifArray());
        EXPECT_EQ(series->ifArray()->size(), 1u);
    }
    // The mode is global and would otherwise stay coloured for tests that run later.
    gGateColorMode = GateColorModeWin::black;
}

TEST_F(ExportDrawingTest, PlotInkCoversTheFrameAndTheLabelsBelowIt) {
    // Ink is measured from a render; before there is one the answer is nullopt, not an empty
    // rectangle.
    EXPECT_EQ(plotInkBoundsWin(plotOf("p1", "a.fcs", 0, 0)), std::nullopt);
    const PlotItem item = renderedPlot();
    const std::optional<SelectionInkBounds::Bounds> ink = plotInkBoundsWin(item);
    ASSERT_TRUE(ink);
    const SelectionExportGeometry::Bounds frame = SelectionExportGeometry::plotFrameBounds(item);
    // Ink may reach past the frame on these sides but must not fall short of it.
    EXPECT_LE(ink->left, frame.L);
    EXPECT_LE(ink->top, frame.T);
    EXPECT_GE(ink->right, frame.R);
    // The x axis title lies below the frame.
    EXPECT_GT(ink->bottom, frame.B);
}

TEST_F(ExportDrawingTest, APlotRasterIsCroppedToThePlotAreaAtItsScale) {
    // No render in the cache gives an empty raster, not a blank picture of the requested size.
    EXPECT_TRUE(renderPlotTileImageWin(plotOf("none", "a.fcs", 0, 0), 3.125, {}).empty());
    const PlotItem item = renderedPlot();
    // The expected crop comes from the same layout function as the plot, given the size set in
    // renderedPlot.
    const CGRect area = PlotPayloadBuilder::plotRect(220, 230, false);

    struct Case {
        const char* name;
        ExportPageContextWin context;
        std::optional<double> layoutDpi;
        double scale;
    };
    ExportPageContextWin pdf;
    // Design pixels are 96 to the inch, so 300 dpi means 300 / 96 = 3.125 raster pixels for each.
    pdf.pointCloudDpi = 300;
    ExportPageContextWin printed;
    printed.printSize = true;
    // If this value were used, the scale would be 1200 / 96 = 12.5 and not 3.125.
    printed.pointCloudDpi = 1200;  // ignored for the printed size
    ExportPageContextWin plain;
    // The last case agrees with the default scale raised by the item's resolution: 4 × 144 / 96 =
    // 6.
    const Case cases[] = {
        {"PDF at 300 dpi", pdf, std::nullopt, 3.125},
        {"printed size", printed, std::nullopt, 3.125},
        {"default", plain, std::nullopt, 4},
        {"high-resolution item", plain, 144, 6},
    };
    for (const Case& c : cases) {
        PlotItem scaled = item;
        // Only a copy changes, and it keeps the id of the rendered plot, so no new refresh is
        // needed for the other resolution.
        scaled.layoutDpi = c.layoutDpi;
        const std::optional<PlotTileRasterWin> raster = plotRasterForVectorExportWin(scaled, c.context);
        ASSERT_TRUE(raster) << c.name;
        EXPECT_EQ(raster->width, std::lround(area.size.width * c.scale)) << c.name;
        EXPECT_EQ(raster->height, std::lround(area.size.height * c.scale)) << c.name;
        EXPECT_EQ(raster->rgba.size(), static_cast<size_t>(raster->width * raster->height * 4)) << c.name;
        // The crop starts on a whole raster pixel, and the origin reported is that pixel converted
        // back. At 3.125 an origin of 50 would be 156.25, snapped to 156 and reported as 49.92.
        // Returning the unsnapped origin would shift the dots against the vector frame.
        EXPECT_DOUBLE_EQ(raster->originX, std::lround(area.origin.x * c.scale) / c.scale) << c.name;
        EXPECT_DOUBLE_EQ(raster->originY, std::lround(area.origin.y * c.scale) / c.scale) << c.name;
        // Sizes alone would also fit a blank raster.
        EXPECT_GT(inkedPixels(*raster), 0) << c.name << ": the dots";
    }
}

TEST_F(ExportDrawingTest, LayersLeftOutDrawLessAndInkCropsToWhatIsDrawn) {
    const PlotItem item = renderedPlot();
    PlotTileLayersWin inked;
    // All layers stay on here; only the crop changes, from the plot area to whatever was painted.
    inked.cropToInk = true;
    const PlotTileRasterWin whole = renderPlotTileImageWin(item, 1, inked);
    ASSERT_FALSE(whole.empty());
    // The tick labels reach left of the plot area and below it.
    const CGRect area = PlotPayloadBuilder::plotRect(220, 230, false);
    EXPECT_LT(whole.originX, area.origin.x);
    EXPECT_GT(whole.originY + whole.height, area.maxY());

    PlotTileLayersWin dataOnly;
    // With frame lines, labels and gates left out, the dots remain.
    dataOnly.noFrameLines = dataOnly.noFrameText = dataOnly.noGates = true;
    dataOnly.cropToInk = true;
    const PlotTileRasterWin dots = renderPlotTileImageWin(item, 1, dataOnly);
    ASSERT_FALSE(dots.empty());
    // Both rasters have scale 1, so their pixel counts can be compared directly.
    EXPECT_LT(inkedPixels(dots), inkedPixels(whole));

    // A tile smaller than its margins still crops inside its pixels.
    PlotItem tiny = item;
    tiny.w = 20;
    tiny.h = 20;
    // Default layers crop to the plot area, which has no room in a 20 × 20 tile. The crop has to
    // be clamped, or it would read outside the pixel buffer.
    const PlotTileRasterWin small = renderPlotTileImageWin(tiny, 1, {});
    ASSERT_FALSE(small.empty());
    EXPECT_LE(small.originX + small.width, 20);
    EXPECT_LE(small.originY + small.height, 20);
}

TEST_F(ExportDrawingTest, ObjectRastersCoverTheInkedBoundsAtFourPixelsPerDesignPixel) {
    Annotation box = layoutdoc_test::rect("r", 5, 5, 10, 10);
    box.fillColor = "#ff0000";
    box.color = "#ff0000";
    // The margin is taken from the geometry code, so the expected bounds follow it if the margin
    // rule changes.
    const double m = SelectionExportGeometry::inkMargin(box);
    const std::optional<ObjectRasterWin> r = objectRasterInPlotWin(box);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rect, CGRect(5 - m, 5 - m, 10 + 2 * m, 10 + 2 * m));
    // Four pixels per design pixel, margins included: a margin of 1 would give (10 + 2) × 4 = 48.
    EXPECT_EQ(r->image.width, std::lround((10 + 2 * m) * 4));
    EXPECT_EQ(r->image.height, r->image.width);
    ASSERT_EQ(r->image.pixels.size(), static_cast<size_t>(r->image.width * r->image.height * 4));
    // Reads one RGBA pixel. The buffer size asserted just above is what keeps this index in range.
    const auto pixel = [&](int64_t x, int64_t y) {
        const size_t i = static_cast<size_t>((y * r->image.width + x) * 4);
        return std::vector<uint8_t>(r->image.pixels.begin() + i, r->image.pixels.begin() + i + 4);
    };
    const int64_t mid = r->image.width / 2;
    EXPECT_EQ(pixel(mid, mid), (std::vector<uint8_t>{255, 0, 0, 255}));
    // The corner lies in the margin, outside the square, and must stay transparent.
    EXPECT_EQ(pixel(0, 0)[3], 0);

    // A horizontal line gets a height of 1 + 2 margins.
    const Annotation flat = layoutdoc_test::line("l", 0, 10, 10, 10);
    const double lm = SelectionExportGeometry::inkMargin(flat);
    const std::optional<ObjectRasterWin> line = objectRasterInPlotWin(flat);
    ASSERT_TRUE(line);
    // Both ends have y 10, so the line's own height is 0; without the minimum of 1 its raster
    // would depend on the margins alone.
    EXPECT_DOUBLE_EQ(line->rect.size.height, 1 + 2 * lm);
    EXPECT_EQ(line->image.height, std::lround((1 + 2 * lm) * 4));

    Annotation shapeless;
    // An object with an id but no shape has no bounds to rasterise.
    shapeless.id = "n";
    EXPECT_FALSE(objectRasterInPlotWin(shapeless));
    // Comes last because it takes the backend away; the same box gave a raster above, so only the
    // missing backend can explain the empty result.
    gBackend = nullptr;
    EXPECT_FALSE(objectRasterInPlotWin(box));
}

TEST_F(ExportDrawingTest, AnImageObjectDecodesItsPicture) {
    const std::optional<RgbaImageData> image = decodeAnnotationImageWin(shell_test::redImage("i", 0, 0));
    ASSERT_TRUE(image);
    // The size is that of the stored picture, 2 × 1 pixels, hence 8 bytes of RGBA.
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    EXPECT_EQ(image->pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(decodeAnnotationImageWin(layoutdoc_test::rect("r")), std::nullopt);
    Annotation broken = shell_test::redImage("b", 0, 0);
    // The prefix promises a PNG, but four base64 characters hold at most three bytes, fewer than a
    // PNG signature. The content decides, not the declared type.
    broken.dataUrl = SharedText("data:image/png;base64,AAAA");
    EXPECT_EQ(decodeAnnotationImageWin(broken), std::nullopt);
}

}  // namespace

namespace {

// Counts strokes in pure red, reading the first three arguments of strokePath as red, green and
// blue. The name is compared first, so the arguments of other calls are not looked at.
size_t redStrokes(const testsupport::RecordingDrawSink& sink) {
    size_t n = 0;
    for (const testsupport::SinkCall& c : sink.calls)
        n += c.op == "strokePath" && c.args[0] == 1 && c.args[1] == 0 && c.args[2] == 0;
    return n;
}

TEST_F(ExportDrawingTest, APagePlotDrawsGatesInTheColourModeAndItsDotsAtTheContextsScale) {
    GateObj g = panel_test::gate("g1", std::nullopt, 0, 1, "rect");
    g.color = "#ff0000";
    shell_test::addGateTo("a.fcs", g);
    const PlotItem item = renderedPlot();
    ExportPageContextWin context;
    context.pageHeight = 600;
    // 72 points to 96 design pixels: 0.75 points each.
    context.pageScale = 0.75;
    context.pointCloudDpi = 300;

    gGateColorMode = GateColorModeWin::colored;
    testsupport::RecordingDrawSink coloured;
    drawPlotItemForExportWin(item, coloured, context, *gFlowWs.get());
    EXPECT_GT(redStrokes(coloured), 0u);
    gGateColorMode = GateColorModeWin::black;
    testsupport::RecordingDrawSink black;
    drawPlotItemForExportWin(item, black, context, *gFlowWs.get());
    EXPECT_EQ(redStrokes(black), 0u);
    // Guards the zero above: a plot that drew nothing would have no red strokes either.
    EXPECT_FALSE(black.calls.empty());

    // The dots: one image over the plot area, 3.125 pixels per design pixel
    // at 300 dpi and 0.75 points per pixel, placed below the page top.
    const CGRect area = PlotPayloadBuilder::plotRect(220, 230, false);
    std::vector<testsupport::SinkCall> images;
    for (const testsupport::SinkCall& c : black.calls)
        if (c.op == "drawRGBAImage") images.push_back(c);
    // Exactly one image, so the dots are neither split up nor drawn twice.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].args[0], std::round(area.size.width * 3.125));
    EXPECT_DOUBLE_EQ(images[0].args[2], 10 + area.origin.x);
    // The sink's y runs up from the page bottom and an image is placed by its lower edge. The
    // item's top at 20, the area's offset and its height are therefore added up and taken from the
    // page height of 600.
    EXPECT_DOUBLE_EQ(images[0].args[3], 600 - (20 + area.origin.y + area.size.height));

    // Printed size: 300 dpi of the print, whatever the point-cloud setting.
    context.printSize = true;
    testsupport::RecordingDrawSink printed;
    drawPlotItemForExportWin(item, printed, context, *gFlowWs.get());
    bool sawImage = false;
    for (const testsupport::SinkCall& c : printed.calls)
        if (c.op == "drawRGBAImage") {
            // Without this flag the loop would pass when no image was drawn at all.
            sawImage = true;
            // 0.75 points per design pixel at 300 dots per 72 points again makes 3.125.
            EXPECT_EQ(c.args[0], std::round(area.size.width * 0.75 * 300 / 72));
        }
    EXPECT_TRUE(sawImage);

    // Without its sample nothing is drawn at all.
    testsupport::RecordingDrawSink none;
    // Not even an empty frame is drawn.
    drawPlotItemForExportWin(plotOf("m", "missing.fcs", 0, 0), none, context, *gFlowWs.get());
    EXPECT_TRUE(none.calls.empty());
}

}  // namespace
