/*
 * Checks the layout of a text model into positioned runs, together with its box size, line
 * bookkeeping, colours, halo and fill. Most tests build a Model, pass it to TextLayout::layoutCore
 * and compare exact numbers, which the fake fonts make easy to work out: at 12 points the pixel
 * size is 16 and a letter is 8 wide. The TextLayoutFaces and TextLayoutTabs tests use real faces
 * instead and take their expected widths from the shared font resolver. Others cover the steps
 * around the layout: flattening markup into styled runs, and finding the origin of a text placed
 * by its first baseline.
 */
#include "VeziDova/text/TextLayoutCore.h"

#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"
#include "testsupport/FakeFonts.h"

namespace {

using TextLayout::Model;
using TextLayout::RGBA;

// Fake fonts: advances half the pixel size, ascent 0.75 and descent 0.25 of it
// (so the natural line height is the pixel size and the top inset 0).
class TextLayoutCoreTest : public testsupport::FakeFontTest {};

// Sets the text alone, so the tests using it also depend on the model's defaults: 12 points, a
// width that follows the text, and the ordinary family.
Model plain(std::string text) {
    Model m;
    m.text = std::move(text);
    return m;
}

TEST_F(TextLayoutCoreTest, OneShortWord) {
    Model m = plain("word");
    const auto r = TextLayout::layoutCore(m);
    ASSERT_EQ(r.runsLocal.size(), 1u);
    const auto& run = r.runsLocal[0];
    EXPECT_EQ(run.text, "word");
    EXPECT_EQ(run.px, 16);
    EXPECT_EQ(run.lx, 0);
    // The run's ly is its baseline, not its top: inset 0 plus ascent 0.75 × 16 gives 12.
    EXPECT_EQ(run.ly, r.topInset + r.ascent);
    EXPECT_EQ(run.ly, 12);
    EXPECT_EQ(run.fam, 0);
    EXPECT_EQ(run.color, (RGBA{0, 0, 0, 1}));
    EXPECT_EQ(r.w, 32);  // auto width: 4 × 8
    EXPECT_EQ(r.bh, r.topInset + 16);
    EXPECT_EQ(r.lineTops, (std::vector<double>{0}));
    EXPECT_EQ(r.lineCharCounts, (std::vector<int64_t>{4}));
    EXPECT_EQ(r.paraOf, (std::vector<int64_t>{0}));
    m.mono = true;
    EXPECT_EQ(TextLayout::layoutCore(m).runsLocal[0].fam, 2);
    EXPECT_EQ(TextLayout::layout(m), TextLayout::layoutCore(m));
}

TEST_F(TextLayoutCoreTest, ATypedTabIsHandedOutAsTheSpaceItTakesTheRoomOf) {
    // The second model puts one tab at the end of a bold run and two in the plain text after it,
    // so tabs are met at a change of style as well.
    for (const Model& m : {plain("a\tb\t\tc"), [] {
             Model html;
             html.html = "<b>a\t</b>b\t\tc";
             return html;
         }()}) {
        const auto r = TextLayout::layoutCore(m);
        std::string all;
        for (const auto& run : r.runsLocal) all += run.text;
        EXPECT_EQ(all.find('\t'), std::string::npos) << all;
        if (!m.html) {
            EXPECT_EQ(all, "a b  c");
        }
        // The size in bytes equals the number of characters only because the text is plain ASCII.
        EXPECT_EQ(r.lineCharCounts, (std::vector<int64_t>{static_cast<int64_t>(all.size())}));
    }
}

// With the machine's fonts, which have no glyph for a tab: it measures as a
// space, so what is drawn as a space has a space's room.
TEST(TextLayoutTabs, ATabIsAsWideAsASpaceInTheRealFonts) {
    // The resolver is shared between tests, so it is reset here to keep fake metrics from an
    // earlier test out of this one.
    AnnotFontResolver::resetForTesting();
    for (const bool mono : {false, true}) {
        Model tab = plain("x\ty");
        Model space = plain("x y");
        tab.mono = space.mono = mono;
        const auto t = TextLayout::layoutCore(tab);
        const auto s = TextLayout::layoutCore(space);
        EXPECT_DOUBLE_EQ(t.w, s.w) << mono;
        ASSERT_EQ(t.runsLocal.size(), s.runsLocal.size());
        EXPECT_EQ(t.runsLocal[0].text, "x y");
    }
}

// Markup naming a face per run (text imported from a PDF that changes font
// within a line): each run is measured and drawn in its own face, an empty
// face asks for the system faces, and a run naming none keeps the box's.
TEST(TextLayoutFaces, EachRunIsMeasuredAndDrawnInItsOwnFace) {
    AnnotFontResolver::resetForTesting();
    const std::optional<std::string> face = importedfacetest::registerHIFace();
    ASSERT_TRUE(face) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const std::string& id = *face;
    const auto resolver = AnnotFontResolver::shared();
    const double px = 16;
    // The expected width comes straight from the resolver, by the embedded face or by the system
    // family 0, and so does not depend on the layout being tested.
    const auto widthIn = [&](const std::optional<std::string>& f, bool bold) {
        return f ? resolver->embeddedTextWidth("HI", *f, 0, bold, false, px) : resolver->textWidth("HI", 0, bold, false, px);
    };
    // If both faces gave "HI" the same width, a run measured in the wrong one would go unnoticed,
    // so the test stops here.
    ASSERT_NE(widthIn(id, false), widthIn(std::nullopt, false));

    struct Case {
        const char* name;
        std::optional<std::string> boxFace;
        std::string html;
        std::vector<std::optional<std::string>> want;  // the face of each run
        std::vector<bool> bold;
    };
    const std::string span = "<span data-face=\"" + id + "\" data-face-name=\"LiberationSerif\">HI</span>";
    // Each case gives the box's own face, the markup, and the face and weight expected for each
    // run. An empty data-face inside a box with a face gives a run without one, while text outside
    // the span keeps the box's face.
    const std::vector<Case> cases = {
        {"a run in a face of its own", std::nullopt, "HI" + span, {std::nullopt, id}, {false, false}},
        {"the box's face, then its own", id, "<b>HI</b>" + span + "HI", {id, id, id}, {true, false, false}},
        {"the system faces inside a face", id, "HI<span data-face=\"\">HI</span>", {id, std::nullopt}, {false, false}},
        {"a face over a bold run", std::nullopt, "<b>HI" + span + "</b>", {std::nullopt, id}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        m.html = c.html;
        m.embeddedFontId = c.boxFace;
        const auto r = TextLayout::layoutCore(m);
        ASSERT_EQ(r.runsLocal.size(), c.want.size());
        double x = 0;
        for (size_t k = 0; k < c.want.size(); ++k) {
            const TextLayout::Run& run = r.runsLocal[k];
            EXPECT_EQ(run.text, "HI");
            EXPECT_EQ(run.embeddedFontId, c.want[k]) << k;
            EXPECT_EQ(run.bold, c.bold[k]) << k;
            EXPECT_DOUBLE_EQ(run.lx, x) << k;
            // Each run has to start at the sum of the unrounded widths before it; only the width
            // of the whole box is rounded up to a full pixel.
            x += widthIn(c.want[k], c.bold[k]);
        }
        EXPECT_DOUBLE_EQ(r.w, std::ceil(x));
    }
}

// A face that kerns is measured with its kerning inside each run and never
// across runs, whatever the layouts before it measured in it, in a face
// without kerning or in the system face: the same runs in any order, laid
// out again, start where the resolver's widths of the runs before them end.
TEST(TextLayoutFaces, AKerningFaceMeasuresAsTheResolverDoesWhateverWasMeasuredBefore) {
    AnnotFontResolver::resetForTesting();
    const std::optional<std::string> kerned = importedfacetest::registerKernedFace();
    const std::optional<std::string> unkerned = importedfacetest::registerHIFace();
    ASSERT_TRUE(kerned && unkerned) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const auto resolver = AnnotFontResolver::shared();
    ASSERT_TRUE(resolver->embeddedFaceKerns(*kerned));
    // Equals the 15 points set on the model below, at 4/3 pixel to the point. The two have to
    // change together, or the resolver's widths are for another size.
    const double px = 20;
    const double av = resolver->embeddedKern(*kerned, U'A', U'V', px);
    // Without a negative kern between A and V the face could not show whether kerning was applied,
    // so the checks below would prove little.
    ASSERT_LT(av, 0);
    struct Piece {
        std::optional<std::string> face;
        std::string text;
    };
    // A piece without a face is written with an empty data-face, which asks for the system faces.
    const auto spanOf = [](const Piece& p) {
        return "<span data-face=\"" + p.face.value_or("") + "\">" + p.text + "</span>";
    };
    // Kerned text stands before and after text in the other faces, and some kerned runs follow
    // each other directly, as "TAV" and "oAV" do. The pair V and o across that boundary must not
    // be kerned.
    const std::vector<std::vector<Piece>> layouts = {
        {{kerned, "AVTo"}, {unkerned, "AVHI"}, {std::nullopt, "AV"}},
        {{std::nullopt, "AVAV"}, {kerned, "AVAV"}, {kerned, "VA"}},
        {{unkerned, "AV"}, {kerned, "TAV"}, {kerned, "oAV"}},
    };
    for (int round = 0; round < 2; ++round) {
        for (size_t order = 0; order < layouts.size(); ++order) {
            // The second round goes through the layouts backwards, so they are measured after
            // different predecessors. Widths or kerning left over from an earlier layout would
            // then shift some run.
            const std::vector<Piece>& pieces = layouts[round == 0 ? order : layouts.size() - 1 - order];
            Model m;
            m.html = "";
            for (const Piece& p : pieces) *m.html += spanOf(p);
            m.sizePt = 15;
            m.noWrap = true;
            SCOPED_TRACE(*m.html + " round " + std::to_string(round));
            const auto r = TextLayout::layoutCore(m);
            ASSERT_EQ(r.runsLocal.size(), pieces.size());
            double x = r.runsLocal[0].lx;
            for (size_t k = 0; k < pieces.size(); ++k) {
                EXPECT_EQ(r.runsLocal[k].text, pieces[k].text);
                EXPECT_DOUBLE_EQ(r.runsLocal[k].lx, x) << k;
                x += pieces[k].face ? resolver->embeddedTextWidth(pieces[k].text, *pieces[k].face, 0, false, false, px)
                                    : resolver->textWidth(pieces[k].text, 0, false, false, px);
            }
        }
    }
    // The kerning is there: the kerned face's AV is narrower than its A and V.
    EXPECT_DOUBLE_EQ(resolver->embeddedTextWidth("AV", *kerned, 0, false, false, px),
                     resolver->embeddedAdvance(*kerned, 0, false, false, U'A', px) +
                         resolver->embeddedAdvance(*kerned, 0, false, false, U'V', px) + av);
}

// Both scripts take 0.78 of the size: 16 × 0.78 = 12.48. The superscript rises by 0.28 of that,
// 3.4944, and the subscript sinks by 0.22, 2.7456. Y grows downwards, so rising subtracts from the
// baseline.
TEST_F(TextLayoutCoreTest, SuperscriptAndSubscript) {
    Model m;
    m.html = "x<sup>2</sup><sub>3</sub><span style='font-size:12pt'>y</span>";
    const auto r = TextLayout::layoutCore(m);
    ASSERT_EQ(r.runsLocal.size(), 4u);
    const double baseline = r.topInset + r.ascent;
    EXPECT_DOUBLE_EQ(r.runsLocal[1].px, 12.48);
    EXPECT_NEAR(r.runsLocal[1].ly, baseline - 3.4944, 1e-12);
    EXPECT_DOUBLE_EQ(r.runsLocal[2].px, 12.48);
    EXPECT_NEAR(r.runsLocal[2].ly, baseline + 2.7456, 1e-12);
    // Each run starts where the previous one's measured width ends.
    EXPECT_DOUBLE_EQ(r.runsLocal[1].lx, 8);
    EXPECT_DOUBLE_EQ(r.runsLocal[2].lx, 8 + 6.24);
    EXPECT_DOUBLE_EQ(r.runsLocal[3].lx, 8 + 6.24 + 6.24);

    // A script name that is neither sup nor sub still shrinks the text but leaves it on the
    // baseline.
    Model other = plain("z");
    other.script = "strike";
    const auto o = TextLayout::layoutCore(other);
    EXPECT_DOUBLE_EQ(o.runsLocal[0].px, 12.48);
    EXPECT_EQ(o.runsLocal[0].ly, o.topInset + o.ascent);
}

TEST_F(TextLayoutCoreTest, AlignmentStarts) {
    // 7.5 pt: 10 px, letters 5 px wide.
    struct Case {
        std::string align;
        int letters;
        double start;
    };
    // Twelve letters are 60 wide, so 40 pixels are left over: centred text starts at 20,
    // right-aligned text at 40. Names are matched with their case, so "Center" falls back to the
    // left. Twenty-six letters are 130 wide and stick out equally on both sides, from (100 - 130)
    // / 2 = -15.
    const Case cases[] = {
        {"center", 12, 20}, {"right", 12, 40}, {"Center", 12, 0}, {"left", 12, 0}, {"justify", 12, 0}, {"center", 26, -15},
    };
    for (const auto& c : cases) {
        Model m = plain(std::string(c.letters, 'a'));
        m.sizePt = 7.5;
        m.autoWidth = false;
        // Without this the 130 pixel line would be wrapped at the box width, and there would be
        // more than one run to look at.
        m.noWrap = true;
        m.w = 100;
        m.align = c.align;
        const auto r = TextLayout::layoutCore(m);
        ASSERT_EQ(r.runsLocal.size(), 1u);
        EXPECT_DOUBLE_EQ(r.runsLocal[0].lx, c.start) << c.align << c.letters;
        EXPECT_EQ(r.w, 100);
    }
}

TEST_F(TextLayoutCoreTest, EmptyModelGivesOneLineAndNoRuns) {
    const auto r = TextLayout::layoutCore(Model{});
    EXPECT_TRUE(r.runsLocal.empty());
    EXPECT_EQ(r.lineTops.size(), 1u);
    EXPECT_EQ(r.lineCharCounts, (std::vector<int64_t>{0}));
    // With no text to measure, the automatic width comes out as 2 rather than 0.
    EXPECT_EQ(r.w, 2);
    // Markup without visible text falls back to the plain text.
    Model m = plain("plain");
    m.html = "<b></b>";
    EXPECT_EQ(TextLayout::layoutCore(m).runsLocal.at(0).text, "plain");
}

TEST_F(TextLayoutCoreTest, OpacityAndColours) {
    Model m;
    m.html = "<span style='color:#00ff00'>a</span>b";
    m.color = "#ff0000";
    // Opacity is limited to the range 0 to 1, and a value that is no number counts as fully
    // opaque. It applies to runs with a colour of their own and to those taking the model's.
    m.opacity = 1.7;
    auto r = TextLayout::layoutCore(m);
    EXPECT_EQ(r.runsLocal[0].color, (RGBA{0, 1, 0, 1}));
    EXPECT_EQ(r.runsLocal[1].color, (RGBA{1, 0, 0, 1}));
    m.opacity = -0.2;
    r = TextLayout::layoutCore(m);
    EXPECT_EQ(r.runsLocal[0].color.a, 0);
    m.opacity = std::nan("");
    EXPECT_EQ(TextLayout::layoutCore(m).runsLocal[0].color.a, 1);
    m.opacity = 0.5;
    EXPECT_EQ(TextLayout::layoutCore(m).runsLocal[1].color.a, 0.5f);
}

TEST_F(TextLayoutCoreTest, HaloWidths) {
    struct Case {
        std::optional<TextLayout::GlossSpec> spec;
        std::optional<TextLayout::Gloss> gloss;
    };
    const RGBA white{1, 1, 1, 1};
    // Widths are given in points and come out in pixels: 3 becomes 4, 6 becomes 8, and a missing
    // width counts as 3. A width that is zero, infinite or not a number gives no halo at all. The
    // percentage turns into a feather between 0 and 1, so 40 gives 0.4 and 250 gives 1; missing or
    // not a number, it gives 1. An empty colour means white.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {TextLayout::GlossSpec{"#fff", std::nullopt, std::nullopt}, TextLayout::Gloss{white, 4, 1}},
        {TextLayout::GlossSpec{"#fff", 3.0, std::nullopt}, TextLayout::Gloss{white, 4, 1}},
        {TextLayout::GlossSpec{"#fff", 6.0, 40.0}, TextLayout::Gloss{white, 8, 0.4}},
        {TextLayout::GlossSpec{"#fff", 0.0, std::nullopt}, std::nullopt},
        {TextLayout::GlossSpec{"#fff", std::nan(""), std::nullopt}, std::nullopt},
        {TextLayout::GlossSpec{"#fff", std::numeric_limits<double>::infinity(), std::nullopt}, std::nullopt},
        {TextLayout::GlossSpec{"#fff", std::nullopt, 250.0}, TextLayout::Gloss{white, 4, 1}},
        {TextLayout::GlossSpec{"#fff", std::nullopt, -5.0}, TextLayout::Gloss{white, 4, 0}},
        {TextLayout::GlossSpec{"", std::nullopt, std::nullopt}, TextLayout::Gloss{white, 4, 1}},
        {TextLayout::GlossSpec{"red", std::nullopt, std::nan("")}, TextLayout::Gloss{{1, 0, 0, 1}, 4, 1}},
    };
    for (const auto& c : cases) {
        Model m = plain("x");
        m.gloss = c.spec;
        const auto r = TextLayout::layoutCore(m);
        ASSERT_EQ(r.gloss.has_value(), c.gloss.has_value());
        if (!c.gloss) continue;
        EXPECT_EQ(r.gloss->color, c.gloss->color);
        EXPECT_DOUBLE_EQ(r.gloss->w, c.gloss->w);
        EXPECT_DOUBLE_EQ(r.gloss->feather, c.gloss->feather);
    }
}

TEST_F(TextLayoutCoreTest, BoxFill) {
    // An empty result means no fill. The words "none" and "transparent" are matched with their
    // case, so "NONE" is read as a colour instead and gives a fill that is there but fully
    // transparent.
    const std::pair<std::optional<std::string>, std::optional<RGBA>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"none", std::nullopt},
        {"transparent", std::nullopt},
        {"NONE", RGBA{0, 0, 0, 0}},
        {"#0000ff", RGBA{0, 0, 1, 1}},
    };
    for (const auto& [fill, expected] : cases) {
        Model m = plain("x");
        m.fillColor = fill;
        EXPECT_EQ(TextLayout::layoutCore(m).boxFill, expected) << fill.value_or("<none>");
    }
}

TEST_F(TextLayoutCoreTest, BoxSizeAndBookkeeping) {
    Model m = plain("ab cd ef\n\ng");
    m.autoWidth = false;
    m.w = 40;  // "ab cd" is 40 wide at 12 pt
    const auto r = TextLayout::layoutCore(m);
    EXPECT_EQ(r.w, 40);
    // "ab cd" fills the 40 pixels exactly and still fits. The space where the line wraps is
    // counted in neither line, the empty paragraph keeps a line of 0 characters, and both halves
    // of the wrapped paragraph carry number 0.
    EXPECT_EQ(r.lineCharCounts, (std::vector<int64_t>{5, 2, 0, 1}));
    EXPECT_EQ(r.paraOf, (std::vector<int64_t>{0, 0, 1, 2}));
    EXPECT_EQ(r.lineTops, (std::vector<double>{0, 16, 32, 48}));
    EXPECT_EQ(r.bh, r.topInset + 16 + 48);
    // The letter and its combining accent count as one character, so three code points give 2.
    const auto combining = TextLayout::layoutCore(plain("e\u0301x"));
    EXPECT_EQ(combining.lineCharCounts, (std::vector<int64_t>{2}));
}

TEST_F(TextLayoutCoreTest, StyledRunsFromHTML) {
    Model m;
    // An empty colour and a size of 0 are replaced by "#000" and 12 points, which the break below
    // shows. Bold is taken from the model, as no tag sets it.
    m.color = "";
    m.sizePt = 0;
    m.bold = true;
    m.html = "a<br><i>b</i><p>c</p>";
    const auto runs = TextLayout::styledRunsFromHTML(m);
    ASSERT_TRUE(runs);
    std::vector<std::string> texts;
    for (const auto& r : *runs) texts.push_back(r.text);
    // The paragraph that follows "b" begins a new line, so it adds a break just as br does.
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "\n", "b", "\n", "c"}));
    const TextLayout::FlatRun br{"\n", "#000", true, false, std::nullopt, 12, std::nullopt};
    EXPECT_EQ((*runs)[1], br);
    EXPECT_TRUE((*runs)[2].italic);
    EXPECT_FALSE(TextLayout::styledRunsFromHTML(plain("no markup")));
}

// The first baseline is at (100, 212). With no size given the text is 12 points with an ascent of
// 12, so its top comes out at 200.
Annotation baselineText(std::string text) {
    Annotation a;
    a.type = "text";
    a.text = std::move(text);
    a.baselineX = 100;
    a.baselineY = 212;
    return a;
}

TEST_F(TextLayoutCoreTest, FirstBaselineOrigin) {
    // 12 pt: ascent 12, top inset 0.
    Annotation a = baselineText("abcdefgh");  // natural width 64
    auto p = TextLayout::firstBaselineOrigin(a);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 100, 1e-9);
    EXPECT_NEAR(p->y, 200, 1e-9);
    // The step from baseline to top, (0, -12), turns with the text and becomes (12, 0), hence
    // (112, 212).
    a.rotation = 90;
    p = TextLayout::firstBaselineOrigin(a);
    EXPECT_NEAR(p->x, 112, 1e-9);
    EXPECT_NEAR(p->y, 212, 1e-9);
    a.rotation.reset();
    // A single line is centred in the given width: (84 - 64) / 2 = 10 to the right. Text of two
    // lines, below, stays at 100 although the width is still set.
    a._pdfW = 84;
    p = TextLayout::firstBaselineOrigin(a);
    EXPECT_NEAR(p->x, 110, 1e-9);
    EXPECT_NEAR(p->y, 200, 1e-9);
    a.text = "abcd\nefgh";
    p = TextLayout::firstBaselineOrigin(a);
    EXPECT_NEAR(p->x, 100, 1e-9);
    a.type = "rect";
    EXPECT_FALSE(TextLayout::firstBaselineOrigin(a));
    a.type = "text";
    a.baselineY.reset();
    EXPECT_FALSE(TextLayout::firstBaselineOrigin(a));
}

// Texts of sizes a hair apart (a placed page scales its sizes) each sit an
// ascent of their own size below the baseline, whichever is placed first.
TEST_F(TextLayoutCoreTest, FirstBaselineOriginOfNearSizesInEitherOrder) {
    const double sizes[] = {12.0, 12.02, 9.37, 9.3725};
    for (const bool reversed : {false, true}) {
        // Each order has to start from a resolver that has measured nothing. If metrics found for
        // 12 points were reused for 12.02, the second text would sit 0.02 off, far beyond the
        // tolerance.
        AnnotFontResolver::resetForTesting(testsupport::fakeFontFunctions());
        for (int k = 0; k < 4; ++k) {
            Annotation a = baselineText("abc");
            a.size = sizes[reversed ? 3 - k : k];
            const auto p = TextLayout::firstBaselineOrigin(a);
            ASSERT_TRUE(p);
            // Ascent 0.75 of the pixel size, which is 4/3 of the point size.
            EXPECT_NEAR(p->y, 212 - *a.size, 1e-9) << *a.size << (reversed ? " reversed" : "");
        }
    }
}

TEST_F(TextLayoutCoreTest, HostileSizesStayFinite) {
    // Infinite, undefined, negative and huge sizes must still give one run with a finite pixel
    // size and a finite box height.
    for (double size : {std::numeric_limits<double>::infinity(), std::nan(""), -5.0, 1e300}) {
        Model m = plain("abc");
        m.sizePt = size;
        const auto r = TextLayout::layoutCore(m);
        ASSERT_EQ(r.runsLocal.size(), 1u);
        EXPECT_TRUE(std::isfinite(r.runsLocal[0].px)) << size;
        EXPECT_TRUE(std::isfinite(r.bh)) << size;
    }
    Model rich;
    // The number overflows a double. The run then has the 16 pixels of the model's own 12 points.
    rich.html = "<span style='font-size:1e999pt'>a</span>";
    EXPECT_EQ(TextLayout::layoutCore(rich).runsLocal.at(0).px, 16);
}

}  // namespace

namespace {

// A soft hyphen inside a line is drawn as nothing and takes no room; one
// that ends its line (before a line feed, as imported text keeps a word cut
// at the end of its line) is drawn. The stored text keeps them all.
TEST_F(TextLayoutCoreTest, SoftHyphensShowOnlyWhereTheyEndALine) {
    for (const bool markup : {false, true}) {
        Model m = plain("Pay\u00ADments of co\u00AD\nop");
        if (markup) m.html = "Pay\u00ADments of <b>co\u00AD</b><br>op";
        const auto r = TextLayout::layoutCore(m);
        std::vector<std::string> shown;
        std::string stored;
        for (const auto& run : r.runsLocal) {
            shown.push_back(run.text);
            // logicalText holds the stored characters where they differ from those drawn; without
            // it the drawn text is the stored text. The line feed belongs to no run, so it is
            // missing from the joined text.
            stored += run.logicalText.value_or(run.text);
        }
        const std::vector<std::string> want = markup ? std::vector<std::string>{"Payments of ", "co\u00AD", "op"}
                                                     : std::vector<std::string>{"Payments of co\u00AD", "op"};
        EXPECT_EQ(shown, want) << markup;
        EXPECT_EQ(stored, markup ? "Pay\u00ADments of co\u00ADop" : "Pay\u00ADments of co\u00ADop") << markup;
        // Every other character is 8 wide: the soft hyphens add nothing.
        EXPECT_EQ(r.w, 14 * 8) << markup;
        // Soft hyphens count as characters even where they are not drawn: 14 others plus 2 make
        // 16.
        EXPECT_EQ(r.lineCharCounts, (std::vector<int64_t>{16, 2})) << markup;
    }
}

}  // namespace
