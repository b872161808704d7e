/*
 * Runs resampleImageAnnotationWin and refreshImagePixelsForSizeWin on a document with one image
 * and reads the outcome back from the annotation and the undo stack. Pictures are single-colour
 * RGBA buffers wrapped in data URLs, so a scaled result can be compared byte for byte and its
 * colour tells which source was read. The target size in pixels is dpi × box side / 96. Resampling
 * replaces both the current and the original picture and records an undo step, while a refresh
 * rewrites the current pixels alone and records none. The document is global state, so the fixture
 * resets it before and after a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "base/Base64.h"
#include "testsupport/ImageURLPixels.h"

namespace {

// Builds w × h opaque pixels of four bytes, so 50 × 25 gives 5000 bytes. A zero side gives an
// empty buffer.
std::vector<uint8_t> solid(int64_t w, int64_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px;
    for (int64_t i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
    return px;
}

// The box (w, h) and the pixel size (pxW, pxH) are independent, and their ratio sets the
// resolution: 50 pixels across a box 100 wide are 48 dpi. No original picture and no dpi lock are
// set; tests add them where needed.
Annotation image(std::string id, std::string url, int64_t pxW, int64_t pxH, double w, double h) {
    Annotation a;
    a.id = std::move(id);
    a.type = "image";
    a.x = 5;
    a.y = 6;
    a.w = w;
    a.h = h;
    a.dataUrl = std::move(url);
    a.imgPxW = static_cast<double>(pxW);
    a.imgPxH = static_cast<double>(pxH);
    return a;
}

class ImageResampleTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }

    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<std::string> selected = {"img"}) {
        return shell_test::openPage(std::move(annots), selected);
    }
    // Returns a copy, so later changes to the document do not reach it. The id must exist, as the
    // result is dereferenced unchecked.
    static Annotation get(LayoutDoc& doc, const std::string& id) { return *doc.annotation(id); }
};

TEST_F(ImageResampleTest, ResamplingSetsCurrentAndOriginalAtTheNewResolution) {
    for (const bool locked : {false, true}) {
        Annotation a = image("img", makeRgbaDataURL(solid(50, 25, 9, 8, 7), 50, 25), 50, 25, 100, 50);
        a.dpiLocked = locked;
        a.lockedDpiX = 48;
        a.lockedDpiY = 48;
        auto doc = open({a});
        // The box is 100 × 50, so 192 dpi gives 192 × 100 / 96 = 200 by 192 × 50 / 96 = 100
        // pixels.
        resampleImageAnnotationWin(192);
        const Annotation got = get(*doc, "img");
        ASSERT_TRUE(got.dataUrl);
        const auto pixels = testsupport::pixelsOfDataURL(got.dataUrl->str());
        ASSERT_TRUE(pixels) << "a raw RGBA URL";
        EXPECT_EQ(pixels->width, 200);
        EXPECT_EQ(pixels->height, 100);
        EXPECT_EQ(pixels->pixels, solid(200, 100, 9, 8, 7));
        EXPECT_EQ(got.originalDataUrl, got.dataUrl);
        EXPECT_EQ(got.imgPxW, 200);
        EXPECT_EQ(got.imgPxH, 100);
        EXPECT_EQ(got.originalPxW, 200);
        EXPECT_EQ(got.originalPxH, 100);
        // The locked resolution follows the resample while the lock is on. An unlocked image keeps
        // its stored 48, which has no say in the result.
        EXPECT_EQ(got.lockedDpiX, locked ? 192 : 48);
        EXPECT_EQ(got.lockedDpiY, locked ? 192 : 48);
        EXPECT_EQ(doc->undoStack().size(), 1u);
    }
}

TEST_F(ImageResampleTest, TheOriginalIsTheSourceAndAnEncodedPictureComesBackRaw) {
    // The current pixels are a blurred stand-in; the PNG original is what counts.
    const auto png = PNGEncoder::encodeRGBA(solid(4, 2, 200, 0, 0), 4, 2);
    // The current picture is blue and the original red, so the colour of the result shows which
    // one was read.
    Annotation a = image("img", makeRgbaDataURL(solid(1, 1, 0, 0, 255), 1, 1), 1, 1, 4, 2);
    a.originalDataUrl = "data:image/png;base64," + base::base64Encode(*png);
    auto doc = open({a});
    resampleImageAnnotationWin(96);  // the PNG's own size
    const Annotation got = get(*doc, "img");
    const auto pixels = testsupport::pixelsOfDataURL(got.dataUrl->str());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(*pixels, (RgbaImageData{solid(4, 2, 200, 0, 0), 4, 2}));
    EXPECT_EQ(got.originalDataUrl, got.dataUrl);
}

TEST_F(ImageResampleTest, NothingChangesWhenTheResampleCannotRun) {
    const std::string url = makeRgbaDataURL(solid(2, 2, 1, 2, 3), 2, 2);
    const Annotation good = image("img", url, 2, 2, 10, 10);
    struct Case {
        const char* name;
        double dpi;
        std::vector<Annotation> annots;
        std::vector<std::string> selection;
        bool undoStep;  // recorded before decoding
    };
    Annotation noW = good;
    noW.w.reset();
    Annotation noUrl = good;
    noUrl.dataUrl.reset();
    Annotation unreadable = good;
    // This URL passes the checks on dpi, selection, type and box, and fails when the picture is
    // decoded. That is why this case alone expects an undo step although the annotation stays
    // equal.
    unreadable.dataUrl = "data:image/png;base64,AAAA";
    Annotation rect = good;
    rect.type = "rect";
    const Case cases[] = {
        {"zero dpi", 0, {good}, {"img"}, false},
        {"negative dpi", -96, {good}, {"img"}, false},
        {"not a number", std::nan(""), {good}, {"img"}, false},
        {"infinite", INFINITY, {good}, {"img"}, false},
        {"no selection", 192, {good}, {}, false},
        {"no width", 192, {noW}, {"img"}, false},
        {"no picture", 192, {noUrl}, {"img"}, false},
        {"not an image", 192, {rect}, {"img"}, false},
        {"undecodable", 192, {unreadable}, {"img"}, true},
    };
    for (const Case& c : cases) {
        auto doc = open(c.annots, c.selection);
        const Layout before = doc->currentLayout();
        resampleImageAnnotationWin(c.dpi);
        EXPECT_TRUE(doc->currentLayout().annotsList()[0] == before.annotsList()[0]) << c.name;
        EXPECT_EQ(doc->undoStack().size(), c.undoStep ? 1u : 0u) << c.name;
    }
}

TEST_F(ImageResampleTest, EachResampleIsItsOwnUndoStep) {
    auto doc = open({image("img", makeRgbaDataURL(solid(2, 2, 1, 2, 3), 2, 2), 2, 2, 10, 10)});
    resampleImageAnnotationWin(96);
    resampleImageAnnotationWin(192);
    EXPECT_EQ(doc->undoStack().size(), 2u);
    // The second call sets the final size: 192 × 10 / 96 = 20. The first one gave 96 × 10 / 96 =
    // 10.
    EXPECT_EQ(get(*doc, "img").imgPxW, 20);
}

TEST_F(ImageResampleTest, WithoutLayoutDocumentNothingHappens) {
    gLayoutDoc = nullptr;
    resampleImageAnnotationWin(192);
    refreshImagePixelsForSizeWin("img");
    SUCCEED();
}

TEST_F(ImageResampleTest, ALockedImageRegainsDetailFromItsOriginalAfterAResize) {
    const std::string original = makeRgbaDataURL(solid(40, 20, 10, 20, 30), 40, 20);
    Annotation a = image("img", makeRgbaDataURL(solid(4, 2, 10, 20, 30), 4, 2), 4, 2, 20, 10);
    a.originalDataUrl = original;
    a.originalPxW = 40;
    a.originalPxH = 20;
    a.dpiLocked = true;
    // The two axes are locked at different resolutions, so a mix-up of width and height would
    // show. The height comes to 96 × 10 / 96 = 10 pixels.
    a.lockedDpiX = 192;
    a.lockedDpiY = 96;
    auto doc = open({a});
    refreshImagePixelsForSizeWin("img");
    const Annotation got = get(*doc, "img");
    const auto pixels = testsupport::pixelsOfDataURL(got.dataUrl->str());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 40);  // 192 × 20 / 96
    EXPECT_EQ(pixels->height, 10);
    EXPECT_EQ(got.imgPxW, 40);
    EXPECT_EQ(got.imgPxH, 10);
    // Unlike a resample, the refresh leaves the original at 40 × 20, so a later enlargement can
    // still draw on its full detail.
    EXPECT_EQ(got.originalDataUrl, original);
    EXPECT_EQ(got.originalPxW, 40);
    EXPECT_TRUE(doc->undoStack().empty());
}

TEST_F(ImageResampleTest, RefreshLeavesUnlockedAndUndecodableImagesAlone) {
    Annotation unlocked = image("img", makeRgbaDataURL(solid(4, 2, 1, 1, 1), 4, 2), 4, 2, 20, 10);
    Annotation broken = unlocked;
    broken.dpiLocked = true;
    // The header promises 4 × 2 pixels, which need 32 bytes, but four base64 characters carry
    // three. The lock is on, so the refresh has to stop at the picture itself.
    broken.dataUrl = "data:image/x-qv-rgba;w=4;h=2;base64,AAAA";
    Annotation noBox = unlocked;
    noBox.dpiLocked = true;
    noBox.h.reset();
    for (const Annotation& a : {unlocked, broken, noBox}) {
        auto doc = open({a});
        refreshImagePixelsForSizeWin("img");
        EXPECT_TRUE(get(*doc, "img") == a);
    }
}

}  // namespace
