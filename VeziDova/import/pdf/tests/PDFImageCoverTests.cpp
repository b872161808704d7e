// ctest-labels: pdfimport
// Images the page paints over shapes: a shape the image hides entirely goes,
// and a flat fill holding the image gets the image's outline as a hole (an
// opaque image, or any image over a white fill with nothing under it), so the
// image shows in the layout, which draws images below every object; any
// other shape under a later image is kept and the image counted. Turned
// pictures cut their turned outline. On a real page written by cairo, the
// picture over its white box shows.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFImageCover.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/tests/NumberRowsForm.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "geometry2d/CoreGraphics.h"
#include "testsupport/StrictTests.h"

namespace {

ImportDictList list(const std::vector<std::string>& jsons) {
    ImportDictList out;
    for (const std::string& j : jsons) out.push_back(*parseJSON(j).ifObject());
    return out;
}

std::string types(const ImportDictList& objects) {
    std::string s;
    for (const ImportDict& o : objects) {
        const std::string* type = importDictString(o, "type");
        const std::string* fill = importDictString(o, "fillColor");
        s += (s.empty() ? "" : " ") + (type ? *type : "?") + (fill && *type != "image" ? ":" + *fill : "");
    }
    return s;
}

// An image at (20, 20) sized 50 × 40 whose pixels are not known to be opaque,
// and the same with opaque pixels (alpha 255) or one see-through pixel.
const std::string kImage = R"({"type":"image","x":20,"y":20,"w":50,"h":40,"dataUrl":"data:,","imgPxW":1,"imgPxH":1})";
std::string image(uint8_t alpha, const std::string& extra = "") {
    const uint8_t pixels[] = {10, 20, 30, 255, 10, 20, 30, alpha};
    return R"({"type":"image","x":20,"y":20,"w":50,"h":40,"dataUrl":")" + makeRgbaDataURL(pixels, 2, 1) +
           R"(","imgPxW":2,"imgPxH":1)" + extra + "}";
}
std::string rect(const std::string& fill, const std::string& extra = "", double x = 10, double y = 10) {
    return R"({"type":"rect","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"w":100,"h":100,"color":"transparent","fillColor":")" + fill + "\"" + extra + "}";
}

// A 60 × 40 picture turned by 30 degrees about (100, 100) as the import
// gives it: 12 × 12 pixels over the box its corners span, painted where a
// pixel's centre lies within the turned picture and clear elsewhere, with
// the corners; and panels of 100 × 70 turned with it about the same point.
std::string turnedCorners(double w, double h, double dx = 0) {
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    std::string out = "[";
    for (const auto& [u, v] : {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
        out += std::string(out.size() > 1 ? "," : "") + "[" + std::to_string(100 + dx + u * c - v * s) + "," +
               std::to_string(100 + u * s + v * c) + "]";
    return out + "]";
}
std::string turnedImage(uint8_t alpha, double dx = 0) {
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const double W = 60 * c + 40 * s, H = 60 * s + 40 * c, x0 = 100 + dx - W / 2, y0 = 100 - H / 2;
    constexpr int kSide = 12;
    std::vector<uint8_t> pixels;
    for (int row = 0; row < kSide; ++row)
        for (int col = 0; col < kSide; ++col) {
            const double x = x0 + (col + 0.5) * W / kSide - 100 - dx, y = y0 + (row + 0.5) * H / kSide - 100;
            const double u = x * c + y * s, v = -x * s + y * c;
            const bool inside = std::fabs(u) <= 30 && std::fabs(v) <= 20;
            for (uint8_t b : {uint8_t(10), uint8_t(20), uint8_t(30), inside ? alpha : uint8_t(0)}) pixels.push_back(b);
        }
    return R"({"type":"image","x":)" + std::to_string(x0) + R"(,"y":)" + std::to_string(y0) + R"(,"w":)" +
           std::to_string(W) + R"(,"h":)" + std::to_string(H) + R"(,"dataUrl":")" +
           makeRgbaDataURL(pixels, kSide, kSide) + R"(","imgPxW":12,"imgPxH":12,"imageCorners":)" +
           turnedCorners(60, 40, dx) + "}";
}
const std::string kTurnedPanel = R"({"type":"polygon","points":)" + turnedCorners(100, 70) + R"(,"fillColor":"#FFFFFF"})";
const std::string kTurnedNavyPanel = R"({"type":"polygon","points":)" + turnedCorners(100, 70) + R"(,"fillColor":"#003366"})";

TEST(UncoverImages, PaperFillsUnderImagesGoAndOtherShapesAreCounted) {
    const struct {
        const char* name;
        std::vector<std::string> objects;
        const char* kept;
        size_t hidden;
    } cases[] = {
        // A white fill on the paper keeps what the image leaves of it.
        {"white box under the image", {rect("#FFFFFF"), kImage}, "polygon:#FFFFFF image", 0},
        {"white written in lower case", {rect("#ffffff"), kImage}, "polygon:#ffffff image", 0},
        {"white polygon", {R"({"type":"polygon","points":[[0,0],[90,0],[90,90],[0,90]],"fillColor":"#FFFFFF"})", kImage},
         "polygon:#FFFFFF image", 0},
        {"white box the image hides", {R"({"type":"rect","x":25,"y":25,"w":10,"h":10,"fillColor":"#FFFFFF"})", kImage},
         "image", 0},
        {"white box the image crosses", {rect("#FFFFFF", "", 40, 10), kImage}, "rect:#FFFFFF image", 1},
        {"white over a coloured box", {rect("#003366", "", 0, 0), rect("#FFFFFF"), kImage},
         "rect:#003366 rect:#FFFFFF image", 1},
        {"coloured box", {rect("#003366"), kImage}, "rect:#003366 image", 1},
        {"near white is a colour", {rect("#FEFEFE"), kImage}, "rect:#FEFEFE image", 1},
        {"white with a stroke", {rect("#FFFFFF", R"(,"color":"#000000","size":1)"), kImage}, "rect:#FFFFFF image", 1},
        {"white with a gradient",
         {rect("#FFFFFF", R"(,"fillGradient":{"stops":[{"color":"#FFFFFF","position":0},{"color":"#000000","position":1}]})"),
          kImage},
         "rect:#FFFFFF image", 1},
        {"white box apart from the image", {rect("#FFFFFF", "", 200, 200), kImage}, "rect:#FFFFFF image", 0},
        {"white box painted over the image", {kImage, rect("#FFFFFF")}, "image rect:#FFFFFF", 0},
        {"a fill one cannot see", {rect("transparent"), kImage}, "rect:transparent image", 0},
        {"an image under an image", {kImage, kImage}, "image image", 0},
        {"no image", {rect("#FFFFFF")}, "rect:#FFFFFF", 0},
        // Rectangles under an opaque image.
        {"coloured box holding the image", {rect("#003366"), image(255)}, "polygon:#003366 image", 0},
        {"box the image covers", {R"({"type":"rect","x":25,"y":25,"w":10,"h":10,"fillColor":"#003366"})", image(255)}, "image", 0},
        {"box the image crosses", {rect("#003366", "", 40, 10), image(255)}, "rect:#003366 image", 1},
        {"box under a see-through image", {rect("#003366"), image(128)}, "rect:#003366 image", 1},
        {"box under a faded image", {rect("#003366"), image(255, R"(,"opacity":0.5)")}, "rect:#003366 image", 1},
        {"stroked box", {rect("#003366", R"(,"color":"#000000","size":1)"), image(255)}, "rect:#003366 image", 1},
        {"turned box", {rect("#003366", R"(,"rotation":10)"), image(255)}, "rect:#003366 image", 1},
        {"box with a gradient",
         {rect("#003366", R"(,"fillGradient":{"stops":[{"color":"#FFFFFF","position":0},{"color":"#000000","position":1}]})"),
          image(255)},
         "rect:#003366 image", 1},
        {"ellipse holding the image",
         {R"({"type":"ellipse","x":0,"y":0,"w":100,"h":100,"fillColor":"#003366"})", image(255)}, "ellipse:#003366 image", 1},
        {"box over a box", {rect("#FF0000", "", 0, 0), rect("#003366"), image(255)},
         "polygon:#FF0000 polygon:#003366 image", 0},
        {"box under the clear part of an image", {rect("#003366", "", 60, 10), image(0)}, "rect:#003366 image", 0},
        {"box under the painted part of an image", {rect("#003366", "", -60, 10), image(0)}, "rect:#003366 image", 1},
        {"box over an ellipse",
         {R"({"type":"ellipse","x":0,"y":0,"w":100,"h":100,"fillColor":"#FF0000"})", rect("#003366"), image(255)},
         "ellipse:#FF0000 polygon:#003366 image", 1},
        // A picture turned by 30 degrees, its corners kept by the import: a
        // turned panel holding it keeps the rest of itself, though the
        // picture's box reaches past the panel's corners.
        {"turned panel holding a turned picture", {kTurnedPanel, turnedImage(255)}, "polygon:#FFFFFF image", 0},
        {"turned coloured panel holding a turned picture", {kTurnedNavyPanel, turnedImage(255)}, "polygon:#003366 image", 0},
        {"coloured panel under a see-through turned picture", {kTurnedNavyPanel, turnedImage(128)},
         "polygon:#003366 image", 1},
        {"box within the turned outline", {R"({"type":"rect","x":95,"y":95,"w":10,"h":10,"fillColor":"#003366"})",
                                           turnedImage(255)}, "image", 0},
        // Within the picture's box, outside its turned outline.
        {"box in a clear corner of the box", {R"({"type":"rect","x":65,"y":69,"w":5,"h":5,"fillColor":"#003366"})",
                                              turnedImage(255)}, "rect:#003366 image", 0},
        {"turned panel the picture crosses", {kTurnedPanel, turnedImage(255, 80)}, "polygon:#FFFFFF image", 1},
    };
    for (const auto& c : cases) {
        size_t hidden = 0;
        const ImportDictList out = uncoverImages(list(c.objects), &hidden);
        EXPECT_EQ(types(out), c.kept) << c.name;
        EXPECT_EQ(hidden, c.hidden) << c.name;
        // Points held as number rows, as the import makes them, cut alike.
        size_t hiddenRows = 0;
        const ImportDictList rows = uncoverImages(withNumberRows(list(c.objects)), &hiddenRows);
        EXPECT_EQ(hiddenRows, hidden) << c.name;
        ASSERT_EQ(rows.size(), out.size()) << c.name;
        for (size_t k = 0; k < out.size(); ++k)
            EXPECT_EQ(writeJSON(JSONValue(rows[k])), writeJSON(JSONValue(out[k]))) << c.name << " " << k;
    }
    // The hole: the box's corners one way, the image's the other, joined at
    // their top left corners; the paint stays.
    const ImportDictList holed = uncoverImages(list({rect("#003366", R"(,"fillOpacity":0.5)"), image(255)}));
    ASSERT_EQ(holed.size(), 2u);
    EXPECT_EQ(writeJSON(*holed[0].find("points")),
              "[[10,10],[110,10],[110,110],[10,110],[10,10],[20,20],[20,60],[70,60],[70,20],[20,20]]");
    EXPECT_EQ(holed[0].find("x"), nullptr);
    EXPECT_EQ(*importDictNumber(holed[0], "fillOpacity"), 0.5);
    EXPECT_EQ(*holed[0].find("closed")->ifBool(), true);
    // A turned panel: its four corners and back, then the picture's turned
    // corners the other way round and back; the corners leave the image.
    const ImportDictList turned = uncoverImages(list({kTurnedPanel, turnedImage(255)}));
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_EQ(writeJSON(*turned[0].find("points")),
              writeJSON(parseJSON(R"([[74.19873,44.689111],[160.80127,94.689111],[125.80127,155.310889],)"
                                   R"([39.19873,105.310889],[74.19873,44.689111],[84.019238,67.679492],)"
                                   R"([64.019238,102.320508],[115.980762,132.320508],[135.980762,97.679492],)"
                                   R"([84.019238,67.679492]])")));
    EXPECT_EQ(turned[1].find("imageCorners"), nullptr);
}

// The Andika guide's second page, written by cairo: a white box the size of
// the text area, then the sample picture over its top. Poppler shows the
// picture; the layout showed the white box over it. The box stays, with the
// picture's box cut out of it.
TEST(UncoverImages, CairoPictureOverItsWhiteBoxShows) {
    const std::filesystem::path path = unpackedCache() / "usr/share/doc/fonts-sil-andika/documentation/pdf/design.pdf";
    ORV_REQUIRE(std::filesystem::exists(path), path.string() + " is missing (tools/testdata-pdf.sh provides it)");
    const std::optional<std::string> bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const std::optional<OrvPDFPageDictionary> page = doc->convertPage(1, 0, 0, {});
    ASSERT_TRUE(page);
    const JSONValue* annots = page->entries.find("annots");
    ASSERT_TRUE(annots && annots->ifArray());
    size_t images = 0, boxes = 0;
    std::optional<CGRect> picture;
    std::vector<const JSONValue*> holed;
    for (const JSONValue& a : *annots->ifArray()) {
        const ImportDict& o = *a.ifObject();
        const std::string* type = importDictString(o, "type");
        ASSERT_TRUE(type);
        if (*type == "image") {
            ++images;
            picture = CGRect(*importDictNumber(o, "x"), *importDictNumber(o, "y"), *importDictNumber(o, "w"),
                             *importDictNumber(o, "h"));
        }
        // Nothing but text is painted over the page before or after the
        // picture, and the white box with its hole.
        if (*type == "polygon") {
            ++boxes;
            const std::string* fill = importDictString(o, "fillColor");
            EXPECT_TRUE(fill && *fill == "#FFFFFF");
            holed.push_back(o.find("points"));
            continue;
        }
        EXPECT_TRUE(*type == "image" || *type == "text") << *type;
    }
    EXPECT_EQ(images, 1u);
    EXPECT_EQ(boxes, 1u);
    // The hole is the picture's box: points 5 to 9 of the ring.
    ASSERT_TRUE(picture);
    for (const JSONValue* points : holed) {
        ASSERT_TRUE(points && points->ifArray() && points->ifArray()->size() == 10u);
        for (size_t k = 5; k < 10; ++k) {
            const JSONValue::Array& xy = *(*points->ifArray())[k].ifArray();
            const double x = *importDictNumber(&xy[0]), y = *importDictNumber(&xy[1]);
            EXPECT_TRUE(std::fabs(x - picture->minX()) < 1e-6 || std::fabs(x - picture->maxX()) < 1e-6) << x;
            EXPECT_TRUE(std::fabs(y - picture->minY()) < 1e-6 || std::fabs(y - picture->maxY()) < 1e-6) << y;
        }
    }
    EXPECT_EQ(page->entries.find("leftOut"), nullptr);
}

}  // namespace
