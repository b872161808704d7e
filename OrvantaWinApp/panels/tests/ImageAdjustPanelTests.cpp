/*
 * Runs the image tone, white-mode and round-corner functions against a layout document published
 * through gLayoutDoc. A test encodes a small RGBA buffer as a data URL, stores it in image
 * annotations and passes the apply functions a map from id to source URL. The decoded result is
 * then compared with ImageAdjust run directly on the same buffer, or the size fields and undo
 * stack are checked. The apply functions take no document argument, so open() has to publish one
 * before they are called, and the fixture resets the document globals around every test.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/ImageAdjust.h"
#include "testsupport/ImageURLPixels.h"

namespace {

// 2 × 2: dark grey, light grey, white, fully transparent.
const std::vector<uint8_t> kPixels = {60, 60, 60, 255, 160, 160, 160, 255, 255, 255, 255, 255, 0, 0, 0, 0};

// The default pixel size of 2 × 2 fits kPixels. Passing nullopt leaves the URL or a dimension
// unset, which is how the incomplete images are built.
Annotation image(std::string id, std::optional<std::string> url, std::optional<double> pxW = 2,
                 std::optional<double> pxH = 2) {
    Annotation a;
    a.id = std::move(id);
    a.type = "image";
    a.x = 0;
    a.y = 0;
    a.w = 20;
    a.h = 20;
    if (url) a.dataUrl = *url;
    a.imgPxW = pxW;
    a.imgPxH = pxH;
    return a;
}

class ImageAdjustPanelTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }

    // The global and the returned pointer share one document, so a test reads back exactly what
    // the apply functions changed.
    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots) {
        Layout l;
        l.annots = SharedList<Annotation>(std::move(annots));
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{l}, 0);
        gLayoutDoc = doc;
        return doc;
    }
    // The annotation must exist and have a dataUrl, as neither is checked. A URL that does not
    // decode gives an empty vector, which then fails the comparison in the test.
    static std::vector<uint8_t> pixelsOf(LayoutDoc& doc, const std::string& id) {
        const auto a = doc.annotation(id);
        const auto img = testsupport::pixelsOfDataURL(a->dataUrl->str());
        return img ? img->pixels : std::vector<uint8_t>{};
    }
};

TEST_F(ImageAdjustPanelTest, SnapshotHoldsCompleteImagesOnly) {
    const std::string url = makeRgbaDataURL(kPixels, 2, 2);
    // Two objects share the id "a", and the second has its own URL and a 7 × 7 size so that the
    // entry found shows which of them was used.
    auto doc = open({image("a", url, 2, 2), image("noUrl", std::nullopt), image("noW", url, std::nullopt, 2),
                     image("noH", url, 2, std::nullopt), image("a", "data:second", 7, 7)});
    const ImageSnapshotWin snap = imageSnapshotForIdsWin({"a", "noUrl", "noW", "noH", "missing", "a"}, *doc);
    ASSERT_EQ(snap.size(), 1u);
    EXPECT_EQ(snap.at("a"), (ImageSnapshotEntryWin{url, 2, 2}));  // the first object of the id
    EXPECT_TRUE(imageSnapshotForIdsWin({}, *doc).empty());
}

TEST_F(ImageAdjustPanelTest, ToneChangesAlwaysStartFromTheSnapshot) {
    const std::string url = makeRgbaDataURL(kPixels, 2, 2);
    auto doc = open({image("a", url)});
    const auto snap = imageSnapshotForIdsWin({"a"}, *doc);
    std::map<std::string, std::string> urls;
    for (const auto& [id, e] : snap) urls[id] = e.dataUrl;

    // Both calls get the same source map, so the second must give one 200..800 pass over kPixels
    // and not a pass over the result of 0..500.
    applyImageToneWin(urls, 0, 500);
    applyImageToneWin(urls, 200, 800);
    std::vector<uint8_t> once = kPixels;
    ImageAdjust::applyToneRange(once, 200, 800);
    std::vector<uint8_t> twice = kPixels;
    ImageAdjust::applyToneRange(twice, 0, 500);
    ImageAdjust::applyToneRange(twice, 200, 800);
    ASSERT_NE(once, twice) << "the fixture must tell the two apart";
    EXPECT_EQ(pixelsOf(*doc, "a"), once);
    const Annotation got = *doc->annotation("a");
    EXPECT_EQ(got.originalDataUrl, got.dataUrl);
    EXPECT_EQ(doc->undoStack().size(), 2u);
}

TEST_F(ImageAdjustPanelTest, OnlySolidifyFillsTransparentPixels) {
    const std::string url = makeRgbaDataURL(kPixels, 2, 2);
    std::vector<uint8_t> filled = kPixels;
    ImageAdjust::fillTransparentPixels(filled, 500);
    std::vector<uint8_t> knocked = kPixels;
    ImageAdjust::knockOutWhite(knocked, 500);
    // The mode is matched exactly: another case, a trailing space or an empty string all take the
    // knock-out path.
    const std::pair<std::string, const std::vector<uint8_t>*> cases[] = {
        {"solidify", &filled}, {"transparentize", &knocked}, {"Solidify", &knocked},
        {"", &knocked},        {"solidify ", &knocked},      {"anything", &knocked}};
    for (const auto& [mode, expect] : cases) {
        auto doc = open({image("a", url)});
        applyImageWhiteModeWin({{"a", url}}, mode, 500);
        EXPECT_EQ(pixelsOf(*doc, "a"), *expect) << "mode '" << mode << "'";
    }
}

TEST_F(ImageAdjustPanelTest, RoundCornersClearTheCornersAtTheDecodedSize) {
    std::vector<uint8_t> white;
    for (int i = 0; i < 16 * 8; ++i) white.insert(white.end(), {255, 255, 255, 255});
    const std::string url = makeRgbaDataURL(white, 16, 8);
    // The annotation claims 99 × 99 while the URL decodes to 16 × 8, so the sizes checked below
    // can only come from the decoded image.
    auto doc = open({image("a", url, 99, 99)});  // stale pixel size
    applyImageRoundCornersWin({{"a", url}}, 100);
    const Annotation got = *doc->annotation("a");
    EXPECT_EQ(got.imgPxW, 16);
    EXPECT_EQ(got.imgPxH, 8);
    EXPECT_EQ(got.originalPxW, 16);
    const auto px = pixelsOf(*doc, "a");
    ASSERT_EQ(px.size(), white.size());
    EXPECT_LT(px[3], 255);                      // top-left corner
    // Four bytes per pixel: row 4, column 8 is pixel 72, and its alpha is byte 72 * 4 + 3 = 291.
    EXPECT_EQ(px[(4 * 16 + 8) * 4 + 3], 255);  // the middle stays
}

TEST_F(ImageAdjustPanelTest, OneUndoStepEvenWhenNothingDecodes) {
    const std::string good = makeRgbaDataURL(kPixels, 2, 2);
    const Annotation keep = image("bad", good);
    auto doc = open({image("a", good), keep});
    // One call covers both ids and adds one step, although only "a" can be decoded.
    applyImageToneWin({{"a", good}, {"bad", "data:image/png;base64,AAAA"}}, 0, 1000);
    EXPECT_EQ(doc->undoStack().size(), 1u);
    EXPECT_TRUE(*doc->annotation("bad") == keep);

    // The header promises 9 × 9 pixels, or 324 bytes, but the payload holds three. No image
    // changes, yet the call still adds a step.
    applyImageRoundCornersWin({{"bad", "data:image/x-qv-rgba;w=9;h=9;base64,AAAA"}}, 50);
    EXPECT_EQ(doc->undoStack().size(), 2u);
    EXPECT_TRUE(*doc->annotation("bad") == keep);

    applyImageWhiteModeWin({}, "solidify", 500);
    EXPECT_EQ(doc->undoStack().size(), 2u);  // an empty dictionary records nothing
    gLayoutDoc = nullptr;
    // There is no expectation here: the test passes if the call returns normally without a
    // document.
    applyImageToneWin({{"a", good}}, 0, 1000);
}

}  // namespace
