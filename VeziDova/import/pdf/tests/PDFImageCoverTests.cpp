// ctest-labels: pdfimport
// Images the page paints over shapes: a white fill with nothing under it
// goes, and a filled box under an opaque image goes or gets the image's hole,
// so the image shows in the layout, which draws images below every object;
// any other shape under a later image is kept and the image counted.
// On a real page written by cairo, the picture over its white box shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFImageCover.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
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

TEST(UncoverImages, PaperFillsUnderImagesGoAndOtherShapesAreCounted) {
    const struct {
        const char* name;
        std::vector<std::string> objects;
        const char* kept;
        size_t hidden;
    } cases[] = {
        {"white box under the image", {rect("#FFFFFF"), kImage}, "image", 0},
        {"white written in lower case", {rect("#ffffff"), kImage}, "image", 0},
        {"white polygon", {R"({"type":"polygon","points":[[0,0],[90,0],[90,90],[0,90]],"fillColor":"#FFFFFF"})", kImage},
         "image", 0},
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
    };
    for (const auto& c : cases) {
        size_t hidden = 0;
        const ImportDictList out = uncoverImages(list(c.objects), &hidden);
        EXPECT_EQ(types(out), c.kept) << c.name;
        EXPECT_EQ(hidden, c.hidden) << c.name;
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
}

// The Andika guide's second page, written by cairo: a white box the size of
// the text area, then the sample picture over its top. Poppler shows the
// picture; the layout showed the white box over it.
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
    size_t images = 0;
    for (const JSONValue& a : *annots->ifArray()) {
        const std::string* type = importDictString(*a.ifObject(), "type");
        ASSERT_TRUE(type);
        if (*type == "image") ++images;
        // Nothing but text is painted over the page before or after the picture.
        EXPECT_TRUE(*type == "image" || *type == "text") << *type;
    }
    EXPECT_EQ(images, 1u);
    EXPECT_EQ(page->entries.find("leftOut"), nullptr);
}

}  // namespace
