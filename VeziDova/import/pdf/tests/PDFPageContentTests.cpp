// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Page tree in 1-3; the page's resources and content follow as the test gives them.
std::shared_ptr<PDFDocument2> pageDoc(const std::string& pageEntries,
                                      const std::vector<std::pair<std::string, std::string>>& streams,
                                      const std::vector<std::string>& objects = {}) {
    return pdfContentFixture(pageEntries, streams, objects);
}

PDFPageContentResult convert(const std::shared_ptr<PDFDocument2>& doc, const PDFContentLimits& limits = {}) {
    const auto pages = doc->pages();
    EXPECT_EQ(pages.size(), 1u);
    return convertPDFPageContent(*doc, pages.at(0), limits);
}

double num(const JSONObject& o, const char* key) { return *o.find(key)->ifNumber(); }

TEST(PDFPageContent, RotatedPageImagePlacement) {
    auto doc = pageDoc("/MediaBox [0 0 200 100] /Rotate 90 /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>",
                       {{"", "200 0 0 100 0 0 cm /Im Do"},
                        {"/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"}});
    ASSERT_TRUE(doc);
    const auto r = convert(doc);
    ASSERT_EQ(r.annots.size(), 1u);
    EXPECT_EQ(num(r.annots[0], "x"), 0);
    EXPECT_EQ(num(r.annots[0], "y"), 0);
    EXPECT_EQ(num(r.annots[0], "w"), 100);
    EXPECT_EQ(num(r.annots[0], "h"), 200);
    auto small = pageDoc("/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>",
                         {{"", "0.2 0 0 0.2 10 10 cm /Im Do"}, {"/Subtype /Image /Width 1 /Height 1", "x"}});
    const auto s = convert(small);
    ASSERT_EQ(s.annots.size(), 1u);
    // A picture a fifth of a point wide stays that wide: its box is as the
    // page draws it (a rule painted as a picture keeps its thickness).
    EXPECT_NEAR(num(s.annots[0], "w"), 0.2, 1e-9);
}

// Each form draws a rectangle and calls the next: only 24 levels are entered.
TEST(PDFPageContent, NestedFormsStopAtTheDepthBound) {
    std::vector<std::pair<std::string, std::string>> streams{{"", "/F0 Do"}};
    for (int k = 0; k < 30; ++k) {
        const std::string next = std::to_string(5 + k + 1);
        streams.push_back({"/Subtype /Form /Resources << /XObject << /F0 " + next + " 0 R >> >>",
                           "0 0 1 rg " + std::to_string(k * 3) + " 0 2 2 re f /F0 Do"});
    }
    auto doc = pageDoc("/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /XObject << /F0 5 0 R >> >>", streams);
    ASSERT_TRUE(doc);
    EXPECT_EQ(convert(doc).annots.size(), 24u);
}

// A form that calls itself twice would run 2^24 times; the page's operator
// budget ends it.
TEST(PDFPageContent, FormFanOutEndsAtTheOperatorBudget) {
    auto doc = pageDoc("/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /XObject << /F 5 0 R >> >>",
                       {{"", "/F Do"}, {"/Subtype /Form", "/F Do /F Do"}});
    ASSERT_TRUE(doc);
    PDFContentLimits limits;
    limits.maxOperators = 100'000;
    const auto r = convert(doc, limits);
    EXPECT_EQ(r.budget.operators, 100'000u);
}

std::string asciiHex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex + ">";
}

// A form that calls itself twice runs until the operator budget ends it; its
// dictionaries and data are read once for the page however often it runs.
TEST(PDFPageContent, SelfCallingFormIsReadOncePerPage) {
    const std::string body = "0 0 1 rg 0 0 1 1 re f /F Do /F Do";
    auto doc = pageDoc("/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /XObject << /F 5 0 R >> >>",
                       {{"", "/F Do"},
                        {"/Subtype /Form /Group << /S /Transparency >> /Filter /ASCIIHexDecode "
                         "/Resources << /XObject << /F 5 0 R >> /ColorSpace << /CS0 /DeviceGray >> >>",
                         asciiHex(body)}});
    ASSERT_TRUE(doc);
    PDFContentLimits limits;
    limits.maxOperators = 60'000;
    const auto r = convert(doc, limits);
    EXPECT_EQ(r.budget.operators, 60'000u);
    EXPECT_EQ(r.caches->formResolutions, 1u);
    EXPECT_EQ(doc->decodedBytes(), body.size()) << "the form's data is decoded once";
    EXPECT_GT(r.annots.size(), 5'000u);
}

// Every run of a shared form puts its own resources in force and gives the
// caller's back: the form's CS0 is grey, the page's CMYK.
TEST(PDFPageContent, SharedFormResourcesComeBackAfterEachRun) {
    auto doc = pageDoc(
        "/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /XObject << /G 5 0 R >> "
        "/ColorSpace << /CS0 /DeviceCMYK >> >>",
        {{"", "/CS0 cs 0 1 1 0 sc /G Do 0 0 2 2 re f /G Do /CS0 cs 0 1 1 0 sc 0 0 3 3 re f /G Do"},
         {"/Subtype /Form /Resources << /ColorSpace << /CS0 /DeviceGray >> >>", "/CS0 cs 0.5 sc 0 0 1 1 re f"}});
    ASSERT_TRUE(doc);
    const auto r = convert(doc);
    std::vector<std::string> fills;
    for (const auto& o : r.annots) fills.push_back(*o.find("fillColor")->ifString());
    EXPECT_EQ(fills, (std::vector<std::string>{"#808080", "#FF0000", "#808080", "#FF0000", "#808080"}));
    EXPECT_EQ(r.caches->formResolutions, 1u);
}

TEST(PDFPageContent, ExtGStateAndFormStacks) {
    auto doc = pageDoc(
        "/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /ExtGState << /A << /ca 0.5 /BM [/Multiply /Screen] >> "
        "/N << /SMask /None >> >> /XObject << /G 5 0 R >> >>",
        {{"", "/A gs /N gs /G Do 0 0 1 rg 0 0 10 10 re f"}, {"/Subtype /Form /Group << /S /Transparency >>", "q"}});
    ASSERT_TRUE(doc);
    const auto r = convert(doc);
    ASSERT_EQ(r.annots.size(), 1u);
    EXPECT_EQ(num(r.annots[0], "fillOpacity"), 0.5);
}

// The opacity in force when a form is drawn counts once, as poppler and
// mupdf draw it: office suites put every see-through shape in a group drawn
// under "/ca 0.9", and those shapes came out at 0.81. A group starts inside
// at full opacity; a plain form paints with the opacity it was given, and
// its own "gs" replaces it.
TEST(PDFPageContent, FormOpacityCountsOnce) {
    const char* const group = "/Subtype /Form /Group << /S /Transparency >>";
    const char* const plain = "/Subtype /Form";
    const struct {
        const char* form;
        const char* content;
        const char* key;
        double want;
    } cases[] = {
        {group, "0 0 1 rg 0 0 10 10 re f", "fillOpacity", 0.9},
        {group, "/H gs 0 0 1 rg 0 0 10 10 re f", "fillOpacity", 0.45},
        {group, "2 w 0 0 1 RG 0 0 m 10 10 l S", "strokeOpacity", 0.6},
        {group, "/H gs /G2 Do", "fillOpacity", 0.45},
        {plain, "0 0 1 rg 0 0 10 10 re f", "fillOpacity", 0.9},
        {plain, "/H gs 0 0 1 rg 0 0 10 10 re f", "fillOpacity", 0.5},
        {plain, "2 w 0 0 1 RG 0 0 m 10 10 l S", "strokeOpacity", 0.6},
    };
    for (const auto& c : cases) {
        auto doc = pageDoc(
            "/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /ExtGState << /A << /ca 0.9 /CA 0.6 >> "
            "/H << /ca 0.5 >> >> /XObject << /G 5 0 R /G2 6 0 R >> >>",
            {{"", "q /A gs /G Do Q"},
             {c.form, c.content},
             {"/Subtype /Form /Group << /S /Transparency >>", "0 0 1 rg 0 0 10 10 re f"}});
        ASSERT_TRUE(doc) << c.content;
        const auto r = convert(doc);
        ASSERT_EQ(r.annots.size(), 1u) << c.form << " " << c.content;
        ASSERT_TRUE(r.annots[0].find(c.key)) << c.form << " " << c.content;
        EXPECT_NEAR(num(r.annots[0], c.key), c.want, 1e-9) << c.form << " " << c.content;
    }
}

// A form's content is cut at its BBox, mapped by its Matrix, as poppler and
// mupdf cut it: a field's text that runs past the field ends at its edge.
// Before, the square below was drawn 100 points wide. A box that holds the
// whole page cuts nothing and leaves the square as drawn.
TEST(PDFPageContent, FormsAreClippedToTheirBox) {
    const struct {
        const char* box;
        CGRect want;  // layout bounds of the one object
    } cases[] = {
        {"[0 0 50 30]", CGRect(100, 200 - 130, 50, 30)},
        {"[50 30 0 0]", CGRect(100, 200 - 130, 50, 30)},
        {"[-100 -100 300 300]", CGRect(100, 200 - 200, 100, 100)},
    };
    for (const auto& c : cases) {
        auto doc = pageDoc("/MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /XObject << /G 5 0 R >> >>",
                           {{"", "/G Do"},
                            {std::string("/Subtype /Form /Matrix [1 0 0 1 100 100] /BBox ") + c.box,
                             "0 0 1 rg 0 0 100 100 re f"}});
        ASSERT_TRUE(doc);
        const auto r = convert(doc);
        ASSERT_EQ(r.annots.size(), 1u) << c.box;
        const auto bounds = importedShapeBounds(r.annots[0]);
        ASSERT_TRUE(bounds) << c.box;
        EXPECT_NEAR(bounds->minX(), c.want.minX(), 1e-9) << c.box;
        EXPECT_NEAR(bounds->minY(), c.want.minY(), 1e-9) << c.box;
        EXPECT_NEAR(bounds->width(), c.want.width(), 1e-9) << c.box;
        EXPECT_NEAR(bounds->height(), c.want.height(), 1e-9) << c.box;
    }
}

// The disc of a scatter plot as one plotting library draws it: a form whose
// box is the disc's own square, shown at each point by a relative `cm`, under
// the plot's clip. The disc touches its box, and the mapped curve may pass it
// by the rounding alone; every disc still keeps its eight curves. Before,
// about a quarter of them came out as polygons of their ~100 flattened
// points. Discs that do cross the plot's edge are still cut there.
std::string scatterDiscForm() {
    return "1 j 0 J\n0 -0.5 m\n"
           "0.132602 -0.5 0.25979 -0.447317 0.353553 -0.353553 c\n"
           "0.447317 -0.25979 0.5 -0.132602 0.5 0 c\n"
           "0.5 0.132602 0.447317 0.25979 0.353553 0.353553 c\n"
           "0.25979 0.447317 0.132602 0.5 0 0.5 c\n"
           "-0.132602 0.5 -0.25979 0.447317 -0.353553 0.353553 c\n"
           "-0.447317 0.25979 -0.5 0.132602 -0.5 0 c\n"
           "-0.5 -0.132602 -0.447317 -0.25979 -0.353553 -0.353553 c\n"
           "-0.25979 -0.447317 -0.132602 -0.5 0 -0.5 c\nh\nf\n";
}

PDFPageContentResult scatterPage(const std::vector<CGPoint>& centres) {
    std::string content = "q 54 39.6 334.8 277.2 re W n /A gs 0.27 0.21 0.51 rg\n";
    CGPoint at(0, 0);
    char line[128];
    for (const CGPoint& c : centres) {
        std::snprintf(line, sizeof line, "1 0 0 1 %.10f %.10f cm /P0 Do\n", c.x - at.x, c.y - at.y);
        content += line;
        at = c;
    }
    content += "Q\n";
    auto doc = pageDoc(
        "/MediaBox [0 0 432 360] /Contents 4 0 R "
        "/Resources << /XObject << /P0 5 0 R >> /ExtGState << /A 6 0 R >> >>",
        {{"", content}, {"/Type /XObject /Subtype /Form /BBox [-0.5 -0.5 0.5 0.5]", scatterDiscForm()}},
        {"<< /ca 0.5 /CA 0.5 >>"});
    EXPECT_TRUE(doc);
    return doc ? convert(doc) : PDFPageContentResult{};
}

TEST(PDFPageContent, ScatterDiscsTouchingTheirBoxKeepTheirCurves) {
    std::vector<CGPoint> centres;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int k = 0; k < 400; ++k) centres.emplace_back(60 + next() * 320, 45 + next() * 265);
    const auto r = scatterPage(centres);
    ASSERT_EQ(r.annots.size(), centres.size());
    size_t curves = 0;
    for (size_t k = 0; k < r.annots.size(); ++k) {
        const JSONObject& o = r.annots[k];
        if (*o.find("type")->ifString() == "bezier" && importedPointCount(o) == 9) ++curves;
        const auto b = importedShapeBounds(o);
        ASSERT_TRUE(b);
        EXPECT_NEAR(b->minX(), centres[k].x - 0.5, 1e-6) << k;
        EXPECT_NEAR(b->maxY(), 360 - centres[k].y + 0.5, 1e-6) << k;
    }
    EXPECT_EQ(curves, centres.size());
}

TEST(PDFPageContent, ScatterDiscsAcrossThePlotEdgeAreCut) {
    const struct {
        CGPoint centre;
        double left;  // the cut piece's smallest layout x
    } cases[] = {
        {CGPoint(54, 100), 54},        // half outside on the left
        {CGPoint(54.4999, 100), 54},   // a ten-thousandth of a point outside
        {CGPoint(388.8, 100), 388.3},  // half outside on the right
    };
    for (const auto& c : cases) {
        const auto r = scatterPage({c.centre});
        ASSERT_EQ(r.annots.size(), 1u) << c.centre.x;
        EXPECT_EQ(*r.annots[0].find("type")->ifString(), "polygon") << c.centre.x;
        const auto b = importedShapeBounds(r.annots[0]);
        ASSERT_TRUE(b);
        EXPECT_NEAR(b->minX(), c.left, 1e-6) << c.centre.x;
        EXPECT_LE(b->maxX(), 388.8 + 1e-9) << c.centre.x;
    }
}

SoftMaskAnalysis analyze(const std::string& groupContent, const std::string& maskExtra = "") {
    auto doc = pageDoc("/MediaBox [0 0 200 100]", {{"/Subtype /Form", groupContent}},
                       {"<< /S /Luminosity /G 4 0 R " + maskExtra + " >>"});
    EXPECT_TRUE(doc);
    const PDFObj mask = doc->object(5);
    return analyzeSoftMaskGroup(*doc, *mask.dictionary(), CGRect(0, 0, 200, 100), 0);
}

TEST(PDFPageContent, SoftMaskGroupConstants) {
    EXPECT_EQ(analyze("1 g 0 0 20 20 re f").constant, 1.0);
    EXPECT_EQ(analyze("0 g 0 0 20 20 re f").constant, 0.0);
    EXPECT_NEAR(*analyze("0.5 0.5 0.5 rg 0 0 20 20 re f").constant, 0.5, 0.003);
    EXPECT_NEAR(*analyze("", "/BC [0.5 0.5 0.5]").constant, 0.5, 1e-12);
    const auto alpha = analyze("1 g 0 0 20 20 re f", "/S /Alpha");
    EXPECT_FALSE(alpha.constant);
    EXPECT_FALSE(alpha.gradient);
}

std::vector<std::tuple<double, std::string, double>> stopsOf(const JSONObject& o) {
    std::vector<std::tuple<double, std::string, double>> out;
    const JSONValue* g = o.find("fillGradient");
    if (!g || !g->ifObject() || !g->ifObject()->find("stops")) return out;
    for (const JSONValue& s : *g->ifObject()->find("stops")->ifArray()) {
        const JSONObject& stop = *s.ifObject();
        out.emplace_back(std::round(num(stop, "pos") * 1000) / 1000, *stop.find("color")->ifString(),
                         std::round(num(stop, "opacity") * 1000) / 1000);
    }
    return out;
}

// Writers give a gradient stops of their own opacity by masking the colour
// shading with a grey shading along the same axis, drawn without a clip in
// a group whose box bounds it, in the space the mask is set in.
TEST(PDFPageContent, ShadingMaskedByAGreyShadingOnItsAxis) {
    using Stops = std::vector<std::tuple<double, std::string, double>>;
    const struct {
        const char* name;
        const char* group;      // the mask group's dictionary entries
        const char* maskCoords; // of the grey shading
        Stops stops;
    } cases[] = {
        {"on the axis", "/BBox [0 0 1 1]", "[0 0 1 0]", {{0, "#FF0000", 0.8}, {1, "#0000FF", 0.2}}},
        {"box upside down", "/BBox [1 1 0 0]", "[0 0 1 0]", {{0, "#FF0000", 0.8}, {1, "#0000FF", 0.2}}},
        {"across the axis", "/BBox [0 0 1 1]", "[0 0 0 1]", {{0, "#FF0000", 1}, {1, "#0000FF", 1}}},
    };
    for (const auto& c : cases) {
        auto doc = pageDoc(
            "/MediaBox [0 0 200 100] /Contents 4 0 R "
            "/Resources << /ExtGState << /M << /SMask 6 0 R >> >> /Shading << /Sh 7 0 R >> >>",
            {{"", "q 10 10 100 20 re W n 100 0 0 20 10 10 cm /M gs /Sh sh Q"},
             {std::string("/Subtype /Form ") + c.group +
                  " /Group << /S /Transparency /CS /DeviceGray >> /Resources << /Shading << /G 8 0 R >> >>",
              "/G sh"}},
            {"<< /Type /Mask /S /Luminosity /G 5 0 R >>",
             "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Extend [true true] "
             "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
             std::string("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords ") + c.maskCoords +
                 " /Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.8] /C1 [0.2] /N 1 >> >>"});
        ASSERT_TRUE(doc) << c.name;
        const auto r = convert(doc);
        ASSERT_EQ(r.annots.size(), 1u) << c.name;
        EXPECT_EQ(stopsOf(r.annots[0]), c.stops) << c.name;
    }
}

TEST(PDFPageContent, ClipRaster) {
    VecState s(CGRect(0, 0, 4, 2), 0);
    s.rect(0, 0, 2, 2);
    const CGAffineTransform m{4, 0, 0, 2, 0, 0};
    const auto left = rasterizeClipMask(s.path, m, 4, 2);
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (std::vector<uint8_t>{255, 255, 0, 0, 255, 255, 0, 0}));
    s.path.clear();
    s.rect(0, 0, 3, 2);
    s.rect(4, 0, -3, 2);  // wound the other way: the overlap cancels
    const auto cancel = rasterizeClipMask(s.path, m, 4, 2);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(*cancel, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_FALSE(rasterizeClipMask(s.path, CGAffineTransform{0, 0, 0, 0, 0, 0}, 4, 2));
}

TEST(PDFPageContent, ObjectArea) {
    JSONObject box;
    box.set("w", 3.0);
    box.set("h", -4.0);
    EXPECT_EQ(importedObjectArea(box), 12);
    JSONObject poly;
    poly.set("points", JSONValue::Array{JSONValue::Array{0.0, 0.0}, JSONValue::Array{4.0, 0.0},
                                         JSONValue::Array{4.0, 4.0}, JSONValue("x")});
    EXPECT_EQ(importedObjectArea(poly), 8);
    EXPECT_EQ(importedObjectArea(JSONObject{}), 0);
}

}  // namespace
