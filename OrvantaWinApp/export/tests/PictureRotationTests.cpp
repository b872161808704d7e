// Turned pictures on the page: the tiles the layout window and the PNG
// export draw put a picture's pixels where the PDF export puts them, as
// poppler draws that PDF at the same resolution. A picture of four coloured
// quarters shows both the place and the sense of the turn; a real icon with
// transparent parts shows that its ink lands in the same turned place.
// ORV_GUI_SCREENSHOTS=DIR keeps both renders of every case as PNG files.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/testsupport/PageRenderTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/Base64.h"

namespace {

namespace fs = std::filesystem;

using page_render_test::Raster;

using PixelTest = std::function<bool(const uint8_t*)>;

// The centre and the number of the pixels a test picks.
struct Blob {
    double x = 0;
    double y = 0;
    int64_t count = 0;
};

Blob blobOf(const Raster& r, const PixelTest& picks) {
    Blob b;
    for (int64_t y = 0; y < r.height; ++y)
        for (int64_t x = 0; x < r.width; ++x)
            if (picks(&r.pixels[static_cast<size_t>((y * r.width + x) * 4)])) {
                b.x += static_cast<double>(x);
                b.y += static_cast<double>(y);
                ++b.count;
            }
    if (b.count > 0) {
        b.x /= static_cast<double>(b.count);
        b.y /= static_cast<double>(b.count);
    }
    return b;
}

// Pixels one render picks and the other does not, over those either picks.
double disagreement(const Raster& a, const Raster& b, const PixelTest& picks) {
    int64_t either = 0, one = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
        const bool inA = picks(&a.pixels[i]), inB = picks(&b.pixels[i]);
        either += inA || inB;
        one += inA != inB;
    }
    return either > 0 ? static_cast<double>(one) / static_cast<double>(either) : 1.0;
}

bool near(int v, int target) { return std::abs(v - target) < 70; }
PixelTest colour(int r, int g, int b) {
    return [=](const uint8_t* p) { return near(p[0], r) && near(p[1], g) && near(p[2], b); };
}
bool inked(const uint8_t* p) { return p[0] < 235 || p[1] < 235 || p[2] < 235; }

// 64 × 32 pixels: red and green above, blue and black below.
std::string quartersURL() {
    constexpr int64_t w = 64, h = 32;
    std::vector<uint8_t> rgba;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const bool right = x >= w / 2, low = y >= h / 2;
            const uint8_t r = !low && !right ? 255 : 0, g = !low && right ? 255 : 0, b = low && !right ? 255 : 0;
            rgba.insert(rgba.end(), {r, g, b, 255});
        }
    return makeRgbaDataURL(rgba, w, h);
}

class PictureRotationTest : public shell_test::WithSoftwareBackend {
protected:
    testsupport::ScratchDir dir{"picturerotation"};

    void SetUp() override {
        WithSoftwareBackend::SetUp();
        exportPngDpi = 144;
    }

    static void openPage(Annotation picture) {
        Layout page = layoutdoc_test::page({std::move(picture)});
        page.paper = "794x1123";
        gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
        gCurLayout = 0;
        rebuildLayoutTilesFromDoc(true);
        buildPaperTile();
    }

    static Annotation picture(const std::string& url, double rotation) {
        Annotation a = layoutdoc_test::rect("pic", 250, 300, 240, 120);
        a.type = "image";
        a.dataUrl = url;
        a.rotation = rotation;
        return a;
    }
};

TEST_F(PictureRotationTest, EachQuarterOfATurnedPictureLandsWhereThePdfPutsIt) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const struct {
        const char* name;
        PixelTest picks;
    } quarters[] = {{"red", colour(255, 0, 0)},
                    {"green", colour(0, 255, 0)},
                    {"blue", colour(0, 0, 255)},
                    {"black", colour(0, 0, 0)}};
    for (const double rotation : {0.0, 30.0, 90.0, -45.0, 200.0}) {
        const std::string name = "quarters" + std::to_string(static_cast<int>(rotation));
        openPage(picture(quartersURL(), rotation));
        Raster screen, pdf;
        if (!page_render_test::tilesAndPdf(dir, name, screen, pdf)) continue;
        for (const auto& q : quarters) {
            const Blob a = blobOf(screen, q.picks), b = blobOf(pdf, q.picks);
            // A quarter is 120 × 60 design pixels, 16,200 pixels at 144 dpi.
            ASSERT_GT(b.count, 14000) << name << " " << q.name << " in the PDF";
            EXPECT_NEAR(static_cast<double>(a.count), static_cast<double>(b.count), 0.04 * b.count)
                << name << " " << q.name;
            EXPECT_NEAR(a.x, b.x, 1.5) << name << " " << q.name;
            EXPECT_NEAR(a.y, b.y, 1.5) << name << " " << q.name;
            EXPECT_LT(disagreement(screen, pdf, q.picks), 0.05) << name << " " << q.name;
        }
    }
}

TEST_F(PictureRotationTest, ARealIconTurnedShowsItsInkWhereThePdfPutsIt) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    const fs::path icon = "/usr/share/icons/Adwaita/256x256/places/user-trash.png";
    ORV_REQUIRE(fs::exists(icon), icon.string() + " is not installed (tools/setup.sh installs adwaita-icon-theme)");
    const std::optional<std::string> bytes = base::readFile(icon);
    ASSERT_TRUE(bytes);
    const std::string url = "data:image/png;base64," + base::base64Encode(std::string_view(*bytes));
    for (const double rotation : {30.0, 90.0}) {
        const std::string name = "icon" + std::to_string(static_cast<int>(rotation));
        Annotation a = picture(url, rotation);
        a.w = 200;
        a.h = 200;
        openPage(a);
        Raster screen, pdf;
        if (!page_render_test::tilesAndPdf(dir, name, screen, pdf)) continue;
        const Blob ours = blobOf(screen, inked), theirs = blobOf(pdf, inked);
        ASSERT_GT(theirs.count, 20000) << name;
        EXPECT_NEAR(ours.x, theirs.x, 1.5) << name;
        EXPECT_NEAR(ours.y, theirs.y, 1.5) << name;
        EXPECT_LT(disagreement(screen, pdf, inked), 0.06) << name;
    }
}

// A tiled picture fill (copies 40 × 20 of the quarters, every second one
// mirrored both ways, cut to an ellipse) shows on the page where and as the
// PDF export puts it, upright and turned.
TEST_F(PictureRotationTest, TiledPictureShowsItsCopiesWhereThePdfPutsThem) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ImageFillTiling::Tiling tiling{7, 3, 40, 20, true, true, {}};
    ImageFillTiling::Ring ellipse;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * 3.14159265358979 * i / 64;
        ellipse.push_back({0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)});
    }
    tiling.outline = {ellipse};
    const struct {
        const char* name;
        PixelTest picks;
    } quarters[] = {{"red", colour(255, 0, 0)},
                    {"green", colour(0, 255, 0)},
                    {"blue", colour(0, 0, 255)},
                    {"black", colour(0, 0, 0)}};
    for (const double rotation : {0.0, 30.0}) {
        const std::string name = "tiled" + std::to_string(static_cast<int>(rotation));
        Annotation a = picture(quartersURL(), rotation);
        a.imgPxW = 64;
        a.imgPxH = 32;
        a.extra.set(std::string(ImageFillTiling::kKey), ImageFillTiling::encode(tiling));
        openPage(a);
        Raster screen, pdf;
        if (!page_render_test::tilesAndPdf(dir, name, screen, pdf)) continue;
        for (const auto& q : quarters) {
            const Blob ours = blobOf(screen, q.picks), theirs = blobOf(pdf, q.picks);
            // The ellipse of 240 × 120 design pixels holds about 45,000
            // pixels at 144 dpi, a quarter of them of each colour.
            ASSERT_GT(theirs.count, 9000) << name << " " << q.name << " in the PDF";
            EXPECT_NEAR(static_cast<double>(ours.count), static_cast<double>(theirs.count), 0.05 * theirs.count)
                << name << " " << q.name;
            EXPECT_NEAR(ours.x, theirs.x, 1.5) << name << " " << q.name;
            EXPECT_NEAR(ours.y, theirs.y, 1.5) << name << " " << q.name;
            // A quarter of a copy is 30 × 15 pixels, a fifth of them on its
            // edge, where the window's sampling and poppler's may fall a
            // pixel apart.
            EXPECT_LT(disagreement(screen, pdf, q.picks), 0.12) << name << " " << q.name;
        }
        // Outside the ellipse, at the box's corner, the page shows.
        const double turn = rotation * 3.14159265358979 / 180;
        const double cx = 250 + 120, cy = 300 + 60, dx = -115, dy = -55;
        const auto px = static_cast<int64_t>((cx + dx * std::cos(turn) - dy * std::sin(turn)) * 1.5);
        const auto py = static_cast<int64_t>((cy + dx * std::sin(turn) + dy * std::cos(turn)) * 1.5);
        EXPECT_FALSE(inked(screen.at(px, py))) << name;
        EXPECT_FALSE(inked(pdf.at(px, py))) << name;
    }
}

}  // namespace
