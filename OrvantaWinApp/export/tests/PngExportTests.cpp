// Raster export of the layout: pixel sizes from the region and the DPI in
// single precision, placement of paper, images, plots and objects, the
// white page and the transparent selection (unselected objects inside its
// region included), the selection's region, and the PNG files: asked for
// only once there is something to save, written where the user says,
// nothing on cancel, a failed write told.

#include <gtest/gtest.h>

#include <functional>

#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/Base64.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

using platform::ModalKind;
using platform::ModalRecord;
using platform::ModalRequest;

Annotation filledRect(std::string id, double x, double y, double w, double h, const std::string& colour) {
    Annotation a = layoutdoc_test::rect(std::move(id), x, y, w, h);
    a.fillColor = colour;
    a.color = colour;
    return a;
}

class PngExportTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;
    testsupport::ScratchDir dir{"pngexport"};
    HWND owner = nullptr;

    void SetUp() override {
        WithSoftwareBackend::SetUp();
        owner = shell_test::createPlainWindow(u"PngExportOwner", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
        exportPngDpi = 144;
    }

    // The page as the layout window would show it: paper, image tiles and
    // object bands built from the document.
    std::shared_ptr<LayoutDoc> openSheet(std::vector<Annotation> annots, const std::vector<std::string>& selected,
                                         const std::string& paper = "794x1123") {
        Layout page = layoutdoc_test::page(std::move(annots));
        page.paper = paper;
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        rebuildLayoutTilesFromDoc(true);
        buildPaperTile();
        return doc;
    }

    // The sheet exported as `name` at `dpi`, read back.
    std::optional<DecodedImageWin> exportedAt(const std::string& name, int64_t dpi) {
        exportPngDpi = static_cast<double>(dpi);
        const std::filesystem::path path = dir / (name + std::to_string(dpi) + ".png");
        driver.answerSavePath(base::utf8ToUtf16(path.string()));
        exportLayoutPNGWin(owner);
        return readPNG(path);
    }

    static std::vector<uint8_t> pixelAt(const LayoutRasterWin& r, int64_t x, int64_t y) {
        const size_t i = static_cast<size_t>((y * r.pixelWidth + x) * 4);
        return {r.pixels.begin() + static_cast<std::ptrdiff_t>(i), r.pixels.begin() + static_cast<std::ptrdiff_t>(i + 4)};
    }

    std::vector<ModalRecord> requestsOf(ModalKind kind) const {
        std::vector<ModalRecord> out;
        for (const ModalRecord& r : driver.requests())
            if (r.request.kind == kind) out.push_back(r);
        return out;
    }

    static std::optional<DecodedImageWin> readPNG(const std::filesystem::path& path) {
        const std::optional<std::string> bytes = base::readFile(path);
        if (!bytes) return std::nullopt;
        return decodeImageBytesWin(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    }
};

using Pixel = std::vector<uint8_t>;
const Pixel kWhite = {255, 255, 255, 255};
const Pixel kRed = {255, 0, 0, 255};
const Pixel kBlue = {0, 0, 255, 255};

TEST_F(PngExportTest, AnA4PageAt144DpiIsWhiteWithItsObjectsInPlace) {
    openSheet({filledRect("r", 100, 200, 50, 40, "#ff0000")}, {});
    const std::optional<LayoutRasterWin> r = layoutExportRGBA(0, 0, 794, 1123, 144, true, 1, 1, 1, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pixelWidth, 1191);
    EXPECT_EQ(r->pixelHeight, 1685);  // 1684.5 rounded up
    ASSERT_EQ(r->pixels.size(), 1191u * 1685u * 4u);
    EXPECT_EQ(pixelAt(*r, 5, 5), kWhite);
    EXPECT_EQ(pixelAt(*r, 1190, 1684), kWhite);
    EXPECT_EQ(pixelAt(*r, 187, 330), kRed);  // (125, 220) × 1.5
    EXPECT_EQ(pixelAt(*r, 140, 330), kWhite);
}

TEST_F(PngExportTest, NothingWithoutBackendSizeOrTiles) {
    EXPECT_FALSE(layoutExportRGBA(0, 0, 100, 100, 96, true, 1, 1, 1, 1));  // no tiles at all
    openSheet({filledRect("r", 0, 0, 10, 10, "#ff0000")}, {});
    EXPECT_FALSE(layoutExportRGBA(0, 0, 0, 100, 96, true, 1, 1, 1, 1));
    EXPECT_FALSE(layoutExportRGBA(0, 0, 100, -1, 96, true, 1, 1, 1, 1));
    EXPECT_TRUE(layoutExportRGBA(0, 0, 100, 100, 96, true, 1, 1, 1, 1));
    gBackend = nullptr;
    EXPECT_FALSE(layoutExportRGBA(0, 0, 100, 100, 96, true, 1, 1, 1, 1));
}

TEST_F(PngExportTest, TilesArePlacedByRoundingAndKeepAtLeastOnePixel) {
    gAnnotBands = std::vector<AnnotBand>{};
    gLayoutTiles = std::vector<LayoutTile>{LayoutTile{PlotGPUData{}, SheetRect{10.3f, 20.5f, 0.1f, 7.7f}, std::nullopt, "p"}};
    std::vector<PlacedTile> tiles;
    std::vector<std::optional<TileScissor>> clips;
    renderLayoutToRGBAWin(tiles, clips, TileScissor{1, 2, 3, 4}, 5, 10, 2);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].x, 11);  // 10.6
    EXPECT_EQ(tiles[0].y, 21);  // 21 exactly
    EXPECT_EQ(tiles[0].w, 1);   // 0.2 held to 1
    EXPECT_EQ(tiles[0].h, 15);  // 15.4
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], (TileScissor{1, 2, 3, 4}));
}

// The ink of one row (vertical) or one column (horizontal) of the raster
// between two pixels, in pixels of full black: the width a black line
// across that span is drawn at.
double inkAcross(const LayoutRasterWin& r, int64_t at, int64_t from, int64_t to, bool alongRow) {
    double ink = 0;
    for (int64_t k = from; k < to; ++k) {
        const int64_t x = alongRow ? k : at, y = alongRow ? at : k;
        ink += (255.0 - r.pixels[static_cast<size_t>((y * r.pixelWidth + x) * 4)]) / 255.0;
    }
    return ink;
}

// The rightmost column of rows [top, bottom) holding any ink; -1 for none.
int64_t rightmostInk(const LayoutRasterWin& r, int64_t top, int64_t bottom) {
    for (int64_t x = r.pixelWidth - 1; x >= 0; --x)
        for (int64_t y = top; y < bottom; ++y)
            if (r.pixels[static_cast<size_t>((y * r.pixelWidth + x) * 4)] < 128) return x;
    return -1;
}

// A stroke is drawn as wide as it is in pixels of the PNG, as PDF readers
// draw it, whatever the window's zoom: 0.75 pt is 1.5 px at 144 dpi, and a
// tenth of a point (0.2 px) is held to half a pixel, the least width that
// cannot fall between the samples. Held to a pixel of the window's view at
// its 140 % instead, the tenth of a point came out 1.07 px wide and a graph
// of such edges black.
TEST_F(PngExportTest, StrokesAreDrawnAtTheirWidthInPixelsOfTheExport) {
    gLayoutFit = 1.4f;
    const struct {
        double pt;
        bool vertical;
        double wantPx;
    } cases[] = {{0.1, true, 0.5}, {0.1, false, 0.5}, {0.75, true, 1.5}, {0.75, false, 1.5}, {2, true, 4}};
    for (const auto& c : cases) {
        // Across the middle of the sheet, off the pixel grid by a fifth.
        Annotation a = c.vertical ? layoutdoc_test::line("l", 300.2, 100, 300.2, 500)
                                  : layoutdoc_test::line("l", 100, 300.2, 500, 300.2);
        a.color = "#000000";
        a.size = c.pt;
        openSheet({a}, {});
        const std::optional<LayoutRasterWin> r = layoutExportRGBA(0, 0, 794, 1123, 144, true, 1, 1, 1, 1);
        ASSERT_TRUE(r);
        for (const int64_t along : {300, 450, 600}) {
            EXPECT_NEAR(inkAcross(*r, along, 440, 460, c.vertical), c.wantPx, 0.1)
                << c.pt << " pt " << (c.vertical ? "vertical" : "horizontal") << " at " << along;
        }
    }
}

// A rule drawn as a row of filled bars a tenth of a point wide, 1.1 pt long
// and 0.4 pt apart, as a form's label lines are set: at 144 dpi each bar is
// 0.2 px wide, less than the distance between two samples of a pixel, so it
// fell on one sample at one place and between them at the next, and the
// rule came out as grey spots with white columns between. It is drawn with
// the ink of its area (a quarter of the rule's band) and without a gap, in
// both directions, whether the export builds its own bands or takes the
// window's at the same zoom.
TEST_F(PngExportTest, ARuleOfBarsThinnerThanASampleKeepsItsInkWithoutGaps) {
    const double pt = 4.0 / 3, width = 0.1 * pt, length = 1.1 * pt, pitch = 0.4 * pt;
    const int bars = 150;
    const double x0 = 100.3, y0 = 300.2;
    for (const float fit : {1.4f, 1.5f}) {
        for (const bool vertical : {true, false}) {
            std::vector<Annotation> rule;
            for (int k = 0; k < bars; ++k) {
                const double a = x0 + k * pitch, b = y0;
                std::vector<std::vector<double>> ring = {
                    {a, b}, {a, b + length}, {a + width, b + length}, {a + width, b}, {a, b}};
                if (!vertical)
                    for (std::vector<double>& p : ring) std::swap(p[0], p[1]);
                Annotation bar = layoutdoc_test::polygon("b" + std::to_string(k), ring);
                bar.fillColor = "#000000";
                rule.push_back(bar);
            }
            gLayoutFit = fit;
            openSheet(rule, {});
            const std::optional<LayoutRasterWin> r = layoutExportRGBA(0, 0, 794, 1123, 144, true, 1, 1, 1, 1);
            ASSERT_TRUE(r);
            // Across the rule's band, a pixel either side; along it, inside
            // its ends.
            const int64_t acrossFrom = static_cast<int64_t>(y0 * 1.5) - 1;
            const int64_t acrossTo = static_cast<int64_t>((y0 + length) * 1.5) + 2;
            const int64_t alongFrom = static_cast<int64_t>(x0 * 1.5) + 2;
            const int64_t alongTo = static_cast<int64_t>((x0 + (bars - 1) * pitch) * 1.5) - 2;
            const double want = width / pitch * length * 1.5;  // 0.55 px of black per column
            double sum = 0, least = INFINITY;
            for (int64_t along = alongFrom; along < alongTo; ++along) {
                const double ink = inkAcross(*r, along, acrossFrom, acrossTo, !vertical);
                sum += ink;
                least = std::min(least, ink);
            }
            const double mean = sum / static_cast<double>(alongTo - alongFrom);
            const std::string what =
                std::string(vertical ? "vertical" : "horizontal") + " bars, window at " + std::to_string(fit);
            EXPECT_NEAR(mean, want, 0.06 * want) << what;
            EXPECT_GT(least, 0.4 * want) << what << ": a column without ink";
        }
    }
}

// Liberation Serif as the PDF import hands an embedded face on, with its
// own glyphs for the ASCII letters and the hyphen; nothing when it is missing.
std::optional<std::string> registerSerifLetters() {
    const std::optional<std::string> bytes = base::readFile(importedfacetest::kSerif);
    if (!bytes) return std::nullopt;
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    const auto own = program ? EmbeddedFontImport::unicodeGlyphs(program->data) : std::nullopt;
    if (!own) return std::nullopt;
    std::map<char32_t, uint16_t> glyphs;
    for (char32_t c = 0x21; c < 0x7F; ++c)
        if (const auto it = own->find(c); it != own->end()) glyphs.emplace(c, it->second);
    const auto face = EmbeddedFontImport::withTextGlyphs(*program, {glyphs, {}, {}});
    if (!face) return std::nullopt;
    AnnotFontResolver::shared()->registerEmbeddedFont(face->contentId, face->data);
    if (!AnnotFontResolver::shared()->hasEmbeddedFont(face->contentId)) return std::nullopt;
    return face->contentId;
}

// The words of a justified line stand where the layout set them, each run
// at its place and each letter of a run at the advance the layout measured
// it with: the last letter of the line ends where the same letter drawn on
// its own at the layout's pen position ends, in a system face and in one
// that came with a PDF. Drawn at the raster's advances (whole pixels of
// twice the size), the letters of each word drifted from the layout's and
// the PDF export's places, closing or opening the word spaces.
TEST_F(PngExportTest, AJustifiedLineEndsWhereTheLayoutSetsItsLastLetter) {
    const std::optional<std::string> serif = registerSerifLetters();
    ASSERT_TRUE(serif) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const std::string words[] = {"Its", "features", "include", "well-tuned", "layout",
                                 "for", "placing",  "nodes",   "and",        "stream-oriented"};
    const struct {
        std::optional<std::string> face;
        bool mono;
    } faces[] = {{std::nullopt, false}, {std::nullopt, true}, {serif, false}};
    for (const auto& f : faces) {
        Annotation line = layoutdoc_test::label("t", 40, 300, 10);
        line.color = "#000000";
        line.mono = f.mono;
        line.text = "";
        const std::string open = f.face ? "<span data-face=\"" + *f.face + "\">" : "<span>";
        const std::string close = "</span>";
        line.html = "<span style=\"color:#000000\"><span style=\"font-size:10pt\">" + open;
        for (size_t i = 0; i < std::size(words); ++i) {
            if (i > 0) {
                *line.text += " ";
                *line.html += "<span style=\"font-size:14.5pt\"> </span>";
            }
            *line.text += words[i];
            *line.html += words[i];
        }
        *line.html += close + "</span></span>";

        const TextLayout::Result laid = TextLayout::layout(TextLayout::makeTextLayoutModel(line));
        ASSERT_FALSE(laid.runsLocal.empty());
        const TextLayout::Run last = laid.runsLocal.back();
        ASSERT_EQ(last.text, words[std::size(words) - 1]);
        ASSERT_EQ(last.embeddedFontId, f.face);
        ASSERT_EQ(last.fam == 2, f.mono);
        const auto fonts = AnnotFontResolver::shared();
        const std::string_view head = std::string_view(last.text).substr(0, last.text.size() - 1);
        const double before = f.face ? fonts->embeddedTextWidth(head, *f.face, last.fam, false, false, last.px)
                                     : fonts->textWidth(head, last.fam, false, false, last.px);

        // The last letter alone, as a text of the same style whose run starts
        // at the layout's pen position for it.
        Annotation alone = line;
        alone.id = "s";
        alone.y = 400;
        alone.text = "d";
        alone.html =
            "<span style=\"color:#000000\"><span style=\"font-size:10pt\">" + open + "d" + close + "</span></span>";
        const TextLayout::Result single = TextLayout::layout(TextLayout::makeTextLayoutModel(alone));
        ASSERT_EQ(single.runsLocal.size(), 1u);
        alone.x = 40 + last.lx + before - single.runsLocal[0].lx;

        openSheet({line, alone}, {});
        const std::optional<LayoutRasterWin> r = layoutExportRGBA(0, 0, 794, 1123, 144, true, 1, 1, 1, 1);
        ASSERT_TRUE(r);
        const int64_t lineEnd = rightmostInk(*r, 450, 480);
        const int64_t letterEnd = rightmostInk(*r, 600, 630);
        ASSERT_GT(lineEnd, 0);
        ASSERT_GT(letterEnd, 0);
        // Each glyph lands on a whole design pixel: 1.5 pixels of the PNG.
        EXPECT_LE(std::abs(lineEnd - letterEnd), 2)
            << (f.face   ? "imported face"
                : f.mono ? "monospace"
                         : "sans")
            << ": the line ends at " << lineEnd << ", its last letter alone at " << letterEnd;
    }
}

TEST_F(PngExportTest, TheSelectionRegionIsALoneImagesBoxOrTheBoundsRoundedUp) {
    auto doc = openSheet({shell_test::redImage("i", 10.5, 20.25)}, {"i"});
    EXPECT_EQ(selectionExportRegion(*doc), (ExportRegionWin{10.5f, 20.25f, 40, 20}));

    Annotation a = shell_test::redImage("a", 5.5, 7.25);
    a.w = 5;
    a.h = 3;
    Annotation b = shell_test::redImage("b", 10.7, 7.25);
    b.w = 5;
    b.h = 3;
    doc = openSheet({a, b}, {"a", "b"});
    const std::optional<ExportRegionWin> region = selectionExportRegion(*doc);
    ASSERT_TRUE(region);
    EXPECT_EQ(*region, (ExportRegionWin{5.5f, 7.25f, 11, 3}));  // 10.2 × 3 rounded up
    const std::optional<LayoutRasterWin> r =
        layoutExportRGBA(region->x, region->y, region->w, region->h, 300, false, 0, 0, 0, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pixelWidth, 34);
    EXPECT_EQ(r->pixelHeight, 9);  // 9.375
    EXPECT_EQ(pixelAt(*r, 0, 0), kRed);

    doc = openSheet({a}, {});
    EXPECT_FALSE(selectionExportRegion(*doc));
}

TEST_F(PngExportTest, TheSelectionIsTransparentAroundAndShowsWhatOverlapsIt) {
    openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000"), filledRect("over", 25, 10, 20, 20, "#0000ff")}, {"r"});
    const std::optional<ExportRegionWin> region = selectionExportRegion(*gLayoutDoc.get());
    ASSERT_TRUE(region);
    const std::optional<LayoutRasterWin> r =
        layoutExportRGBA(region->x, region->y, region->w, region->h, 96, false, 0, 0, 0, 0);
    ASSERT_TRUE(r);
    const auto at = [&](double pageX, double pageY) {
        return pixelAt(*r, static_cast<int64_t>(pageX - region->x), static_cast<int64_t>(pageY - region->y));
    };
    EXPECT_EQ(at(15, 20), kRed);
    EXPECT_EQ(at(28, 20), kBlue);  // the unselected object on top
    EXPECT_EQ(pixelAt(*r, 0, 0)[3], 0);
}

TEST_F(PngExportTest, TheLayoutPNGIsAskedForAfterRenderingAndWrittenAtItsDpi) {
    openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000")}, {}, "200x100");
    exportPngDpi = 192;
    driver.answerCancel(ModalKind::saveFile);
    exportLayoutPNGWin(owner);
    ASSERT_EQ(requestsOf(ModalKind::saveFile).size(), 1u);
    const ModalRequest asked = requestsOf(ModalKind::saveFile)[0].request;
    EXPECT_EQ(asked.initialName, u"layout.png");
    EXPECT_EQ(asked.defaultExt, u"png");
    EXPECT_EQ(asked.owner, owner);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    const std::filesystem::path path = dir / "page.png";
    driver.answerSavePath(base::utf8ToUtf16(path.string()));
    exportLayoutPNGWin(owner);
    const std::optional<DecodedImageWin> png = readPNG(path);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 400);
    EXPECT_EQ(png->height, 200);
    EXPECT_NEAR(png->dpiX, 192, 0.1);
    EXPECT_EQ(Pixel(png->pixels.begin(), png->pixels.begin() + 4), kWhite);
    EXPECT_TRUE(requestsOf(ModalKind::messageBox).empty());
}

TEST_F(PngExportTest, TextUnderALaterWhiteRectIsHiddenInThePNG) {
    // A text, a white rect laid over it, and the same text uncovered below,
    // with the view at 1.5 pixels per design pixel (144 dpi).
    gLayoutFit = 1.5f;
    openSheet({layoutdoc_test::label("t", 40, 40, 24), filledRect("cover", 30, 30, 200, 80, "#ffffff"),
               layoutdoc_test::label("u", 40, 140, 24)},
              {}, "300x200");
    // At the view's own scale the window's bands are drawn; at any other
    // they are built for the export.
    for (const int64_t dpi : {144, 96}) {
        const std::optional<DecodedImageWin> png = exportedAt("page", dpi);
        ASSERT_TRUE(png) << dpi;
        const double e = static_cast<double>(dpi) / 96;
        const auto darkIn = [&](double x0, double y0, double x1, double y1) {
            int64_t dark = 0;
            for (auto y = static_cast<int64_t>(y0 * e); y < static_cast<int64_t>(y1 * e); ++y)
                for (auto x = static_cast<int64_t>(x0 * e); x < static_cast<int64_t>(x1 * e); ++x)
                    dark += png->pixels[static_cast<size_t>((y * png->width + x) * 4)] < 200;
            return dark;
        };
        EXPECT_EQ(darkIn(30, 30, 230, 110), 0) << dpi << " dpi: the covered text shows through";
        EXPECT_GT(darkIn(30, 130, 230, 190), 50) << dpi << " dpi: the uncovered text draws";
    }
}

// An opaque blue image object over (x, y, w, h), its picture a 4 × 2 PNG.
Annotation bluePngImage(std::string id, double x, double y, double w, double h) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 8; ++i) rgba.insert(rgba.end(), {0, 0, 255, 255});
    const std::optional<std::vector<uint8_t>> png = PNGEncoder::encodeRGBA(rgba, 4, 2, std::nullopt);
    return layoutdoc_test::image(std::move(id), png ? "data:image/png;base64," + base::base64Encode(*png) : "", x,
                                 y, w, h);
}

TEST_F(PngExportTest, TextUnderALaterImageIsHiddenInThePNG) {
    // A text with an opaque image laid over it, and a second image with a
    // text laid over it in turn, at 1.5 pixels per design pixel (144 dpi).
    gLayoutFit = 1.5f;
    openSheet({layoutdoc_test::label("t", 40, 40, 24), bluePngImage("cover", 30, 30, 200, 80),
               bluePngImage("under", 30, 130, 200, 80), layoutdoc_test::label("u", 40, 140, 24)},
              {}, "300x250");
    // At the view's own scale the window's bands and image tiles are drawn;
    // at any other they are built for the export.
    for (const int64_t dpi : {144, 96}) {
        const std::optional<DecodedImageWin> png = exportedAt("image", dpi);
        ASSERT_TRUE(png) << dpi;
        const double e = static_cast<double>(dpi) / 96;
        // Pixels in the box that are the image's blue, and that are dark.
        const auto count = [&](double x0, double y0, double x1, double y1) {
            std::pair<int64_t, int64_t> blueDark{0, 0};
            for (auto y = static_cast<int64_t>(y0 * e); y < static_cast<int64_t>(y1 * e); ++y)
                for (auto x = static_cast<int64_t>(x0 * e); x < static_cast<int64_t>(x1 * e); ++x) {
                    const uint8_t* p = &png->pixels[static_cast<size_t>((y * png->width + x) * 4)];
                    blueDark.first += p[0] < 30 && p[1] < 30 && p[2] > 225;
                    blueDark.second += p[2] < 200;
                }
            return blueDark;
        };
        const int64_t inside = static_cast<int64_t>(196 * e) * static_cast<int64_t>(76 * e);
        const auto [coverBlue, coverDark] = count(32, 32, 228, 108);
        EXPECT_EQ(coverBlue, inside) << dpi << " dpi: the covered text shows through the image";
        EXPECT_EQ(coverDark, 0) << dpi;
        const auto [underBlue, underDark] = count(32, 132, 228, 208);
        EXPECT_LT(underBlue, inside) << dpi << " dpi: the text over the earlier image is hidden";
        EXPECT_GT(underDark, 50) << dpi << " dpi: the text over the earlier image draws";
    }
}

TEST_F(PngExportTest, AFailedWriteIsToldAndNothingIsAskedWithoutASheet) {
    openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000")}, {"r"}, "200x100");
    driver.answerSavePath(base::utf8ToUtf16((dir / "missing" / "page.png").string()));
    exportLayoutPNGWin(owner);
    const std::vector<ModalRecord> boxes = requestsOf(ModalKind::messageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, u"ファイルを書き込めませんでした。");
    EXPECT_EQ(boxes[0].request.owner, owner);

    gSheetW = 0;
    exportLayoutPNGWin(owner);
    gSheetW = 200;
    gBackend = nullptr;
    exportLayoutPNGWin(owner);
    exportSelectionPNGWin(owner, 300);
    EXPECT_EQ(requestsOf(ModalKind::saveFile).size(), 1u);
}

// An export that gives no picture says why, under the PNG caption, and asks
// for no file: nothing selected, or a render that gave nothing (a page
// without a single tile, a selection without a renderer: the last case).
TEST_F(PngExportTest, AnExportThatGivesNoPictureSaysWhy) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> exportIt;
        std::u16string text;
    };
    const Case cases[] = {
        {"nothing selected", [&] { openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000")}, {}); },
         [&] { exportSelectionPNGWin(owner, 300); }, u"選択範囲には書き出す内容がありません。"},
        {"page without tiles",
         [&] {
             openSheet({}, {});
             gPaperTile = std::optional<SheetTile>();
             gImageTiles = std::vector<SheetTile>();
         },
         [&] { exportLayoutPNGWin(owner); }, u"書き出しに失敗しました"},
        {"selection without a renderer",
         [&] {
             openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000")}, {"r"});
             gBackend = nullptr;
         },
         [&] { exportSelectionPNGWin(owner, 300); }, u"書き出しに失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        driver.backend().clearRecords();
        c.exportIt();
        const std::vector<ModalRecord> boxes = requestsOf(ModalKind::messageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].request.caption, u"PNG書き出し");
        EXPECT_EQ(boxes[0].request.text, c.text);
        EXPECT_EQ(boxes[0].request.owner, owner);
        EXPECT_TRUE(requestsOf(ModalKind::saveFile).empty());
    }
}

TEST_F(PngExportTest, TheSelectionPNGIsWrittenAtTheGivenDpiOnATransparentBackground) {
    openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000"), filledRect("far", 150, 50, 20, 20, "#0000ff")}, {});
    exportSelectionPNGWin(owner, 300);  // nothing selected
    EXPECT_TRUE(requestsOf(ModalKind::saveFile).empty());

    gLayoutDoc.get()->setSelection({"r"}, false);
    const std::filesystem::path path = dir / "sel.png";
    driver.answerSavePath(base::utf8ToUtf16(path.string()));
    exportSelectionPNGWin(owner, 300);
    ASSERT_EQ(requestsOf(ModalKind::saveFile).size(), 1u);
    EXPECT_EQ(requestsOf(ModalKind::saveFile)[0].request.initialName, u"selection.png");
    const std::optional<DecodedImageWin> png = readPNG(path);
    ASSERT_TRUE(png);
    const std::optional<ExportRegionWin> region = selectionExportRegion(*gLayoutDoc.get());
    ASSERT_TRUE(region);
    EXPECT_EQ(png->width, std::lround(region->w * 3.125f));
    EXPECT_EQ(png->height, std::lround(region->h * 3.125f));
    EXPECT_NEAR(png->dpiX, 300, 0.1);
    EXPECT_EQ(png->pixels[3], 0);
    const size_t mid = static_cast<size_t>((png->height / 2 * png->width + png->width / 2) * 4);
    EXPECT_EQ(Pixel(png->pixels.begin() + static_cast<std::ptrdiff_t>(mid),
                    png->pixels.begin() + static_cast<std::ptrdiff_t>(mid + 4)),
              kRed);
}

}  // namespace

namespace {

std::string clipboardBytes(UINT format) {
    const HGLOBAL block = GetClipboardData(format);
    if (!block) return {};
    const void* bytes = GlobalLock(block);
    std::string out(static_cast<const char*>(bytes), GlobalSize(block));
    GlobalUnlock(block);
    return out;
}

TEST_F(PngExportTest, ThePNGCopyPutsTheSelectionAt300DpiOnTheClipboard) {
    openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000")}, {"r"});
    const UINT pngFormat = RegisterClipboardFormatW(u"PNG");
    copySelectionAsPNGWin(owner);
    ASSERT_TRUE(OpenClipboard(owner));
    const std::string bytes = clipboardBytes(pngFormat);
    CloseClipboard();
    const std::optional<DecodedImageWin> png =
        decodeImageBytesWin(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(png);
    const std::optional<ExportRegionWin> region = selectionExportRegion(*gLayoutDoc.get());
    ASSERT_TRUE(region);
    EXPECT_EQ(png->width, std::lround(region->w * 3.125f));
    EXPECT_EQ(png->height, std::lround(region->h * 3.125f));
    EXPECT_NEAR(png->dpiX, 300, 0.1);
    EXPECT_EQ(png->pixels[3], 0);

    // A clipboard held open elsewhere keeps what it has.
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    copySelectionAsPNGWin(owner);
    EXPECT_EQ(GetClipboardData(pngFormat), nullptr);
    CloseClipboard();

    // Nothing selected: the clipboard is not touched.
    gLayoutDoc.get()->setSelection({}, false);
    const DWORD sequence = GetClipboardSequenceNumber();
    copySelectionAsPNGWin(owner);
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
}

}  // namespace
