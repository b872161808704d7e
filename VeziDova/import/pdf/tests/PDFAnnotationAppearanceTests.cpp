// ctest-labels: pdfcontent pdf-wild
// The page's own annotations drawn from their normal appearances, after the
// page's content, placed on their Rect and clipped to their form's box.
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFAnnotationAppearance.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/model/JSONIO.h"
#include "testsupport/JsonFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

double num(const JSONObject& o, const char* key) { return testsupport::numberAt(o, key); }
std::string str(const JSONObject& o, const char* key) { return testsupport::stringAt(o, key); }

// A 200 × 200 page whose content is object 4 and whose /Annots is the given
// array; the streams and objects follow from 5.
PDFPageContentResult convert(const std::string& annots, const std::string& content,
                             const std::vector<std::pair<std::string, std::string>>& streams,
                             const std::vector<std::string>& objects = {}) {
    std::vector<std::pair<std::string, std::string>> all{{"", content}};
    all.insert(all.end(), streams.begin(), streams.end());
    const auto doc = pdfContentFixture("/MediaBox [0 0 200 200] /Contents 4 0 R /Annots " + annots, all, objects);
    EXPECT_TRUE(doc);
    if (!doc) return {};
    return convertPDFPageContent(*doc, doc->pages().at(0));
}

struct Box {
    double x, y, w, h;
};
Box boxOf(const JSONObject& o) { return {num(o, "x"), num(o, "y"), num(o, "w"), num(o, "h")}; }

void expectBox(const JSONObject& o, Box want, const std::string& what) {
    const Box b = boxOf(o);
    EXPECT_NEAR(b.x, want.x, 1e-6) << what;
    EXPECT_NEAR(b.y, want.y, 1e-6) << what;
    EXPECT_NEAR(b.w, want.w, 1e-6) << what;
    EXPECT_NEAR(b.h, want.h, 1e-6) << what;
}

// The form's box, through its matrix, fills the annotation's rectangle: a
// form drawing its whole box lands exactly on Rect (layout y runs down from
// the page's top, 200).
TEST(PDFAnnotationAppearance, FormBoxIsFittedOntoRect) {
    const struct {
        const char* matrix;
        const char* bbox;
        const char* fill;
    } cases[] = {
        {"[1 0 0 1 0 0]", "[0 0 10 20]", "0 0 10 20 re f"},      // scaled 2 ×, 2 ×
        {"[1 0 0 1 5 5]", "[5 5 15 25]", "5 5 10 20 re f"},      // the box need not start at 0
        {"[0 1 -1 0 0 0]", "[0 0 40 20]", "0 0 40 20 re f"},     // a quarter turn: 40 × 20 stands up as 20 × 40
        {"[2 0 0 2 0 0]", "[0 0 10 20]", "0 0 10 20 re f"},      // the matrix's scale is taken back out
    };
    for (const auto& c : cases) {
        const auto r = convert("[6 0 R]", "",
                               {{std::string("/Subtype /Form /BBox ") + c.bbox + " /Matrix " + c.matrix, c.fill}},
                               {"<< /Type /Annot /Subtype /Stamp /Rect [100 100 120 140] /AP << /N 5 0 R >> >>"});
        ASSERT_EQ(r.annots.size(), 1u) << c.matrix;
        expectBox(r.annots[0], {100, 60, 20, 40}, c.matrix);
    }
}

// What an appearance draws beyond its box is cut off at the box, as a
// reader shows it.
TEST(PDFAnnotationAppearance, ClippedToTheFormBox) {
    const auto r = convert("[6 0 R]", "", {{"/Subtype /Form /BBox [0 0 10 10]", "0 0 1 rg -50 -50 200 200 re f"}},
                           {"<< /Subtype /FreeText /Rect [20 30 40 50] /AP << /N 5 0 R >> >>"});
    ASSERT_EQ(r.annots.size(), 1u);
    expectBox(r.annots[0], {20, 150, 20, 20}, "clipped");
}

// After the page's content, in /Annots order, each from the state a content
// stream starts from: the page's colour and CTM left unbalanced do not leak.
TEST(PDFAnnotationAppearance, DrawnAfterTheContentInOrderFromAFreshState) {
    const auto r = convert("[7 0 R 8 0 R]", "1 0 0 rg 3 0 0 3 0 0 cm 0 0 10 10 re f",
                           {{"/Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f"},
                            {"/Subtype /Form /BBox [0 0 10 10]", "0 1 0 rg 0 0 10 10 re f"}},
                           {"<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> >>",
                            "<< /Subtype /Circle /Rect [50 50 60 60] /AP << /N 6 0 R >> >>"});
    ASSERT_EQ(r.annots.size(), 3u);
    EXPECT_EQ(str(r.annots[0], "fillColor"), "#FF0000");
    expectBox(r.annots[0], {0, 170, 30, 30}, "page");
    EXPECT_EQ(str(r.annots[1], "fillColor"), "#000000");
    expectBox(r.annots[1], {0, 190, 10, 10}, "first annotation");
    EXPECT_EQ(str(r.annots[2], "fillColor"), "#00FF00");
    expectBox(r.annots[2], {50, 140, 10, 10}, "second annotation");
}

// Hidden and NoView annotations and popup windows are not shown; one meant
// for print only still is, as readers display it.
TEST(PDFAnnotationAppearance, FlagsAndPopupsDecideWhatShows) {
    const struct {
        const char* entries;
        bool shown;
    } cases[] = {
        {"/Subtype /Stamp", true},           {"/Subtype /Stamp /F 4", true},   {"/Subtype /Stamp /F 2", false},
        {"/Subtype /Stamp /F 32", false},    {"/Subtype /Stamp /F 36", false}, {"/Subtype /Popup", false},
        {"/Subtype /Widget /F 1", true},
    };
    for (const auto& c : cases) {
        const auto r = convert("[6 0 R]", "", {{"/Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f"}},
                               {std::string("<< ") + c.entries + " /Rect [0 0 10 10] /AP << /N 5 0 R >> >>"});
        EXPECT_EQ(r.annots.size(), c.shown ? 1u : 0u) << c.entries;
        EXPECT_TRUE(r.report.empty()) << c.entries;
    }
}

// Check boxes and radio buttons show the appearance of their /AS state; a
// state with no appearance of its own shows nothing and is no loss.
TEST(PDFAnnotationAppearance, StateSelectsTheAppearance) {
    const struct {
        const char* as;
        size_t objects;
        const char* colour;
    } cases[] = {{"/AS /Yes", 1, "#0000FF"}, {"/AS /Off", 0, ""}, {"/AS /Maybe", 0, ""}, {"", 0, ""}};
    for (const auto& c : cases) {
        const auto r = convert("[6 0 R]", "", {{"/Subtype /Form /BBox [0 0 10 10]", "0 0 1 rg 0 0 10 10 re f"}},
                               {std::string("<< /Subtype /Widget /FT /Btn /Rect [0 0 10 10] ") + c.as +
                                " /AP << /N << /Yes 5 0 R /Other 5 0 R >> /D << /Yes 5 0 R >> >> >>"});
        ASSERT_EQ(r.annots.size(), c.objects) << c.as;
        if (c.objects) {
            EXPECT_EQ(str(r.annots[0], "fillColor"), c.colour);
        }
        EXPECT_TRUE(r.report.empty()) << c.as;
    }
    // A state dictionary of one entry and no /AS shows that entry.
    const auto one = convert("[6 0 R]", "", {{"/Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f"}},
                             {"<< /Subtype /Widget /Rect [0 0 10 10] /AP << /N << /On 5 0 R >> >> >>"});
    EXPECT_EQ(one.annots.size(), 1u);
}

// An annotation a reader shows but that has no appearance to draw is named
// by its subtype.
TEST(PDFAnnotationAppearance, MissingAppearancesAreReported) {
    const auto r = convert("[5 0 R 6 0 R 7 0 R 8 0 R]", "", {},
                           {"<< /Subtype /Square /Rect [0 0 10 10] >>",
                            "<< /Subtype /Square /Rect [0 0 10 10] /AP << /D 9 0 R >> >>",
                            "<< /Subtype /Widget /F 2 /Rect [0 0 10 10] >>", "<< /Subtype /Ink /Rect [0 0 1 1] >>",
                            "<< >>"});
    EXPECT_TRUE(r.annots.empty());
    ASSERT_EQ(r.report.entries().size(), 2u);
    EXPECT_EQ(r.report.entries()[0].kind, ImportOmissionKind::annotationWithoutAppearance);
    EXPECT_EQ(r.report.entries()[0].detail, "Square");
    EXPECT_EQ(r.report.entries()[0].count, 2);
    EXPECT_EQ(r.report.entries()[1].detail, "Ink");
}

// A link without an appearance shows its border, inside its rectangle, in
// its colour, as readers draw TeX's framed references; without a colour or
// a width there is nothing to see.
TEST(PDFAnnotationAppearance, LinksShowTheirBorders) {
    const struct {
        const char* entries;
        const char* colour;  // "" for no border
        double width;
    } cases[] = {
        {"/C [1 0 0]", "#FF0000", 1},
        {"/C [0 1 1] /Border [0 0 2]", "#00FFFF", 2},
        {"/C [0.5] /BS << /W 3 /S /D /D [2 1] >>", "#808080", 3},
        {"/C [0 0 0 1] /BS << /W 0.5 >>", "#000000", 0.5},
        {"/Border [0 0 1]", "", 0},
        {"/C [1 0 0] /Border [0 0 0]", "", 0},
        {"/C [1 0 0] /BS << /W 0 >>", "", 0},
        {"/C []", "", 0},
    };
    for (const auto& c : cases) {
        const auto r = convert("[5 0 R]", "", {}, {std::string("<< /Subtype /Link /Rect [10 10 50 30] ") + c.entries + " >>"});
        // Dashes of 2 and 1 on a 3 pt border: no line style draws them so.
        if (std::string_view(c.entries).find("/D [") != std::string_view::npos) {
            ASSERT_EQ(r.report.entries().size(), 1u) << c.entries;
            EXPECT_EQ(r.report.entries()[0].detail, "dash pattern") << c.entries;
        } else {
            EXPECT_TRUE(r.report.empty()) << c.entries;
        }
        if (!*c.colour) {
            EXPECT_TRUE(r.annots.empty()) << c.entries;
            continue;
        }
        ASSERT_EQ(r.annots.size(), 1u) << c.entries;
        EXPECT_EQ(str(r.annots[0], "color"), c.colour) << c.entries;
        EXPECT_EQ(str(r.annots[0], "fillColor"), "transparent") << c.entries;
        EXPECT_NEAR(num(r.annots[0], "size"), std::max(c.width, 0.5), 1e-9) << c.entries;
        expectBox(r.annots[0], {10 + c.width / 2, 170 + c.width / 2, 40 - c.width, 20 - c.width}, c.entries);
    }
}

// A form asking the reader to make its fields' appearances (as LibreOffice
// writes them, with empty ones) shows each text field's value in its
// default appearance, aligned by its quadding, centred on its height; a
// password as stars, a multi-line field line by line from the top; without
// a border the text starts 2 from the field's edge.
TEST(PDFAnnotationAppearance, FieldValuesWhenTheFormAsksForAppearances) {
    const struct {
        const char* entries;
        std::vector<std::string> texts;
        double x;  // of the first line
    } cases[] = {
        {"/V (Ada)", {"Ada"}, 100 + 2},
        // Helvetica without Widths measures by the standard metrics its
        // metric-compatible face gives: A and \u00C5 are 667 thousandths, a
        // and d 556.
        {"/V <FEFF00C500640061> /Q 2", {"\u00C5da"}, 300 - 2 - (667 + 556 + 556) / 1000.0 * 12},
        {"/V (Ada) /Q 1", {"Ada"}, 100 + (200 - (667 + 556 + 556) / 1000.0 * 12) / 2.0},
        {"/V (secret) /Ff 8192", {"******"}, 102},
        {"/V (one\rtwo) /Ff 4096", {"one", "two"}, 102},
        {"/V (one\rtwo)", {"one two"}, 102},
        {"/Parent 7 0 R", {"inherited"}, 102},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        testsupport::PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree({"/MediaBox [0 0 400 400] /Annots [4 0 R]"}))
            b.object(b.next(), body);
        b.object(b.next(), std::string("<< /Subtype /Widget /FT /Tx /Rect [100 100 300 130] ") + c.entries +
                               " /AP << /N 5 0 R >> >>");
        b.stream(b.next(), "/Subtype /Form /BBox [0 0 200 30]", "/Tx BMC EMC");
        b.object(b.next(), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        b.object(b.next(), "<< /FT /Tx /V (inherited) >>");
        b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /NeedAppearances true "
                    "/DR << /Font << /Helv 6 0 R >> >> /DA (0 0 1 rg /Helv 12 Tf) >> >>");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
        ASSERT_TRUE(doc) << c.entries;
        const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
        ASSERT_EQ(r.annots.size(), c.texts.size()) << c.entries;
        for (size_t k = 0; k < c.texts.size(); ++k) {
            EXPECT_EQ(str(r.annots[k], "text"), c.texts[k]) << c.entries;
            EXPECT_EQ(str(r.annots[k], "color"), "#0000FF") << c.entries;
            EXPECT_DOUBLE_EQ(num(r.annots[k], "size"), 12) << c.entries;
        }
        if (c.texts.empty()) continue;
        EXPECT_NEAR(num(r.annots[0], "baselineX"), c.x, 1e-9) << c.entries;
        // One line: its baseline 0.4 size below the middle; several: the
        // first 3 + size below the top, each next one a size lower (poppler
        // places "Ag" of 12 pt Helvetica at 3 + 12 and 3 + 24 below the top
        // of its field, whatever the border's width).
        const double baseline = c.texts.size() == 1 ? 400 - (100 + 15 - 4.8) : 400 - (130 - 3 - 12);
        EXPECT_NEAR(num(r.annots[0], "baselineY"), baseline, 1e-9) << c.entries;
        if (c.texts.size() == 2) {
            EXPECT_NEAR(num(r.annots[1], "baselineY"), baseline + 12, 1e-9) << c.entries;
        }
    }
}

// A default appearance of size 0 asks the reader to choose the size. As
// poppler chooses it (word heights of its pdftotext -bbox of such a form, a
// field 260 wide with a border of 1): one line as tall as the field within
// its border, in whole points, smaller when it would not fit across; the
// lines of a multi-line field at 20. Before, the value was drawn at 1 pt.
TEST(PDFAnnotationAppearance, AutoSizedValuesTakeTheSizeTheFieldHasRoomFor) {
    const struct {
        double height;
        const char* entries;
        double size;
    } cases[] = {
        {16, "/V (Short)", 14},
        {30, "/V (Short)", 28},
        {60, "/V (Short)", 58},
        {30, "/V (A much longer value that will not fit in the field at all)", 11},
        {60, "/V (Line one\rLine two is here) /Ff 4096", 20},
        {100, "/V (Line one\rLine two is here) /Ff 4096", 20},
    };
    for (const auto& c : cases) {
        testsupport::PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree({"/MediaBox [0 0 300 300] /Annots [4 0 R]"}))
            b.object(b.next(), body);
        b.object(b.next(), "<< /Subtype /Widget /FT /Tx /Rect [20 100 280 " + std::to_string(100 + c.height) + "] " +
                               c.entries + " /DA (/Helv 0 Tf 0 g) /BS << /W 1 >> >>");
        b.object(b.next(), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /NeedAppearances true "
                    "/DR << /Font << /Helv 5 0 R >> >> >> >>");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
        ASSERT_TRUE(doc) << c.entries;
        const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
        ASSERT_FALSE(r.annots.empty()) << c.entries;
        for (const JSONObject& o : r.annots) {
            EXPECT_EQ(str(o, "type"), "text") << c.entries;
            EXPECT_NEAR(num(o, "size"), c.size, 1e-9) << c.entries << " " << c.height;
            EXPECT_NEAR(num(o, "baselineX"), 23, 1e-9) << c.entries;
        }
    }
}

// Under NeedAppearances a field is drawn as poppler makes its appearance:
// its background (/MK /BG) over the whole Rect, then its border in /MK /BC
// as /BS or /Border style it, then its value inset by the border's width.
// A field with neither /BS nor /Border has no border at all, whatever its
// /BC (poppler draws none; its value starts 2 from the edge). Beveled and
// inset borders are two bands, one colour halfway to white and one halfway
// to black (measured on poppler's page: #FF8080 and #800000 for red). The
// Rect is [100 100 300 130]: layout y runs down from the page's top, 400.
TEST(PDFAnnotationAppearance, FieldFramesWhenTheFormAsksForAppearances) {
    const struct {
        const char* entries;
        std::vector<std::string> drawn;  // type and colour of each object before the value
        double textX;                    // of the value, or none
    } cases[] = {
        {"/MK << /BC [1 0 0] >>", {}, 102},
        {"/MK << /BC [1 0 0] >> /BS << /W 3 >>", {"rect #FF0000"}, 105},
        {"/MK << /BC [0] >> /BS << /W 2 /S /D >>", {"rect #000000 dashed"}, 104},
        {"/MK << /BC [1 0 0] >> /Border [0 0 4]", {"rect #FF0000"}, 106},
        {"/MK << /BC [1 0 0] >> /Border [0 0 2 [4 4]]", {"rect #FF0000 dashed"}, 104},
        {"/MK << /BC [1 0 0] >> /Border [0 0 0]", {}, 102},
        {"/MK << /BC [1 0 0] >> /BS << /W 0 >>", {}, 102},
        {"/BS << /W 3 >>", {}, 105},
        {"/MK << /BC [1 0 0] >> /BS << /W 3 /S /B >>", {"polygon #FF8080", "polygon #800000"}, 105},
        {"/MK << /BC [0.5] >> /BS << /W 3 /S /I >>", {"polygon #404040", "polygon #BFBFBF"}, 105},
        {"/MK << /BC [0 0 0 1] >> /BS << /W 3 /S /B >>", {"polygon #808080", "polygon #000000"}, 105},
        {"/MK << /BG [1 1 0] >>", {"line #FFFF00"}, 102},
        {"/MK << /BC [0 0 1] /BG [0.8 0.8 0.8] >> /BS << /W 1 >>", {"line #CCCCCC", "rect #0000FF"}, 103},
        {"/MK << /BC [] /BG [] >> /BS << /W 1 >>", {}, 103},
        {"/MK << /BC [1 0 0] >> /BS << /W 2 >> /V ()", {"rect #FF0000"}, -1},  // empty, its border still drawn
    };
    for (const auto& c : cases) {
        testsupport::PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree({"/MediaBox [0 0 400 400] /Annots [4 0 R]"}))
            b.object(b.next(), body);
        b.object(b.next(), std::string("<< /Subtype /Widget /FT /Tx /Rect [100 100 300 130] ") + c.entries +
                               (std::string(c.entries).find("/V") == std::string::npos ? " /V (Ada)" : "") + " >>");
        b.object(b.next(), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /NeedAppearances true "
                    "/DR << /Font << /Helv 5 0 R >> >> /DA (0 g /Helv 12 Tf) >> >>");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
        ASSERT_TRUE(doc) << c.entries;
        const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
        const size_t texts = c.textX >= 0 ? 1 : 0;
        ASSERT_EQ(r.annots.size(), c.drawn.size() + texts) << c.entries;
        for (size_t k = 0; k < c.drawn.size(); ++k) {
            const JSONObject& o = r.annots[k];
            // A filled shape's colour is its fill; a stroke's, or a bar's
            // (a filled band held as a thick line), its line colour.
            const std::string fill = str(o, "fillColor");
            std::string got = str(o, "type") + " " + (fill != "transparent" ? fill : str(o, "color"));
            if (o.find("lineDash")) got += " dashed";
            // The background covers the whole Rect.
            if (str(o, "type") == "line") {
                EXPECT_NEAR(num(o, "size"), 30, 1e-9) << c.entries;
                EXPECT_NEAR(std::fabs(num(o, "x2") - num(o, "x")), 200, 1e-6) << c.entries;
                EXPECT_NEAR((num(o, "y") + num(o, "y2")) / 2, 285, 1e-6) << c.entries;
            }
            EXPECT_EQ(got, c.drawn[k]) << c.entries;
        }
        if (texts) {
            EXPECT_EQ(str(r.annots.back(), "text"), "Ada") << c.entries;
            EXPECT_NEAR(num(r.annots.back(), "baselineX"), c.textX, 1e-9) << c.entries;
        }
        // A stroked border lies inside the Rect: the stroke's middle half its
        // width in from each edge.
        if (!c.drawn.empty() && c.drawn.back().starts_with("rect")) {
            const JSONObject& o = r.annots[c.drawn.size() - 1];
            const double w = num(o, "size");
            expectBox(o, {100 + w / 2, 270 + w / 2, 200 - w, 30 - w}, c.entries);
        }
        // Dashed borders are drawn in the nearest line style, whose dashes
        // follow the width: the style's, not the border's, and named.
        const bool dashed = std::any_of(c.drawn.begin(), c.drawn.end(),
                                        [](const std::string& d) { return d.ends_with(" dashed"); });
        bool dashNamed = false;
        for (const ImportOmission& e : r.report.entries()) {
            if (dashed && e.kind == ImportOmissionKind::unsupportedContent && e.detail == "dash pattern") dashNamed = true;
            else ADD_FAILURE() << c.entries << ": " << e.detail;
        }
        EXPECT_EQ(dashNamed, dashed) << c.entries;
    }
}

// An underlined field: a line along the bottom edge, half of its width
// inside the Rect, as poppler's page shows it (2 wide: the bottom 1 of the
// field is ink, nothing below it).
TEST(PDFAnnotationAppearance, UnderlinedFieldIsALineAlongItsBottom) {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree({"/MediaBox [0 0 400 400] /Annots [4 0 R]"}))
        b.object(b.next(), body);
    b.object(b.next(), "<< /Subtype /Widget /FT /Tx /Rect [100 100 300 130] /MK << /BC [1 0 0] >> "
                       "/BS << /W 2 /S /U >> >>");
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /NeedAppearances true >> >>");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const auto doc = PDFDocument2::create(PDFBytes::copyOf(b.bytes()));
    ASSERT_TRUE(doc);
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    ASSERT_EQ(r.annots.size(), 1u);
    const JSONObject& line = r.annots[0];
    EXPECT_EQ(str(line, "color"), "#FF0000");
    EXPECT_NEAR(num(line, "size"), 1, 1e-9);
    EXPECT_EQ(str(line, "type"), "polygon");
    EXPECT_EQ(writeJSON(*line.find("points")), "[[100,299.5],[300,299.5]]");  // the ink from 299 to 300
}

TEST(PDFAnnotationAppearance, TextStrings) {
    EXPECT_EQ(pdfTextStringToUtf8("Ada"), "Ada");
    EXPECT_EQ(pdfTextStringToUtf8(std::string_view("\xFE\xFF\x00\x41\xD8\x3D\xDE\x00", 8)), "A\U0001F600");
    EXPECT_EQ(pdfTextStringToUtf8("\xEF\xBB\xBF\xC3\xA9"), "\u00E9");
    EXPECT_EQ(pdfTextStringToUtf8("\x80\x84\xA0\xE9"), "\u2022\u2014\u20AC\u00E9");  // PDFDocEncoding
}

// The page's report reaches the page result the shell reads.
TEST(PDFAnnotationAppearance, TheReportTravelsWithThePage) {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] :
         testsupport::minimalPageTree({"/MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R]"}))
        b.object(b.next(), body);
    b.object(b.next(), "<< /Subtype /Ink /Rect [0 0 10 10] >>");
    b.object(b.next(), "<< /Subtype /FreeText /Rect [0 0 10 10] >>");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const auto doc = OrvPDFDocument::create(PDFBytes::copyOf(b.bytes()));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->omissions.entries().size(), 2u);
    EXPECT_EQ(page->omissions.entries()[0].detail, "Ink");
    EXPECT_EQ(page->omissions.entries()[1].detail, "FreeText");
    EXPECT_EQ(page->omissions.lines("form.pdf", "page")[0],
              "IMPORT-REPORT: form.pdf: annotationWithoutAppearance Ink x1");  // the shell numbers pages
}

// Hostile entries: a Rect that is not four numbers, a state dictionary that
// is not one, an appearance that calls itself, a list that is not an array.
TEST(PDFAnnotationAppearance, MalformedEntriesDrawNothingAndEnd) {
    const auto r = convert("[6 0 R 7 0 R 8 0 R 9 0 R]", "",
                           {{"/Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Me 5 0 R >> >>",
                             "0 0 1 1 re f /Me Do"}},
                           {"<< /Subtype /Stamp /Rect [0 0 10] /AP << /N 5 0 R >> >>",
                            "<< /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 3 >> >>",
                            "<< /Subtype /Stamp /Rect [0 0 1e400 10] /AP << /N 5 0 R >> >>",
                            "<< /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 5 0 R >> >>"});
    EXPECT_EQ(r.annots.size(), 24u);  // the self-calling form, to the depth bound
    const auto notArray = convert("5", "", {});
    EXPECT_TRUE(notArray.annots.empty());
}

}  // namespace
