#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/Base64.h"

namespace {

// 2 × 2: red, green / blue, white, all opaque.
const std::vector<uint8_t> kQuad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

std::string pngURL(const std::vector<uint8_t>& rgba, int64_t w, int64_t h) {
    const auto png = PNGEncoder::encodeRGBA(rgba, w, h);
    return "data:image/png;base64," + base::base64Encode(*png);
}

using layoutdoc_test::image;

Annotation rect(std::string id) {
    Annotation a;
    a.id = std::move(id);
    a.type = "rect";
    a.w = 5;
    a.h = 5;
    return a;
}

std::vector<std::string> ids(const std::vector<Annotation>& annots) {
    std::vector<std::string> out;
    for (const Annotation& a : annots) out.push_back(a.id.value_or("?"));
    return out;
}

// ----- Decoding -----

TEST(ImageDataDecodeTest, RawAndEncodedURLsGiveTheSamePixels) {
    const auto raw = decodeAnyImageDataURL(makeRgbaDataURL(kQuad, 2, 2));
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, (RgbaImageData{kQuad, 2, 2}));
    const auto png = decodeAnyImageDataURL(pngURL(kQuad, 2, 2));
    ASSERT_TRUE(png);
    EXPECT_EQ(*png, (RgbaImageData{kQuad, 2, 2}));
}

TEST(ImageDataDecodeTest, EncodedURLsIgnoreTheirMediaTypeAndStrayCharacters) {
    const auto png = PNGEncoder::encodeRGBA(kQuad, 2, 2);
    std::string b64 = base::base64Encode(*png);
    std::string broken;
    for (size_t i = 0; i < b64.size(); ++i) {
        broken += b64[i];
        if (i % 7 == 3) broken += "\r\n *";
    }
    for (const std::string& url : {"data:image/jpeg;base64," + b64, "data:text/plain," + broken, "x," + b64}) {
        const auto got = decodeAnyImageDataURL(url);
        ASSERT_TRUE(got) << url.substr(0, 30);
        EXPECT_EQ(got->pixels, kQuad);
    }
}

TEST(ImageDataDecodeTest, HostileURLsDecodeToNothing) {
    const std::string good = pngURL(kQuad, 2, 2);
    const std::string raw = makeRgbaDataURL(kQuad, 2, 2);
    const std::string cases[] = {
        "",
        "data:image/png;base64",                                  // no comma
        good.substr(0, good.size() / 2),                          // truncated PNG
        raw.substr(0, raw.size() - 4),                            // truncated raw payload
        "data:image/x-qv-rgba;w=3;h=2;base64," + base::base64Encode(kQuad),          // w × h × 4 mismatch
        "data:image/x-qv-rgba;w=2;h=2;base64,@@@@",                                  // raw payload not Base64
        "data:image/x-qv-rgba;w=4000000000;h=4000000000;base64," + base::base64Encode(kQuad),  // huge size
        "data:image/x-qv-rgba;w=-2;h=-2;base64," + base::base64Encode(kQuad),
        "data:,not an image at all",
    };
    for (const std::string& url : cases) EXPECT_FALSE(decodeAnyImageDataURL(url)) << url.substr(0, 60);
}

TEST(ImageDataDecodeTest, FileBytesKeepTheirResolution) {
    const auto png = PNGEncoder::encodeRGBA(kQuad, 2, 2, 300.0);
    const auto got = decodeImageBytesWin(*png);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 2);
    EXPECT_EQ(got->height, 2);
    EXPECT_NEAR(got->dpiX, 300, 0.5);
    EXPECT_NEAR(got->dpiY, 300, 0.5);
    const auto plain = decodeImageBytesWin(*PNGEncoder::encodeRGBA(kQuad, 2, 2));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->dpiX, 96);
    EXPECT_FALSE(decodeImageBytesWin({}));
}

// ----- Mirroring and flattening -----

TEST(ImagePixelsTest, MirroringMovesPixelsAsTheFlagsSay) {
    // Pixels named by their index in the red channel: 3 × 2.
    std::vector<uint8_t> px;
    for (uint8_t i = 0; i < 6; ++i) px.insert(px.end(), {i, 0, 0, 255});
    auto order = [](const std::vector<uint8_t>& p) {
        std::vector<int> out;
        for (size_t i = 0; i < p.size(); i += 4) out.push_back(p[i]);
        return out;
    };
    struct Case {
        bool h, v;
        std::vector<int> expect;
    };
    const Case cases[] = {{false, false, {0, 1, 2, 3, 4, 5}},
                          {true, false, {2, 1, 0, 5, 4, 3}},
                          {false, true, {3, 4, 5, 0, 1, 2}},
                          {true, true, {5, 4, 3, 2, 1, 0}}};  // turned by 180 degrees
    for (const Case& c : cases) EXPECT_EQ(order(flipRGBAImageWin(px, 3, 2, c.h, c.v)), c.expect) << c.h << c.v;
    // A buffer that does not match its size is handed back untouched.
    EXPECT_EQ(order(flipRGBAImageWin(px, 2, 2, true, true)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(order(flipRGBAImageWin(px, 0, 2, true, false)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(ImagePixelsTest, FlatteningComposesOverWhite) {
    struct Case {
        std::vector<uint8_t> in, out;
    };
    const Case cases[] = {
        {{0, 0, 0, 128}, {127, 127, 127, 255}},     // half-transparent black is grey 127
        {{0, 0, 0, 0}, {255, 255, 255, 255}},       // fully transparent is white
        {{200, 10, 0, 255}, {200, 10, 0, 255}},     // opaque untouched
        {{255, 0, 100, 1}, {255, 254, 254, 255}},   // (c·1 + 255·254) / 255, rounded down
        {{10, 20, 30, 254}, {10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> p = c.in;
        flattenRGBAOverWhiteWin(p, 1, 1);
        EXPECT_EQ(p, c.out) << int(c.in[0]) << "," << int(c.in[3]);
    }
    // Only whole pixels of the stated size are touched.
    std::vector<uint8_t> two = {0, 0, 0, 0, 0, 0, 0, 0};
    flattenRGBAOverWhiteWin(two, 1, 1);
    EXPECT_EQ(two, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
    flattenRGBAOverWhiteWin(two, 5, 5);  // claims more than the buffer holds
    EXPECT_EQ(two, (std::vector<uint8_t>{255, 255, 255, 255, 255, 255, 255, 255}));
}

// ----- Tiles -----

class ImageTileTest : public shell_test::WithSoftwareBackend {
protected:

    // The tile drawn at its texture's own size.
    static std::vector<uint8_t> drawn(const SheetTile& tile) {
        const auto& t = *tile.data.densityTexture;
        auto px = gBackend->renderTileImage(tile.data, nullptr, t.pixelWidth, t.pixelHeight, {0, 0, 0, 0});
        return px.value_or(std::vector<uint8_t>{});
    }
};

TEST_F(ImageTileTest, ImagesBecomeTilesOthersStayInOrder) {
    std::vector<Annotation> annots = {rect("r1"), image("a", makeRgbaDataURL(kQuad, 2, 2), 10, 20, 40, 30),
                                      rect("r2"), image("b", pngURL(kQuad, 2, 2), 1, 2, 3, 4), rect("r3")};
    const ImageTileSplitWin split = imageTextureFromDataURLWin(annots);
    EXPECT_EQ(ids(split.others), (std::vector<std::string>{"r1", "r2", "r3"}));
    ASSERT_EQ(split.tiles.size(), 2u);
    const SheetTile& t = split.tiles[0];
    EXPECT_EQ(t.sheet, (SheetRect{10, 20, 40, 30}));
    EXPECT_EQ(t.data.plotArea, (PlotGPUData::Area{0, 0, 40, 30}));
    EXPECT_EQ(t.data.tileSize, (PlotGPUData::Size{40, 30}));
    EXPECT_EQ(t.data.kind, PlotGPUData::Kind::none);
    ASSERT_TRUE(t.data.densityTexture);
    EXPECT_EQ(t.data.densityTexture->pixelWidth, 2);
    EXPECT_EQ(t.data.densityTexture->pixelHeight, 2);
    EXPECT_FALSE(t.data.frameGeomBuffer);
    EXPECT_FALSE(t.labels);
    EXPECT_EQ(split.tiles[1].sheet, (SheetRect{1, 2, 3, 4}));
}

TEST_F(ImageTileTest, MissingBoxValuesCountAsZero) {
    Annotation a = image("a", makeRgbaDataURL(kQuad, 2, 2));
    a.x.reset();
    a.h.reset();
    const auto split = imageTextureFromDataURLWin(std::vector<Annotation>{a});
    ASSERT_EQ(split.tiles.size(), 1u);
    EXPECT_EQ(split.tiles[0].sheet, (SheetRect{0, 20, 40, 0}));
}

TEST_F(ImageTileTest, UndrawableImagesVanishFromBothLists) {
    const std::string good = makeRgbaDataURL(kQuad, 2, 2);
    std::vector<Annotation> bad;
    bad.push_back(image("unreadable", "data:image/png;base64,AAAA"));
    Annotation noUrl = image("nourl", good);
    noUrl.dataUrl.reset();
    bad.push_back(noUrl);
    bad.push_back(image("truncated", good.substr(0, good.size() - 3)));
    bad.push_back(image("mismatch", "data:image/x-qv-rgba;w=2;h=3;base64," + base::base64Encode(kQuad)));
    bad.push_back(image("huge", "data:image/x-qv-rgba;w=100000;h=100000;base64," + base::base64Encode(kQuad)));
    const double hostile[] = {std::nan(""), INFINITY, -INFINITY, 1e300};
    for (double v : hostile) {
        Annotation a = image("box", good);
        a.w = v;
        bad.push_back(a);
        a = image("box", good);
        a.y = v;
        bad.push_back(a);
    }
    for (const Annotation& a : bad) {
        const auto split = imageTextureFromDataURLWin(std::vector<Annotation>{a});
        EXPECT_TRUE(split.tiles.empty()) << *a.id;
        EXPECT_TRUE(split.others.empty()) << *a.id;
    }
}

// A turn that comes to nothing, or is not a number, draws the picture
// upright in its own box; a real turn takes the tile of the turned box. A
// box so large that its turned box leaves the float range is not drawn.
TEST_F(ImageTileTest, ATurnedPictureTakesItsTurnedBoxAndAnUprightOneItsOwn) {
    const std::string good = makeRgbaDataURL(kQuad, 2, 2);
    const struct {
        double rotation;
        SheetRect sheet;
    } cases[] = {{0, {10, 20, 40, 30}},           {360, {10, 20, 40, 30}},         {-720, {10, 20, 40, 30}},
                 {std::nan(""), {10, 20, 40, 30}}, {INFINITY, {10, 20, 40, 30}},  {90, {15, 15, 30, 40}},
                 {-90, {15, 15, 30, 40}},          {180, {10, 20, 40, 30}}};
    for (const auto& c : cases) {
        Annotation a = image("a", good);
        a.rotation = c.rotation;
        const auto split = imageTextureFromDataURLWin(std::vector<Annotation>{a});
        ASSERT_EQ(split.tiles.size(), 1u) << c.rotation;
        const SheetRect& r = split.tiles[0].sheet;
        EXPECT_NEAR(r.x, c.sheet.x, 1e-4) << c.rotation;
        EXPECT_NEAR(r.y, c.sheet.y, 1e-4) << c.rotation;
        EXPECT_NEAR(r.w, c.sheet.w, 1e-4) << c.rotation;
        EXPECT_NEAR(r.h, c.sheet.h, 1e-4) << c.rotation;
        // The picture keeps its own size in the middle of the tile.
        const PlotGPUData::Area& area = split.tiles[0].data.plotArea;
        EXPECT_NEAR(area.w, 40, 1e-4) << c.rotation;
        EXPECT_NEAR(area.h, 30, 1e-4) << c.rotation;
        EXPECT_NEAR(area.x + area.w / 2, r.w / 2, 1e-4) << c.rotation;
    }
    Annotation huge = image("huge", good, 0, 0, 3e38, 3e38);
    huge.rotation = 45;
    EXPECT_TRUE(imageTextureFromDataURLWin(std::vector<Annotation>{huge}).tiles.empty());
}

TEST_F(ImageTileTest, AnObjectWithoutTypeIsNotAnImage) {
    Annotation a = image("a", makeRgbaDataURL(kQuad, 2, 2));
    a.type.reset();
    const auto split = imageTextureFromDataURLWin(std::vector<Annotation>{a});
    EXPECT_TRUE(split.tiles.empty());
    EXPECT_EQ(ids(split.others), (std::vector<std::string>{"a"}));
}

TEST_F(ImageTileTest, WithoutBackendImagesAreDroppedAndNoTilesMade) {
    gBackend = nullptr;
    std::vector<Annotation> annots = {image("a", makeRgbaDataURL(kQuad, 2, 2)), rect("r")};
    const auto split = imageTextureFromDataURLWin(annots);
    EXPECT_TRUE(split.tiles.empty());
    EXPECT_EQ(ids(split.others), (std::vector<std::string>{"r"}));
}

TEST_F(ImageTileTest, TheTextureHoldsTheMirroredPictureOverWhite) {
    // 2 × 1: opaque red, then half-transparent black.
    const std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 0, 128};
    Annotation a = image("a", makeRgbaDataURL(px, 2, 1), 0, 0, 2, 1);
    a.flipH = true;
    const auto split = imageTextureFromDataURLWin(std::vector<Annotation>{a});
    ASSERT_EQ(split.tiles.size(), 1u);
    const auto out = drawn(split.tiles[0]);
    ASSERT_EQ(out.size(), 8u);
    // The first column now shows at the right edge; the grey is opaque.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{127, 127, 127, 255}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.end()), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(ImageTileTest, EveryCallMakesFreshTextures) {
    std::vector<Annotation> annots = {image("a", makeRgbaDataURL(kQuad, 2, 2))};
    const auto first = imageTextureFromDataURLWin(annots);
    const auto second = imageTextureFromDataURLWin(annots);
    ASSERT_EQ(first.tiles.size(), 1u);
    ASSERT_EQ(second.tiles.size(), 1u);
    EXPECT_NE(first.tiles[0].data.densityTexture->handle, second.tiles[0].data.densityTexture->handle);
}

}  // namespace
