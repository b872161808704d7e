// ctest-labels: pdfimport
// ctest-tools: orv-convert
// What the graphics state does to what is painted, as a presentation writer
// (one that lays banner pictures in transparency groups at an opacity, and
// mirrors them with a trace of skew in the matrix) relies on: a picture takes
// the opacity in force, a mirror is a mirror, and a colour space is saved and
// restored by q and Q and set by the device colour operators. Each page is
// written here by hand; the PNG export of the layout the program makes of it
// is judged against poppler's picture of the same page, one patch at a time.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuoted;

// Resources every page may draw from: an opaque 4 × 1 picture, red on its
// left half and blue on its right; the same turned a quarter (1 × 4, red on
// top); a 1 × 1 stencil mask that paints its whole square; a transparency
// group that draws the picture over the unit square; an opacity of one half;
// and a calibrated RGB space, which takes three components.
std::string pageWith(const std::string& content) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next(), wide = b.next(),
                  tall = b.next(), stencil = b.next(), group = b.next(), half = b.next();
    const std::string red = "\xff\x00\x00", blue = std::string("\x00\x00\xff", 3);
    const std::string redBlue = std::string(red.data(), 3) + std::string(red.data(), 3) + blue + blue;
    b.object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    b.object(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 595 842] /Contents " +
                       std::to_string(contents) + " 0 R /Resources << /XObject << /Wide " + std::to_string(wide) +
                       " 0 R /Tall " + std::to_string(tall) + " 0 R /Stencil " + std::to_string(stencil) +
                       " 0 R /Group " + std::to_string(group) + " 0 R >> /ExtGState << /Half " + std::to_string(half) +
                       " 0 R >> /ColorSpace << /Cs1 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >> >>");
    b.stream(contents, "", content);
    const std::string image = "/Type /XObject /Subtype /Image /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
    b.stream(wide, image + "/Width 4 /Height 1", redBlue);
    b.stream(tall, image + "/Width 1 /Height 4", redBlue);
    b.stream(stencil, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true /BitsPerComponent 1",
             std::string(1, '\0'));
    b.stream(group,
             "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /I true /K false >> "
             "/Resources << /XObject << /Wide " +
                 std::to_string(wide) + " 0 R >> >>",
             "q 1 0 0 1 0 0 cm /Wide Do Q");
    b.object(half, "<< /Type /ExtGState /ca 0.5 >>");
    b.trailerEntries("/Root " + std::to_string(catalog) + " 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// A patch of the page, in points from its top-left corner.
struct Patch {
    double x, y;
};

class PaintedState : public ::testing::Test {
protected:
    void SetUp() override {
        ORV_REQUIRE_PROGRAM("pdftoppm");
        ASSERT_TRUE(dir_.ok());
    }
    fs::path at(const std::string& name) const { return dir_.path() / name; }

    // Ours and poppler's colour of each patch (the mean of 5 × 5 pixels at
    // 144 dpi, the resolution the PNG export draws an A4 sheet at).
    std::vector<std::pair<std::array<int, 3>, std::array<int, 3>>> colours(const std::string& content,
                                                                           const std::vector<Patch>& patches) {
        std::vector<std::pair<std::array<int, 3>, std::array<int, 3>>> out;
        if (!base::writeFileAtomically(at("page.pdf"), pageWith(content))) {
            ADD_FAILURE() << "cannot write the page";
            return out;
        }
        const testsupport::RunResult r = testsupport::run(testsupport::toolPath("orv-convert"),
                                                          {at("page.pdf").string(), at("layout.png").string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const testsupport::ShellRun p = testsupport::runShell("cd " + shellQuoted(dir_.path().string()) +
                                                              " && pdftoppm -r 144 -png -singlefile page.pdf poppler");
        EXPECT_EQ(p.exitCode, 0) << p.output;
        const auto ours = testsupport::readPNGOverWhite(at("layout.png"));
        const auto theirs = testsupport::readPNGOverWhite(at("poppler.png"));
        if (!ours || !theirs) {
            ADD_FAILURE() << "no picture: ours " << bool(ours) << ", poppler's " << bool(theirs);
            return out;
        }
        auto mean = [](const testsupport::RgbPicture& pic, const Patch& at) {
            std::array<int, 3> sum{};
            int n = 0;
            const int64_t cx = int64_t(at.x * 2), cy = int64_t(at.y * 2);
            for (int64_t y = cy - 2; y <= cy + 2; ++y)
                for (int64_t x = cx - 2; x <= cx + 2; ++x) {
                    if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) continue;
                    for (int k = 0; k < 3; ++k) sum[size_t(k)] += pic.rgb[size_t((y * pic.width + x) * 3 + k)];
                    ++n;
                }
            for (int& s : sum) s = n ? s / n : -1;
            return sum;
        };
        for (const Patch& patch : patches) out.emplace_back(mean(*ours, patch), mean(*theirs, patch));
        return out;
    }

    void expectLikePoppler(const std::string& content, const std::vector<Patch>& patches) {
        const auto found = colours(content, patches);
        for (size_t k = 0; k < found.size(); ++k)
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(found[k].first[c], found[k].second[c], 12)
                    << "patch at (" << patches[k].x << ", " << patches[k].y << ") channel " << c << ": ours "
                    << found[k].first[0] << "," << found[k].first[1] << "," << found[k].first[2] << " poppler "
                    << found[k].second[0] << "," << found[k].second[1] << "," << found[k].second[2];
    }

    testsupport::ScratchDir dir_{"pdf-painted-state"};
};

struct Case {
    const char* what;
    const char* content;
    std::vector<Patch> patches;
};

// Before, a mirror whose matrix strayed from the axes by a few millionths
// was taken as upright for the page but not turned, so the picture showed as
// stored: red where the page has blue.
TEST_F(PaintedState, MirroredPicturesShowMirroredWhateverTheTraceOfSkew) {
    // The picture spans 100 × 100 pt at (100, 142) from the top; its halves
    // are sampled at a quarter and three quarters across (or down).
    const std::vector<Patch> across{{125, 192}, {175, 192}}, down{{150, 167}, {150, 217}};
    const Case cases[] = {
        {"mirrored across, exactly", "q -100 0 0 100 200 600 cm /Wide Do Q", across},
        {"mirrored across, as Quartz writes it", "q -100 -0.000009 -0.000046 100.00001 200 600 cm /Wide Do Q", across},
        {"mirrored across and turned upside down", "q -100 0.00002 0.00003 -100 200 700 cm /Wide Do Q", across},
        {"mirrored down, with a trace of skew", "q 100 0.000009 0.000046 -100 100 700 cm /Tall Do Q", down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectLikePoppler(c.content, c.patches);
    }
}

// Before, a picture was drawn opaque whatever the opacity in force, on its
// own or around the transparency group that draws it.
TEST_F(PaintedState, PicturesTakeTheOpacityInForce) {
    const std::vector<Patch> halves{{125, 192}, {175, 192}}, middle{{150, 192}};
    const Case cases[] = {
        {"a picture at one half", "/Half gs q 100 0 0 100 100 600 cm /Wide Do Q", halves},
        {"a group drawing it, at one half", "/Half gs q 100 0 0 100 100 600 cm /Group Do Q", halves},
        {"a stencil mask in red, at one half", "/Half gs 1 0 0 rg q 100 0 0 100 100 600 cm /Stencil Do Q", middle},
        {"a picture inside a saved state at one half", "q /Half gs q 100 0 0 100 100 600 cm /Wide Do Q Q", halves},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectLikePoppler(c.content, c.patches);
    }
}

// Before, Q brought back the name of the colour space but not the space
// itself, and g, rg and k left the space of a former cs in force: a grey
// given with one component came out red, read as the first of three.
TEST_F(PaintedState, ColourSpacesFollowSaveRestoreAndTheDeviceOperators) {
    const std::vector<Patch> square{{150, 192}};
    const Case cases[] = {
        {"fill after Q", "q /Cs1 cs 0 0 1 sc Q 0.8 sc 100 600 100 100 re f", square},
        {"fill after g", "/Cs1 cs 0 0 1 sc 0.3 g 0.8 sc 100 600 100 100 re f", square},
        {"stroke after Q", "q /Cs1 CS 0 0 1 SC Q 0.6 SC 40 w 100 650 m 200 650 l S", square},
        {"fill after k, white in CMYK", "/Cs1 cs 0 1 0 sc 0 0 0 1 k 0 0 0 0 sc 100 600 100 100 re f", square},
        {"fill in the space set inside q", "q /Cs1 cs 0 1 0 sc 100 600 100 100 re f Q", square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectLikePoppler(c.content, c.patches);
    }
}

}  // namespace
