// ctest-labels: import export
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/layout/ImportPlacement.h"

namespace {

using ImageFillTiling::Copy;
using ImageFillTiling::Tiling;

// A tile of 2 × 1 pixels: red on the left, blue on the right.
RgbaImageData redBlue() { return {{255, 0, 0, 255, 0, 0, 255, 255}, 2, 1}; }

const uint8_t* at(const RgbaImageData& image, int64_t x, int64_t y) {
    return image.pixels.data() + (y * image.width + x) * 4;
}

TEST(ImageFillTiling, TilingSurvivesTheObjectsJsonAndDamagedOnesReadAsStretched) {
    Tiling t{-1.5, 2.25, 10, 20, true, false, {{{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}}};
    Annotation a;
    a.type = "image";
    a.extra.set(std::string(ImageFillTiling::kKey), ImageFillTiling::encode(t));
    // Through the object's own coding, as a workspace saves and opens it.
    JSONValue coded = a.encode();
    coding::Path path;
    const Annotation again = Annotation::decode(coded, path);
    ASSERT_TRUE(ImageFillTiling::of(again));
    EXPECT_EQ(*ImageFillTiling::of(again), t);
    EXPECT_FALSE(ImageFillTiling::of(Annotation{})) << "objects of older files are stretched pictures";
    // An imported page scaled from points to the layout's units scales its
    // copies with the box; the outline is the box's and stays.
    a.x = 4;
    a.w = 40;
    const std::vector<Annotation> placed = ImportPlacement::scalePageAnnotations({a}, 4.0 / 3);
    ASSERT_TRUE(ImageFillTiling::of(placed[0]));
    const Tiling scaled = *ImageFillTiling::of(placed[0]);
    EXPECT_DOUBLE_EQ(scaled.w, 40.0 / 3);
    EXPECT_DOUBLE_EQ(scaled.y, 3);
    EXPECT_EQ(scaled.outline, t.outline);

    const double inf = std::numeric_limits<double>::infinity();
    auto with = [](JSONObject o, const char* key, JSONValue v) {
        o.set(key, std::move(v));
        return JSONValue(o);
    };
    const JSONObject good = *ImageFillTiling::encode(t).ifObject();
    const struct {
        const char* what;
        JSONValue value;
    } damaged[] = {
        {"not an object", JSONValue("tile")},
        {"zero width", with(good, "w", 0.0)},
        {"negative height", with(good, "h", -3.0)},
        {"endless offset", with(good, "x", inf)},
        {"offset as text", with(good, "y", "2")},
        {"outline not a list", with(good, "outline", 1.0)},
        {"odd number of coordinates", with(good, "outline", JSONValue::Array{JSONValue::Array{0.0, 1.0, 2.0}})},
        {"coordinate not a number", with(good, "outline", JSONValue::Array{JSONValue::Array{0.0, 1.0, 2.0, "x"}})},
    };
    for (const auto& c : damaged) EXPECT_FALSE(ImageFillTiling::decode(c.value)) << c.what;
}

TEST(ImageFillTiling, CopiesCoverTheBoxFromTheOriginWithEverySecondMirrored) {
    // Copies 4 wide from x = 3 (so from -1 on the left), 5 high from y = 0,
    // over a box of 10 × 6: three columns, two rows.
    const Tiling t{3, 0, 4, 5, true, true, {}};
    const std::optional<std::vector<Copy>> copies = ImageFillTiling::copies(t, 10, 6, 100);
    ASSERT_TRUE(copies);
    const std::vector<Copy> want = {{-1, 0, true, false}, {3, 0, false, false}, {7, 0, true, false},
                                    {-1, 5, true, true},  {3, 5, false, true},  {7, 5, true, true}};
    EXPECT_EQ(*copies, want);
    EXPECT_FALSE(ImageFillTiling::copies(t, 10, 6, 5)) << "more copies than allowed";
    EXPECT_FALSE(ImageFillTiling::copies(Tiling{0, 0, 1e-300, 1, false, false, {}}, 10, 6, 100));
}

TEST(ImageFillTiling, PixelsRepeatTheTileMirrorAndCutToTheOutline) {
    // Tiles 2 units wide shown at the tile's own density (one pixel a unit),
    // mirrored every second copy, from x = 0 over 8 × 2 units.
    const Tiling mirrored{0, 0, 2, 1, true, false, {}};
    const ImageFillTiling::PixelSize size = ImageFillTiling::pixelSize(2, 1, mirrored, 8, 2, 1 << 20);
    EXPECT_EQ(size.width, 8);
    EXPECT_EQ(size.height, 2);
    const RgbaImageData shown = ImageFillTiling::render(redBlue(), mirrored, 8, 2, size.width, size.height);
    ASSERT_EQ(shown.pixels.size(), 8u * 2 * 4);
    const std::string want = "RBBRRBBR";
    for (int64_t x = 0; x < 8; ++x)
        for (int64_t y = 0; y < 2; ++y)
            EXPECT_EQ(at(shown, x, y)[0] == 255 ? 'R' : 'B', want[static_cast<size_t>(x)]) << x << "," << y;

    // Cut to the left half of the box: the right half is clear.
    const Tiling cut{0, 0, 2, 1, false, false, {{{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}}}};
    const RgbaImageData half = ImageFillTiling::render(redBlue(), cut, 8, 2, 8, 2);
    ASSERT_EQ(half.width, 8);
    for (int64_t x = 0; x < 8; ++x) EXPECT_EQ(at(half, x, 1)[3], x < 4 ? 255 : 0) << x;
    // A pixel budget halves the size; it is never finer than the tile.
    const ImageFillTiling::PixelSize small = ImageFillTiling::pixelSize(2, 1, mirrored, 8, 2, 4);
    EXPECT_EQ(small.width * small.height, 4);
    EXPECT_TRUE(ImageFillTiling::render(RgbaImageData{}, mirrored, 8, 2, 8, 2).pixels.empty());

    // A hostile file's numbers draw something or nothing, never past the tile.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(ImageFillTiling::render(redBlue(), mirrored, nan, 2, 8, 2).pixels.empty());
    const Tiling far{1e300, -1e300, 1e-300, 1e-300, true, true, {}};
    EXPECT_EQ(ImageFillTiling::render(redBlue(), far, 8, 2, 8, 2).pixels.size(), 8u * 2 * 4);
    const ImageFillTiling::PixelSize huge = ImageFillTiling::pixelSize(2, 1, far, 1e300, nan, 1 << 22);
    EXPECT_LE(huge.width * huge.height, 1 << 22);
    EXPECT_GE(huge.width, 1);
    EXPECT_GE(huge.height, 1);
}

}  // namespace
