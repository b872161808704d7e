// A LibreOffice deck of ten slides, each with three shapes (two rectangles
// and an ellipse) filled with one 256 × 256 JPEG tiled at 2 cm: every shape
// keeps the JPEG's own bytes once with its tiling described, so that the
// workspace stays near the deck's size; the workspace opens and saves again
// unchanged; the PowerPoint export writes the JPEG once and tiles it (and
// reads back as the same tiling, here and in LibreOffice), the PDF export places one image object
// copy by copy, the SVG export repeats it by a pattern; and the exported
// slide shows what LibreOffice shows for the deck (read back by poppler and
// librsvg).
// ctest-labels: import export
// ctest-tools: orv-convert
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/PPTXMiniZip.h"
#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/model/Workspace.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testsupport::RunResult;

const fs::path kTool = testsupport::toolPath("orv-convert");

fs::path deckPath() {
    return testsupport::testdataCache("ORV_IMPORT_SIZE_CACHE", "import-size-set") / "deck-tiled-fills.pptx";
}

Bytes fileBytes(const fs::path& p) {
    const std::string s = base::readFile(p).value_or("");
    return Bytes(s.begin(), s.end());
}

std::optional<PPTXMiniZip> zipOf(const fs::path& p) { return PPTXMiniZip::init(fileBytes(p)); }

std::vector<Bytes> mediaOf(PPTXMiniZip& zip) {
    std::vector<Bytes> out;
    for (const auto& [name, entry] : zip.entries())
        if (name.starts_with("ppt/media/"))
            if (const PPTXMiniZip::Bytes b = zip.entryData(name)) out.push_back(*b);
    return out;
}

struct Picture {
    std::string dataUrl, originalDataUrl;
    std::optional<ImageFillTiling::Tiling> tiling;
};

std::vector<Picture> picturesOf(const fs::path& orv) {
    std::vector<Picture> out;
    const std::optional<std::string> text = base::readFile(orv);
    if (!text) return out;
    const Workspace ws = RiduCodec::decode(*text);
    for (const Layout& layout : ws.layouts.value_or(std::vector<Layout>{}))
        for (const Annotation& a : layout.annotsList())
            if (a.type == "image" && a.dataUrl)
                out.push_back({a.dataUrl->str(), a.originalDataUrl ? a.originalDataUrl->str() : "",
                               ImageFillTiling::of(a)});
    return out;
}

// A binary PPM as poppler's pdftoppm writes it: RGB rows top down.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

struct Rgb {
    int64_t width = 0, height = 0;
    Bytes pixels;
};
std::optional<Rgb> readPpm(const fs::path& p) {
    const std::string s = base::readFile(p).value_or("");
    std::istringstream in(s);
    std::string magic;
    int64_t w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    if (magic != "P6" || w < 1 || h < 1 || max != 255) return std::nullopt;
    const size_t start = static_cast<size_t>(in.tellg()) + 1;
    if (s.size() < start + static_cast<size_t>(w * h * 3)) return std::nullopt;
    return Rgb{w, h, Bytes(s.begin() + static_cast<std::ptrdiff_t>(start), s.end())};
}

// The three shapes of the first slide (6 × 8 cm from x = 2, 9 and 16 cm,
// y = 4 cm) in a rendering at 36 dpi, against LibreOffice's: the mean
// difference per channel stays below maxMean. Ours may be larger (the
// layout's paper); both start at the slide's top-left corner.
void expectShapesAsTheirs(const Rgb& ours, const Rgb& theirs, double maxMean) {
    ASSERT_GE(ours.width, theirs.width);
    ASSERT_GE(ours.height, theirs.height);
    const double pxPerCm = 36 / 2.54;
    for (int shape = 0; shape < 3; ++shape) {
        SCOPED_TRACE(shape);
        const auto x0 = static_cast<int64_t>(std::ceil((2 + 7 * shape) * pxPerCm)) + 2;
        const auto x1 = static_cast<int64_t>(std::floor((8 + 7 * shape) * pxPerCm)) - 2;
        const auto y0 = static_cast<int64_t>(std::ceil(4 * pxPerCm)) + 2;
        const auto y1 = static_cast<int64_t>(std::floor(12 * pxPerCm)) - 2;
        double sum = 0;
        int64_t count = 0;
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x) {
                // The ellipse's corners lie outside it in both renderings.
                const double ex = (x + 0.5 - (x0 + x1) / 2.0) / ((x1 - x0) / 2.0);
                const double ey = (y + 0.5 - (y0 + y1) / 2.0) / ((y1 - y0) / 2.0);
                if (shape == 1 && ex * ex + ey * ey > 0.8) continue;
                for (int c = 0; c < 3; ++c) {
                    const uint8_t a = ours.pixels[static_cast<size_t>((y * ours.width + x) * 3 + c)];
                    const uint8_t b = theirs.pixels[static_cast<size_t>((y * theirs.width + x) * 3 + c)];
                    sum += std::abs(int(a) - int(b));
                    ++count;
                }
            }
        ASSERT_GT(count, 0);
        if (shape == 1) {
            // The box's corners lie outside the ellipse: the page shows.
            const uint8_t* corner = &ours.pixels[static_cast<size_t>((y0 * ours.width + x0) * 3)];
            EXPECT_GT(corner[0] + corner[1] + corner[2], 3 * 245);
        }
        EXPECT_LT(sum / static_cast<double>(count), maxMean);
    }
}

std::optional<Rgb> readPng(const fs::path& p) {
    const Bytes file = fileBytes(p);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Rgb out{image.width, image.height, Bytes(PNG_IMAGE_SIZE(image))};
    const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) return std::nullopt;
    return out;
}

class TiledFill : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void convert(const std::vector<std::string>& args) {
        const RunResult r = testsupport::run(kTool, args);
        ASSERT_EQ(r.exitCode, 0) << args[0] << "\n" << r.out << r.err;
    }
    // Page 1 of a PDF at 36 dpi.
    std::optional<Rgb> firstPage(const std::string& pdf, const std::string& name) {
        const RunResult r =
            testsupport::runOnPath("pdftoppm", {"-r", "36", "-f", "1", "-l", "1", "-singlefile", pdf, path(name)});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return readPpm(path(name + ".ppm"));
    }
};

TEST_F(TiledFill, TiledFillsKeepOneTileThroughSaveReopenAndExports) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("pdfimages");
    ORV_REQUIRE_PROGRAM("soffice");
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    const fs::path deck = deckPath();
    ORV_REQUIRE(fs::exists(deck), deck.string() + " (tools/make-import-size-set.sh makes it)");
    std::optional<PPTXMiniZip> source = zipOf(deck);
    ASSERT_TRUE(source);
    const std::vector<Bytes> sourceMedia = mediaOf(*source);
    ASSERT_EQ(sourceMedia.size(), 1u);
    const Bytes& jpeg = sourceMedia[0];

    convert({deck.string(), path("deck.orv")});
    const std::vector<Picture> pictures = picturesOf(path("deck.orv"));
    ASSERT_EQ(pictures.size(), 30u);
    size_t cut = 0;
    for (const Picture& p : pictures) {
        const std::optional<ImageDataUrlBytes::Decoded> bytes = ImageDataUrlBytes::decode(p.dataUrl);
        ASSERT_TRUE(bytes && bytes->bytes == jpeg) << "the tile is the deck's JPEG as it is";
        EXPECT_EQ(p.originalDataUrl, p.dataUrl);
        ASSERT_TRUE(p.tiling);
        // 2 cm copies, in the layout's 96 units an inch.
        EXPECT_NEAR(p.tiling->w, 2 / 2.54 * 96, 0.05);
        cut += !p.tiling->outline.empty();
    }
    EXPECT_EQ(cut, 10u) << "the ellipses";
    // Within three times the deck and a megabyte, and the picture's bytes
    // 2.7 times over for each further slide that shows it.
    const uintmax_t in = fs::file_size(deck);
    EXPECT_LE(fs::file_size(path("deck.orv")), 3 * in + (1 << 20) + static_cast<uintmax_t>(2.7 * 9 * jpeg.size()));

    convert({path("deck.orv"), path("again.orv")});
    const std::vector<Picture> again = picturesOf(path("again.orv"));
    ASSERT_EQ(again.size(), pictures.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].dataUrl, pictures[i].dataUrl) << i;
        EXPECT_EQ(again[i].tiling, pictures[i].tiling) << i;
    }

    convert({path("deck.orv"), path("out.pptx"), "--layout", "all"});
    std::optional<PPTXMiniZip> exported = zipOf(path("out.pptx"));
    ASSERT_TRUE(exported);
    const std::vector<Bytes> media = mediaOf(*exported);
    ASSERT_EQ(media.size(), 1u) << "one media file for every copy on every slide";
    EXPECT_EQ(media[0], jpeg);
    const PPTXMiniZip::Bytes slide = exported->entryData("ppt/slides/slide1.xml");
    ASSERT_TRUE(slide);
    const std::string slideXml(slide->begin(), slide->end());
    size_t tiles = 0;
    for (size_t at = slideXml.find("<a:tile "); at != std::string::npos; at = slideXml.find("<a:tile ", at + 1)) ++tiles;
    EXPECT_EQ(tiles, 3u);

    convert({path("deck.orv"), path("out.pdf"), "--layout", "all"});
    const RunResult list = testsupport::runOnPath("pdfimages", {"-list", path("out.pdf")});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::set<std::string> objects;
    size_t placements = 0;
    std::istringstream rows(list.out);
    std::string row;
    while (std::getline(rows, row)) {
        std::istringstream f(row);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        if (!(f >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object)) continue;
        if (type != "image" || enc != "jpeg") continue;
        objects.insert(object);
        ++placements;
    }
    EXPECT_EQ(objects.size(), 1u) << list.out;
    EXPECT_GE(placements, 30u * 12) << "a dozen copies or more in each shape";

    // LibreOffice's own rendering of the deck, beside ours.
    const RunResult office =
        testsupport::runOnPath("soffice", {"--headless", "-env:UserInstallation=file://" + path("office"),
                                           "--convert-to", "pdf", "--outdir", path("lo"), deck.string()});
    ASSERT_EQ(office.exitCode, 0) << office.out << office.err;
    const std::optional<Rgb> ours = firstPage(path("out.pdf"), "ours");
    const std::optional<Rgb> theirs = firstPage(path("lo/deck-tiled-fills.pdf"), "theirs");
    ASSERT_TRUE(ours && theirs);
    {
        // The same JPEG copies lie at the same places and poppler draws both
        // from the same decoded pixels, so what differs is where a copy's
        // edge falls within a pixel: about one level. Copies three quarters
        // too small and off centre gave over 20 levels on this photo.
        SCOPED_TRACE("PDF export");
        expectShapesAsTheirs(*ours, *theirs, 4);
    }

    // The SVG export of the first slide, drawn by librsvg at the same scale.
    convert({path("deck.orv"), path("out.svg")});
    const RunResult drawn = testsupport::runOnPath(
        "rsvg-convert", {"-z", "0.375", "-b", "white", "-f", "png", "-o", path("svg.png"), path("out.svg")});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const std::optional<Rgb> svg = readPng(path("svg.png"));
    ASSERT_TRUE(svg);
    const std::string svgText = base::readFile(path("out.svg")).value_or("");
    EXPECT_EQ(occurrences(svgText, "<pattern "), 3u);
    EXPECT_EQ(occurrences(svgText, "data:image/jpeg;base64,"), 3u) << "each pattern holds the JPEG once";
    {
        // librsvg decodes the JPEG itself and filters the pattern as it
        // scales it: about 5 levels from poppler's drawing, where the same
        // drawing one pixel off gives 7 and a wrong tiling over 20.
        SCOPED_TRACE("SVG export");
        expectShapesAsTheirs(*svg, *theirs, 6);
    }

    // LibreOffice shows our PowerPoint export as it shows the deck: the
    // same reader and the same drawing of both, so the PDF's bound holds.
    const RunResult reread =
        testsupport::runOnPath("soffice", {"--headless", "-env:UserInstallation=file://" + path("office"),
                                           "--convert-to", "pdf", "--outdir", path("lo-back"), path("out.pptx")});
    ASSERT_EQ(reread.exitCode, 0) << reread.out << reread.err;
    const std::optional<Rgb> rereadPage = firstPage(path("lo-back/out.pdf"), "reread");
    ASSERT_TRUE(rereadPage);
    {
        SCOPED_TRACE("PowerPoint export read by LibreOffice");
        expectShapesAsTheirs(*rereadPage, *theirs, 4);
    }

    // The PowerPoint export read back: the same tile and tiling.
    convert({path("out.pptx"), path("back.orv")});
    const std::vector<Picture> back = picturesOf(path("back.orv"));
    ASSERT_EQ(back.size(), pictures.size());
    for (size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].dataUrl, pictures[i].dataUrl);
        ASSERT_TRUE(back[i].tiling && pictures[i].tiling);
        const ImageFillTiling::Tiling &b = *back[i].tiling, &p = *pictures[i].tiling;
        // EMU and per-100000 scale rounding.
        EXPECT_NEAR(b.w, p.w, 0.01);
        EXPECT_NEAR(b.h, p.h, 0.01);
        EXPECT_NEAR(std::remainder(b.x - p.x, p.w), 0, 0.01);
        EXPECT_NEAR(std::remainder(b.y - p.y, p.h), 0, 0.01);
        EXPECT_EQ(b.outline.empty(), p.outline.empty());
    }
}

}  // namespace
