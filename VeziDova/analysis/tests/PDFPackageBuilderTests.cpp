// ctest-labels: export writers pdf
// The PDF document frame: page geometry from paper and print scale, page
// dictionaries, page tree and catalog, the object order of a whole document,
// progress and cancellation, and documents read back by our own PDF reader
// and checked by qpdf.
#include "VeziDova/export/PDFPackageBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "VeziDova/export/PDFGradientBuilder.h"
#include "VeziDova/export/PDFPageSink.h"
#include "VeziDova/export/PDFStandardFonts.h"
#include "VeziDova/export/tests/PDFSinkTestSupport.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

using pdftest::ser;
using pdftest::str;
using pdftest::text;

// Leaving both arguments out gives the default frame, the same as "794x1123" at 100 %, so tests
// that care about the object order need name no paper.
Layout page(std::optional<std::string> paper = std::nullopt, std::optional<double> printScale = std::nullopt) {
    Layout l;
    l.paper = std::move(paper);
    l.printScale = printScale;
    return l;
}

// Three points and a close fill a right triangle with alpha 1. Nothing in it calls for a font, an
// image or a graphics state, so a page holding it alone has the empty /Resources << >> that the
// object order test expects.
void drawSquare(VectorDrawSink& sink, const Layout&, const PDFPageGeometry&) {
    sink.moveTo(10, 10);
    sink.lineTo(110, 10);
    sink.lineTo(110, 110);
    sink.closePath();
    sink.fillPath(0.2, 0.4, 0.6, 1, false);
}

// Records what the builder asked of its host; cancels at a given check.
struct RecordingHost {
    std::vector<double> progress;
    std::vector<std::string> texts;
    std::vector<PDFPackageBuilder::ProgressRange> ranges;
    int drawn = 0;
    int finished = 0;
    // Counts the isCancelled calls from 1, so a test can name a check by its place in the run and
    // also pin how many there are.
    int checks = 0;
    int cancelAtCheck = 0;  // 0: never

    // The callbacks capture this, so the RecordingHost must stay alive and in place for as long as
    // the returned Host is used. The draw function is copied into its callback, but what it
    // captures by reference must outlive the run as well.
    PDFPackageBuilder::Host host(PDFPackageBuilder::DrawContent draw = drawSquare) {
        PDFPackageBuilder::Host h;
        h.preparePage = [this](const Layout&, int64_t, const PDFPageGeometry&,
                               PDFPackageBuilder::ProgressRange r) { ranges.push_back(r); };
        h.drawContent = [this, draw](VectorDrawSink& sink, const Layout& l, const PDFPageGeometry& g) {
            ++drawn;
            draw(sink, l, g);
        };
        h.reportProgress = [this](double f, const std::string& t) {
            progress.push_back(f);
            texts.push_back(t);
        };
        // True for exactly one call: with cancelAtCheck 3, checks 1 and 2 say no, 3 says yes and a
        // fourth would say no again. The builder therefore has to stop at the first yes. The count
        // is raised before it is compared, so 0 never matches.
        h.isCancelled = [this] { return ++checks == cancelAtCheck; };
        h.finishAllPages = [this] { ++finished; };
        return h;
    }
};

// The forced language is global state. Undoing it in TearDown, which GoogleTest also runs after a
// failed ASSERT, keeps it from reaching the tests that follow.
class JapaneseMode : public ::testing::Test {
protected:
    void SetUp() override {
        // The override is set before the reset here and cleared before the reset in TearDown, so
        // that whatever is looked up after a reset sees the new setting.
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
    }
    void TearDown() override {
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
    }
};

TEST(PDFPageGeometry, PaperAndPrintScaleGiveMediaBoxAndScale) {
    struct Case {
        std::optional<std::string> paper;
        std::optional<double> printScale;
        double R, B, mediaW, mediaH, scaleX, scaleY;
    };
    // Layout pixels are 0.75 pt, so 794 x 1123 gives 595.5 x 842.25 pt. The print scale changes
    // the page area but not the media box: at 50 % the area is 794 / 0.5 = 1588 wide and the scale
    // 595.5 / 1588 = 0.375. At 200 % the width 1123 / 2 = 561.5 becomes a whole 562, so the
    // horizontal scale is a little under the vertical 1.5; this is why the two are kept apart.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 794, 1123, 595.5, 842.25, 0.75, 0.75},
        {"794x1123", 100, 794, 1123, 595.5, 842.25, 0.75, 0.75},
        {"794x1123", 50, 1588, 2246, 595.5, 842.25, 0.375, 0.375},
        {"1123x794", 200, 562, 397, 842.25, 595.5, 842.25 / 562, 595.5 / 397},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper.value_or("(none)"));
        const PDFPageGeometry g = PDFPageGeometry::init(c.paper, c.printScale);
        EXPECT_EQ(g.bounds, (SelectionExportGeometry::Bounds{0, 0, c.R, c.B}));
        EXPECT_DOUBLE_EQ(g.mediaBoxPtW, c.mediaW);
        EXPECT_DOUBLE_EQ(g.mediaBoxPtH, c.mediaH);
        EXPECT_DOUBLE_EQ(g.pageScaleX, c.scaleX);
        EXPECT_DOUBLE_EQ(g.pageScaleY, c.scaleY);
    }
}

TEST(PDFDocumentSkeleton, PageDictionaryAndClosingObjects) {
    PDFWriter w;
    // Takes the numbers a real document has given out by the time its first page is closed: 1 to 8
    // for the standard fonts, 9 for the page tree and 10 for the content stream. addPage then
    // takes 11 for itself and returns it.
    for (int i = 0; i < 10; ++i) w.allocateId();
    EXPECT_EQ(PDFDocumentSkeleton::addPage(w, 9, 595.5, 842.25, PDFValue::dict({}), 10), 11);
    EXPECT_EQ(text(w, 11), "<< /Type /Page /Parent 9 0 R /MediaBox [0 0 595.5 842.25] /Resources << >> "
                           "/Contents 10 0 R >>");

    // No page has drawn with an embedded font, so finishDocument has no font objects to add and
    // the catalog gets the number right after 16.
    auto fonts = EmbeddedFontRegistry::make(pdftest::ScriptedFonts{}.source());
    for (int i = 0; i < 5; ++i) w.allocateId();  // 12 … 16, the second page among them
    const auto file = PDFDocumentSkeleton::finishDocument(w, *fonts, 9, {11, 16});
    ASSERT_TRUE(file);
    // The tree's number was taken long before, because each page names it as /Parent, but its
    // dictionary can only be filled in here, when the list of kids is complete.
    EXPECT_EQ(text(w, 9), "<< /Type /Pages /Kids [11 0 R 16 0 R] /Count 2 >>");
    EXPECT_EQ(text(w, 17), "<< /Type /Catalog /Pages 9 0 R >>");
    // /Size is one more than the highest object number, since the cross-reference table also
    // counts entry 0: 17 + 1 = 18.
    EXPECT_NE(str(*file).find("trailer\n<< /Size 18 /Root 17 0 R >>"), std::string::npos);

    PDFWriter empty;
    // The tree number is allocated while the arguments are evaluated, which alone moves nextId
    // from 1 to 2. A catalog would have moved it on to 3.
    EXPECT_FALSE(PDFDocumentSkeleton::finishDocument(empty, *fonts, empty.allocateId(), {}));
    EXPECT_EQ(empty.nextId(), 2) << "nothing written without pages";
}

TEST(PDFDocumentSkeleton, FontSetupWritesTheEightFontsFirst) {
    PDFWriter w;
    const PDFFontSetup setup = PDFDocumentSkeleton::makeFontSetup(w);
    // The documents below rely on these numbers: the page tree is object 9 because the fonts take
    // 1 to 8, and F2 is object 2.
    EXPECT_EQ(setup.standardFontIds, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(w.nextId(), 9);
    ASSERT_TRUE(setup.fontEmbedder);
    // Embedded fonts join the order only when a page draws with them, so a document that uses none
    // carries none.
    EXPECT_TRUE(setup.fontEmbedder->order().empty());
    EXPECT_TRUE(setup.embedSource.resolveGlyph && setup.embedSource.isEmbeddable && setup.embedSource.subsetFont);
}

TEST(PDFPackageBuilder, OnePageOfOpaquePathsHasTheFixedObjectOrder) {
    RecordingHost rec;
    const auto file = PDFPackageBuilder::writeDocument({page()}, rec.host());
    ASSERT_TRUE(file);
    const std::string pdf = str(*file);
    // Each find looks for the text anywhere in the file, so it is the object numbers that pin the
    // order: fonts 1 to 8, tree 9, content 10, page 11, catalog 12. The content comes before its
    // page because the page dictionary refers to it.
    EXPECT_NE(pdf.find("9 0 obj\n<< /Type /Pages /Kids [11 0 R] /Count 1 >>"), std::string::npos);
    EXPECT_NE(pdf.find("10 0 obj\n<< /Length "), std::string::npos) << "the content stream";
    // A page of paths names no font.
    EXPECT_NE(pdf.find("11 0 obj\n<< /Type /Page /Parent 9 0 R /MediaBox [0 0 595.5 842.25] /Resources << >> "
                       "/Contents 10 0 R >>"),
              std::string::npos);
    EXPECT_NE(pdf.find("12 0 obj\n<< /Type /Catalog /Pages 9 0 R >>"), std::string::npos);
    EXPECT_NE(pdf.find("trailer\n<< /Size 13 /Root 12 0 R >>"), std::string::npos);
    EXPECT_NE(pdf.find("stream\n0.75 0 0 0.75 0 0 cm\n10 10 m\n"), std::string::npos)
        << "the page scale is the first line, so drawing works in layout pixels";
}

// A document handed to an output is the same file, written as it is made:
// each page is out before the next is drawn, so that only the page being
// drawn is held; a cancelled run reports nothing.
TEST(PDFPackageBuilder, StreamedDocumentIsTheSameFilePageByPage) {
    std::string streamed;
    // How many bytes had reached the output when the drawing of each page began.
    std::vector<size_t> outAtDraw;
    auto draw = [&](VectorDrawSink& sink, const Layout& l, const PDFPageGeometry& g) {
        outAtDraw.push_back(streamed.size());
        drawSquare(sink, l, g);
    };
    RecordingHost whole;
    const auto file = PDFPackageBuilder::writeDocument({page(), page("1123x794"), page()}, whole.host(draw));
    ASSERT_TRUE(file);
    // The in-memory run used the same draw function and left three entries of its own, which would
    // shift the indices checked below.
    outAtDraw.clear();

    RecordingHost rec;
    const auto output = [&](std::string_view bytes) { streamed.append(bytes); };
    ASSERT_TRUE(PDFPackageBuilder::writeDocument({page(), page("1123x794"), page()}, rec.host(draw), output));
    EXPECT_EQ(streamed, str(*file));
    ASSERT_EQ(outAtDraw.size(), 3u);
    // Nothing at all is out at this point, not even the file header or the standard fonts,
    // although their objects have the lowest numbers.
    EXPECT_EQ(outAtDraw[0], 0u);
    EXPECT_GT(outAtDraw[1], outAtDraw[0]) << "the first page is out before the second is drawn";
    EXPECT_GT(outAtDraw[2], outAtDraw[1]);
    EXPECT_EQ(rec.finished, 1);

    RecordingHost cancelling;
    // Check 3 comes before page 2, so page 1 has been drawn and may already have gone to the
    // output. The empty result is then the only sign that the bytes received are not a whole
    // document.
    cancelling.cancelAtCheck = 3;
    streamed.clear();
    EXPECT_FALSE(PDFPackageBuilder::writeDocument({page(), page()}, cancelling.host(draw), output));
    EXPECT_EQ(cancelling.finished, 1);
}

TEST(PDFPackageBuilder, ZeroLayoutsGiveNothingAndStillFinish) {
    RecordingHost rec;
    EXPECT_FALSE(PDFPackageBuilder::writeDocument({}, rec.host()));
    // finishAllPages is called even when there was no page to prepare, so a host can rely on it to
    // release what it holds.
    EXPECT_EQ(rec.finished, 1);
    EXPECT_TRUE(rec.progress.empty());
    EXPECT_EQ(rec.drawn, 0);
}

TEST_F(JapaneseMode, ProgressMovesInPageStepsWithThePreparationShare) {
    RecordingHost rec;
    ASSERT_TRUE(PDFPackageBuilder::writeDocument({page(), page(), page()}, rec.host()));
    ASSERT_EQ(rec.progress.size(), 6u);
    // Each page reports twice, at its start with i / n and at its end with (i + 1) / n, so the end
    // of one page and the start of the next give the same value: 1/3 twice, then 2/3 twice.
    const double expected[] = {0, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1};
    for (size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(rec.progress[i], expected[i]) << i;
    ASSERT_EQ(rec.ranges.size(), 3u);
    EXPECT_DOUBLE_EQ(rec.ranges[1].lower, 1.0 / 3);
    // The preparation of page 2 may move progress from 0.333 to 0.573. That stays below the 0.667
    // reported when the page is done, so the bar never has to step back.
    EXPECT_DOUBLE_EQ(rec.ranges[1].upper, 1.0 / 3 + 0.24);
    EXPECT_EQ(rec.texts[0], "PDFを生成中（1 / 3ページ）");
    EXPECT_EQ(rec.texts[5], "PDFを生成中（3 / 3ページ）");
    EXPECT_EQ(rec.finished, 1);
    // Two checks for each of three pages and the final one: 2 x 3 + 1 = 7.
    EXPECT_EQ(rec.checks, 7) << "before and after each preparation, and once at the end";
}

TEST(PDFPackageBuilder, ProgressTextInEnglish) {
    AppLocalizationConfig::forceJapanese = false;
    AppLocalization::resetForTesting();
    RecordingHost rec;
    PDFPackageBuilder::writeDocument({page(), page()}, rec.host());
    // The language is put back before the first ASSERT, because a failing ASSERT returns from the
    // test at once and would leave English forced for later tests.
    AppLocalizationConfig::forceJapanese.reset();
    AppLocalization::resetForTesting();
    ASSERT_EQ(rec.texts.size(), 4u);
    // Index 2 is the report at the start of page 2, after the two of page 1. Page numbers in the
    // text count from 1.
    EXPECT_EQ(rec.texts[2], "Generating PDF (page 2 of 2)");
}

TEST(PDFPackageBuilder, CancellationAtEachCheckGivesNothingAndFinishes) {
    // Checks: 1 before page 1, 2 after its preparation, 3 before page 2, 4
    // after its preparation (cancelled inside it), 5 after the loop.
    struct Case {
        int cancelAt;
        int drawn;
    };
    // Stopping at check 2 draws nothing, as drawing follows the preparation. Stopping at 3 or 4
    // leaves page 1 drawn. At 5 both pages are drawn and the document is still dropped.
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{4, 1}, Case{5, 2}}) {
        SCOPED_TRACE(c.cancelAt);
        RecordingHost rec;
        rec.cancelAtCheck = c.cancelAt;
        EXPECT_FALSE(PDFPackageBuilder::writeDocument({page(), page()}, rec.host()));
        EXPECT_EQ(rec.drawn, c.drawn) << "a page that started drawing is finished";
        EXPECT_EQ(rec.finished, 1);
    }
}

TEST(PDFPackageBuilder, HostWithoutOptionalCallbacksWritesTheDocument) {
    // The callbacks left empty must be tested before they are called. Only drawContent is given
    // here.
    PDFPackageBuilder::Host host;
    host.drawContent = drawSquare;
    EXPECT_TRUE(PDFPackageBuilder::writeDocument({page()}, host));
}

// Two pages of different paper, an image and alpha on the second, text on
// both: read back by our own reader, the fonts are written once and shared,
// each page has its media box and its own resource names.
TEST(PDFPackageBuilder, TwoPageDocumentReadsBack) {
    RecordingHost rec;
    int pageNo = 0;
    auto draw = [&pageNo](VectorDrawSink& sink, const Layout& l, const PDFPageGeometry& g) {
        drawSquare(sink, l, g);
        // The literal is split after \x9F because a hex escape takes in every hex digit that
        // follows, and the "e" is one.
        sink.drawStandardFontText("Stra\xC3\x9F" "e", false, true, false, 12, 20, 700, 0, 0, 0, 0);
        if (++pageNo == 2) {
            // Two pixels, red at alpha 128 and opaque green. The alpha below 255 is what makes the
            // image need a soft mask.
            const std::vector<uint8_t> rgba = {255, 0, 0, 128, 0, 255, 0, 255};
            sink.drawRGBAImage(rgba, 2, 1, 0, 0, 50, 25);
            sink.moveTo(0, 0);
            sink.lineTo(100, 100);
            sink.strokePath(0, 0, 0, 0.5, 2);
        }
    };
    const auto file = PDFPackageBuilder::writeDocument({page(), page("1123x794", 50)}, rec.host(draw));
    ASSERT_TRUE(file);

    auto doc = PDFDocument2::create(PDFBytes(*file));
    ASSERT_TRUE(doc);
    const std::vector<PDFDict> pages = doc->pages();
    ASSERT_EQ(pages.size(), 2u);
    const PDFPageBox box1 = doc->pageBox(pages[0]);
    const PDFPageBox box2 = doc->pageBox(pages[1]);
    // Exact comparison works because 595.5 and 842.25 have exact binary forms.
    EXPECT_EQ(box1.width, 595.5);
    EXPECT_EQ(box1.height, 842.25);
    EXPECT_EQ(box2.width, 842.25);
    EXPECT_EQ(box2.height, 595.5);

    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const PDFObj resources = doc->resolve(pages[i].get("Resources"));
        ASSERT_TRUE(resources.isDict());
        const PDFObj fonts = doc->resolve(resources.asDict()->get("Font"));
        ASSERT_TRUE(fonts.isDict());
        EXPECT_EQ(fonts.asDict()->size(), 1u) << "only the font the page's text uses";
        EXPECT_EQ(fonts.asDict()->get("F2").asRef(), (PDFRef{2, 0})) << "one font object for both pages";
        const PDFObj f2 = doc->object(2);
        ASSERT_TRUE(f2.isDict());
        EXPECT_TRUE(f2.asDict()->get("BaseFont").isName("Helvetica-Bold"));
        const std::string content(doc->pageContents(pages[i]).view());
        // The two UTF-8 bytes of the ß come out as the single byte DF, the code it has in the
        // standard fonts' encoding.
        EXPECT_NE(content.find("/F2 12 Tf\n1 0 0 1 20 700 Tm\n(Stra\xDF" "e) Tj\n"), std::string::npos);
    }
    // rfind with position 0 can only match at the very start, so this tests a prefix: the scale
    // has to come before all drawing.
    EXPECT_EQ(std::string(doc->pageContents(pages[1]).view()).rfind("0.375 0 0 0.375 0 0 cm\n", 0), 0u)
        << "at 50 % the page area is twice the paper";

    const PDFObj resources2 = doc->resolve(pages[1].get("Resources"));
    const PDFObj xobjects = doc->resolve(resources2.asDict()->get("XObject"));
    ASSERT_TRUE(xobjects.isDict());
    const PDFObj image = doc->resolve(xobjects.asDict()->get("Im1"));
    ASSERT_TRUE(image.isStream());
    EXPECT_EQ(image.dictionary()->get("Width").asInteger(), 2);
    const PDFObj mask = doc->resolve(image.dictionary()->get("SMask"));
    ASSERT_TRUE(mask.isStream());
    const auto alpha = doc->decodeStreamData(mask);
    ASSERT_TRUE(alpha);
    // The RGBA pixels are taken apart: the alpha bytes go to the mask and the colours, not
    // multiplied by alpha, stay in the image.
    EXPECT_EQ(alpha->toVector(), (std::vector<uint8_t>{128, 255}));
    const auto rgb = doc->decodeStreamData(image);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->toVector(), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
    const PDFObj states = doc->resolve(resources2.asDict()->get("ExtGState"));
    ASSERT_TRUE(states.isDict());
    const PDFObj gs1 = doc->resolve(states.asDict()->get("GS1"));
    ASSERT_TRUE(gs1.isDict());
    EXPECT_EQ(gs1.asDict()->get("CA").asNumber(), 0.5);

    int fontObjects = 0;
    for (const auto& [number, entry] : doc->xref()) {
        const PDFObj o = doc->object(number);
        if (o.isDict() && o.asDict()->get("Type").isName("Font")) ++fontObjects;
    }
    // All eight standard fonts are in the file although the pages use one of them, and the second
    // page adds no copies.
    EXPECT_EQ(fontObjects, 8);
}

TEST(PDFPackageBuilder, WrittenDocumentPassesQpdfAndKeepsItsText) {
    ORV_REQUIRE_PROGRAM("qpdf");
    ORV_REQUIRE_PROGRAM("pdftotext");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    auto draw = [](VectorDrawSink& sink, const Layout& l, const PDFPageGeometry& g) {
        drawSquare(sink, l, g);
        sink.fillPath(1, 0, 0, 0.3, true);
        // Parentheses and the backslash have a meaning of their own inside a PDF string, so this
        // text only reads back whole if they were escaped.
        sink.drawStandardFontText("Gro\xC3\x9F" "e (Stra\xC3\x9F" "e) \\ ok", true, false, true, 14, 40, 600, 0, 0, 0,
                                  0);
        const std::vector<uint8_t> rgba = {255, 0, 0, 128};
        sink.drawRGBAImageTransformed(rgba, 1, 1, 20, 0, 0, 20, 300, 300);
        PDFGradientBuilder::ResolvedGradient gradient;
        gradient.geometry = PDFGradientBuilder::ResolvedGradient::Radial{50, 50, 60, 60, 40, 1.5, 0};
        // The middle stop has alpha 0.2, so the gradient varies in opacity as well as in colour.
        gradient.stops = {{0, 1, 0, 0, 1}, {0.5, 0, 1, 0, 0.2}, {1, 0, 0, 1, 1}};
        sink.moveTo(0, 0);
        sink.lineTo(200, 0);
        sink.lineTo(200, 200);
        sink.closePath();
        sink.fillPathWithGradient(gradient, false);
    };
    RecordingHost rec;
    const auto file = PDFPackageBuilder::writeDocument({page(), page()}, rec.host(draw));
    ASSERT_TRUE(file);
    const std::string path = dir.write("doc.pdf", *file);
    const auto check = testsupport::runShell("qpdf --check " + testsupport::shellQuoted(path));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    const auto words = testsupport::runShell("pdftotext -enc UTF-8 " + testsupport::shellQuoted(path) + " -");
    EXPECT_EQ(words.exitCode, 0) << words.output;
    EXPECT_NE(words.output.find("Gro\xC3\x9F" "e (Stra\xC3\x9F" "e) \\ ok"), std::string::npos) << words.output;
}

// Batch export keeps the writer between pages: an embedded font used on two
// pages is reserved at first use and written once, after the last page.
TEST(PDFPackageBuilder, SinglePagesShareEmbeddedFontsWrittenAtTheEnd) {
    pdftest::ScriptedFonts scripted;
    // Both characters resolve to font 4, as glyphs 7 and 9, so the two pages must end up sharing
    // one embedded font.
    scripted.glyphs = {{U'\u65E5', {4, 7}}, {U'\u672C', {4, 9}}};
    const FontEmbedSource source = scripted.source();
    auto registry = EmbeddedFontRegistry::make(source);

    // The same opening as a whole document, done by hand: fonts 1 to 8, then the page tree as 9,
    // which every page needs as its parent.
    PDFWriter w;
    const auto fontIds = PDFStandardFonts::writeFontObjects(w);
    const int64_t tree = w.allocateId();
    const PDFPageGeometry geometry = PDFPageGeometry::init(std::nullopt, std::nullopt);
    std::vector<int64_t> kids;
    // The second word repeats the first character and adds another, so page 2 reuses glyph 7 and
    // brings in glyph 9.
    for (const char* word : {"\xE6\x97\xA5", "\xE6\x97\xA5\xE6\x9C\xAC"}) {
        kids.push_back(PDFPackageBuilder::writeSinglePage(
            w, tree, fontIds, registry, source, page(), geometry,
            [word](VectorDrawSink& sink, const Layout&, const PDFPageGeometry&) {
                EXPECT_TRUE(sink.drawEmbeddedFontGlyphs(word, 1, false, false, 12, 10, 10, 0, 0, 0, 0));
            }));
    }
    // Page 1: font number 10 reserved while drawing, content 11, page 12;
    // page 2: content 13, page 14.
    EXPECT_EQ(kids, (std::vector<int64_t>{12, 14}));
    EXPECT_EQ(pdftest::object(w, 10), nullptr) << "filled in only when the document is finished";
    for (int64_t kid : kids) EXPECT_NE(text(w, kid).find("/CF1 10 0 R"), std::string::npos);

    // Has to follow the last page: the subset is made from the glyphs of all pages, and a font
    // written after page 1 would lack glyph 9.
    const auto file = PDFDocumentSkeleton::finishDocument(w, *registry, tree, kids);
    ASSERT_TRUE(file);
    EXPECT_NE(text(w, 10).find("/Subtype /Type0"), std::string::npos);
    EXPECT_EQ(registry->states().at(4).usedGlyphs, (std::set<uint16_t>{7, 9}));
    auto doc = PDFDocument2::create(PDFBytes(*file));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pages().size(), 2u);
}

}  // namespace
