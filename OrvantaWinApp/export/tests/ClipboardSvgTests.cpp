// The SVG copy of the selection: the document (white background, objects and
// plot items in drawing order, shifted to the selection's ink corner; a dot
// plot's data layer as one PNG image over its plot area, a histogram's curves
// without image or y ticks, gates in the gate colour mode), the clipboard
// holding only "image/svg+xml" afterwards, an empty selection that copies
// nothing, and the object menu's command that beeps when nothing was copied.
// Also a layout's whole page as one document: its paper at its print scale,
// every object at its layout place.

#include "OrvantaWinApp/export/ClipboardSvg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/export/SelectionPdf.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "VeziDova/export/SVGExportText.h"
#include "VeziDova/export/VectorHistogramSeries.h"
#include "VeziDova/codecs/tests/PixelFieldTestSupport.h"
#include "VeziDova/export/tests/SVGTestSupport.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "base/Base64.h"
#include "base/FileIO.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

using layout_tile_test::LayoutTileTest;
using layout_tile_test::plotOf;
using svgtest::attribute;
using svgtest::pathData;

constexpr const char* kPngPrefix = "data:image/png;base64,";

Annotation strokedRect(std::string id, double x, double y) {
    Annotation a = layoutdoc_test::rect(std::move(id), x, y, 100, 50);
    a.size = 2;
    a.color = "#0000ff";
    return a;
}

// The drawing elements of a document, one per line.
std::vector<std::string> elements(const std::string& document) {
    std::vector<std::string> out;
    for (const std::string& line : svgtest::lines(document))
        if (line.starts_with("<path") || line.starts_with("<image") || line.starts_with("<text") ||
            line.starts_with("<g"))
            out.push_back(line);
    return out;
}

std::vector<std::string> images(const std::vector<std::string>& body) {
    std::vector<std::string> out;
    std::copy_if(body.begin(), body.end(), std::back_inserter(out),
                 [](const std::string& e) { return e.starts_with("<image"); });
    return out;
}

size_t strokedIn(const std::vector<std::string>& body, const std::string& colour) {
    return static_cast<size_t>(std::count_if(body.begin(), body.end(), [&](const std::string& e) {
        return e.starts_with("<path") && attribute(e, "stroke") == colour;
    }));
}

std::string href(const std::string& image) {
    const std::string plain = attribute(image, "href");
    return plain.empty() ? attribute(image, "xlink:href") : plain;
}

struct Drawing {
    double zoom = 1;
    bool unlimited = false;  // rsvg-convert's switch for documents beyond libxml2's limits
};

// The document as rsvg-convert draws it (at one pixel per unit unless the
// drawing says otherwise); nothing, with the failure recorded, when it
// refuses it.
std::optional<DecodedImageWin> drawn(const testsupport::ScratchDir& dir, const std::string& name,
                                     const std::filesystem::path& svg, Drawing how = {}) {
    const std::filesystem::path png = dir / (name + ".png");
    std::vector<std::string> args = {"-f", "png", "-z", std::to_string(how.zoom), "-o", png.string()};
    if (how.unlimited) args.push_back("-u");
    args.push_back(svg.string());
    const testsupport::RunResult r = testsupport::run(*testsupport::findProgram("rsvg-convert"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 400);
    if (r.exitCode != 0) return std::nullopt;
    const std::optional<std::string> bytes = base::readFile(png);
    if (!bytes) return std::nullopt;
    return decodeImageBytesWin(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}

// The same once xmllint has read the document without complaint.
std::optional<DecodedImageWin> checkedAndDrawn(const testsupport::ScratchDir& dir, const std::string& name,
                                               const std::string& document, Drawing how = {}) {
    const std::filesystem::path svg = dir.write(name + ".svg", document);
    const testsupport::RunResult lint =
        testsupport::run(*testsupport::findProgram("xmllint"), {"--noout", svg.string()});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.substr(0, 400);
    if (lint.exitCode != 0) return std::nullopt;
    return drawn(dir, name, svg, how);
}

std::array<int, 3> pixelAt(const DecodedImageWin& image, double x, double y) {
    const size_t k = (size_t(std::lround(y)) * size_t(image.width) + size_t(std::lround(x))) * 4;
    return {image.pixels[k], image.pixels[k + 1], image.pixels[k + 2]};
}

class ClipboardSvgTest : public LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        gHeadlessMode = true;
        useSampleFolder();
        gGateColorMode = GateColorModeWin::black;
        exportPointCloudDpi = 300;
        gInternalClipboard.reset();
        gInternalClipboardSeq = 0;
    }
    void TearDown() override {
        gGateColorMode = GateColorModeWin::black;
        exportPointCloudDpi = 300;
        gInternalClipboard.reset();
        gInternalClipboardSeq = 0;
        LayoutTileTest::TearDown();
    }

    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<PlotItem> items,
                                    const std::vector<std::string>& selected) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page(std::move(annots), items)}, 0);
        gLayoutDoc = doc;
        gPlotViewportIndex->rebuild(items);
        doc->setSelection(selected, false);
        return doc;
    }

    // The plot area of an item in a document whose origin is the page's.
    static CGRect areaIn(const PlotItem& item, const SelectionPdfPageWin& page) {
        const CGRect a = PlotPayloadBuilder::plotRect(*item.w, *item.h, false);
        return CGRect(*item.x - page.bounds.L + a.origin.x, *item.y - page.bounds.T + a.origin.y, a.size.width,
                      a.size.height);
    }

    // Something of the program's own on the clipboard before a copy.
    void putEarlierContent() {
        ASSERT_TRUE(OpenClipboard(window));
        EmptyClipboard();
        const std::string text = "earlier";
        ASSERT_TRUE(putClipboardBytesWin(u"EarlierFormat",
                                         std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
        CloseClipboard();
    }

    // The formats the program last published, by name.
    std::vector<std::pair<std::string, std::string>> published() {
        std::vector<std::pair<std::string, std::string>> out;
        const std::optional<platform::ClipboardSnapshot> s = driver.backend().published();
        if (!s) return out;
        for (const platform::ClipboardFormatData& f : s->formats) {
            std::string name = std::to_string(f.format);
            for (const auto& [id, text] : s->formatNames)
                if (id == f.format) name = std::string(text.begin(), text.end());
            out.emplace_back(name, f.bytes);
        }
        return out;
    }

    static std::optional<std::vector<uint8_t>> embeddedPng(const std::string& image) {
        const std::string url = href(image);
        if (!url.starts_with(kPngPrefix)) return std::nullopt;
        return base::base64Decode(std::string_view(url).substr(std::string_view(kPngPrefix).size()));
    }
};

TEST_F(ClipboardSvgTest, AShapeAndAGatedDotPlotMakeOneWellFormedDocument) {
    shell_test::addGateTo("a.fcs", panel_test::gate("g1", std::nullopt, 0, 1, "rect"));
    const PlotItem plot = plotOf("p1", "a.fcs", 40, 30);
    open({strokedRect("r", 300, 60), layoutdoc_test::rect("unselected", 320, 70)}, {plot}, {"r", "p1"});

    const std::optional<std::string> doc = buildSelectionSVGWin();
    ASSERT_TRUE(doc);
    svgtest::expectWellFormed(*doc);
    const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
    ASSERT_TRUE(page);
    const std::string w = SVGExport::num(static_cast<double>(page->width));
    const std::string h = SVGExport::num(static_cast<double>(page->height));
    EXPECT_NE(doc->find("width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\""),
              std::string::npos);

    const std::vector<std::string> body = elements(*doc);
    ASSERT_GE(body.size(), 4u);
    EXPECT_EQ(pathData(body[0]), "M 0.00 0.00 L " + w + " 0.00 L " + w + " " + h + " L 0.00 " + h + " Z");
    EXPECT_EQ(attribute(body[0], "fill"), "#ffffff");

    // The plot comes first at equal depth: its image, directly followed by
    // its frame over the same area.
    const CGRect area = areaIn(plot, *page);
    ASSERT_TRUE(body[1].starts_with("<image")) << body[1].substr(0, 80);
    EXPECT_EQ(images(body).size(), 1u);
    EXPECT_TRUE(href(body[1]).starts_with(kPngPrefix));
    EXPECT_EQ(attribute(body[1], "x"), SVGExport::num(area.origin.x));
    EXPECT_EQ(attribute(body[1], "y"), SVGExport::num(area.origin.y));
    EXPECT_EQ(attribute(body[1], "width"), SVGExport::num(area.size.width));
    EXPECT_EQ(attribute(body[1], "height"), SVGExport::num(area.size.height));
    EXPECT_EQ(attribute(body[2], "stroke"), "#333333");
    EXPECT_TRUE(pathData(body[2]).starts_with("M " + SVGExport::num(area.origin.x) + " " +
                                              SVGExport::num(area.origin.y)))
        << body[2];

    // The gate outline in black, labels as text, and the selected shape
    // last, shifted by the origin; the unselected one is not written.
    EXPECT_EQ(strokedIn(body, "#000000"), 1u);
    EXPECT_TRUE(std::any_of(body.begin(), body.end(), [](const std::string& e) { return e.starts_with("<text"); }));
    const std::string shape = "M " + SVGExport::num(300 - page->bounds.L) + " " + SVGExport::num(60 - page->bounds.T);
    ASSERT_EQ(strokedIn(body, "#0000ff"), 1u);
    EXPECT_EQ(attribute(body.back(), "stroke"), "#0000ff");
    EXPECT_TRUE(pathData(body.back()).starts_with(shape)) << body.back();
    EXPECT_EQ(strokedIn(body, "#000"), 0u);
}

TEST_F(ClipboardSvgTest, ALayoutPageIsItsPaperAtItsPrintScaleWithEveryObjectInPlace) {
    const PlotItem plot = plotOf("p1", "a.fcs", 40, 30);
    struct Case {
        const char* paper;
        std::optional<double> printScale;
        const char* width;
        const char* height;
    };
    for (const Case& c : {Case{"794x1123", std::nullopt, "794.00", "1123.00"},
                          Case{"794x1123", 50.0, "1588.00", "2246.00"},
                          Case{"1123x794", std::nullopt, "1123.00", "794.00"}}) {
        // Nothing selected: the page holds everything of the layout.
        std::shared_ptr<LayoutDoc> doc =
            open({strokedRect("r", 300, 60), strokedRect("s", 500, 700)}, {plot}, {});
        Layout page = doc->currentLayout();
        page.paper = c.paper;
        page.printScale = c.printScale;
        doc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
        gLayoutDoc = doc;

        const std::optional<std::string> svg = buildLayoutSVGWin();
        ASSERT_TRUE(svg) << c.paper;
        svgtest::expectWellFormed(*svg);
        const std::string w = c.width, h = c.height;
        EXPECT_NE(svg->find("width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\""),
                  std::string::npos)
            << c.paper;
        const std::vector<std::string> body = elements(*svg);
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(pathData(body[0]), "M 0.00 0.00 L " + w + " 0.00 L " + w + " " + h + " L 0.00 " + h + " Z");
        // The plot's picture and both shapes at their layout places.
        ASSERT_EQ(images(body).size(), 1u);
        const CGRect area = PlotPayloadBuilder::plotRect(*plot.w, *plot.h, false);
        EXPECT_EQ(attribute(images(body)[0], "x"), SVGExport::num(40 + area.origin.x));
        EXPECT_EQ(strokedIn(body, "#0000ff"), 2u);
        EXPECT_TRUE(pathData(body.back()).starts_with("M 500.00 700.00")) << body.back();
    }
    gLayoutDoc = nullptr;
    EXPECT_FALSE(buildLayoutSVGWin());
}

// A picture of the layout is stored as raw pixels, which no other program's
// SVG reader knows: in the copy and in the page's document it is a PNG that
// rsvg-convert draws, in a file xmllint accepts.
TEST_F(ClipboardSvgTest, APictureShowsInOtherProgramsReaders) {
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    ORV_REQUIRE_PROGRAM("xmllint");
    // 8 × 8 pixels, red on the left half and blue on the right.
    constexpr int64_t kSide = 8;
    std::vector<uint8_t> pixels;
    for (int64_t y = 0; y < kSide; ++y)
        for (int64_t x = 0; x < kSide; ++x) {
            const bool left = x < kSide / 2;
            pixels.insert(pixels.end(), {uint8_t(left ? 220 : 0), 0, uint8_t(left ? 0 : 220), 255});
        }
    Annotation picture = layoutdoc_test::rect("pic", 100, 80, 160, 120);
    picture.type = "image";
    picture.dataUrl = SharedText(makeRgbaDataURL(pixels, kSide, kSide));
    open({picture}, {}, {"pic"});

    const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
    ASSERT_TRUE(page);
    const std::optional<std::string> copy = buildSelectionSVGWin();
    const std::optional<std::string> whole = buildLayoutSVGWin();
    ASSERT_TRUE(copy && whole);
    testsupport::ScratchDir dir("svg-picture");
    struct Case {
        const char* name;
        const std::string* svg;
        double left, top;  // the picture's place in the document
    };
    for (const Case& c : {Case{"copy", &*copy, 100 - page->bounds.L, 80 - page->bounds.T},
                          Case{"page", &*whole, 100, 80}}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> found = images(elements(*c.svg));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(href(found[0]).starts_with(kPngPrefix)) << href(found[0]).substr(0, 40);

        const std::optional<DecodedImageWin> image = checkedAndDrawn(dir, c.name, *c.svg);
        ASSERT_TRUE(image);
        const auto at = [&](double x, double y) { return pixelAt(*image, x, y); };
        // Well inside each half of the picture, and white beside it.
        EXPECT_EQ(at(c.left + 40, c.top + 60), (std::array<int, 3>{220, 0, 0}));
        EXPECT_EQ(at(c.left + 120, c.top + 60), (std::array<int, 3>{0, 0, 220}));
        if (c.left > 10) {
            EXPECT_EQ(at(c.left - 5, c.top + 60), (std::array<int, 3>{255, 255, 255}));
        }
    }
}

// A page of large pictures, each beyond what the raw form could carry in one
// attribute that xmllint and rsvg-convert read: the page's document holds
// them as compressed PNGs that pngcheck accepts and rsvg-convert draws at
// their places, and the same page always gives the same bytes.
TEST_F(ClipboardSvgTest, APageOfLargePicturesShowsInOtherProgramsReaders) {
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    ORV_REQUIRE_PROGRAM("xmllint");
    ORV_REQUIRE_PROGRAM("pngcheck");
    constexpr int kW = 1800, kH = 1500;
    constexpr double kBoxW = 360, kBoxH = 300;
    using pixelfield::RGB;
    struct Picture {
        double left, top;
        std::optional<RGB> photoBase;  // a photo of this shading, else a plot
    };
    const Picture pictures[] = {{20, 20, RGB{120, 90, 60}},
                                {400, 20, RGB{60, 120, 160}},
                                {20, 340, RGB{160, 60, 120}},
                                {400, 340, std::nullopt}};
    constexpr RGB kBlock{200, 30, 30};
    std::vector<Annotation> objects;
    for (const Picture& p : pictures) {
        Annotation a = layoutdoc_test::rect("pic" + std::to_string(objects.size()), p.left, p.top, kBoxW, kBoxH);
        a.type = "image";
        const std::vector<uint8_t> pixels = p.photoBase ? pixelfield::photo(kW, kH, *p.photoBase, 7)
                                                        : pixelfield::plot(kW, kH, kBlock);
        a.dataUrl = SharedText(makeRgbaDataURL(pixels, kW, kH));
        objects.push_back(std::move(a));
    }
    open(std::move(objects), {}, {});

    const std::optional<std::string> svg = buildLayoutSVGWin();
    ASSERT_TRUE(svg);
    EXPECT_EQ(buildLayoutSVGWin(), svg);

    testsupport::ScratchDir dir("svg-large-pictures");
    const std::vector<std::string> found = images(elements(*svg));
    ASSERT_EQ(found.size(), std::size(pictures));
    for (size_t i = 0; i < found.size(); ++i) {
        const std::string url = href(found[i]);
        ASSERT_TRUE(url.starts_with(kPngPrefix)) << url.substr(0, 40);
        const std::optional<std::vector<uint8_t>> png = base::base64Decode(url.substr(strlen(kPngPrefix)));
        ASSERT_TRUE(png);
        const auto r = testsupport::runShell("pngcheck " +
                                             testsupport::shellQuoted(dir.write("pic.png", std::span(*png)).string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }

    const std::optional<DecodedImageWin> image = checkedAndDrawn(dir, "page", *svg);
    ASSERT_TRUE(image);
    const auto near = [](RGB drawn, RGB expected, int tolerance) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(drawn[k] - expected[k]) > tolerance) return false;
        return true;
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(std::to_string(int(p.left)) + "," + std::to_string(int(p.top)));
        // Where the picture has its place, the picture's own colours.
        for (const auto& [fx, fy] : {std::pair{0.25, 0.3}, std::pair{0.5, 0.5}, std::pair{0.8, 0.75}}) {
            const RGB drawn = pixelAt(*image, p.left + fx * kBoxW, p.top + fy * kBoxH);
            const int sx = int(fx * kW), sy = int(fy * kH);
            if (p.photoBase) {
                EXPECT_PRED3(near, drawn, pixelfield::photoShade(sx, sy, *p.photoBase), 8) << fx << "," << fy;
            } else if (pixelfield::inPlotBlock(sx, sy, kW, kH)) {
                EXPECT_PRED3(near, drawn, kBlock, 4) << fx << "," << fy;
            }
        }
        if (!p.photoBase) {
            EXPECT_PRED3(near, pixelAt(*image, p.left + 36, p.top + 21), (RGB{255, 255, 255}), 4);
        }
    }
    // Between the pictures, the page.
    EXPECT_EQ(pixelAt(*image, 390, 200), (std::array<int, 3>{255, 255, 255}));
}

// How a picture is stored: the program's raw pixels, or a PNG or JPEG file
// as a data URL.
enum class Stored { raw, png, jpeg };

struct StoredPicture {
    std::string url;
    std::vector<uint8_t> pixels;  // what the stored picture holds, RGBA
};

StoredPicture storedAs(Stored form, const std::vector<uint8_t>& rgba, int64_t width, int64_t height) {
    switch (form) {
        case Stored::raw: return {makeRgbaDataURL(rgba, width, height), rgba};
        case Stored::png: return {SVGExport::pngDataURL(rgba, width, height).value_or(""), rgba};
        case Stored::jpeg: {
            std::vector<uint8_t> rgb;
            rgb.reserve(rgba.size() / 4 * 3);
            for (size_t k = 0; k < rgba.size(); k += 4) rgb.insert(rgb.end(), {rgba[k], rgba[k + 1], rgba[k + 2]});
            const std::vector<uint8_t> jpeg = testsupport::jpegFromRgb(rgb, int(width), int(height), 92);
            // A lossy file holds what its decoder makes of it.
            std::optional<DecodedImageWin> decoded = decodeImageBytesWin(jpeg);
            return {"data:image/jpeg;base64," + base::base64Encode(jpeg),
                    decoded ? std::move(decoded->pixels) : std::vector<uint8_t>{}};
        }
    }
    return {};
}

class ClipboardSvgLargePictureTest : public ClipboardSvgTest, public ::testing::WithParamInterface<Stored> {};

// A photo too noisy for any compression to bring under the readers' limit
// for one attribute: the page's document is read by xmllint as it is, and
// rsvg-convert draws it, at 1× and at 2.5×, as it draws the same picture
// given whole to a reader without that limit — no seam, no row out of place.
TEST_P(ClipboardSvgLargePictureTest, APictureBeyondTheReadersLimitShowsWholeAndWithoutSeams) {
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    ORV_REQUIRE_PROGRAM("xmllint");
    constexpr int64_t kW = 4000, kH = 3000;
    // Off the unit grid, so that seams fall inside device pixels.
    constexpr double kLeft = 30.5, kTop = 40.25, kBoxW = 700, kBoxH = 525;
    std::vector<uint8_t> noise(size_t(kW * kH * 4));
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (size_t k = 0; k < noise.size(); k += 4) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        noise[k] = uint8_t(state >> 56);
        noise[k + 1] = uint8_t(state >> 48);
        noise[k + 2] = uint8_t(state >> 40);
        noise[k + 3] = 255;
    }
    // A solid block shows whether the picture stands where it should.
    constexpr int64_t kBlockX0 = 2000, kBlockX1 = 2800, kBlockY0 = 1000, kBlockY1 = 1600;
    for (int64_t y = kBlockY0; y < kBlockY1; ++y)
        for (int64_t x = kBlockX0; x < kBlockX1; ++x) {
            uint8_t* p = &noise[size_t((y * kW + x) * 4)];
            p[0] = 200, p[1] = 30, p[2] = 30;
        }
    const StoredPicture stored = storedAs(GetParam(), noise, kW, kH);
    ASSERT_GT(stored.url.size(), SVGExport::kMaxImageURL);
    ASSERT_EQ(stored.pixels.size(), noise.size());
    const std::vector<uint8_t>& pixels = stored.pixels;
    Annotation picture = layoutdoc_test::rect("pic", kLeft, kTop, kBoxW, kBoxH);
    picture.type = "image";
    picture.dataUrl = SharedText(stored.url);
    open({picture}, {}, {});
    const std::optional<std::string> svg = buildLayoutSVGWin();
    ASSERT_TRUE(svg);

    const std::vector<std::string> found = images(elements(*svg));
    ASSERT_GT(found.size(), 1u);
    for (const std::string& image : found) EXPECT_LE(href(image).size(), SVGExport::kMaxImageURL);

    // The reference: the whole picture in one element, drawn with the limit off.
    const std::optional<std::string> whole = SVGExport::pngDataURL(pixels, kW, kH);
    ASSERT_TRUE(whole);
    ASSERT_GT(whole->size(), size_t(10'000'000));
    const std::string width = attribute(svgtest::lines(*svg)[1], "width");
    const std::string height = attribute(svgtest::lines(*svg)[1], "height");
    ASSERT_FALSE(width.empty() || height.empty()) << svgtest::lines(*svg)[1].substr(0, 200);
    const std::string reference =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
        "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
        "\">\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n<image x=\"" + SVGExport::num(kLeft) +
        "\" y=\"" + SVGExport::num(kTop) + "\" width=\"" + SVGExport::num(kBoxW) + "\" height=\"" +
        SVGExport::num(kBoxH) + "\" href=\"" + *whole + "\" preserveAspectRatio=\"none\"/>\n</svg>\n";

    // A JPEG's block is only near its colour.
    const int blockTolerance = GetParam() == Stored::jpeg ? 6 : 0;
    testsupport::ScratchDir dir("svg-huge-picture");
    const std::filesystem::path referenceFile = dir.write("reference.svg", reference);
    for (const double zoom : {1.0, 2.5}) {
        SCOPED_TRACE(zoom);
        const std::string tag = zoom == 1 ? "1x" : "2.5x";
        const std::optional<DecodedImageWin> got = checkedAndDrawn(dir, "page-" + tag, *svg, {zoom, false});
        const std::optional<DecodedImageWin> want = drawn(dir, "reference-" + tag, referenceFile, {zoom, true});
        ASSERT_TRUE(got && want);
        ASSERT_EQ(got->width, want->width);
        ASSERT_EQ(got->height, want->height);
        // Row by row over the picture: a seam lightens or shifts a whole
        // row by tens of levels; resampling alone moves a row's mean by a
        // fraction of one.
        const int64_t x0 = int64_t(std::ceil(kLeft * zoom)), x1 = int64_t((kLeft + kBoxW) * zoom);
        const int64_t y0 = int64_t(std::ceil(kTop * zoom)), y1 = int64_t((kTop + kBoxH) * zoom);
        double worstRow = 0;
        int worstPixel = 0;
        for (int64_t y = y0; y < y1; ++y) {
            int64_t sum = 0;
            for (int64_t x = x0; x < x1; ++x) {
                const size_t k = size_t((y * got->width + x) * 4);
                for (size_t c = 0; c < 3; ++c) {
                    const int d = std::abs(int(got->pixels[k + c]) - int(want->pixels[k + c]));
                    sum += d;
                    worstPixel = std::max(worstPixel, d);
                }
            }
            worstRow = std::max(worstRow, double(sum) / double(3 * (x1 - x0)));
        }
        EXPECT_LE(worstRow, 1.0);
        EXPECT_LE(worstPixel, 8);
        // The block where the picture has it, the page beside the picture.
        const double bx = kLeft + kBoxW * (kBlockX0 + kBlockX1) / 2.0 / kW;
        const double by = kTop + kBoxH * (kBlockY0 + kBlockY1) / 2.0 / kH;
        const std::array<int, 3> block = pixelAt(*got, bx * zoom, by * zoom);
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(block[c], (std::array<int, 3>{200, 30, 30})[c], blockTolerance) << c;
        EXPECT_EQ(pixelAt(*got, (kLeft - 10) * zoom, by * zoom), (std::array<int, 3>{255, 255, 255}));
        EXPECT_EQ(pixelAt(*got, bx * zoom, (kTop + kBoxH + 10) * zoom), (std::array<int, 3>{255, 255, 255}));
    }
}

INSTANTIATE_TEST_SUITE_P(StoredForms, ClipboardSvgLargePictureTest,
                         ::testing::Values(Stored::raw, Stored::png, Stored::jpeg),
                         [](const ::testing::TestParamInfo<Stored>& info) {
                             return std::string(info.param == Stored::raw   ? "RawPixels"
                                                : info.param == Stored::png ? "PNG"
                                                                            : "JPEG");
                         });

// Stored files are written as they are unless one attribute cannot hold
// them, and one that does not decode is never dropped.
TEST_F(ClipboardSvgTest, StoredPicturesThatNeedNoStripsOrCannotBeReadStayAsTheyAre) {
    std::vector<uint8_t> rgba(size_t(40 * 30 * 4), 0);
    for (size_t k = 0; k < rgba.size(); ++k) rgba[k] = uint8_t(k * 7 + 3);
    const std::string smallPng = SVGExport::pngDataURL(rgba, 40, 30).value_or("");
    ASSERT_FALSE(smallPng.empty());
    std::string undecodable = "data:image/png;base64,";
    undecodable.resize(SVGExport::kMaxImageURL + 1000, 'A');
    for (const std::string* url : {&smallPng, static_cast<const std::string*>(&undecodable)}) {
        SCOPED_TRACE(url->size());
        Annotation picture = layoutdoc_test::rect("pic", 10, 10, 40, 30);
        picture.type = "image";
        picture.dataUrl = SharedText(*url);
        open({picture}, {}, {});
        const std::optional<std::string> svg = buildLayoutSVGWin();
        ASSERT_TRUE(svg);
        const std::vector<std::string> found = images(elements(*svg));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(href(found[0]) == *url);
    }
}

TEST_F(ClipboardSvgTest, GatesFollowTheGateColourMode) {
    GateObj g = panel_test::gate("g1", std::nullopt, 0, 1, "rect");
    g.color = "#ff0000";
    shell_test::addGateTo("a.fcs", g);
    open({}, {plotOf("p1", "a.fcs", 0, 0)}, {"p1"});
    for (const auto& [mode, colour] : {std::pair{GateColorModeWin::black, "#000000"},
                                      std::pair{GateColorModeWin::colored, "#ff0000"}}) {
        gGateColorMode = mode;
        const std::optional<std::string> doc = buildSelectionSVGWin();
        ASSERT_TRUE(doc);
        EXPECT_EQ(strokedIn(elements(*doc), colour), 1u) << colour;
    }
}

TEST_F(ClipboardSvgTest, ALoneRectangleGetsItsInkMarginAroundIt) {
    open({strokedRect("r", 10, 20)}, {}, {"r"});
    const std::optional<std::string> doc = buildSelectionSVGWin();
    ASSERT_TRUE(doc);
    const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
    ASSERT_TRUE(page);
    EXPECT_GT(page->width, 100);
    EXPECT_LE(page->width, 110);
    EXPECT_GT(page->height, 50);
    EXPECT_LE(page->height, 60);
    const std::vector<std::string> body = elements(*doc);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(attribute(body[0], "fill"), "#ffffff");
    EXPECT_EQ(attribute(body[1], "stroke"), "#0000ff");
}

TEST_F(ClipboardSvgTest, AHistogramHasCurvesButNoImageAndNoYTicks) {
    PlotItem hist = plotOf("h", "a.fcs", 0, 0);
    hist.graphType = "hist";
    hist.yChan.reset();
    PlotItem dots = plotOf("d", "a.fcs", 0, 0);
    for (const PlotItem& item : {hist, dots}) {
        open({}, {item}, {*item.id});
        const std::optional<std::string> doc = buildSelectionSVGWin();
        ASSERT_TRUE(doc);
        const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
        ASSERT_TRUE(page);
        const std::vector<std::string> body = elements(*doc);
        const CGRect area = areaIn(item, *page);
        // A y tick runs from 3 units left of the area to its edge.
        const std::string yTick = "M " + SVGExport::num(area.origin.x - 3) + " ";
        const auto yTicks = std::count_if(body.begin(), body.end(),
                                          [&](const std::string& e) { return pathData(e).starts_with(yTick); });
        const bool histogram = *item.id == "h";
        EXPECT_EQ(images(body).size(), histogram ? 0u : 1u) << *item.id;
        EXPECT_EQ(yTicks > 0, !histogram) << *item.id;
        if (histogram) {
            // Frame, then the series' area and curve in the default series colour.
            ASSERT_GE(body.size(), 4u);
            EXPECT_EQ(attribute(body[1], "stroke"), "#333333");
            EXPECT_EQ(attribute(body[2], "fill"), PDFVectorExport::kDefaultSeriesColor);
            EXPECT_EQ(attribute(body[3], "stroke"), PDFVectorExport::kDefaultSeriesColor);
        }
    }
}

TEST_F(ClipboardSvgTest, APlotWhoseSampleIsGoneWritesNothingAndTheRestStays) {
    open({strokedRect("r", 300, 60)}, {plotOf("p1", "missing.fcs", 0, 0)}, {"r", "p1"});
    const std::optional<std::string> doc = buildSelectionSVGWin();
    ASSERT_TRUE(doc);
    const std::vector<std::string> body = elements(*doc);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(attribute(body[1], "stroke"), "#0000ff");
}

TEST_F(ClipboardSvgTest, ThePointCloudResolutionSetsTheRasterSize) {
    const PlotItem plot = plotOf("p1", "a.fcs", 0, 0);
    open({}, {plot}, {"p1"});
    std::vector<int64_t> widths;
    for (const double dpi : {300.0, 600.0}) {
        exportPointCloudDpi = dpi;
        const std::optional<std::string> doc = buildSelectionSVGWin();
        ASSERT_TRUE(doc);
        const std::vector<std::string> found = images(elements(*doc));
        ASSERT_EQ(found.size(), 1u);
        const std::optional<std::vector<uint8_t>> bytes = embeddedPng(found[0]);
        ASSERT_TRUE(bytes);
        const std::string_view chunks(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        EXPECT_EQ(chunks.find("pHYs"), std::string_view::npos) << "no resolution chunk";
        const std::optional<DecodedImageWin> png = decodeImageBytesWin(*bytes);
        ASSERT_TRUE(png);
        widths.push_back(png->width);
    }
    const double side = PlotPayloadBuilder::plotRect(*plot.w, *plot.h, false).size.width;
    EXPECT_EQ(widths[0], std::lround(side * 300 / 72));
    EXPECT_EQ(widths[1], std::lround(side * 600 / 72));
}

TEST_F(ClipboardSvgTest, ACopyLeavesOnlyTheSvgBytesOnTheClipboard) {
    open({strokedRect("r", 10, 20)}, {}, {"r"});
    putEarlierContent();
    const DWORD before = GetClipboardSequenceNumber();
    ASSERT_TRUE(copySelectionAsSVGWin(window));
    const std::optional<std::string> doc = buildSelectionSVGWin();
    ASSERT_TRUE(doc);

    const auto formats = published();
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].first, "image/svg+xml");
    EXPECT_EQ(formats[0].second, *doc);  // exactly the text, no ending NUL
    EXPECT_NE(GetClipboardSequenceNumber(), before);
    // The program's own copy is not made and its sequence number not noted.
    EXPECT_FALSE(gInternalClipboard);
    EXPECT_EQ(gInternalClipboardSeq, 0u);
}

TEST_F(ClipboardSvgTest, NothingSelectedCopiesNothing) {
    EXPECT_FALSE(buildSelectionSVGWin()) << "no layout document";
    open({strokedRect("r", 10, 20)}, {}, {});
    putEarlierContent();
    const auto earlier = published();
    const DWORD before = GetClipboardSequenceNumber();
    EXPECT_FALSE(buildSelectionSVGWin());
    EXPECT_FALSE(copySelectionAsSVGWin(window));
    EXPECT_EQ(published(), earlier);
    EXPECT_EQ(GetClipboardSequenceNumber(), before);
    EXPECT_TRUE(driver.backend().beeps().empty()) << "the caller beeps";
}

TEST_F(ClipboardSvgTest, TheObjectMenuCopiesAsSvgAndBeepsWhenNothingWasCopied) {
    auto doc = open({strokedRect("r", 10, 20)}, {}, {"r"});
    putEarlierContent();
    applyObjectMenuChoiceWin(23);
    const auto formats = published();
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].first, "image/svg+xml");
    EXPECT_TRUE(driver.backend().beeps().empty());

    putEarlierContent();
    const auto earlier = published();
    doc->setSelection({}, false);
    applyObjectMenuChoiceWin(23);
    EXPECT_EQ(published(), earlier);
    EXPECT_EQ(driver.backend().beeps(), std::vector<UINT>{0});
}

}  // namespace
