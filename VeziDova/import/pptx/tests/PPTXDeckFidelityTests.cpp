// ctest-labels: pptx pptx-wild
// What a slide shows that the import must keep: text at its own size inside
// scaled groups, the master's and layout's own shapes, colour maps, picture
// backgrounds and fills, vector and embedded-object pictures, SmartArt's
// drawn shapes, horizontal bars, unlined scatter series, symbol bullets, and
// a report naming each slide's leftovers. Each package is hand-made, one
// feature each, as PowerPoint writes it.
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"
#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/ImageURLPixels.h"
#include "testsupport/JsonFields.h"

namespace {

using pptxtest::ZipItem;

// Kept as a string_view, which operator+ does not join to a std::string, so the builders below
// wrap it in std::string first.
constexpr std::string_view kNs = pptxtest::kNs;

// Any picture comes in as 4 × 2 pixels: the left half red, the right half
// blue, alpha 255.
std::optional<RgbaImageData> fourByTwo(std::span<const uint8_t>, std::string_view ext) {
    // The bytes are not looked at, so a part may hold just the text "png". Other extensions are
    // refused, so EMF and WMF pictures cannot come in as pixels and need the metafile import.
    if (ext != "png") return std::nullopt;
    std::vector<uint8_t> px;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) px.insert(px.end(), {uint8_t(x < 2 ? 255 : 0), 0, uint8_t(x < 2 ? 0 : 255), 255});
    return RgbaImageData{px, 4, 2};
}

// Writes one relationship of the standard office kind, given by the last word of its type. The
// target is relative to the folder of the part that owns the relationship, hence the "../" in the
// calls.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/" + type + "\" Target=\"" + target + "\"/>";
}
std::string rels(const std::string& body) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
           "</Relationships>";
}

// A rectangle with one run of text, by default 200 × 100 pt at the slide's corner (2540000 / 12700
// = 200). Its bodyPr is empty, so the default insets of 7.2 pt at the sides and 3.6 pt at the top
// show in the positions the tests expect.
std::string textShape(const std::string& text, const std::string& off = "<a:off x=\"0\" y=\"0\"/>",
                      const std::string& ext = "<a:ext cx=\"2540000\" cy=\"1270000\"/>",
                      const std::string& rPr = "<a:rPr sz=\"1800\"/>", const std::string& nvPr = "<p:nvPr/>") {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"t\"/><p:cNvSpPr/>" + nvPr + "</p:nvSpPr><p:spPr><a:xfrm>" +
           off + ext + "</a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr><p:txBody><a:bodyPr/><a:p><a:r>" + rPr +
           "<a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// A deck of the given slides on one layout and one master (each a whole
// part), with more parts beside them.
struct Deck {
    // Each entry is the whole XML of a slide, usually made by slideOf; slide i is stored as
    // slide(i + 1).xml.
    std::vector<std::string> slides;
    // Layout and master start with empty shape trees, so a test sees just the objects of its own
    // slides unless it replaces them.
    std::string layout = "<p:sldLayout " + std::string(kNs) + "><p:cSld><p:spTree/></p:cSld></p:sldLayout>";
    std::string master = "<p:sldMaster " + std::string(kNs) + "><p:cSld><p:spTree/></p:cSld></p:sldMaster>";
    std::vector<std::string> slideRels;  // extra relationships of slide i
    // Names here are full paths inside the package, such as "ppt/media/bg.png".
    std::vector<ZipItem> parts;
    OrvPPTXImport::MetafileImport metafile;

    // Zips the package in memory, imports it and returns the objects of all pages in one list, in
    // page order. Pass pages to get at the page of an object or its report. A package that cannot
    // be opened gives an empty list and leaves pages untouched.
    std::vector<JSONObject> import(std::vector<OrvPPTXImport::Dict>* pages = nullptr) {
        std::vector<ZipItem> items = pptxtest::deck(slides);
        // Every slide is tied to the layout by rIdL, so a test must not use that id in slideRels.
        // That list may be shorter than slides: a slide past its end gets the layout relationship
        // alone.
        for (size_t i = 0; i < slides.size(); ++i)
            items.emplace_back("ppt/slides/_rels/slide" + std::to_string(i + 1) + ".xml.rels",
                               rels(rel("rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                                    (i < slideRels.size() ? slideRels[i] : "")));
        items.emplace_back("ppt/slideLayouts/slideLayout1.xml", layout);
        // Layout and master both define rIdP while the slides do not, so a picture of the master
        // resolves only through the relationships of the part that holds it.
        items.emplace_back("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                           rels(rel("rIdM", "slideMaster", "../slideMasters/slideMaster1.xml") +
                                rel("rIdP", "image", "../media/layout.png")));
        items.emplace_back("ppt/slideMasters/slideMaster1.xml", master);
        items.emplace_back("ppt/slideMasters/_rels/slideMaster1.xml.rels", rels(rel("rIdP", "image", "../media/master.png")));
        items.emplace_back("ppt/media/layout.png", "png");
        items.emplace_back("ppt/media/master.png", "png");
        // The parts are copied, so the deck itself is not changed by an import.
        for (ZipItem& p : parts) items.push_back(p);
        auto imp = OrvPPTXImport::create(pptxtest::bytes(pptxtest::zip(items)), fourByTwo, {}, {}, metafile);
        if (!imp) return {};
        // This one call returns a page for each slide: a deck of three slides gives three pages.
        std::vector<JSONObject> all = imp->importSlide(0, 0, false);
        if (pages) *pages = all;
        std::vector<JSONObject> out;
        // Each page must carry an annots array, even an empty one, because it is dereferenced
        // unchecked here.
        for (const JSONObject& page : all)
            for (const JSONValue& a : *page.find("annots")->ifArray()) out.push_back(*a.ifObject());
        return out;
    }
};

// Keeps the order the format asks for: the background before the shape tree within cSld, and
// afterTree, used for colour map overrides, behind cSld. rootAttributes is pasted straight after
// the namespaces and so must begin with a space.
std::string slideOf(const std::string& tree, const std::string& rootAttributes = "", const std::string& afterTree = "",
                    const std::string& background = "") {
    return "<p:sld " + std::string(kNs) + rootAttributes + "><p:cSld>" + background + "<p:spTree>" + tree +
           "</p:spTree></p:cSld>" + afterTree + "</p:sld>";
}

std::string str(const JSONObject& o, const char* key) { return testsupport::stringAt(o, key); }
// A key that is not there reads as NAN, which fails every equality, nearness and greater-than
// check, so an absent number cannot pass for 0.
double num(const JSONObject& o, const char* key) { return testsupport::numberAt(o, key, NAN); }
// An absent key and a value that is not a boolean both read as false.
bool flagOf(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    return v && v->ifBool() && *v->ifBool();
}
// The texts come in drawing order, back to front, so comparing the lists checks the stacking too.
std::vector<std::string> texts(const std::vector<JSONObject>& objects) {
    std::vector<std::string> out;
    for (const JSONObject& o : objects)
        if (str(o, "type") == "text") out.push_back(str(o, "text"));
    return out;
}
std::vector<JSONObject> ofType(const std::vector<JSONObject>& objects, const char* type) {
    std::vector<JSONObject> out;
    for (const JSONObject& o : objects)
        if (str(o, "type") == type) out.push_back(o);
    return out;
}

TEST(PPTXDeckFidelity, TextKeepsItsSizeAndPlaceInsideScaledGroups) {
    // A group shown at 1/19 of its members' own extents, as some producers
    // write them: 18 pt stays 18 pt, and the text sits in the box the group
    // gives its shape (x 100 pt … 200 pt).
    Deck deck;
    // The group maps 24130000 units onto 1270000, a scale of 1/19, and the member fills the
    // group's whole inner extent.
    deck.slides = {slideOf(
        "<p:grpSp><p:nvGrpSpPr/><p:grpSpPr><a:xfrm><a:off x=\"1270000\" y=\"635000\"/><a:ext cx=\"1270000\" "
        "cy=\"635000\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"24130000\" cy=\"12065000\"/></a:xfrm></p:grpSpPr>" +
        textShape("Bold italic heading", "<a:off x=\"0\" y=\"0\"/>", "<a:ext cx=\"24130000\" cy=\"12065000\"/>",
                  "<a:rPr sz=\"1800\" b=\"1\" i=\"1\"/>") +
        "</p:grpSp>")};
    const std::vector<JSONObject> objects = deck.import();
    ASSERT_EQ(objects.size(), 1u);
    const JSONObject& t = objects[0];
    EXPECT_DOUBLE_EQ(num(t, "size"), 18);
    // The box is scaled but the inset is not: it stays 7.2 pt and does not shrink to 7.2 / 19.
    EXPECT_NEAR(num(t, "x"), 100 + 7.2, 1e-9);
    EXPECT_NEAR(num(t, "y"), 50 + 3.6, 1e-9);
    // The 1900 pt wide member becomes 100 pt, less an inset on each side: 100 - 2 × 7.2 = 85.6.
    EXPECT_NEAR(num(t, "w"), 100 - 14.4, 1e-9);
}

TEST(PPTXDeckFidelity, MixedRunSizesAreWrittenInPoints) {
    Deck deck;
    // "big " has four characters at 24 pt and "small" five at 12 pt, so 12 pt is the body's size.
    // The autofit then halves both.
    deck.slides = {slideOf(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
        "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"5080000\" cy=\"2540000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr>"
        "<a:normAutofit fontScale=\"50000\"/></a:bodyPr><a:p><a:r><a:rPr sz=\"2400\"/><a:t>big </a:t></a:r><a:r>"
        "<a:rPr sz=\"1200\"/><a:t>small</a:t></a:r></a:p></p:txBody></p:sp>")};
    const std::vector<JSONObject> objects = deck.import();
    ASSERT_EQ(objects.size(), 1u);
    // The body's size is the one most characters carry (12 pt), halved.
    EXPECT_DOUBLE_EQ(num(objects[0], "size"), 6);
    // The markup takes a bare or relative size as pixels: the run's size is
    // written in points, autofit applied.
    EXPECT_EQ(str(objects[0], "html"), "<span style=\"font-size:12.000pt\">big </span>small");
}

TEST(PPTXDeckFidelity, MasterAndLayoutShapesLieBehindTheSlidesUnlessHidden) {
    // The master holds an ordinary text, a title placeholder whose prompt must not show on any
    // slide, and a picture that refers to rIdP.
    const std::string masterTree =
        textShape("Master bar") + textShape("Master title prompt", "<a:off x=\"0\" y=\"0\"/>",
                                            "<a:ext cx=\"2540000\" cy=\"1270000\"/>", "<a:rPr sz=\"1800\"/>",
                                            "<p:nvPr><p:ph type=\"title\"/></p:nvPr>") +
        "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"logo\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
        "<a:blip r:embed=\"rIdP\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" "
        "cy=\"127000\"/></a:xfrm></p:spPr></p:pic>";
    // The flag on the slide hides the shapes of both layout and master; on the layout it hides the
    // master's alone. The tuple deduces const char* for its strings, so rows with literals of
    // different lengths share one type, as the list needs.
    for (const auto& [slideAttributes, layoutAttributes, want] :
         {std::tuple{"", "", std::vector<std::string>{"Master bar", "Layout logo", "Slide text"}},
          std::tuple{" showMasterSp=\"0\"", "", std::vector<std::string>{"Slide text"}},
          std::tuple{"", " showMasterSp=\"0\"", std::vector<std::string>{"Layout logo", "Slide text"}}}) {
        Deck deck;
        deck.master = "<p:sldMaster " + std::string(kNs) + "><p:cSld><p:spTree>" + masterTree +
                      "</p:spTree></p:cSld></p:sldMaster>";
        deck.layout = "<p:sldLayout " + std::string(kNs) + layoutAttributes + "><p:cSld><p:spTree>" +
                      textShape("Layout logo") + "</p:spTree></p:cSld></p:sldLayout>";
        deck.slides = {slideOf(textShape("Slide text"), slideAttributes)};
        const std::vector<JSONObject> objects = deck.import();
        EXPECT_EQ(texts(objects), want) << slideAttributes << layoutAttributes;
        // The master's own picture comes from the master's relationships.
        EXPECT_EQ(ofType(objects, "image").size(), want.size() == 3 ? 1u : 0u);
    }
}

TEST(PPTXDeckFidelity, SchemeColoursFollowTheMastersMapAndItsOverrides) {
    // The run asks for tx1, which is no theme colour itself: the colour map in force decides which
    // of the theme's colours it means.
    const std::string text = textShape("t", "<a:off x=\"0\" y=\"0\"/>", "<a:ext cx=\"2540000\" cy=\"1270000\"/>",
                                       "<a:rPr sz=\"1800\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:rPr>");
    // This map swaps dark and light: tx1 leads to lt1, white in the default theme, where an
    // ordinary map leads to dk1.
    const std::string master = "<p:sldMaster " + std::string(kNs) +
                               "><p:cSld><p:spTree/></p:cSld><p:clrMap bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" "
                               "tx2=\"lt2\" accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" "
                               "accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
                               "folHlink=\"folHlink\"/></p:sldMaster>";
    // Here tx1 leads to dk2, 44546A in the default theme, a result that neither the master's map
    // nor an ordinary one gives. The variable's name is legal because override is a keyword only
    // in certain places.
    const std::string override = "<p:clrMapOvr><a:overrideClrMapping bg1=\"lt1\" tx1=\"dk2\" bg2=\"lt2\" tx2=\"dk2\" "
                                 "accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" "
                                 "accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>"
                                 "</p:clrMapOvr>";
    const struct {
        const char* what;
        std::string layout, slideAfterTree, want;
    } cases[] = {
        {"dark master: text is the light colour", "", "", "#FFFFFF"},
        {"a slide keeping the master's mapping", "", "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>", "#FFFFFF"},
        {"the layout maps anew", override, "", "#44546A"},
        {"the slide maps anew", "", override, "#44546A"},
    };
    for (const auto& c : cases) {
        Deck deck;
        deck.master = master;
        // Without an override of its own the layout keeps the Deck default, which has no
        // clrMapOvr, so the master's map stays in force.
        if (!c.layout.empty())
            deck.layout = "<p:sldLayout " + std::string(kNs) + "><p:cSld><p:spTree/></p:cSld>" + c.layout +
                          "</p:sldLayout>";
        deck.slides = {slideOf(text, "", c.slideAfterTree)};
        const std::vector<JSONObject> objects = deck.import();
        ASSERT_EQ(objects.size(), 1u) << c.what;
        EXPECT_EQ(str(objects[0], "color"), c.want) << c.what;
    }
}

// The pixels of an imported picture.
RgbaImageData pixelsOf(const JSONObject& image) {
    // A URL that cannot be decoded gives an image without pixels, so a test can check that pixels
    // is not empty.
    return testsupport::pixelsOfDataURL(str(image, "dataUrl")).value_or(RgbaImageData{});
}
// Rows are stored one after another with four bytes per pixel, c being 0 to 3 for red, green, blue
// and alpha. In a 4 × 2 image x = 3, y = 1, c = 2 is byte (1 × 4 + 3) × 4 + 2 = 30. Nothing is
// checked, so the coordinates must lie inside the image.
uint8_t channel(const RgbaImageData& image, int64_t x, int64_t y, int c) {
    return image.pixels[static_cast<size_t>((y * image.width + x) * 4 + c)];
}

TEST(PPTXDeckFidelity, PictureBackgroundsAreStretchedOrTiledOverTheSlide) {
    Deck deck;
    // The empty fillRect sets no margins, so the picture covers the slide from edge to edge.
    const std::string stretch = "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rIdB\"/><a:stretch><a:fillRect/>"
                                "</a:stretch></a:blipFill></p:bgPr></p:bg>";
    const std::string tile = "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rIdB\"/><a:tile tx=\"0\" ty=\"0\" "
                             "sx=\"100000\" sy=\"100000\" algn=\"tl\"/></a:blipFill></p:bgPr></p:bg>";
    deck.slides = {slideOf("", "", "", stretch), slideOf("", "", "", tile)};
    const std::string picture = rel("rIdB", "image", "../media/bg.png");
    deck.slideRels = {picture, picture};
    deck.parts = {ZipItem("ppt/media/bg.png", "png")};
    std::vector<OrvPPTXImport::Dict> pages;
    // The flat list is ignored here: both pages hold one object each, and they have to be told
    // apart by page.
    deck.import(&pages);
    ASSERT_EQ(pages.size(), 2u);
    for (const OrvPPTXImport::Dict& page : pages) {
        const JSONValue::Array& annots = *page.find("annots")->ifArray();
        ASSERT_EQ(annots.size(), 1u);
        const JSONObject& bg = *annots[0].ifObject();
        EXPECT_EQ(str(bg, "type"), "image");
        EXPECT_DOUBLE_EQ(num(bg, "x"), 0);
        EXPECT_DOUBLE_EQ(num(bg, "y"), 0);
        // Both backgrounds cover the whole 720 × 540 pt slide; the tiled one has its size there
        // too, not the size of one tile.
        EXPECT_DOUBLE_EQ(num(bg, "w"), 720);
        EXPECT_DOUBLE_EQ(num(bg, "h"), 540);
    }
    const RgbaImageData stretched = pixelsOf(*(*pages[0].find("annots")->ifArray())[0].ifObject());
    EXPECT_EQ(stretched.width, 4);
    // Tiles of 4 × 2 pixels at 96 per inch are 3 × 1.5 pt: the picture is
    // kept once with its tiling, which shows 240 of them across the slide,
    // each red then blue.
    const JSONObject& tiledBg = *(*pages[1].find("annots")->ifArray())[0].ifObject();
    const RgbaImageData tilePixels = pixelsOf(tiledBg);
    EXPECT_EQ(tilePixels.width, 4);
    const JSONValue* described = tiledBg.find(ImageFillTiling::kKey);
    ASSERT_TRUE(described);
    const std::optional<ImageFillTiling::Tiling> tiling = ImageFillTiling::decode(*described);
    ASSERT_TRUE(tiling);
    // The values are x, y, width, height, the two mirror flags and the outline. Width and height
    // are 4 × 72 / 96 = 3 and 2 × 72 / 96 = 1.5 pt, and a background needs no outline.
    EXPECT_EQ(*tiling, (ImageFillTiling::Tiling{0, 0, 3, 1.5, false, false, {}}));
    // 960 × 720 pixels for 720 × 540 pt is 4/3 pixel per point, so a 3 pt tile covers exactly 4
    // pixels and no colours are blended at the seams.
    const RgbaImageData tiled = ImageFillTiling::render(tilePixels, *tiling, 720, 540, 960, 720);
    ASSERT_EQ(tiled.width, 960);
    // Columns 0 and 1 of each group of four are red. 956 = 239 × 4 begins the last of the 240
    // tiles.
    for (int64_t x : {0, 1, 4, 5, 956}) EXPECT_EQ(channel(tiled, x, 0, 0), 255) << x;
    // Columns 2 and 3 of each group are blue; 959 is the last column of the slide.
    for (int64_t x : {2, 3, 6, 959}) EXPECT_EQ(channel(tiled, x, 0, 2), 255) << x;
}

TEST(PPTXDeckFidelity, PictureFillsAreCutToTheShapeAndCropped) {
    // The outline is switched off with noFill, so the shape's fill is all there is to draw.
    auto shape = [](const char* prst, const std::string& fill) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
               "<a:off x=\"1270000\" y=\"1270000\"/><a:ext cx=\"2540000\" cy=\"1270000\"/></a:xfrm><a:prstGeom "
               "prst=\"" + std::string(prst) + "\"/>" + fill + "<a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
    };
    const std::string stretch = "<a:blipFill><a:blip r:embed=\"rIdB\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>";
    // The crop takes 50000 / 100000 of the width off the left, which is 2 of the picture's 4
    // columns.
    const std::string cropped = "<a:blipFill><a:blip r:embed=\"rIdB\"/><a:srcRect l=\"50000\"/><a:stretch/></a:blipFill>";
    Deck deck;
    deck.slides = {slideOf(shape("rect", stretch) + shape("ellipse", stretch) + shape("rect", cropped))};
    deck.slideRels = {rel("rIdB", "image", "../media/fill.png")};
    deck.parts = {ZipItem("ppt/media/fill.png", "png")};
    const std::vector<JSONObject> images = ofType(deck.import(), "image");
    ASSERT_EQ(images.size(), 3u);
    // The crop changes the pixels but not the place: all three pictures fill the 200 × 100 pt box
    // of their shape.
    for (const JSONObject& image : images) {
        EXPECT_DOUBLE_EQ(num(image, "x"), 100);
        EXPECT_DOUBLE_EQ(num(image, "w"), 200);
        EXPECT_DOUBLE_EQ(num(image, "h"), 100);
    }
    const RgbaImageData rect = pixelsOf(images[0]);
    EXPECT_EQ(rect.width, 4);
    EXPECT_EQ(channel(rect, 0, 0, 3), 255);
    // The ellipse is cut at the picture's own size, never finer: the centres
    // of a 4 × 2 picture's pixels all lie within it, so it keeps them all.
    const RgbaImageData ellipse = pixelsOf(images[1]);
    ASSERT_EQ(ellipse.width, 4);
    ASSERT_EQ(ellipse.height, 2);
    // The corner pixel's centre lies at (0.125, 0.25) of the box, 0.375 and 0.25 from the middle.
    // That is a distance of about 0.451, inside the radius of 0.5, so the pixel stays opaque.
    EXPECT_EQ(channel(ellipse, 0, 0, 3), 255);
    EXPECT_EQ(channel(ellipse, 0, 0, 0), 255);
    EXPECT_EQ(channel(ellipse, 3, 1, 2), 255);
    // The crop keeps the blue half.
    const RgbaImageData half = pixelsOf(images[2]);
    EXPECT_EQ(half.width, 2);
    EXPECT_EQ(channel(half, 0, 0, 2), 255);
}

// A picture shown as its file holds it keeps the file's bytes as its data
// URL: a picture without crop or effect, a stretched background, a stretched
// fill of a rectangle (preset or drawn as a path), a tiled background (its
// one tile). Whatever the import computes (a crop, an effect, a cut to an
// ellipse) is a PNG of its own.
TEST(PPTXDeckFidelity, PicturesShownAsTheirFilesKeepTheirBytes) {
    // A PNG signature followed by plain text. fourByTwo still yields pixels for it, but just a
    // byte-for-byte copy gives the URL in kept; an image encoded anew from the pixels differs.
    const std::string file = std::string("\x89PNG\r\n\x1a\n") + "picture bytes";
    const std::string kept = *ImageDataUrlBytes::encode(std::vector<uint8_t>(file.begin(), file.end()));
    auto shape = [](const std::string& geometry, const std::string& fill) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
               "<a:off x=\"1270000\" y=\"1270000\"/><a:ext cx=\"2540000\" cy=\"1270000\"/></a:xfrm>" +
               geometry + fill + "<a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
    };
    // blipExtra goes inside the blip, where effects belong, and fillExtra behind it, where the
    // crop belongs.
    auto picture = [](const std::string& blipExtra, const std::string& fillExtra) {
        return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
               "<a:blip r:embed=\"rIdB\">" + blipExtra + "</a:blip>" + fillExtra +
               "</p:blipFill><p:spPr><a:xfrm><a:off x=\"254000\" y=\"381000\"/><a:ext cx=\"1270000\" "
               "cy=\"635000\"/></a:xfrm></p:spPr></p:pic>";
    };
    const std::string stretch = "<a:blipFill><a:blip r:embed=\"rIdB\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>";
    // The path runs through the four corners of its own 100 × 100 space and closes, so it covers
    // the whole box like the preset rectangle and nothing has to be cut away.
    const std::string drawnRect =
        "<a:custGeom><a:pathLst><a:path w=\"100\" h=\"100\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
        "<a:lnTo><a:pt x=\"100\" y=\"0\"/></a:lnTo><a:lnTo><a:pt x=\"100\" y=\"100\"/></a:lnTo><a:lnTo>"
        "<a:pt x=\"0\" y=\"100\"/></a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>";
    const std::string background = "<p:bg><p:bgPr>" + stretch + "</p:bgPr></p:bg>";
    const std::string tiledBackground = "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rIdB\"/><a:tile tx=\"0\" "
                                        "ty=\"0\" sx=\"100000\" sy=\"100000\" algn=\"tl\"/></a:blipFill></p:bgPr></p:bg>";
    // Each row yields one picture, either from the slide's tree or from its background; keepsFile
    // says whether its URL must be the file itself.
    const struct {
        const char* what;
        std::string tree, background;
        bool keepsFile;
    } cases[] = {
        {"picture", picture("", ""), "", true},
        {"cropped picture", picture("", "<a:srcRect l=\"25000\"/>"), "", false},
        {"picture with an effect", picture("<a:grayscl/>", ""), "", false},
        {"stretched background", "", background, true},
        {"tiled background", "", tiledBackground, true},
        {"rectangle fill", shape("<a:prstGeom prst=\"rect\"/>", stretch), "", true},
        {"drawn rectangle fill", shape(drawnRect, stretch), "", true},
        {"ellipse fill", shape("<a:prstGeom prst=\"ellipse\"/>", stretch), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Deck deck;
        deck.slides = {slideOf(c.tree, "", "", c.background)};
        deck.slideRels = {rel("rIdB", "image", "../media/p.png")};
        deck.parts = {ZipItem("ppt/media/p.png", file)};
        const std::vector<JSONObject> images = ofType(deck.import(), "image");
        ASSERT_EQ(images.size(), 1u);
        const std::string url = str(images[0], "dataUrl");
        // This holds in the computed cases too: the original of a cropped picture is the cropped
        // PNG, not the file it was cut from.
        EXPECT_EQ(str(images[0], "originalDataUrl"), url);
        if (c.keepsFile) {
            EXPECT_EQ(url, kept);
        } else {
            // A computed picture must differ from the file, be marked as a PNG and decode to real
            // pixels.
            EXPECT_NE(url, kept);
            EXPECT_TRUE(url.starts_with("data:image/png;base64,")) << url.substr(0, 40);
            EXPECT_FALSE(pixelsOf(images[0]).pixels.empty());
        }
    }
}

// A tiled fill keeps its picture's file once, at its own size, with the
// tiling (scale, offset from the alignment, mirroring) and the shape's
// outline described beside it: nothing is repeated or cut at import.
TEST(PPTXDeckFidelity, TiledFillsKeepTheirFileWithTheTilingAndOutlineDescribed) {
    const std::string file = std::string("\x89PNG\r\n\x1a\n") + "picture bytes";
    const std::string kept = *ImageDataUrlBytes::encode(std::vector<uint8_t>(file.begin(), file.end()));
    // Offsets are in EMU and scales in thousandths of a percent: tx 12700 moves the tiles 1 pt to
    // the right, and sx 50000 halves them. The empty srcRect crops nothing and so must not stop
    // the file from being kept.
    const std::string fill = "<a:blipFill><a:blip r:embed=\"rIdB\"/><a:srcRect/><a:tile tx=\"12700\" ty=\"0\" "
                             "sx=\"50000\" sy=\"50000\" flip=\"x\" algn=\"ctr\"/></a:blipFill>";
    auto shape = [&](const char* prst) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
               "<a:off x=\"1270000\" y=\"1270000\"/><a:ext cx=\"2540000\" cy=\"1270000\"/></a:xfrm><a:prstGeom "
               "prst=\"" + std::string(prst) + "\"/>" + fill + "<a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
    };
    Deck deck;
    deck.slides = {slideOf(shape("rect") + shape("ellipse"))};
    deck.slideRels = {rel("rIdB", "image", "../media/p.png")};
    // The stand-in decoder reads any file as a 4 × 2 picture.
    deck.parts = {ZipItem("ppt/media/p.png", file)};
    const std::vector<JSONObject> images = ofType(deck.import(), "image");
    ASSERT_EQ(images.size(), 2u);
    // Both shapes have the same box and fill, so their tilings agree in everything but the outline
    // checked afterwards.
    for (const JSONObject& image : images) {
        EXPECT_EQ(str(image, "dataUrl"), kept);
        EXPECT_EQ(str(image, "originalDataUrl"), kept);
        EXPECT_DOUBLE_EQ(num(image, "w"), 200);
        const JSONValue* described = image.find(ImageFillTiling::kKey);
        ASSERT_TRUE(described);
        const std::optional<ImageFillTiling::Tiling> t = ImageFillTiling::decode(*described);
        ASSERT_TRUE(t);
        // Copies of 4 × 2 pixels at half size are 1.5 × 0.75 pt, the first in
        // the middle of the 200 × 100 pt box and 1 pt to the right.
        EXPECT_DOUBLE_EQ(t->w, 1.5);
        EXPECT_DOUBLE_EQ(t->h, 0.75);
        // 198.5 / 2 + 1 = 100.25: the offset is added after the alignment has placed the first
        // copy. The height has no offset, so y is 99.25 / 2 = 49.625.
        EXPECT_DOUBLE_EQ(t->x, (200 - 1.5) / 2 + 1);
        EXPECT_DOUBLE_EQ(t->y, (100 - 0.75) / 2);
        // flip="x" mirrors along x alone.
        EXPECT_TRUE(t->flipX);
        EXPECT_FALSE(t->flipY);
    }
    // A rectangle fills its box, so an empty outline stands for the uncut box.
    EXPECT_TRUE(ImageFillTiling::decode(*images[0].find(ImageFillTiling::kKey))->outline.empty());
    // The outline is copied out of the decoded value, which is a temporary and gone after this
    // statement.
    const std::vector<ImageFillTiling::Ring> outline =
        ImageFillTiling::decode(*images[1].find(ImageFillTiling::kKey))->outline;
    ASSERT_EQ(outline.size(), 1u);
    // The ellipse is described as one ring of points; at least 16 are asked for, so that it cannot
    // be a crude polygon.
    ASSERT_GE(outline[0].size(), 16u);
    // The points are fractions of the box, from 0 to 1. In these units the ellipse in the 200 ×
    // 100 pt box is a circle of radius 0.5 about (0.5, 0.5).
    for (const ImageFillTiling::Point& p : outline[0])
        EXPECT_NEAR(std::hypot(p.x - 0.5, p.y - 0.5), 0.5, 1e-9) << "on the ellipse inscribed in the box";
}

TEST(PPTXDeckFidelity, VectorPicturesComeInAsTheirObjects) {
    // The argument is a relationship id, not a path. The frame lies at 20, 30 pt and measures 100
    // × 50 pt.
    auto picture = [](const char* target) {
        return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
               "<a:blip r:embed=\"" + std::string(target) + "\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"254000\" "
               "y=\"381000\"/><a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm></p:spPr></p:pic>";
    };
    Deck deck;
    deck.slides = {slideOf(picture("rIdE")), slideOf(picture("rIdW"))};
    deck.slideRels = {rel("rIdE", "image", "../media/drawing.emf"), rel("rIdW", "image", "../media/old.wmf")};
    deck.parts = {ZipItem("ppt/media/drawing.emf", "EMF"), ZipItem("ppt/media/old.wmf", "WMF")};
    // The metafile import draws a 10 × 5 rectangle filling its frame; the
    // WMF picture is one it cannot read.
    deck.metafile = [](std::span<const uint8_t> bytes) -> std::optional<OrvPPTXImport::Drawing> {
        // The two parts hold the texts "EMF" and "WMF", so the first byte tells them apart. An
        // empty result means that the picture cannot be read.
        if (bytes.size() == 3 && bytes[0] == 'W') return std::nullopt;
        OrvPPTXImport::Drawing d;
        JSONObject r;
        r.set("type", "rect");
        r.set("x", 2.0);
        r.set("y", 1.0);
        r.set("w", 10.0);
        r.set("h", 5.0);
        r.set("size", 1.0);
        d.objects.push_back(r);
        // The drawing's frame starts at 2, 1 and not at zero, so the import has to subtract that
        // origin before it scales.
        d.x = 2, d.y = 1, d.w = 10, d.h = 5;
        return d;
    };
    std::vector<OrvPPTXImport::Dict> pages;
    const std::vector<JSONObject> objects = deck.import(&pages);
    // Slide 2 keeps only its page (a slide whose every object is left out).
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(str(objects[0], "type"), "rect");
    // (2 - 2) × 10 + 20 = 20, the scale being 100 / 10. Without subtracting the frame's origin the
    // rectangle would land at 40.
    EXPECT_DOUBLE_EQ(num(objects[0], "x"), 20);
    EXPECT_DOUBLE_EQ(num(objects[0], "y"), 30);
    EXPECT_DOUBLE_EQ(num(objects[0], "w"), 100);
    EXPECT_DOUBLE_EQ(num(objects[0], "h"), 50);
    // The unreadable WMF picture of slide 2 is not drawn, and the slide
    // says so.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].find("annots")->ifArray()->size(), 1u);
    // The second object is the white page rectangle of slide 2, which stands in the list because
    // its picture was left out.
    EXPECT_EQ(str(objects[1], "fillColor"), "#FFFFFF");
    // A slide with nothing left out has no report key at all, not an empty report.
    EXPECT_EQ(pages[0].find(kImportReportKey), nullptr);
    const ImportReport report = ImportReport::fromJSON(pages[1].find(kImportReportKey));
    ASSERT_EQ(report.entries().size(), 1u);
    // Report pages count from 1, while the pages vector counts from 0.
    EXPECT_EQ(report.entries()[0].page, 2);
    EXPECT_EQ(report.entries()[0].kind, ImportOmissionKind::pictureNotDrawn);
    EXPECT_EQ(report.entries()[0].detail, "image/x-wmf");
}

// Frames the given content at 100, 50 pt with 200 × 100 pt. The uri is a dummy, so the import has
// to recognise the content by its elements.
std::string graphicFrame(const std::string& graphicData) {
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"f\"/><p:cNvGraphicFramePr/><p:nvPr/>"
           "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1270000\" y=\"635000\"/><a:ext cx=\"2540000\" cy=\"1270000\"/>"
           "</p:xfrm><a:graphic><a:graphicData uri=\"x\">" + graphicData + "</a:graphicData></a:graphic>"
           "</p:graphicFrame>";
}

TEST(PPTXDeckFidelity, EmbeddedObjectsShowTheirPreviewPictures) {
    // The Choice branch holds the object without a picture, and the preview sits in the Fallback
    // branch. Its spPr is empty, so the place and size must come from the graphic frame.
    const std::string ole =
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"v\"><p:oleObj r:id=\"rIdO\" progId=\"Excel.Sheet.12\"><p:embed/></p:oleObj>"
        "</mc:Choice><mc:Fallback><p:oleObj r:id=\"rIdO\" progId=\"Excel.Sheet.12\"><p:embed/><p:pic><p:nvPicPr>"
        "<p:cNvPr id=\"7\" name=\"\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rIdV\"/>"
        "</p:blipFill><p:spPr/></p:pic></p:oleObj></mc:Fallback></mc:AlternateContent>";
    const std::string bare = "<p:oleObj r:id=\"rIdO\" progId=\"Package\"><p:embed/></p:oleObj>";
    Deck deck;
    deck.slides = {slideOf(graphicFrame(ole)), slideOf(graphicFrame(bare))};
    // Both slides get the preview's relationship, but the bare object does not refer to it, so
    // having the relationship is not enough to show a picture.
    const std::string objectRels =
        rel("rIdO", "oleObject", "../embeddings/oleObject1.bin") + rel("rIdV", "image", "../media/preview.png");
    deck.slideRels = {objectRels, objectRels};
    deck.parts = {ZipItem("ppt/embeddings/oleObject1.bin", "not a PDF"), ZipItem("ppt/media/preview.png", "png")};
    std::vector<OrvPPTXImport::Dict> pages;
    const std::vector<JSONObject> objects = deck.import(&pages);
    // The preview fills the frame; slide 2, its object left out, keeps only
    // its page.
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_EQ(pages.at(0).find("annots")->ifArray()->size(), 1u);
    EXPECT_EQ(str(objects[1], "fillColor"), "#FFFFFF");
    EXPECT_EQ(str(objects[0], "type"), "image");
    // The position and width are those of the graphic frame, 100 and 200 pt.
    EXPECT_DOUBLE_EQ(num(objects[0], "x"), 100);
    EXPECT_DOUBLE_EQ(num(objects[0], "w"), 200);
    // An object without a preview is reported on its slide.
    const ImportReport report = ImportReport::fromJSON(pages.at(1).find(kImportReportKey));
    ASSERT_EQ(report.entries().size(), 1u);
    EXPECT_EQ(report.entries()[0].page, 2);
    EXPECT_EQ(report.entries()[0].detail, "OLE object");
}

TEST(PPTXDeckFidelity, SmartArtIsDrawnFromItsDrawingPart) {
    // The drawn shapes are reached in steps: r:dm leads to the data part, whose dataModelExt names
    // rIdG, and that id is looked up among the slide's relationships. The other three ids have no
    // relationship here and are not needed.
    const std::string relIds = "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
                               "r:dm=\"rIdD\" r:lo=\"rIdLo\" r:qs=\"rIdQ\" r:cs=\"rIdC\"/>";
    const std::string data =
        "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" " + std::string(kNs) +
        "><dgm:ptLst/><dgm:extLst><a:ext uri=\"x\"><dsp:dataModelExt "
        "xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" relId=\"rIdG\"/></a:ext></dgm:extLst>"
        "</dgm:dataModel>";
    // The drawn shape sits 1 inch into the frame; its text has a box of its
    // own, lower down.
    const std::string drawing =
        "<dsp:drawing xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" " + std::string(kNs) +
        "><dsp:spTree><dsp:nvGrpSpPr/><dsp:grpSpPr/><dsp:sp><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/>"
        "<dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr><a:xfrm><a:off x=\"1270000\" y=\"0\"/><a:ext cx=\"1270000\" "
        "cy=\"635000\"/></a:xfrm><a:prstGeom prst=\"rect\"/><a:solidFill><a:srgbClr val=\"4472C4\"/></a:solidFill>"
        "</dsp:spPr><dsp:txBody><a:bodyPr/><a:p><a:r><a:rPr sz=\"1200\"/><a:t>Smart node</a:t></a:r></a:p>"
        "</dsp:txBody><dsp:txXfrm><a:off x=\"1270000\" y=\"317500\"/><a:ext cx=\"1270000\" cy=\"317500\"/>"
        "</dsp:txXfrm></dsp:sp></dsp:spTree></dsp:drawing>";
    Deck deck;
    deck.slides = {slideOf(graphicFrame(relIds))};
    // The drawing's relationship is written out by hand because its type has another base address
    // than the one rel puts in.
    deck.slideRels = {rel("rIdD", "diagramData", "../diagrams/data1.xml") +
                      "<Relationship Id=\"rIdG\" Type=\"http://schemas.microsoft.com/office/2007/relationships/"
                      "diagramDrawing\" Target=\"../diagrams/drawing1.xml\"/>"};
    deck.parts = {ZipItem("ppt/diagrams/data1.xml", data), ZipItem("ppt/diagrams/drawing1.xml", drawing)};
    const std::vector<JSONObject> objects = deck.import();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(str(objects[0], "type"), "rect");
    // Shape offsets count from the frame: 1270000 / 12700 = 100 pt plus the frame's 100 pt.
    EXPECT_DOUBLE_EQ(num(objects[0], "x"), 200);
    EXPECT_DOUBLE_EQ(num(objects[0], "y"), 50);
    EXPECT_EQ(str(objects[1], "text"), "Smart node");
    EXPECT_NEAR(num(objects[1], "x"), 200 + 7.2, 1e-9);
    // The text follows txXfrm and not the shape's own box: 317500 / 12700 = 25 pt below the
    // frame's top at 50, plus the inset.
    EXPECT_NEAR(num(objects[1], "y"), 75 + 3.6, 1e-9);
}

TEST(PPTXDeckFidelity, SymbolFaceBulletsShowTheirCharacters) {
    // The same sign can be stored as a plain character or in the private range, as with § and
    // U+F0A7, and both must show alike. A Wingdings character without an entry of its own, such as
    // "A", becomes a plain bullet, while in an ordinary face like Arial § stays §.
    const struct {
        const char* face;
        const char* code;
        const char* shows;
    } cases[] = {
        {"Wingdings", "§", "▪"},        {"Wingdings", "\uF0A7", "▪"}, {"Wingdings", "Ø", "➢"},
        {"Wingdings", "ü", "✓"},        {"Wingdings", "A", "•"},      {"Symbol", "\u00B7", "•"},
        {"Symbol", "\uF0B7", "•"},      {"Symbol", "a", "α"},         {"Wingdings 3", "}", "►"},
        {"starbats", "\uF0B7", "•"},    {"Arial", "–", "–"},          {"Arial", "§", "§"},
    };
    for (const auto& c : cases) EXPECT_EQ(OrvPPTXImport::symbolFontText(c.face, c.code), c.shows) << c.face << c.code;

    // A paragraph's bullet through its font, size and colour.
    Deck deck;
    // marL 342900 is 27 pt and the indent takes the same amount back, so the bullet stands at the
    // left inset and the text 27 pt further in.
    deck.slides = {slideOf(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
        "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"5080000\" cy=\"2540000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/>"
        "<a:p><a:pPr marL=\"342900\" indent=\"-342900\"><a:buClr><a:srgbClr val=\"FF0000\"/></a:buClr>"
        "<a:buSzPct val=\"50000\"/><a:buFont typeface=\"Wingdings\"/><a:buChar char=\"§\"/></a:pPr><a:r>"
        "<a:rPr sz=\"2000\"/><a:t>Point</a:t></a:r></a:p></p:txBody></p:sp>")};
    const std::vector<JSONObject> objects = deck.import();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(str(objects[1], "text"), "▪");
    // 50000 is half of the text's 20 pt.
    EXPECT_DOUBLE_EQ(num(objects[1], "size"), 10);
    EXPECT_EQ(str(objects[1], "color"), "#FF0000");
    // Beside its line: at the indent, level with the text's first line.
    EXPECT_NEAR(num(objects[1], "x"), 7.2, 1e-9);
    EXPECT_NEAR(num(objects[0], "x"), 7.2 + 27, 1e-9);
    EXPECT_NEAR(num(objects[1], "y"), num(objects[0], "y"), 1e-9);
}

TEST(PPTXDeckFidelity, ParagraphsOfTwoListLevelsKeepTheirIndents) {
    Deck deck;
    // The margins are 254000 / 12700 = 20 pt and 40 pt. Each paragraph gets a text object of its
    // own, since they differ in their left edge.
    deck.slides = {slideOf(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
        "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"5080000\" cy=\"2540000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/>"
        "<a:p><a:pPr marL=\"254000\"/><a:r><a:rPr sz=\"2000\"/><a:t>First level</a:t></a:r></a:p>"
        "<a:p><a:pPr lvl=\"1\" marL=\"508000\"/><a:r><a:rPr sz=\"1400\"/><a:t>Second level</a:t></a:r></a:p>"
        "</p:txBody></p:sp>")};
    const std::vector<JSONObject> objects = deck.import();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(str(objects[0], "text"), "First level");
    EXPECT_EQ(str(objects[1], "text"), "Second level");
    EXPECT_NEAR(num(objects[0], "x"), 7.2 + 20, 1e-9);
    EXPECT_NEAR(num(objects[1], "x"), 7.2 + 40, 1e-9);
    EXPECT_DOUBLE_EQ(num(objects[1], "size"), 14);
    // The second paragraph starts below the first one's line.
    EXPECT_GT(num(objects[1], "y"), num(objects[0], "y") + 20);
}

// Adds a category and a value axis behind the chart, without a title, legend or gridlines.
std::string chartPart(const std::string& chart) {
    return "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" " + std::string(kNs) +
           "><c:chart><c:plotArea>" + chart +
           "<c:catAx/><c:valAx/></c:plotArea></c:chart></c:chartSpace>";
}
// Writes one series with its points cached in the part, numbered from 0. The x values are left out
// when xs is empty, as for bar charts; spPr carries the line or fill settings.
std::string series(const std::vector<double>& values, const std::string& spPr = "",
                   const std::vector<double>& xs = {}) {
    auto points = [](const std::vector<double>& vs) {
        std::string s;
        for (size_t i = 0; i < vs.size(); ++i) s += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(vs[i]) + "</c:v></c:pt>";
        return s;
    };
    return "<c:ser>" + spPr + (xs.empty() ? "" : "<c:xVal><c:numRef><c:numCache>" + points(xs) + "</c:numCache></c:numRef></c:xVal>") +
           "<c:val><c:numRef><c:numCache>" + points(values) + "</c:numCache></c:numRef></c:val></c:ser>";
}

// Imports a deck of one slide that shows this chart in the standard frame and returns the objects
// drawn for it.
std::vector<JSONObject> chartObjects(const std::string& chart) {
    Deck deck;
    deck.slides = {slideOf(graphicFrame("<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                                        "r:id=\"rIdC\"/>"))};
    deck.slideRels = {rel("rIdC", "chart", "../charts/chart1.xml")};
    deck.parts = {ZipItem("ppt/charts/chart1.xml", chartPart(chart))};
    return deck.import();
}

TEST(PPTXDeckFidelity, HorizontalBarsRunAlongAValueAxisAtTheBottom) {
    const std::vector<JSONObject> objects =
        chartObjects("<c:barChart><c:barDir val=\"bar\"/>" + series({1, 2, 4}) + "</c:barChart>");
    const std::vector<JSONObject> bars = ofType(objects, "rect");
    // The bars come first among the rectangles, in the order of their values 1, 2, 4; any further
    // rectangles do not matter.
    ASSERT_GE(bars.size(), 3u);
    // Categories from the bottom up, each bar as long as its value.
    EXPECT_GT(num(bars[0], "y"), num(bars[1], "y"));
    EXPECT_GT(num(bars[1], "y"), num(bars[2], "y"));
    // The lengths start from zero: the bar for 2 is twice as long as the bar for 1, and all bars
    // begin at the same x.
    EXPECT_NEAR(num(bars[1], "w"), 2 * num(bars[0], "w"), 1e-9);
    EXPECT_NEAR(num(bars[0], "x"), num(bars[2], "x"), 1e-9);
    // The value axis lies along the bottom of the bars; its labels, centred
    // under their ticks, grow to the right.
    const std::vector<JSONObject> lines = ofType(objects, "line");
    ASSERT_FALSE(lines.empty());
    // The first line drawn is the value axis; equal y at both ends means that it is horizontal.
    EXPECT_NEAR(num(lines[0], "y"), num(lines[0], "y2"), 1e-9);
    // y grows downwards and the first bar is the lowest, so this puts the axis at or below the
    // bottom of all bars.
    EXPECT_GE(num(lines[0], "y"), num(bars[0], "y") + num(bars[0], "h"));
    const std::vector<JSONObject> labels = ofType(objects, "text");
    ASSERT_GE(labels.size(), 2u);
    // The first label belongs to the axis's start at zero, and the next ones follow to the right
    // at the same height.
    EXPECT_EQ(str(labels[0], "text"), "0");
    EXPECT_EQ(str(labels[0], "textAlign"), "center");
    EXPECT_LT(num(labels[0], "x"), num(labels[1], "x"));
    EXPECT_NEAR(num(labels[0], "y"), num(labels[1], "y"), 1e-9);
}

TEST(PPTXDeckFidelity, ScatterSeriesWithoutALineShowOnlyTheirMarkers) {
    const std::string unlined = "<c:spPr><a:ln><a:noFill/></a:ln></c:spPr>";
    // The connecting line of a series would arrive as a polygon and each marker as an ellipse:
    // three points, so three ellipses and no polygon.
    const std::vector<JSONObject> without =
        chartObjects("<c:scatterChart>" + series({1, 3, 2}, unlined, {1, 2, 3}) + "</c:scatterChart>");
    EXPECT_EQ(ofType(without, "polygon").size(), 0u);
    EXPECT_EQ(ofType(without, "ellipse").size(), 3u);
    // The same points without the line setting: a series is joined by a line unless it says
    // otherwise.
    const std::vector<JSONObject> with =
        chartObjects("<c:scatterChart>" + series({1, 3, 2}, "", {1, 2, 3}) + "</c:scatterChart>");
    EXPECT_EQ(ofType(with, "polygon").size(), 1u);
}

TEST(PPTXDeckFidelity, EveryKindOfPresentationPackageIsAccepted) {
    for (const char* ext : {"pptx", "pptm", "potx", "ppsx"}) EXPECT_TRUE(isPresentationExtension(ext)) << ext;
    // The comparison is case-sensitive, so the extension has to be handed over in lower case. The
    // old binary "ppt" is not a package and is refused.
    for (const char* ext : {"ppt", "pdf", "PPTX", "docx", ""}) EXPECT_FALSE(isPresentationExtension(ext)) << ext;
}

// Each chart names in the slide's report what its redrawing leaves out, as
// the chart part holds it; a chart kind that is not drawn at all is named
// too.
TEST(PPTXDeckFidelity, AChartNamesThePartsItDoesNotDraw) {
    const std::string c = "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" ";
    // Returns the report of the one slide, empty if there is none. The chart space is written here
    // without chartPart, whose added axes would change what the report has to name.
    auto reportOf = [&](const std::string& chart) {
        Deck deck;
        deck.slides = {slideOf(graphicFrame("<c:chart " + c + "r:id=\"rIdC\"/>"))};
        deck.slideRels = {rel("rIdC", "chart", "../charts/chart7.xml")};
        deck.parts = {ZipItem("ppt/charts/chart7.xml", "<c:chartSpace " + c + std::string(kNs) + "><c:chart>" +
                                                           chart + "</c:chart></c:chartSpace>")};
        std::vector<OrvPPTXImport::Dict> pages;
        deck.import(&pages);
        return pages.empty() ? ImportReport{} : ImportReport::fromJSON(pages[0].find(kImportReportKey));
    };
    // showVal 1 asks for data labels, one of the things the report must name.
    const std::string bars = "<c:barChart>" + series({1, 2}) +
                             "<c:dLbls><c:showVal val=\"1\"/></c:dLbls><c:axId val=\"1\"/></c:barChart>";
    // Each name in the report has its cause here: the chart title, the legend, the title of the
    // category axis, that axis not being deleted, the data labels, the major gridlines, and the
    // line chart beside the bar chart.
    const ImportReport full = reportOf(
        "<c:title><c:tx><c:rich><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx></c:title>"
        "<c:autoTitleDeleted val=\"0\"/><c:plotArea>" + bars +
        "<c:lineChart>" + series({2, 1}) + "</c:lineChart>"
        "<c:catAx><c:delete val=\"0\"/><c:title/></c:catAx><c:valAx><c:majorGridlines/></c:valAx></c:plotArea>"
        "<c:legend><c:legendPos val=\"r\"/></c:legend>");
    // Everything left out of one chart goes into a single entry, led by the name of the chart part
    // without its extension. The order is that of the list, not that of the XML: the legend is
    // last in the part but second in the text.
    ASSERT_EQ(full.entries().size(), 1u);
    EXPECT_EQ(full.entries()[0].kind, ImportOmissionKind::unsupportedContent);
    EXPECT_EQ(full.entries()[0].detail,
              "chart7: title, legend, axis titles, category labels, data labels, gridlines, second chart kind");
    // Nothing to name: the value axis alone, its category axis deleted.
    EXPECT_TRUE(reportOf("<c:plotArea><c:barChart>" + series({1, 2}) +
                         "<c:dLbls><c:showVal val=\"0\"/></c:dLbls></c:barChart>"
                         "<c:catAx><c:delete val=\"1\"/></c:catAx><c:valAx/></c:plotArea>")
                    .empty());
    // A kind that is not redrawn at all.
    const ImportReport radar = reportOf("<c:plotArea><c:radarChart>" + series({1, 2}) + "</c:radarChart></c:plotArea>");
    ASSERT_EQ(radar.entries().size(), 1u);
    EXPECT_EQ(radar.entries()[0].detail, "chart7: chart");
}

// A master's footer shows each slide's own number in its slide-number
// field; a date field keeps the text it was saved with.
TEST(PPTXDeckFidelity, SlideNumberFieldsShowTheSlidesNumber) {
    Deck deck;
    // The shape is no placeholder, so it is drawn on each slide. Its number field was saved with
    // the text "<#>", which must be replaced, while the date field's saved text must be kept.
    deck.master = "<p:sldMaster " + std::string(kNs) + "><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"4\" "
                  "name=\"n\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
                  "cx=\"2540000\" cy=\"635000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p><a:fld "
                  "id=\"{1}\" type=\"slidenum\"><a:rPr sz=\"1200\"/><a:t>&lt;#&gt;</a:t></a:fld><a:r><a:rPr "
                  "sz=\"1200\"/><a:t> on </a:t></a:r><a:fld id=\"{2}\" type=\"datetime1\"><a:rPr sz=\"1200\"/>"
                  "<a:t>3/4/2021</a:t></a:fld></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sldMaster>";
    // The slides are empty, so the one object on each page is the master's footer.
    deck.slides = {slideOf(""), slideOf(""), slideOf("")};
    std::vector<OrvPPTXImport::Dict> pages;
    deck.import(&pages);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        const JSONValue::Array& annots = *pages[i].find("annots")->ifArray();
        ASSERT_EQ(annots.size(), 1u);
        // Slides count from 1: page index 0 reads "1 on 3/4/2021". The two fields and the run
        // between them make one text.
        EXPECT_EQ(str(*annots[0].ifObject(), "text"), std::to_string(i + 1) + " on 3/4/2021");
        EXPECT_DOUBLE_EQ(num(*annots[0].ifObject(), "size"), 12);
    }
}

// Bold and italic, and the space before and after paragraphs, come down
// the list styles as sizes and colours do: from the layout's placeholder,
// the master's placeholder and the master's text styles, each where the
// nearer one says nothing.
TEST(PPTXDeckFidelity, RunsAndParagraphsTakeTheirStylesFromLayoutAndMaster) {
    auto placeholder = [](const std::string& type, const std::string& lstStyle, const std::string& paragraphs) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"p\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"" + type +
               "\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"5080000\" "
               "cy=\"2540000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:lstStyle>" + lstStyle +
               "</a:lstStyle>" + paragraphs + "</p:txBody></p:sp>";
    };
    Deck deck;
    // The layout adds bold and nothing else, so size and italic must still come through from the
    // master's title style.
    deck.layout = "<p:sldLayout " + std::string(kNs) + "><p:cSld><p:spTree>" +
                  placeholder("title", "<a:lvl1pPr><a:defRPr b=\"1\"/></a:lvl1pPr>", "<a:p/>") +
                  "</p:spTree></p:cSld></p:sldLayout>";
    // The master has no placeholders, just text styles. Point spacing is in hundredths, so 1000 is
    // 10 pt; percentages are of the line, so 50000 with 20 pt text is 10 pt.
    deck.master = "<p:sldMaster " + std::string(kNs) + "><p:cSld><p:spTree/></p:cSld><p:txStyles><p:titleStyle>"
                  "<a:lvl1pPr><a:defRPr sz=\"4400\" i=\"1\"/></a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr>"
                  "<a:spcBef><a:spcPts val=\"1000\"/></a:spcBef><a:spcAft><a:spcPct val=\"50000\"/></a:spcAft>"
                  "<a:defRPr sz=\"2000\"/></a:lvl1pPr></p:bodyStyle></p:txStyles></p:sldMaster>";
    // The title's run names just a language, which must not count as formatting of its own. The
    // second body paragraph sets its space before to zero and its run to not bold.
    deck.slides = {slideOf(
        placeholder("title", "", "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Title</a:t></a:r></a:p>") +
        placeholder("body", "",
                    "<a:p><a:r><a:rPr/><a:t>One</a:t></a:r></a:p><a:p><a:pPr><a:spcBef><a:spcPts val=\"0\"/>"
                    "</a:spcBef></a:pPr><a:r><a:rPr b=\"0\"/><a:t>Two</a:t></a:r></a:p>"))};
    const std::vector<JSONObject> objects = deck.import();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(str(objects[0], "text"), "Title");
    EXPECT_TRUE(flagOf(objects[0], "bold"));
    EXPECT_TRUE(flagOf(objects[0], "italic"));
    EXPECT_DOUBLE_EQ(num(objects[0], "size"), 44);
    // Text that is not bold carries no bold key at all, even when a run says b="0" itself.
    EXPECT_FALSE(objects[1].contains("bold"));
    // 10 points before the first paragraph, none before the second (its
    // own zero wins), half a 20-point line after each.
    const JSONValue* before = objects[1].find("paraSpaceBefore");
    const JSONValue* after = objects[1].find("paraSpaceAfter");
    ASSERT_TRUE(before && before->ifArray() && after && after->ifArray());
    // Reads one paragraph's spacing, or NAN if the list is too short or the entry is no object.
    auto entry = [](const JSONValue* list, size_t i) {
        const JSONObject* d = i < list->ifArray()->size() ? (*list->ifArray())[i].ifObject() : nullptr;
        return d ? num(*d, "value") : NAN;
    };
    ASSERT_EQ(before->ifArray()->size(), 2u);
    EXPECT_DOUBLE_EQ(entry(before, 0), 10);
    // Written as "not greater than 0" so that both a stored zero and an entry without a value
    // pass; NAN compares false.
    EXPECT_FALSE(entry(before, 1) > 0);
    EXPECT_DOUBLE_EQ(entry(after, 0), 10);
    EXPECT_DOUBLE_EQ(entry(after, 1), 10);
}

// A run drawn with a gradient (word art) is drawn in its first stop's
// colour, as other readers draw it, not black.
TEST(PPTXDeckFidelity, AGradientRunTakesItsFirstStopsColour) {
    Deck deck;
    // The first stop is a scheme colour, so it has to be resolved through the theme: accent2 is
    // ED7D31 by default.
    deck.slides = {slideOf(textShape("Art", "<a:off x=\"0\" y=\"0\"/>", "<a:ext cx=\"2540000\" cy=\"1270000\"/>",
                                     "<a:rPr sz=\"1800\"><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr "
                                     "val=\"accent2\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"/>"
                                     "</a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill></a:rPr>"))};
    const std::vector<JSONObject> objects = deck.import();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(str(objects[0], "color"), "#ED7D31");
}

// Each bullet stands on the first line of its own paragraph: blank
// paragraphs before the text and line breaks inside a paragraph move no
// bullet onto another paragraph's line, and a blank paragraph has none.
TEST(PPTXDeckFidelity, BulletsStandOnTheirOwnParagraphsFirstLine) {
    // Once with one alignment, once with the paragraphs aligned two ways
    // (then each paragraph is a block of its own in the markup).
    for (const char* algn : {"l", "r"}) {
        // Only the paragraph "Two" uses the second variant, which names an alignment. With "l" all
        // paragraphs agree; with "r" one differs from the rest.
        const std::string bullet = "<a:pPr marL=\"342900\" indent=\"-342900\"><a:buChar char=\"-\"/></a:pPr>";
        const std::string other = std::string("<a:pPr marL=\"342900\" indent=\"-342900\" algn=\"") + algn +
                                  "\"><a:buChar char=\"-\"/></a:pPr>";
        auto r = [](const char* t) { return std::string("<a:r><a:rPr sz=\"2000\"/><a:t>") + t + "</a:t></a:r>"; };
        Deck deck;
        // Five paragraphs: a blank one, "One" with a line break and "one more", "Two", a blank one
        // and "Three". All have a bullet set, but just the three with text may show one.
        deck.slides = {slideOf(
            "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
            "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"5080000\" cy=\"5080000\"/></a:xfrm></p:spPr><p:txBody>"
            "<a:bodyPr/><a:p>" + bullet + "</a:p><a:p>" + bullet + r("One") + "<a:br/>" + r("one more") +
            "</a:p><a:p>" + other + r("Two") + "</a:p><a:p>" + bullet + "</a:p><a:p>" + bullet + r("Three") +
            "</a:p></p:txBody></p:sp>")};
        const std::vector<JSONObject> objects = deck.import();
        // The bullets' heights are gathered in drawing order, which is the order of their
        // paragraphs.
        std::vector<double> marks;
        for (const JSONObject& o : objects)
            if (str(o, "text") == "-") marks.push_back(num(o, "y"));
        ASSERT_EQ(marks.size(), 3u) << algn;
        // Despite its name this is the height of two lines, since "One" and "one more" lie between
        // the first two bullets.
        const double line = marks[1] - marks[0];
        EXPECT_GT(line, 30) << algn;  // two lines of 20-point text
        // "Two" follows the two lines of the first paragraph; "Three" one
        // blank line after it.
        EXPECT_NEAR(marks[2] - marks[1], line, 1e-6) << algn;
        // The first bullet stands on "One", the line after the blank
        // paragraph the text begins with.
        EXPECT_GT(marks[0], num(objects[0], "y") + 15) << algn;
        EXPECT_LT(marks[0], num(objects[0], "y") + line) << algn;
    }
}

// Blank paragraphs before a body's first letters are empty lines of the
// text, in plain text as in markup: they push the letters down in a box
// anchored at the top, and the paragraph spacing stays with its paragraph.
// Blank paragraphs after the last letters are not kept.
TEST(PPTXDeckFidelity, BlankParagraphsBeforeTheTextAreKept) {
    // Boxes are 400 × 200 pt; the tests vary the top edge and the anchor, so two bodies can be
    // compared on one slide.
    auto body = [](const std::string& y, const char* anchor, const std::string& paragraphs) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
               "<a:off x=\"0\" y=\"" + y + "\"/><a:ext cx=\"5080000\" cy=\"2540000\"/></a:xfrm></p:spPr>"
               "<p:txBody><a:bodyPr anchor=\"" + anchor + "\"/>" + paragraphs + "</p:txBody></p:sp>";
    };
    // With no run in it, a blank paragraph takes its size from endParaRPr, here 20 pt like the
    // text.
    const std::string blank = "<a:p><a:endParaRPr sz=\"2000\"/></a:p>";
    const std::string hello = "<a:p><a:pPr><a:spcBef><a:spcPts val=\"1200\"/></a:spcBef></a:pPr><a:r><a:rPr "
                              "sz=\"2000\"/><a:t>Hello</a:t></a:r></a:p>";
    // The bold second run forces the body into markup, so this text takes the other path through
    // the import than hello does.
    const std::string mixed = "<a:p><a:r><a:rPr sz=\"2000\"/><a:t>Hello </a:t></a:r><a:r><a:rPr sz=\"2000\" "
                              "b=\"1\"/><a:t>there</a:t></a:r></a:p>";
    struct Case {
        const char* anchor;
        std::string lead, text;
    };
    for (const Case& c : {Case{"t", blank + blank, hello}, Case{"b", blank + blank, hello},
                          Case{"t", blank + blank, mixed}}) {
        Deck deck;
        // The first body has the blank paragraphs around its text, and the second, 3175000 / 12700
        // = 250 pt further down, has the text alone and serves as the measure.
        deck.slides = {slideOf(body("0", c.anchor, c.lead + c.text + blank) + body("3175000", c.anchor, c.text))};
        const std::vector<JSONObject> objects = deck.import();
        ASSERT_EQ(objects.size(), 2u) << c.anchor;
        const bool markup = c.text == mixed;
        // Each leading blank paragraph becomes one line feed; the trailing one leaves no trace in
        // the text.
        EXPECT_EQ(str(objects[0], "text"), markup ? "\n\nHello there" : "\n\nHello") << c.anchor;
        std::vector<TextLayout::Result> laid;
        for (const JSONObject& o : objects) {
            JSONValue v(o);
            coding::Path path;
            // The imported object is decoded and laid out by the program's own text layout, so the
            // test measures the lines as they will be drawn.
            laid.push_back(TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(v, path))));
        }
        // (The markup keeps the blank paragraph after the text too.)
        ASSERT_EQ(laid[0].lineTops.size(), markup ? 4u : 3u) << c.anchor;
        ASSERT_EQ(laid[1].lineTops.size(), 1u) << c.anchor;
        // Points from each box's top to its letters' line.
        const double drop = laid[0].lineTops[2] / (4.0 / 3.0);
        const double lettersAt0 = num(objects[0], "y") + drop;
        // Taking off the 250 pt between the boxes puts both results on the same origin.
        const double lettersAt1 = num(objects[1], "y") - 250 + laid[1].lineTops[0] / (4.0 / 3.0);
        if (std::string(c.anchor) == "t") {
            EXPECT_NEAR(num(objects[0], "y"), num(objects[1], "y") - 250, 1e-6) << c.anchor;
            // Two blank 20 pt lines and, in plain text, the 12 pt before the paragraph: more than
            // 52 pt. The markup text has no spacing set, so its bound is 40.
            EXPECT_GT(drop, 2 * 20 + (markup ? 0 : 12)) << c.anchor;
        } else {
            // At the bottom the letters stand where they stand without the
            // blank lines above them.
            EXPECT_NEAR(lettersAt0, lettersAt1, 1e-6) << c.anchor;
        }
        if (!markup) {
            const JSONValue* before = objects[0].find("paraSpaceBefore");
            // There is one entry for each paragraph, blank ones included. The 12 pt must stay at
            // index 2 with "Hello"; had the blank lines been added without entries of their own,
            // it would fall on the first one.
            ASSERT_TRUE(before && before->ifArray() && before->ifArray()->size() == 3u) << c.anchor;
            EXPECT_EQ(testsupport::numberAt(*(*before->ifArray())[2].ifObject(), "value", NAN), 12) << c.anchor;
        }
    }
}

// Lines of a text body step 1.2 times their size times their paragraph's
// spacing, not the face's own ascent and descent, as LibreOffice lays out a
// presentation's text: 21.6 points for 18-point Arial at single spacing,
// 13.2 for 11-point text.
TEST(PPTXDeckFidelity, LinesStepByTheirSizeNotTheirFace) {
    // Builds three one-word paragraphs, each a single line, so the distance between line tops is
    // the distance between paragraphs.
    auto body = [](const std::string& size, const std::string& pPr) {
        std::string paras;
        for (const char* word : {"First", "Second", "Third"})
            paras += "<a:p>" + pPr + "<a:r><a:rPr sz=\"" + size + "\"><a:latin typeface=\"Arial\"/></a:rPr><a:t>" +
                     word + "</a:t></a:r></a:p>";
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
               "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"5080000\" cy=\"2540000\"/></a:xfrm></p:spPr><p:txBody>"
               "<a:bodyPr/>" + paras + "</p:txBody></p:sp>";
    };
    const std::string oneAndAHalf = "<a:pPr><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc></a:pPr>";
    struct Case {
        std::string size, pPr;
        double pitch;
    };
    // The expected steps are 18 × 1.2 = 21.6, 18 × 1.2 × 1.5 = 32.4 and 11 × 1.2 = 13.2 pt.
    for (const Case& c : {Case{"1800", "", 21.6}, Case{"1800", oneAndAHalf, 32.4}, Case{"1100", "", 13.2}}) {
        Deck deck;
        deck.slides = {slideOf(body(c.size, c.pPr))};
        const std::vector<JSONObject> objects = deck.import();
        ASSERT_EQ(objects.size(), 1u) << c.size;
        JSONValue v(objects[0]);
        coding::Path path;
        const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(v, path)));
        ASSERT_EQ(laid.lineTops.size(), 3u) << c.size;
        // The line tops are in pixels and are turned into points. Both gaps are checked, so the
        // first line cannot be treated differently from the rest.
        EXPECT_NEAR((laid.lineTops[1] - laid.lineTops[0]) / (4.0 / 3.0), c.pitch, 0.01) << c.size << c.pPr;
        EXPECT_NEAR((laid.lineTops[2] - laid.lineTops[1]) / (4.0 / 3.0), c.pitch, 0.01) << c.size << c.pPr;
    }
}

// Text too tall for its centre-anchored box overflows above and below it
// alike, as PowerPoint shows it, instead of hanging from the top inset.
TEST(PPTXDeckFidelity, CentredTextThatOverflowsIsCentredOnItsBox) {
    std::string paragraphs;
    for (int i = 0; i < 6; ++i) paragraphs += "<a:p><a:r><a:rPr sz=\"2000\"/><a:t>Line</a:t></a:r></a:p>";
    Deck deck;
    // The box runs from 100 to 150 pt, far too low for six lines of 20 pt, which need more than
    // 120.
    deck.slides = {slideOf(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
        "<a:off x=\"0\" y=\"1270000\"/><a:ext cx=\"5080000\" cy=\"635000\"/></a:xfrm></p:spPr><p:txBody>"
        "<a:bodyPr anchor=\"ctr\"/>" + paragraphs + "</p:txBody></p:sp>")};
    const std::vector<JSONObject> objects = deck.import();
    ASSERT_EQ(objects.size(), 1u);
    // Six lines of 20-point text, laid out as the program draws them, about
    // the box's middle at 125 points.
    JSONValue laid(objects[0]);
    coding::Path path;
    const double height =
        TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(laid, path))).bh / (4.0 / 3.0);
    // Makes sure that the text really overflows its 50 pt box; otherwise the next check would say
    // nothing about overflow.
    EXPECT_GT(height, 6 * 20);
    // The text's middle must lie at 125, so its top is above the box: at a height of 144, for
    // example, y would be 53.
    EXPECT_NEAR(num(objects[0], "y") + height / 2, 125, 1e-6);
}

// A one-line title of narrow letters is centred as the one line the program
// lays it out in, however many lines its character count would suggest.
TEST(PPTXDeckFidelity, CentredTextIsPlacedByItsLaidOutLines) {
    Deck deck;
    // The text has 29 characters. At half an em each they would take 29 × 20 = 580 pt, more than
    // the 485.6 pt between the insets, so an estimate by count would give two lines where the
    // narrow letters fit on one.
    deck.slides = {slideOf(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
        "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"6350000\" cy=\"1270000\"/></a:xfrm></p:spPr><p:txBody>"
        "<a:bodyPr anchor=\"ctr\"/><a:p><a:r><a:rPr sz=\"4000\"/><a:t>little lilies tilt; it is "
        "ill</a:t></a:r></a:p></p:txBody></p:sp>")};
    const std::vector<JSONObject> objects = deck.import();
    ASSERT_EQ(objects.size(), 1u);
    JSONValue laid(objects[0]);
    coding::Path path;
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(laid, path)));
    // The check below means something only if the text stays on one line, so this is asserted
    // first.
    ASSERT_EQ(r.lineTops.size(), 1u);
    // The box is 100 pt high, so its middle is at 50; a position worked out for two lines would
    // put the text too high.
    EXPECT_NEAR(num(objects[0], "y") + r.bh / (4.0 / 3.0) / 2, 50, 1e-6);
}

// An embedded object whose preview lives only in the slide's legacy drawing
// (as older writers keep it) shows that picture in its frame; an object
// whose preview cannot be drawn is one line of the report, naming the
// preview's kind.
TEST(PPTXDeckFidelity, EmbeddedObjectsFindTheirPreviewInTheLegacyDrawing) {
    // The object has no picture of its own; its spid is the one link to the shape in the legacy
    // drawing.
    const std::string legacy = "<p:oleObj spid=\"_x0000_s1026\" r:id=\"rIdO\" progId=\"Equation.3\"><p:embed/></p:oleObj>";
    // Here the preview is given in the Fallback branch but is a WMF file, and no shape in the
    // legacy drawing has the id _x0000_s9.
    const std::string metafile =
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"v\"><p:oleObj spid=\"_x0000_s9\" r:id=\"rIdO\"><p:embed/></p:oleObj></mc:Choice>"
        "<mc:Fallback><p:oleObj r:id=\"rIdO\"><p:embed/><p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"\"/><p:cNvPicPr/>"
        "<p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rIdW\"/></p:blipFill><p:spPr/></p:pic></p:oleObj>"
        "</mc:Fallback></mc:AlternateContent>";
    Deck deck;
    deck.slides = {slideOf(graphicFrame(legacy)), slideOf(graphicFrame(metafile))};
    // The legacy drawing is found through the slide's relationships, but the picture its shape
    // names is looked up in the drawing's own relationships.
    const std::string objectRels = rel("rIdO", "oleObject", "../embeddings/oleObject1.bin") +
                                   rel("rIdD", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                                   rel("rIdW", "image", "../media/preview.wmf");
    deck.slideRels = {objectRels, objectRels};
    // The drawing's first shape belongs to another object and leads to none.png, which the package
    // does not hold. Taking the first shape, and not the one whose id matches the spid, would
    // therefore show no picture.
    deck.parts = {
        ZipItem("ppt/embeddings/oleObject1.bin", "not a PDF"),
        ZipItem("ppt/drawings/vmlDrawing1.vml",
                "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">"
                "<v:shape id=\"_x0000_s1025\" o:spid=\"_x0000_s1025\"><v:imagedata o:relid=\"rId2\"/></v:shape>"
                "<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t75\"><v:imagedata o:relid=\"rId1\" o:title=\"\"/>"
                "</v:shape></xml>"),
        ZipItem("ppt/drawings/_rels/vmlDrawing1.vml.rels",
                rels(rel("rId1", "image", "../media/image1.png") + rel("rId2", "image", "../media/none.png"))),
        ZipItem("ppt/media/image1.png", "png"),
        ZipItem("ppt/media/preview.wmf", "\xD7\xCD\xC6\x9A"),
    };
    std::vector<OrvPPTXImport::Dict> pages;
    deck.import(&pages);
    ASSERT_EQ(pages.size(), 2u);
    const JSONValue::Array& first = *pages[0].find("annots")->ifArray();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(str(*first[0].ifObject(), "type"), "image");
    EXPECT_DOUBLE_EQ(num(*first[0].ifObject(), "x"), 100);
    EXPECT_DOUBLE_EQ(num(*first[0].ifObject(), "w"), 200);
    // Four pixels wide, as fourByTwo decodes it: the picture really came in as pixels.
    EXPECT_DOUBLE_EQ(num(*first[0].ifObject(), "imgPxW"), 4);
    EXPECT_EQ(pages[0].find(kImportReportKey), nullptr);
    const ImportReport report = ImportReport::fromJSON(pages[1].find(kImportReportKey));
    ASSERT_EQ(report.entries().size(), 1u);
    EXPECT_EQ(report.entries()[0].kind, ImportOmissionKind::unsupportedContent);
    // The object and its undrawable preview share one entry; the preview adds its kind to the text
    // and no second line.
    EXPECT_EQ(report.entries()[0].detail, "OLE object, preview image/x-wmf");
}

// A slide whose every object is left out (here embedded objects whose
// previews cannot be drawn) keeps its page, a white rectangle over the whole
// slide, beside the report line naming what is missing; a slide that holds
// nothing stays empty.
TEST(PPTXDeckFidelity, ASlideWhoseEveryObjectIsLeftOutKeepsItsPage) {
    // The preview is a WMF file and this deck sets no metafile import, so the object cannot be
    // drawn.
    const std::string object =
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"v\"><p:oleObj spid=\"_x0000_s9\" r:id=\"rIdO\"><p:embed/></p:oleObj></mc:Choice>"
        "<mc:Fallback><p:oleObj r:id=\"rIdO\"><p:embed/><p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"\"/><p:cNvPicPr/>"
        "<p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rIdW\"/></p:blipFill><p:spPr/></p:pic></p:oleObj>"
        "</mc:Fallback></mc:AlternateContent>";
    Deck deck;
    // The slides hold one such object, two of them, and nothing, which tells a slide emptied by
    // the import from one that was empty before.
    deck.slides = {slideOf(graphicFrame(object)), slideOf(graphicFrame(object) + graphicFrame(object)), slideOf("")};
    const std::string objectRels = rel("rIdO", "oleObject", "../embeddings/oleObject1.bin") +
                                   rel("rIdW", "image", "../media/preview.wmf");
    // The third slide has no entry and gets just the layout's relationship.
    deck.slideRels = {objectRels, objectRels};
    deck.parts = {ZipItem("ppt/embeddings/oleObject1.bin", "not a PDF"),
                  ZipItem("ppt/media/preview.wmf", "\xD7\xCD\xC6\x9A")};
    std::vector<OrvPPTXImport::Dict> pages;
    deck.import(&pages);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const JSONValue::Array& annots = *pages[i].find("annots")->ifArray();
        // One page rectangle is added per slide, not one per object left out: slide 2 loses two
        // objects and still has a single one.
        ASSERT_EQ(annots.size(), 1u);
        const JSONObject& page = *annots[0].ifObject();
        EXPECT_EQ(str(page, "type"), "rect");
        EXPECT_EQ(str(page, "fillColor"), "#FFFFFF");
        // The rectangle has a white fill but no visible outline, so no frame shows around the
        // slide.
        EXPECT_EQ(str(page, "color"), "transparent");
        EXPECT_DOUBLE_EQ(num(page, "x"), 0);
        EXPECT_DOUBLE_EQ(num(page, "y"), 0);
        EXPECT_DOUBLE_EQ(num(page, "w"), 720);
        EXPECT_DOUBLE_EQ(num(page, "h"), 540);
        const ImportReport report = ImportReport::fromJSON(pages[i].find(kImportReportKey));
        ASSERT_EQ(report.entries().size(), 1u);
        EXPECT_EQ(report.entries()[0].detail, "OLE object, preview image/x-wmf");
        // Equal omissions on a slide are gathered into one entry with a count: 1 on the first
        // slide, 2 on the second.
        EXPECT_EQ(report.entries()[0].count, static_cast<int64_t>(i + 1));
    }
    // Nothing was left out here, so there is neither a page rectangle nor a report.
    EXPECT_TRUE(pages[2].find("annots")->ifArray()->empty());
    EXPECT_EQ(pages[2].find(kImportReportKey), nullptr);
}

}  // namespace
