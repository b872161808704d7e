// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFPaintPath.h"
#include "VeziDova/import/pdf/PDFPathShapes.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::shared_ptr<PDFDocument2> emptyDoc() {
    return pdfContentFixture("/MediaBox [0 0 612 792]");
}

struct Page {
    std::shared_ptr<PDFDocument2> doc = emptyDoc();
    VecState state{CGRect(0, 0, 612, 792), 0};
    PDFDict none;
    std::vector<JSONObject>& run(const std::string& content) {
        ContentScanner sc(PDFBytes::copyOf(content));
        runPDFContentStream(PDFRun{sc, state, *doc, 0, none, none});
        return state.annots;
    }
};

std::string str(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    return v && v->ifString() ? *v->ifString() : "";
}
double num(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    return v && v->ifNumber() ? *v->ifNumber() : NAN;
}

TEST(PDFPaintPath, StrokeThroughTheCTM) {
    Page p;
    const auto& a = p.run("1 0 0 1 50 50 cm 0 0 m 10 0 l S");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(str(a[0], "type"), "polygon");
    const auto& pts = *a[0].find("points")->ifArray();
    EXPECT_EQ(*pts[0].ifArray()->at(0).ifNumber(), 50);
    EXPECT_EQ(*pts[0].ifArray()->at(1).ifNumber(), 792 - 50);
    EXPECT_EQ(*pts[1].ifArray()->at(0).ifNumber(), 60);
    EXPECT_EQ(*a[0].find("closed")->ifBool(), false);
}

// A line keeps a dash style whose lengths follow its width. Dashes a style
// draws as the PDF sets them pass without a word; others (tikz's even dashes
// of 4 pt on a 0.4 pt line, poppler's and MuPDF's lengths exactly) are drawn
// in the nearest style and named in the page's report, once per line.
TEST(PDFPaintPath, DashesNoStyleDrawsAreNamed) {
    const struct {
        const char* dash;
        const char* width;
        const char* style;  // "" for a solid line
        bool named;
    } cases[] = {
        {"[] 0 d", "1", "", false},
        {"[7 3] 0 d", "1", "longDash", false},
        {"[14 6] 0 d", "2", "longDash", false},
        {"[3 2.2] 0 d", "1", "shortDash", false},
        {"[6 2.2 1.4 2.2] 0 d", "1", "dashDot", false},
        {"[3.9851 3.9851] 0 d", "0.3985", "longDash", true},
        // A dot a point long, three apart, under a 0.4 pt line: by the
        // ratio to the width a short dash (1.2 long, 0.9 apart), but the
        // dot style keeps its least lengths (1.05 and 1.65) and lies nearer.
        {"[0.99628 2.98883] 0 d", "0.3985", "dot", true},
        // The styles' least lengths are design pixels, three quarters of a
        // point: the fine dot draws 0.75 pt dots 1.2 apart, the dot 1.05 pt
        // dots 1.65 apart. Under a quarter-point line [1 1.6] is that dot;
        // [1.4 2.2] is drawn a quarter short, and named.
        {"[1 1.6] 0 d", "0.25", "dot", false},
        {"[1.4 2.2] 0 d", "0.25", "dot", true},
        {"[0.75 0.55] 0 d", "0.25", "shortDash", false},
        {"[1.99255 1.99255 5.97766 1.99255] 0 d", "0.3985", "dashDot", true},
        {"[3] 0 d", "1", "shortDash", true},
        // A pattern written twice over is the pattern once.
        {"[7 3 7 3] 0 d", "1", "longDash", false},
        {"[0.85 2.55 0.85 2.55] 0 d", "0.85", "dot", true},
        // Round and square caps reach half the width past each end of a
        // dash: gaps no wider than the line all close, and it shows solid.
        {"1 J [2 0.5] 0 d", "0.9", "", false},
        {"2 J [2 0.9 1 0.4] 0 d", "0.9", "", false},
        {"1 J [3 0.5 1 2] 0 d", "0.9", "dashDot", true},
        {"0 J [2 0.5] 0 d", "0.9", "fineDot", true},
        // Caps that leave gaps open are matched as they show: a drawing's
        // grid of round-capped dots 1.4 pt long and 1.4 apart under a 0.7 pt
        // line shows dashes 2.1 long and 0.7 apart, nearest the short dash,
        // not a fine dot; square caps make [2] under a 0.5 pt line dashes of
        // 2.5 with gaps of 1.5, nearest the long dash.
        {"1 J [1.39604 1.39604] 0 d", "0.70865", "shortDash", true},
        {"2 J [2] 0 d", "0.5", "longDash", true},
    };
    for (const auto& c : cases) {
        const std::string content = std::string(c.width) + " w " + c.dash + " 10 100 m 190 100 l S 10 50 m 190 50 l S";
        const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R", {{"", content}});
        ASSERT_TRUE(doc);
        const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
        ASSERT_EQ(r.annots.size(), 2u) << c.dash;
        EXPECT_EQ(str(r.annots[0], "lineDash"), c.style) << c.dash;
        int64_t named = 0;
        for (const ImportOmission& e : r.report.entries()) {
            if (e.kind == ImportOmissionKind::unsupportedContent && e.detail == "dash pattern") named += e.count;
            else ADD_FAILURE() << c.dash << ": " << e.detail;
        }
        EXPECT_EQ(named, c.named ? 2 : 0) << c.dash;
    }
}

// A line keeps no cap style and ends cut square. Round and projecting caps
// that show (a point wide or more) at an open end are named, once a path;
// butt caps, hairlines and closed outlines lose nothing.
TEST(PDFPaintPath, CapsALineCannotKeepAreNamed) {
    const struct {
        const char* content;
        int64_t named;
    } cases[] = {
        {"3 w 1 J 10 10 m 100 10 l S", 1},
        {"3 w 2 J 10 10 m 100 10 l 100 60 l S 10 80 m 90 80 l S", 2},
        {"1 J 0.5 0 0 0.5 0 0 cm 4 w 10 10 m 100 10 l S", 1},
        {"3 w 0 J 10 10 m 100 10 l S", 0},
        {"3 w 1 J 0 J 10 10 m 100 10 l S", 0},
        {"0.4 w 1 J 10 10 m 100 10 l S", 0},
        {"1 J 0.5 0 0 0.5 0 0 cm 1.5 w 10 10 m 100 10 l S", 0},
        {"3 w 1 J 10 10 m 100 10 l 100 60 l h S", 0},
        {"3 w 1 J 10 10 90 50 re S", 0},
        {"3 w 1 J 10 10 m 100 10 l f", 0},
    };
    for (const auto& c : cases) {
        const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R", {{"", c.content}});
        ASSERT_TRUE(doc);
        const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
        EXPECT_FALSE(r.annots.empty()) << c.content;
        int64_t named = 0;
        for (const ImportOmission& e : r.report.entries()) {
            if (e.kind == ImportOmissionKind::unsupportedContent && e.detail == "line cap") named += e.count;
            else ADD_FAILURE() << c.content << ": " << e.detail;
        }
        EXPECT_EQ(named, c.named) << c.content;
    }
}

// The layout draws all paint normally: paint blended with what lies under
// it (a shape or a picture in a blend mode other than Normal, itself or in
// a group around it) is named by its mode, as it is drawn over it as it is.
// Paint the mode leaves without effect (white multiplied) draws nothing.
TEST(PDFPaintPath, PaintInABlendModeTheLayoutCannotKeepIsNamed) {
    const struct {
        const char* content;
        const char* named;  // the report's detail, or none
    } cases[] = {
        {"/Mul gs 1 0 0 rg 10 10 50 50 re f", "blend mode Multiply"},
        {"/Scr gs 1 0 0 rg 10 10 50 50 re f", "blend mode Screen"},
        {"/Mul gs 0 0 1 RG 3 w 10 10 50 50 re S", "blend mode Multiply"},
        {"/Mul gs q 50 0 0 50 10 10 cm /Im Do Q", "blend mode Multiply"},
        {"/Nor gs 1 0 0 rg 10 10 50 50 re f", nullptr},
        {"/Mul gs /Nor gs 1 0 0 rg 10 10 50 50 re f", nullptr},
        {"q 50 0 0 50 10 10 cm /Im Do Q", nullptr},
    };
    for (const auto& c : cases) {
        const auto doc = pdfContentFixture(
            "/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /ExtGState << /Mul << /BM /Multiply >> "
            "/Scr << /BM [/Screen /Normal] >> /Nor << /BM /Normal >> >> /XObject << /Im 5 0 R >> >>",
            {{"", c.content},
             {"/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string("\x20\x80\xC0", 3)}});
        ASSERT_TRUE(doc);
        const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
        EXPECT_FALSE(r.annots.empty()) << c.content;
        std::vector<std::string> named;
        for (const ImportOmission& e : r.report.entries()) named.push_back(e.detail);
        EXPECT_EQ(named, c.named ? std::vector<std::string>{c.named} : std::vector<std::string>{}) << c.content;
    }
    // White multiplied leaves the page as it is: nothing drawn, nothing named.
    const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /ExtGState << /Mul << "
                                       "/BM /Multiply >> >> >>",
                                       {{"", "/Mul gs 1 g 10 10 50 50 re f"}});
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    EXPECT_TRUE(r.annots.empty());
    EXPECT_TRUE(r.report.entries().empty());
}

TEST(PDFPaintPath, PageBackgroundsAreDropped) {
    const struct {
        const char* content;
        size_t objects;
    } cases[] = {
        {"1 g 0 0 612 792 re f", 0},
        {"0.95 g 0 0 612 792 re f", 0},
        {"0.95 0.90 0.95 rg 0 0 612 792 re f", 1},
        {"1 g 0 0 612 792 re B", 1},
        {"1 g 5 5 600 780 re f", 0},
    };
    for (const auto& c : cases) {
        Page p;
        EXPECT_EQ(p.run(c.content).size(), c.objects) << c.content;
    }
}

TEST(PDFPaintPath, BlendModesThatChangeNothing) {
    Page white;
    white.state.gstate.blendMode = "Multiply";
    EXPECT_TRUE(white.run("1 g 10 10 50 50 re f").empty());
    Page group;
    group.state.groupBlendStack = {"Multiply"};
    EXPECT_TRUE(group.run("1 g 10 10 50 50 re f").empty());
    Page screen;
    screen.state.gstate.blendMode = "Screen";
    EXPECT_TRUE(screen.run("0 G 10 10 m 50 50 l S").empty());
    Page both;
    both.state.gstate.blendMode = "Multiply";
    EXPECT_EQ(both.run("1 g 1 0 0 RG 10 10 50 50 re B").size(), 1u);
}

TEST(PDFPaintPath, OpacitySizeAndShapes) {
    Page faint;
    faint.state.gstate.fillAlpha = 0.0005;
    auto& f = faint.run("0 0 1 rg 10 10 50 50 re f");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(str(f[0], "fillColor"), "transparent");
    EXPECT_FALSE(f[0].contains("fillOpacity"));
    Page half;
    half.state.gstate.fillAlpha = 0.5;
    auto& h = half.run("0 0 1 rg 10 10 50 50 re f");
    EXPECT_EQ(str(h[0], "fillColor"), "#0000FF");
    EXPECT_EQ(num(h[0], "fillOpacity"), 0.5);
    EXPECT_EQ(num(h[0], "size"), 0);
    EXPECT_EQ(str(h[0], "type"), "rect");

    // Thin widths are the file's own: the initial width under a tenth, or a
    // tenth of a point set by the page itself.
    Page tenth;
    auto& q = tenth.run("0.1 0 0 0.1 0 0 cm 0 0 m 100 0 l S");
    EXPECT_DOUBLE_EQ(num(q[0], "size"), 0.1);
    Page hair;
    auto& hr = hair.run("0.1 w 0 0 m 100 0 l S");
    EXPECT_DOUBLE_EQ(num(hr[0], "size"), 0.1);
    Page doubled;
    auto& d = doubled.run("2 0 0 2 0 0 cm 3 w 0 0 m 100 0 l S");
    EXPECT_EQ(num(d[0], "size"), 6);
    Page open;
    auto& o = open.run("10 10 m 60 10 l 60 60 l 10 60 l S");
    EXPECT_EQ(str(o[0], "type"), "polygon");
    EXPECT_EQ(*o[0].find("closed")->ifBool(), false);
    Page turned;
    auto& t = turned.run("100 100 m 150 150 l 100 200 l 50 150 l h f");
    EXPECT_EQ(str(t[0], "type"), "polygon");
}

// The same holds where the fill is cut into the regions it covers: an open
// curve whose closing edge crosses it, and a compound path with a hole whose
// inner subpath is left open. No stroke runs along an edge the page leaves
// open; the subpaths closed by h keep their closed strokes.
TEST(PDFPaintPath, OpenSubpathsOfFillsCutIntoRegionsKeepTheirOpenStrokes) {
    const struct {
        const char* name;
        const char* content;
        size_t closedStrokes, openStrokes;
    } cases[] = {
        {"an S curve across its chord", "1 0 0 RG 0 0 1 rg 10 10 m 60 110 60 -90 110 10 c B", 0, 1},
        {"a square with an open triangle in it",
         "1 0 0 RG 0 0 1 rg 10 10 m 110 10 l 110 110 l 10 110 l h 30 30 m 90 30 l 60 90 l B*", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        size_t closedStrokes = 0, openStrokes = 0;
        for (const auto& o : p.run(c.content)) {
            if (str(o, "color") == "transparent") continue;
            const JSONValue* closed = o.find("closed");
            ++(closed && closed->ifBool() && *closed->ifBool() ? closedStrokes : openStrokes);
        }
        EXPECT_EQ(closedStrokes, c.closedStrokes);
        EXPECT_EQ(openStrokes, c.openStrokes);
    }
}

// B fills an open subpath as if closed and strokes it as it stands: the
// edge that closes the fill carries no stroke (an arc drawn with a chord
// the page does not have).
TEST(PDFPaintPath, OpenSubpathFilledAndStrokedKeepsItsOpenStroke) {
    const struct {
        const char* content;
        std::vector<std::string> objects;  // type, closed and stroke colour of each object
    } cases[] = {
        {"1 0 0 RG 0 0 1 rg 10 10 m 60 10 l 60 60 l B", {"polygon closed transparent", "polygon open #FF0000"}},
        {"1 0 0 RG 0 0 1 rg 10 10 m 20 60 50 60 60 10 c B", {"bezier closed transparent", "bezier open #FF0000"}},
        // Closed by h, or ending where it starts: one object, as before.
        {"1 0 0 RG 0 0 1 rg 10 10 m 60 10 l 60 60 l h B", {"polygon closed #FF0000"}},
        {"1 0 0 RG 0 0 1 rg 10 10 m 60 10 l 35 60 l 10 10 l B", {"polygon closed #FF0000"}},
        // Fill or stroke alone as before.
        {"0 0 1 rg 10 10 m 60 10 l 60 60 l f", {"polygon closed transparent"}},
        {"1 0 0 RG 10 10 m 60 10 l 60 60 l S", {"polygon open #FF0000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        Page p;
        const auto& a = p.run(c.content);
        std::vector<std::string> got;
        for (const auto& o : a) {
            const JSONValue* closed = o.find("closed");
            got.push_back(str(o, "type") + (closed && closed->ifBool() && *closed->ifBool() ? " closed " : " open ") +
                          str(o, "color"));
        }
        EXPECT_EQ(got, c.objects);
    }
    // An invisible fill leaves the open stroke alone.
    Page faint;
    faint.state.gstate.fillAlpha = 0;
    const auto& f = faint.run("1 0 0 RG 10 10 m 60 10 l 60 60 l B");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(*f[0].find("closed")->ifBool(), false);
    // The fill keeps its colour and no width.
    Page both;
    const auto& b = both.run("1 0 0 RG 0 0 1 rg 2 w 10 10 m 60 10 l 60 60 l B");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(str(b[0], "fillColor"), "#0000FF");
    EXPECT_EQ(num(b[0], "size"), 0);
    EXPECT_EQ(str(b[1], "fillColor"), "transparent");
    EXPECT_EQ(num(b[1], "size"), 2);
}

// A zero width, whatever the CTM, is the thinnest line: the one device
// pixel readers draw for it at 288 dpi, not half the scale nor nothing.
TEST(PDFPaintPath, ZeroWidthUnderAScaledCTMStaysThin) {
    for (const char* content : {"100 0 0 100 0 0 cm 0 w 0 0 m 1 0 l S", "0 w 0 0 m 100 0 l S",
                                "0.001 0 0 0.001 0 0 cm 0 w 0 0 m 100000 0 l S"}) {
        Page p;
        auto& a = p.run(content);
        ASSERT_EQ(a.size(), 1u) << content;
        EXPECT_EQ(num(a[0], "size"), kPDFThinnestLineWidth) << content;
        EXPECT_EQ(kPDFThinnestLineWidth, 0.25);
    }
}

TEST(PDFPaintPath, StrokesAreCutByRectangularClips) {
    Page p;
    auto& a = p.run("0 0 100 100 re W n 50 50 m 150 50 l S");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(str(a[0], "fillColor"), "transparent");
    const auto& pts = *a[0].find("points")->ifArray();
    EXPECT_EQ(*pts.back().ifArray()->at(0).ifNumber(), 100);
    // A curve is cut as a line is: nothing of it is drawn past the clip.
    Page curve;
    auto& c = curve.run("0 0 100 100 re W n 50 50 m 80 80 120 80 150 50 c S");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(str(c[0], "type"), "polygon");
    EXPECT_FALSE(*c[0].find("closed")->ifBool());
    for (const JSONValue& pt : *c[0].find("points")->ifArray()) EXPECT_LE(*pt.ifArray()->at(0).ifNumber(), 100);
    // Inside the clip it keeps its curve.
    Page inside;
    auto& d = inside.run("0 0 200 100 re W n 50 50 m 80 80 120 80 150 50 c S");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(str(d[0], "type"), "bezier");
}

// A panel's border stroked on its clip's own edge, or a hair outside it as
// producers round, shows its inner half in poppler and MuPDF: it is kept
// whole, not cut away. One more than half its width outside, it shows
// nothing and is dropped.
TEST(PDFPaintPath, BordersOnAClipsEdgeAreKept) {
    const struct {
        const char* name;
        const char* border;
        size_t strokes;
    } cases[] = {
        {"stroked on the edge", "10 10 100 100 re S", 1},
        {"stroked a float's error outside", "9.9999999 9.9999999 100.0000002 100.0000002 re S", 1},
        {"stroked a hundredth outside", "9.99 9.99 100.02 100.02 re S", 1},
        {"filled and stroked a float's error outside", "9.9999999 9.9999999 100.0000002 100.0000002 re B", 1},
        {"stroked beyond half its width outside", "8.9 8.9 102.2 102.2 re S", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        const auto& a = p.run(std::string("10 10 100 100 re W n 0.8 g 0 0 1 RG 2 w ") + c.border);
        size_t strokes = 0;
        for (const JSONObject& o : a) {
            if (str(o, "color") != "#0000FF") continue;
            ++strokes;
            EXPECT_EQ(str(o, "type"), "rect");
            EXPECT_NEAR(num(o, "w"), 100, 0.05);
        }
        EXPECT_EQ(strokes, c.strokes);
    }
}

// A dashed line that a clip of rectangles cuts (a plot's dashed grid line
// running past its panel) is drawn dashed in every piece, as poppler and
// MuPDF draw it. A dash no style draws is named once for the line, however
// many pieces the clip leaves.
TEST(PDFPaintPath, DashedStrokesCutByRectangularClipsStayDashed) {
    const struct {
        const char* name;
        const char* content;
        size_t pieces;
        const char* style;
        int64_t named;
    } cases[] = {
        {"an open line out over the edge", "0 0 100 100 re W n 1 w [7 3] 0 d 50 50 m 150 50 l S", 1, "longDash", 0},
        {"an open line through two rectangles", "0 0 50 100 re 60 0 40 100 re W n 1 w [3 2.2] 0 d 10 50 m 150 50 l S",
         2, "shortDash", 0},
        {"tikz's even dashes through two rectangles",
         "0 0 50 100 re 60 0 40 100 re W n 0.3985 w [3.9851 3.9851] 0 d 10 50 m 150 50 l S", 2, "longDash", 1},
        {"a closed outline out over the edge",
         "0 0 100 100 re W n 2 w [12 4.4 2.8 4.4] 0 d 20 20 m 180 20 l 60 80 l h S", 0, "dashDot", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R", {{"", c.content}});
        ASSERT_TRUE(doc);
        const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
        if (c.pieces) {
            EXPECT_EQ(r.annots.size(), c.pieces);
        }
        EXPECT_FALSE(r.annots.empty());
        for (const JSONObject& o : r.annots) {
            EXPECT_EQ(str(o, "lineDash"), c.style);
            for (const JSONValue& pt : *o.find("points")->ifArray()) EXPECT_LE(*pt.ifArray()->at(0).ifNumber(), 100);
        }
        int64_t named = 0;
        for (const ImportOmission& e : r.report.entries()) {
            if (e.kind == ImportOmissionKind::unsupportedContent && e.detail == "dash pattern")
                named += e.count;
            else
                ADD_FAILURE() << e.detail;
        }
        EXPECT_EQ(named, c.named);
    }
}

// A filled and stroked disc that a rectangular clip cuts (a point of a
// scatter plot at the edge of its panel, as tikz draws them: four curves and
// B) is drawn as poppler and MuPDF draw it, nothing outside the clip: its
// fill the piece inside, its stroke the arc inside. A disc wholly inside
// stays whole, drawn from its curves; a clip of another shape cuts it the same way.
TEST(PDFPaintPath, FilledCurvesAreCutByRectangularClips) {
    const std::string disc = "1 0 0 rg 0 0 1 RG 2 w 120 50 m 120 61.05 111.05 70 100 70 c "
                             "88.95 70 80 61.05 80 50 c 80 38.95 88.95 30 100 30 c "
                             "111.05 30 120 38.95 120 50 c h B";
    struct Case {
        const char* name;
        std::string clip;
        std::vector<std::string> types;
        double maxX;  // the objects' rightmost point, NAN when not checked
    };
    const Case cases[] = {
        {"cut by a rectangle", "0 0 100 100 re W n ", {"polygon", "polygon"}, 100},
        {"cut by a rectangle drawn as lines, with a move after its close",
         "0 0 m 0 0 m 0 100 l 100 100 l 100 0 l h 100 100 m W n ", {"polygon", "polygon"}, 100},
        {"inside the rectangle", "0 0 200 100 re W n ", {"bezier"}, NAN},
        {"cut by a triangle", "0 0 m 100 200 l 100 0 l h W n ", {"polygon", "polygon"}, 100},
        {"inside the triangle", "0 0 m 100 200 l 200 0 l h W n ", {"bezier"}, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        const auto& a = p.run(c.clip + disc);
        ASSERT_EQ(a.size(), c.types.size());
        for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(str(a[k], "type"), c.types[k]);
        if (std::isnan(c.maxX)) continue;
        EXPECT_EQ(str(a[0], "fillColor"), "#FF0000");
        EXPECT_EQ(str(a[0], "color"), "transparent");
        EXPECT_EQ(str(a[1], "fillColor"), "transparent");
        EXPECT_EQ(str(a[1], "color"), "#0000FF");
        EXPECT_EQ(num(a[1], "size"), 2);
        EXPECT_FALSE(*a[1].find("closed")->ifBool());
        for (const JSONObject& o : a) {
            double maxX = -INFINITY, minX = INFINITY;
            for (const JSONValue& pt : *o.find("points")->ifArray()) {
                maxX = std::max(maxX, *pt.ifArray()->at(0).ifNumber());
                minX = std::min(minX, *pt.ifArray()->at(0).ifNumber());
            }
            EXPECT_LE(maxX, c.maxX + 1e-9);
            EXPECT_NEAR(minX, 80, 0.05);
        }
    }
}

// A stroke under a clip that is no rectangle (a logo's lines under a ring
// clip, a plot's curve under its panel) shows only what lies inside the
// clip, as poppler and MuPDF draw it: it is cut where the clip's edge
// crosses it. A line the clip shows whole, or one drawn along the clip's
// own edge, stays as it is, its curves kept.
TEST(PDFPaintPath, StrokesAreCutByClipsOfAnyShape) {
    // A ring about (100, 100), 50 out and 20 in, drawn as poppler's test
    // files draw one: two discs of four curves each, clipped even-odd.
    auto disc = [](double r) {
        const double k = 0.5523 * r, c = 100;
        char text[400];
        std::snprintf(text, sizeof text,
                      "%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c h ",
                      c + r, c, c + r, c + k, c + k, c + r, c, c + r, c - k, c + r, c - r, c + k, c - r, c, c - r,
                      c - k, c - k, c - r, c, c - r, c + k, c - r, c + r, c - k, c + r, c);
        return std::string(text);
    };
    const std::string ring = disc(50) + disc(20) + "W* n 0 0 1 RG 1 w ";
    struct Case {
        const char* name;
        std::string content;
        size_t objects;
        double nearest, farthest;  // from the ring's centre, over every point drawn
    };
    const Case cases[] = {
        {"a line across the ring and its hole", ring + "0 105 m 200 105 l S", 2, 20 - 1, 50 + 1},
        {"a line the ring shows whole", ring + "90 140 m 110 140 l S", 1, 20, 50},
        {"a curve out over the ring's edge", ring + "100 130 m 130 130 170 120 190 100 c S", 1, 20 - 1, 50 + 1},
        {"a line outside the ring", ring + "0 190 m 200 190 l S", 0, NAN, NAN},
        {"a curve out over a rectangle", "0 0 100 200 re W n 0 0 1 RG 1 w 50 100 m 80 150 120 150 150 100 c S", 1, NAN,
         NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        const auto& a = p.run(c.content);
        ASSERT_EQ(a.size(), c.objects);
        for (const JSONObject& o : a) {
            EXPECT_EQ(str(o, "color"), "#0000FF");
            ASSERT_TRUE(o.find("points"));
            for (const JSONValue& pt : *o.find("points")->ifArray()) {
                const double x = *pt.ifArray()->at(0).ifNumber(), y = 792 - *pt.ifArray()->at(1).ifNumber();
                if (std::isnan(c.nearest)) {
                    EXPECT_LE(x, 100 + 1e-9);
                    continue;
                }
                const double d = std::hypot(x - 100, y - 100);
                EXPECT_GE(d, c.nearest);
                EXPECT_LE(d, c.farthest);
            }
        }
    }
    // The ring's own outer edge stroked under it is drawn whole, from its curves.
    Page edge;
    const auto& a = edge.run(ring + disc(50) + "S");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NE(str(a[0], "type"), "polygon");
}

// A stroke too long to be cut in time under a clip too detailed is drawn
// whole, and the report names it.
TEST(PDFPaintPath, StrokesTooLargeToCutAreNamed) {
    std::string content;
    // A star of 2,400 points about (300, 400) and a zigzag of 2,000 points out over it.
    for (int k = 0; k < 2400; ++k) {
        const double angle = k * 2 * M_PI / 2400, r = k % 2 ? 100 : 150;
        content += std::to_string(300 + r * std::cos(angle)) + " " + std::to_string(400 + r * std::sin(angle)) +
                   (k ? " l " : " m ");
    }
    content += "h W n 1 w 0 400 m ";
    for (int k = 1; k < 2000; ++k) content += std::to_string(k * 0.3) + " " + (k % 2 ? "402" : "398") + " l ";
    content += "S";
    const auto doc = pdfContentFixture("/MediaBox [0 0 612 792] /Contents 4 0 R", {{"", content}});
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    ASSERT_EQ(r.annots.size(), 1u);
    EXPECT_EQ(r.annots[0].find("points")->ifArray()->size(), 2000u);
    int64_t named = 0;
    for (const ImportOmission& e : r.report.entries())
        if (e.kind == ImportOmissionKind::unsupportedContent && e.detail == "stroke clip") named += e.count;
    EXPECT_EQ(named, 1);
}

// A filled and stroked outline of straight sides that a clip of rectangles
// cuts (a bar running past its panel, painted with B) has its stroke where
// the page has it, on the sides inside the clip: none runs along an edge of
// the clip. Its fill is the pieces inside.
TEST(PDFPaintPath, FilledAndStrokedOutlinesCutByRectangularClips) {
    const struct {
        const char* name;
        const char* clip;
        size_t fills;
        std::vector<double> edges;  // the clip's edges across the outline
    } cases[] = {
        {"one rectangle", "0 0 100 100 re W n ", 1, {100}},
        {"two rectangles side by side", "0 0 50 100 re 60 0 40 100 re W n ", 2, {50, 60, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        const auto& a = p.run(std::string(c.clip) + "1 0 0 rg 0 0 1 RG 2 w [7 3] 0 d 20 20 m 180 20 l 60 80 l h B");
        ASSERT_GT(a.size(), c.fills);
        double fillMaxX = -INFINITY;
        for (size_t k = 0; k < c.fills; ++k) {
            EXPECT_EQ(str(a[k], "fillColor"), "#FF0000");
            EXPECT_EQ(str(a[k], "color"), "transparent");
            for (const JSONValue& pt : *a[k].find("points")->ifArray())
                fillMaxX = std::max(fillMaxX, *pt.ifArray()->at(0).ifNumber());
        }
        EXPECT_NEAR(fillMaxX, 100, 1e-9);
        for (size_t k = c.fills; k < a.size(); ++k) {
            EXPECT_EQ(str(a[k], "color"), "#0000FF");
            EXPECT_EQ(str(a[k], "fillColor"), "transparent");
            EXPECT_EQ(str(a[k], "lineDash"), "shortDash");
            const auto& pts = *a[k].find("points")->ifArray();
            for (size_t i = 0; i + 1 < pts.size(); ++i) {
                const double x0 = *pts[i].ifArray()->at(0).ifNumber(), x1 = *pts[i + 1].ifArray()->at(0).ifNumber();
                const double y0 = *pts[i].ifArray()->at(1).ifNumber(), y1 = *pts[i + 1].ifArray()->at(1).ifNumber();
                for (double e : c.edges)
                    EXPECT_FALSE(std::fabs(x0 - e) < 1e-6 && std::fabs(x1 - e) < 1e-6 && std::fabs(y1 - y0) > 1e-6)
                        << "a stroke along x = " << e;
                EXPECT_LE(std::max(x0, x1), 100 + 1e-9);
                EXPECT_FALSE(x0 > 50 + 1e-9 && x0 < 60 - 1e-9) << "a stroke in the clip's gap";
            }
        }
    }
}

TEST(PDFPaintPath, SoftMaskedFills) {
    Page p;
    p.state.gstate.softMask = std::make_shared<LumMask>(LumMask{{255}, 1, 1});
    auto& a = p.run("1 0 0 rg 0 0 50 50 re f");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(str(a[0], "type"), "image");
    EXPECT_EQ(*a[0].find("imgPxW")->ifInteger(), 25);
    EXPECT_EQ(str(a[0], "dataUrl").rfind("data:image/x-qv-rgba;w=25;h=25;base64,", 0), 0u);
    Page thin;
    thin.state.gstate.softMask = std::make_shared<LumMask>(LumMask{{255}, 1, 1});
    auto& t = thin.run("1 0 0 rg 0 0 100 1 re f");  // cannot be rasterised: stays a vector
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(str(t[0], "type"), "line");
}

// A fill whose ring crosses itself is painted as the rings bounding what it
// fills, which do not cross (the layout cuts fills into triangles, and a
// crossing ring came out filled in part); its stroke keeps the path as drawn.
// Rings that do not cross are painted as before.
TEST(PDFPaintPath, FillsOfRingsThatCrossThemselves) {
    const struct {
        const char* content;
        std::vector<std::string> types;  // of the objects, in order
        double filledArea;               // of the fill objects, in square points
    } cases[] = {
        {"0 0 m 100 100 l 100 0 l 0 100 l h f", {"polygon", "polygon"}, 5000},
        {"0 0 m 100 100 l 100 0 l 0 100 l h B", {"polygon", "polygon", "polygon"}, 5000},
        {"0 0 m 100 100 l 100 0 l 0 100 l h f*", {"polygon", "polygon"}, 5000},
        // A square gone round twice with a bow tie beside it: the square counts once.
        {"0 0 m 100 0 l 100 100 l 0 100 l 0 0 l 100 0 l 100 100 l 0 100 l h 200 0 m 300 100 l 300 0 l 200 100 l h f",
         {"polygon", "polygon", "polygon"}, 10000 + 5000},
        {"0 0 m 100 0 l 100 100 l 0 100 l h f", {"rect"}, 10000},
    };
    for (const auto& c : cases) {
        Page p;
        const auto& a = p.run(std::string("1 0 0 1 100 100 cm ") + c.content);
        ASSERT_EQ(a.size(), c.types.size()) << c.content;
        double area = 0;
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(str(a[k], "type"), c.types[k]) << c.content << " object " << k;
            if (str(a[k], "fillColor") == "transparent") continue;
            if (str(a[k], "type") == "rect") {
                area += num(a[k], "w") * num(a[k], "h");
                continue;
            }
            const auto& pts = *a[k].find("points")->ifArray();
            double twice = 0;
            for (size_t i = 0; i < pts.size(); ++i) {
                const auto& p0 = *pts[i].ifArray();
                const auto& p1 = *pts[(i + 1) % pts.size()].ifArray();
                twice += *p0[0].ifNumber() * *p1[1].ifNumber() - *p1[0].ifNumber() * *p0[1].ifNumber();
            }
            area += std::abs(twice) / 2;
        }
        EXPECT_NEAR(area, c.filledArea, 1e-6) << c.content;
    }
}

TEST(PDFPaintPath, ObjectBudget) {
    Page p;
    p.state.budget->limits.maxObjects = 2;
    p.run("0 0 1 rg 1 1 5 5 re f 10 10 5 5 re f 20 20 5 5 re f");
    EXPECT_EQ(p.state.annots.size(), 2u);
    EXPECT_EQ(p.state.budget->objects, 2u);
}

}  // namespace
