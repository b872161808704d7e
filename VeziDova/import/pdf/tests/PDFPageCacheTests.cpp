// ctest-labels: pdfcontent
// A page resolves each colour space, ICC profile stream, function object and
// luminosity mask once, however many fills, images, shadings and gs operators
// name it.
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/codecs/tests/ICCFixtures.h"
#include "VeziDova/model/ColorMath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string greyProfile() {
    icctest::Bytes curve = icctest::curvTag({});
    const icctest::Bytes bytes = icctest::profile("GRAY", "XYZ ", 0x02100000, {{"kTRC", curve}});
    return {bytes.begin(), bytes.end()};
}

int redOf(const JSONObject& o) {
    const JSONValue* colour = o.find("fillColor");
    return colour && colour->ifString() ? ColorMath::hexValue(*colour->ifString()).red : -1;
}

// Objects: 4 content, 5 ICC profile, 6 calculator tint, 7 an ICC grey image,
// 8 the mask's group, 9 its image, then 10 the ICC space, 11 the Separation
// space, 12 the soft mask.
TEST(PDFPageCache, EachObjectIsResolvedOncePerPage) {
    const std::string content =
        "/CS cs 0.5 sc 0 0 10 10 re f 0.25 sc 0 20 5 5 re f "
        "/Sep cs 0.2 sc 20 0 2 2 re f 0.2 sc 30 0 2 2 re f "
        "/GS gs 40 0 5 5 re f /GS gs /GS gs "
        "q 10 0 0 10 60 0 cm /Im Do /Im Do Q /Sh sh";
    auto doc = pdfContentFixture(
        "/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /ColorSpace << /CS 10 0 R /Sep 11 0 R >> "
        "/XObject << /Im 7 0 R >> /ExtGState << /GS << /SMask 12 0 R >> >> "
        "/Shading << /Sh << /ShadingType 2 /ColorSpace 11 0 R /Coords [0 0 100 0] /Function << /FunctionType 2 "
        "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>",
        {{"", content},
         {"/N 1", greyProfile()},
         {"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup dup }"},
         {"/Subtype /Image /Width 1 /Height 1 /ColorSpace 10 0 R /BitsPerComponent 8", "\x80"},
         {"/Subtype /Form /Resources << /XObject << /I 9 0 R >> >>", "/I Do"},
         {"/Subtype /Image /Width 1 /Height 1 /ColorSpace 11 0 R /BitsPerComponent 8", "\xFF"}},
        {"[/ICCBased 5 0 R]", "[/Separation /Ink /DeviceRGB 6 0 R]", "<< /S /Luminosity /G 8 0 R >>"});
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    ASSERT_TRUE(r.caches);
    // The ICC space and its profile stream, the Separation space.
    EXPECT_EQ(r.caches->colorSpaces.resolutions, 3u);
    EXPECT_EQ(r.caches->functions.size(), 1u);
    EXPECT_EQ(r.caches->luminosityMaskResolutions, 1u);

    // What the cache hands out is what a first resolution gives.
    ASSERT_GE(r.annots.size(), 7u);
    EXPECT_GT(redOf(r.annots[0]), redOf(r.annots[1]));
    EXPECT_GT(redOf(r.annots[1]), 0);
    EXPECT_EQ(redOf(r.annots[2]), 51);
    EXPECT_EQ(redOf(r.annots[3]), 51);
    // The masked fill: a bitmap through the Separation mask image's full ink (luminosity 255).
    EXPECT_EQ(*r.annots[4].find("type")->ifString(), "image");
    EXPECT_EQ(*r.annots[5].find("dataUrl")->ifString(), *r.annots[6].find("dataUrl")->ifString());
}

}  // namespace
