// ctest-labels: pdfcontent
// Soft masks whose group draws an image: the image's luminosity masks the
// fills and images painted under it.
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 2 × 1 RGB samples: white, then pure green (luminosity 150 of 255).
const std::string kMaskPixels("\xFF\xFF\xFF\x00\xFF\x00", 6);

// Objects: 4 content, 5 the mask's group, 6 the group's image, the test's
// own streams from 7 (an image, then a form drawing it), the mask last.
std::shared_ptr<PDFDocument2> maskedPage(const std::string& content, const std::string& maskKind,
                                         const std::vector<std::pair<std::string, std::string>>& more = {}) {
    std::vector<std::pair<std::string, std::string>> streams{
        {"", content},
        {"/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /M 6 0 R >> >>", "/M Do"},
        {"/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", kMaskPixels}};
    streams.insert(streams.end(), more.begin(), more.end());
    // The soft-mask dictionary is numbered after the streams.
    const std::string maskNumber = std::to_string(4 + streams.size());
    return pdfContentFixture("/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /ExtGState << /GS << /SMask " +
                                 maskNumber + " 0 R >> >> /XObject << /Img 7 0 R /Form 8 0 R >> >>",
                             {streams.begin(), streams.end()}, {"<< /Type /Mask /S /" + maskKind + " /G 5 0 R >>"});
}

RgbaImageData imageOf(const JSONObject& o) {
    const JSONValue* url = o.find("dataUrl");
    EXPECT_TRUE(url && url->ifString());
    if (!url || !url->ifString()) return {};
    return parseRgbaDataURL(*url->ifString()).value_or(RgbaImageData{});
}

uint8_t alphaAt(const RgbaImageData& image, int64_t x, int64_t y) {
    return image.pixels.at(size_t(y * image.width + x) * 4 + 3);
}

TEST(PDFLuminosityMask, SamplesAreTheImagesLuminosity) {
    for (const char* kind : {"Luminosity", "Alpha"}) {
        auto doc = maskedPage("", kind);
        ASSERT_TRUE(doc);
        PDFObj mask = doc->object(7);
        ASSERT_TRUE(mask.asDict()) << kind;
        const auto lum = softMaskLuminosityImage(*doc, *mask.asDict());
        ASSERT_TRUE(lum) << kind;
        EXPECT_EQ(lum->w, 2);
        EXPECT_EQ(lum->h, 1);
        EXPECT_EQ(lum->samples, (std::vector<uint8_t>{255, 150})) << kind;
    }
}

TEST(PDFLuminosityMask, GroupsWithoutADecodableImageGiveNone) {
    const std::vector<std::string> masks = {
        "<< /S /Luminosity /G 5 0 R >>",  // the group names a form, not an image
        "<< /S /Luminosity /G 6 0 R >>",  // the group has no resources
        "<< /S /Luminosity >>",           // no group
        "<< /S /Luminosity /G 7 0 R >>",  // the image has no width
    };
    for (const auto& body : masks) {
        auto doc = pdfContentFixture("/MediaBox [0 0 10 10] /Contents 4 0 R",
                                     {{"", ""},
                                      {"/Subtype /Form /Resources << /XObject << /F 6 0 R >> >>", "/F Do"},
                                      {"/Subtype /Form", "0 0 1 1 re f"},
                                      {"/Subtype /Form /Resources << /XObject << /I 8 0 R >> >>", "/I Do"},
                                      {"/Subtype /Image /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"}},
                                     {body});
        ASSERT_TRUE(doc);
        EXPECT_FALSE(softMaskLuminosityImage(*doc, *doc->object(9).asDict())) << body;
    }
}

// A red square under the mask becomes a bitmap whose left half shows and
// whose right half is at the green's luminosity; no constant or gradient is
// applied on top.
TEST(PDFLuminosityMask, MasksAFillAsABitmap) {
    auto doc = maskedPage("q /GS gs 1 0 0 rg 0 0 100 50 re f Q 0 0 1 rg 150 0 10 10 re f", "Luminosity");
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    ASSERT_EQ(r.annots.size(), 2u);
    EXPECT_EQ(*r.annots[0].find("type")->ifString(), "image");
    const RgbaImageData image = imageOf(r.annots[0]);
    ASSERT_GT(image.width, 2);
    EXPECT_EQ(image.pixels[0], 255);
    EXPECT_EQ(image.pixels[1], 0);
    EXPECT_EQ(alphaAt(image, 0, 0), 255);
    EXPECT_EQ(alphaAt(image, image.width - 1, image.height - 1), 150);
    // The fill after Q is a plain shape again.
    EXPECT_NE(*r.annots[1].find("type")->ifString(), "image");
}

// Images inside a form drawn under the mask take its samples as alpha; an
// image drawn directly under it does not (the state's own mask reaches
// images only through a group).
TEST(PDFLuminosityMask, MasksImagesInsideAGroup) {
    const std::string opaque("\x10\x20\x30\x10\x20\x30", 6);
    auto doc = maskedPage("q /GS gs 100 0 0 50 0 0 cm /Form Do /Img Do Q", "Luminosity",
                          {{"/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", opaque},
                           {"/Subtype /Form /Group << /S /Transparency >> /Resources << /XObject << /I 7 0 R >> >>",
                            "/I Do"}});
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    ASSERT_EQ(r.annots.size(), 2u);
    const RgbaImageData grouped = imageOf(r.annots[0]), direct = imageOf(r.annots[1]);
    ASSERT_EQ(grouped.width, 2);
    EXPECT_EQ(alphaAt(grouped, 0, 0), 255);
    EXPECT_EQ(alphaAt(grouped, 1, 0), 150);
    ASSERT_EQ(direct.width, 2);
    EXPECT_EQ(alphaAt(direct, 1, 0), 255);
}

// The mask image's pixels come out of the page's pixel budget: without room
// the mask is none and the group's vector analysis applies instead.
TEST(PDFLuminosityMask, PaysForItsPixels) {
    auto doc = maskedPage("q /GS gs 1 0 0 rg 0 0 100 50 re f Q", "Luminosity");
    ASSERT_TRUE(doc);
    PDFContentLimits limits;
    limits.maxPixels = 1;
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0), limits);
    ASSERT_EQ(r.annots.size(), 1u);
    EXPECT_NE(*r.annots[0].find("type")->ifString(), "image");
}

}  // namespace
