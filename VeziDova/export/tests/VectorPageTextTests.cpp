// ctest-labels: export
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/export/SVGExportText.h"
#include "VeziDova/export/VectorPageText.h"
#include "VeziDova/export/tests/RecordingDrawSink.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/ImportedFaceAccents.h"
#include "VeziDova/text/ImportedFaceEmbedding.h"
#include "VeziDova/text/ImportedFaceOutlines.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/TextMetricsProvider.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"
#include "base/Utf.h"

namespace {

using testsupport::RecordingDrawSink;
using testsupport::SinkCall;
using VectorPageRenderer::RunSpan;
using Calls = std::vector<std::string>;
using S = RecordingDrawSink;

// Every character half its size wide; underline 2 px below the baseline, 1 px thick.
class HalfEmMetrics : public TextMetricsProvider {
public:
    double advance(int, bool, bool, char32_t, double px) override { return px / 2; }
    AscentDescent ascentDescent(int, bool, bool, double px) override { return {px * 0.8, px * 0.2}; }
    UnderlineMetrics underlineMetrics(int, bool, bool, double) override { return {2, 1}; }
};

TextLayout::Run run(std::string text, double lx, double ly, double px = 10) {
    TextLayout::Run r;
    r.text = std::move(text);
    r.lx = lx;
    r.ly = ly;
    r.px = px;
    r.color = {0, 0, 0, 1};
    return r;
}

TEST(VectorPageText, WinAnsiClasses) {
    const std::vector<std::pair<char32_t, bool>> cases = {
        {U'A', true},     {U' ', true},     {U'~', true},  {0x7F, false},   {U'\t', false}, {U'\n', false},
        {0x80, false},    {0x81, false},    {0x9F, false}, {0xA0, true},    {0xB5, true},   {0xFF, true},
        {0x20AC, true},   {0x2122, true},   {0x0152, true}, {0x0100, false}, {0x65E5, false}, {0x1F600, false},
    };
    for (const auto& [u, want] : cases) EXPECT_EQ(VectorPageRenderer::isWinAnsi(u), want) << std::hex << uint32_t(u);
}

TEST(VectorPageText, SpansAlternateAtEachChangeOfClassAndStartWhereThePenIs) {
    HalfEmMetrics metrics;
    EXPECT_TRUE(VectorPageRenderer::splitRunSpans(run("", 3, 0), metrics).empty());
    EXPECT_EQ(VectorPageRenderer::splitRunSpans(run("Ab€µ", 10, 0), metrics),
              (std::vector<RunSpan>{{"Ab€µ", 10, true}}));
    EXPECT_EQ(VectorPageRenderer::splitRunSpans(run("Ab€µ日本x", 10, 0), metrics),
              (std::vector<RunSpan>{{"Ab€µ", 10, true}, {"日本", 30, false}, {"x", 40, true}}));
    EXPECT_EQ(VectorPageRenderer::splitRunSpans(run("a\tb", 0, 0, 4), metrics),
              (std::vector<RunSpan>{{"a", 0, true}, {"\t", 2, false}, {"b", 4, true}}));
    // Broken UTF-8 cannot be drawn by a standard font.
    EXPECT_EQ(VectorPageRenderer::splitRunSpans(run("a\xff", 0, 0, 4), metrics),
              (std::vector<RunSpan>{{"a", 0, true}, {"\xEF\xBF\xBD", 2, false}}));
}

TEST(VectorPageText, UnderlinesFirstThenTextWithQuantisedColours) {
    HalfEmMetrics metrics;
    TextLayout::Run first = run("ab", 0, 10, 16);
    first.color = {1.0f, 0.5f, 0.0f, 0.5f};
    first.underline = "single";
    first.bold = true;
    TextLayout::Run second = run("Cd", 0, 30, 12);
    second.fam = 2;
    second.italic = true;
    TextLayout::Run empty = run("", 0, 50);
    empty.underline = "single";
    const std::vector<TextLayout::Run> runs = {first, second, empty};
    RecordingDrawSink sink;
    EXPECT_TRUE(VectorPageRenderer::drawTextRuns(sink, 500, runs, 100, 50, 0, metrics).empty());
    // The bar of the first run (16 wide, 1 high, top 2 below its baseline) comes before any text.
    EXPECT_EQ(sink.lines(), (Calls{"moveTo 100 438", "lineTo 116 438", "lineTo 116 437", "lineTo 100 437", "closePath",
                                 "fillPath 1 0.501961 0 0.5", "standardText 'ab' bold 16 100 440 0 1 0.501961 0",
                                 "standardText 'Cd' mono italic 12 100 420 0 0 0 0"}));
}

TEST(VectorPageText, RunsTurnAboutTheBoxOrigin) {
    HalfEmMetrics metrics;
    const std::vector<TextLayout::Run> runs = {run("a", 10, 0)};
    RecordingDrawSink sink;
    VectorPageRenderer::drawTextRuns(sink, 100, runs, 20, 30, 90, metrics);
    // (10, 0) turned 90° clockwise on the page: (0, 10) below the origin.
    EXPECT_EQ(sink.lines(), (Calls{"standardText 'a' 10 20 60 90 0 0 0"}));
}

TEST(VectorPageText, DeclinedEmbeddedPiecesComeBackAsTextAndTheRestIsDrawn) {
    HalfEmMetrics metrics;
    TextLayout::Run mixed = run("ab日本c", 0, 10, 16);
    mixed.color = {1.0f, 0.5f, 0.0f, 1};
    mixed.italic = true;
    const std::vector<TextLayout::Run> runs = {mixed};

    RecordingDrawSink pdf;
    EXPECT_TRUE(VectorPageRenderer::drawTextRuns(pdf, 500, runs, 100, 50, 0, metrics).empty());
    EXPECT_EQ(pdf.lines(), (Calls{"standardText 'ab' italic 16 100 440 0 1 0.501961 0",
                                "embeddedGlyphs '日本' fam0 italic 16 116 440 0 1 0.501961 0",
                                "standardText 'c' italic 16 132 440 0 1 0.501961 0"}));

    RecordingDrawSink printer;
    printer.acceptEmbeddedGlyphs = false;
    const std::vector<Annotation> back = VectorPageRenderer::drawTextRuns(printer, 500, runs, 100, 50, 0, metrics);
    // The Latin pieces are still drawn; nothing else is tried for the declined one.
    EXPECT_EQ(printer.lines(), (Calls{"standardText 'ab' italic 16 100 440 0 1 0.501961 0",
                                    "declined embeddedGlyphs '日本' fam0 italic 16 116 440 0 1 0.501961 0",
                                    "standardText 'c' italic 16 132 440 0 1 0.501961 0"}));
    ASSERT_EQ(back.size(), 1u);
    const Annotation& t = back[0];
    EXPECT_EQ(t.type, "text");
    EXPECT_EQ(t.text, "日本");
    EXPECT_EQ(t.color, "#ff8000");
    EXPECT_EQ(t.size, 12);
    EXPECT_EQ(t.italic, true);
    EXPECT_EQ(t.bold, false);
    EXPECT_EQ(t.mono, false);
    EXPECT_EQ(t.rotation, 0);
    EXPECT_EQ(t.baselineX, 116);
    EXPECT_EQ(t.baselineY, 60);
    ASSERT_TRUE(t.x && t.y);
    EXPECT_EQ(*t.x, 116);
    EXPECT_LT(*t.y, 60);  // the box origin sits above the baseline
    ASSERT_TRUE(t.id);
    EXPECT_EQ(t.id->size(), 36u);
    const std::vector<Annotation> again = VectorPageRenderer::drawTextRuns(printer, 500, runs, 100, 50, 0, metrics);
    EXPECT_NE(again[0].id, t.id);
}

TEST(VectorPageText, APieceFromSeveralEmbeddedFontsIsCutAtEachChangeOfFont) {
    HalfEmMetrics metrics;
    const std::vector<TextLayout::Run> runs = {run("한「글」", 0, 10, 16)};
    RecordingDrawSink pdf;
    // Hangul from one face, the Japanese brackets from another.
    pdf.embeddedFont = [](char32_t c) -> std::optional<int64_t> { return c >= 0xAC00 ? 1 : 2; };
    pdf.acceptEmbeddedText = [&](std::string_view text) {
        std::optional<int64_t> font;
        for (size_t i = 0; i < text.size();) {
            const auto f = pdf.embeddedFont(base::decodeUtf8(text, i));
            if (font && f != font) return false;
            font = f;
        }
        return true;
    };
    EXPECT_TRUE(VectorPageRenderer::drawTextRuns(pdf, 500, runs, 100, 50, 0, metrics).empty());
    EXPECT_EQ(pdf.lines(), (Calls{"declined embeddedGlyphs '한「글」' fam0 16 100 440 0 0 0 0",
                                "embeddedGlyphs '한' fam0 16 100 440 0 0 0 0",
                                "embeddedGlyphs '「' fam0 16 108 440 0 0 0 0",
                                "embeddedGlyphs '글' fam0 16 116 440 0 0 0 0",
                                "embeddedGlyphs '」' fam0 16 124 440 0 0 0 0"}));

    // A character no embedded font has keeps the piece whole, for
    // rasterisation.
    RecordingDrawSink partial;
    partial.embeddedFont = [](char32_t c) -> std::optional<int64_t> {
        if (c == U'글') return std::nullopt;
        return c >= 0xAC00 ? 1 : 2;
    };
    partial.acceptEmbeddedText = [](std::string_view) { return false; };
    const std::vector<Annotation> back = VectorPageRenderer::drawTextRuns(partial, 500, runs, 100, 50, 0, metrics);
    EXPECT_EQ(partial.lines(), (Calls{"declined embeddedGlyphs '한「글」' fam0 16 100 440 0 0 0 0"}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, "한「글」");
}

TEST(VectorPageText, ColourChannelsAreClampedAndNaNIsFull) {
    HalfEmMetrics metrics;
    TextLayout::Run r = run("x", 0, 0);
    r.color = {-0.5f, std::nanf(""), 2.0f, 1};
    RecordingDrawSink sink;
    VectorPageRenderer::drawTextRuns(sink, 10, std::vector<TextLayout::Run>{r}, 0, 0, 0, metrics);
    EXPECT_EQ(sink.lines(), (Calls{"standardText 'x' 10 0 10 0 0 1 1"}));
}

Annotation textAt(double x, double y, std::string text) {
    Annotation a;
    a.id = "t";
    a.type = "text";
    a.x = x;
    a.y = y;
    a.text = std::move(text);
    return a;
}

TEST(VectorPageText, ImportedTextGoesToEmbeddedFontsLatinIncluded) {
    HalfEmMetrics metrics;
    Annotation imported = textAt(10, 20, "APT 에");
    imported.fontName = "NotoSansCJKjp Regular";
    Annotation own = textAt(10, 20, "APT 에");

    RecordingDrawSink pdf;
    VectorPageRenderer::renderTextAnnotation(pdf, 500, imported, metrics);
    for (const std::string& line : pdf.lines()) EXPECT_EQ(line.rfind("embeddedGlyphs ", 0), 0u) << line;
    EXPECT_FALSE(pdf.lines().empty());

    // Text of the program's own keeps the standard fonts for Latin.
    RecordingDrawSink ownSink;
    VectorPageRenderer::renderTextAnnotation(ownSink, 500, own, metrics);
    EXPECT_EQ(ownSink.lines().front().rfind("standardText 'APT ", 0), 0u) << ownSink.lines().front();

    // A sink that embeds nothing still draws the Latin of imported text.
    RecordingDrawSink printer = RecordingDrawSink::printer();
    const std::vector<Annotation> back = VectorPageRenderer::renderTextAnnotation(printer, 500, imported, metrics);
    bool latinDrawn = false;
    for (const std::string& line : printer.lines()) latinDrawn = latinDrawn || line.rfind("standardText 'APT ", 0) == 0;
    EXPECT_TRUE(latinDrawn);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, "에");
}

TEST(VectorPageText, PlainTextDrawsOneStandardFontCallPerRun) {
    HalfEmMetrics metrics;
    const Annotation a = textAt(40, 60, "Hello");
    const TextLayout::Result layout = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    ASSERT_FALSE(layout.runsLocal.empty());
    RecordingDrawSink sink;
    EXPECT_TRUE(VectorPageRenderer::renderTextAnnotation(sink, 1000, a, metrics).empty());
    Calls want;
    for (const TextLayout::Run& r : layout.runsLocal)
        if (!r.text.empty())
            want.push_back("standardText '" + r.text + "' " + S::num(r.px) + " " + S::num(40 + r.lx) + " " +
                           S::num(1000 - (60 + r.ly)) + " 0 0 0 0");
    EXPECT_EQ(sink.lines(), want);
}

TEST(VectorPageText, HaloTextComesBackWholeUnlessTurned) {
    HalfEmMetrics metrics;
    Annotation a = textAt(40, 60, "Glow");
    a.gloss = Gloss{};
    for (std::optional<double> rotation : {std::optional<double>(), std::optional<double>(0.0),
                                           std::optional<double>(-0.0)}) {
        a.rotation = rotation;
        RecordingDrawSink sink;
        const std::vector<Annotation> back = VectorPageRenderer::renderTextAnnotation(sink, 1000, a, metrics);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].text, "Glow");
        EXPECT_TRUE(sink.lines().empty());
    }
    a.rotation = 15;
    RecordingDrawSink sink;
    EXPECT_TRUE(VectorPageRenderer::renderTextAnnotation(sink, 1000, a, metrics).empty());
    ASSERT_FALSE(sink.lines().empty());
    EXPECT_TRUE(sink.callsStartingWith("strokePath").empty());
    EXPECT_EQ(sink.lines().size(), sink.callsStartingWith("standardText").size());
}

// A flipped text is mirrored about the middle of its box: across its lines
// (flipH), along them (flipV), or both, the box turned with the text. The
// box: origin (40, 60), 100 wide and 20 high, on a sheet 1000 high.
TEST(VectorPageText, MirrorMatrixFlipsAboutTheMiddleOfTheTurnedBox) {
    const struct {
        double rotation;
        bool flipH, flipV;
        double a, b, c, d, tx, ty;
    } cases[] = {
        {0, true, false, -1, 0, 0, 1, 180, 0},
        {0, false, true, 1, 0, 0, -1, 0, 1860},
        {0, true, true, -1, 0, 0, -1, 180, 1860},
        // Turned a quarter: the box's lines run down the page from its origin.
        {90, true, false, 1, 0, 0, -1, 0, 1780},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + (c.flipH ? " H" : "") + (c.flipV ? " V" : ""));
        const VectorPageRenderer::SinkMatrix m =
            VectorPageRenderer::mirrorMatrix(1000, 40, 60, c.rotation, 100, 20, c.flipH, c.flipV);
        EXPECT_NEAR(m.a, c.a, 1e-9);
        EXPECT_NEAR(m.b, c.b, 1e-9);
        EXPECT_NEAR(m.c, c.c, 1e-9);
        EXPECT_NEAR(m.d, c.d, 1e-9);
        EXPECT_NEAR(m.tx, c.tx, 1e-9);
        EXPECT_NEAR(m.ty, c.ty, 1e-9);
    }
}

// A text flipped left to right (a PDF's line mirrored by its text matrix) is
// drawn as it is unflipped, inside the sink's mirroring transform; a sink
// without transforms draws it unmirrored. Before, the flip was not drawn.
TEST(VectorPageText, FlippedTextIsDrawnInsideTheMirroringTransform) {
    HalfEmMetrics metrics;
    Annotation a = textAt(40, 60, "Mirror");
    RecordingDrawSink plain;
    VectorPageRenderer::renderTextAnnotation(plain, 1000, a, metrics);
    const TextLayout::Result layout = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    a.flipH = true;
    RecordingDrawSink sink;
    EXPECT_TRUE(VectorPageRenderer::renderTextAnnotation(sink, 1000, a, metrics).empty());
    Calls want{"beginTransform -1 0 0 1 " + S::num(80 + layout.w) + " 0"};
    for (const std::string& l : plain.lines()) want.push_back(l);
    want.push_back("endTransform");
    EXPECT_EQ(sink.lines(), want);
    RecordingDrawSink printer = RecordingDrawSink::printer();
    VectorPageRenderer::renderTextAnnotation(printer, 1000, a, metrics);
    EXPECT_EQ(printer.lines(), plain.lines());
}

TEST(VectorPageText, FillBoxStaysUprightUnderRotationAndTransparentDrawsNone) {
    HalfEmMetrics metrics;
    Annotation a = textAt(40, 60, "Box");
    a.fillColor = "#00ff00";
    a.fillOpacity = 0.5;
    a.opacity = 0.5;
    a.rotation = 30;
    const TextLayout::Result layout = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    RecordingDrawSink sink;
    VectorPageRenderer::renderTextAnnotation(sink, 1000, a, metrics);
    const Calls calls = sink.lines();
    ASSERT_GE(calls.size(), 7u);
    const std::string top = S::num(1000 - 60), bottom = S::num(1000 - (60 + layout.bh));
    const std::string right = S::num(40 + layout.w);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 6),
              (Calls{"moveTo 40 " + bottom, "lineTo " + right + " " + bottom, "lineTo " + right + " " + top,
                     "lineTo 40 " + top, "closePath", "fillPath 0 1 0 0.25"}));
    EXPECT_EQ(calls[6].rfind("standardText", 0), 0u);
    EXPECT_NE(calls[6].find(" 30 0 0 0"), std::string::npos);  // the runs carry the rotation

    for (const char* none : {"transparent", "none"}) {
        a.fillColor = none;
        RecordingDrawSink clear;
        VectorPageRenderer::renderTextAnnotation(clear, 1000, a, metrics);
        EXPECT_TRUE(clear.callsStartingWith("fillPath").empty()) << none;
    }
}

}  // namespace

// The pieces of a run in an imported face are cut and placed exactly as a
// character-by-character reading of the face and its advances places them,
// whatever the run mixes: characters the face lacks, several-byte characters,
// a run that starts or ends outside the face, a face nobody registered.
TEST(VectorPageText, ImportedFaceSpansMatchACharacterByCharacterReading) {
    const std::optional<std::string> faceId = importedfacetest::registerHIFace();
    ASSERT_TRUE(faceId) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const auto resolver = AnnotFontResolver::shared();
    struct Case {
        std::string text;
        std::string faceId;
        double lx, px;
        size_t pieces;
    };
    const std::vector<Case> cases = {
        {"HIIH", *faceId, 0, 16, 1},
        {"HI I,", *faceId, 3.25, 16, 4},
        {" H\u00e9I\u65e5\u672cH ", *faceId, 101.5, 9.5, 7},
        {"\u00e9\u00e9", *faceId, -7, 12, 1},
        {"I\U0001F600I", *faceId, 0, 33.3, 3},
        {"HI", "00000000000000ff", 5, 10, 1},
        {"  ,", *faceId, 1, 10, 1},
        {" \u00e9", *faceId, 1, 10, 1},
        // Ill-formed bytes read as U+FFFD, which the face lacks.
        {"H\xffI", *faceId, 2, 10, 3},
        {"HI\xc3", *faceId, 2, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextLayout::Run r = run(c.text, c.lx, 10, c.px);
        r.embeddedFontId = c.faceId;
        std::vector<VectorPageRenderer::ImportedFaceSpan> expected;
        double pen = c.lx;
        for (size_t i = 0; i < c.text.size();) {
            const char32_t u = base::decodeUtf8(c.text, i);
            const bool inFace = ImportedFaceEmbedding::resolveGlyph(c.faceId, u).has_value();
            EXPECT_EQ(ImportedFaceEmbedding::FaceGlyphs(c.faceId).has(u), inFace);
            if (expected.empty() || expected.back().inFace != inFace) expected.push_back({std::string(), pen, inFace});
            base::appendUtf8(expected.back().text, u);
            pen += resolver->embeddedAdvance(c.faceId, r.fam, r.bold, r.italic, u, c.px);
        }
        const std::vector<VectorPageRenderer::ImportedFaceSpan> spans = VectorPageRenderer::splitImportedFaceSpans(r);
        EXPECT_EQ(spans.size(), c.pieces);
        ASSERT_EQ(spans.size(), expected.size());
        for (size_t k = 0; k < spans.size(); ++k) {
            EXPECT_EQ(spans[k].text, expected[k].text) << k;
            EXPECT_EQ(spans[k].inFace, expected[k].inFace) << k;
            // The same sums in the same order: equal to the last bit.
            EXPECT_EQ(spans[k].lx, expected[k].lx) << k;
        }
    }
}

// A face given the pair kerning its page sets (AV and To): the layout
// measures each run with that kerning, so a run after a kerned pair starts
// where the pair ends as drawn, and the sinks get the run cut where the face
// kerns, each piece where the kerning puts it; measuring and drawing agree
// to the last bit. Kerning never reaches across a space or a lone letter.
TEST(VectorPageText, KernedFacesAreMeasuredAndDrawnWithTheirPairKerning) {
    const std::optional<std::string> faceId = importedfacetest::registerKernedFace();
    ASSERT_TRUE(faceId) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const std::string& id = *faceId;
    const auto resolver = AnnotFontResolver::shared();
    ASSERT_TRUE(resolver->embeddedFaceKerns(id));
    const double px = 20;
    const auto own = [&](char32_t c) { return resolver->embeddedAdvance(id, 0, false, false, c, px); };
    const double A = own(U'A'), V = own(U'V'), T = own(U'T'), o = own(U'o'), space = own(U' ');
    const double av = -164.0 / 2048 * px, to = -57.0 / 2048 * px;
    EXPECT_DOUBLE_EQ(resolver->embeddedKern(id, U'A', U'V', px), av);
    EXPECT_DOUBLE_EQ(resolver->embeddedKern(id, U'T', U'o', px), to);
    EXPECT_EQ(resolver->embeddedKern(id, U'V', U'A', px), 0);
    struct Case {
        std::string text;
        double width;
    };
    for (const Case& c : std::vector<Case>{{"AVTo", A + av + V + T + to + o},
                                           {"A V", A + space + V},
                                           {"VA", V + A},
                                           {"AVAV", 2 * (A + av + V)}}) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(resolver->embeddedTextWidth(c.text, id, 0, false, false, px), c.width, 1e-9);
        std::vector<double> each;
        resolver->embeddedAdvances(c.text, id, 0, false, false, px, each);
        double sum = 0;
        for (const double v : each) sum += v;
        EXPECT_EQ(sum, resolver->embeddedTextWidth(c.text, id, 0, false, false, px));
    }

    // The layout: the second run starts where the kerned first one ends.
    TextLayout::Model model;
    model.text = "AVTo";
    model.html = "AV<span style=\"color:#ff0000\">To</span>";
    model.sizePt = 15;
    model.noWrap = true;
    model.embeddedFontId = id;
    const TextLayout::Result laid = TextLayout::layoutCore(model);
    ASSERT_EQ(laid.runsLocal.size(), 2u);
    EXPECT_DOUBLE_EQ(laid.runsLocal[1].lx - laid.runsLocal[0].lx, A + av + V);

    // A range of the text is where the kerned letters are drawn.
    TextLayout::Model whole = model;
    whole.html.reset();
    const TextLayout::Result one = TextLayout::layoutCore(whole);
    ASSERT_EQ(one.runsLocal.size(), 1u);
    const double x0 = one.runsLocal[0].lx;
    const auto extents = TextLayout::logicalRangeExtents(one, 0, 1, 3);
    ASSERT_EQ(extents.size(), 1u);
    EXPECT_NEAR(extents[0].first, x0 + A + av, 1e-9);
    EXPECT_NEAR(extents[0].second, x0 + A + av + V + T + to, 1e-9);

    // Runs of one style the markup gives apart stay apart: no kerning reaches
    // from one to the next (the import places each where the PDF sets it).
    TextLayout::Model apart = model;
    apart.text = "AVA";
    apart.html = "<span data-face=\"" + id + "\">A</span><span data-face=\"" + id + "\">VA</span>";
    const TextLayout::Result two = TextLayout::layoutCore(apart);
    ASSERT_EQ(two.runsLocal.size(), 2u);
    EXPECT_DOUBLE_EQ(two.runsLocal[1].lx - two.runsLocal[0].lx, A);

    // The sinks: a piece per kerned pair, each where the layout puts it.
    TextLayout::Run imported = run("AVTo", 0, 10, px);
    imported.embeddedFontId = id;
    const auto spans = VectorPageRenderer::splitImportedFaceSpans(imported);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].text, "A");
    EXPECT_EQ(spans[1].text, "VT");
    EXPECT_EQ(spans[2].text, "o");
    EXPECT_DOUBLE_EQ(spans[1].lx, A + av);
    EXPECT_DOUBLE_EQ(spans[2].lx, A + av + V + T + to);
    TextLayout::Run unkerned = run("VAoT", 3, 10, px);
    unkerned.embeddedFontId = id;
    EXPECT_EQ(VectorPageRenderer::splitImportedFaceSpans(unkerned),
              (std::vector<VectorPageRenderer::ImportedFaceSpan>{{"VAoT", 3, true, false}}));
    HalfEmMetrics metrics;
    const std::vector<TextLayout::Run> runs = {imported};
    RecordingDrawSink pdf;
    EXPECT_TRUE(VectorPageRenderer::drawTextRuns(pdf, 500, runs, 100, 50, 0, metrics).empty());
    std::vector<std::string> drawn;
    for (const SinkCall& c : pdf.calls)
        if (c.op == "drawImportedFaceGlyphs") drawn.push_back(c.text);
    EXPECT_EQ(drawn, (std::vector<std::string>{id + " 'A'", id + " 'VT'", id + " 'o'"}));

    // The font's own pair table (Liberation Serif has one) is no part of how
    // a PDF set its text: the face the import hands on does not kern.
    const std::optional<std::string> plain = importedfacetest::registerSerifFace({{U'A', 36}, {U'V', 57}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(resolver->embeddedFaceKerns(*plain));
    EXPECT_EQ(resolver->embeddedKern(*plain, U'A', U'V', px), 0);
}

// A face that carries only its program's own pair table (as the faces of a
// workspace saved before the import set pair kerning do: Liberation Serif
// kerns AV and To) is measured, laid out and cut for the sinks exactly by its
// glyphs' own advances, as its runs were placed and saved.
TEST(VectorPageText, AFaceWithOnlyItsProgramsOwnPairTableIsSetWithoutIt) {
    const std::optional<std::string> bytes = base::readFile(importedfacetest::kSerif);
    ASSERT_TRUE(bytes) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(program->data);
    ASSERT_TRUE(glyphs && glyphs->count(U'A') && glyphs->count(U'V'));
    // The face does carry the program's kerning of A and V.
    const auto ownPairs = EmbeddedFontImport::glyphPairKerning(program->data);
    const auto av = ownPairs.find({glyphs->at(U'A'), glyphs->at(U'V')});
    ASSERT_NE(av, ownPairs.end());
    EXPECT_NEAR(av->second, -264.0 / 2048, 1e-12);

    const auto resolver = AnnotFontResolver::shared();
    resolver->registerEmbeddedFont(program->contentId, program->data);
    const std::string& id = program->contentId;
    ASSERT_TRUE(resolver->hasEmbeddedFont(id));
    EXPECT_FALSE(resolver->embeddedFaceKerns(id));
    const double px = 20;
    EXPECT_EQ(resolver->embeddedKern(id, U'A', U'V', px), 0);
    const auto own = [&](char32_t c) { return resolver->embeddedAdvance(id, 0, false, false, c, px); };
    const std::string text = "AVTo";
    const std::vector<double> wanted = {own(U'A'), own(U'V'), own(U'T'), own(U'o')};
    std::vector<double> each;
    resolver->embeddedAdvances(text, id, 0, false, false, px, each);
    EXPECT_EQ(each, wanted);
    EXPECT_DOUBLE_EQ(resolver->embeddedTextWidth(text, id, 0, false, false, px),
                     wanted[0] + wanted[1] + wanted[2] + wanted[3]);

    // The layout places the second run after the first's own advances.
    TextLayout::Model model;
    model.text = text;
    model.html = "AV<span style=\"color:#ff0000\">To</span>";
    model.sizePt = 15;
    model.noWrap = true;
    model.embeddedFontId = id;
    const TextLayout::Result laid = TextLayout::layoutCore(model);
    ASSERT_EQ(laid.runsLocal.size(), 2u);
    EXPECT_DOUBLE_EQ(laid.runsLocal[1].lx - laid.runsLocal[0].lx, wanted[0] + wanted[1]);

    // The sinks get the run whole, in one piece.
    TextLayout::Run imported = run(text, 0, 10, px);
    imported.embeddedFontId = id;
    const auto spans = VectorPageRenderer::splitImportedFaceSpans(imported);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].text, text);
    EXPECT_DOUBLE_EQ(spans[0].lx, 0);
}

// Text imported with its own face: the pieces the face draws go to the sink
// in that face, blanks between them are not drawn, and what the face lacks is
// drawn with the embedded system fonts before the standard ones, which a PDF
// would list unembedded.
TEST(VectorPageText, ImportedFaceRunsDrawTheirFacesGlyphsAndEmbedTheRest) {
    const std::optional<std::string> faceId = importedfacetest::registerHIFace();
    ASSERT_TRUE(faceId) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";

    HalfEmMetrics metrics;
    TextLayout::Run imported = run("HI I,", 0, 10, 16);
    imported.embeddedFontId = *faceId;
    const auto spans = VectorPageRenderer::splitImportedFaceSpans(imported);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[0].text, "HI");
    EXPECT_TRUE(spans[0].inFace);
    EXPECT_EQ(spans[1].text, " ");
    EXPECT_FALSE(spans[1].inFace);
    EXPECT_EQ(spans[3].text, ",");
    // The pieces start where the face's own advances put them.
    const auto resolver = AnnotFontResolver::shared();
    const std::string& id = *faceId;
    EXPECT_DOUBLE_EQ(spans[1].lx, resolver->embeddedAdvance(id, 0, false, false, U'H', 16) +
                                      resolver->embeddedAdvance(id, 0, false, false, U'I', 16));

    const std::vector<TextLayout::Run> runs = {imported};
    RecordingDrawSink pdf;
    EXPECT_TRUE(VectorPageRenderer::drawTextRuns(pdf, 500, runs, 100, 50, 0, metrics).empty());
    const Calls lines = pdf.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("importedFace " + id + " 'HI' 16 100 440", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("importedFace " + id + " 'I' 16 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("embeddedGlyphs ',' fam0 16 ", 0), 0u) << lines[2];

    // A sink with neither imported faces nor embedded fonts: the standard
    // fonts after all.
    RecordingDrawSink printer;
    printer.acceptImportedFaces = false;
    printer.acceptEmbeddedGlyphs = false;
    EXPECT_TRUE(VectorPageRenderer::drawTextRuns(printer, 500, runs, 100, 50, 0, metrics).empty());
    const Calls fallback = printer.lines();
    ASSERT_EQ(fallback.size(), 8u);
    EXPECT_EQ(fallback[1].rfind("declined embeddedGlyphs 'HI'", 0), 0u) << fallback[1];
    EXPECT_EQ(fallback[2].rfind("standardText 'HI'", 0), 0u) << fallback[2];
}

// A subset without accented letters (as TeX's are): an accented letter it
// can put together is drawn from its own letter and accent, the accent
// centred over the letter and raised over a capital, and the text after it
// starts where the letter's advance ends; the stand-in face draws nothing.
TEST(VectorPageText, AccentedLettersASubsetLacksAreDrawnFromItsLetterAndAccent) {
    const std::optional<std::string> faceId = importedfacetest::registerAccentFace();
    ASSERT_TRUE(faceId) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const std::string& id = *faceId;
    const auto resolver = AnnotFontResolver::shared();
    const double px = 20;
    TextLayout::Run imported = run("o\u00F6o\u00C9", 0, 10, px);
    imported.embeddedFontId = id;

    const auto spans = VectorPageRenderer::splitImportedFaceSpans(imported);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[1].text, "\u00F6");
    EXPECT_TRUE(spans[1].accented && spans[1].inFace);
    EXPECT_EQ(spans[2].text, "o");
    EXPECT_FALSE(spans[2].accented);
    const double o = resolver->embeddedAdvance(id, 0, false, false, U'o', px);
    EXPECT_DOUBLE_EQ(spans[2].lx, 2 * o);

    HalfEmMetrics metrics;
    const std::vector<TextLayout::Run> runs = {imported};
    RecordingDrawSink pdf;
    EXPECT_TRUE(VectorPageRenderer::drawTextRuns(pdf, 500, runs, 100, 50, 0, metrics).empty());
    std::vector<SinkCall> drawn;
    for (const SinkCall& c : pdf.calls)
        if (c.op == "drawImportedFaceGlyphs")
            drawn.push_back(c);
        else
            EXPECT_NE(c.op, "drawEmbeddedFontGlyphs") << c.text;
    ASSERT_EQ(drawn.size(), 6u);
    const auto placed = [&](std::u32string_view c) { return *ImportedFaceAccents::placement(id, c); };
    const ImportedFaceAccents::Placement umlaut = placed(U"\u00F6"), acute = placed(U"\u00C9");
    const char* texts[] = {"'o'", "'o'", "'\u00A8'", "'o'", "'E'", "'\u00B4'"};
    const double xs[] = {100,         100 + o,     100 + o + umlaut.accentX * px,
                         100 + 2 * o, 100 + 3 * o, 100 + 3 * o + acute.accentX * px};
    const double ys[] = {440, 440, 440 + umlaut.accentY * px, 440, 440, 440 + acute.accentY * px};
    for (size_t k = 0; k < drawn.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(drawn[k].text, id + " " + texts[k]);
        EXPECT_NEAR(drawn[k].args[1], xs[k], 1e-6);
        EXPECT_NEAR(drawn[k].args[2], ys[k], 1e-6);
    }
    EXPECT_GT(acute.accentY * px, 2);

    // A dotless i with a combining acute the face lacks: one piece, drawn
    // as the letter and the spacing acute.
    TextLayout::Run marked = run("o\u0131\u0301o", 0, 10, px);
    marked.embeddedFontId = id;
    const auto pieces = VectorPageRenderer::splitImportedFaceSpans(marked);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1].text, "\u0131\u0301");
    EXPECT_TRUE(pieces[1].accented);
    EXPECT_DOUBLE_EQ(pieces[1].lx, o);
    EXPECT_FALSE(pieces[2].accented);
    RecordingDrawSink second;
    EXPECT_TRUE(VectorPageRenderer::drawTextRuns(second, 500, std::vector<TextLayout::Run>{marked}, 100, 50, 0, metrics)
                    .empty());
    Calls faces;
    for (const SinkCall& c : second.calls)
        if (c.op == "drawImportedFaceGlyphs") faces.push_back(c.text);
    EXPECT_EQ(faces, (Calls{id + " 'o'", id + " '\u0131'", id + " '\u00B4'", id + " 'o'"}));

    // SVG, which carries the face as its outlines: the letter and its accent
    // are filled, and no text element stands in for them.
    TextLayout::Result laidOut;
    laidOut.runsLocal = {run("\u00F6", 0, 10, px)};
    laidOut.runsLocal[0].embeddedFontId = id;
    SvgCtx ctx(100, 100);
    SVGExport::writeLaidOutText(ctx, laidOut, 0, 0, 0, false, false, false);
    EXPECT_EQ(ctx.body.find("<text"), std::string::npos) << ctx.body;
    size_t fills = 0;
    for (size_t at = ctx.body.find("<path"); at != std::string::npos; at = ctx.body.find("<path", at + 1)) ++fills;
    EXPECT_EQ(fills, 2u) << ctx.body;
}

// SVG carries imported text as its face's outlines: every point of the
// face's outline, set from the run's start on its baseline, lands where the
// text's box puts it, mirrored in the box and turned about the object's
// origin, to the last digit written, whether the text stands upright or not.
TEST(VectorPageText, SVGOutlinesOfImportedTextLandWhereTheBoxPutsThem) {
    using Kind = ImportedFaceOutlines::Segment::Kind;
    const std::optional<std::string> faceId = importedfacetest::registerHIFace();
    ASSERT_TRUE(faceId) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const double px = 23.7, lx = 7.125, ly = 30.5, x0 = 40.25, y0 = 60.75, w = 90, bh = 50;
    const auto outline = ImportedFaceOutlines::textOutline("HIH", *faceId, px);
    ASSERT_TRUE(outline);
    struct Case {
        double rotation;
        bool flipH, flipV;
    };
    const Case cases[] = {{0, false, false}, {-0.0, false, false}, {0, true, false},
                          {0, false, true},  {90, false, false},   {33, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + (c.flipH ? " H" : "") + (c.flipV ? " V" : ""));
        TextLayout::Result laid;
        laid.w = w;
        laid.bh = bh;
        laid.runsLocal = {run("HIH", lx, ly, px)};
        laid.runsLocal[0].embeddedFontId = *faceId;
        laid.runsLocal[0].color = {0.2f, 0.4f, 0.6f, 1};
        SvgCtx ctx(200, 200);
        SVGExport::writeLaidOutText(ctx, laid, x0, y0, c.rotation, false, c.flipH, c.flipV);

        const double t = c.rotation * std::numbers::pi / 180, cosT = std::cos(t), sinT = std::sin(t);
        const auto at = [&](double x, double y) {
            double u = lx + x, v = ly - y;
            if (c.flipH) u = w - u;
            if (c.flipV) v = bh - v;
            return CGPoint(x0 + cosT * u - sinT * v, y0 + sinT * u + cosT * v);
        };
        SvgCtx want(200, 200);
        for (const ImportedFaceOutlines::Segment& s : *outline) {
            const CGPoint p = at(s.x, s.y);
            if (s.kind == Kind::move) want.moveTo(p.x, p.y);
            if (s.kind == Kind::line) want.lineTo(p.x, p.y);
            if (s.kind == Kind::cubic) {
                const CGPoint c1 = at(s.x1, s.y1), c2 = at(s.x2, s.y2);
                want.curveTo(c1.x, c1.y, c2.x, c2.y, p.x, p.y);
            }
            if (s.kind == Kind::close) want.closePath();
        }
        want.setFill("#336699", 1);
        want.fillPath();
        EXPECT_EQ(ctx.body, want.body);
    }
}

// Imported text filled as its face's outlines, for sinks that cannot carry
// the face as a font: the outline turns clockwise about the baseline origin as
// sink text does, its contours are drawn in the outline's order and painted by
// one non-zero fill in the text's colour. What the face cannot draw paints
// nothing and says so.
TEST(VectorPageText, ImportedFaceTextIsFilledAsItsOutlines) {
    using Kind = ImportedFaceOutlines::Segment::Kind;
    const std::optional<std::string> faceId = importedfacetest::registerHIFace();
    ASSERT_TRUE(faceId) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const double size = 40, x = 20, y = 40;
    const auto outline = ImportedFaceOutlines::textOutline("HI", *faceId, size);
    ASSERT_TRUE(outline);
    double minU = INFINITY, maxU = -INFINITY, minV = INFINITY, maxV = -INFINITY;
    for (const ImportedFaceOutlines::Segment& s : *outline) {
        if (s.kind == Kind::close) continue;
        minU = std::min(minU, s.x), maxU = std::max(maxU, s.x);
        minV = std::min(minV, s.y), maxV = std::max(maxV, s.y);
    }

    // The box of the end points in the sink, for quarter turns of the text.
    struct Case {
        double rotation;
        double minX, maxX, minY, maxY;
    };
    const Case cases[] = {
        {0, x + minU, x + maxU, y + minV, y + maxV},
        {90, x + minV, x + maxV, y - maxU, y - minU},
        {180, x - maxU, x - minU, y - maxV, y - minV},
        {-90, x - maxV, x - minV, y + minU, y + maxU},
    };
    for (const Case& c : cases) {
        RecordingDrawSink sink;
        EXPECT_TRUE(VectorPageRenderer::fillImportedFaceOutlines(sink, "HI", *faceId, size, x, y, c.rotation, 0.25,
                                                                 0.5, 0.75));
        ASSERT_EQ(sink.calls.size(), outline->size() + 1) << c.rotation;
        double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (size_t i = 0; i < outline->size(); ++i) {
            const char* op = nullptr;
            switch ((*outline)[i].kind) {
                case Kind::move: op = "moveTo"; break;
                case Kind::line: op = "lineTo"; break;
                case Kind::cubic: op = "curveTo"; break;
                case Kind::close: op = "closePath"; break;
            }
            const SinkCall& call = sink.calls[i];
            ASSERT_EQ(call.op, op) << c.rotation << " " << i;
            if (call.args.size() < 2) continue;
            const double px = call.args[call.args.size() - 2], py = call.args.back();
            minX = std::min(minX, px), maxX = std::max(maxX, px);
            minY = std::min(minY, py), maxY = std::max(maxY, py);
        }
        EXPECT_NEAR(minX, c.minX, 1e-9) << c.rotation;
        EXPECT_NEAR(maxX, c.maxX, 1e-9) << c.rotation;
        EXPECT_NEAR(minY, c.minY, 1e-9) << c.rotation;
        EXPECT_NEAR(maxY, c.maxY, 1e-9) << c.rotation;
        const SinkCall& fill = sink.calls.back();
        EXPECT_EQ(fill.op, "fillPath");
        EXPECT_EQ(fill.args, (std::vector<double>{0.25, 0.5, 0.75, 1}));
        EXPECT_FALSE(fill.flag);
    }

    const struct {
        std::string text, face;
        double size;
    } declined[] = {
        {"HI", "0000000000000000", size}, {"HX", *faceId, size}, {"", *faceId, size},
        {"HI", *faceId, 0},               {"HI", *faceId, -4},   {"HI", *faceId, NAN},
    };
    for (const auto& d : declined) {
        RecordingDrawSink sink;
        EXPECT_FALSE(VectorPageRenderer::fillImportedFaceOutlines(sink, d.text, d.face, d.size, x, y, 0, 0, 0, 0))
            << d.text << " " << d.face << " " << d.size;
        EXPECT_TRUE(sink.calls.empty()) << d.text << " " << d.face << " " << d.size;
    }
}

namespace {

const char* const kLohitDevanagari = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";

// The test below: where a reader of our PDF puts the last glyph of a piece
// drawn at `x`, from the widths the file records for its glyphs (whole
// thousandths of an em).
double recordedPenEnd(const std::string& id, std::string_view text, double x, double px) {
    const auto resolver = AnnotFontResolver::shared();
    double thousandths = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = base::decodeUtf8(text, i);
        thousandths += std::round(resolver->embeddedAdvance(id, 0, false, false, c, px) / px * 1000);
    }
    return x + thousandths / 1000 * px;
}

}  // namespace

// A word drawn in two pieces (runs in two copies of a face), the first ending
// with a vowel sign of no advance: the next piece started where the layout
// ends the first, and the widths the file records, rounded to whole
// thousandths of an em, set the sign up to half a thousandth per glyph
// further right, past the next letter's start. pdftotext then read the sign
// after that letter or apart from its word ("पॅकज" and "े" for पॅकेजेस on a
// page of cairo's Marathi). The next piece now starts past where the sign
// stands by the recorded widths; a piece that does not adjoin stays where
// the layout put it.
TEST(VectorPageText, APieceAfterASignOfNoAdvanceStartsPastTheSign) {
    const std::optional<std::string> bytes = base::readFile(kLohitDevanagari);
    ASSERT_TRUE(bytes) << kLohitDevanagari << " is missing (fonts-lohit-deva provides it)";
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    const auto resolver = AnnotFontResolver::shared();
    const std::string first = program->contentId, second = program->contentId + "-copy";
    resolver->registerEmbeddedFont(first, program->data);
    resolver->registerEmbeddedFont(second, program->data);
    ASSERT_TRUE(resolver->hasEmbeddedFont(first) && resolver->hasEmbeddedFont(second));
    const double px = 14.666667;
    ASSERT_EQ(resolver->embeddedAdvance(first, 0, false, false, U'\u0947', px), 0) << "े takes an advance";
    const struct {
        const char* name;
        std::string before, after;
        double gap;           // between the layout's end of the first piece and the second, in ems
        bool pastRecordedEnd;  // the second piece starts past the first's last glyph as recorded
        bool asLaidOut;        // the second piece starts where the layout put it
    } cases[] = {
        // ख and भ are rounded up by a third of a thousandth each.
        {"sign ends the piece, widths rounded up", "खभे", "जेस", 0, true, false},
        {"sign ends the piece, widths rounded down", "पॅके", "जेस", 0, true, false},
        {"a letter ends the piece", "खभ", "जेस", 0, false, true},
        {"the next piece stands apart", "खभे", "जेस", 0.3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout::Run a = run(c.before, 0, 10, px), b = run(c.after, 0, 10, px);
        a.embeddedFontId = first;
        b.embeddedFontId = second;
        b.lx = resolver->embeddedTextWidth(c.before, first, 0, false, false, px) + c.gap * px;
        const std::vector<TextLayout::Run> runs = {a, b};
        RecordingDrawSink sink;
        HalfEmMetrics metrics;
        EXPECT_TRUE(VectorPageRenderer::drawTextRuns(sink, 500, runs, 100, 50, 0, metrics).empty());
        std::vector<const SinkCall*> drawn;
        for (const SinkCall& call : sink.calls)
            if (call.op == "drawImportedFaceGlyphs") drawn.push_back(&call);
        ASSERT_EQ(drawn.size(), 2u);
        const double x0 = drawn[0]->args[1], x1 = drawn[1]->args[1];
        EXPECT_DOUBLE_EQ(x0, 100);
        if (c.pastRecordedEnd) {
            EXPECT_GT(x1, recordedPenEnd(first, c.before, x0, px));
        }
        if (c.asLaidOut) {
            EXPECT_DOUBLE_EQ(x1, 100 + b.lx);
        } else {
            // Past the sign by a hair only: the ink stays where the page has it.
            EXPECT_LT(x1 - (100 + b.lx), 0.01 * px);
        }
    }
}
