// PowerPoint export of layouts: packages read back with the ZIP reader of the
// scenario checks (one slide per layout that has content, the paper's slide
// size, the plot as a picture from its render with its media file, shapes
// and text as native DrawingML, every XML part well-formed), the raster
// resolution of plot pictures, media names per slide, what the two export
// settings leave in the picture, histogram curves as shapes, objects without
// a native form as rasters (with an SVG twin where there is one), the layout
// that was active before active again, and the export menu's two PPTX choices
// with their save dialog, a cancel, nothing to export and a failed write.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <span>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/export/ExportMenu.h"
#include "OrvantaWinApp/scenarios/FixtureReaders.h"
#include "OrvantaWinApp/layoutwindow/LayoutCommands.h"
#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/export/LayoutExportPptx.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "renderer/WinGlyphAtlas.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;
using platform::ModalKind;
using platform::ModalRecord;

// The fixed parts of every package.
const char* const kFixedXmlParts[] = {
    "[Content_Types].xml",
    "_rels/.rels",
    "docProps/core.xml",
    "docProps/app.xml",
    "ppt/presentation.xml",
    "ppt/_rels/presentation.xml.rels",
    "ppt/theme/theme1.xml",
    "ppt/slideMasters/slideMaster1.xml",
    "ppt/slideMasters/_rels/slideMaster1.xml.rels",
    "ppt/slideLayouts/slideLayout1.xml",
    "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::optional<std::string> entryText(const std::vector<uint8_t>& package, const std::string& name) {
    const std::optional<std::vector<uint8_t>> bytes = zipEntryBytes(package, name);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string slidePart(size_t n) { return "ppt/slides/slide" + std::to_string(n) + ".xml"; }
std::string slideRels(size_t n) { return "ppt/slides/_rels/slide" + std::to_string(n) + ".xml.rels"; }

// The number of slides the package holds: slide1 … slideN are there and the
// next is not.
size_t slideCount(const std::vector<uint8_t>& package) {
    size_t n = 0;
    while (zipEntryBytes(package, slidePart(n + 1))) ++n;
    return n;
}

// The elements of a kind in a slide, each from its opening to its closing tag.
std::vector<std::string> elements(const std::string& xml, const std::string& tag) {
    std::vector<std::string> out;
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t end = xml.find(close, at);
        if (end == std::string::npos) break;
        out.push_back(xml.substr(at, end + close.size() - at));
    }
    return out;
}

std::string attribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t start = element.find(key);
    if (start == std::string::npos) return "";
    const size_t from = start + key.size();
    return element.substr(from, element.find('"', from) - from);
}

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> pngSize(const std::vector<uint8_t>& png) {
    if (png.size() < 24) return {0, 0};
    const auto be32 = [&](size_t at) {
        return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) |
               uint32_t{png[at + 3]};
    };
    return {be32(16), be32(20)};
}

bool isPng(const std::vector<uint8_t>& bytes) {
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() > 8 && std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

// xmllint reads every XML part of the package without complaint.
void expectWellFormed(const std::vector<uint8_t>& package) {
    ORV_REQUIRE_PROGRAM("xmllint");
    std::vector<std::string> names(std::begin(kFixedXmlParts), std::end(kFixedXmlParts));
    for (size_t n = 1; n <= slideCount(package); ++n) {
        names.push_back(slidePart(n));
        names.push_back(slideRels(n));
    }
    testsupport::ScratchDir dir("pptxparts");
    std::vector<std::string> paths = {"--noout"};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::optional<std::string> text = entryText(package, names[i]);
        ASSERT_TRUE(text) << names[i];
        paths.push_back(dir.write("part" + std::to_string(i) + ".xml", *text).string());
    }
    const auto r = testsupport::run(*testsupport::findProgram("xmllint"), paths);
    EXPECT_EQ(r.exitCode, 0) << r.both();
}

class LayoutExportPptxTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        useSampleFolder();
        exportAxisTicksAsText = true;
        exportGatesAsShapes = true;
    }
    void TearDown() override {
        gUIGlyphAtlas = nullptr;
        exportAxisTicksAsText = true;
        exportGatesAsShapes = true;
        LayoutTileTest::TearDown();
    }

    // A page with a plot of a.fcs, a red box, a text and an image.
    static Layout samplePage(const std::string& suffix = "") {
        PlotItem plot = plotOf("p" + suffix, "a.fcs", 50, 60);
        plot.w = 220;
        plot.h = 230;
        Layout page = layoutdoc_test::page({layoutdoc_test::filledRect("r" + suffix, 400, 100, 60, 40),
                                            layoutdoc_test::label("t" + suffix, 400, 300),
                                            shell_test::redImage("i" + suffix, 500, 500)},
                                           {plot});
        page.paper = "794x1123";
        return page;
    }

    std::shared_ptr<LayoutDoc> openLayouts(std::vector<Layout> layouts, int64_t current = 0) {
        auto doc = std::make_shared<LayoutDoc>(std::move(layouts), current);
        gLayoutDoc = doc;
        gCurLayout = current;
        return doc;
    }

    // The slide of the current layout after its plots were rendered.
    std::optional<LayoutSlideWin> slideOfCurrent(const std::string& prefix = "s0") {
        refreshLayoutPlotsForExportWin(gLayoutDoc.get()->currentLayout());
        return buildLayoutSlideWin(prefix);
    }

    std::vector<ModalRecord> requestsOf(ModalKind kind) const {
        std::vector<ModalRecord> out;
        for (const ModalRecord& r : driver.requests())
            if (r.request.kind == kind) out.push_back(r);
        return out;
    }

    // Shows the export menu, answers it with the command (and the save dialog
    // with the path) and lets the layout window route what arrives.
    void choose(int command, const std::optional<std::filesystem::path>& savePath = std::nullopt) {
        driver.answerMenu(command);
        if (savePath) driver.answerSavePath(base::utf8ToUtf16(savePath->string()));
        showExportMenuWin(window, POINT{10, 10});
        driver.pumpUntilIdle(100000, [](const MSG& msg) {
            if (msg.message != WM_COMMAND) return false;
            EXPECT_TRUE(layoutCommandWin(msg.hwnd, msg.wParam, msg.lParam)) << LOWORD(msg.wParam);
            return true;
        });
    }

    size_t filesInDir() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                 std::filesystem::directory_iterator()));
    }
};

TEST_F(LayoutExportPptxTest, ALayoutIsOneSlideOfItsPaperWithPlotPictureShapeTextAndImage) {
    openLayouts({samplePage()});
    const std::optional<std::vector<uint8_t>> package = buildPPTXPackageWin({0});
    ASSERT_TRUE(package);
    EXPECT_EQ(slideCount(*package), 1u);
    expectWellFormed(*package);

    const std::optional<std::string> presentation = entryText(*package, "ppt/presentation.xml");
    ASSERT_TRUE(presentation);
    EXPECT_NE(presentation->find("<p:sldSz cx=\"7562850\" cy=\"10696575\"/>"), std::string::npos) << *presentation;

    const std::optional<std::string> slide = entryText(*package, slidePart(1));
    const std::optional<std::string> rels = entryText(*package, slideRels(1));
    ASSERT_TRUE(slide);
    ASSERT_TRUE(rels);

    // Two pictures, the plot's and the image's, each with its media file.
    const std::vector<std::string> pictures = elements(*slide, "p:pic");
    ASSERT_EQ(pictures.size(), 2u) << *slide;
    for (const char* name : {"s0_image1.png", "s0_image2.png"}) {
        EXPECT_NE(rels->find(std::string("Target=\"../media/") + name + "\""), std::string::npos) << name;
        const std::optional<std::vector<uint8_t>> media = zipEntryBytes(*package, std::string("ppt/media/") + name);
        ASSERT_TRUE(media) << name;
        EXPECT_TRUE(isPng(*media)) << name;
    }
    EXPECT_FALSE(zipEntryBytes(*package, "ppt/media/s0_image3.png"));

    // The image keeps its box: (500, 500), 40 × 20.
    size_t imageAt = 0;
    for (size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i].find("<a:off x=\"4762500\" y=\"4762500\"/><a:ext cx=\"381000\" cy=\"190500\"/>") !=
            std::string::npos)
            imageAt = i + 1;
    ASSERT_NE(imageAt, 0u) << "the image's picture";

    // The plot's picture is its render at 300 dpi placed inside the item's box.
    const std::string& plotPicture = pictures[imageAt == 1 ? 1 : 0];
    const std::string plotRid = attribute(plotPicture, "r:embed");
    const size_t relAt = rels->find("Id=\"" + plotRid + "\"");
    ASSERT_NE(relAt, std::string::npos);
    const std::string target = attribute(rels->substr(relAt - 1), "Target");
    const std::optional<std::vector<uint8_t>> plotPng = zipEntryBytes(*package, "ppt/media/" + target.substr(9));
    ASSERT_TRUE(plotPng) << target;
    const auto [pw, ph] = pngSize(*plotPng);
    ASSERT_GT(pw, 0u);
    const double cx = std::stod(attribute(plotPicture, "cx"));
    const double cy = std::stod(attribute(plotPicture, "cy"));
    EXPECT_NEAR(cx, pw * 96.0 / 300.0 * 9525, 1) << "300 dpi";
    EXPECT_NEAR(cy, ph * 96.0 / 300.0 * 9525, 1);
    const double x = std::stod(attribute(plotPicture, "x"));
    const double y = std::stod(attribute(plotPicture, "y"));
    EXPECT_GE(x, 50 * 9525.0);
    EXPECT_GE(y, 60 * 9525.0);
    EXPECT_LE(x + cx, 270 * 9525.0 + 1);
    EXPECT_LE(y + cy, 290 * 9525.0 + 1);

    // The box as a native rectangle, the text as a native text box.
    const std::vector<std::string> shapes = elements(*slide, "p:sp");
    bool box = false;
    bool text = false;
    for (const std::string& shape : shapes) {
        if (shape.find("prst=\"rect\"") != std::string::npos && shape.find("FF0000") != std::string::npos &&
            shape.find("<a:off x=\"3810000\" y=\"952500\"/><a:ext cx=\"571500\" cy=\"381000\"/>") != std::string::npos)
            box = true;
        if (shape.find("txBox=\"1\"") != std::string::npos && shape.find(">Label</a:t>") != std::string::npos)
            text = true;
    }
    EXPECT_TRUE(box) << *slide;
    EXPECT_TRUE(text) << *slide;
    EXPECT_GT(count(*slide, "txBox=\"1\""), 1u) << "the plot's labels and ticks are text boxes too";
}

TEST_F(LayoutExportPptxTest, AllLayoutsGiveOneSlideEachAndEmptyLayoutsNone) {
    Layout landscape = samplePage("2");
    landscape.paper = "1123x794";
    Layout empty = layoutdoc_test::page({});
    empty.paper = "500x400";
    auto doc = openLayouts({samplePage("1"), empty, landscape}, 1);

    const std::optional<std::vector<uint8_t>> package = buildPPTXPackageWin({0, 1, 2});
    ASSERT_TRUE(package);
    EXPECT_EQ(slideCount(*package), 2u);
    expectWellFormed(*package);
    // Prefixes count the written slides: the third layout's pictures are
    // s1's, but for its red picture, the same file as the first slide's,
    // which is written once and named from there.
    for (const char* name : {"s0_image1.png", "s0_image2.png", "s1_image1.png"})
        EXPECT_TRUE(zipEntryBytes(*package, std::string("ppt/media/") + name)) << name;
    EXPECT_FALSE(zipEntryBytes(*package, "ppt/media/s1_image2.png"));
    EXPECT_FALSE(zipEntryBytes(*package, "ppt/media/s2_image1.png"));
    const std::optional<std::string> rels2 = entryText(*package, slideRels(2));
    ASSERT_TRUE(rels2);
    EXPECT_NE(rels2->find("../media/s1_image1.png"), std::string::npos);
    EXPECT_NE(rels2->find("../media/s0_image2.png"), std::string::npos) << *rels2;
    EXPECT_EQ(rels2->find("../media/s0_image1.png"), std::string::npos) << *rels2;
    // Every slide takes the first one's size.
    const std::optional<std::string> presentation = entryText(*package, "ppt/presentation.xml");
    ASSERT_TRUE(presentation);
    EXPECT_NE(presentation->find("<p:sldSz cx=\"7562850\" cy=\"10696575\"/>"), std::string::npos);
    EXPECT_EQ(gCurLayout.get(), 1);
    EXPECT_EQ(doc->currentLayout().id, doc->layouts()[1].id);

    // Invalid indices are dropped, duplicates kept.
    const std::optional<std::vector<uint8_t>> picked = buildPPTXPackageWin({-1, 2, 7, 2});
    ASSERT_TRUE(picked);
    EXPECT_EQ(slideCount(*picked), 2u);
    EXPECT_EQ(gCurLayout.get(), 1);

    // Only empty layouts, no valid index, no index, no document: nothing.
    EXPECT_FALSE(buildPPTXPackageWin({1}));
    EXPECT_FALSE(buildPPTXPackageWin({3, -2}));
    EXPECT_FALSE(buildPPTXPackageWin({}));
    EXPECT_FALSE(buildLayoutSlideWin("s0")) << "the empty layout is current";
    gLayoutDoc = nullptr;
    EXPECT_FALSE(buildPPTXPackageWin({0}));
    EXPECT_FALSE(buildLayoutSlideWin("s0"));
}

TEST_F(LayoutExportPptxTest, PrintScaleGrowsTheSlideInPixelsAtAProportionallySmallerScale) {
    Layout page = samplePage();
    page.printScale = 50;
    openLayouts({page});
    const std::optional<LayoutSlideWin> slide = slideOfCurrent();
    ASSERT_TRUE(slide);
    EXPECT_DOUBLE_EQ(slide->builder->widthPx, 1588);
    EXPECT_DOUBLE_EQ(slide->builder->heightPx, 2246);
    EXPECT_DOUBLE_EQ(slide->builder->pxScale, 0.5);
    // The box keeps its design position, halved on the slide.
    EXPECT_NE(slide->builder->bodyXml.find("<a:off x=\"1905000\" y=\"476250\"/>"), std::string::npos);
}

TEST_F(LayoutExportPptxTest, PlotPicturesAreAtLeast300DpiOrTheItemsFinerResolution) {
    struct Case {
        std::optional<double> layoutDpi;
        double dpi;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{std::nullopt, 300}, Case{200, 300}, Case{600, 600}, Case{72, 300}, Case{300, 300},
                          Case{301, 301}, Case{nan, 300}, Case{inf, 300}}) {
        EXPECT_EQ(pptxPlotRasterDpiWin(c.layoutDpi), c.dpi) << c.layoutDpi.value_or(-1);
    }

    // The picture of an item asking for 600 dpi has twice the pixels for
    // the same box.
    PlotItem fine = plotOf("p", "a.fcs", 50, 60);
    fine.w = 220;
    fine.h = 230;
    fine.layoutDpi = 600;
    Layout page = layoutdoc_test::page({}, {fine});
    openLayouts({page});
    const std::optional<LayoutSlideWin> slide = slideOfCurrent();
    ASSERT_TRUE(slide);
    ASSERT_EQ(slide->media.count("s0_image1.png"), 1u);
    const auto [pw, ph] = pngSize(slide->media.at("s0_image1.png"));
    const std::vector<std::string> pictures = elements(slide->builder->bodyXml, "p:pic");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_NEAR(std::stod(attribute(pictures[0], "cx")), pw * 96.0 / 600.0 * 9525, 1);
    EXPECT_NEAR(std::stod(attribute(pictures[0], "cy")), ph * 96.0 / 600.0 * 9525, 1);
}

TEST_F(LayoutExportPptxTest, MediaNamesCountPerSlideFromOne) {
    PptxSlideContextWin slide;
    slide.mediaPrefix = "s3";
    EXPECT_EQ(registerSlideMediaWin(slide, {1}, "png"), "s3_image1.png");
    EXPECT_EQ(registerSlideMediaWin(slide, {2}, "svg"), "s3_image2.svg");
    EXPECT_EQ(registerSlideMediaWithExtWin(slide, {3}, "jpeg"), "s3_image3.jpeg");
    EXPECT_EQ(slide.media, (PptxMediaWin{{"s3_image1.png", {1}}, {"s3_image2.svg", {2}}, {"s3_image3.jpeg", {3}}}));
    // A name already in the store is replaced, not doubled.
    slide.mediaCounter = 0;
    EXPECT_EQ(registerSlideMediaWin(slide, {9}, "png"), "s3_image1.png");
    EXPECT_EQ(slide.media.size(), 3u);
    EXPECT_EQ(slide.media.at("s3_image1.png"), std::vector<uint8_t>{9});
}

TEST_F(LayoutExportPptxTest, TheSettingsDecideWhatIsNativeAndWhatStaysInThePicture) {
    PlotItem plot = plotOf("p", "a.fcs", 50, 60);
    plot.w = 220;
    plot.h = 230;
    // Tick labels are drawn into a render only with the tick label atlas.
    gUIGlyphAtlas = WinGlyphAtlas::makeTickLabelAtlas();
    openLayouts({layoutdoc_test::page({}, {plot})});
    FileWs files;
    files.gates["g"] = panel_test::gate("g", std::nullopt, 0, 1, "rect");
    files.gateOrder = {"g"};
    gFlowWs.get()->files["a.fcs"] = files;

    struct Result {
        size_t textBoxes;
        size_t freeforms;
    };
    const auto slideWith = [&](bool ticks, bool gates) -> Result {
        exportAxisTicksAsText = ticks;
        exportGatesAsShapes = gates;
        const std::optional<LayoutSlideWin> slide = slideOfCurrent();
        EXPECT_TRUE(slide);
        if (!slide) return {0, 0};
        EXPECT_EQ(count(slide->builder->bodyXml, "<p:pic>"), 1u);
        return {count(slide->builder->bodyXml, "txBox=\"1\""), count(slide->builder->bodyXml, "<a:custGeom>")};
    };
    const Result both = slideWith(true, true);
    const Result noTicks = slideWith(false, true);
    const Result noGates = slideWith(true, false);
    EXPECT_GT(both.textBoxes, noTicks.textBoxes) << "tick labels as text boxes only when asked";
    EXPECT_EQ(both.textBoxes, noGates.textBoxes);
    EXPECT_GE(both.freeforms, 1u) << "the gate as an outline";
    EXPECT_EQ(noGates.freeforms, 0u);
    EXPECT_EQ(noTicks.freeforms, both.freeforms);

    // What is written natively is left out of the picture: kept tick labels
    // reach beyond the frame, a kept gate changes the pixels.
    PptxPlotContextWin context;
    context.item = plot;
    context.fileId = "a.fcs";
    const std::optional<PptxPlotItem::Raster> lean = plotRasterForPptxWin(context, true, true);
    const std::optional<PptxPlotItem::Raster> withTicks = plotRasterForPptxWin(context, false, true);
    const std::optional<PptxPlotItem::Raster> withGate = plotRasterForPptxWin(context, true, false);
    ASSERT_TRUE(lean);
    ASSERT_TRUE(withTicks);
    ASSERT_TRUE(withGate);
    EXPECT_TRUE(isPng(lean->png));
    EXPECT_GT(withTicks->w * withTicks->h, lean->w * lean->h);
    EXPECT_LT(withTicks->x, lean->x) << "the y tick labels lie left of the frame";
    EXPECT_NE(withGate->png, lean->png);
}

TEST_F(LayoutExportPptxTest, AHistogramsCurveIsWrittenAsShapesNotInThePicture) {
    PlotItem hist = plotOf("h", "a.fcs", 50, 60);
    hist.w = 220;
    hist.h = 230;
    hist.graphType = "hist";
    hist.yChan.reset();
    exportGatesAsShapes = false;
    openLayouts({layoutdoc_test::page({}, {hist})});
    const std::optional<LayoutSlideWin> slide = slideOfCurrent();
    ASSERT_TRUE(slide);
    const std::string& body = slide->builder->bodyXml;
    EXPECT_EQ(count(body, "<a:custGeom>"), 2u) << "the fill and the outline of the sample's series";
    ASSERT_NE(body.find("<p:pic>"), std::string::npos);
    EXPECT_LT(body.find("<p:pic>"), body.find("<a:custGeom>")) << "the curve lies over the picture";
    // Both over the plot area: the 150 × 150 square at (60, 18) inside the
    // item at (50, 60).
    EXPECT_EQ(count(body, "<a:off x=\"1047750\" y=\"742950\"/><a:ext cx=\"1428750\" cy=\"1428750\"/>"), 2u)
        << body;

    // The render draws the curve as its polygons; the picture leaves them
    // out.
    const auto inkOf = [](const PlotTileRasterWin& raster) {
        size_t ink = 0;
        for (size_t i = 3; i < raster.rgba.size(); i += 4) ink += raster.rgba[i] > 8;
        return ink;
    };
    PlotTileLayersWin noCurve;
    noCurve.noPolygons = true;
    noCurve.cropToInk = true;
    PlotTileLayersWin withCurve = noCurve;
    withCurve.noPolygons = false;
    const PlotTileRasterWin lean = renderPlotTileImageWin(hist, 300 / 96.0, noCurve);
    const PlotTileRasterWin full = renderPlotTileImageWin(hist, 300 / 96.0, withCurve);
    ASSERT_FALSE(lean.empty());
    EXPECT_GT(inkOf(full), inkOf(lean));
    PptxPlotContextWin context;
    context.item = hist;
    context.histogram = true;
    const std::optional<PptxPlotItem::Raster> picture = plotRasterForPptxWin(context, false, false);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->png, PNGEncoder::encodeRGBA(lean.rgba, lean.width, lean.height));
    context.histogram = false;
    const std::optional<PptxPlotItem::Raster> asDots = plotRasterForPptxWin(context, false, false);
    ASSERT_TRUE(asDots);
    EXPECT_EQ(asDots->png, PNGEncoder::encodeRGBA(full.rgba, full.width, full.height));

    // The overlay draws for histograms with an x channel of the sample only.
    PptxPlotContextWin overlay = context;
    overlay.fileId = "a.fcs";
    overlay.workspace = &*gFlowWs.get();
    overlay.builder = PptxSlideBuilder::create(100, 100, 1);
    pptxHistogramOverlayWin(overlay);
    EXPECT_TRUE(overlay.builder->bodyXml.empty()) << "not a histogram";
    overlay.histogram = true;
    overlay.item.xChan = 7;
    pptxHistogramOverlayWin(overlay);
    EXPECT_TRUE(overlay.builder->bodyXml.empty()) << "past the channels";
    overlay.item.xChan = 0;
    pptxHistogramOverlayWin(overlay);
    EXPECT_EQ(count(overlay.builder->bodyXml, "<a:custGeom>"), 2u);
}

TEST_F(LayoutExportPptxTest, APlotWithoutItsSampleKeepsItsCachedPictureButNoLabels) {
    PlotItem plot = plotOf("p", "a.fcs", 50, 60);
    plot.w = 220;
    plot.h = 230;
    openLayouts({layoutdoc_test::page({}, {plot})});
    refreshLayoutPlotsForExportWin(gLayoutDoc.get()->currentLayout());
    ASSERT_TRUE(gItemPlotCache->contains("p"));

    // Items whose sample is gone, or that name none, with the render of a
    // plot that was drawn before.
    PlotItem missing = plotOf("m", "gone.fcs", 50, 60);
    missing.w = 220;
    missing.h = 230;
    PlotItem noFile = plotOf("n", "a.fcs", 300, 60);
    noFile.w = 220;
    noFile.h = 230;
    noFile._fname.reset();
    gItemPlotCache.get()["m"] = gItemPlotCache->at("p");
    gItemPlotCache.get()["n"] = gItemPlotCache->at("p");
    openLayouts({layoutdoc_test::page({layoutdoc_test::filledRect("r", 400, 400, 10, 10)}, {missing, noFile})});
    const std::optional<LayoutSlideWin> slide = buildLayoutSlideWin("s0");
    ASSERT_TRUE(slide);
    const std::string& body = slide->builder->bodyXml;
    EXPECT_EQ(count(body, "<p:pic>"), 1u) << "the item without a file is left out";
    EXPECT_EQ(slide->media.size(), 1u);
    EXPECT_EQ(count(body, "txBox=\"1\""), 0u) << "no labels and no ticks without the sample";
    EXPECT_EQ(count(body, "<p:sp>"), 1u) << "the box";

    // Without a render there is no picture; the slide goes on.
    gItemPlotCache.get().erase("m");
    const std::optional<LayoutSlideWin> bare = buildLayoutSlideWin("s0");
    ASSERT_TRUE(bare);
    EXPECT_EQ(count(bare->builder->bodyXml, "<p:pic>"), 0u);
    EXPECT_TRUE(bare->media.empty());
    EXPECT_EQ(count(bare->builder->bodyXml, "<p:sp>"), 1u);
}

TEST_F(LayoutExportPptxTest, ObjectsWithoutANativeFormBecomePicturesFromTheirRasters) {
    // An image whose data is not a picture is rastered without its turn over
    // its box, and the picture carries the turn; an embedded page becomes a
    // PNG rastered over its SVG's box with the SVG as its twin.
    Annotation broken = shell_test::redImage("b", 100, 100);
    broken.dataUrl = "data:image/png;base64,AAAA";
    broken.rotation = 30;
    Annotation page = layoutdoc_test::filledRect("r", 300, 100, 40, 20);
    page.type = "pdf";
    openLayouts({layoutdoc_test::page({broken, page})});
    const std::optional<LayoutSlideWin> slide = buildLayoutSlideWin("s0");
    ASSERT_TRUE(slide);
    const std::vector<std::string> pictures = elements(slide->builder->bodyXml, "p:pic");
    ASSERT_EQ(pictures.size(), 2u) << slide->builder->bodyXml;
    EXPECT_NE(pictures[0].find("<a:xfrm rot=\"1800000\"><a:off x=\"952500\" y=\"952500\"/>"
                               "<a:ext cx=\"381000\" cy=\"190500\"/>"),
              std::string::npos)
        << pictures[0];
    EXPECT_EQ(attribute(pictures[0], "r:embed"), "rId1");
    EXPECT_NE(pictures[1].find("<asvg:svgBlip"), std::string::npos) << pictures[1];
    EXPECT_NE(pictures[1].find("rot=\"0\""), std::string::npos);

    ASSERT_EQ(slide->media.size(), 3u);
    EXPECT_EQ(slide->builder->imageRelTargets,
              (std::vector<PptxSlideBuilder::ImageRelTarget>{{"rId1", "../media/s0_image1.png"},
                                                             {"rId2", "../media/s0_image2.png"},
                                                             {"rId3", "../media/s0_image3.svg"}}));
    // Both rasters at four pixels per design pixel.
    EXPECT_TRUE(isPng(slide->media.at("s0_image1.png")));
    EXPECT_EQ(pngSize(slide->media.at("s0_image1.png")), (std::pair<uint32_t, uint32_t>{160, 80}));
    EXPECT_TRUE(isPng(slide->media.at("s0_image2.png")));
    EXPECT_NE(pictures[1].find("<a:ext cx=\"457200\" cy=\"266700\"/>"), std::string::npos);
    EXPECT_EQ(pngSize(slide->media.at("s0_image2.png")), (std::pair<uint32_t, uint32_t>{192, 112}));
    const std::vector<uint8_t>& svg = slide->media.at("s0_image3.svg");
    EXPECT_NE(std::string(svg.begin(), svg.end()).find("<svg"), std::string::npos);
}

TEST_F(LayoutExportPptxTest, TheMenuChoicesSaveTheCurrentOrAllLayouts) {
    openLayouts({samplePage("1"), samplePage("2")});
    struct Case {
        int command;
        size_t slides;
    };
    for (const Case& c : {Case{5801, 1}, Case{5802, 2}}) {
        SCOPED_TRACE(c.command);
        const std::filesystem::path path = dir.path() / ("out" + std::to_string(c.command) + ".pptx");
        choose(c.command, path);
        const std::vector<ModalRecord> dialogs = requestsOf(ModalKind::saveFile);
        ASSERT_FALSE(dialogs.empty());
        EXPECT_EQ(dialogs.back().request.owner, window);
        EXPECT_EQ(dialogs.back().request.initialName, u"layout.pptx");
        EXPECT_EQ(dialogs.back().request.defaultExt, u"pptx");
        EXPECT_EQ(dialogs.back().request.filters, (std::vector<std::u16string>{u"PowerPoint Presentation (*.pptx)",
                                                                               u"*.pptx", u"All Files (*.*)", u"*.*"}));
        const std::optional<std::string> written = base::readFile(path);
        ASSERT_TRUE(written) << path;
        const std::vector<uint8_t> bytes(written->begin(), written->end());
        EXPECT_EQ(slideCount(bytes), c.slides);
        const std::optional<std::vector<uint8_t>> built =
            buildPPTXPackageWin(c.slides == 1 ? std::vector<int64_t>{0} : std::vector<int64_t>{0, 1});
        ASSERT_TRUE(built);
        EXPECT_EQ(bytes, *built) << "the file holds the package's bytes";
    }
    EXPECT_EQ(gCurLayout.get(), 0);
    EXPECT_TRUE(requestsOf(ModalKind::messageBox).empty()) << "a written file is not announced";

    // A cancelled dialog writes nothing.
    const size_t files = filesInDir();
    driver.answerMenu(5802);
    driver.answerCancel(ModalKind::saveFile);
    showExportMenuWin(window, POINT{10, 10});
    driver.pumpUntilIdle(100000, [](const MSG& msg) {
        if (msg.message != WM_COMMAND) return false;
        return layoutCommandWin(msg.hwnd, msg.wParam, msg.lParam).has_value();
    });
    EXPECT_EQ(requestsOf(ModalKind::saveFile).size(), 3u);
    EXPECT_EQ(filesInDir(), files);
    EXPECT_TRUE(requestsOf(ModalKind::messageBox).empty());
}

TEST_F(LayoutExportPptxTest, NothingToExportWarnsAndAFailedWriteIsTold) {
    openLayouts({layoutdoc_test::page({}), samplePage()});
    exportPPTXWin(window, false);
    std::vector<ModalRecord> boxes = requestsOf(ModalKind::messageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, base::utf8ToUtf16("エクスポートできる内容がありません"));
    EXPECT_EQ(boxes[0].request.caption, base::utf8ToUtf16("PPTX書き出し"));
    EXPECT_EQ(boxes[0].request.type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_TRUE(requestsOf(ModalKind::saveFile).empty()) << "nothing is built, so nothing is asked";

    // A folder that does not exist cannot take the file.
    const std::filesystem::path bad = dir.path() / "no such folder" / "out.pptx";
    driver.answerSavePath(base::utf8ToUtf16(bad.string()));
    exportPPTXWin(window, true);
    EXPECT_FALSE(std::filesystem::exists(bad));
    boxes = requestsOf(ModalKind::messageBox);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].request.text, base::utf8ToUtf16("ファイルを書き込めませんでした。"));
    EXPECT_EQ(boxes[1].request.caption, base::utf8ToUtf16("PPTX書き出し"));
    EXPECT_EQ(boxes[1].request.type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(gCurLayout.get(), 0);

    // Without a layout document nothing is asked at all.
    const size_t asked = driver.requests().size();
    gLayoutDoc = nullptr;
    exportPPTXWin(window, true);
    EXPECT_EQ(driver.requests().size(), asked);
}

}  // namespace
