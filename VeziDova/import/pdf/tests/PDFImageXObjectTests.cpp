// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFImageXObject.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/RgbaDataURL.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>

namespace {

// The image is object 4, further streams and objects follow.
std::shared_ptr<PDFDocument2> imageDoc(const std::string& entries, const std::string& data,
                                       const std::vector<std::pair<std::string, std::string>>& streams = {},
                                       const std::vector<std::string>& objects = {}) {
    std::vector<std::pair<std::string, std::string>> all{{entries, data}};
    all.insert(all.end(), streams.begin(), streams.end());
    return pdfContentFixture("/MediaBox [0 0 10 10]", all, objects);
}

std::optional<PDFImagePixels> decode(const std::shared_ptr<PDFDocument2>& doc, PDFImageContext ctx = {}) {
    const PDFObj image = doc->object(4);
    return decodePDFImageXObject(*doc, image, *image.dictionary(), ctx);
}

std::vector<uint8_t> rgb(const PDFImagePixels& p) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k < p.rgba.size(); k += 4) out.insert(out.end(), {p.rgba[k], p.rgba[k + 1], p.rgba[k + 2]});
    return out;
}

std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(char(b));
    return s;
}

TEST(PDFImageXObject, SampleFormats) {
    auto oneBit = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
                                  bytes({0x80})));
    ASSERT_TRUE(oneBit);
    EXPECT_EQ(rgb(*oneBit), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    auto fourBit = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4", bytes({0xF7})));
    ASSERT_TRUE(fourBit);
    EXPECT_EQ(rgb(*fourBit), (std::vector<uint8_t>{255, 255, 255, 119, 119, 119}));
    EXPECT_FALSE(decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4", bytes({1, 2, 3}))));
    EXPECT_FALSE(decode(imageDoc("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16", "abcdef")));
    auto cmyk = decode(imageDoc("/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
                                "/Decode [1 0 1 0 1 0 1 0]",
                                bytes({255, 0, 0, 0})));
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(rgb(*cmyk), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_FALSE(decode(imageDoc("/Width 8001 /Height 8000 /ColorSpace /DeviceGray", "")));
    EXPECT_FALSE(decode(imageDoc("/Width 2 /Height 1 /Filter [/FlateDecode /JBIG2Decode]", "")));
}

TEST(PDFImageXObject, IndexedAndStencil) {
    auto idx = decode(imageDoc("/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
                               "/BitsPerComponent 8",
                               bytes({0, 7})));
    ASSERT_TRUE(idx);
    EXPECT_EQ(rgb(*idx), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));  // 7 beyond hival takes entry 1
    EXPECT_FALSE(decode(imageDoc("/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF>]", bytes({0}))));
    PDFImageContext red;
    red.fill = std::array<uint8_t, 3>{255, 0, 0};
    auto stencil = decode(imageDoc("/Width 9 /Height 1 /ImageMask true", bytes({0x7F, 0x80})), red);
    ASSERT_TRUE(stencil);
    EXPECT_EQ(stencil->rgba[3], 255);   // bit 0 paints
    EXPECT_EQ(stencil->rgba[7], 0);
    EXPECT_EQ(stencil->rgba[0], 255);
    EXPECT_EQ(stencil->rgba[8 * 4 + 3], 0);
}

TEST(PDFImageXObject, Masks) {
    auto smask = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /SMask 5 0 R", bytes({10, 20}),
                                 {{"/Width 1 /Height 1 /ColorSpace /DeviceGray", bytes({128})}}));
    ASSERT_TRUE(smask);
    EXPECT_EQ(smask->rgba[3], 128);
    EXPECT_EQ(smask->rgba[7], 128);
    auto shortMask = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray /SMask 5 0 R", bytes({10, 20}),
                                     {{"/Width 4 /Height 4", bytes({1})}}));
    ASSERT_TRUE(shortMask);
    EXPECT_EQ(shortMask->rgba[3], 255);
    auto colourKey = decode(imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceRGB /Mask [0 0 0 0 0 0]",
                                     bytes({0, 0, 0, 0, 0, 1})));
    ASSERT_TRUE(colourKey);
    EXPECT_EQ(colourKey->rgba[3], 0);
    EXPECT_EQ(colourKey->rgba[7], 255);
}

// Separation, DeviceN and Lab samples are read by their own component count
// and converted through the space, not taken as RGB bytes.
TEST(PDFImageXObject, SeparationDeviceNAndLabImages) {
    auto sep = decode(imageDoc("/Width 2 /Height 1 /ColorSpace [/Separation /Spot /DeviceRGB 5 0 R] "
                               "/BitsPerComponent 1",
                               bytes({0x40}), {}, {"<< /FunctionType 2 /C0 [1 1 1] /C1 [1 0 0] >>"}));
    ASSERT_TRUE(sep);
    EXPECT_EQ(rgb(*sep), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0}));
    auto fourInks = decode(imageDoc("/Width 2 /Height 1 /ColorSpace [/DeviceN [/C /M /Y /K] /DeviceCMYK 5 0 R] "
                                    "/BitsPerComponent 8",
                                    bytes({0, 0, 0, 0, 255, 0, 0, 0}), {},
                                    {"<< /FunctionType 2 /C0 [0 0 0 0] /C1 [1 1 1 1] >>"}));
    ASSERT_TRUE(fourInks);
    EXPECT_EQ(rgb(*fourInks), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
    auto lab = decode(imageDoc("/Width 1 /Height 1 /ColorSpace [/Lab << /WhitePoint [0.9642 1 0.8249] >>]",
                               bytes({255, 128, 128})));
    ASSERT_TRUE(lab);
    EXPECT_GE(lab->rgba[0], 250);
    EXPECT_GE(lab->rgba[2], 250);
}

TEST(PDFImageXObject, PixelBudget) {
    PDFContentBudget budget;
    budget.limits.maxPixels = 3;
    PDFImageContext ctx;
    ctx.budget = &budget;
    auto doc = imageDoc("/Width 2 /Height 1 /ColorSpace /DeviceGray", bytes({1, 2}));
    EXPECT_TRUE(decode(doc, ctx));
    EXPECT_FALSE(decode(doc, ctx));
}

// A quarter-turned or mirrored image shows its pixels turned in its box.
TEST(PDFImageXObject, QuarterTurnsAndMirrors) {
    const PDFImagePixels redBlue{{255, 0, 0, 255, 0, 0, 255, 255}, 2, 1};
    VecState page(CGRect(0, 0, 612, 792), 0);
    EXPECT_FALSE(orientImageToLayout(redBlue, page, {2, 0, 0, 1, 0, 0}));  // upright
    EXPECT_FALSE(orientImageToLayout(redBlue, page, {1, 1, -1, 1, 0, 0}));  // 45°: the box as it is
    const auto turned = orientImageToLayout(redBlue, page, {0, 1, -1, 0, 0, 0});
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 1);
    EXPECT_EQ(turned->height, 2);
    EXPECT_EQ(rgb(*turned), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));  // blue on top
    const auto mirrored = orientImageToLayout(redBlue, page, {-1, 0, 0, 1, 0, 0});
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(rgb(*mirrored), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
    VecState rotated(CGRect(0, 0, 612, 792), 90);
    const auto onRotatedPage = orientImageToLayout(redBlue, rotated, {1, 0, 0, 1, 0, 0});
    ASSERT_TRUE(onRotatedPage);
    EXPECT_EQ(onRotatedPage->width, 1);
}

TEST(PDFImageXObject, PlacedImageCarriesItsPixels) {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", "q 0 100 -200 0 300 300 cm /Im Do Q");
    b.stream(b.next(), "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             bytes({255, 0, 0, 0, 0, 255}));
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    ASSERT_EQ(r.annots.size(), 1u);
    EXPECT_EQ(*r.annots[0].find("w")->ifNumber(), 200);
    EXPECT_EQ(*r.annots[0].find("h")->ifNumber(), 100);
    const auto data = parseRgbaDataURL(*r.annots[0].find("dataUrl")->ifString());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->width, 1);
    EXPECT_EQ(data->height, 2);
}

}  // namespace
