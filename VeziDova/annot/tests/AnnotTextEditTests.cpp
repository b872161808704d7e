// Text annotations between their stored form and the in-place editor's runs.
// ctest-labels: annot text rtl

#include "VeziDova/annot/AnnotTextEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/FakeFonts.h"

namespace {

using TextLayout::FlatRun;

// Follows text annotations into the editor and back: styledRuns turns stored text or markup into
// styled runs, a test changes them as typing would, and applyRuns or editedAnnotation writes them
// back as plain fields or markup. applyRuns changes the annotation in place, while
// editedAnnotation returns a changed copy and also handles shapes. Where position or width
// matters, the result is laid out again with the fake fonts of the base fixture, so expected
// numbers do not depend on installed fonts.
class AnnotTextEditTest : public testsupport::FakeFontTest {};

// Leaves position, size, colour and width unset, so a test sees the fallbacks for whatever it does
// not fill in.
Annotation textBox(std::string text) {
    Annotation a;
    a.id = "t1";
    a.type = "text";
    a.text = std::move(text);
    return a;
}

FlatRun run(std::string text, std::string color = "#000000", double size = 12) {
    FlatRun r;
    r.text = std::move(text);
    r.color = std::move(color);
    r.sizePt = size;
    return r;
}

// Distance from the top of the box down to the first baseline. It lays the annotation out afresh,
// so a value needed for comparison must be taken before applyRuns changes the object.
double baseline(const Annotation& a) {
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    return r.topInset + r.ascent;
}

// Each line break is a run of its own, so the empty line shows up as two breaks in a row. A
// carriage return and line feed count as one break, giving 4 runs and not 6.
TEST_F(AnnotTextEditTest, PlainTextBecomesLineRunsAndBreaks) {
    Annotation a = textBox("a\n\nb");
    a.script = "sup";
    a.color = "#ff0000";
    const std::vector<FlatRun> runs = AnnotTextEdit::styledRuns(a);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_EQ(runs[1].text, "\n");
    EXPECT_EQ(runs[2].text, "\n");
    EXPECT_EQ(runs[3].text, "b");
    EXPECT_EQ(runs[0].script, "sup");
    EXPECT_EQ(runs[3].script, "sup");
    EXPECT_FALSE(runs[1].script) << "line breaks carry no script";
    EXPECT_EQ(runs[1].color, "#ff0000");
    EXPECT_EQ(AnnotTextEdit::styledRuns(textBox("a\r\n\r\nb")).size(), 4u);
    EXPECT_EQ(AnnotTextEdit::styledRuns(textBox("a\r\n\r\nb"))[0].script, std::nullopt);
}

TEST_F(AnnotTextEditTest, ParagraphDirectionsStayWithTheirParagraphsThroughAnEdit) {
    using TextLayout::ParagraphDirection;
    // The second paragraph reads right to left as its source said; a new
    // paragraph typed before it must not take that direction from it.
    struct Case {
        const char* what;
        Annotation annotation;
        bool shape;
    };
    Annotation plain = textBox("abc\nabc");
    // One entry per paragraph. The empty one means no stated direction and comes back as "auto"
    // once the text is edited.
    plain.paraDirection = std::vector<std::string>{"", "rtl"};
    plain.autoWidth = false;
    plain.w = 100;
    Annotation markup = plain;
    markup.html = "<span style=\"color:#ff0000\">abc</span><br><span style=\"color:#0000ff\">abc</span>";
    Annotation shape;
    shape.id = "s1";
    shape.type = "rect";
    shape.w = 100;
    shape.h = 80;
    shape.text = "abc\nabc";
    shape.paraDirection = plain.paraDirection;
    const std::vector<Case> cases = {{"plain", plain, false}, {"markup", markup, false}, {"shape", shape, true}};
    for (const Case& c : cases) {
        std::vector<FlatRun> runs =
            c.shape ? ShapeText::styledRuns(c.annotation) : AnnotTextEdit::styledRuns(c.annotation);
        // Puts a whole paragraph in front, so "rtl" has to move from the second entry to the
        // third. A direction looked up by its old index would land on the wrong paragraph.
        runs.insert(runs.begin(), {run("new"), run("\n")});
        const Annotation edited = AnnotTextEdit::editedAnnotation(c.annotation, runs, c.shape);
        EXPECT_EQ(edited.paraDirection, (std::vector<std::string>{"auto", "auto", "rtl"})) << c.what;
        const std::vector<FlatRun> reopened =
            c.shape ? ShapeText::styledRuns(edited) : AnnotTextEdit::styledRuns(edited);
        EXPECT_EQ(RichTextCodec::paragraphDirections(reopened),
                  (std::vector<ParagraphDirection>{ParagraphDirection::automatic, ParagraphDirection::automatic,
                                                   ParagraphDirection::rtl}))
            << c.what;
        // Shapes take their layout from ShapeText, so the text box positions below do not apply to
        // them.
        if (c.shape) continue;
        const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(edited));
        ASSERT_EQ(r.runsLocal.size(), 3u) << c.what;
        EXPECT_EQ(r.runsLocal[0].lx, 0) << c.what;
        EXPECT_EQ(r.runsLocal[1].lx, 0) << c.what;
        // The three letters measure 24 in the fake font, so the right-to-left paragraph starts at
        // 76 in the box of width 100.
        EXPECT_EQ(r.runsLocal[2].lx, 100 - 24) << c.what;
    }
    // Joining the right-to-left paragraph to the one before gives the joined
    // one the first's direction, and the list shrinks with the text.
    std::vector<FlatRun> joined = AnnotTextEdit::styledRuns(plain);
    ASSERT_EQ(joined.size(), 3u);
    // Removes the break between the paragraphs. What remains is one paragraph without a direction
    // of its own, and the field is then absent instead of holding a single "auto".
    joined.erase(joined.begin() + 1);
    EXPECT_FALSE(AnnotTextEdit::editedAnnotation(plain, joined, false).paraDirection);
}

TEST_F(AnnotTextEditTest, DefaultsAndEmptyTexts) {
    Annotation a = textBox("x");
    a.color = "";
    const std::vector<FlatRun> runs = AnnotTextEdit::styledRuns(a);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].color, "#000000");
    EXPECT_EQ(runs[0].sizePt, 12);
    // The caret style has to match the runs' defaults, because an empty text yields no run to read
    // a style from.
    EXPECT_EQ(AnnotTextEdit::caretStyle(a).color, "#000000");
    EXPECT_EQ(AnnotTextEdit::caretStyle(a).sizePt, 12);
    EXPECT_TRUE(AnnotTextEdit::styledRuns(textBox("")).empty());
    Annotation none;
    none.type = "text";
    EXPECT_TRUE(AnnotTextEdit::styledRuns(none).empty());
}

TEST_F(AnnotTextEditTest, MarkupWinsOverPlainText) {
    Annotation a = textBox("ignored");
    a.html = "<b>Bold</b>";
    const std::vector<FlatRun> runs = AnnotTextEdit::styledRuns(a);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(RichTextCodec::plainText(runs), "Bold");
    EXPECT_TRUE(runs[0].bold);
}

// A style shared by all the text fits in the annotation's own fields, so the markup is dropped.
// Left in place, it would win over the new plain text when the annotation is next opened.
TEST_F(AnnotTextEditTest, UniformRunsBecomeStyleFields) {
    Annotation a = textBox("old");
    a.html = "<b>old</b>";
    a.autoWidth = false;
    a.w = 300;
    AnnotTextEdit::applyRuns(a, {run("new", "#00ff00", 18)});
    EXPECT_EQ(a.text, "new");
    EXPECT_FALSE(a.html);
    EXPECT_EQ(a.color, "#00ff00");
    EXPECT_EQ(a.size, 18);
    EXPECT_EQ(a.w, 300) << "autoWidth false keeps the width";
}

// Imported text whose runs are left all in a face other than the object's
// (the bold heading of a paragraph deleted) keeps drawing in that face.
TEST_F(AnnotTextEditTest, UniformRunsInAFaceOfTheirOwnMakeItTheObjectsFace) {
    // A face on the run replaces the object's, and an empty one clears embeddedFontId but still
    // brings its font name. Without a face the run follows the object, and its faceName is
    // ignored, as the third row shows.
    const struct {
        std::optional<std::string> face;
        std::optional<std::string> wantFace;
        std::string wantFont;
    } cases[] = {
        {"R", "R", "DejaVuSerif"},
        {"", std::nullopt, "DejaVuSerif"},
        {std::nullopt, "B", "DejaVuSerif Bold"},
    };
    for (const auto& c : cases) {
        Annotation a = textBox("Dpkg\nQuery");
        a.embeddedFontId = "B";
        a.fontName = "DejaVuSerif Bold";
        FlatRun query = run("Query");
        query.face = c.face;
        query.faceName = "DejaVuSerif";
        AnnotTextEdit::applyRuns(a, {query});
        EXPECT_FALSE(a.html);
        EXPECT_EQ(a.embeddedFontId, c.wantFace);
        EXPECT_EQ(a.fontName, c.wantFont);
    }
}

// Colours that differ need markup, and no single one could stand in the colour field, so that
// keeps its old value. The second call starts from the result of the first, which is why the size
// is still 14.
TEST_F(AnnotTextEditTest, MixedRunsBecomeMarkupAndKeepTheColourField) {
    Annotation a = textBox("ab");
    a.color = "#123456";
    AnnotTextEdit::applyRuns(a, {run("a", "#ff0000", 14), run("b", "#0000ff", 14)});
    ASSERT_TRUE(a.html);
    EXPECT_NE(a.html->find("span"), std::string::npos);
    EXPECT_EQ(a.color, "#123456");
    EXPECT_EQ(a.size, 14) << "the shared size is stored";
    AnnotTextEdit::applyRuns(a, {run("a", "#ff0000", 14), run("b", "#0000ff", 20)});
    EXPECT_EQ(a.size, 14) << "sizes that differ leave the field";
}

TEST_F(AnnotTextEditTest, AutoWidthFollowsTheText) {
    Annotation a = textBox("ab");
    // A stale width: with autoWidth unset, applyRuns must replace it by the laid-out width of the
    // new text.
    a.w = 999;
    AnnotTextEdit::applyRuns(a, {run("abcdef")});
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    EXPECT_EQ(a.w, r.w);
    EXPECT_NE(a.w, 999);
}

// A bigger font lowers the baseline by t within the box, so the box moves back by t against the
// text's own downward direction. If t were 20, the box at (10, 20) would go to (10, 0) unrotated.
// At 90 degrees that direction points left on the page, so the box would go right to (30, 20).
TEST_F(AnnotTextEditTest, FirstBaselineStaysOnThePage) {
    struct Case {
        double rotation;
        double dxPerT, dyPerT;
    };
    for (const Case c : {Case{0, 0, -1}, Case{90, 1, 0}}) {
        Annotation a = textBox("x");
        a.x = 10;
        a.y = 20;
        a.rotation = c.rotation;
        const double before = baseline(a);
        AnnotTextEdit::applyRuns(a, {run("x", "#000000", 36)});
        const double t = baseline(a) - before;
        ASSERT_GT(t, 1) << "the bigger size lowers the first baseline";
        EXPECT_NEAR(*a.x, 10 + c.dxPerT * t, 1e-9) << c.rotation;
        EXPECT_NEAR(*a.y, 20 + c.dyPerT * t, 1e-9) << c.rotation;
    }
}

// x and y are optional and start unset. Writing the same runs back must leave them so, without
// turning absent into 0.
TEST_F(AnnotTextEditTest, AnUnchangedBaselineWritesNoPosition) {
    Annotation a = textBox("same");
    AnnotTextEdit::applyRuns(a, AnnotTextEdit::styledRuns(a));
    EXPECT_FALSE(a.x);
    EXPECT_FALSE(a.y);
}

// At zoom 1 the preview equals the model of the saved result, so the text does not jump when
// editing ends. Zoom scales the font size, and the width as well when it is fixed.
TEST_F(AnnotTextEditTest, PreviewModelFollowsTheZoom) {
    Annotation a = textBox("zoom");
    a.size = 10;
    a.w = 100;
    a.autoWidth = false;
    const std::vector<FlatRun> runs = AnnotTextEdit::styledRuns(a);
    const TextLayout::Model one = AnnotTextEdit::previewModel(a, runs, false, 1);
    EXPECT_EQ(one, TextLayout::makeTextLayoutModel(AnnotTextEdit::editedAnnotation(a, runs, false)));
    const TextLayout::Model two = AnnotTextEdit::previewModel(a, runs, false, 2);
    EXPECT_EQ(two.sizePt, 2 * one.sizePt);
    EXPECT_EQ(two.w, 2 * one.w);
    a.autoWidth = true;
    const TextLayout::Model autoTwo = AnnotTextEdit::layoutModel(a, false, 2);
    EXPECT_EQ(autoTwo.sizePt, 20);
    EXPECT_EQ(autoTwo.w, 100) << "an auto-width model keeps its width";
}

// Spaces and line breaks alone count as blank. A shape outlives its label, so text and markup go
// while the text colour stays for the next one.
TEST_F(AnnotTextEditTest, BlankShapeTextClearsTheTextOnly) {
    Annotation s;
    s.id = "r1";
    s.type = "rect";
    s.x = 0;
    s.y = 0;
    s.w = 100;
    s.h = 50;
    s.text = "label";
    s.html = "<b>label</b>";
    s.textColor = "#ff0000";
    const std::vector<FlatRun> blank{run("  "), run("\n"), run(" ")};
    EXPECT_TRUE(AnnotTextEdit::isBlank(blank));
    const Annotation edited = AnnotTextEdit::editedAnnotation(s, blank, true);
    EXPECT_FALSE(edited.text);
    EXPECT_FALSE(edited.html);
    EXPECT_EQ(edited.textColor, "#ff0000");
    EXPECT_EQ(s.text, "label") << "the original is not changed";
    const Annotation written = AnnotTextEdit::editedAnnotation(s, {run("new", "#00ff00")}, true);
    EXPECT_EQ(written.text, "new");
    // For a shape the runs' colour goes to textColor.
    EXPECT_EQ(written.textColor, "#00ff00");
    // The layout width comes from the shape, so replacing "label" by "new" does not change it.
    EXPECT_EQ(AnnotTextEdit::previewModel(s, {run("new")}, true, 1).w, ShapeText::layoutModel(s).w);
}

}  // namespace
