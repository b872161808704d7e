// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string str(const JSONObject& o, const char* key) {
    const JSONValue* v = o.find(key);
    return v && v->ifString() ? *v->ifString() : "";
}
double num(const JSONObject& o, const char* key) { return *o.find(key)->ifNumber(); }

// F1: widths 500 for A to Z and the space; F2: no widths, one byte per character.
std::shared_ptr<const PDFFontTables> testFonts() {
    auto t = std::make_shared<PDFFontTables>();
    auto w = std::make_shared<PDFCodeWidthMap>();
    for (int c = 'A'; c <= 'Z'; ++c) w->set(c, 500);
    w->set(' ', 250);
    t->fontWidthMaps["F1"] = w;
    t->fontBaseFontName["F1"] = "Helvetica";
    return t;
}

struct Content {
    std::shared_ptr<PDFDocument2> doc = pdfContentFixture("/MediaBox [0 0 612 792]");
    VecState state{CGRect(0, 0, 612, 792), 0};
    PDFDict ext, xobj;

    Content() {
        state.useFonts(testFonts());
        state.gstate.fillColor = {0, 0, 0, 1};
    }
    void run(const std::string& content) {
        ContentScanner sc(PDFBytes::copyOf(content), state.budget->limits.maxOperands);
        runPDFContentStream(PDFRun{sc, state, *doc, 0, ext, xobj});
    }
};

// The text of the one run that showing text in F1 at 10 points gives.
std::string shownText(const std::string& operators) {
    Content r;
    r.run("BT /F1 10 Tf 100 700 Td " + operators + " ET");
    if (r.state.annots.size() != 1) return "<" + std::to_string(r.state.annots.size()) + " runs>";
    return str(r.state.annots[0], "text");
}

// A size below 1 against a large text matrix draws at their product: 0.1
// under a matrix of 100 is 10 points, and the run is as wide as its glyphs.
TEST(PDFTextOperators, SmallFontSizeUnderALargeTextMatrix) {
    Content r;
    r.run("BT /F1 0.1 Tf 100 0 0 100 72 700 Tm (AB) Tj (C) Tj ET");
    ASSERT_EQ(r.state.annots.size(), 2u);
    EXPECT_DOUBLE_EQ(num(r.state.annots[0], "size"), 10);
    EXPECT_DOUBLE_EQ(num(r.state.annots[0], "w"), 10);  // two glyphs of 500 at 10 points
    EXPECT_DOUBLE_EQ(num(r.state.annots[1], "baselineX"), 82);
}

// A kerning number before a TJ array's first string moves where the run
// starts (a header's right-hand part set with one large move), and is no
// part of the run's width.
TEST(PDFTextOperators, TJLeadingMovePlacesTheRun) {
    Content r;
    r.run("BT /F1 10 Tf 100 700 Td (AB) Tj [-5000 (C)] TJ [-1000] TJ (D) Tj ET");
    ASSERT_EQ(r.state.annots.size(), 3u);
    EXPECT_DOUBLE_EQ(num(r.state.annots[1], "baselineX"), 160);
    EXPECT_DOUBLE_EQ(num(r.state.annots[1], "w"), 5);
    EXPECT_DOUBLE_EQ(num(r.state.annots[2], "baselineX"), 165);
}

TEST(PDFTextOperators, TJShowsOneRunWithKerningInItsAdvance) {
    Content r;
    r.run("BT /F1 10 Tf 100 700 Td [(A) -500 (B)] TJ ET");
    ASSERT_EQ(r.state.annots.size(), 1u);
    const auto& o = r.state.annots[0];
    EXPECT_EQ(str(o, "text"), "A B");
    EXPECT_DOUBLE_EQ(num(o, "w"), 5 + 5 + 5);
    EXPECT_EQ(str(o, "fontName"), "Helvetica");
    EXPECT_DOUBLE_EQ(r.state.gstate.textMatrix.tx, 115);
    // Nothing to show: no run, no move.
    Content e;
    e.run("BT /F1 10 Tf [] TJ [-500] TJ ET");
    EXPECT_TRUE(e.state.annots.empty());
    EXPECT_EQ(e.state.gstate.textMatrix.tx, 0);
}

// A kerning gap that would separate the strings shown one by one separates
// them inside one array too: one space between word-like characters once
// the gap passes a tenth of the font size, after horizontal scaling.
TEST(PDFTextOperators, TJKerningGapsBetweenWordsBecomeSpaces) {
    const struct {
        const char* content;
        const char* text;
    } cases[] = {
        {"[(A) -500 (B)]", "A B"},
        {"[(QUERY) -333 (INSTALLED) -333 (PACKAGES)]", "QUERY INSTALLED PACKAGES"},
        {"[(A) -50 (B)]", "AB"},    // kerning inside a word
        {"[(A) -100 (B)]", "AB"},   // exactly a tenth of the size
        {"[(A) -120 (B)]", "A B"},
        {"[(A) 500 (B)]", "AB"},    // positive kerning pulls together
        {"[(A) -1200 (B)]", "A B"}, // one space, however wide the gap between words
        {"[(A) -300 -300 (B)]", "A B"},   // the numbers between two strings add up
        {"[(A) 400 -480 (B)]", "AB"},
        {"[(A) -500 () (B)]", "A B"},     // an empty string is no word
        {"[(A ) -500 (B)]", "A B"},       // already a space
        {"[(A) -500 ( B)]", "A B"},
        {"[(A) -500 (-B)]", "A -B"},      // a word space before any character
        {"[(A) -150 (-B)]", "A-B"},       // but only a word space past word-like ones
        {"[(A) -500 (.)]", "A."},         // except closing punctuation
        {"[(\\() -500 (B)]", "(B"},        // and after opening punctuation
        {"50 Tz [(A) -150 (B)]", "AB"},   // 1.5 at half width: 0.75
        {"50 Tz [(A) -500 (B)]", "A B"},
        {"200 Tz [(A) -80 (B)]", "A B"},  // 0.8 at double width: 1.6
        {"100 Tz [(A) -80 (B)]", "AB"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownText(std::string(c.content) + " TJ"), c.text) << c.content;
    // The space is in the text only: the run's width and the move are those of the glyphs and the kerning.
    Content r;
    r.run("BT /F1 10 Tf 2 0 0 2 100 700 Tm [(A) -500 (B)] TJ ET");
    ASSERT_EQ(r.state.annots.size(), 1u);
    EXPECT_EQ(str(r.state.annots[0], "text"), "A B");
    EXPECT_DOUBLE_EQ(num(r.state.annots[0], "w"), 2 * 15);
    EXPECT_DOUBLE_EQ(r.state.gstate.textMatrix.tx, 130);
}

// In a monospaced font every glyph takes one column: a move of half a column
// or more between two glyphs leaves a column blank, a space whatever the
// characters either side (a listing's closing brace set in its column after
// the line's number; before, it was joined to the number). Not a smaller
// move, and not in a font that only its name calls monospaced (a subset tag
// with OCR in it) whose widths differ.
TEST(PDFTextOperators, AMoveOfHalfAColumnInAMonospacedFontIsASpace) {
    auto fonts = std::make_shared<PDFFontTables>();
    auto columns = std::make_shared<PDFCodeWidthMap>(), proportional = std::make_shared<PDFCodeWidthMap>();
    for (int c = 32; c <= 126; ++c) columns->set(c, 600);
    for (int c = 'A'; c <= 'Z'; ++c) proportional->set(c, 500 + 10 * (c - 'A'));
    proportional->set('.', 250);
    fonts->fontWidthMaps["M1"] = columns;
    fonts->fontWidthMaps["M2"] = proportional;
    fonts->fontIsMono["M1"] = fonts->fontIsMono["M2"] = true;
    const struct {
        const char* content;
        const char* text;
    } cases[] = {
        {"/M1 10 Tf [(112) -1200 (})] TJ", "112 }"},
        {"/M1 10 Tf [(112) -300 (})] TJ", "112 }"},
        {"/M1 10 Tf [(112) -250 (})] TJ", "112}"},
        {"/M1 10 Tf [(x) -600 (;)] TJ", "x ;"},
        {"/M2 10 Tf [(AB) -300 (.)] TJ", "AB."},
    };
    for (const auto& c : cases) {
        Content r;
        r.state.useFonts(fonts);
        r.run(std::string("BT 100 700 Td ") + c.content + " ET");
        ASSERT_EQ(r.state.annots.size(), 1u) << c.content;
        EXPECT_EQ(str(r.state.annots[0], "text"), c.text) << c.content;
    }
}

// How far the page moves on at each space of a run travels with it, in
// layout units, so that the words after it can be placed where the PDF set
// them: the kerning gap a word space stands for, or the advance of a space
// the font shows itself, word spacing included.
TEST(PDFTextOperators, TJWordSpacesKeepTheGapsTheArraySetThem) {
    const auto gaps = [](const JSONObject& o) {
        std::vector<double> out;
        const JSONValue* v = o.find("gaps");
        if (v && v->ifArray())
            for (const JSONValue& g : *v->ifArray()) out.push_back(g.ifNumber() ? *g.ifNumber() : -99);
        return out;
    };
    const struct {
        const char* content;
        const char* text;
        std::vector<double> gaps;
    } cases[] = {
        // 10 points under a matrix of 2: a thousandth of the size is 0.02.
        {"[(A) -333 (B) -500 (C)] TJ", "A B C", {6.66, 10}},
        {"[(A B) -400 (C)] TJ", "A B C", {5, 8}},   // the font's own space: 250 at 10 points
        {"3 Tw [(A B) -400 (C)] TJ", "A B C", {11, 8}},  // and 3 of word spacing
        {"[(A ) -100 (B) 50 ( C)] TJ", "A B C", {7, 4}},  // and the moves beside it
        // Kerning inside a word is taken up by the space after it.
        {"[(A) 30 (B) -500 (C) 20 (D B) -400 (C)] TJ", "AB CD B C", {9.4, 4.6, 8}},
        // Down to 0.6 of the space, so that the words stay apart.
        {"[(A) 300 (B) -500 (C)] TJ", "AB C", {6}},
        {"[(A) -50 (B)] TJ", "AB", {}},             // kerning inside a word: no space, no gap
        {"[(  A) -400 (B)] TJ", " A B", {10, 8}},   // leading spaces kept as one, as wide as both
        {"( A B) Tj", " A B", {5, 5}},                // one space kept as it was, with its width
        {"(A B ) Tj", "A B ", {5, 5}},
        {"(A B  ) Tj", "A B ", {5, 10}},            // trailing spaces kept as one, as wide as both
        {"(A B) Tj", "A B", {5}},
        {"2 Tw (A B) Tj", "A B", {9}},
    };
    for (const auto& c : cases) {
        Content r;
        r.run(std::string("BT /F1 10 Tf 2 0 0 2 100 700 Tm ") + c.content + " ET");
        ASSERT_EQ(r.state.annots.size(), 1u) << c.content;
        EXPECT_EQ(str(r.state.annots[0], "text"), c.text) << c.content;
        const std::vector<double> got = gaps(r.state.annots[0]);
        ASSERT_EQ(got.size(), c.gaps.size()) << c.content;
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.gaps[k], 1e-9) << c.content << " space " << k;
    }
    // The kerning inside the last word, after the last space, goes with the
    // run for the space that follows it in the next one.
    Content r;
    r.run("BT /F1 10 Tf 2 0 0 2 100 700 Tm [(A) -500 (B) 30 (C)] TJ ET");
    ASSERT_EQ(r.state.annots.size(), 1u);
    const JSONValue* kern = r.state.annots[0].find("kern");
    ASSERT_TRUE(kern && kern->ifNumber());
    EXPECT_NEAR(*kern->ifNumber(), -0.6, 1e-9);
}

// Office writers show their text in composite fonts (Identity-H, a glyph id
// per code, the space by whatever id the subset gave it), with character
// spacing and kerning as in any other font. Their runs keep the gaps and
// word widths that the same text in a one-byte font of the same widths
// keeps; without them the words of a justified line drifted by up to a
// point from where the PDF sets them. A composite font without a ToUnicode,
// or a string that ends inside a code, tells no space.
TEST(PDFTextOperators, CompositeFontsKeepTheGapsAndWordsOfTheirRuns) {
    const auto numbers = [](const JSONObject& o, const char* key) {
        std::vector<double> out;
        const JSONValue* v = o.find(key);
        if (v && v->ifArray())
            for (const JSONValue& g : *v->ifArray()) out.push_back(g.ifNumber() ? *g.ifNumber() : -99);
        return out;
    };
    // C1 shows A to Z as 0x0024 to 0x003D and the space as 0x0003, at F1's widths.
    const auto composite = [](bool toUnicode) {
        auto tables = std::make_shared<PDFFontTables>(*testFonts());
        auto widths = std::make_shared<PDFCodeWidthMap>();
        auto text = std::make_shared<PDFCodeTextMap>();
        for (int c = 'A'; c <= 'Z'; ++c) {
            widths->set(c - 'A' + 0x24, 500);
            text->set(uint32_t(c - 'A' + 0x24), std::string(1, char(c)));
        }
        widths->set(0x03, 250);
        text->set(0x03, " ");
        tables->fontWidthMaps["C1"] = widths;
        if (toUnicode) tables->fontUnicodeMaps["C1"] = text;
        tables->fontTwoByte.insert("C1");
        for (const char* name : {"F1", "C1"})
            tables->fontEmbeddedFont[name] = std::make_shared<const EmbeddedFontImport::Extracted>(
                EmbeddedFontImport::Extracted{{}, EmbeddedFontImport::SourceKind::fontFile2, 0, "00000000000000f1"});
        return tables;
    };
    // Each string of a case in F1's one-byte codes, written again in C1's.
    const auto twoByte = [](const std::string& content) {
        std::string out;
        bool inString = false;
        for (const char c : content) {
            if (c == '(' || c == ')') {
                inString = c == '(';
                out += inString ? '<' : '>';
            } else if (inString) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "%04X", c == ' ' ? 3 : c - 'A' + 0x24);
                out += hex;
            } else {
                out += c;
            }
        }
        return out;
    };
    const char* cases[] = {
        "[(A) -333 (B) -500 (C)] TJ",
        "[(A B) -400 (C)] TJ",
        "3 Tw [(A B) -400 (C)] TJ",
        "[(A) 30 (B) -500 (C) 20 (D B) -400 (C)] TJ",
        "-0.5 Tc [(AB CD) -20 (EF G)] TJ",
        "0.25 Tc (AB CD E) Tj",
        "(AB CD) Tj",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        std::vector<JSONObject> runs;
        for (const bool composed : {false, true}) {
            Content r;
            r.state.useFonts(composite(true));
            r.run(std::string("BT /") + (composed ? "C1" : "F1") + " 10 Tf 2 0 0 2 100 700 Tm " +
                  (composed ? twoByte(c) : std::string(c)) + " ET");
            ASSERT_EQ(r.state.annots.size(), 1u);
            runs.push_back(r.state.annots[0]);
        }
        EXPECT_EQ(str(runs[1], "text"), str(runs[0], "text"));
        for (const char* key : {"gaps", "words"}) {
            const std::vector<double> want = numbers(runs[0], key), got = numbers(runs[1], key);
            ASSERT_FALSE(want.empty()) << key;
            ASSERT_EQ(got.size(), want.size()) << key;
            for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << key << k;
        }
    }
    for (const auto& [toUnicode, content] : {std::pair{false, "<00240003002500030026> Tj"},
                                             std::pair{true, "<002400030025000300> Tj"}}) {
        SCOPED_TRACE(content);
        Content r;
        r.state.useFonts(composite(toUnicode));
        r.run(std::string("BT /C1 10 Tf 2 0 0 2 100 700 Tm ") + content + " ET");
        for (const JSONObject& o : r.state.annots) EXPECT_TRUE(numbers(o, "gaps").empty()) << str(o, "text");
    }
}

// A writer that shapes its text sets each mark (a glyph of no advance) back
// over the letter before it by a move, and the next cluster where the
// glyphs' own advances end, by a move back or a position of its own. The
// moves not undone within the array are no part of the run's width (the
// layout draws the cluster at its glyphs' advances and the next run from
// there), while they stay the word's kerning and the PDF's position still
// moves by them. The mark here is ^ (no advance, reading as the combining
// acute accent), at 10 points under a matrix of 2: a glyph of 500 is 10
// wide, a move of 120 is 2.4.
TEST(PDFTextOperators, MovesThatSetAMarkBackAreNoPartOfTheRunsWidth) {
    auto fonts = std::make_shared<PDFFontTables>(*testFonts());
    auto widths = std::make_shared<PDFCodeWidthMap>(*fonts->fontWidthMaps["F1"]);
    widths->set('^', 0);
    widths->set('*', 500);
    fonts->fontWidthMaps["F1"] = widths;
    auto text = std::make_shared<PDFCodeTextMap>();
    text->set('^', "\u0301");
    fonts->fontUnicodeMaps["F1"] = text;
    const struct {
        const char* content;
        const char* text;
        double w;
        double kern;
        double penAfter;  // where the PDF's position stands after the array
    } cases[] = {
        // The mark set back over its letter, the next cluster placed anew.
        {"[(A) 120 (^)] TJ", "A\u0301", 10, -2.4, 107.6},
        {"[(A) 120 (^) 150 (^)] TJ", "A\u0301\u0301", 10, -5.4, 104.6},  // two marks stacked
        // Undone before the next letter: the run is as wide as the PDF sets it.
        {"[(A) 120 (^) -120 (B)] TJ", "A\u0301B", 20, 0, 120},
        // A move before a letter of an advance is the word's kerning and width.
        {"[(A) 120 (B)] TJ", "AB", 17.6, -2.4, 117.6},
        // So is one before a mark shown on a glyph that is no letter (a
        // dotted circle), whose text may come to be the mark's alone.
        {"[(*) 120 (^)] TJ", "*\u0301", 7.6, -2.4, 107.6},
    };
    for (const auto& c : cases) {
        Content r;
        r.state.useFonts(fonts);
        r.run(std::string("BT /F1 10 Tf 2 0 0 2 100 700 Tm ") + c.content + " ET");
        ASSERT_EQ(r.state.annots.size(), 1u) << c.content;
        const JSONObject& o = r.state.annots[0];
        EXPECT_EQ(str(o, "text"), c.text) << c.content;
        EXPECT_NEAR(num(o, "w"), c.w, 1e-9) << c.content;
        const JSONValue* kern = o.find("kern");
        EXPECT_NEAR(kern && kern->ifNumber() ? *kern->ifNumber() : 0, c.kern, 1e-9) << c.content;
        EXPECT_NEAR(r.state.gstate.textMatrix.tx, c.penAfter, 1e-9) << c.content;
    }
    // The next cluster, set where the letter's advance ends, follows the run
    // without a gap.
    Content r;
    r.state.useFonts(fonts);
    r.run("BT /F1 10 Tf 2 0 0 2 100 700 Tm [(A) 120 (^)] TJ 2 0 0 2 110 700 Tm (B) Tj ET");
    ASSERT_EQ(r.state.annots.size(), 2u);
    EXPECT_NEAR(num(r.state.annots[0], "baselineX") + num(r.state.annots[0], "w"), num(r.state.annots[1], "baselineX"),
                1e-9);
}

// A row of leader dots after a title, as pdfTeX sets a contents line: the
// first dot is moved by a kerning number that lines it up with the dots of
// the lines above, the others follow half an em apart. The first dot's gap
// is that of the space before it (it used to be lost as kerning inside the
// title, and the row was drawn shifted by the difference), and the dot is a
// word of its own width. A full stop joined to its word stays with it.
TEST(PDFTextOperators, LeaderDotsKeepTheGapBeforeTheirFirstDot) {
    auto tables = std::make_shared<PDFFontTables>(*testFonts());
    auto widths = std::make_shared<PDFCodeWidthMap>(*tables->fontWidthMaps["F1"]);
    widths->set('.', 250);
    tables->fontWidthMaps["F1"] = widths;
    const auto numbers = [](const JSONObject& o, const char* key) {
        std::vector<double> out;
        if (const JSONValue* v = o.find(key); v && v->ifArray())
            for (const JSONValue& g : *v->ifArray()) out.push_back(g.ifNumber() ? *g.ifNumber() : -99);
        return out;
    };
    const struct {
        const char* content;
        const char* text;
        std::vector<double> gaps, words;
        double kern;
    } cases[] = {
        // 10 points under a matrix of 2: a thousandth of the size is 0.02.
        {"[(AB) -814 (.) -500 (.) -500 (.) -500 (.)] TJ", "AB . . . .", {16.28, 10, 10, 10}, {20, 5, 5, 5, 5}, 0},
        // The kerning inside the title, which the layout does not draw, is
        // taken up by that space, so that the dots stay where they were set.
        {"[(A) 20 (B) -814 (.) -500 (.) -500 (.)] TJ", "AB . . .", {15.88, 10, 10}, {20, 5, 5, 5}, 0},
        // A full stop after a word is no leader.
        {"[(AB) -30 (.) -500 (C)] TJ", "AB. C", {10.6}, {25, 10}, 0},
        // A word processor's dot leader, packed, its first dot a tab's gap
        // from the title; an ellipsis packed against its word stays on it.
        {"[(AB) -161 (.) -2.5 (.) -2.5 (.)] TJ", "AB ...", {3.22}, {20, 15}, 0.1},
        {"[(AB) -2.5 (.) -2.5 (.) -2.5 (.)] TJ", "AB...", {}, {35}, 0.15},
    };
    for (const auto& c : cases) {
        Content r;
        r.state.useFonts(tables);
        r.run(std::string("BT /F1 10 Tf 2 0 0 2 100 700 Tm ") + c.content + " ET");
        ASSERT_EQ(r.state.annots.size(), 1u) << c.content;
        const JSONObject& o = r.state.annots[0];
        EXPECT_EQ(str(o, "text"), c.text) << c.content;
        for (const auto& [key, want] : {std::pair{"gaps", c.gaps}, std::pair{"words", c.words}}) {
            const std::vector<double> got = numbers(o, key);
            ASSERT_EQ(got.size(), want.size()) << c.content << " " << key;
            for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << c.content << " " << key << k;
        }
        const JSONValue* kern = o.find("kern");
        EXPECT_NEAR(kern && kern->ifNumber() ? *kern->ifNumber() : 0, c.kern, 1e-9) << c.content;
    }
}

// For a font the file does not embed, which is drawn in a face of other
// widths, the run also keeps how wide the PDF sets each word: its glyphs and
// character spacing, without the kerning that its spaces take up.
TEST(PDFTextOperators, RunsOfFontsNotEmbeddedKeepTheWidthsOfTheirWords) {
    const struct {
        const char* content;
        const char* text;
        std::vector<double> words;
    } cases[] = {
        // 10 points under a matrix of 2: a glyph of 500 is 10 wide.
        {"[(A) 30 (B) -500 (C) 20 (D B) -400 (C)] TJ", "AB CD B C", {20, 20, 10, 10}},
        {"2 Tw (A B) Tj", "A B", {10, 10}},
        {"1 Tc (AB C) Tj", "AB C", {24, 12}},
        {"[(  A) -400 (B)] TJ", " A B", {0, 10, 10}},  // nothing before the leading space
        {"[(A) -50 (B)] TJ", "AB", {20}},              // one word: its width, for the line it joins
    };
    for (const auto& c : cases) {
        Content r;
        r.run(std::string("BT /F1 10 Tf 2 0 0 2 100 700 Tm ") + c.content + " ET");
        ASSERT_EQ(r.state.annots.size(), 1u) << c.content;
        EXPECT_EQ(str(r.state.annots[0], "text"), c.text) << c.content;
        std::vector<double> got;
        if (const JSONValue* v = r.state.annots[0].find("words"); v && v->ifArray())
            for (const JSONValue& w : *v->ifArray()) got.push_back(w.ifNumber() ? *w.ifNumber() : -99);
        ASSERT_EQ(got.size(), c.words.size()) << c.content;
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.words[k], 1e-9) << c.content << " word " << k;
    }
    // Widths measured in the face that draws a font (Times without widths of
    // its own, drawn in the sans face) say nothing of where the PDF sets its
    // words: the gaps are kept, the words are not.
    Content r;
    auto tables = std::make_shared<PDFFontTables>(*testFonts());
    tables->fontWidthsOfAnotherFace.insert("F1");
    r.state.useFonts(tables);
    r.run("BT /F1 10 Tf 2 0 0 2 100 700 Tm 2 Tw (A B) Tj ET");
    ASSERT_EQ(r.state.annots.size(), 1u);
    EXPECT_TRUE(r.state.annots[0].find("gaps"));
    EXPECT_FALSE(r.state.annots[0].find("words"));
}

// Content shown in one text object, and the runs it must give.
struct PlacedRuns {
    const char* content;
    std::vector<std::string> texts;
    std::vector<double> x, w;  // of each run, in layout points
    double tx;                 // text matrix afterwards
};

void expectPlacedRuns(const PlacedRuns& c) {
    Content r;
    r.run(std::string("BT ") + c.content + " ET");
    ASSERT_EQ(r.state.annots.size(), c.texts.size()) << c.content;
    for (size_t k = 0; k < c.texts.size(); ++k) {
        EXPECT_EQ(str(r.state.annots[k], "text"), c.texts[k]) << c.content << " run " << k;
        EXPECT_NEAR(num(r.state.annots[k], "baselineX"), c.x[k], 1e-9) << c.content << " run " << k;
        EXPECT_NEAR(num(r.state.annots[k], "w"), c.w[k], 1e-9) << c.content << " run " << k;
    }
    EXPECT_NEAR(r.state.gstate.textMatrix.tx, c.tx, 1e-9) << c.content;
}

// A gap far wider than a word space (axis tick labels, table cells set in
// one array) starts a run of its own at the place the kerning moves it to;
// each run is as wide as its glyphs and the kerning between them, and the
// move after the array is that of the whole array. So does a move back as
// far (a table of contents whose writer shows the leader dots and the page
// number first, then moves back to the entry's start); a move back of about
// a glyph (kerning, an overstruck letter) keeps the text one run. A font
// without widths gives no place, so its text stays one run.
TEST(PDFTextOperators, TJWideGapsPlaceRunsApart) {
    const PlacedRuns cases[] = {
        {"/F1 10 Tf 100 700 Td [(A) -3000 (BC) -500 (D) -1300 (E)] TJ (F) Tj",
         {"A", "BC D", "E", "F"}, {100, 135, 168, 173}, {5, 20, 5, 5}, 178},
        {"/F1 10 Tf 100 700 Td [(D)-3584.71(B)-3750.33(C)] TJ", {"D", "B", "C"}, {100, 140.8471, 183.3504},
         {5, 5, 5}, 188.3504},
        {"/F1 10 Tf 2 0 0 2 100 700 Tm [(A) -3000 (B)] TJ", {"A", "B"}, {100, 170}, {10, 10}, 180},
        {"/F1 10 Tf 50 Tz 100 700 Td [(A) -3000 (B)] TJ", {"A", "B"}, {100, 117.5}, {2.5, 2.5}, 120},
        {"/F1 10 Tf 100 700 Td [(A) -3000 () -3000 (B)] TJ", {"A", "B"}, {100, 165}, {5, 5}, 170},
        {"/F1 10 Tf 100 700 Td [-2000 (A) -3000 (B) -4000] TJ", {"A", "B"}, {120, 155}, {5, 5}, 200},
        {"/F2 10 Tf 100 700 Td [(A) -3000 (B)] TJ", {"A B"}, {100}, {30}, 130},
        {"/F1 10 Tf 300 700 Td [(AB) 8000 (C)] TJ", {"AB", "C"}, {300, 230}, {10, 5}, 235},
        {"/F1 10 Tf 300 700 Td [(A A F) 30000 (B C) -3000 (D)] TJ", {"A A F", "B C", "D"}, {300, 20, 62.5},
         {20, 12.5, 5}, 67.5},
        {"/F1 10 Tf 300 700 Td [(AB) 1000 (C)] TJ", {"ABC"}, {300}, {5}, 305},
    };
    for (const PlacedRuns& c : cases) expectPlacedRuns(c);
}

// Character spacing as wide as a word space parts the characters of one
// string as that gap would part two runs; the run's width stays that of the
// glyphs and the spacing.
TEST(PDFTextOperators, WideCharacterSpacingPartsWords) {
    const struct {
        const char* content;
        const char* text;
    } cases[] = {
        {"3 Tc (YL) Tj", "Y L"},
        {"2 Tc (YL) Tj", "YL"},          // a fifth of the size: letter spacing, not a word space
        {"2.5 Tc (][) Tj", "] ["},
        {"3 Tc (A.) Tj", "A."},          // nothing before closing punctuation
        {"3 Tc (\\(A) Tj", "(A"},        // nor after opening punctuation
        {"3 Tc (A B) Tj", "A B"},        // a space keeps its one space
        {"-3 Tc (AB) Tj", "AB"},
        {"50 Tz 3 Tc (AB) Tj", "AB"},    // 1.5 at half width
        {"3 Tc [(AB) -500 (C)] TJ", "A B C"},
        {"0 Tc (AB) Tj", "AB"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownText(c.content), c.text) << c.content;
    Content r;
    r.run("BT /F1 10 Tf 100 700 Td 3 Tc (YL) Tj ET");
    ASSERT_EQ(r.state.annots.size(), 1u);
    EXPECT_DOUBLE_EQ(num(r.state.annots[0], "w"), 5 + 5 + 3);
}

// A space far wider than a word space inside one string (a running head
// whose word spacing carries its middle part across the page, as groff sets
// "DOT(1)  General Commands Manual") is a move: the text either side becomes
// a run of its own where the PDF sets it, as a wide kerning gap parts a TJ
// array, and the text matrix moves as far as the whole string. Where the
// gap is no wider than two runs would be joined across, or the font gives
// no widths, the string stays one run.
TEST(PDFTextOperators, SpacesFarWiderThanAWordSpaceSetTheTextApart) {
    const PlacedRuns cases[] = {
        {"/F1 10 Tf 100 700 Td 100 Tw (A BC) Tj", {"A", "BC"}, {100, 207.5}, {5, 10}, 217.5},
        {"/F1 10 Tf 100 700 Td 10 Tw (A B) Tj", {"A", "B"}, {100, 117.5}, {5, 5}, 122.5},
        {"/F1 10 Tf 100 700 Td 9.5 Tw (A B) Tj", {"A B"}, {100}, {22}, 122},  // 1.2 of the size: a word space
        {"/F1 10 Tf 100 700 Td 1 Tc 100 Tw (AB C) Tj", {"AB", "C"}, {100, 215.5}, {11, 5}, 221.5},
        {"/F1 10 Tf 2 0 0 2 100 700 Tm 100 Tw (A B) Tj", {"A", "B"}, {100, 315}, {10, 10}, 325},
        {"/F1 10 Tf 100 700 Td 100 Tw ( A) Tj", {"A"}, {202.5}, {5}, 207.5},
        {"/F1 10 Tf 100 700 Td 50 Tw (A B C) Tj", {"A", "B", "C"}, {100, 157.5, 215}, {5, 5, 5}, 220},
        {"/F2 10 Tf 100 700 Td 100 Tw (A B) Tj", {"A B"}, {100}, {2}, 100},
    };
    for (const PlacedRuns& c : cases) expectPlacedRuns(c);
}

// Character spacing moves every glyph on, and a justifying writer (groff
// through Ghostscript) sets a word space as spacing inside one string:
// "3.505 Tc (ye)". The space put in there advances as far as the spacing.
// In a face the PDF embeds, which the layout draws without the spacing,
// each space also takes up the spacing of the word before it, and the
// spacing inside the last word goes with the run as its kerning; a font
// drawn in a system face keeps it in its words' widths instead. In a TJ
// array the next string starts after the spacing of the last glyph before
// it: groff's kerning of -2.5 against a spacing of 2.5 joins two glyphs.
TEST(PDFTextOperators, CharacterSpacingIsTakenUpByTheSpacesOfEmbeddedFaces) {
    const auto gaps = [](const JSONObject& o) {
        std::vector<double> out;
        const JSONValue* v = o.find("gaps");
        if (v && v->ifArray())
            for (const JSONValue& g : *v->ifArray()) out.push_back(g.ifNumber() ? *g.ifNumber() : -99);
        return out;
    };
    const struct {
        const char* content;
        const char* text;
        std::vector<double> embeddedGaps;
        double embeddedKern;
        std::vector<double> systemGaps;
        double w;
    } cases[] = {
        {"3.505 Tc (YE) Tj", "Y E", {3.505}, 0, {3.505}, 13.505},
        {"-0.5 Tc (AB CD) Tj", "AB CD", {1}, -0.5, {2}, 20.5},
        {"-0.5 Tc 1 Tw (AB CD) Tj", "AB CD", {2}, -0.5, {3}, 21.5},
        // A word spacing that narrows the space past the spacing the word
        // before it takes up sets the next word against it.
        {"-0.5 Tc -1.75 Tw (AB CD) Tj", "AB CD", {0}, -0.5, {0.25}, 18.75},
        {"2.5 Tc [(AB) 250 (CD)] TJ", "A BC D", {2.5, 2.5}, 0, {2.5, 2.5}, 25},
        {"(AB CD) Tj", "AB CD", {2.5}, 0, {2.5}, 22.5},
    };
    for (const auto& c : cases) {
        for (const bool embedded : {true, false}) {
            SCOPED_TRACE(std::string(c.content) + (embedded ? " embedded" : " in a system face"));
            Content r;
            auto tables = std::make_shared<PDFFontTables>(*testFonts());
            if (embedded)
                tables->fontEmbeddedFont["F1"] = std::make_shared<const EmbeddedFontImport::Extracted>(
                    EmbeddedFontImport::Extracted{{}, EmbeddedFontImport::SourceKind::fontFile2, 0, "00000000000000f1"});
            r.state.useFonts(tables);
            r.run(std::string("BT /F1 10 Tf 100 700 Td ") + c.content + " ET");
            ASSERT_EQ(r.state.annots.size(), 1u);
            const JSONObject& o = r.state.annots[0];
            EXPECT_EQ(str(o, "text"), c.text);
            EXPECT_NEAR(num(o, "w"), c.w, 1e-9);
            const std::vector<double> want = embedded ? c.embeddedGaps : c.systemGaps, got = gaps(o);
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << "space " << k;
            const JSONValue* kern = o.find("kern");
            EXPECT_NEAR(kern && kern->ifNumber() ? *kern->ifNumber() : 0, embedded ? c.embeddedKern : 0, 1e-9);
        }
    }
}

// A browser's print sets every glyph at an advance of its own, each moved
// from the font's width by a kerning number: the glyphs of a long word lie
// further and further from where the layout, drawing at the widths, puts
// them. In a face the PDF embeds, each word after a run's first is shifted
// by the median of its glyphs' offsets through the gaps either side of it,
// so that the word after it, or the next run by the kerning after the last
// space, still starts where the PDF sets it. A font drawn in a system face
// keeps the gaps as the PDF sets them. 10 points: -30 moves on by 0.3, a
// space is 2.5 wide.
TEST(PDFTextOperators, WordsOfEmbeddedFacesSitAcrossTheirGlyphsSpreadByKerning) {
    const auto numbers = [](const JSONObject& o, const char* key) {
        std::vector<double> out;
        const JSONValue* v = o.find(key);
        if (v && v->ifArray())
            for (const JSONValue& g : *v->ifArray()) out.push_back(g.ifNumber() ? *g.ifNumber() : -99);
        else if (v && v->ifNumber())
            out.push_back(*v->ifNumber());
        return out;
    };
    const struct {
        const char* content;
        const char* text;
        std::vector<double> embeddedGaps, systemGaps;
        double embeddedKern, systemKern;
    } cases[] = {
        // DEF's glyphs lie 0, 0.3 and 0.6 on: it moves by 0.3, G (one glyph) not.
        {"[(A) -30 (B) -30 (C) ( D) -30 (E) -30 (F) ( G)] TJ", "ABC DEF G", {3.4, 2.8}, {3.1, 3.1}, 0, 0},
        // The last word gives its shift back through the run's kerning.
        {"[(A) ( B) -30 (C) -30 (D)] TJ", "A BCD", {2.8}, {2.5}, 0.3, 0.6},
        // Each word by its own glyphs: BCD moves by 0.3, the space after it
        // gives that back, and the words after it, whose glyphs lie where
        // they are drawn, stay.
        {"[(A) ( B) -30 (C) -30 (D) ( E) ( F)] TJ", "A BCD E F", {2.8, 2.8, 2.5}, {2.5, 3.1, 2.5}, 0, 0},
        // Kerning pulling glyphs together moves the word back.
        {"[(A) ( B) 20 (C) 20 (D) 20 (E) ( F)] TJ", "A BCDE F", {2.3, 2.1}, {2.5, 1.9}, 0, 0},
        // Unless the space after it could take that kerning up only down to
        // 0.6 of its width: the line it joins is made smaller to take up
        // the rest, which leaves the word placed across its glyphs.
        {"[(A) ( B) 40 (C) 40 (D) 40 (E) ( F)] TJ", "A BCDE F", {2.5, 1.5}, {2.5, 1.5}, 0, 0},
        // A word whose glyphs mostly lie where they are drawn stays.
        {"[(A) ( B) (C) (D) -80 (E) ( F)] TJ", "A BCDE F", {2.5, 3.3}, {2.5, 3.3}, 0, 0},
    };
    for (const auto& c : cases) {
        for (const bool embedded : {true, false}) {
            SCOPED_TRACE(std::string(c.content) + (embedded ? " embedded" : " in a system face"));
            Content r;
            auto tables = std::make_shared<PDFFontTables>(*testFonts());
            if (embedded)
                tables->fontEmbeddedFont["F1"] = std::make_shared<const EmbeddedFontImport::Extracted>(
                    EmbeddedFontImport::Extracted{{}, EmbeddedFontImport::SourceKind::fontFile2, 0, "00000000000000f1"});
            r.state.useFonts(tables);
            r.run(std::string("BT /F1 10 Tf 100 700 Td ") + c.content + " ET");
            ASSERT_EQ(r.state.annots.size(), 1u);
            const JSONObject& o = r.state.annots[0];
            EXPECT_EQ(str(o, "text"), c.text);
            const std::vector<double> want = embedded ? c.embeddedGaps : c.systemGaps, got = numbers(o, "gaps");
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << "space " << k;
            const std::vector<double> kern = numbers(o, "kern");
            EXPECT_NEAR(kern.empty() ? 0 : kern[0], embedded ? c.embeddedKern : c.systemKern, 1e-9);
        }
    }
}

TEST(PDFTextOperators, ShowingAndPositioning) {
    const struct {
        const char* content;
        const char* text;
        double baselineX, baselineY;  // layout coordinates of the last run
        double tx;                    // text matrix afterwards
    } cases[] = {
        {"BT /F1 10 Tf 72 700 Td (AB) Tj ET", "AB", 72, 92, 82},
        {"BT /F1 10 Tf 12 TL 72 700 Td (A) Tj (B) ' ET", "B", 72, 104, 77},
        {"BT /F1 10 Tf 72 700 TD 0 -14 TD T* (A) Tj ET", "A", 72, 120, 77},
        {"BT /F1 10 Tf 50 Tz 72 700 Td (A B) Tj ET", "A B", 72, 92, 72 + 0.5 * 12.5},
        {"BT /F1 10 Tf 1 Tc 72 700 Td (AB) Tj ET", "AB", 72, 92, 84},  // the spacing after B too
        {"BT /F1 10 Tf 12 TL 72 700 Td 3 1 (A B) \" ET", "A B", 72, 104, 72 + 12.5 + 3 + 3},
        {"BT /F1 10 Tf 2 0 0 2 10 20 Tm (A) Tj ET", "A", 10, 772, 20},
        {"BT /F2 10 Tf 72 700 Td (A) Tj (B) Tj ET", "B", 72, 92, 72},  // no widths: no advance
        {"BT /F1 10 Tf 72 700 Td 3 Ts (A) Tj ET", "A", 72, 89, 77},
    };
    for (const auto& c : cases) {
        Content r;
        r.run(c.content);
        ASSERT_FALSE(r.state.annots.empty()) << c.content;
        const auto& o = r.state.annots.back();
        EXPECT_EQ(str(o, "text"), c.text) << c.content;
        EXPECT_DOUBLE_EQ(num(o, "baselineX"), c.baselineX) << c.content;
        EXPECT_DOUBLE_EQ(num(o, "baselineY"), c.baselineY) << c.content;
        EXPECT_DOUBLE_EQ(r.state.gstate.textMatrix.tx, c.tx) << c.content;
    }
}

// Operators of a damaged stream that lost operands, or found operands of
// another kind, are passed over with them, and what follows is drawn as
// poppler draws it (a wrong kind: the operator is skipped; extra operands:
// the last ones count). Before, the missing numbers were read as 0: a bare
// "Tm" put the next text on a matrix of zeros, a bare "Tf" took the font
// away. Each skipped operator is counted in the page's report.
TEST(PDFTextOperators, OperatorsWithoutTheirOperandsAreSkipped) {
    const struct {
        const char* content;
        const char* text;
        double baselineX, baselineY;  // the last run
        int64_t skipped;
    } cases[] = {
        {"BT /F1 10 Tf 72 700 Td (AB) Tj Tm (C) Tj ET", "C", 82, 92, 1},
        {"BT /F1 10 Tf 72 700 Td (AB) Tj 0 Td (C) Tj ET", "C", 82, 92, 1},
        {"BT /F1 10 Tf 72 700 Td (AB) Tj (x) 5 Td (C) Tj ET", "C", 82, 92, 1},
        {"BT /F1 10 Tf 72 700 Td (AB) Tj 1 20 0 Td (C) Tj ET", "C", 92, 92, 0},
        {"BT /F1 10 Tf 72 700 Td 12 Tf (AB) Tj ET", "AB", 72, 92, 1},
        {"BT /F1 10 Tf 72 700 Td /F2 /F3 Tf (AB) Tj ET", "AB", 72, 92, 1},
        {"BT /F1 10 Tf 72 700 Td Tz (AB) Tj ET", "AB", 72, 92, 1},
        {"BT /F1 10 Tf 72 700 Td 3 Tj (AB) Tj 4 TJ ET", "AB", 72, 92, 2},
        {"BT /F1 10 Tf 72 700 Td (A) Tj 5 \" (B) Tj ET", "B", 77, 92, 1},
    };
    for (const auto& c : cases) {
        Content r;
        r.run(c.content);
        ASSERT_FALSE(r.state.annots.empty()) << c.content;
        const auto& o = r.state.annots.back();
        EXPECT_EQ(str(o, "text"), c.text) << c.content;
        EXPECT_DOUBLE_EQ(num(o, "baselineX"), c.baselineX) << c.content;
        EXPECT_DOUBLE_EQ(num(o, "baselineY"), c.baselineY) << c.content;
        EXPECT_DOUBLE_EQ(num(o, "size"), 10) << c.content;
        int64_t skipped = 0;
        for (const ImportOmission& e : r.state.caches->report.entries())
            if (e.kind == ImportOmissionKind::droppedObject) skipped += e.count;
        EXPECT_EQ(skipped, c.skipped) << c.content;
    }
}

// Text in a font whose embedded program cannot be read is drawn in a
// stand-in face: the report names it, once per font with the strings shown
// in it. Fonts whose programs were read, and invisible text, are not named
// for their faces (invisible text is named for its words, which are lost).
TEST(PDFTextOperators, TextInAStandInFaceIsNamed) {
    const struct {
        const char* content;
        bool programUnread;  // F1's program could not be read
        std::vector<std::pair<std::string, int64_t>> named;
    } cases[] = {
        {"BT /F1 10 Tf 72 700 Td (AB) Tj ET", false, {}},
        {"BT /F1 10 Tf 72 700 Td 3 Tr (AB) Tj ET", true, {{"invisible text not imported", 1}}},
        {"BT /F1 10 Tf 72 700 Td (AB) Tj [(C) -100 (D)] TJ ET", true, {{"font program Helvetica", 3}}},
    };
    for (const auto& c : cases) {
        Content r;
        if (c.programUnread) {
            auto t = std::make_shared<PDFFontTables>(*testFonts());
            t->fontProgramUnread.insert("F1");
            r.state.useFonts(t);
        }
        r.run(c.content);
        std::vector<std::pair<std::string, int64_t>> named;
        for (const ImportOmission& e : r.state.caches->report.entries())
            if (e.kind == ImportOmissionKind::unsupportedContent) named.emplace_back(e.detail, e.count);
        EXPECT_EQ(named, c.named) << c.content;
    }
}

TEST(PDFTextOperators, RiseGivesScripts) {
    const struct {
        const char* rise;
        const char* script;
    } cases[] = {{"4", "sup"}, {"-2", "sub"}, {"3", ""}, {"0", ""}};
    for (const auto& c : cases) {
        Content r;
        r.run(std::string("BT /F1 12 Tf ") + c.rise + " Ts 72 700 Td (A) Tj ET");
        ASSERT_EQ(r.state.annots.size(), 1u);
        EXPECT_EQ(str(r.state.annots[0], "script"), c.script) << c.rise;
        EXPECT_EQ(num(r.state.annots[0], "size"), 12) << c.rise;
    }
}

// Strings the font cannot decode show nothing and move nothing; a quote
// operator still moves to the next line first.
TEST(PDFTextOperators, UndecodableStringsLeaveTheMatrix) {
    Content r;
    auto t = std::make_shared<PDFFontTables>(*r.state.fonts);
    t->fontTwoByteWithoutToUnicode.insert("F9");
    r.state.useFonts(t);
    r.run("BT /F9 10 Tf 10 TL 72 700 Td (AB) Tj ET");
    EXPECT_TRUE(r.state.annots.empty());
    EXPECT_EQ(r.state.gstate.textMatrix.tx, 72);
    r.run("BT /F9 10 Tf 10 TL 72 700 Td (AB) ' ET");
    EXPECT_EQ(r.state.gstate.textMatrix.ty, 690);
    r.run("BT /F1 10 Tf () Tj ET");
    EXPECT_TRUE(r.state.annots.empty());
}

std::string smallTrueType() {
    const auto font = EmbeddedFontImport::assembleSfnt(
        std::vector<uint8_t>{0, 1, 0, 0},
        {{"head", std::vector<uint8_t>(54, 1)}, {"maxp", {0, 0, 0x50, 0, 0, 3}}, {"name", {0, 0, 0, 0, 0, 6}}});
    return font ? std::string(font->begin(), font->end()) : std::string();
}

// A form's text uses the form's own Font resources: the page's F1 (not
// embedded, none of the standard fonts, so drawn in a slot) has a ToUnicode
// map that turns A into X, the form's F1 is plain WinAnsi. The form's
// embedded program joins the page's fonts.
TEST(PDFTextOperators, FormsUseTheirOwnFonts) {
    const std::string program = smallTrueType();
    ASSERT_FALSE(program.empty());
    auto doc = pdfContentFixture(
        "/MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 10 0 R >> /XObject << /Fm 5 0 R /Plain 6 0 R >> >>",
        {{"", "BT /F1 10 Tf 10 700 Td (A) Tj ET /Fm Do /Fm Do /Plain Do BT /F1 10 Tf (A) Tj ET"},
         {"/Subtype /Form /Resources << /Font 9 0 R >>", "BT /F1 10 Tf (A) Tj ET"},
         {"/Subtype /Form", "BT /F1 10 Tf (A) Tj ET"},
         {"", "beginbfchar\n<41> <0058>\nendbfchar"},
         {"", program}},
        {"<< /F1 11 0 R >>", "<< /Subtype /Type1 /BaseFont /Frutiger /ToUnicode 7 0 R >>",
         "<< /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding /FontDescriptor "
         "<< /FontFile2 8 0 R >> >>"});
    ASSERT_TRUE(doc);
    // 4 content, 5 and 6 forms, 7 ToUnicode, 8 program; 9 the form's Font
    // dictionary, 10 the page's F1, 11 the form's F1.
    const auto r = convertPDFPageContent(*doc, doc->pages().at(0));
    std::vector<std::string> texts, fonts;
    for (const auto& o : r.annots) {
        texts.push_back(str(o, "text"));
        fonts.push_back(str(o, "fontName"));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"X", "A", "A", "X", "X"}));
    EXPECT_EQ(fonts, (std::vector<std::string>{"Frutiger", "Arial", "Arial", "Frutiger", "Frutiger"}));
    ASSERT_EQ(r.embeddedFonts.size(), 1u);
    const std::string id = EmbeddedFontImport::makeContentId(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(program.data()), program.size()));
    EXPECT_EQ(str(r.annots[1], "embeddedFontId"), id);
    EXPECT_EQ(str(r.annots[0], "embeddedFontId"), "");
    EXPECT_EQ(r.embeddedFonts.begin()->first, id);
}

}  // namespace

// However often forms run, each Font dictionary they name is read once per
// page, and each font object once per document.
TEST(PDFTextOperators, FormFontsAreReadOncePerPage) {
    auto doc = pdfContentFixture("/MediaBox [0 0 612 792]",
                                 {{"/Subtype /Form /Resources << /Font 6 0 R >>", "BT /F1 10 Tf (A) Tj ET"},
                                  {"/Subtype /Form /Resources << /Font 6 0 R >>", "BT /F1 10 Tf (B) Tj ET"}},
                                 {"<< /F1 7 0 R >>", "<< /Subtype /Type1 /BaseFont /Courier >>"});
    ASSERT_TRUE(doc);
    VecState state(CGRect(0, 0, 612, 792), 0);
    PDFDict ext, xobj;
    xobj.set("A", PDFObj::makeRef(4, 0));
    xobj.set("B", PDFObj::makeRef(5, 0));
    ContentScanner sc(PDFBytes::copyOf(std::string("/A Do /B Do /A Do /A Do")), state.budget->limits.maxOperands);
    runPDFContentStream(PDFRun{sc, state, *doc, 0, ext, xobj});
    ASSERT_EQ(state.annots.size(), 4u);
    EXPECT_EQ(str(state.annots[1], "text"), "B");
    for (const auto& o : state.annots) EXPECT_EQ(*o.find("mono")->ifBool(), true);
    EXPECT_EQ(state.caches->formFonts.size(), 1u);
    EXPECT_EQ(doc->fontCache().size(), 1u);
    EXPECT_TRUE(state.fonts->fontStyle.empty());  // the page's (empty) tables are back
}

// The page's run takes the operands the scan of its text arrays parsed
// instead of parsing them again: what it draws and records is what it would
// have parsed itself, strings with escapes, arrays within arrays, a marked
// span's dictionary, an inline image's data that looks like operands, and an
// array left open at the end of the stream among them.
TEST(PDFTextOperators, OperandsParsedAheadGiveWhatTheRunParses) {
    const char* cases[] = {
        "BT /F1 10 Tf 100 700 Td [(AB) -250 (CD) 120 (E)] TJ (F\\) G) Tj <4142> Tj ET",
        "/Span <</ActualText (AB) /MCID 3>> BDC BT /F1 10 Tf 100 700 Td [(A) 5 (B)] TJ ET EMC",
        "BI /W 2 /H 1 /BPC 8 /CS /G ID (x[ EI BT /F1 10 Tf 10 10 Td (AB) Tj [(C) -3000 (D)] TJ ET",
        "BT /F1 12 Tf 1 0 0 1 72 500 Tm [[(A)] (B) 40 (C D)] TJ 2 Tc (EF) ' ET BT /F1 10 Tf (AB) Tj [(C) 5 (D",
        "q BT /F1 10 Tf 0 -1 1 0 300 300 Tm (AB\\053C) Tj ET Q BT /F1 8 Tf 5 5 Td (%(A)) Tj ET",
    };
    auto tables = std::make_shared<PDFFontTables>(*testFonts());
    tables->fontEmbeddedFont["F1"] = std::make_shared<const EmbeddedFontImport::Extracted>(
        EmbeddedFontImport::Extracted{{}, EmbeddedFontImport::SourceKind::fontFile2, 0, "00000000000000f1"});
    const std::shared_ptr<const PDFFontTables> fonts = tables;
    for (const char* content : cases) {
        SCOPED_TRACE(content);
        const PDFBytes bytes = PDFBytes::copyOf(std::string(content));
        std::vector<JSONObject> seen[2];
        for (const bool ahead : {false, true}) {
            Content r;
            PDFParsedOperands parsed;
            r.state.useFonts(withPDFTextFaces(fonts, bytes, ahead ? &parsed : nullptr));
            if (ahead) {
                EXPECT_FALSE(parsed.entries.empty());
            }
            ContentScanner sc(bytes, r.state.budget->limits.maxOperands);
            sc.parsedAhead = std::move(parsed);
            runPDFContentStream(PDFRun{sc, r.state, *r.doc, 0, r.ext, r.xobj});
            seen[ahead] = r.state.annots;
        }
        ASSERT_FALSE(seen[0].empty());
        ASSERT_EQ(seen[0].size(), seen[1].size());
        for (size_t k = 0; k < seen[0].size(); ++k) EXPECT_EQ(JSONValue(seen[0][k]), JSONValue(seen[1][k])) << k;
    }
    // And it does take them: a string handed over in place of the one the
    // stream holds is the one shown.
    const PDFBytes bytes = PDFBytes::copyOf(std::string("BT /F1 10 Tf 100 700 Td (AB) Tj ET"));
    PDFParsedOperands parsed;
    Content r;
    r.state.useFonts(withPDFTextFaces(fonts, bytes, &parsed));
    size_t replaced = 0;
    for (auto& e : parsed.entries)
        if (e.value.isString()) e.value = PDFObj::makeString("ZZ"), ++replaced;
    ASSERT_EQ(replaced, 1u);
    ContentScanner sc(bytes, r.state.budget->limits.maxOperands);
    sc.parsedAhead = std::move(parsed);
    runPDFContentStream(PDFRun{sc, r.state, *r.doc, 0, r.ext, r.xobj});
    ASSERT_EQ(r.state.annots.size(), 1u);
    EXPECT_EQ(str(r.state.annots[0], "text"), "ZZ");
}
