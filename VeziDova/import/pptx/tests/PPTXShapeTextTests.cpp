// ctest-labels: pptx rtl
#include <gtest/gtest.h>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"

namespace {

using pptxtest::element;
const CGAffineTransform kIdentity = CGAffineTransform::identity;

// The package has one meaningless entry and neither slides nor a theme. That is enough to call the
// converters on loose XML, and it means that colours, sizes and fonts not given in the XML come
// from the importer's own defaults.
std::shared_ptr<OrvPPTXImport> importer() {
    return OrvPPTXImport::create(pptxtest::bytes(pptxtest::zip({{"x", "y"}})));
}

std::string str(const JSONObject& d, const char* key) {
    const JSONValue* v = d.find(key);
    return v && v->ifString() ? *v->ifString() : "<none>";
}
double num(const JSONObject& d, const char* key) { return *d.find(key)->ifNumber(); }

// A box of 100 × 50 pt at the origin, at 12700 EMU to the point.
const char* kBox = "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm>";

// extra goes in front of the shape properties and carries the placeholder or style elements. Empty
// paragraphs leave out the whole text body, which is how a test asks for a shape without text;
// bodyPr is then ignored.
std::string shape(std::string_view spPr, std::string_view paragraphs, std::string_view extra = "",
                  std::string_view bodyPr = "<a:bodyPr/>") {
    std::string s = "<p:sp>" + std::string(extra) + "<p:spPr>" + std::string(spPr) + "</p:spPr>";
    if (!paragraphs.empty()) s += "<p:txBody>" + std::string(bodyPr) + std::string(paragraphs) + "</p:txBody>";
    return s + "</p:sp>";
}

std::string para(std::string_view runs, std::string_view pPr = "") {
    return "<a:p>" + std::string(pPr) + std::string(runs) + "</a:p>";
}
// The text is put into the XML as it stands, so a caller has to escape it: "a&lt;b" reaches the
// importer as a<b.
std::string run(std::string_view text, std::string_view rPr = "<a:rPr/>") {
    return "<a:r>" + std::string(rPr) + "<a:t>" + std::string(text) + "</a:t></a:r>";
}

TEST(PPTXShapes, APlaceholderWithoutBoxGivesOnlyItsText) {
    auto imp = importer();
    const auto e = element(shape("<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", para(run("hello"))));
    const auto out = imp->convertShape(e.node, kIdentity);
    ASSERT_TRUE(out);
    // The fill alone draws nothing: without a box there is no area to paint, so the text is the
    // only object.
    ASSERT_EQ(out->size(), 1u);
    EXPECT_EQ(str((*out)[0], "type"), "text");
    EXPECT_EQ(num((*out)[0], "x"), 0);
    EXPECT_EQ(num((*out)[0], "y"), 3.6);  // the top inset; no left inset without a box
    // Blank text in a shape without a box leaves nothing to draw, and the result is empty instead
    // of a list without entries.
    EXPECT_FALSE(imp->convertShape(element(shape("", para(run("  ")))).node, kIdentity));
}

TEST(PPTXShapes, TextOnlyShapesDrawNoOutlineUnlessFilledOrGradient) {
    // The first shape has a box but neither fill nor line, and its text is enough to stand for it;
    // an outline object would be invisible.
    auto imp = importer();
    const auto plain = imp->convertShape(element(shape(std::string(kBox) + "<a:noFill/>", para(run("t")))).node,
                                         kIdentity);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->size(), 1u);
    EXPECT_EQ(str((*plain)[0], "type"), "text");

    // Angles are in 60000ths of a degree, so 18000000 is 300°.
    const std::string grad = "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs "
                             "pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"18000000\"/>"
                             "</a:gradFill>";
    const auto shaded = imp->convertShape(element(shape(std::string(kBox) + grad, para(run("t")))).node, kIdentity);
    ASSERT_TRUE(shaded);
    ASSERT_EQ(shaded->size(), 2u);
    EXPECT_EQ(str((*shaded)[0], "type"), "rect");
    // fillColor holds the first stop's colour beside the full gradient, so the shape has a plain
    // fill as well.
    EXPECT_EQ(str((*shaded)[0], "fillColor"), "#FF0000");
    EXPECT_TRUE((*shaded)[0].contains("fillGradient"));
    EXPECT_EQ(str((*shaded)[1], "type"), "text");

    // A group turned by 90°: the gradient angle 300 becomes 30.
    const auto turned = imp->convertShape(element(shape(std::string(kBox) + grad, "")).node, {0, 1, -1, 0, 0, 0});
    ASSERT_TRUE(turned);
    EXPECT_NEAR(*(*turned)[0].find("fillGradient")->ifObject()->find("angle")->ifNumber(), 30, 1e-9);
}

TEST(PPTXShapes, FillOpacityStrokeOpacityAndTheThemeLine) {
    auto imp = importer();
    // The list ends with the statement, so the lambda returns a copy of its first object. It
    // expects the shape to convert.
    auto first = [&](const std::string& spPr, std::string_view extra = "") {
        return (*imp->convertShape(element(shape(spPr, "", extra)).node, kIdentity))[0];
    };
    // 99.95 % is close enough to opaque that no fillOpacity is written; a missing key means fully
    // opaque.
    const auto nearlyOpaque = first(std::string(kBox) +
                                    "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"99950\"/></a:srgbClr>"
                                    "</a:solidFill>");
    EXPECT_FALSE(nearlyOpaque.contains("fillOpacity"));
    // Fill and line have separate alphas, 50 % and 25 %, so a mix-up between the two would show.
    const auto half = first(std::string(kBox) +
                            "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>"
                            "<a:ln><a:solidFill><a:srgbClr val=\"00FF00\"><a:alpha val=\"25000\"/></a:srgbClr>"
                            "</a:solidFill><a:prstDash val=\"dot\"/></a:ln>");
    EXPECT_EQ(num(half, "fillOpacity"), 0.5);
    EXPECT_EQ(num(half, "strokeOpacity"), 0.25);
    EXPECT_EQ(str(half, "lineDash"), "dot");

    // The shape has no line of its own, so colour and width come from the style: the reference's
    // blue, and 1.5 pt for index 2 when no theme says otherwise.
    const std::string style = "<p:style><a:lnRef idx=\"2\"><a:srgbClr val=\"0000FF\"/></a:lnRef></p:style>";
    const auto themed = (*imp->convertShape(element("<p:sp><p:spPr>" + std::string(kBox) + "</p:spPr>" + style +
                                                    "</p:sp>")
                                                .node,
                                            kIdentity))[0];
    EXPECT_EQ(str(themed, "color"), "#0000FF");
    EXPECT_EQ(num(themed, "size"), 1.5);
    // A line switched off in the shape itself wins over the style's. The object is still written,
    // with a transparent line, because there is no text that could stand for the shape.
    const auto noLine = (*imp->convertShape(element("<p:sp><p:spPr>" + std::string(kBox) +
                                                    "<a:ln><a:noFill/></a:ln></p:spPr>" + style + "</p:sp>")
                                                .node,
                                            kIdentity))[0];
    EXPECT_EQ(str(noLine, "color"), "transparent");
}

TEST(PPTXConnectors, EndsFlipsAndArrowHeads) {
    auto imp = importer();
    // The connector's box is 10 × 20 pt, and without a flip it runs from the top left to the
    // bottom right corner.
    auto connector = [&](const std::string& xfrmAttrs, const std::string& ln) {
        const auto e = element("<p:cxnSp><p:spPr><a:xfrm" + xfrmAttrs +
                               "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" cy=\"254000\"/></a:xfrm>" + ln +
                               "</p:spPr></p:cxnSp>");
        return (*imp->convertConnector(e.node, kIdentity))[0];
    };
    // flipH swaps the x of the two ends and leaves y alone, so the line runs from (10, 0) to (0,
    // 20). The ends must not be sorted, or an arrow head would move to the wrong one.
    const auto flipped = connector(" flipH=\"1\"", "");
    EXPECT_EQ(str(flipped, "type"), "line");
    EXPECT_NEAR(num(flipped, "x"), 10, 1e-9);
    EXPECT_NEAR(num(flipped, "y"), 0, 1e-9);
    EXPECT_NEAR(num(flipped, "x2"), 0, 1e-9);
    EXPECT_NEAR(num(flipped, "y2"), 20, 1e-9);
    // Without a line element or a style the connector is black and 0.5 pt wide, where a shape in
    // the same position may have no line at all.
    EXPECT_EQ(str(flipped, "color"), "#000000");
    EXPECT_EQ(num(flipped, "size"), 0.5);

    // A head end of type none counts as no head, so only the tail is an arrow. The size follows
    // the length, "med", and not the width, "sm".
    const auto tail = connector("", "<a:ln><a:headEnd type=\"none\"/><a:tailEnd type=\"stealth\" w=\"sm\" "
                                    "len=\"med\"/></a:ln>");
    EXPECT_EQ(str(tail, "type"), "arrow");
    EXPECT_EQ(str(tail, "arrowHead"), "end");
    EXPECT_EQ(str(tail, "arrowStyle"), "slim");
    EXPECT_EQ(str(tail, "arrowSize"), "medium");
    // One object holds a single style and size for both ends, and here they are the tail's: its
    // length "lg" gives "large", although the head end is small.
    const auto both = connector("", "<a:ln><a:headEnd type=\"arrow\" w=\"sm\" len=\"sm\"/><a:tailEnd "
                                    "type=\"triangle\" w=\"med\" len=\"lg\"/></a:ln>");
    EXPECT_EQ(str(both, "arrowHead"), "both");
    EXPECT_EQ(str(both, "arrowStyle"), "classic");
    EXPECT_EQ(str(both, "arrowSize"), "large");
    // Without a transform there are no end points, so nothing is returned.
    EXPECT_FALSE(imp->convertConnector(element("<p:cxnSp><p:spPr/></p:cxnSp>").node, kIdentity));
}

TEST(PPTXText, MixedFormattingWritesRichText) {
    auto imp = importer();
    // Calls the text converter directly with a frame of 100 × 50 pt, so these cases do not depend
    // on how convertShape places the outline. The result is empty when there is nothing to write.
    auto text = [&](const std::string& paragraphs, std::string_view bodyPr = "<a:bodyPr/>") {
        return imp->convertTextBody(element(shape(kBox, paragraphs, "", bodyPr)).node, ShapeXfrm{0, 0, 100, 50},
                                    kIdentity);
    };
    // The object's colour is the black that most of the text has, and only the run that differs
    // gets a span. The spaces at the run borders have to survive.
    const auto red = text(para(run("plain ") + run("red", "<a:rPr><a:solidFill><a:srgbClr val=\"FF0000\"/>"
                                                          "</a:solidFill></a:rPr>") +
                               run(" text more")));
    ASSERT_TRUE(red);
    EXPECT_EQ(str(*red, "color"), "#000000");
    EXPECT_EQ(str(*red, "html"), "plain <span style=\"color:#FF0000\">red</span> text more");

    // The break between the two runs carries no bold, so the text counts as mixed: the runs are
    // marked one by one and the object gets no bold flag, which would otherwise apply on top of
    // the markup.
    const auto bold = text(para(run("a", "<a:rPr b=\"1\"/>") + "<a:br/>" + run("b", "<a:rPr b=\"1\"/>")));
    ASSERT_TRUE(bold);
    EXPECT_EQ(str(*bold, "html"), "<b>a</b><br><b>b</b>");
    EXPECT_FALSE(bold->contains("bold"));
    const auto notBold = text(para(run("a", "<a:rPr b=\"true\"/>")));
    EXPECT_FALSE(notBold->contains("bold"));
    EXPECT_FALSE(notBold->contains("html"));

    // Two alignments cannot be held by one textAlign, so the paragraphs get a block of their own
    // with the margin set to 0, and "just" is written as left. The object still takes one value,
    // here the first paragraph's.
    const auto aligned = text(para(run("c"), "<a:pPr algn=\"ctr\"/>") + para(run("l"), "<a:pPr algn=\"just\"/>"));
    EXPECT_EQ(str(*aligned, "html"),
              "<div style=\"text-align:center;margin:0\">c</div><div style=\"text-align:left;margin:0\">l</div>");
    EXPECT_EQ(str(*aligned, "textAlign"), "center");

    // The object's size is 24, so the two big runs need no markup and only the 12 pt run between
    // them is wrapped.
    const auto sized = text(para(run("big", "<a:rPr sz=\"2400\"/>") + run("small", "<a:rPr sz=\"1200\"/>") +
                                 run("big", "<a:rPr sz=\"2400\"/>")));
    // The run's own size in points, which the markup reads as the run's size.
    EXPECT_EQ(str(*sized, "html"), "big<span style=\"font-size:12.000pt\">small</span>big");
    EXPECT_EQ(num(*sized, "size"), 24);

    // A blank paragraph before the text stays its empty first line.
    const auto empty = text(para("") + para(run("second")));
    // Dropping the empty paragraph would move "second" up by one line.
    EXPECT_EQ(str(*empty, "text"), "\nsecond");
    // Spaces and a line break alone are no text, so there is no object.
    EXPECT_FALSE(text(para(run("  ") + "<a:br/>")));

    // The sign decides between superscript and subscript, but the third value, 50, is 0.05 % in
    // the same unit and too small to raise the run.
    const auto scripts = text(para(run("x", "<a:rPr baseline=\"30000\"/>") + run("y", "<a:rPr baseline=\"-25000\"/>") +
                                   run("z", "<a:rPr baseline=\"50\"/>")));
    EXPECT_EQ(str(*scripts, "html"), "<sup>x</sup><sub>y</sub>z");

    // The XML reader has already turned the entity into a<b, so the text has to be escaped once
    // more for the markup. Without that the "<" would open a tag.
    const auto escaped = text(para(run("a&lt;b") + run("c", "<a:rPr i=\"1\"/>")));
    EXPECT_EQ(str(*escaped, "html"), "a&lt;b<i>c</i>");
}

// A colour value with anything but hex digits never reaches a style attribute.
TEST(PPTXText, ColourValuesThatAreNoHexDigitsAreDropped) {
    auto imp = importer();
    // After the XML entities are read the value contains a quote, which would end the style
    // attribute if it were copied into the markup.
    const auto t = imp->convertTextBody(
        element(shape(kBox, para(run("a") + run("b", "<a:rPr><a:solidFill><a:srgbClr val=\"F00&quot; "
                                                     "onload=&quot;x\"/></a:solidFill></a:rPr>")))).node,
        ShapeXfrm{0, 0, 100, 50}, kIdentity);
    ASSERT_TRUE(t);
    // With its colour dropped the second run is black like the first, so the formatting is uniform
    // and the text stays plain.
    EXPECT_FALSE(t->contains("html"));
    EXPECT_EQ(str(*t, "color"), "#000000");
}

TEST(PPTXText, WidthAutofitAndInsets) {
    auto imp = importer();
    // Unwrapped text that is centred still needs a width to be centred in, so it keeps the frame's
    // 100 less two insets of 7.2, which is 85.6, and noWrap stops it from breaking.
    const auto centred = imp->convertTextBody(
        element(shape(kBox, para(run("x"), "<a:pPr algn=\"ctr\"/>"), "", "<a:bodyPr wrap=\"none\"/>")).node,
        ShapeXfrm{0, 0, 100, 50}, kIdentity);
    EXPECT_NEAR(num(*centred, "w"), 85.6, 1e-9);
    EXPECT_FALSE(*centred->find("autoWidth")->ifBool());
    EXPECT_TRUE(*centred->find("noWrap")->ifBool());
    // Left-aligned text without wrapping needs no width: it starts at the inset and takes what it
    // needs.
    const auto left = imp->convertTextBody(
        element(shape(kBox, para(run("x")), "", "<a:bodyPr wrap=\"none\"/>")).node, ShapeXfrm{0, 0, 100, 50},
        kIdentity);
    EXPECT_TRUE(*left->find("autoWidth")->ifBool());
    EXPECT_FALSE(left->contains("w"));
    // A frame of 10 pt less insets of 14.4 leaves a negative width, so the text falls back to its
    // own width although wrapping is on.
    const auto narrow = imp->convertTextBody(element(shape(kBox, para(run("x")))).node, ShapeXfrm{0, 0, 10, 50},
                                             kIdentity);
    EXPECT_TRUE(*narrow->find("autoWidth")->ifBool());
    EXPECT_FALSE(narrow->contains("w"));

    // The default size is 18 pt, and 62.5 % of it is 11.25.
    const auto scaled = imp->convertTextBody(
        element(shape(kBox, para(run("x")), "", "<a:bodyPr><a:normAutofit fontScale=\"62500\"/></a:bodyPr>")).node,
        ShapeXfrm{0, 0, 100, 50}, kIdentity);
    EXPECT_DOUBLE_EQ(num(*scaled, "size"), 11.25);
    // A font scale of 1 % is raised to 5 %, which gives 0.9 pt. The transform doubles the frame
    // here so that a size multiplied by the group's scale would show up.
    const auto clamped = imp->convertTextBody(
        element(shape(kBox, para(run("x")), "", "<a:bodyPr><a:normAutofit fontScale=\"1000\"/></a:bodyPr>")).node,
        ShapeXfrm{0, 0, 100, 50}, {2, 0, 0, 2, 0, 0});
    // A group scales boxes, not the text in them.
    EXPECT_DOUBLE_EQ(num(*clamped, "size"), 18 * 0.05);
}

TEST(PPTXBullets, NumbersLettersAndNumeralsCountThroughTheirRun) {
    // Gives the bullet texts of a list with one paragraph for each entry of pPrs. A new importer
    // for each call keeps counts from one list out of the next.
    auto bullets = [&](const std::vector<std::string>& pPrs) {
        auto imp = importer();
        std::string paragraphs;
        for (const std::string& p : pPrs) paragraphs += para(run("item"), p);
        const auto t = imp->convertTextBody(element(shape(kBox, paragraphs)).node, ShapeXfrm{0, 0, 300, 300},
                                            kIdentity);
        std::vector<std::string> out;
        // A text without bullets has no such key, and the list then stays empty.
        if (const JSONValue* list = t->find("_bullets"))
            for (const JSONValue& b : *list->ifArray()) out.push_back(*b.ifObject()->find("text")->ifString());
        return out;
    };
    const std::string upper = "<a:pPr><a:buAutoNum type=\"alphaUcParenR\"/></a:pPr>";
    EXPECT_EQ(bullets({upper, upper, upper}), (std::vector<std::string>{"A)", "B)", "C)"}));
    // A paragraph without numbering ends the run, so the last one starts again at A.
    EXPECT_EQ(bullets({upper, upper, "", upper}), (std::vector<std::string>{"A)", "B)", "A)"}));
    const std::string arabic = "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>";
    const std::string roman = "<a:pPr><a:buAutoNum type=\"romanLcPeriod\"/></a:pPr>";
    // A change of numbering type starts a new count as well, so the third paragraph is i and not
    // iii.
    EXPECT_EQ(bullets({arabic, arabic, roman, roman}), (std::vector<std::string>{"1.", "2.", "i.", "ii."}));
    const std::string five = "<a:pPr><a:buAutoNum type=\"arabicPeriod\" startAt=\"5\"/></a:pPr>";
    // startAt stands on each paragraph of the run but counts only once, at its start; otherwise
    // the list would read 5, 5, 5.
    EXPECT_EQ(bullets({five, five, five}), (std::vector<std::string>{"5.", "6.", "7."}));
    // A type with no format of its own is written as a number with a full stop, and a start that
    // is not a number counts as 1.
    EXPECT_EQ(bullets({"<a:pPr><a:buAutoNum type=\"circleNumDbPlain\" startAt=\"x\"/></a:pPr>"}),
              (std::vector<std::string>{"1."}));
    // An empty bullet character gives no bullet, buNone wins over a character beside it, and a
    // bullet of more than one character is kept whole. Of the three paragraphs only the last has a
    // mark.
    EXPECT_EQ(bullets({"<a:pPr><a:buChar char=\"\"/></a:pPr>", "<a:pPr><a:buNone/><a:buChar char=\"*\"/></a:pPr>",
                       "<a:pPr><a:buChar char=\"->\"/></a:pPr>"}),
              (std::vector<std::string>{"->"}));
}

TEST(PPTXText, AParagraphsOwnDirectionIsKeptByParagraph) {
    auto imp = importer();
    // The three paragraphs cover the three states: set to right-to-left, set to left-to-right, and
    // not set.
    const std::string paragraphs = para(run("א"), "<a:pPr rtl=\"1\"/>") + para(run("ב"), "<a:pPr rtl=\"0\"/>") +
                                   para(run("ג"));
    const auto t = imp->convertTextBody(element(shape(kBox, paragraphs)).node, ShapeXfrm{0, 0, 300, 300}, kIdentity);
    ASSERT_TRUE(t);
    const JSONValue* directions = t->find("paraDirection");
    ASSERT_TRUE(directions && directions->ifArray());
    std::vector<std::string> got;
    for (const JSONValue& d : *directions->ifArray()) got.push_back(*d.ifString());
    // The list has one entry for each paragraph, and an empty string keeps the place of the one
    // that sets no direction, so the entries stay in step with the paragraphs.
    EXPECT_EQ(got, (std::vector<std::string>{"rtl", "ltr", ""}));
    // Paragraphs that leave their direction to their text write no list.
    const auto plain = imp->convertTextBody(element(shape(kBox, para(run("א")))).node, ShapeXfrm{0, 0, 300, 300},
                                            kIdentity);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains("paraDirection"));
}

TEST(PPTXBullets, RightToLeftListsHaveTheirBulletsAndIndentOnTheRight) {
    auto imp = importer();
    const auto list = [&](const std::string& rtl) {
        // The margin is 342900 EMU, or 27 pt, and the negative indent of the same length hangs the
        // bullet back to the edge of the text area.
        const std::string pPr = "<a:pPr marL=\"342900\" indent=\"-342900\"" + rtl + "><a:buChar char=\"-\"/></a:pPr>";
        const auto t = imp->convertTextBody(
            element(shape(kBox, para(run("שלום"), pPr) + para(run("עולם"), pPr)))
                .node,
            ShapeXfrm{0, 0, 300, 300}, kIdentity);
        EXPECT_TRUE(t);
        return *t;
    };
    // A box 300 points wide with insets of 7.2: the indent is 27 points.
    const JSONObject ltr = list(" rtl=\"0\""), rtl = list(" rtl=\"1\"");
    // Reading left to right, the text starts after the inset and the margin, at 34.2.
    EXPECT_NEAR(num(ltr, "x"), 7.2 + 27, 1e-9);
    // Reading right to left, the margin is taken from the right side, so the text starts at the
    // left inset. Its width is the same in both cases: 300 - 14.4 - 27 = 258.6.
    EXPECT_NEAR(num(rtl, "x"), 7.2, 1e-9);
    EXPECT_DOUBLE_EQ(num(rtl, "w"), num(ltr, "w"));
    // Returns a reference into the object passed in, so it is used only with the two named lists
    // above.
    const auto bullets = [](const JSONObject& t) -> const JSONValue::Array& { return *t.find("_bullets")->ifArray(); };
    ASSERT_EQ(bullets(ltr).size(), 2u);
    ASSERT_EQ(bullets(rtl).size(), 2u);
    EXPECT_NEAR(num(*bullets(ltr)[0].ifObject(), "x"), 7.2, 1e-9);
    // The bullet ends at the right inset.
    const JSONObject& mark = *bullets(rtl)[0].ifObject();
    // The bullet is placed by its left edge, so its right edge can be checked only by measuring
    // the same dash at the same size.
    Annotation dash;
    dash.type = "text";
    dash.text = "-";
    dash.size = num(mark, "size");
    // The layout measures in pixels and the import in points, hence the factor 0.75.
    const double dashW = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(dash)).w * 0.75;
    EXPECT_NEAR(num(mark, "x") + dashW, 300 - 7.2, 1e-6);
}

TEST(PPTXBullets, LettersAndRomanNumerals) {
    // The letters count like spreadsheet columns, without a zero digit: 26 is z, 27 is aa, 702 =
    // 26 × 26 + 26 is zz and 703 is aaa. Values below 1 are written as a.
    const std::pair<int64_t, const char*> letters[] = {{0, "a"}, {1, "a"}, {26, "z"}, {27, "aa"}, {52, "az"},
                                                       {53, "ba"}, {702, "zz"}, {703, "aaa"}};
    for (const auto& [n, text] : letters) EXPECT_EQ(OrvPPTXImport::alphaNumber(n, false), text) << n;
    EXPECT_EQ(OrvPPTXImport::alphaNumber(28, true), "AB");
    // The largest 64-bit number must neither overflow nor loop without end. Names of up to 13
    // letters reach about 2.6 × 10^18 and 14 letters go beyond 9.2 × 10^18, so it takes 14.
    EXPECT_EQ(OrvPPTXImport::alphaNumber(INT64_MAX, false).size(), 14u);
    // Values below 1 are written as i. There is no sign above m, so 4000 repeats it four times.
    const std::pair<int64_t, const char*> numerals[] = {{-3, "i"}, {4, "iv"}, {1994, "mcmxciv"}, {4000, "mmmm"}};
    for (const auto& [n, text] : numerals) EXPECT_EQ(OrvPPTXImport::romanNumber(n, false), text) << n;
    EXPECT_EQ(OrvPPTXImport::romanNumber(9, true), "IX");
    // The length grows with the number, one m for each thousand, and 100000 is the last value that
    // bulletText still writes as a numeral.
    EXPECT_EQ(OrvPPTXImport::romanNumber(100000, false), std::string(100, 'm'));
}

// The fault this guards against: a numeral of a few quintillion m's.
TEST(PPTXBullets, HugeStartsAreWrittenInDigitsAndNeverWrap) {
    // The number shown is the start plus the counter less 1, so with the default counter of 1 a
    // case shows the start value itself.
    auto first = [](const std::string& type, const std::string& start, int64_t counter = 1) {
        const auto e = element("<a:pPr><a:buAutoNum type=\"" + type + "\" startAt=\"" + start + "\"/></a:pPr>");
        return OrvPPTXImport::bulletText(e.node, counter);
    };
    // One past the limit of 100000, the numeral gives way to digits but keeps the full stop of its
    // type.
    EXPECT_EQ(first("romanUcPeriod", "100001"), "100001.");
    EXPECT_EQ(first("romanLcPeriod", "4000"), "mmmm.");
    // The fifth paragraph would be four past the largest 64-bit number. The sum stops at that
    // maximum instead of wrapping to a negative one, and it is then far over the limit for
    // numerals.
    EXPECT_EQ(first("romanLcPeriod", "9223372036854775807", 5), "9223372036854775807.");
    EXPECT_EQ(first("arabicPeriod", "99999999999999999999"), "1.");  // past 64 bits: not an integer
    // The smallest 64-bit number has to get through unchanged; taking 1 off the start before
    // adding the counter would overflow.
    EXPECT_EQ(first("arabicPeriod", "-9223372036854775808"), "-9223372036854775808.");
    // Zero has no letter and becomes a, while the digits on the next line can show it as it is.
    EXPECT_EQ(first("alphaLcPeriod", "0"), "a.");
    EXPECT_EQ(first("arabicPeriod", "0"), "0.");
    // A plus sign in front of the start is accepted and not repeated in the bullet.
    EXPECT_EQ(first("arabicParenBoth", "+3"), "(3)");
}

TEST(PPTXText, SpacingFollowsTheFirstRunsSizeAndTheDominantParagraphs) {
    auto imp = importer();
    // Sets by hand what a layout would give the placeholder: centred, 44 pt, Serif. The key is
    // type and index, and a placeholder with an index but no type is looked up as "body".
    imp->phDefaults["body:1"] = {std::string("ctr"), 44.0, std::string("Serif")};
    const std::string ph = "<p:nvSpPr><p:nvPr><p:ph idx=\"1\"/></p:nvPr></p:nvSpPr>";
    // The four paragraphs set their spacing differently: none, 150 %, 150 %, and 18 pt fixed. The
    // first run's 24 pt also overrides the placeholder's 44.
    const std::string paras =
        para(run("one", "<a:rPr sz=\"2400\"/>")) +
        para(run("two"), "<a:pPr><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc><a:spcBef><a:spcPct "
                         "val=\"50000\"/></a:spcBef><a:spcAft><a:spcPts val=\"600\"/></a:spcAft></a:pPr>") +
        para(run("three"), "<a:pPr><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc></a:pPr>") +
        para(run("four"), "<a:pPr><a:lnSpc><a:spcPts val=\"1800\"/></a:lnSpc></a:pPr>");
    const auto t = imp->convertTextBody(element(shape(kBox, paras, ph)).node, ShapeXfrm{0, 0, 300, 300}, kIdentity);
    ASSERT_TRUE(t);
    EXPECT_EQ(str(*t, "textAlign"), "center");
    EXPECT_EQ(str(*t, "fontName"), "Serif");
    // 150 % is the value that occurs most often, in two of the four paragraphs, so it becomes the
    // spacing of the whole object and only exceptions need an entry of their own.
    EXPECT_EQ(str(*t, "lineSpacingMode"), "mult");
    // One and a half lines of 1.2 times the 24 pt, and the 12 pt before
    // "two", between the first two lines, whatever the face's own pitch.
    {
        // The object is decoded and laid out as the editor would do it, so the check covers what
        // the keys lead to and not only their values.
        JSONValue v(*t);
        coding::Path path;
        const TextLayout::Result laid =
            TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(v, path)));
        ASSERT_GE(laid.lineTops.size(), 2u);
        // The line tops are in pixels, and dividing by 4/3 turns them into points: 1.5 × 1.2 × 24
        // + 12 = 55.2.
        EXPECT_NEAR((laid.lineTops[1] - laid.lineTops[0]) / (4.0 / 3.0), 1.5 * 1.2 * 24 + 12, 0.01);
    }
    // The space before is 50 % of the 24 pt the first run set, not of 44 pt.
    const JSONValue::Array& before = *t->find("paraSpaceBefore")->ifArray();
    // There is one entry for each paragraph, and an empty object marks one with no space of its
    // own, so the index in the list is the paragraph's number.
    ASSERT_EQ(before.size(), 4u);
    EXPECT_TRUE(before[0].ifObject()->empty());
    EXPECT_EQ(*before[1].ifObject()->find("value")->ifNumber(), 12);
    // Fixed spacings are in hundredths of a point, so 600 is 6 pt.
    EXPECT_EQ(*(*t->find("paraSpaceAfter")->ifArray())[1].ifObject()->find("value")->ifNumber(), 6);
    const JSONValue::Array& lines = *t->find("paraLineSpacing")->ifArray();
    ASSERT_EQ(lines.size(), 4u);
    // The third paragraph has the same 150 % as the object and therefore writes nothing, while the
    // fourth keeps its fixed 1800, or 18 pt.
    EXPECT_TRUE(lines[2].ifObject()->empty());
    EXPECT_EQ(*lines[3].ifObject()->find("mode")->ifString(), "pt");
    EXPECT_EQ(*lines[3].ifObject()->find("value")->ifNumber(), 18);
}

TEST(PPTXShapes, GradientAnglesTurnWithTheGroupAndKeepTheirSign) {
    auto imp = importer();
    // The gradient's own angle is 1200000 / 60000 = 20°.
    const std::string grad = "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs "
                             "pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"1200000\"/>"
                             "</a:gradFill>";
    // The shape is turned by -24000000 / 60000 = -400°, more than one full turn backwards.
    const std::string turned = "<a:xfrm rot=\"-24000000\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" "
                               "cy=\"127000\"/></a:xfrm>";
    const auto out = imp->convertShape(element(shape(turned + grad, "")).node, kIdentity);
    ASSERT_TRUE(out);
    // 20 - 400 = -380, and taking out the full turn leaves -20. The sign stays, so the same
    // direction is not written as 340.
    EXPECT_NEAR(*(*out)[0].find("fillGradient")->ifObject()->find("angle")->ifNumber(), -20, 1e-9);
}

TEST(PPTXText, TextOverAnEarlierPictureBecomesRichText) {
    // Builds bare objects with a type and a box, because markTextOverPictures works on finished
    // annotations and needs no slide.
    auto make = [](const char* type, double x, double y, double w, double h) {
        JSONObject d;
        d.set("type", type);
        d.set("x", x);
        d.set("y", y);
        d.set("w", w);
        d.set("h", h);
        return d;
    };
    // This text lies fully inside the picture, which covers 0 to 100 both ways. It contains a "<"
    // and a line end to show how plain text is turned into markup.
    JSONObject over = make("text", 10, 10, 20, 5);
    over.set("text", "a<b\nc");
    // The text starts at x = 100, exactly where the picture ends, and a shared edge does not count
    // as overlap.
    JSONObject touching = make("text", 100, 10, 20, 5);
    touching.set("text", "t");
    JSONObject before = make("text", 10, 10, 20, 5);
    before.set("text", "b");
    // The list is in drawing order. The first text has the same box as the third entry but is
    // drawn before the picture, so it lies under it and stays plain.
    const auto out = OrvPPTXImport::markTextOverPictures({before, make("image", 0, 0, 100, 100), over, touching});
    EXPECT_FALSE(out[0].contains("html"));
    EXPECT_EQ(str(out[2], "html"), "a&lt;b<br>c");
    EXPECT_FALSE(out[3].contains("html"));
}

}  // namespace

namespace {

// A theme whose first fill style is the reference's colour and whose second
// is a gradient from a tint of it to the colour itself.
std::shared_ptr<OrvPPTXImport> importerWithFillStyles() {
    // phClr stands for whatever colour a shape's style reference names, so the same two fill
    // styles give different results for different shapes. The first stop of the gradient is a 50 %
    // tint of it.
    const std::string theme =
        "<a:theme " + std::string(pptxtest::kNs) +
        "><a:themeElements><a:clrScheme name=\"t\"><a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2></a:clrScheme>"
        "<a:fmtScheme><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
        "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/></a:schemeClr></a:gs>"
        "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill>"
        "</a:fillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
    // The theme is the package's only part; the tests using this importer pass in their shapes as
    // loose XML.
    return OrvPPTXImport::create(pptxtest::bytes(pptxtest::zip({{"ppt/theme/theme1.xml", theme}})));
}

// The index counts the theme's fill styles from 1, so 1 is the solid fill and 2 the gradient.
std::string fillRef(int idx) {
    return "<p:style><a:fillRef idx=\"" + std::to_string(idx) + "\"><a:schemeClr val=\"accent2\"/></a:fillRef></p:style>";
}

}  // namespace

TEST(PPTXShapes, AShapeWithoutAFillOfItsOwnIsFilledAsItsStyleSays) {
    auto imp = importerWithFillStyles();
    const std::string geometry = std::string(kBox) + "<a:prstGeom prst=\"rect\"/>";
    struct Case {
        std::string spPr;
        int idx;
        std::string fill;  // of the outline object; "<none>" when the shape is only its text
        bool gradient;
    };
    // The style fills a shape only if the shape says nothing itself: both its own noFill and its
    // own colour win over a reference to style 1. The tint can be followed on the green of ED7D31:
    // 7D is 0.205 in linear light, half-way to 1 is 0.603, and back in sRGB that is CC.
    const Case cases[] = {
        {geometry, 1, "#ED7D31", false},
        {geometry, 2, "#F6CCBE", true},  // the first stop: half-way to white, in linear light
        {geometry, 0, "<none>", false},  // index 0 is no fill
        {geometry + "<a:noFill/>", 1, "<none>", false},
        {geometry + "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>", 1, "#00FF00", false},
    };
    for (const Case& c : cases) {
        const auto e = element(shape(c.spPr, para(run("x")), fillRef(c.idx)));
        const auto objects = imp->convertShape(e.node, kIdentity);
        ASSERT_TRUE(objects) << c.spPr << " " << c.idx;
        const JSONObject& first = objects->front();
        // The text is then the only object, because an outline without fill or line would draw
        // nothing.
        if (c.fill == "<none>") {
            EXPECT_EQ(objects->size(), 1u) << c.idx;
            EXPECT_EQ(str(first, "type"), "text");
            continue;
        }
        EXPECT_EQ(str(first, "type"), "rect") << c.idx;
        EXPECT_EQ(str(first, "fillColor"), c.fill) << c.idx;
        EXPECT_EQ(first.contains("fillGradient"), c.gradient) << c.idx;
    }
    // The reference's colour stood in for phClr only while it was resolved.
    const auto plain = element("<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>");
    // With no reference to supply it, phClr falls back to #4472C4. Had the last shape's ED7D31
    // stayed behind in the importer, it would colour later shapes that have nothing to do with it.
    EXPECT_EQ(imp->firstColor(plain.node).first, "#4472C4");
}

TEST(PPTXShapes, RunsWithoutAColourTakeTheirLevelsOrTheirStylesColour) {
    auto imp = importer();
    const std::string geometry = std::string(kBox) + "<a:prstGeom prst=\"rect\"/>";
    // lt1 is white even without a theme, which makes it easy to tell from the default black.
    const std::string fontRef = "<p:style><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style>";
    // The list style stands in the text body ahead of the paragraphs, so the cases put it in front
    // of their text.
    const std::string red = "<a:lstStyle><a:lvl1pPr><a:defRPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                            "</a:defRPr></a:lvl1pPr></a:lstStyle>";
    struct Case {
        std::string text;  // the shape's txBody content after bodyPr
        std::string extra;
        std::string color;
    };
    // The cases give the order in which a colour is looked for: the run itself, then the list
    // style's level, then the shape's font reference, and black when none of them has one.
    const Case cases[] = {
        {para(run("x")), "", "#000000"},
        {para(run("x")), fontRef, "#FFFFFF"},
        {para(run("x", "<a:rPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:rPr>")), fontRef, "#00FF00"},
        {red + para(run("x")), fontRef, "#FF0000"},
        // A line break takes the paragraph's colour too: the text stays plain.
        {para(run("x") + "<a:br/>" + run("y")), fontRef, "#FFFFFF"},
    };
    for (const Case& c : cases) {
        // noFill keeps the outline away, and the text is read as the last object in the list.
        const auto e = element(shape(geometry + "<a:noFill/>", c.text, c.extra));
        const auto out = imp->convertShape(e.node, kIdentity);
        ASSERT_TRUE(out);
        EXPECT_EQ(str(out->back(), "color"), c.color) << c.text;
        // The colour applies to the whole text and belongs on the object; a span here would mean
        // that a run was seen as differing from the rest.
        EXPECT_FALSE(out->back().contains("html")) << c.text;
    }
}

namespace {

// Autofit's line reduction comes off the spacing, and the line it shortens
// is 1.2 times the shrunk size: 32-point text at 85 % with 20 % taken off
// is set 0.8 × 1.2 × 27.2 = 26.1 points apart, never closer than its size
// as the font's own line would make it.
TEST(PPTXText, AutofitReductionShortensTheLineOfTheShrunkSize) {
    auto imp = importer();
    // Both reductions are given at once: the size goes from 32 to 32 × 0.85 = 27.2 pt, and 20
    // points of percentage come off the line spacing.
    const std::string fit = "<a:bodyPr><a:normAutofit fontScale=\"85000\" lnSpcReduction=\"20000\"/></a:bodyPr>";
    struct Case {
        std::string pPr;
        double pitch;
    };
    // The reduction is subtracted and not multiplied: 90 % less 20 % is 70 %, or 22.85 pt, where a
    // product would give 72 %.
    const Case cases[] = {
        {"", 0.8 * 1.2 * 27.2},
        {"<a:pPr><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc></a:pPr>", 0.7 * 1.2 * 27.2},
    };
    for (const Case& c : cases) {
        // Both paragraphs have the same properties, so the spacing belongs to the object as a
        // whole and no list by paragraph is involved.
        const std::string paras = para(run("one", "<a:rPr sz=\"3200\"/>"), c.pPr) +
                                  para(run("two", "<a:rPr sz=\"3200\"/>"), c.pPr);
        const auto t =
            imp->convertTextBody(element(shape(kBox, paras, "", fit)).node, ShapeXfrm{0, 0, 300, 300}, kIdentity);
        ASSERT_TRUE(t);
        EXPECT_NEAR(num(*t, "size"), 27.2, 1e-9);
        // The spacing is written as a fixed distance in points, because a multiple would be taken
        // of the font's own line height and not of 1.2 times the size.
        EXPECT_EQ(str(*t, "lineSpacingMode"), "pt") << c.pPr;
        EXPECT_NEAR(num(*t, "lineSpacingPt"), c.pitch, 1e-9) << c.pPr;
    }
}

}  // namespace
