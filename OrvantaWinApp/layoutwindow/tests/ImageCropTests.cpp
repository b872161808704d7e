#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "testsupport/ImageURLPixels.h"

namespace {

// Pixels named by their column and row: red = x, green = y.
std::vector<uint8_t> grid(int64_t w, int64_t h) {
    std::vector<uint8_t> px;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) px.insert(px.end(), {uint8_t(x), uint8_t(y), 0, 255});
    return px;
}

Annotation image(std::string id, double w, double h, int64_t pxW, int64_t pxH) {
    Annotation a;
    a.id = std::move(id);
    a.type = "image";
    a.x = 100;
    a.y = 200;
    a.w = w;
    a.h = h;
    a.dataUrl = makeRgbaDataURL(grid(pxW, pxH), pxW, pxH);
    a.imgPxW = static_cast<double>(pxW);
    a.imgPxH = static_cast<double>(pxH);
    return a;
}

class ImageCropTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }

    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<std::string> selected = {"img"}) {
        return shell_test::openPage(std::move(annots), selected);
    }
    static void crop(const std::string& id, ImageCropDraft d) {
        gCropAnnotId = id;
        gCropDraft = d;
    }
};

TEST_F(ImageCropTest, ToggleStartsAndEndsCropModeForTheSelectedImage) {
    auto doc = open({image("img", 40, 40, 40, 40), image("other", 10, 10, 2, 2)});
    toggleImageCropWin();
    EXPECT_EQ(gCropAnnotId.get(), "img");
    EXPECT_EQ(gCropDraft.get(), ImageCropDraft{});
    gCropDraft = ImageCropDraft{3, 3, 3, 3};
    toggleImageCropWin();
    EXPECT_FALSE(gCropAnnotId->has_value());
    EXPECT_FALSE(gCropDraft->has_value());

    // Another image being cropped: the selected one takes over with fresh insets.
    crop("other", {1, 2, 3, 4});
    toggleImageCropWin();
    EXPECT_EQ(gCropAnnotId.get(), "img");
    EXPECT_EQ(gCropDraft.get(), ImageCropDraft{});

    // Without a single selected image nothing changes.
    crop("other", {1, 2, 3, 4});
    doc->setSelection({}, false);
    toggleImageCropWin();
    EXPECT_EQ(gCropAnnotId.get(), "other");
    EXPECT_EQ(gCropDraft.get(), (ImageCropDraft{1, 2, 3, 4}));
    gLayoutDoc = nullptr;
    toggleImageCropWin();
    EXPECT_EQ(gCropAnnotId.get(), "other");

    cancelImageCropWin();
    EXPECT_FALSE(gCropAnnotId->has_value());
    EXPECT_FALSE(gCropDraft->has_value());
}

TEST_F(ImageCropTest, InsetsAreClampedSoThatFourPixelsRemain) {
    struct Case {
        double w, h;
        ImageCropDraft draft, expect;
    };
    const Case cases[] = {
        {40, 30, {5, 6, 7, 8}, {5, 6, 7, 8}},
        {40, 30, {-5, -1, -2, -3}, {0, 0, 0, 0}},
        {40, 30, {100, 100, 100, 100}, {36, 26, 0, 0}},  // a 4 × 4 part remains
        {40, 30, {30, 20, 30, 20}, {30, 20, 6, 6}},
        {3, 30, {1, 0, 1, 0}, {0, 0, 0, 0}},             // 3 wide: l and r stay 0
        {40, 30, {NAN, 2, 2, 2}, {0, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        open({image("img", c.w, c.h, 4, 4)});
        crop("img", c.draft);
        const auto got = clampedCropInsetsWin();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.expect) << c.w << " x " << c.h << " l " << c.draft.l;
        const auto kept = cropTargetRectWin();
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, CGRect(100 + c.expect.l, 200 + c.expect.t, std::max(c.w - c.expect.l - c.expect.r, 0.0),
                                std::max(c.h - c.expect.t - c.expect.b, 0.0)));
        EXPECT_EQ(cropTargetAnnotRectWin(), CGRect(100, 200, c.w, c.h));
    }
}

TEST_F(ImageCropTest, NoRectanglesWhenNotCroppingOrABoxValueIsMissing) {
    Annotation noX = image("img", 40, 30, 4, 4);
    noX.x.reset();
    open({noX});
    EXPECT_FALSE(clampedCropInsetsWin());  // not cropping
    EXPECT_FALSE(cropTargetRectWin());
    crop("img", {});
    EXPECT_TRUE(clampedCropInsetsWin());  // only w and h are needed for insets
    EXPECT_FALSE(cropTargetRectWin());
    EXPECT_FALSE(cropTargetAnnotRectWin());
    crop("missing", {});
    EXPECT_FALSE(clampedCropInsetsWin());
    EXPECT_FALSE(cropTargetAnnotRectWin());
    gCropAnnotId = "img";
    gCropDraft = std::nullopt;
    EXPECT_FALSE(clampedCropInsetsWin());
}

TEST_F(ImageCropTest, CommitCutsTheKeptRectangleAtTheCurrentDensity) {
    // 40 × 20 design pixels shown by 20 × 10 pixels (48 dpi); the original has
    // four times as many pixels each way.
    Annotation a = image("img", 40, 20, 20, 10);
    a.originalDataUrl = makeRgbaDataURL(grid(80, 40), 80, 40);
    auto doc = open({a});
    crop("img", {10, 4, 6, 2});
    commitImageCropWin();
    EXPECT_FALSE(gCropAnnotId->has_value());
    EXPECT_FALSE(gCropDraft->has_value());
    const Annotation got = *doc->annotation("img");
    EXPECT_EQ(got.x, 110);
    EXPECT_EQ(got.y, 204);
    EXPECT_EQ(got.w, 24);
    EXPECT_EQ(got.h, 14);
    EXPECT_EQ(got.imgPxW, 12);  // still 48 dpi
    EXPECT_EQ(got.imgPxH, 7);
    EXPECT_EQ(got.originalDataUrl, got.dataUrl);
    EXPECT_EQ(got.originalPxW, 12);
    const auto pixels = testsupport::pixelsOfDataURL(got.dataUrl->str());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 12);
    EXPECT_EQ(pixels->height, 7);
    EXPECT_EQ(doc->undoStack().size(), 1u);
}

TEST_F(ImageCropTest, TheCutComesFromTheRightPixels) {
    // Box and pixels 1:1, so no resampling follows the cut.
    auto doc = open({image("img", 10, 8, 10, 8)});
    applyImageCropWin("img", 2, 1, 3, 4);
    const auto pixels = testsupport::pixelsOfDataURL(doc->annotation("img")->dataUrl->str());
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, 5);
    ASSERT_EQ(pixels->height, 3);
    EXPECT_EQ(pixels->pixels[0], 2);  // first kept column
    EXPECT_EQ(pixels->pixels[1], 1);  // first kept row
    const size_t last = pixels->pixels.size() - 4;
    EXPECT_EQ(pixels->pixels[last], 6);
    EXPECT_EQ(pixels->pixels[last + 1], 3);
}

TEST_F(ImageCropTest, InsetsBelowHalfAPixelChangeNothingButEndCropMode) {
    const Annotation a = image("img", 40, 20, 20, 10);
    auto doc = open({a});
    crop("img", {0.4, 0.2, 0.49, 0});
    commitImageCropWin();
    EXPECT_TRUE(*doc->annotation("img") == a);
    EXPECT_TRUE(doc->undoStack().empty());
    EXPECT_FALSE(gCropAnnotId->has_value());
}

TEST_F(ImageCropTest, CommitWithoutUsableInsetsKeepsCropMode) {
    Annotation noW = image("img", 40, 20, 20, 10);
    noW.w.reset();
    open({noW});
    crop("img", {5, 5, 5, 5});
    commitImageCropWin();
    EXPECT_EQ(gCropAnnotId.get(), "img");
    EXPECT_TRUE(gCropDraft->has_value());
}

TEST_F(ImageCropTest, CroppingThatCannotRunLeavesTheImageAlone) {
    Annotation broken = image("img", 40, 20, 20, 10);
    broken.dataUrl = "data:image/x-qv-rgba;w=20;h=10;base64,AAAA";
    Annotation zeroW = image("img", 0, 20, 20, 10);
    Annotation noY = image("img", 40, 20, 20, 10);
    noY.y.reset();
    Annotation notImage = image("img", 40, 20, 20, 10);
    notImage.type = "rect";
    for (const Annotation& a : {broken, zeroW, noY, notImage}) {
        auto doc = open({a});
        applyImageCropWin("img", 5, 5, 5, 5);
        EXPECT_TRUE(*doc->annotation("img") == a);
        EXPECT_TRUE(doc->undoStack().empty());
    }
    const Annotation good = image("img", 40, 20, 20, 10);
    auto doc = open({good});
    for (const double v : {NAN, INFINITY, -INFINITY}) applyImageCropWin("img", v, 5, 5, 5);
    applyImageCropWin("missing", 5, 5, 5, 5);
    EXPECT_TRUE(*doc->annotation("img") == good);
    gLayoutDoc = nullptr;
    applyImageCropWin("img", 5, 5, 5, 5);
}

}  // namespace
