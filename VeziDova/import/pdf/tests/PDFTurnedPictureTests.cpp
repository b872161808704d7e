// ctest-labels: pdfimport pdf-wild
// ctest-tools: orv-convert
// Pictures turned by an angle on the page, as photo cards are laid out: each
// card a soft shadow, a black fill at 75 % opacity, a white panel and a JPEG
// photo smaller than the panel, all under one turned matrix. The page is
// written here by hand; the layout the program makes of it (its PNG export,
// which draws every image below every other object) is judged against
// poppler's and mupdf's pictures of the page.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "base/FileIO.h"
#include "testsupport/ImageURLPixels.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuoted;

struct Card {
    double x, y, degrees;
    bool maskedShadow;  // the shadow a fill seen through a luminosity mask, else an image with its own mask
};
constexpr Card kCards[] = {{150, 600, 12, false}, {400, 620, -8, true}, {160, 300, -20, false}, {420, 320, 30, true}};

// The page: A4, four cards. The photo is 150 × 100 inside a 170 × 130 panel.
std::string cardsPage() {
    constexpr int kPhotoW = 60, kPhotoH = 40, kShadowW = 40, kShadowH = 30;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < kPhotoH; ++y)
        for (int x = 0; x < kPhotoW; ++x)
            for (uint8_t c : {uint8_t(x * 4), uint8_t(y * 6), uint8_t(128)}) rgb.push_back(c);
    const std::vector<uint8_t> jpeg = testsupport::jpegFromRgb(rgb, kPhotoW, kPhotoH);
    // The shadow's opacity fades over its outer six samples.
    std::string fade, black(size_t(kShadowW * kShadowH), '\0');
    for (int y = 0; y < kShadowH; ++y)
        for (int x = 0; x < kShadowW; ++x) {
            const double dx = std::min(x, kShadowW - 1 - x) / 6.0, dy = std::min(y, kShadowH - 1 - y) / 6.0;
            fade.push_back(char(std::lround(255 * std::min(dx, 1.0) * std::min(dy, 1.0))));
        }
    std::string content;
    for (const Card& c : kCards) {
        const double r = c.degrees * std::numbers::pi / 180;
        char cm[128];
        std::snprintf(cm, sizeof cm, "q %.5f %.5f %.5f %.5f %.2f %.2f cm\n", std::cos(r), std::sin(r), -std::sin(r),
                      std::cos(r), c.x, c.y);
        content += cm;
        if (c.maskedShadow) {
            content += "q /Masked gs 0 g /Shade gs -85 -60 170 130 re f Q\n";
        } else {
            content += "q 170 0 0 130 -80 -70 cm /Shadow Do Q\n";
            content += "q 0 g /Shade gs -78 -68 166 126 re f Q\n";
        }
        content += "1 g -85 -60 170 130 re f\n";
        content += "q 150 0 0 100 -75 -45 cm /Photo Do Q\nQ\n";
    }
    testsupport::PDFFixtureBuilder b;
    const std::string grey = "/Type /XObject /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 8";
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), contents = b.next(), photo = b.next(),
                  shadow = b.next(), fadeMask = b.next(), shade = b.next(), masked = b.next(), group = b.next();
    b.object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    b.object(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 595 842] /Contents " +
                       std::to_string(contents) + " 0 R /Resources << /XObject << /Photo " + std::to_string(photo) +
                       " 0 R /Shadow " + std::to_string(shadow) + " 0 R >> /ExtGState << /Shade " +
                       std::to_string(shade) + " 0 R /Masked " + std::to_string(masked) + " 0 R >> >> >>");
    b.stream(contents, "", content);
    b.stream(photo, "/Type /XObject /Subtype /Image /Width 60 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                    "/Filter /DCTDecode",
             std::string(jpeg.begin(), jpeg.end()));
    b.stream(shadow, grey + " /SMask " + std::to_string(fadeMask) + " 0 R", black);
    b.stream(fadeMask, grey, fade);
    b.object(shade, "<< /Type /ExtGState /ca 0.75 /CA 0.75 >>");
    b.object(masked, "<< /Type /ExtGState /SMask << /S /Luminosity /G " + std::to_string(group) + " 0 R /BC [0] >> >>");
    // The mask's group draws the fading samples, a little off the panel.
    b.stream(group, "/Type /XObject /Subtype /Form /BBox [-100 -100 100 100] /Group << /S /Transparency /CS /DeviceGray >> "
                    "/Resources << /XObject << /Fade " + std::to_string(fadeMask) + " 0 R >> >>",
             "q 174 0 0 134 -80 -72 cm /Fade Do Q");
    b.trailerEntries("/Root " + std::to_string(catalog) + " 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

using Picture = testsupport::RgbPicture;

std::optional<Picture> readPNG(const fs::path& path) { return testsupport::readPNGOverWhite(path); }

// Over the pixels both pictures have from their top-left corners: the IoU of
// their ink (grey below 200) and the mean difference of their channels.
struct Agreement {
    double inkIoU = 0;
    double meanDifference = 255;
};

Agreement agreement(const Picture& a, const Picture& b) {
    const int64_t w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    size_t both = 0, either = 0;
    double difference = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t* p = &a.rgb[size_t((y * a.width + x) * 3)];
            const uint8_t* q = &b.rgb[size_t((y * b.width + x) * 3)];
            const bool inkP = (p[0] + p[1] + p[2]) < 600, inkQ = (q[0] + q[1] + q[2]) < 600;
            both += inkP && inkQ;
            either += inkP || inkQ;
            for (int k = 0; k < 3; ++k) difference += std::abs(int(p[k]) - int(q[k]));
        }
    return {either ? double(both) / double(either) : 1, w * h > 0 ? difference / double(w * h * 3) : 255};
}

class TurnedPictures : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
        ASSERT_TRUE(dir_.ok());
        ASSERT_TRUE(base::writeFileAtomically(at("cards.pdf"), cardsPage()));
    }
    fs::path at(const std::string& name) const { return dir_.path() / name; }
    bool shell(const std::string& command) {
        const testsupport::ShellRun r = testsupport::runShell("cd " + shellQuoted(dir_.path().string()) + " && " + command);
        EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output;
        return r.exitCode == 0;
    }
    testsupport::ScratchDir dir_{"pdf-turned-pictures"};
};

// Before, the photos lay upright, stretched over the box their corners span,
// and the white panels, drawn above every image in the layout, hid them.
TEST_F(TurnedPictures, CardsShowTheirPhotosPanelsAndShadowsAsOtherReadersDrawThem) {
    const testsupport::RunResult r =
        testsupport::run(testsupport::toolPath("orv-convert"), {at("cards.pdf").string(), at("layout.png").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The PNG export draws the A4 sheet at 144 dpi, the page at its corner.
    ASSERT_TRUE(shell("pdftoppm -r 144 -png -singlefile cards.pdf poppler"));
    ASSERT_TRUE(shell("mutool draw -q -r 144 -o mupdf.png cards.pdf 1"));
    const std::optional<Picture> ours = readPNG(at("layout.png"));
    ASSERT_TRUE(ours);
    for (const char* reference : {"poppler.png", "mupdf.png"}) {
        const std::optional<Picture> theirs = readPNG(at(reference));
        ASSERT_TRUE(theirs) << reference;
        ASSERT_LE(std::abs(ours->width - theirs->width), 2) << reference;
        const Agreement a = agreement(*ours, *theirs);
        EXPECT_GT(a.inkIoU, 0.93) << reference;
        EXPECT_LT(a.meanDifference, 2.5) << reference;
    }
}

// What the import gives the workspace: each photo an image whose box is
// clear outside the photo's turned corners, each panel kept, white, with the
// photo's outline cut out of it; nothing is said to be hidden.
TEST_F(TurnedPictures, PanelsStayWithTheirPhotosCutOut) {
    const std::optional<std::string> bytes = base::readFile(at("cards.pdf"));
    ASSERT_TRUE(bytes);
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const std::optional<OrvPDFPageDictionary> page = doc->convertPage(0, 0, 0, {});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->entries.find("leftOut"), nullptr);
    const JSONValue* annots = page->entries.find("annots");
    ASSERT_TRUE(annots && annots->ifArray());
    size_t panels = 0, photos = 0;
    for (const JSONValue& a : *annots->ifArray()) {
        const ImportDict& o = *a.ifObject();
        const std::string* type = importDictString(o, "type");
        ASSERT_TRUE(type);
        EXPECT_EQ(o.find("imageCorners"), nullptr) << "the corners served the import only";
        const std::string* fill = importDictString(o, "fillColor");
        if (*type == "polygon" && fill && *fill == "#FFFFFF") {
            ++panels;
            // Four corners and back, the photo's four corners and back.
            const JSONValue* points = o.find("points");
            ASSERT_TRUE(points && points->ifArray());
            EXPECT_EQ(points->ifArray()->size(), 10u);
        }
        const std::string* url = importDictString(o, "dataUrl");
        if (*type != "image" || !url || url->find("image/jpeg") != std::string::npos) continue;
        const std::optional<RgbaImageData> pixels = testsupport::pixelsOfDataURL(*url);
        ASSERT_TRUE(pixels) << url->substr(0, 40);
        // The photos are the opaque pictures at the middle of their box;
        // their boxes' corners show the page through.
        const auto alpha = [&](int64_t x, int64_t y) { return pixels->pixels[size_t((y * pixels->width + x) * 4 + 3)]; };
        const size_t middle = size_t((pixels->height / 2 * pixels->width + pixels->width / 2) * 4);
        const uint8_t* colour = &pixels->pixels[middle];
        if (colour[3] != 255 || colour[0] + colour[1] + colour[2] < 60) continue;  // a shadow
        ++photos;
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(pixels->width - 1, pixels->height - 1), 0);
    }
    EXPECT_EQ(panels, 4u);
    EXPECT_EQ(photos, 4u);
}

}  // namespace
