// ctest-labels: pdfcontent pdf-wild
// ctest-tools: orv-convert
// What the layout holds only as pictures: content seen through soft masks
// that reduce to no opacity or gradient, mesh shadings and tiling patterns.
// Pages written at test time by cairo (python3-cairo) and Ghostscript, and a
// few written here by hand, go through orv-convert to SVG; the SVG drawn by
// rsvg-convert is judged block by block against poppler's (pdftoppm) and
// mupdf's (mutool draw) rendering of the same page, and for cairo's pages
// against cairo's own picture of the drawing.
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/FileIO.h"

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuoted;

using Picture = testsupport::RgbPicture;

std::optional<Picture> readPNG(const fs::path& path) { return testsupport::readPNGOverWhite(path); }

// The top-left width × height pixels.
Picture cropped(const Picture& p, int64_t width, int64_t height) {
    Picture out{std::min(width, p.width), std::min(height, p.height), {}};
    for (int64_t y = 0; y < out.height; ++y)
        for (int64_t x = 0; x < out.width * 3; ++x) out.rgb.push_back(p.rgb[size_t(y * p.width * 3 + x)]);
    return out;
}

struct Difference {
    // The share of 10 × 10 pixel blocks whose mean colour is off by more than
    // 32 in a channel: readers place edges and thin lines each on their own
    // pixels, so single pixels are not compared.
    double differing = 1;
    double inkRatio = 0;  // pixels below grey 250 here, over those of the reference
};

Difference compare(const Picture& ours, const Picture& reference) {
    if (ours.width != reference.width || ours.height != reference.height) return {};
    constexpr int64_t kBlock = 10;
    size_t blocks = 0, differing = 0, ink = 0, referenceInk = 0;
    auto grey = [](const uint8_t* c) { return (77 * c[0] + 151 * c[1] + 28 * c[2]) >> 8; };
    for (int64_t by = 0; by + kBlock <= ours.height; by += kBlock)
        for (int64_t bx = 0; bx + kBlock <= ours.width; bx += kBlock) {
            double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            for (int64_t y = by; y < by + kBlock; ++y)
                for (int64_t x = bx; x < bx + kBlock; ++x) {
                    const uint8_t* p = &ours.rgb[size_t((y * ours.width + x) * 3)];
                    const uint8_t* q = &reference.rgb[size_t((y * ours.width + x) * 3)];
                    for (int c = 0; c < 3; ++c) {
                        a[c] += p[c];
                        b[c] += q[c];
                    }
                    if (grey(p) < 250) ++ink;
                    if (grey(q) < 250) ++referenceInk;
                }
            ++blocks;
            const double n = double(kBlock * kBlock);
            if (std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])}) / n > 32) ++differing;
        }
    return {blocks ? double(differing) / double(blocks) : 1, referenceInk ? double(ink) / double(referenceInk) : 0};
}

struct Case {
    const char* name;
    // A shell command that writes page.pdf, a `side` × `side` point page, in
    // the current folder.
    std::string make;
    int side = 200;
    // The readers that judge: poppler and mupdf, and for cairo's pages
    // cairo's own picture. mupdf does not apply a soft mask's transfer
    // function; poppler places the cells of cairo's rotated pattern half a
    // cell away from where cairo itself and mupdf draw them.
    bool poppler = true;
    bool mupdf = true;
};

// Python with cairo, run on a script given here: once onto page.pdf, and
// once onto cairo's own picture of the same drawing (cairo.png, over white).
std::string cairoScript(const std::string& body) {
    return "/usr/bin/python3 - <<'EOF'\nimport cairo\n"
           "def draw(c):\n" +
           [&] {
               std::string indented;
               size_t from = 0;
               while (from < body.size()) {
                   const size_t end = body.find('\n', from);
                   indented += "    " + body.substr(from, end - from) + "\n";
                   from = end == std::string::npos ? body.size() : end + 1;
               }
               return indented;
           }() +
           "s = cairo.PDFSurface('page.pdf', 200, 200)\ndraw(cairo.Context(s))\ns.finish()\n"
           "s = cairo.ImageSurface(cairo.FORMAT_RGB24, 200, 200)\nc = cairo.Context(s)\n"
           "c.set_source_rgb(1, 1, 1)\nc.paint()\ndraw(c)\ns.write_to_png('cairo.png')\nEOF\n";
}

std::string ghostscript(const std::string& postscript) {
    return "cat > page.ps <<'EOF'\n%!PS\n<< /PageSize [200 200] >> setpagedevice\n" + postscript +
           "showpage\nEOF\ngs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=page.pdf page.ps\n";
}

// A page written here: a white page, then `content` with the ExtGState GS
// (whose soft mask is object 5, its group object 6) among its resources.
std::string handWritten(const std::string& content, const std::string& mask, const std::string& group) {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 200 200] /Resources << /ExtGState << /GS << /SMask 5 0 R >> >> >> /Contents 4 0 R"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", content);
    b.object(b.next(), "<< /Type /Mask " + mask + " /G 6 0 R >>");
    b.stream(b.next(), "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
             group);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

class PDFRasterPaint : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"gs", "pdftoppm", "mutool", "rsvg-convert"}) ORV_REQUIRE_PROGRAM(tool);
        ORV_REQUIRE(testsupport::runShell("/usr/bin/python3 -c 'import cairo'").exitCode == 0,
                    "python3-cairo is not installed (tools/setup.sh installs it)");
        ASSERT_TRUE(dir_.ok());
    }

    fs::path at(const std::string& name) const { return dir_.path() / name; }

    bool shell(const std::string& command) {
        const testsupport::ShellRun r = testsupport::runShell("cd " + shellQuoted(dir_.path().string()) + " && " + command);
        EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output;
        return r.exitCode == 0;
    }

    // page.pdf converted to SVG and drawn at 72 dpi, and poppler's and
    // mupdf's pictures of it at the same size.
    void judge(const Case& c) {
        SCOPED_TRACE(c.name);
        const testsupport::RunResult r =
            testsupport::run(testsupport::toolPath("orv-convert"), {at("page.pdf").string(), at("page.svg").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The SVG is in design pixels, 4/3 of a point.
        ASSERT_TRUE(shell("rsvg-convert -z 0.75 -o ours.png page.svg"));
        ASSERT_TRUE(shell("pdftoppm -r 72 -png -singlefile page.pdf poppler"));
        ASSERT_TRUE(shell("mutool draw -q -r 72 -o mupdf.png page.pdf 1"));
        const auto ours = readPNG(at("ours.png"));
        ASSERT_TRUE(ours);
        const Picture page = cropped(*ours, c.side, c.side);
        std::vector<std::pair<std::string, std::string>> readers;
        if (c.poppler) readers.emplace_back("pdftoppm", "poppler.png");
        if (c.mupdf) readers.emplace_back("mutool", "mupdf.png");
        if (fs::exists(at("cairo.png"))) readers.emplace_back("cairo itself", "cairo.png");
        for (const auto& [reader, file] : readers) {
            const auto picture = readPNG(at(file));
            ASSERT_TRUE(picture) << file;
            const Difference d = compare(page, cropped(*picture, c.side, c.side));
            EXPECT_LT(d.differing, 0.05) << "beside " << reader;
            EXPECT_GT(d.inkRatio, 0.85) << "beside " << reader;
            EXPECT_LT(d.inkRatio, 1.15) << "beside " << reader;
        }
        fs::remove(at("cairo.png"));
    }

    testsupport::ScratchDir dir_{"pdf-raster-paint"};
};

TEST_F(PDFRasterPaint, SoftMasksMeshesAndTilingPatternsLookAsOtherReadersShowThem) {
    const Case cases[] = {
        // A green wash through a radial alpha mask: once drawn flat over
        // the whole page.
        {"cairo alpha mask of a gradient",
         cairoScript("c.set_source_rgb(1, 1, 1); c.paint()\n"
                     "c.set_source_rgb(0, 0.6, 0)\n"
                     "p = cairo.RadialGradient(100, 100, 10, 100, 100, 90)\n"
                     "p.add_color_stop_rgba(0, 0, 0, 0, 1); p.add_color_stop_rgba(1, 0, 0, 0, 0)\n"
                     "c.mask(p)\n")},
        // An alpha mask whose group draws an image with an opacity of its own:
        // once read by the image's luminosity, which hid everything.
        {"cairo alpha mask of an image",
         cairoScript("img = cairo.ImageSurface(cairo.FORMAT_ARGB32, 50, 50)\n"
                     "ic = cairo.Context(img); ic.arc(25, 25, 20, 0, 6.3); ic.fill()\n"
                     "c.set_source_rgb(0, 0, 1); c.scale(4, 4); c.mask_surface(img, 0, 0)\n")},
        {"cairo alpha mask of shapes",
         cairoScript("rec = cairo.RecordingSurface(cairo.CONTENT_COLOR_ALPHA, cairo.Rectangle(0, 0, 200, 200))\n"
                     "rc = cairo.Context(rec)\n"
                     "rc.rectangle(20, 20, 70, 160); rc.fill()\n"
                     "rc.set_source_rgba(0, 0, 0, 0.4); rc.arc(140, 100, 50, 0, 6.3); rc.fill()\n"
                     "c.set_source_rgb(0.8, 0.1, 0.1); c.mask_surface(rec, 0, 0)\n")},
        // Shapes of a luminosity mask over its black backdrop: once one
        // opacity for the whole fill.
        {"luminosity mask of shapes",
         "true",
         200},
        {"luminosity mask with a transfer function", "true", 200, true, false},
        {"cairo mesh of patches",
         cairoScript("m = cairo.MeshPattern()\n"
                     "m.begin_patch(); m.move_to(20, 20); m.curve_to(60, 0, 120, 40, 180, 20)\n"
                     "m.line_to(180, 180); m.curve_to(120, 150, 60, 200, 20, 180)\n"
                     "m.set_corner_color_rgb(0, 1, 0, 0); m.set_corner_color_rgb(1, 0, 1, 0)\n"
                     "m.set_corner_color_rgb(2, 0, 0, 1); m.set_corner_color_rgb(3, 1, 1, 0)\n"
                     "m.end_patch()\n"
                     "m.begin_patch(); m.move_to(100, 100); m.line_to(190, 190); m.line_to(110, 190)\n"
                     "m.set_corner_color_rgb(0, 1, 1, 1); m.set_corner_color_rgb(1, 0, 0, 0)\n"
                     "m.set_corner_color_rgb(2, 1, 0, 1)\n"
                     "m.end_patch()\n"
                     "c.set_source(m); c.paint()\n")},
        {"Ghostscript triangle meshes and a Coons patch",
         ghostscript("<< /ShadingType 4 /ColorSpace /DeviceRGB /DataSource [0 10 10 1 0 0  0 90 10 0 1 0  0 50 90 0 0 1"
                     "  1 90 90 1 1 0  2 10 95 0 1 1] >> shfill\n"
                     "<< /ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 3 /DataSource [110 10 0  150 10 1  190 10 0"
                     "  110 60 1  150 60 0  190 60 1] >> shfill\n"
                     "<< /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [0  100 100  100 130  120 160  100 190"
                     "  130 200  160 180  190 190  200 160  180 130  190 100  160 110  130 90"
                     "  1 0 0  0 1 0  0 0 1  1 0 1] >> shfill\n")},
        {"cairo repeated pattern",
         cairoScript("rec = cairo.RecordingSurface(cairo.CONTENT_COLOR_ALPHA, cairo.Rectangle(0, 0, 20, 20))\n"
                     "rc = cairo.Context(rec)\n"
                     "rc.set_source_rgb(0, 0, 0.7); rc.rectangle(0, 0, 10, 10); rc.fill()\n"
                     "rc.set_source_rgb(1, 0.6, 0); rc.arc(15, 15, 4, 0, 6.3); rc.fill()\n"
                     "p = cairo.SurfacePattern(rec); p.set_extend(cairo.EXTEND_REPEAT)\n"
                     "m = cairo.Matrix(); m.rotate(0.3); p.set_matrix(m)\n"
                     "c.set_source(p); c.arc(100, 100, 90, 0, 6.3); c.fill()\n"),
         200, false},
        // Patterns in a Pattern space named by a resource, as Ghostscript
        // writes them: once read as colour components, black.
        {"Ghostscript coloured and uncoloured tiling patterns",
         ghostscript("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12\n"
                     "   /PaintProc { pop 1 0 0 setrgbcolor 0 0 6 6 rectfill 0 0 1 setrgbcolor 6 6 6 6 rectfill } >>\n"
                     "matrix makepattern setpattern 10 10 180 80 rectfill\n"
                     "[/Pattern /DeviceRGB] setcolorspace\n"
                     "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8\n"
                     "   /PaintProc { pop 0 0 moveto 8 8 lineto 1 setlinewidth stroke } >>\n"
                     "matrix makepattern 0 0.5 0 4 -1 roll setcolor 10 110 180 80 rectfill\n")},
    };
    // White and mid-grey squares in a luminosity mask's group, over the
    // default black backdrop, mask a blue square.
    const std::string shapes = "1 g 40 40 60 60 re f 0.5 g 110 110 60 60 re f\n";
    const std::string maskedFill = "1 1 1 rg 0 0 200 200 re f /GS gs 0 0 0.8 rg 20 20 160 160 re f\n";
    for (const Case& c : cases) {
        if (std::string(c.name) == "luminosity mask of shapes") {
            dir_.write("page.pdf", handWritten(maskedFill, "/S /Luminosity", shapes));
        } else if (std::string(c.name) == "luminosity mask with a transfer function") {
            // The transfer function turns the mask over: the squares hide.
            dir_.write("page.pdf", handWritten(maskedFill,
                                               "/S /Luminosity /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
                                               shapes));
        } else if (!shell(c.make)) {
            continue;
        }
        judge(c);
    }
}

}  // namespace
