// ctest-labels: pptx
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ImageURLPixels.h"

namespace {

using pptxtest::ZipItem;
using testsupport::PDFFixtureBuilder;

// The test decoder: "WxH" and one grey level, as ASCII.
std::optional<RgbaImageData> fakeDecode(std::span<const uint8_t> bytes, std::string_view ext) {
    // Refusing other extensions is what lets the jpeg case in EffectsApplyToEveryPixel stand for a
    // picture that cannot be decoded.
    if (ext != "png") return std::nullopt;
    const std::string s(bytes.begin(), bytes.end());
    int w = 0, h = 0, grey = 0;
    // All three numbers must be present: "100x10:40" gives 100 by 10 opaque pixels of grey 40,
    // while data in another shape gives no image at all.
    if (std::sscanf(s.c_str(), "%dx%d:%d", &w, &h, &grey) != 3) return std::nullopt;
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) {
        px.push_back(static_cast<uint8_t>(grey));
        px.push_back(static_cast<uint8_t>(grey));
        px.push_back(static_cast<uint8_t>(grey));
        px.push_back(255);
    }
    return RgbaImageData{px, w, h};
}

// Paints one blue rectangle, 50 wide and 40 high with its lower left corner at (10, 10), so a test
// can follow a single known box through the import. PDF measures y upwards: on a page 100 high the
// rectangle's top edge lies 50 below the page's top, on one 300 high 250 below it.
std::string pdfPage(double w, double h) {
    PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) + "] /Contents 4 0 R"}))
        b.object(b.next(), body);
    // The stream has to come right after the page tree, because the page names object 4 as its
    // contents.
    b.stream(b.next(), "", "0 0 1 rg 10 10 50 40 re f\n");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// Builds a deck of one slide around the tree, imports it with fakeDecode and returns the slide's
// annotations. A package that create refuses gives an empty list, so a test that indexes the
// result should check its size first.
std::vector<JSONObject> importSlide(const std::string& tree, std::vector<ZipItem> media,
                                    const std::string& relsExtra) {
    auto items = pptxtest::deck({pptxtest::slideXml(tree)});
    // This part ties the r:embed and r:id values in the slide to their targets. Targets are
    // relative to ppt/slides, so "../media/a.png" has to match a media item named
    // "ppt/media/a.png".
    items.emplace_back("ppt/slides/_rels/slide1.xml.rels",
                       "<Relationships>" + relsExtra + "</Relationships>");
    for (ZipItem& m : media) items.push_back(std::move(m));
    auto imp = OrvPPTXImport::create(pptxtest::bytes(pptxtest::zip(items)), fakeDecode);
    if (!imp) return {};
    const auto slides = imp->importSlide(0, 0, false);
    std::vector<JSONObject> out;
    for (const JSONValue& a : *slides.at(0).find("annots")->ifArray()) out.push_back(*a.ifObject());
    return out;
}

std::string rel(const std::string& id, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"x/image\" Target=\"" + target + "\"/>";
}

// The frame is fixed, and at 12700 EMU to the point it is 100 × 50 pt at (10, 20), the numbers the
// tests below start from. blipExtra goes inside the blip, where effects belong, and fill goes
// after it, where the source rectangle belongs.
std::string pic(const std::string& id, const std::string& blipExtra = "", const std::string& fill = "",
                const std::string& xfrmAttrs = "") {
    return "<p:pic><p:blipFill><a:blip r:embed=\"" + id + "\">" + blipExtra + "</a:blip>" + fill +
           "</p:blipFill><p:spPr><a:xfrm" + xfrmAttrs +
           "><a:off x=\"127000\" y=\"254000\"/><a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm></p:spPr></p:pic>";
}

// The key must exist and hold a number, as both pointers are followed without a check.
double num(const JSONObject& d, const char* key) { return *d.find(key)->ifNumber(); }

// A slide whose only picture is left out keeps nothing but its white page.
bool onlyThePage(const std::vector<JSONObject>& out) {
    if (out.size() != 1) return false;
    const JSONValue* type = out[0].find("type");
    const JSONValue* fill = out[0].find("fillColor");
    return type && type->ifString() && *type->ifString() == "rect" && fill && fill->ifString() &&
           *fill->ifString() == "#FFFFFF" && num(out[0], "x") == 0 && num(out[0], "y") == 0;
}

// A URL that does not decode gives an empty vector, so a caller that takes the first four bytes
// needs a picture that was really written.
std::vector<uint8_t> pixelsOf(const JSONObject& image) {
    const auto decoded = testsupport::pixelsOfDataURL(*image.find("dataUrl")->ifString());
    return decoded ? decoded->pixels : std::vector<uint8_t>{};
}

TEST(PPTXPictures, RasterPicturesCarryTheirPixelsCroppedToTheSourceRectangle) {
    const auto out = importSlide(pic("rId1", "", "<a:srcRect l=\"10000\" r=\"10000\"/>"),
                                 {{"ppt/media/image1.png", "100x10:40"}}, rel("rId1", "../media/image1.png"));
    // The picture is the slide's sole annotation; the white page that onlyThePage looks for is not
    // added beside it.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*out[0].find("type")->ifString(), "image");
    EXPECT_EQ(num(out[0], "x"), 10);
    EXPECT_EQ(num(out[0], "y"), 20);
    EXPECT_EQ(num(out[0], "w"), 100);
    EXPECT_EQ(num(out[0], "h"), 50);
    // Source rectangle values are thousandths of a percent: 10 % off the left and 10 % off the
    // right of 100 pixels leave 80. Top and bottom are not given, so the height stays 10. The
    // frame keeps its 100 × 50 pt, since cropping changes the pixels and not the box.
    EXPECT_EQ(num(out[0], "imgPxW"), 80);
    EXPECT_EQ(num(out[0], "imgPxH"), 10);
    // Both URLs hold the cropped picture, so the pixels cut away are not kept under
    // originalDataUrl.
    EXPECT_EQ(*out[0].find("originalDataUrl")->ifString(), *out[0].find("dataUrl")->ifString());
    EXPECT_FALSE(out[0].contains("rotation"));

    // A negative inset would ask for 110 pixels of a 100-pixel picture; it counts as no crop on
    // that side.
    const auto negative = importSlide(pic("rId1", "", "<a:srcRect l=\"-10000\"/>"),
                                      {{"ppt/media/image1.png", "100x10:40"}}, rel("rId1", "../media/image1.png"));
    EXPECT_EQ(num(negative[0], "imgPxW"), 100);
    // The two insets take 120 % of the width between them, and one column of pixels is still kept
    // instead of an empty or negative width.
    const auto strip = importSlide(pic("rId1", "", "<a:srcRect l=\"60000\" r=\"60000\"/>"),
                                   {{"ppt/media/image1.png", "1000x10:40"}}, rel("rId1", "../media/image1.png"));
    EXPECT_EQ(num(strip[0], "imgPxW"), 1);
}

TEST(PPTXPictures, EffectsApplyToEveryPixel) {
    // Gives the red, green, blue and alpha bytes of the first pixel of a 2 × 2 picture of grey
    // 128, which is just over half of 255.
    auto firstPixel = [](const std::string& effect) {
        const auto out = importSlide(pic("rId1", effect), {{"ppt/media/a.png", "2x2:128"}}, rel("rId1", "../media/a.png"));
        const auto px = pixelsOf(out.at(0));
        return std::vector<int>(px.begin(), px.begin() + 4);
    };
    // 128 of 255 is 50.2 %, which reaches the 50 % threshold and turns white.
    EXPECT_EQ(firstPixel("<a:biLevel thresh=\"50000\"/>"), (std::vector<int>{255, 255, 255, 255}));
    // Half of alpha 255 rounds to 128. The colour bytes stay at 128 and are not scaled by the
    // alpha.
    EXPECT_EQ(firstPixel("<a:alphaModFix amt=\"50000\"/>"), (std::vector<int>{128, 128, 128, 128}));
    // The result is that of the duotone on the original grey: 128/255 of the way from black to red
    // is red 128. Had the 60 % threshold been applied first, the grey would have become black and
    // the pixel 0, 0, 0.
    EXPECT_EQ(firstPixel("<a:grayscl/><a:biLevel thresh=\"60000\"/><a:duotone><a:srgbClr val=\"000000\"/>"
                         "<a:srgbClr val=\"FF0000\"/></a:duotone>"),
              (std::vector<int>{128, 0, 0, 255}));
    // No hook result for other formats: no picture at all.
    const auto jpeg = importSlide(pic("rId1"), {{"ppt/media/a.jpeg", "2x2:1"}}, rel("rId1", "../media/a.jpeg"));
    EXPECT_TRUE(onlyThePage(jpeg));
}

TEST(PPTXPictures, GroupTransformsScaleAndTurnThePictureFrame) {
    // The group maps a child space of 127000 × 127000 onto 254000 × 63500, which doubles x and
    // halves y.
    const std::string scaled = "<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"254000\" "
                               "cy=\"63500\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"127000\" cy=\"127000\"/>"
                               "</a:xfrm></p:grpSpPr>" + pic("rId1") + "</p:grpSp>";
    const auto out = importSlide(scaled, {{"ppt/media/a.png", "2x2:1"}}, rel("rId1", "../media/a.png"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(num(out[0], "w"), 200);
    EXPECT_DOUBLE_EQ(num(out[0], "h"), 25);
    // The position is checked through the centre: the frame's centre (60, 45) goes to (120, 22.5),
    // and taking off half of 200 × 25 puts the corner at (20, 10).
    EXPECT_DOUBLE_EQ(num(out[0], "x") + 100, 2 * 60);
    EXPECT_DOUBLE_EQ(num(out[0], "y") + 12.5, 0.5 * 45);

    const std::string mirrored = "<p:grpSp><p:grpSpPr><a:xfrm flipH=\"1\"><a:off x=\"0\" y=\"0\"/><a:ext "
                                 "cx=\"127000\" cy=\"127000\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"127000\" "
                                 "cy=\"127000\"/></a:xfrm></p:grpSpPr>" + pic("rId1") + "</p:grpSp>";
    const auto flipped = importSlide(mirrored, {{"ppt/media/a.png", "2x2:1"}}, rel("rId1", "../media/a.png"));
    // flipH makes the group's x axis point left, 180° from where it was, and that angle is what
    // the picture carries.
    EXPECT_NEAR(num(flipped[0], "rotation"), 180, 1e-9);
}

TEST(PPTXPictures, AMetafileIsImportedOnlyForThePDFInsideIt) {
    const std::string pdf = pdfPage(200, 100);
    // Other bytes stand before the PDF and a second %%EOF after it, so the PDF has to be searched
    // for within the data and does not start at its first byte.
    const std::string emf = "EMFHEAD" + pdf + "trailing %%EOF\n" + "junk";
    const auto out = importSlide(pic("rId1"), {{"ppt/media/image1.emf", emf}}, rel("rId1", "../media/image1.emf"));
    ASSERT_FALSE(out.empty());
    // The page is stretched onto the 100 × 50 pt frame at (10, 20): the
    // rectangle at (10, 50) of a 200 × 100 page lands at (15, 45) … (40, 45 + 20).
    const JSONObject& r = out[0];
    EXPECT_NEAR(num(r, "x"), 10 + 10 * 0.5, 1e-6);
    EXPECT_NEAR(num(r, "w"), 25, 1e-6);
    // A PDF header with no %%EOF after it does not count as a PDF, so the picture is left out.
    EXPECT_TRUE(onlyThePage(importSlide(pic("rId1"), {{"ppt/media/image1.emf", "EMF %PDF-1.4 no end"}},
                                        rel("rId1", "../media/image1.emf"))));
}

TEST(PPTXPictures, AnEmbeddedObjectHoldingAPDFShowsItsFirstPageFitted) {
    // The frame is 300 × 300 pt. Its first object leads to data that is no PDF, so the import has
    // to go on to the second one instead of giving up.
    const std::string frame =
        "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3810000\" cy=\"3810000\"/></p:xfrm>"
        "<a:graphic><a:graphicData><p:oleObj r:id=\"rId1\"/><p:oleObj r:id=\"rId2\"/></a:graphicData></a:graphic>"
        "</p:graphicFrame>";
    const auto out = importSlide(frame, {{"ppt/embeddings/a.bin", "not a pdf"}, {"ppt/embeddings/b.pdf", pdfPage(600, 300)}},
                                 rel("rId1", "../embeddings/a.bin") + rel("rId2", "../embeddings/b.pdf"));
    ASSERT_FALSE(out.empty());
    // 600 × 300 in a 300 × 300 frame: half size, centred vertically (75 down).
    EXPECT_NEAR(num(out[0], "x"), 5, 1e-6);
    EXPECT_NEAR(num(out[0], "w"), 25, 1e-6);
    // The rectangle lies 250 pt down the page (PDF y is up).
    EXPECT_NEAR(num(out[0], "y"), 75 + 250 * 0.5, 1e-6);
}

TEST(PPTXPictures, AGraphicFrameDrawsItsChartPartBeforeAnyTable) {
    // The frame holds both a chart and a table, so the outcome depends on whether the chart's
    // relationship leads to a part that exists.
    const std::string frame =
        "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3810000\" cy=\"3810000\"/></p:xfrm>"
        "<a:graphic><a:graphicData><c:chart xmlns:c=\"urn:c\" r:id=\"rId1\"/><a:tbl><a:tblGrid><a:gridCol "
        "w=\"100\"/></a:tblGrid><a:tr h=\"100\"><a:tc/></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    const std::string chart = "<c:chartSpace xmlns:c=\"urn:c\"><c:chart><c:plotArea><c:barChart><c:ser><c:val>"
                              "<c:numLit><c:pt idx=\"0\"><c:v>2</c:v></c:pt></c:numLit></c:val></c:ser></c:barChart>"
                              "</c:plotArea></c:chart></c:chartSpace>";
    const auto out = importSlide(frame, {{"ppt/charts/chart1.xml", chart}}, rel("rId1", "../charts/chart1.xml"));
    ASSERT_FALSE(out.empty());
    // The chart's bar comes first. A table drawn in its place would have put a cell border at
    // index 0, and that has no fill to compare.
    EXPECT_EQ(*out[0].find("fillColor")->ifString(), "#4472C4");
    // Without the chart part the table is drawn instead: four borders.
    const auto table = importSlide(frame, {}, rel("rId1", "../charts/missing.xml"));
    // The one cell is empty, so there is no text object beside its borders.
    EXPECT_EQ(table.size(), 4u);
}

}  // namespace
