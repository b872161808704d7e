// ctest-labels: pdfimport
// Pictures a page's passes hand on as pixels: the short texts that name them
// while their holder lives, read on any thread; pixels the raw form's reader
// would refuse kept as that form's text; and a converted page whose pictures
// were read by its passes (a shape the picture hides, the picture drawn
// twice, a picture with a soft mask) leaving with PNGs of exactly the pixels
// decoded, no held text left in it.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFHeldPixels.h"
#include "testsupport/ImageURLPixels.h"
#include "testsupport/PDFFixtureBuilder.h"

namespace {

RgbaImageData square(int side, uint8_t red) {
    RgbaImageData image{std::vector<uint8_t>(size_t(side) * size_t(side) * 4, 255), side, side};
    for (size_t p = 0; p < image.pixels.size(); p += 4) image.pixels[p] = red;
    return image;
}

TEST(PDFHeldPixels, TextsNamePixelsOnlyWhileTheirHolderLives) {
    const RgbaImageData image = square(100, 7);
    EXPECT_EQ(PDFHeldPixels::url(image), makeRgbaDataURL(image.pixels, 100, 100)) << "no holder: the raw form";
    std::string url;
    {
        const PDFHeldPixels holder;
        url = PDFHeldPixels::url(image);
        EXPECT_LT(url.size(), 64u) << url.substr(0, 80);
        EXPECT_FALSE(parseRgbaDataURL(url)) << "never read as the raw form";
        // The page's passes read objects on several threads.
        std::shared_ptr<const RgbaImageData> elsewhere;
        std::thread([&] { elsewhere = PDFHeldPixels::held(url); }).join();
        ASSERT_TRUE(elsewhere);
        EXPECT_EQ(*elsewhere, image);
        EXPECT_EQ(PDFHeldPixels::pixels(url), elsewhere);
    }
    EXPECT_FALSE(PDFHeldPixels::held(url)) << "let go with its holder";
    EXPECT_FALSE(PDFHeldPixels::pixels(url));
}

TEST(PDFHeldPixels, PixelsTheRawFormRefusesStayItsText) {
    const PDFHeldPixels holder;
    struct Case {
        const char* name;
        RgbaImageData image;
    };
    const std::vector<Case> cases = {
        {"no width", {std::vector<uint8_t>{}, 0, 3}},
        {"a byte short", {std::vector<uint8_t>(2 * 2 * 4 - 1, 9), 2, 2}},
        {"a pixel too many", {std::vector<uint8_t>(2 * 2 * 4 + 4, 9), 2, 2}},
    };
    for (const Case& c : cases) {
        const std::string url = PDFHeldPixels::url(c.image);
        EXPECT_EQ(url, makeRgbaDataURL(c.image.pixels, c.image.width, c.image.height)) << c.name;
        EXPECT_FALSE(PDFHeldPixels::held(url)) << c.name;
    }
    // The raw form's text and a JPEG's still read as before.
    const RgbaImageData image = square(3, 200);
    const std::shared_ptr<const RgbaImageData> raw = PDFHeldPixels::pixels(makeRgbaDataURL(image.pixels, 3, 3));
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, image);
    EXPECT_FALSE(PDFHeldPixels::pixels("data:image/png;base64,AAAA"));
}

TEST(PDFHeldPixels, AnInnerHolderStandsInUntilItEnds) {
    const PDFHeldPixels outer;
    const std::string first = PDFHeldPixels::url(square(2, 1));
    std::string inner;
    {
        const PDFHeldPixels nested;
        inner = PDFHeldPixels::url(square(2, 2));
    }
    const std::string after = PDFHeldPixels::url(square(2, 3));
    EXPECT_FALSE(PDFHeldPixels::held(inner));
    ASSERT_TRUE(PDFHeldPixels::held(first));
    ASSERT_TRUE(PDFHeldPixels::held(after)) << "the outer holder takes the pictures again";
    EXPECT_EQ(PDFHeldPixels::held(first)->pixels[0], 1);
    EXPECT_EQ(PDFHeldPixels::held(after)->pixels[0], 3);
}

// A 13 × 5 one-bit picture (a width that is no whole number of bytes), its
// expected pixels, a grey box it hides, the picture drawn a second time, and
// a 3 × 2 RGB picture under a soft mask.
constexpr int kBitsW = 13, kBitsH = 5;
bool whiteAt(int x, int y) { return (x * 3 + y * 5) % 4 != 0; }

std::string bitRows() {
    const int rowBytes = (kBitsW + 7) / 8;
    std::string bits(size_t(rowBytes) * kBitsH, '\0');
    for (int y = 0; y < kBitsH; ++y)
        for (int x = 0; x < kBitsW; ++x)
            if (whiteAt(x, y)) bits[size_t(y * rowBytes + x / 8)] |= char(0x80 >> (x % 8));
    return bits;
}

RgbaImageData bitPixels() {
    RgbaImageData image{std::vector<uint8_t>(size_t(kBitsW) * kBitsH * 4, 255), kBitsW, kBitsH};
    for (int y = 0; y < kBitsH; ++y)
        for (int x = 0; x < kBitsW; ++x)
            if (!whiteAt(x, y)) {
                uint8_t* p = &image.pixels[size_t(y * kBitsW + x) * 4];
                p[0] = p[1] = p[2] = 0;
            }
    return image;
}

const std::string kRGB("\xC8\x10\x20\x30\xC0\x40\x50\x60\xB0\x11\x22\x33\x44\x55\x66\x77\x88\x99", 18);
const std::string kAlpha("\xFF\x80\x00\x40\xC0\x20", 6);

RgbaImageData maskedPixels() {
    RgbaImageData image{std::vector<uint8_t>(3 * 2 * 4), 3, 2};
    for (size_t p = 0; p < 6; ++p) {
        for (size_t c = 0; c < 3; ++c) image.pixels[p * 4 + c] = uint8_t(kRGB[p * 3 + c]);
        image.pixels[p * 4 + 3] = uint8_t(kAlpha[p]);
    }
    return image;
}

TEST(PDFHeldPixels, AConvertedPageKeepsItsDecodedPixelsAsPNGs) {
    testsupport::PDFFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
             "/Resources << /XObject << /A 5 0 R /B 6 0 R >> >> /Contents 4 0 R >>");
    b.stream(4, "",
             "q 0.5 g 20 20 60 30 re f Q q 130 0 0 50 10 10 cm /A Do Q q 26 0 0 10 150 150 cm /A Do Q "
             "q 30 0 0 20 100 100 cm /B Do Q");
    b.stream(5, "/Type /XObject /Subtype /Image /Width 13 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 1",
             bitRows());
    b.stream(6,
             "/Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
             "/SMask 7 0 R",
             kRGB);
    b.stream(7, "/Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
             kAlpha);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const std::shared_ptr<OrvPDFDocument> document = OrvPDFDocument::create(PDFBytes::copyOf(b.bytes()));
    ASSERT_TRUE(document);
    const std::optional<OrvPDFPageDictionary> page = document->convertPage(0, 0, 0, {});
    ASSERT_TRUE(page);
    const JSONValue* annots = page->entries.find("annots");
    ASSERT_TRUE(annots && annots->ifArray());

    std::vector<RgbaImageData> pictures;
    size_t shapes = 0;
    for (const JSONValue& value : *annots->ifArray()) {
        const JSONValue* type = value.member("type");
        if (!type || !type->ifString() || *type->ifString() != "image") {
            ++shapes;
            continue;
        }
        const JSONValue* url = value.member("dataUrl");
        ASSERT_TRUE(url && url->ifString());
        EXPECT_TRUE(url->ifString()->starts_with("data:image/png;base64,")) << url->ifString()->substr(0, 60);
        const std::optional<RgbaImageData> pixels = testsupport::pixelsOfDataURL(*url->ifString());
        ASSERT_TRUE(pixels) << url->ifString()->substr(0, 60);
        pictures.push_back(*pixels);
    }
    // The grey box lies wholly under the opaque picture, which its pixels
    // tell: it goes.
    EXPECT_EQ(shapes, 0u);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0], bitPixels());
    EXPECT_EQ(pictures[1], bitPixels());
    EXPECT_EQ(pictures[2], maskedPixels());
}

}  // namespace
