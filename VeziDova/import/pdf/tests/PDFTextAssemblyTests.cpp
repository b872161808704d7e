// ctest-labels: pdfimport
// Text runs joined into lines (separators, style parts, table columns) and
// lines stacked into paragraphs (alignment, pitch), with the keys and markup
// of the objects they become; the indexed column test held to the plain
// count.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFAnnotationDecode.h"
#include "VeziDova/import/pdf/PDFTextAssembly.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/TextMeasure.h"
#include "base/FileIO.h"
#include "base/WhiteSpace.h"
#include "testsupport/PDFFixtureBuilder.h"

namespace {

ImportDict obj(const std::string& json) { return *parseJSON(json).ifObject(); }

// A run of text at baseline (x, y) with an explicit width, black unless
// `extra` gives a colour (text showing always writes one).
std::string run(const std::string& text, double x, double y, double w, double size = 10,
                const std::string& extra = "") {
    const std::string color = extra.find("\"color\"") == std::string::npos ? R"(,"color":"#000000")" : "";
    return R"({"type":"text","text":")" + text + R"(","baselineX":)" + std::to_string(x) + R"(,"baselineY":)" +
           std::to_string(y) + R"(,"w":)" + std::to_string(w) + R"(,"size":)" + std::to_string(size) + color + extra +
           "}";
}

ImportDictList assemble(const std::vector<std::string>& runs) {
    ImportDictList in;
    for (const std::string& r : runs) in.push_back(obj(r));
    return assemblePDFTextRuns(in);
}

std::vector<std::string> texts(const ImportDictList& list) {
    std::vector<std::string> out;
    for (const ImportDict& o : list) out.push_back(importDictString(o, "text") ? *importDictString(o, "text") : "?");
    return out;
}

using Texts = std::vector<std::string>;

constexpr const char* kMono = R"(,"mono":true)";

TEST(AssemblePDFTextRuns, SingleRecordIsOnlyTrimmed) {
    const ImportDictList out = assemble({R"({"type":"text","text":" \tab \n ","x":1})", R"({"type":"text","text":""})"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(writeJSON(JSONValue(out[0])), R"({"type":"text","text":"ab \n","x":1})");
}

TEST(AssemblePDFTextRuns, SeparatorsBetweenRuns) {
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        Texts want;
    };
    // "Hel" is 30 wide at size 10: a gap g starts the next run at 30 + g.
    const std::vector<Case> cases = {
        {"gap 0.05 × size", {run("Hel", 0, 100, 30), run("lo", 30.5, 100, 20)}, {"Hello"}},
        {"gap 0.2 × size", {run("Hel", 0, 100, 30), run("lo", 32, 100, 20)}, {"Hel lo"}},
        {"bold after regular, 0.06", {run("Hel", 0, 100, 30), run("lo", 30.6, 100, 20, 10, R"(,"bold":true)")},
         {"Hel lo"}},
        {"same style, 0.06", {run("Hel", 0, 100, 30), run("lo", 30.6, 100, 20)}, {"Hello"}},
        // An italic correction before upright text is no space; a wider gap is.
        {"upright after italic, 0.06",
         {run("Ti", 0, 100, 15, 10, R"(,"bold":true)"), run("k", 15, 100, 5, 10, R"(,"bold":true,"italic":true)"),
          run("Z", 20.6, 100, 7, 10, R"(,"bold":true)")},
         {"TikZ"}},
        {"upright after italic, 0.15", {run("word", 0, 100, 20, 10, R"(,"italic":true)"), run("and", 21.5, 100, 15)},
         {"word and"}},
        {"x then (", {run("x", 0, 100, 30), run("(", 35, 100, 20)}, {"x ("}},
        {"x then ,", {run("x", 0, 100, 30), run(",", 35, 100, 20)}, {"x,"}},
        {"gap 1.3 × size", {run("a", 0, 100, 30), run("b", 43, 100, 20)}, {"a", "b"}},
        {"10 and 14 pt", {run("a", 0, 100, 30, 10), run("b", 30, 100, 20, 14)}, {"a", "b"}},
        {"10 and 13 pt", {run("a", 0, 100, 30, 10), run("b", 30, 100, 20, 13)}, {"ab"}},
        {"mono and proportional", {run("a", 0, 100, 30, 10, R"(,"mono":true)"), run("b", 30, 100, 20)}, {"a", "b"}},
        {"white space kept as is", {run("a ", 0, 100, 30), run("b", 36, 100, 20)}, {"a b"}},
        {"reading order", {run("second", 0, 120, 30), run("first", 0, 100, 30)}, {"first", "second"}},
        // A word space after or before punctuation, in the size of the
        // narrowest fonts' spaces (a quarter em and a little more).
        {"code after a prompt", {run(">", 0, 100, 5.25, 10, kMono), run("aggregate(z,", 10.5, 100, 63, 10, kMono)},
         {"> aggregate(z,"}},
        {"after a colon, style change",
         {run("Keywords:", 0, 100, 45, 10, R"(,"bold":true)"), run("irregular", 48.3, 100, 40)},
         {"Keywords: irregular"}},
        {"before a bracket", {run("if", 0, 100, 7), run("[up][down]", 9.7, 100, 40)}, {"if [up][down]"}},
        {"around an en dash", {run("12", 0, 100, 10), run("–", 12.5, 100, 5), run("Debian", 20, 100, 30)},
         {"12 – Debian"}},
        {"closing quote after a word", {run("‘spring", 0, 100, 30), run("’", 32.5, 100, 3)}, {"‘spring’"}},
        {"period after a word", {run("end", 0, 100, 15), run(".", 17.5, 100, 3)}, {"end."}},
        // A period with a letter after it, a word space on, starts a word of
        // its own (an extension); kerned up to the word before, it joins it.
        {"extension a word space on", {run("for", 0, 100, 13), run(".gz,", 18, 100, 13)}, {"for .gz,"}},
        {"extension a thin gap on", {run("file", 0, 100, 15), run(".gz", 16, 100, 12)}, {"file.gz"}},
        {"period and digit a word space on", {run("about", 0, 100, 25), run(".5", 30, 100, 7.5)}, {"about .5"}},
        {"right quote opening a word", {run("12", 0, 100, 10), run("’Bookworm’", 13.2, 100, 50)},
         {"12 ’Bookworm’"}},
        // So does any other mark that closes a word, with a letter after it;
        // alone, or kerned up to the word before, it closes that word.
        {"colon opening a word", {run("see", 0, 100, 15), run(":help", 18, 100, 20)}, {"see :help"}},
        {"bracket opening a word", {run("pakiet", 0, 100, 30), run("]a", 33, 100, 10)}, {"pakiet ]a"}},
        {"bang opening a word", {run("red", 0, 100, 15), run("!important", 18, 100, 40)}, {"red !important"}},
        {"colon kerned up to a word", {run("see", 0, 100, 15), run(":help", 15.5, 100, 20)}, {"see:help"}},
        // Leader dots of a table of contents, each a run, and a row of them as one.
        {"leader dots",
         {run("Preface", 0, 100, 35), run(".", 36.7, 100, 2.8), run(".", 41.2, 100, 2.8), run(".", 45.7, 100, 2.8),
          run("1", 52, 100, 5)},
         {"Preface . . . 1"}},
        {"a row of leaders", {run("Preface", 0, 100, 35), run(". . .", 36.7, 100, 11.8), run("1", 52, 100, 5)},
         {"Preface . . . 1"}},
        {"an ellipsis after a period", {run("etc.", 0, 100, 15), run(".", 16.7, 100, 2.8), run(".", 21.2, 100, 2.8)},
         {"etc. . ."}},
        // A word processor's dot leader, its dots packed one against the
        // next, the first a tab's gap from the title; an ellipsis follows
        // its word with next to no gap.
        {"packed leader dots",
         {run("Files", 0, 100, 25), run(".", 27.7, 100, 2.8), run(".", 30.5, 100, 2.8), run(".", 33.3, 100, 2.8),
          run("4", 36.1, 100, 5)},
         {"Files ...4"}},
        {"an ellipsis after a word",
         {run("wait", 0, 100, 20), run(".", 20.2, 100, 2.8), run(".", 23, 100, 2.8), run(".", 25.8, 100, 2.8)},
         {"wait..."}},
        {"full-width comma", {run("はい", 0, 100, 20), run("，", 22.5, 100, 10)}, {"はい，"}},
        {"after an opening bracket", {run("[", 0, 100, 3), run("options", 5.5, 100, 30)}, {"[options"}},
        {"a typewriter space after a bracket",
         {run("[", 0, 100, 6, 10, kMono), run("pos", 12, 100, 18, 10, kMono)}, {"[ pos"}},
        {"two Japanese runs", {run("日本", 0, 100, 20), run("「語」", 22.5, 100, 30)}, {"日本「語」"}},
        {"below a word space", {run("dot", 0, 100, 15), run("[", 16.5, 100, 3)}, {"dot["}},
        {"Korean spaces its words", {run("한국어", 0, 100, 30), run("「단어」", 32.5, 100, 30)}, {"한국어 「단어」"}},
        // Brackets a word space from an italic word, as groff sets a
        // synopsis; an italic correction is narrower and no space.
        {"bold bracket, italic word",
         {run("if(", 0, 100, 15, 10, R"(,"bold":true)"), run("expression", 17.5, 100, 45, 10, R"(,"italic":true)"),
          run(")", 65, 100, 3.3, 10, R"(,"bold":true)")},
         {"if( expression )"}},
        {"italic correction before a bracket",
         {run("(", 0, 100, 3.3), run("word", 4.3, 100, 20, 10, R"(,"italic":true)"), run(")", 25, 100, 3.3)},
         {"(word)"}},
        {"italic word, then a bracket a word space on",
         {run("statement", 0, 100, 40, 10, R"(,"italic":true)"), run("[", 42.5, 100, 3.3)}, {"statement ["}},
        // The labels of a drawing, one begun inside the other and a little
        // above it, are two lines; an accent stepped back over a capital
        // from a raised baseline joins it.
        {"labels that overlap", {run("357793", 0, 100, 12.6, 4.2), run("357340", 11.4, 98.2, 12.6, 4.2)},
         {"357793", "357340"}},
        // A vowel sign shown on its own, drawn back over the letter before
        // it with no advance, then the next word a word space on.
        {"vowel sign without an advance",
         {run("इसक", 0, 100, 17.7, 9), run("\u0947", 15.6, 100.1, 2, 9), run("बार", 22.2, 100, 15, 9)},
         {"इसके बार"}},
        {"raised accent over a capital", {run("E", 0, 100, 6.1), run("\u00B4", 2, 97.5, 3.3)}, {"\u00C9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(assemble(c.runs)), c.want) << c.name;
}

// The labels of a drawing's nodes, each shown in its own text object after
// its node is drawn: one that meets the end of another on a baseline of its
// own is a line of its own, where the page sets it, when the page shows it
// apart from the other (text shown between them, or it shown first). Runs
// shown in turn are one word, as is an accent shown before its letter; on
// one baseline, labels that touch still join as the page's runs do.
TEST(AssemblePDFTextRuns, LabelsShownApartStayWhereThePageSetsThem) {
    struct Case {
        const char* name;
        std::vector<std::string> runs;  // in the order the page shows them
        Texts want;
    };
    // Labels of 4.2 pt, 12.6 wide; "elsewhere" is a label of another node
    // shown between them.
    const std::string elsewhere = run("354221", 0, 50, 12.6, 4.2);
    const std::vector<Case> cases = {
        {"touching, 0.43 × size lower, shown apart",
         {run("380571", 0, 100, 12.6, 4.2), elsewhere, run("377719", 12.9, 101.8, 12.6, 4.2)},
         {"354221", "380571", "377719"}},
        {"overlapping a fifth, 0.14 × size higher, shown apart",
         {run("355080", 0, 100, 12.6, 4.2), elsewhere, run("375499", 11.7, 99.4, 12.6, 4.2)},
         {"354221", "355080", "375499"}},
        {"the second shown first",
         {run("380475", 12, 99.1, 12.6, 4.2), run("380526", 0, 100, 12.6, 4.2)},
         {"380526", "380475"}},
        {"0.07 × size lower, shown apart",
         {run("379341", 0, 100, 12.6, 4.2), elsewhere, run("380298", 12.3, 100.3, 12.6, 4.2)},
         {"354221", "379341", "380298"}},
        {"pieces of a word shown in turn, 0.07 × size lower",
         {run("3793", 0, 100, 8.4, 4.2), run("41", 8.4, 100.3, 4.2, 4.2)},
         {"379341"}},
        {"one baseline, touching, shown apart",
         {run("379972", 0, 100, 12.6, 4.2), elsewhere, run("378666", 12.6, 100, 12.6, 4.2)},
         {"354221", "379972378666"}},
        {"a word space on, another baseline, shown apart",
         {run("word", 0, 100, 20), elsewhere, run("next", 22.5, 101, 20)},
         {"354221", "word next"}},
        {"raised accent shown before its capital", {run("\u00B4", 2, 97.5, 3.3), run("E", 0, 100, 6.1)}, {"\u00C9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(assemble(c.runs)), c.want) << c.name;
}

// TeX's logo as pdfTeX sets it at 10 pt: "A" smaller and raised, "E"
// lowered half an ex under the "T" before it and the "X" set back over it.
// The lowered letter is an object of its own on its own baseline, and the
// text after it starts where the PDF sets it; drawn on the line, the "E"
// stood 2 pt too high and the words after it 1.5 pt too far on.
TEST(AssemblePDFTextRuns, ALetterSetOffInsideAWordStandsWhereThePDFSetsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        Texts want;
    };
    const std::string L = run("Call to L", 0, 100, 40.2, 9.9626), A = run("A", 37.36, 97.94, 5.24, 6.9738),
                      T = run("T", 41.75, 100, 7.2, 9.9626), E = run("E", 47.28, 102.145, 6.78, 9.9626);
    const std::vector<Case> cases = {
        {"the logo letter by letter", {L, A, T, E, run("X", 52.82, 100, 7.47, 9.9626)}, {"Call to L", "A", "T", "E", "X"}},
        {"words after the logo", {L, A, T, E, run("X Graphics for", 52.82, 100, 50, 9.9626)},
         {"Call to L", "A", "T", "E", "X Graphics for"}},
        {"raised as far", {T, run("E", 47.28, 97.855, 6.78, 9.9626), run("X", 52.82, 100, 7.47, 9.9626)},
         {"T", "E", "X"}},
        // A letter the sort finds on a line of its own keeps the text after
        // it, as it came.
        {"a lowered letter that starts its line", {E, run("X Graphics", 52.82, 100, 50, 9.9626)}, {"EX Graphics"}},
        // A run kerned back a hair off the baseline is still the same word.
        {"kerned back, a tenth off", {run("Hel", 0, 100, 30), run("lo", 28.5, 100.9, 20)}, {"Hello"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(assemble(c.runs)), c.want) << c.name;

    const ImportDictList out = assemble({L, A, T, E, run("X Graphics for", 52.82, 100, 50, 9.9626)});
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NEAR(importDictNumber(out[3], "baselineY").value_or(0), 102.145, 1e-6);
    EXPECT_NEAR(importDictNumber(out[3], "baselineX").value_or(0), 47.28, 1e-6);
    EXPECT_NEAR(importDictNumber(out[4], "baselineY").value_or(0), 100, 1e-6);
    EXPECT_NEAR(importDictNumber(out[4], "baselineX").value_or(0), 52.82, 1e-6);
}

// The same logo in a small file, each piece placed by its own text matrix:
// the lowered "E" keeps its baseline and the words after it their start.
TEST(AssemblePDFTextRuns, ALetterSetOffInsideAWordOfAMadeFileStandsWhereItIsSet) {
    std::string widths;
    for (int c = 32; c <= 90; ++c) widths += " 600";
    const std::string content =
        "BT /F1 10 Tf 1 0 0 1 100 700 Tm (TO L) Tj /F1 7 Tf 1 0 0 1 121.4 702.06 Tm (A) Tj "
        "/F1 10 Tf 1 0 0 1 125.8 700 Tm (T) Tj 1 0 0 1 130.1 697.85 Tm (E) Tj "
        "1 0 0 1 134.4 700 Tm (X FOR R) Tj ET";
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 400 800] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", content);
    b.object(b.next(), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 90 /Widths [" +
                           widths + " ] >>");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(PDFBytes::copyOf(b.bytes()));
    ASSERT_EQ(pages.size(), 1u);
    std::map<std::string, const Annotation*> byText;
    for (const Annotation& a : pages[0].annots)
        if (a.text) byText[*a.text] = &a;
    for (const char* text : {"TO L", "A", "T", "E", "X FOR R"}) ASSERT_TRUE(byText.count(text)) << text;
    const Annotation &t = *byText["T"], &e = *byText["E"], &x = *byText["X FOR R"];
    ASSERT_TRUE(t.baselineX && t.baselineY && e.baselineX && e.baselineY && x.baselineX && x.baselineY);
    // Points, y growing downwards.
    EXPECT_NEAR(*e.baselineY - *t.baselineY, 2.15, 1e-6);
    EXPECT_NEAR(*e.baselineX - *t.baselineX, 4.3, 1e-6);
    EXPECT_NEAR(*x.baselineY - *t.baselineY, 0, 1e-6);
    EXPECT_NEAR(*x.baselineX - *t.baselineX, 8.6, 1e-6);
}

// Pieces of a Devanagari word the PDF shows on their own without advancing:
// a vowel sign drawn back over the letter before it, and the reph (र with
// its virama) shown after the letters before it and drawn over them, a hair
// past where the next letter starts; and a Myanmar consonant stacked under
// the one before it (the virama and the consonant), which the import shows
// on its own where the consonant before it ends, taking no room (it was
// taken for two letters' width, and the sign after it started a line of its
// own). Each is read in its word, in the order shown.
TEST(AssemblePDFTextRuns, PiecesShownWithoutAdvanceReadInTheirWord) {
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        Texts want;
    };
    const std::vector<Case> cases = {
        {"reph between its runs",
         {run("नेटव", 0, 100, 16.4, 9), run("र्", 16.9, 100.1, 2, 9), run("क", 16.4, 100, 6.75, 9)},
         {"नेटवर्क"}},
        // The longest leading part: a conjunct of two consonants with its virama.
        {"conjunct part of four scalars between its runs",
         {run("नेटव", 0, 100, 16.4, 9), run("क्ष्", 16.9, 100.1, 2, 9), run("क", 16.4, 100, 6.75, 9)},
         {"नेटवक्ष्क"}},
        {"reph after a vowel sign, stepped back",
         {run("के", 0, 100, 9, 9), run("र्", 6.5, 100.1, 2, 9), run("म", 6.2, 100, 6, 9)}, {"केर्म"}},
        {"reph, then a word a space on",
         {run("महत्वपूण", 0, 100, 40, 9), run("र्", 40.7, 100.2, 2, 9), run("शैल", 44.5, 100, 12, 9)},
         {"महत्वपूणर् शैल"}},
        {"vowel signs drawn an em back over the last letter",
         {run("scp फाइल", 0, 100, 41.55, 9), run("\u0947\u0902", 36.93, 100.1, 2, 9)}, {"scp फाइलें"}},
        // A lone conjunct part the PDF advances over is a letter of the line
        // as any other, read where it stands.
        {"an advancing conjunct part keeps its place",
         {run("ब", 20, 100, 6, 9), run("क्", 0, 100, 8, 9), run("ष", 8.2, 100, 6, 9)}, {"क्ष ब"}},
        {"a consonant stacked under the one before it, then the sign after both",
         {run("ကုလသမဂ", 0, 100, 40, 14), run("\u1039\u1002", 40, 100, 2, 14), run("\u104F", 40, 100, 12.46, 14)},
         {"ကုလသမဂ္ဂ၏"}},
        // A sign raised off the baseline, then the rest of its word, beside
        // a line of the next column set five points higher (the Hindi
        // reference card): by position alone the bracket ending that line
        // came between the sign and the rest of its word.
        {"the rest of a word after a raised sign, beside a higher line",
         {run("पा", 136.26, 125.51, 49.84, 9), run("ं", 185.89, 126.18, 2, 9), run("श स", 186.11, 125.51, 16.93, 9),
          run("फाइल.tar [फाइल", 307.39, 120.61, 60.57, 9), run("ें", 367.82, 120.75, 2, 9),
          run("]", 367.96, 120.61, 2.99, 9)},
         {"पांश स", "फाइल.tar [फाइलें]"}},
        {"a stacked consonant with a sign on it",
         {run("ဂ", 0, 100, 8, 14), run("\u1039\u1002\u102F", 8, 100, 2, 14), run("ဂ", 8, 100, 8, 14)},
         {"ဂ္ဂုဂ"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(assemble(c.runs)), c.want) << c.name;
}

// A radical and the pieces of its bar, drawn by a symbol face in two strings
// one after the other, the radicand set under the bar on its own baseline
// (eqn's √(α + β) in groff's page): the second string follows the first,
// where the PDF sets it, and the radicand comes after both. By position
// alone the radicand came between the two strings, and the bar's pieces
// drawn after it read as letters of its word ("α").
TEST(AssemblePDFTextRuns, PiecesOfABarFollowTheirRunOverTheWordUnderIt) {
    const std::string sym = R"(,"embeddedFontId":"sym","fontName":"Symbol")";
    const std::string greek = R"(,"embeddedFontId":"greek","fontName":"Symbol")";
    const std::string italic = R"(,"embeddedFontId":"ti","fontName":"Times Italic","italic":true)";
    struct Object {
        std::string text;
        double x;
        bool operator==(const Object&) const = default;
    };
    struct Case {
        const char* name;
        std::vector<std::string> runs;  // as the content stream shows them
        std::vector<Object> want;
    };
    const std::vector<Case> cases = {
        {"groff's radical over α + β",
         {run("√\uf8e5 \uf8e5", 345.48, 133.2, 11.48, 12, sym), run("\uf8e5\uf8e5", 356.96, 133.2, 12, 12, sym),
          run("α", 351.73, 131.23, 5.62, 9.32, greek), run("+", 360.99, 131.23, 5.49, 10, sym)},
         {{"√\uf8e5 \uf8e5", 345.48}, {"\uf8e5\uf8e5", 356.96}, {"α +", 351.73}}},
        {"a bar over a word of the size of the radical",
         {run("√\uf8e5", 100, 200, 12, 12, sym), run("\uf8e5\uf8e5", 112, 200, 12, 12, sym),
          run("xy", 106, 201.5, 11, 12, italic)},
         {{"√\uf8e5", 100}, {"\uf8e5\uf8e5", 112}, {"xy", 106}}},
        // Pieces set apart from the run before them are placed as any run.
        {"pieces a space after the radical",
         {run("√\uf8e5", 100, 200, 12, 12, sym), run("\uf8e5\uf8e5", 115, 200, 12, 12, sym),
          run("xy", 106, 201.5, 11, 12, italic)},
         {{"√\uf8e5", 100}, {"xy", 106}, {"\uf8e5\uf8e5", 115}}},
    };
    for (const Case& c : cases) {
        std::vector<Object> got;
        for (const ImportDict& o : assemble(c.runs)) {
            const std::string* text = importDictString(o, "text");
            const auto x = importDictNumber(o, "baselineX");
            got.push_back({text ? *text : "?", x ? std::round(*x * 100) / 100 : NAN});
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// Fonts without accented letters draw the accent as a glyph of its own and
// step back over the letter; the accent joins the letter it is drawn over.
TEST(PdfMoveDrawnAccent, AccentJoinsTheLetterItIsDrawnOver) {
    struct Case {
        const char* name;
        std::string left, right;
        double gap;
        std::string wantLeft, wantRight;
        bool moved;
    };
    const std::vector<Case> cases = {
        {"accent first, as TeX draws it", "Br¨", "oker", -5, "Br", "öker", true},
        {"accent after its letter", "Bro", "¨ker", -5, "Brö", "ker", true},
        {"lone accent after its letter", "Franc", "¸", -4.4, "Franç", "", true},
        {"combining mark", "e", "\u0301t\u00E9", -5, "é", "té", true},
        {"no composite: mark kept", "q", "\u0308", -5, "q\u0308", "", true},
        {"a kerning pair is no accent", "Br¨", "oker", -1, "Br¨", "oker", false},
        {"no accent where they meet", "AV", "A", -5, "AV", "A", false},
        {"an accent with nothing before it stays", "¨", "o", -5, "¨", "o", false},
    };
    for (const Case& c : cases) {
        std::string left = c.left, right = c.right;
        EXPECT_EQ(pdfMoveDrawnAccent(left, right, c.gap, 10), c.moved) << c.name;
        EXPECT_EQ(left, c.wantLeft) << c.name;
        EXPECT_EQ(right, c.wantRight) << c.name;
    }
    // Mirrored text (a negative size) says nothing about where the accent is.
    std::string left = "Br¨", right = "oker";
    EXPECT_FALSE(pdfMoveDrawnAccent(left, right, 3, -10));
}

// Liberation Serif registered as a face a PDF embeds; its content id, empty
// (with the failure said) when it cannot be.
std::string registeredSerifFace() {
    const std::optional<std::string> bytes = base::readFile("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf");
    if (!bytes) {
        ADD_FAILURE() << "Liberation Serif is missing";
        return {};
    }
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    if (!program) {
        ADD_FAILURE() << "Liberation Serif could not be read as an embedded program";
        return {};
    }
    const auto resolver = AnnotFontResolver::shared();
    resolver->registerEmbeddedFont(program->contentId, program->data);
    if (!resolver->hasEmbeddedFont(program->contentId)) {
        ADD_FAILURE() << "Liberation Serif could not be registered";
        return {};
    }
    return program->contentId;
}

// Runs in the registered serif face: its content id, the entries by which a
// run names it, and the width it draws a text at 10 pt, in points.
struct SerifRuns {
    std::string id = registeredSerifFace();
    std::string face = R"(,"embeddedFontId":")" + id + R"(","fontName":"Serif")";
    double drawn(std::string_view text) const {
        return AnnotFontResolver::shared()->embeddedTextWidth(text, id, 0, false, false, 10 * TextLayout::pxPerPt) *
               TextLayout::ptPerPx;
    }
};

// Where the layout draws `word` in the one text object of `out`, in points
// from the line's start: the start of the layout's run holding it plus the
// face's width of what comes before it there; nothing (with the failure
// said) when no run holds it.
std::optional<double> drawnWordAt(const ImportDictList& out, const std::string& id, std::string_view word) {
    const std::vector<Annotation> decoded = decodeImportedAnnotations(out);
    if (decoded.size() != 1) {
        ADD_FAILURE() << decoded.size() << " objects decoded";
        return std::nullopt;
    }
    const auto resolver = AnnotFontResolver::shared();
    std::optional<double> at;
    for (const TextLayout::Run& r : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(decoded.front())).runsLocal)
        if (const size_t k = r.text.find(word); k != std::string::npos)
            at = (r.lx + resolver->embeddedTextWidth(std::string_view(r.text).substr(0, k), id, 0, false, false, r.px)) *
                 TextLayout::ptPerPx;
    if (!at) ADD_FAILURE() << (importDictString(out[0], "html") ? *importDictString(out[0], "html") : "no markup");
    return at;
}

// A line's runs are drawn one after the other in their face, each where the
// one before it ends as the face draws it, and the PDF sets them by its own
// widths and moves: groff's moves are not the sums of the font's widths, and
// a writer's widths differ from its face's. The space before a run, or when
// there is none the next space, takes the difference up, so that the words
// after it start where the PDF sets them.
TEST(AssemblePDFTextRuns, WordsAfterAJoinedRunStartWhereThePDFSetsThem) {
    const SerifRuns serif;
    ASSERT_FALSE(serif.id.empty());
    const auto& [id, face] = serif;
    const auto drawn = [&](const char* text) { return serif.drawn(text); };
    const double ab = drawn("ab"), cd = drawn("cd"), ef = drawn("ef");
    struct Case {
        const char* name;
        double abWidth;    // the PDF's width of "ab"
        double second;     // where the second run starts, from where the face ends "ab"
        const char* text;  // the second run: "cd ef", or "ef" after a space
        double efAt;       // where the PDF sets "ef", from the line's start
    };
    const Case cases[] = {
        {"moved back after a run of the face's widths", ab, -0.55, "cd ef", ab - 0.55 + cd + 3},
        {"moved on after a run of the face's widths", ab, 0.4, "cd ef", ab + 0.4 + cd + 3},
        {"where the face ends it", ab, 0, "cd ef", ab + cd + 3},
        {"a space after a run the PDF sets wider", ab + 0.5, 3, "ef", ab + 3},
        {"a space after a run the PDF sets narrower", ab - 0.5, 3, "ef", ab + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool spaced = std::string(c.text) == "cd ef";
        const std::string second =
            run(c.text, 100 + ab + c.second, 200, spaced ? cd + 3 + ef : ef, 10, face + (spaced ? R"(,"gaps":[3])" : ""));
        const ImportDictList out = assemble({run("ab", 100, 200, c.abWidth, 10, face), second});
        ASSERT_EQ(out.size(), 1u);
        const std::optional<double> at = drawnWordAt(out, id, "ef");
        ASSERT_TRUE(at);
        // A space within a fiftieth of the size of the face's own is drawn as the face's.
        EXPECT_NEAR(*at, c.efAt, 0.2 + 1e-9);
    }
}

// A run that ends with a space, and the next run of the line set further on
// than that space reaches (the next column's heading of a table, within the
// gap a line may span): the space is drawn as wide as the gap, so that the
// next run starts where the PDF sets it. Before, the gap beyond the space
// was lost and the rest of the line drawn that much to the left.
TEST(AssemblePDFTextRuns, ARunAfterATrailingSpaceStartsWhereThePDFSetsIt) {
    const SerifRuns serif;
    ASSERT_FALSE(serif.id.empty());
    const auto& [id, face] = serif;
    const double first = serif.drawn("ab ");
    for (const double beyond : {3.0, 6.5, 9.0}) {
        SCOPED_TRACE(beyond);
        const ImportDictList out =
            assemble({run("ab ", 100, 200, first, 10, face), run("ef", 100 + first + beyond, 200, 9, 10, face)});
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(*importDictString(out[0], "text"), "ab ef");
        const std::optional<double> at = drawnWordAt(out, id, "ef");
        ASSERT_TRUE(at);
        EXPECT_NEAR(*at, first + beyond, 0.2);
    }
}

// groff kerns a pair inside a word by a run of its own with a negative
// character spacing ("e" "va" "luating", the pair 0.5 pt tighter than the
// face draws it, which text showing hands on as the run's kerning). The word is drawn that much wider, and the space after it
// takes the difference up once: the words after it start where the PDF sets
// them, not that much again to the left.
TEST(AssemblePDFTextRuns, WordsAfterAPairKernedInsideAWordStartWhereThePDFSetsThem) {
    const SerifRuns serif;
    ASSERT_FALSE(serif.id.empty());
    const auto& [id, face] = serif;
    const auto drawn = [&](const char* text) { return serif.drawn(text); };
    const double e = drawn("e"), va = drawn("va"), luating = drawn("luating"), to = drawn("to");
    const double vaAt = 100 + e, tail = vaAt + va - 0.5, space = 2.5 + 1.252;
    const std::string third = R"(,"gaps":[)" + std::to_string(space) + R"(],"words":[)" + std::to_string(luating) +
                              "," + std::to_string(to) + "]";
    const ImportDictList out = assemble({run("e", 100, 200, e, 10, face), run("va", vaAt, 200, va - 0.5, 10, face + R"(,"kern":-0.5)"),
                                         run("luating to", tail, 200, luating + space + to, 10, face + third)});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(*importDictString(out[0], "text"), "evaluating to");
    const std::optional<double> at = drawnWordAt(out, id, "to");
    ASSERT_TRUE(at);
    // From the line's start, where the PDF sets "to".
    EXPECT_NEAR(*at, tail + luating + space - 100, 0.1);
}

// A run that starts with a glyph of no advance set back over the end of
// the run before it (a reph over its consonant, where the array parts its
// runs) and moved on after it: the PDF sets the run's start that much
// before where the face ends the run before, and the space after its first
// word takes the move on up as kerning. The face draws the run from where
// the one before ends, and its words lie where the PDF sets them with the
// face's space: every word stays there. Sized by the gap alone, the space
// took the move up once more, and the words after it stood that much late
// (1.7 pt at 16 pt on a page WeasyPrint wrote).
TEST(AssemblePDFTextRuns, WordsOfARunSetBackOverTheOneBeforeStayWhereThePDFSetsThem) {
    const SerifRuns serif;
    ASSERT_FALSE(serif.id.empty());
    const auto& [id, face] = serif;
    const auto drawn = [&](const char* text) { return serif.drawn(text); };
    const double ab = drawn("ab"), cd = drawn("cd"), ef = drawn("ef"), space = drawn(" ");
    for (const double back : {0.0, 0.6, 1.27}) {
        SCOPED_TRACE(back);
        const double gap = space + back;
        const std::string words = R"(,"gaps":[)" + std::to_string(gap) + R"(],"words":[)" + std::to_string(cd) + "," +
                                  std::to_string(ef) + "]";
        const ImportDictList out =
            assemble({run("ab", 100, 200, ab, 10, face),
                      run("cd ef", 100 + ab - back, 200, back + cd + space + ef, 10, face + words)});
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(*importDictString(out[0], "text"), "abcd ef");
        const std::optional<double> at = drawnWordAt(out, id, "ef");
        ASSERT_TRUE(at);
        EXPECT_NEAR(*at, ab + cd + space, 0.1);
    }
}

// A space the PDF narrows to nothing (a word spacing that sets the next
// word against the one before it) is drawn as narrow as a space is drawn,
// not at the face's own width as a space of no known gap is.
TEST(AssemblePDFTextRuns, ASpaceOfNoGapIsDrawnAsNarrowAsASpaceIs) {
    const SerifRuns serif;
    ASSERT_FALSE(serif.id.empty());
    const auto& [id, face] = serif;
    const auto drawn = [&](const char* text) { return serif.drawn(text); };
    const double ab = drawn("ab"), cd = drawn("cd"), space = drawn(" ");
    ASSERT_GT(space, 1.0);
    // The gap, and where "cd" is drawn from the line's start.
    const struct {
        double gap, cdAt;
    } cases[] = {{0, ab + 0.25 * space}, {0.5 * space, ab + 0.5 * space}, {space, ab + space}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        const std::string gaps = R"(,"gaps":[)" + std::to_string(c.gap) + "]";
        const ImportDictList out = assemble({run("ab cd", 100, 200, ab + c.gap + cd, 10, face + gaps)});
        ASSERT_EQ(out.size(), 1u);
        const std::optional<double> at = drawnWordAt(out, id, "cd");
        ASSERT_TRUE(at);
        EXPECT_NEAR(*at, c.cdAt, 0.1);
    }
}

// A run whose only space the PDF narrows to nothing, set between runs of
// a line whose spaces are wider than the face's (groff's ". N" "ev e"
// "rtheless, such": a pair kerned by a word spacing that takes the space
// away): its gap is known, and the line's words are still placed where the
// PDF sets them. Taken for a run of no known gaps, it left the whole line
// to be drawn by the face's spaces, every word after it that much off.
TEST(AssemblePDFTextRuns, WordsAfterARunWhoseSpaceIsNarrowedToNothingStayWhereThePDFSetsThem) {
    const SerifRuns serif;
    ASSERT_FALSE(serif.id.empty());
    const auto& [id, face] = serif;
    const auto drawn = [&](const char* text) { return serif.drawn(text); };
    const double ab = drawn("ab"), cd = drawn("cd"), ef = drawn("ef"), gh = drawn("gh"), ij = drawn("ij"),
                 kl = drawn("kl"), space = drawn(" ");
    ASSERT_GT(space, 1.0);
    const double wide = space + 1.5;
    const auto spaced = [&](double w1, double gap, double w2) {
        return R"(,"gaps":[)" + std::to_string(gap) + R"(],"words":[)" + std::to_string(w1) + "," +
               std::to_string(w2) + "]";
    };
    // The middle run's gap: nothing, and a tenth of a point for comparison.
    for (const double middle : {0.0, 0.1}) {
        SCOPED_TRACE(middle);
        const double second = 100 + ab + wide + cd, third = second + ef + middle + gh;
        const ImportDictList out = assemble({run("ab cd", 100, 200, ab + wide + cd, 10, face + spaced(ab, wide, cd)),
                                             run("ef gh", second, 200, ef + middle + gh, 10, face + spaced(ef, middle, gh)),
                                             run("ij kl", third, 200, ij + wide + kl, 10, face + spaced(ij, wide, kl))});
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(*importDictString(out[0], "text"), "ab cdef ghij kl");
        // The narrowed space is drawn as narrow as a space is drawn, and the
        // next one takes up what that leaves over.
        const double ghAt = second - 100 + ef + std::max(middle, 0.25 * space);
        for (const auto& [word, at] :
             {std::pair{"cd", ab + wide}, std::pair{"gh", ghAt}, std::pair{"kl", third + ij + wide - 100}}) {
            SCOPED_TRACE(word);
            const std::optional<double> drawnAt = drawnWordAt(out, id, word);
            ASSERT_TRUE(drawnAt);
            EXPECT_NEAR(*drawnAt, at, 0.1);
        }
    }
}

TEST(AssemblePDFTextRuns, AccentRunJoinsItsLetter) {
    // "Br" and "ker" around an "o" under a separately drawn "¨".
    EXPECT_EQ(texts(assemble({run("Bro", 0, 100, 15), run("¨", 11, 100, 4), run("ker", 15, 100, 15)})),
              (Texts{"Bröker"}));
}

// A line whose first run starts with a space (a run set on after a word in
// another font, in an object of its own) starts at its first word: where the
// PDF sets the space plus the space's gap, and that much narrower.
TEST(AssemblePDFTextRuns, LineStartingWithASpaceStartsAtItsFirstWord) {
    struct Case {
        const char* name;
        std::string gaps;  // of the run " OpenType feature"
        double x, w;       // the line's baseline start and width
    };
    for (const Case& c : {Case{"known gap", R"(,"gaps":[2.25,2.5])", 102.25, 97.75},
                          Case{"unknown gap", R"(,"gaps":[-1,2.5])", 100, 100},
                          Case{"no gaps", "", 100, 100}}) {
        SCOPED_TRACE(c.name);
        const ImportDictList out = assemble({run(" OpenType feature", 100, 100, 100, 9, R"(,"x":100)" + c.gaps),
                                             run("next line", 100, 120, 40, 9)});
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(*importDictString(out[0], "text"), "OpenType feature");
        EXPECT_NEAR(importDictNumber(out[0], "baselineX").value_or(-1), c.x, 1e-9);
        EXPECT_NEAR(importDictNumber(out[0], "x").value_or(-1), c.x, 1e-9);
        EXPECT_NEAR(importDictNumber(out[0], "w").value_or(-1), c.w, 1e-9);
    }
}

// A list marker set a little below the words after it (as a browser prints
// a bullet of another face) does not take the line off the words' baseline:
// the line is drawn on the baseline most of its characters are set on.
TEST(AssemblePDFTextRuns, LineTakesTheBaselineOfMostOfItsCharacters) {
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        double baselineX, baselineY;
        double firstBaselineY;  // the first run's
    };
    const std::string top = R"(,"x":135.14,"y":301.686)";  // 0.85 × 9 above the marker's baseline
    const Case cases[] = {
        {"marker below the words",
         {run("◦", 135.14, 309.336, 3, 9, top), run("U+A7C4 LATIN CAPITAL LETTER", 140.39, 308.98, 130, 9)},
         135.14, 308.98, 309.336},
        {"most characters on the first run's baseline",
         {run("U+A7C4 LATIN CAPITAL LETTER", 135.14, 308.98, 130, 9, top), run("◦", 268, 309.336, 3, 9)},
         135.14, 308.98, 308.98},
        {"baselines a hundredth of the size apart are one",
         {run("◦", 135.14, 309.07, 3, 9, top), run("U+A7C4 LATIN CAPITAL LETTER", 140.39, 308.98, 130, 9)},
         135.14, 309.07, 309.07},
        {"a superscript is not counted",
         {run("m", 135.14, 309.336, 6, 9, top), run("123456", 141.5, 305.4, 20, 9, R"(,"script":"sup")")},
         135.14, 309.336, 309.336},
        {"marks shown on their own are not counted",
         {run("ب", 135.14, 309.336, 5, 9, top), run("\u0670\u0670\u0670\u0670", 140.2, 308.98, 4, 9)},
         135.14, 309.336, 309.336},
        {"turned a quarter round, across its baseline",
         {run("◦", 135.14, 309.336, 3, 9, top + R"(,"rotation":90)"),
          run("U+A7C4 LATIN", 135.5, 314.0, 60, 9, R"(,"rotation":90)")},
         135.5, 309.336, 309.336},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportDictList out = assemble(c.runs);
        ASSERT_EQ(out.size(), 1u);
        const double bx = importDictNumber(out[0], "baselineX").value_or(-1);
        const double by = importDictNumber(out[0], "baselineY").value_or(-1);
        EXPECT_NEAR(bx, c.baselineX, 1e-6);
        EXPECT_NEAR(by, c.baselineY, 1e-6);
        // The top-left corner goes with the baseline: it keeps its place
        // from the first run's.
        EXPECT_NEAR(importDictNumber(out[0], "x").value_or(-1) - bx, 0, 1e-6);
        EXPECT_NEAR(importDictNumber(out[0], "y").value_or(-1) - by, 301.686 - c.firstBaselineY, 1e-6);
    }
}

// The baseline a page raises or lowers a run to (Ts) is in its record's
// baseline already. A line whose runs are all raised or lowered alike stands
// there at its own size; one that starts with a raised or lowered run (a
// note's number before its words) stands on the baseline of the rest, the
// run drawn as a script of it. A script is drawn at the size the page gives
// it. Before, both were set off their baseline once more by the script (and
// drawn smaller), the words after a raised first run stood as high as it,
// and every script was drawn at the line's share.
TEST(AssemblePDFTextRuns, RaisedAndLoweredRunsStandWhereThePageSetsThem) {
    const struct {
        const char* name;
        std::vector<std::string> runs;
        double baselineY;
        const char* script;  // of the object, "" for none
        const char* html;    // "" for none
    } cases[] = {
        {"a lowered run alone", {run("lowered", 60, 103, 30, 10, R"(,"script":"sub")")}, 103, "", ""},
        {"a raised line of two runs",
         {run("raised", 60, 96, 30, 10, R"(,"script":"sup")"), run("high", 91, 96, 20, 10, R"(,"script":"sup")")},
         96,
         "",
         ""},
        {"a raised number before its words",
         {run("1", 60, 96, 5, 10, R"(,"script":"sup")"), run("Note text", 66, 100, 40, 10)},
         100,
         "",
         "<span style=\"font-size:12.821pt\"><sup>1</sup></span>Note text"},
        // At the script's share of the line's size it is drawn at the line's.
        {"a raised number after its words",
         {run("area in m", 60, 100, 40, 10), run("2", 100, 97, 4, 7.8, R"(,"script":"sup")")},
         100,
         "",
         "area in m<sup>2</sup>"},
        {"a raised number of its own size after its words",
         {run("area in m", 60, 100, 40, 10), run("2", 100, 97, 4, 8.5, R"(,"script":"sup")")},
         100,
         "",
         "area in m<span style=\"font-size:10.897pt\"><sup>2</sup></span>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportDictList out = emitPDFTextAnnotations(assemble(c.runs));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NEAR(importDictNumber(out[0], "baselineY").value_or(-1), c.baselineY, 1e-6);
        const std::string* script = importDictString(out[0], "script");
        EXPECT_EQ(script ? *script : "", c.script);
        const std::string* html = importDictString(out[0], "html");
        EXPECT_EQ(html ? *html : "", c.html);
    }
}

// A right-to-left line reads its runs the other way round from where they
// stand, so its first part is its last run's; the object keeps the face of
// its first run. Every part drawn in a face other than the object's must
// name it: a part left unnamed would be drawn in the object's face, with
// that face's glyphs for its letters.
TEST(AssemblePDFTextRuns, EveryPartOfARightToLeftLineInAnotherFaceNamesIt) {
    const struct {
        const char* name;
        std::string left, right;  // the faces of the left and right run
        bool markup;
    } cases[] = {
        {"two faces", "aaaa", "bbbb", true},
        {"one face", "aaaa", "aaaa", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportDictList out = assemble({run("\u0628\u0628", 100, 200, 10, 10, R"(,"embeddedFontId":")" + c.left + "\""),
                                             run("\u062A\u062A", 110.5, 200, 10, 10, R"(,"embeddedFontId":")" + c.right + "\"")});
        ASSERT_EQ(out.size(), 1u);
        const std::string* face = importDictString(out[0], "embeddedFontId");
        ASSERT_TRUE(face);
        EXPECT_EQ(*face, c.left);
        const std::string* html = importDictString(out[0], "html");
        ASSERT_EQ(html != nullptr, c.markup);
        if (!html) continue;
        // Only the right run's part, in the other face, names a face.
        EXPECT_NE(html->find("data-face=\"" + c.right + "\""), std::string::npos) << *html;
        EXPECT_EQ(html->find("data-face=\"" + c.left + "\""), std::string::npos) << *html;
        const size_t named = html->find("data-face=");
        ASSERT_NE(named, std::string::npos);
        EXPECT_NE(html->find("\u062A", named), std::string::npos) << *html;
    }
}

// DejaVu Sans, which draws Arabic, registered as a face a PDF embeds; its
// content id, empty (with the failure said) when it cannot be.
std::string registeredArabicFace() {
    const std::optional<std::string> bytes = base::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!bytes) {
        ADD_FAILURE() << "DejaVu Sans is missing";
        return {};
    }
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    if (!program) {
        ADD_FAILURE() << "DejaVu Sans could not be read as an embedded program";
        return {};
    }
    const auto resolver = AnnotFontResolver::shared();
    resolver->registerEmbeddedFont(program->contentId, program->data);
    if (!resolver->hasEmbeddedFont(program->contentId)) {
        ADD_FAILURE() << "DejaVu Sans could not be registered";
        return {};
    }
    return program->contentId;
}

// A writer that shapes Arabic itself shows each word as a string of its own,
// from the left of the line, and the spaces between them in strings of
// their own, moving to each by hand: its words stand apart by other widths
// than the face's space. The line reads from right to left and is drawn from
// the right end of its box; each word, wherever its spaces stand, ends on
// the left where the PDF ends it. Before, the spaces were drawn at the face's
// width and the words drifted from their places, word by word.
TEST(AssemblePDFTextRuns, WordsOfARightToLeftLineStandWhereThePDFSetsThem) {
    const std::string id = registeredArabicFace();
    const std::string serif = registeredSerifFace();
    ASSERT_FALSE(id.empty());
    ASSERT_FALSE(serif.empty());
    const auto resolver = AnnotFontResolver::shared();
    const double size = 20, px = size * TextLayout::pxPerPt;
    // Three words as they are seen, and as they are read.
    const std::string seen[] = {"\u0628\u0628\u0628", "\u062A\u062A", "\u0633\u0633\u0633"};
    const auto width = [&](const std::string& readOrder) {
        TextLayout::Model m;
        m.text = readOrder;
        m.sizePt = size;
        m.embeddedFontId = id;
        m.autoWidth = true;
        m.noWrap = true;
        const auto drawn = TextLayout::logicalRangeExtents(TextLayout::layoutCore(m), 0, 0, int64_t(readOrder.size()));
        return drawn.empty() ? NAN : (drawn.back().second - drawn.front().first) * TextLayout::ptPerPx;
    };
    const double widths[] = {width("\u0628\u0628\u0628"), width("\u062A\u062A"), width("\u0633\u0633\u0633")};
    const double faceSpace = resolver->embeddedAdvance(id, 0, false, false, U' ', px) * TextLayout::ptPerPx;
    struct Case {
        const char* name;
        double gap;             // between two words, in sizes
        const std::string* in;  // the face of the spaces' strings
    };
    const Case cases[] = {
        {"spaces set wider than the face's", 0.6, &id},
        {"spaces set narrower than the face's", 0.18, &id},
        {"spaces in a face of their own", 0.45, &serif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(std::abs(c.gap * size - faceSpace), 1.0);
        std::vector<std::string> runs;
        std::vector<double> ends;  // where the PDF ends each word on its left
        double x = 100;
        for (size_t k = 0; k < 3; ++k) {
            const std::string face = R"(,"embeddedFontId":")" + id + R"(","fontName":"Sans")";
            runs.push_back(run(seen[k], x, 200, widths[k], size, face));
            ends.push_back(x - 100);
            x += widths[k];
            if (k == 2) break;
            const std::string spaceFace = R"(,"embeddedFontId":")" + *c.in + R"(","fontName":"Space")";
            runs.push_back(run(" ", x, 200, c.gap * size, size, spaceFace));
            x += c.gap * size;
        }
        const ImportDictList out = assemble(runs);
        ASSERT_EQ(out.size(), 1u);
        const std::vector<Annotation> decoded = decodeImportedAnnotations(out);
        ASSERT_EQ(decoded.size(), 1u);
        ASSERT_TRUE(decoded[0].text);
        const std::string& text = *decoded[0].text;
        // Placed on a layout, the object's box is as wide in design pixels
        // as the PDF's line in points.
        Annotation placed = decoded[0];
        ASSERT_TRUE(placed.w);
        *placed.w *= TextLayout::pxPerPt;
        const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(placed));
        // The words as they are read: the right one first.
        const std::string read[] = {"\u0633\u0633\u0633", "\u062A\u062A", "\u0628\u0628\u0628"};
        for (size_t k = 0; k < 3; ++k) {
            const size_t at = text.find(read[k]);
            ASSERT_NE(at, std::string::npos) << text;
            const auto extents = TextLayout::logicalRangeExtents(laid, 0, int64_t(at), int64_t(at + read[k].size()));
            ASSERT_EQ(extents.size(), 1u) << read[k];
            EXPECT_NEAR(extents[0].first * TextLayout::ptPerPx, ends[2 - k], 0.3) << read[k];
        }
    }
}

// A writer that shapes Arabic and shows each mark in a string of its own
// sets it where its shaping puts it over its letter: moved along the letter,
// raised or lowered for it. Joined to the line, the layout would set the mark
// by its own rules at the letter's edge. The mark is an object of its own,
// where the PDF sets it, and the letters on either side stay one line (one
// word, joined). Before, a mark on or near the baseline joined the line,
// and one set further off split the word in two. A wide letter (18 wide, its
// mark set back 16 over it, further than a run joins at) keeps its mark
// apart too: before, the mark started the line the letters after it joined,
// on the mark's baseline, and the letter was left a word of its own.
TEST(AssemblePDFTextRuns, AMarkShownApartOverARightToLeftLetterStaysWhereThePDFSetsIt) {
    const std::string face = R"(,"embeddedFontId":"A","fontName":"Arabic")";
    const struct {
        const char* base;  // what the mark is shown over, and after it, as seen
        const char* read;  // what the object of the letters reads
    } bases[] = {
        {"\u0628", "\u0628\u0628"},
        // The dotted circle that carries a mark shown alone.
        {"\u25CC", "\u25CC\u25CC"},
        // Arabic letters a re-written file's map reads as a digit or as a
        // private character: the mark still sits over a right-to-left letter.
        {"7", "77"},
        {"\uE28D", "\uE28D\uE28D"},
    };
    for (const auto& b : bases)
        for (const auto& [raised, width] : {std::pair{0.0, 8.0}, {1.0, 8.0}, {4.0, 8.0}, {0.0, 18.0}, {1.8, 18.0}}) {
            // A mark set back so far over a dotted circle starts the signs
            // shown after it (MarkSetFarBackOverADottedCircleStartsTheSignsAfterIt).
            if (width > 8 && std::string(b.base) == "\u25CC") continue;
            SCOPED_TRACE(::testing::Message() << b.base << " raised " << raised << ", " << width << " wide");
            const ImportDictList out =
                assemble({run(b.base, 100, 200, width, 20, face), run("\u064F", 102, 200 - raised, 0, 20, face),
                          run(b.base, 100 + width, 200, 8, 20, face)});
            ASSERT_EQ(out.size(), 2u) << ::testing::PrintToString(texts(out));
            const ImportDict* mark = nullptr;
            const ImportDict* letters = nullptr;
            for (const ImportDict& o : out) (*importDictString(o, "text") == "\u064F" ? mark : letters) = &o;
            ASSERT_TRUE(mark);
            ASSERT_TRUE(letters);
            EXPECT_EQ(*importDictString(*letters, "text"), b.read);
            EXPECT_NEAR(importDictNumber(*mark, "baselineX").value_or(NAN), 102, 1e-9);
            EXPECT_NEAR(importDictNumber(*mark, "baselineY").value_or(NAN), 200 - raised, 1e-9);
        }
}

// A table of a face's forms, re-written so that each glyph is a string of its
// own and each superscript alef is moved over its letter by a move of its
// own, lowered for the form it sits on; the file's map reads the letters as
// digits. Each mark is drawn where the PDF sets it, whether it lies 4 pt or
// 1 pt under the letters' baseline, and the letters of each line are one
// object. Before, the mark 1 pt down joined the letters and was drawn on
// their baseline at the end of the letter before it, 9 pt off, and the
// marks set apart were stacked into paragraphs with the marks of the line
// below and moved to their left edge.
TEST(AssemblePDFTextRuns, MarksOfRightToLeftScriptsOverLettersReadAsDigitsStayWhereThePDFSetsThem) {
    const std::string face = R"(,"embeddedFontId":"A","fontName":"Scheherazade")";
    // Two lines 29.3 apart of three letters each, every letter followed by
    // its mark (set along and down from the letter's start).
    const struct {
        double x, w, along, down;
    } letters[] = {{364.56, 15.13, 2.16, 3.96}, {379.66, 10.94, 1.58, 0.96}, {390.52, 9.86, 1.46, 0.96}};
    std::vector<std::string> runs;
    std::vector<std::pair<double, double>> marks;
    for (const double y : {116.1, 145.4})
        for (const auto& l : letters) {
            runs.push_back(run("7", l.x, y, l.w, 22.02, face));
            const double lineShift = y > 120 ? 6 : 0;  // the line below sets its marks further on
            runs.push_back(run("\u0670", l.x + l.along + lineShift, y + l.down, 0, 22.02, face));
            marks.emplace_back(l.x + l.along + lineShift, y + l.down);
        }
    ImportDictList in;
    for (const std::string& r : runs) in.push_back(obj(r));
    const ImportDictList out = emitPDFTextAnnotations(assemblePDFTextRuns(std::move(in)));
    std::vector<std::pair<double, double>> drawnMarks;
    std::vector<std::string> lines;
    for (const ImportDict& o : out) {
        const std::string& text = *importDictString(o, "text");
        if (text == "\u0670") {
            drawnMarks.emplace_back(importDictNumber(o, "baselineX").value_or(NAN),
                                    importDictNumber(o, "baselineY").value_or(NAN));
            EXPECT_FALSE(o.contains("linePiece"));
        } else {
            lines.push_back(text);
        }
    }
    // The two lines of letters, stacked as one paragraph at their common left edge.
    EXPECT_EQ(lines, (std::vector<std::string>{"777\n777"}));
    ASSERT_EQ(drawnMarks.size(), marks.size()) << ::testing::PrintToString(texts(out));
    std::sort(drawnMarks.begin(), drawnMarks.end());
    std::sort(marks.begin(), marks.end());
    for (size_t k = 0; k < marks.size(); ++k) {
        EXPECT_NEAR(drawnMarks[k].first, marks[k].first, 1e-6) << k;
        EXPECT_NEAR(drawnMarks[k].second, marks[k].second, 1e-6) << k;
    }
}

// A table of a face's joined forms sets each word of three letters glyph by
// glyph, the rows' words in one column, and a mark over every letter, set
// back over it. The word's letters meet where the one before ends: they are
// one object in every row, whose letters the layout joins as the PDF drew
// them. Before, the column test kept the word's first letter apart from the
// two after it, and each piece was drawn in other forms than the PDF's.
TEST(AssemblePDFTextRuns, LettersThatJoinInAWordOfAColumnStayOneObject) {
    const std::string face = R"(,"embeddedFontId":"A","fontName":"Scheherazade")";
    const struct {
        double x, w;
    } letters[] = {{117.4, 17.5}, {134.9, 13}, {147.9, 13}};
    std::vector<std::string> runs;
    for (const double y : {100.0, 130.0, 160.0, 190.0}) {
        runs.push_back(run("\u0635", 80, y, 17.5, 22, face));  // the letter alone, a word before
        runs.push_back(run("\u0670", 82.3, y + 4.5, 0, 22, face));
        for (const auto& l : letters) {
            runs.push_back(run("\u0635", l.x, y, l.w, 22, face));
            runs.push_back(run("\u0670", l.x + 2.1, y + 0.5, 0, 22, face));
        }
    }
    const ImportDictList out = assemble(runs);
    size_t words = 0;
    for (const ImportDict& o : out) {
        const std::string& text = *importDictString(o, "text");
        if (text == "\u0670" || text == "\u0635") continue;
        EXPECT_EQ(text, "\u0635\u0635\u0635");
        EXPECT_NEAR(importDictNumber(o, "baselineX").value_or(NAN), 117.4, 1e-6);
        ++words;
    }
    EXPECT_EQ(words, 4u) << ::testing::PrintToString(texts(out));
}

// A writer that shapes Arabic may set a mark a little before where its letter
// starts (half a point here, raised 1.2): by position it comes before the
// letter. Before, such a mark over a word's first letter drawn started the
// line, whose letters were then drawn on the mark's baseline, and one over
// the next word's joined the line as text before that word. Each mark is an
// object of its own where the PDF sets it; the letters are one line on their
// baseline.
TEST(AssemblePDFTextRuns, AMarkSetJustBeforeItsRightToLeftLetterStaysWhereThePDFSetsIt) {
    const std::string face = R"(,"embeddedFontId":"A","fontName":"Arabic")";
    const ImportDictList out = assemble({run("\u0670", 99.5, 201.2, 0, 20, face), run("\u0636", 100, 200, 17, 20, face),
                                         run("\u0670", 121.5, 201.2, 0, 20, face),
                                         run("\u0636", 122, 200, 13, 20, face), run("\u0636", 135, 200, 13, 20, face)});
    ASSERT_EQ(out.size(), 3u) << ::testing::PrintToString(texts(out));
    std::vector<double> marks;
    for (const ImportDict& o : out) {
        const std::string& text = *importDictString(o, "text");
        if (text == "\u0670") {
            marks.push_back(importDictNumber(o, "baselineX").value_or(NAN));
            EXPECT_NEAR(importDictNumber(o, "baselineY").value_or(NAN), 201.2, 1e-9);
            continue;
        }
        EXPECT_EQ(text.find("\u0670"), std::string::npos) << text;
        size_t letters = 0;
        for (size_t at = text.find("\u0636"); at != std::string::npos; at = text.find("\u0636", at + 1)) ++letters;
        EXPECT_EQ(letters, 3u) << text;  // the three letters, one line
        EXPECT_NEAR(importDictNumber(o, "baselineY").value_or(NAN), 200, 1e-9);
    }
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, (std::vector<double>{99.5, 121.5}));
}

// A table of signs sets each on a dotted circle, the sign (drawn as wide as
// its glyph reaches) set back over most of the circle's width: the sign
// starts the object of the signs after it, rather than standing apart from
// a line whose signs the layout would then set closer than the PDF does.
TEST(AssemblePDFTextRuns, MarkSetFarBackOverADottedCircleStartsTheSignsAfterIt) {
    const std::string face = R"(,"embeddedFontId":"A","fontName":"Myanmar")";
    const ImportDictList out = assemble({run("\u25CC", 100, 200, 18, 20, face), run("\u1059", 102, 200, 6.4, 20, face),
                                         run("\u105A", 124, 200, 8, 20, face)});
    ASSERT_EQ(out.size(), 2u) << ::testing::PrintToString(texts(out));
    EXPECT_EQ(*importDictString(out[0], "text"), "\u25CC");
    EXPECT_EQ(importDictString(out[1], "text")->rfind("\u1059", 0), 0u) << *importDictString(out[1], "text");
}

TEST(AssemblePDFTextRuns, TableColumnKeepsCellsApart) {
    // Three rows; the middle column's entries are centred on x = 100 and lie
    // 8 (0.8 × size) after the first column's.
    std::vector<std::string> runs;
    for (int row = 0; row < 3; ++row) {
        const double y = 100 + 20 * row;
        runs.push_back(run("Name" + std::to_string(row), 52, y, 40));
        runs.push_back(run("v" + std::to_string(row), 100, y, 20));
    }
    EXPECT_EQ(texts(assemble(runs)), (Texts{"Name0", "v0", "Name1", "v1", "Name2", "v2"}));
    // A single row of the same runs is one line.
    EXPECT_EQ(texts(assemble({runs[0], runs[1]})), (Texts{"Name0 v0"}));
}

TEST(EmitPDFTextCell, KeysOfAnAssembledLine) {
    ImportDictList out = assemble({run("Red", 0, 100, 30, 10, R"(,"color":"#FF0000","bold":true,"script":"sup")"),
                                   run("dy", 30, 100, 20, 10, R"(,"color":"#FF0000","bold":true,"script":"sup")")});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*importDictString(out[0], "text"), "Reddy");
    EXPECT_FALSE(out[0].contains("html"));
    EXPECT_TRUE(importDictBoolIs(out[0], "bold", true));
    // Raised alike throughout, the line stands on the baseline its runs
    // have, the rise in it, and is no script of its own.
    EXPECT_FALSE(out[0].contains("script"));
    EXPECT_EQ(*importDictNumber(out[0], "w"), 50);
    for (const char* key : {"fitWidth", "fitWidthExact", "noWrap"}) EXPECT_TRUE(importDictBoolIs(out[0], key, true));
    EXPECT_TRUE(importDictBoolIs(out[0], "autoWidth", false));

    out = assemble({run("Total", 0, 100, 50, 10, R"(,"color":"#000000")"),
                    run("42", 51, 100, 20, 10, R"(,"color":"#000000","bold":true)")});
    EXPECT_EQ(*importDictString(out[0], "text"), "Total 42");
    EXPECT_EQ(*importDictString(out[0], "html"), "Total<b> 42</b>");
    EXPECT_TRUE(importDictBoolIs(out[0], "bold", false));
    EXPECT_EQ(*importDictString(out[0], "color"), "#000000");

    out = assemble({run("a<b", 0, 100, 30, 10, R"(,"color":"#000000")"),
                    run("&c>", 30, 100, 30, 10, R"(,"color":"#00FF00")")});
    EXPECT_EQ(*importDictString(out[0], "html"), "a&lt;b<span style=\"color:#00FF00\">&amp;c&gt;</span>");
}

// Runs of one line set in different sizes (small capitals a size below the
// words around them) are drawn each at its own size, and the line at the
// size most of its characters have, whichever run comes first. A run with a
// script keeps the line's size, which the script makes smaller.
TEST(EmitPDFTextCell, RunsOfAnotherSizeKeepTheirOwn) {
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        double lineSize;
        // Each drawn run's text and size in points.
        std::vector<std::pair<std::string, double>> drawn;
    };
    const Case cases[] = {
        {"small capitals first",
         {run("NEATO", 0, 100, 30, 8), run("is a utility that draws", 33, 100, 110, 10)},
         10,
         {{"NEATO", 8}, {" is a utility that draws", 10}}},
        {"small capitals inside",
         {run("the program", 0, 100, 50, 10), run("DOT", 53, 100, 18, 8), run("in sharing", 74, 100, 45, 10)},
         10,
         {{"the program", 10}, {" DOT", 8}, {" in sharing", 10}}},
        {"a larger word among small ones",
         {run("small words here", 0, 100, 60, 8), run("Big", 63, 100, 18, 10)},
         8,
         {{"small words here", 8}, {" Big", 10}}},
        {"a superscript keeps the line's size",
         {run("area in m", 0, 100, 40, 10), run("2", 40, 97, 4, 8, R"(,"script":"sup")")},
         10,
         {{"area in m", 10}, {"2", 10 * 0.78}}},
        {"sizes within a few hundredths are one",
         {run("ten", 0, 100, 15, 10), run("and a little", 18, 100, 50, 10.2)},
         10,
         {{"ten and a little", 10}}},
        // Faces the PDF embeds draw at its widths: two bitmap fonts of one
        // size told apart by their glyphs' boxes (an italic word, then roman).
        {"faces the PDF embeds a few hundredths apart",
         {run("lefty", 72, 100, 21.24, 10.08, R"(,"embeddedFontId":"I")"),
          run("is an editor designed", 97.68, 100, 98, 10.333, R"(,"embeddedFontId":"R")")},
         10.333,
         {{"lefty", 10.08}, {" is an editor designed", 10.333}}},
        {"faces the PDF embeds within half a percent are one size",
         {run("ten", 0, 100, 15, 10, R"(,"embeddedFontId":"I")"),
          run("and a little", 18, 100, 50, 10.03, R"(,"embeddedFontId":"R")")},
         10,
         {{"ten", 10}, {" and a little", 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportDictList out = assemble(c.runs);
        EXPECT_EQ(out.size(), 1u);
        if (out.size() != 1) continue;
        EXPECT_NEAR(*importDictNumber(out[0], "size"), c.lineSize, 1e-9);
        const std::vector<Annotation> annotations = decodeImportedAnnotations(std::move(out));
        EXPECT_EQ(annotations.size(), 1u);
        if (annotations.size() != 1) continue;
        std::vector<std::pair<std::string, double>> drawn;
        for (const TextLayout::Run& r : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(annotations[0])).runsLocal)
            drawn.emplace_back(r.text, r.px * TextLayout::ptPerPx);
        EXPECT_EQ(drawn.size(), c.drawn.size());
        for (size_t k = 0; k < std::min(drawn.size(), c.drawn.size()); ++k) {
            EXPECT_EQ(drawn[k].first, c.drawn[k].first);
            EXPECT_NEAR(drawn[k].second, c.drawn[k].second, 1e-6) << c.drawn[k].first;
        }
    }
}

TEST(PdfPartHtml, NestingOrder) {
    const PDFTextPart part{"x", "#FF0000", true, true, "sup"};
    EXPECT_EQ(pdfPartHtml(part, "#000000"), "<span style=\"color:#FF0000\"><sup><i><b>x</b></i></sup></span>");
    EXPECT_EQ(pdfPartHtml(PDFTextPart{"y", "#000000", false, false, "sub"}, "#000000"), "<sub>y</sub>");
}

// What the layout draws of imported objects: the text of each stretch of
// runs in one face, with the face, over every object in order.
using FacedTexts = std::vector<std::pair<std::string, std::string>>;

FacedTexts drawnFaces(ImportDictList records) {
    FacedTexts out;
    for (const Annotation& a : decodeImportedAnnotations(std::move(records))) {
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            const std::string face = run.embeddedFontId.value_or("-");
            if (out.empty() || out.back().second != face) out.emplace_back("", face);
            out.back().first += run.text;
        }
    }
    return out;
}

// Lines joining runs of two fonts, and paragraphs stacking lines of two, draw
// every piece in the face of the font the PDF set it in.
TEST(AssemblePDFTextRuns, EveryPieceKeepsTheFaceOfItsFont) {
    const std::string bold = R"(,"bold":true,"embeddedFontId":"B","fontName":"X+Serif-Bold")";
    const std::string regular = R"(,"embeddedFontId":"R","fontName":"X+Serif")";
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        FacedTexts want;
    };
    const std::vector<Case> cases = {
        {"a bold label, then regular text",
         {run("Dpkg", 0, 100, 24, 10, bold), run("Query", 27, 100, 30, 10, regular)},
         {{"Dpkg", "B"}, {" Query", "R"}}},
        {"regular text, then a bold word",
         {run("see", 0, 100, 18, 10, regular), run("dpkg", 21, 100, 24, 10, bold)},
         {{"see", "R"}, {" dpkg", "B"}}},
        {"one face in two styles",
         {run("a", 0, 100, 6, 10, regular), run("b", 9, 100, 6, 10, regular + R"(,"italic":true)")},
         {{"a b", "R"}}},
        {"an embedded font, then one the PDF does not embed",
         {run("x", 0, 100, 6, 10, regular), run("y", 9, 100, 6, 10)},
         {{"x", "R"}, {" y", "-"}}},
        {"a font the PDF does not embed, then an embedded one",
         {run("x", 0, 100, 6, 10), run("y", 9, 100, 6, 10, bold)},
         {{"x", "-"}, {" y", "B"}}},
        {"a bold line over regular lines",
         {run("Head", 0, 100, 24, 10, bold), run("one", 0, 112, 18, 10, regular), run("two", 0, 124, 18, 10, regular)},
         {{"Head", "B"}, {"onetwo", "R"}}},
        {"a mixed line over a regular one",
         {run("Dpkg", 0, 100, 24, 10, bold), run("Query", 27, 100, 30, 10, regular), run("more", 0, 112, 24, 10, regular)},
         {{"Dpkg", "B"}, {" Querymore", "R"}}},
        {"a regular line over a mixed one",
         {run("more", 0, 100, 24, 10, regular), run("Dpkg", 0, 112, 24, 10, bold), run("Query", 27, 112, 30, 10, regular)},
         {{"more", "R"}, {"Dpkg", "B"}, {" Query", "R"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportDictList in;
        for (const std::string& r : c.runs) in.push_back(obj(r));
        EXPECT_EQ(drawnFaces(emitPDFTextAnnotations(assemblePDFTextRuns(std::move(in)))), c.want);
    }
}

// Words set a size down in a line (TeX's small capitals of "GNU" and "LGPL"
// at 9.96 among text at 10.91, as in asymptote.pdf) are drawn at their own
// size, whether the line starts with them or not; drawn at the line's, each
// pushed the words after it 2 points out of place.
TEST(AssemblePDFTextRuns, PiecesOfAnotherSizeKeepTheirSize) {
    const std::string face = R"(,"embeddedFontId":"R","fontName":"X+CMR10")";
    const std::vector<std::string> runs = {
        run("the terms of the", 118.8, 700, 77.9, 10.9091, face), run("GNU", 200, 700, 22.8, 9.9626, face),
        run("Lesser General", 226.6, 700, 70, 10.9091, face), run("LGPL", 118.8, 713.15, 27.1, 9.9626, face),
        run("can be found", 149.5, 713.15, 60, 10.9091, face)};
    ImportDictList in;
    for (const std::string& r : runs) in.push_back(obj(r));
    std::vector<std::pair<std::string, double>> drawn;
    for (const Annotation& a : decodeImportedAnnotations(emitPDFTextAnnotations(assemblePDFTextRuns(std::move(in)))))
        for (const TextLayout::Run& r : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal)
            if (!base::trimWhiteSpaceAndNewlines(r.text).empty()) drawn.emplace_back(r.text, r.px);
    const auto sizeOf = [&](const std::string& word) {
        for (const auto& [text, px] : drawn)
            if (text.find(word) != std::string::npos) return px;
        return 0.0;
    };
    const double text = sizeOf("terms");
    ASSERT_GT(text, 0) << drawn.size() << " runs";
    for (const char* word : {"GNU", "LGPL"}) EXPECT_NEAR(sizeOf(word) / text, 9.9626 / 10.9091, 1e-3) << word;
    for (const char* word : {"Lesser", "found"}) EXPECT_NEAR(sizeOf(word) / text, 1, 1e-3) << word;
}

ImportDictList paragraphs(const std::vector<std::string>& lines) {
    ImportDictList in;
    for (const std::string& l : lines) in.push_back(obj(l));
    return emitPDFTextAnnotations(in);
}

std::string line(const std::string& text, double x, double y, double w, double size = 12,
                 const std::string& extra = "") {
    return R"({"type":"text","text":")" + text + R"(","x":)" + std::to_string(x) + R"(,"baselineY":)" +
           std::to_string(y) + R"(,"w":)" + std::to_string(w) + R"(,"size":)" + std::to_string(size) + extra + "}";
}

// A contents line whose leader dots the layout sets wider than the PDF did
// (its gaps unknown, drawn a space apart) keeps its size: only its row of
// dots gives way (the spaces between the dots narrower, or where that is not
// enough the dots smaller, as far as half their size), until the line keeps
// to its width. Before, the whole line, title and page number too, was made
// up to a fifth smaller.
TEST(EmitPDFTextAnnotations, OnlyLeaderDotsGiveWayToKeepAContentsLineToItsWidth) {
    const std::string text = "Introduction . . . . . . . . . . . . . . . . . . . . 7";
    const auto natural = [](const ImportDict& r) {
        const std::vector<Annotation> decoded = decodeImportedAnnotations({r});
        if (decoded.size() != 1) return -1.0;
        TextLayout::Model m = TextLayout::makeTextLayoutModel(decoded.front());
        m.autoWidth = true;
        return TextLayout::layoutCore(m).w - 1;
    };
    const ImportDict plain = obj(line(text, 72, 100, 400, 10, R"(,"fitWidthExact":true)"));
    const double wide = natural(plain) * TextLayout::ptPerPx;
    for (const double share : {0.9, 0.8}) {
        SCOPED_TRACE(share);
        const ImportDictList out = paragraphs({line(text, 72, 100, wide * share, 10, R"(,"fitWidthExact":true)")});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(*importDictNumber(out[0], "size"), 10);
        const std::string* html = importDictString(out[0], "html");
        ASSERT_TRUE(html);
        EXPECT_EQ(html->find("Introduction"), 0u) << *html;
        EXPECT_NE(html->find("font-size:"), std::string::npos) << *html;
        EXPECT_LE(natural(out[0]), wide * share * TextLayout::pxPerPt * 1.005);
        EXPECT_GT(natural(out[0]), wide * share * TextLayout::pxPerPt * 0.97);
    }
}

// Liberation Serif holding the characters of "CPU", the period, the digit 4
// and the space, registered as a face a PDF embeds; with `kernToDot`, the
// pair U and period kerned by that much (thousandths of an em), as the
// import kerns a gap the page sets between a title and its first dot. Its
// content id, empty (with the failure said) when it cannot be made.
std::string registeredLeaderFace(double kernToDot) {
    const std::optional<std::string> bytes =
        base::readFile("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf");
    if (!bytes) {
        ADD_FAILURE() << "Liberation Serif is missing";
        return {};
    }
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    const auto own = program ? EmbeddedFontImport::unicodeGlyphs(program->data) : std::nullopt;
    std::map<char32_t, uint16_t> glyphs;
    for (const char32_t c : {U'C', U'P', U'U', U'.', U'4', U' '})
        if (own)
            if (const auto it = own->find(c); it != own->end()) glyphs.emplace(c, it->second);
    auto face = glyphs.size() == 6 ? EmbeddedFontImport::withTextGlyphs(*program, {glyphs, {}, {}}) : std::nullopt;
    if (face && kernToDot != 0) face = EmbeddedFontImport::withPairKerning(*face, {{{glyphs[U'U'], glyphs[U'.']}, kernToDot}});
    if (!face) {
        ADD_FAILURE() << "Liberation Serif could not be made a face a PDF embeds";
        return {};
    }
    AnnotFontResolver::shared()->registerEmbeddedFont(face->contentId, face->data);
    if (!AnnotFontResolver::shared()->hasEmbeddedFont(face->contentId)) {
        ADD_FAILURE() << "the face could not be registered";
        return {};
    }
    return face->contentId;
}

// A word processor's packed dot leader whose writer placed every dot a
// little further on than the face's period: drawn at the face's advance,
// the row ended short and the page number early, by a point on a long row.
// The dots are drawn larger (by a tenth at most) until the line reaches
// its width, in the system face or a face the PDF embeds; a line that
// reaches it already, a short row of periods (an ellipsis), and a row whose
// face kerns it to the title before it (drawn apart, the row would lose
// that gap) are left as they are.
TEST(EmitPDFTextAnnotations, PackedLeaderDotsReachTheirLinesWidth) {
    const std::string plainFace = registeredLeaderFace(0), kernedFace = registeredLeaderFace(150);
    ASSERT_FALSE(plainFace.empty());
    ASSERT_FALSE(kernedFace.empty());
    const auto embedded = [](const std::string& id) {
        return R"(,"fitWidthExact":true,"embeddedFontId":")" + id + R"(","fontName":"Serif")";
    };
    // Where the layout ends the line, in pixels, as it places its runs (a
    // box's width is rounded up to a whole pixel); plain text read as markup.
    const auto natural = [](const ImportDict& r) {
        const std::vector<Annotation> decoded = decodeImportedAnnotations({r});
        if (decoded.size() != 1) return -1.0;
        TextLayout::Model m = TextLayout::makeTextLayoutModel(decoded.front());
        if (!m.html) m.html = "<span>" + m.text + "</span>";
        const auto lines = TextLayout::runLines(m);
        if (!lines || lines->lines.size() != 1) return -1.0;
        TextLayout::detail::Measurer measure(m);
        double width = 0;
        for (const TextLayout::StyledRun& run : lines->lines.front()) width += measure.run(run);
        return width;
    };
    const std::string leader = "Simulator Files " + std::string(100, '.') + "4",
                      cpu = "CPU" + std::string(100, '.') + "4", system = R"(,"fitWidthExact":true)";
    struct Case {
        const char* name;
        std::string text, extra;
        double share;  // the PDF's width of the line, of the width drawn packed
        bool fitted;
        double reached;  // of the PDF's width, at least
    };
    const Case cases[] = {
        {"a row set a hundredth wider", leader, system, 1.008, true, 0.9995},
        {"a row set as drawn", leader, system, 1.0, false, 0.9995},
        {"a row set far wider", leader, system, 1.3, true, 0},
        {"an ellipsis", "and so on... 4", system, 1.05, false, 0},
        {"in a face the PDF embeds", cpu, embedded(plainFace), 1.008, true, 0.9995},
        {"kerned to its title", cpu, embedded(kernedFace), 1.008, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double wide = natural(obj(line(c.text, 72, 100, 400, 12, c.extra))) * TextLayout::ptPerPx;
        const ImportDictList out = paragraphs({line(c.text, 72, 100, wide * c.share, 12, c.extra)});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(*importDictNumber(out[0], "size"), 12);
        EXPECT_EQ(*importDictString(out[0], "text"), c.text);
        const double room = wide * c.share * TextLayout::pxPerPt;
        EXPECT_LE(natural(out[0]), room + 1e-6);
        EXPECT_GE(natural(out[0]), room * c.reached);
        const std::string* html = importDictString(out[0], "html");
        EXPECT_EQ(html != nullptr, c.fitted);
        if (!html) continue;
        // Only the dots are drawn larger, by a tenth at most.
        const std::string title = c.text.substr(0, c.text.find(".."));
        EXPECT_EQ(html->find(title + "<span style=\"font-size:"), 0u) << *html;
        const double dots = std::atof(html->c_str() + html->find("font-size:") + 10);
        EXPECT_GT(dots, 12);
        EXPECT_LE(dots, 13.2);
        EXPECT_NE(html->find("." + std::string("</span>4")), std::string::npos) << *html;
    }
}

// A paragraph whose first line starts with a word in italics takes that
// line's size; a line in a face the PDF embeds is drawn at its own size
// beneath it, at the widths the PDF gives its words. Before, the roman lines
// were drawn at the italic line's size, a fortieth smaller, and ended short
// of their place.
TEST(EmitPDFTextAnnotations, LinesInEmbeddedFacesKeepTheirOwnSizeInAParagraph) {
    const std::string face = R"(,"embeddedFontId":"R","fontName":"T7")";
    struct Case {
        const char* name;
        double second;
        double drawn;
    };
    const Case cases[] = {{"a fortieth larger", 10.333, 10.333}, {"within half a percent", 10.1, 10.08}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportDictList out = paragraphs({line("lefty is an editor", 72, 100, 90, 10.08, face),
                                               line("technical contexts", 72, 113.56, 90, c.second, face)});
        ASSERT_EQ(out.size(), 1u);
        const std::vector<Annotation> decoded = decodeImportedAnnotations(out);
        ASSERT_EQ(decoded.size(), 1u);
        std::map<int64_t, double> sizeOfLine;
        for (const TextLayout::Run& r : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(decoded[0])).runsLocal)
            sizeOfLine.emplace(r.line, r.px * TextLayout::ptPerPx);
        ASSERT_EQ(sizeOfLine.size(), 2u);
        EXPECT_NEAR(sizeOfLine.begin()->second, 10.08, 1e-6);
        EXPECT_NEAR(std::next(sizeOfLine.begin())->second, c.drawn, 1e-6);
    }
}

TEST(EmitPDFTextAnnotations, ParagraphsByPitchAndEdges) {
    ImportDictList out = paragraphs({line("A", 10, 100, 50), line("B", 10, 114.4, 40), line("C", 10, 128.8, 60)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*importDictString(out[0], "text"), "A\nB\nC");
    EXPECT_EQ(*importDictString(out[0], "textAlign"), "left");
    EXPECT_EQ(*importDictString(out[0], "lineSpacingMode"), "pt");
    EXPECT_NEAR(*importDictNumber(out[0], "lineSpacingPt"), 14.4, 1e-9);
    EXPECT_EQ(*importDictNumber(out[0], "w"), 60);
    EXPECT_FALSE(out[0].contains("html"));
    EXPECT_FALSE(out[0].contains("bold"));

    EXPECT_EQ(paragraphs({line("A", 10, 100, 50), line("B", 10, 118, 50)}).size(), 2u);

    out = paragraphs({line("A", 10, 100, 100), line("B", 50, 114, 60.5)});
    EXPECT_EQ(*importDictString(out[0], "textAlign"), "right");
    out = paragraphs({line("A", 10, 100, 100), line("B", 30, 114, 60)});
    EXPECT_EQ(*importDictString(out[0], "textAlign"), "center");
    EXPECT_EQ(*importDictNumber(out[0], "x"), 10);

    EXPECT_EQ(paragraphs({line("A", 10, 100, 50, 12, R"(,"rotation":90)"), line("B", 10, 114, 50)}).size(), 2u);
}

// A column of page numbers set flush right, the bold ones a little wider
// than the others: the left ends differ by less than a quarter of the size
// and the right ends by a hair. Aligned left, every number moved to the
// leftmost start; set right, each keeps its place. Lines whose lefts agree
// stay aligned left, whatever their rights do.
TEST(EmitPDFTextAnnotations, AColumnFlushRightByAHairIsAlignedRight) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        const char* align;
    } cases[] = {
        {"page numbers",
         {line("29", 545.721, 100, 11.457, 9.9626, R"(,"bold":true)"), line("29", 547.302, 112, 9.9626, 9.9626),
          line("30", 547.304, 124, 9.9626, 9.9626), line("30", 547.310, 136, 9.9626, 9.9626)},
         "right"},
        {"single digits",
         {line("1", 551.452, 100, 5.728, 9.9626, R"(,"bold":true)"), line("2", 552.284, 112, 4.981, 9.9626),
          line("5", 552.265, 124, 4.981, 9.9626)},
         "right"},
        {"lefts and rights agree", {line("A", 100, 100, 50, 10), line("B", 100.3, 112, 49.9, 10)}, "left"},
        {"lefts agree", {line("A", 100, 100, 50, 10), line("B", 100, 112, 49.9, 10)}, "left"},
        {"rights a point apart", {line("A", 100, 100, 50, 10), line("B", 101.5, 112, 49.5, 10)}, "left"},
    };
    for (const auto& c : cases) {
        const ImportDictList out = paragraphs(c.lines);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(*importDictString(out[0], "textAlign"), c.align) << c.name;
    }
}

// A column of a table, one glyph a cell, each centred in its cell: the
// centres agree to a hair and both ends differ by a point or two. Aligned
// left, every glyph moved to the leftmost start, and a first glyph narrower
// than the rest stood apart as an indent; centred, each keeps its place.
TEST(EmitPDFTextAnnotations, AColumnCentredByAHairIsCentred) {
    const double size = 10.995;
    const auto cell = [&](const char* text, double y, double w) { return line(text, 196.2625 - w / 2, y, w, size); };
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"first glyph narrowest",
         {cell("\u00A1", 100, 5.181), cell("\u00A9", 115, 8.369), cell("\u00B1", 130, 6.376),
          cell("\u00C1", 145, 5.978)}},
        {"first glyph widest", {cell("M", 100, 9.163), cell("i", 115, 3.05), cell("n", 130, 6.1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportDictList out = paragraphs(c.lines);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(*importDictString(out[0], "textAlign"), "center");
        double left = 1e9, right = -1e9;
        for (const std::string& l : c.lines) {
            const ImportDict d = obj(l);
            left = std::min(left, *importDictNumber(d, "x"));
            right = std::max(right, *importDictNumber(d, "x") + *importDictNumber(d, "w"));
        }
        EXPECT_NEAR(*importDictNumber(out[0], "x"), left, 1e-6);
        EXPECT_NEAR(*importDictNumber(out[0], "x") + *importDictNumber(out[0], "w") / 2, 196.2625, 1e-6);
    }
}

// A paragraph is drawn at one pitch only when that pitch puts every line
// where the PDF sets it: pitches that each differ a little from the first add
// up over the lines. The third column of the NEATO guide's attribute table
// sets a heading row 13.948 below the row before it and its rows 13.549
// apart; drawn at one pitch, its last rows lay 1.6 pt above their places.
TEST(EmitPDFTextAnnotations, EveryLineOfAParagraphIsDrawnOnItsBaseline) {
    struct Case {
        const char* name;
        std::vector<double> baselines;
        std::optional<double> pitch;  // the one pitch, when there is one
    };
    const std::vector<double> column = {455.258, 469.206, 483.154, 496.703, 510.252, 523.801, 537.350};
    std::vector<double> rounded;  // baselines rounded to tenths: 13.5 and 13.6 by turns
    for (int k = 0; k < 12; ++k) rounded.push_back(std::round((100 + 13.55 * k) * 10) / 10);
    const Case cases[] = {
        {"regular", {100, 114.4, 128.8, 143.2}, 14.4},
        {"rounded to tenths", rounded, (rounded.back() - rounded.front()) / 11},
        {"a row set apart", column, std::nullopt},
        {"one line 0.3 off", {100, 114.4, 129.1, 143.2}, std::nullopt},
        {"the ends at one pitch, the middle not", {100, 112, 126}, std::nullopt},
        {"two lines", {100, 113.9}, 13.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pitch = pdfUniformLinePitch(c.baselines);
        ASSERT_EQ(pitch.has_value(), c.pitch.has_value());
        if (pitch) {
            EXPECT_NEAR(*pitch, *c.pitch, 1e-9);
        }
        // Laid out, each line's baseline is where the PDF set it.
        std::vector<std::string> lines;
        for (size_t k = 0; k < c.baselines.size(); ++k)
            lines.push_back(line("row " + std::to_string(k), 302.413, c.baselines[k], 60, 10.9091));
        const ImportDictList out = paragraphs(lines);
        ASSERT_EQ(out.size(), 1u);
        const std::vector<Annotation> decoded = decodeImportedAnnotations(out);
        ASSERT_EQ(decoded.size(), 1u);
        std::map<int64_t, double> baselineOf;
        for (const TextLayout::Run& r : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(decoded.front())).runsLocal)
            baselineOf.try_emplace(r.line, r.ly * TextLayout::ptPerPx);
        ASSERT_EQ(baselineOf.size(), c.baselines.size());
        for (size_t k = 1; k < c.baselines.size(); ++k)
            EXPECT_NEAR(baselineOf[int64_t(k)] - baselineOf[0], c.baselines[k] - c.baselines[0], 0.16) << "line " << k;
    }
}

// groff sets a tag in italics an italic correction further in than the
// lines below it (dot(1): "fdp" 1.97 pt in): the first line keeps its place
// as a line of its own, where before the paragraph drew it at the left edge
// of the others; so is dot(1)'s "dot", a third of a point in, whose whole
// line stood that far left of its place. A tenth of a point is not an
// indent. A first line that
// stands out to the left of the edge the others share (dot(1)'s "digraph
// test123 {" above its lines of code, 20 pt further in, whose right ends
// happen to meet it) keeps its place, and so do they.
TEST(EmitPDFTextAnnotations, AFirstLineSetSlightlyFurtherInKeepsItsPlace) {
    struct Case {
        const char* name;
        double firstX;
        size_t objects;
    };
    for (const Case& c : {Case{"italic correction", 109.97, 2}, Case{"a third of a point", 108.35, 2},
                          Case{"a tenth of a point", 108.1, 1},
                          Case{"level", 108, 1}, Case{"standing out to the left", 88, 2}}) {
        SCOPED_TRACE(c.name);
        const ImportDictList out =
            paragraphs({line("fdp draws undirected graphs", c.firstX, 576.2, 500 - c.firstX, 10),
                        line("Fruchterman and Reingold", 108, 588.2, 392, 10),
                        line("in the spirit of", 108, 600.2, 392, 10)});
        ASSERT_EQ(out.size(), c.objects);
        EXPECT_NEAR(*importDictNumber(out[0], "x"), c.objects == 2 ? c.firstX : 108, 1e-9);
        EXPECT_NEAR(*importDictNumber(out.back(), "x"), c.objects == 2 ? 108 : std::min(c.firstX, 108.0), 1e-9);
        EXPECT_EQ(*importDictString(out.back(), "textAlign"), "left");
    }
    const ImportDictList code = paragraphs({line("digraph test123 {", 108, 194.6, 69.24, 10),
                                            line("a -> b -> c;", 128, 206.6, 49.22, 10),
                                            line("a -> {x y};", 128, 218.6, 45.6, 10)});
    ASSERT_EQ(code.size(), 2u);
    EXPECT_NEAR(*importDictNumber(code[0], "x"), 108, 1e-9);
    EXPECT_EQ(*importDictString(code[1], "text"), "a -> b -> c;\na -> {x y};");
    EXPECT_NEAR(*importDictNumber(code[1], "x"), 128, 1e-9);
}

// Lines set left that start at different places, half an em apart at most
// (a block of code, each line indented as deep as it nests): every line
// starts where the PDF set it, lines that start together sharing one
// paragraph. Starts 0.15 of the size apart or less are one edge.
TEST(EmitPDFTextAnnotations, LinesIndentedByLessThanHalfAnEmKeepTheirPlaces) {
    struct Line {
        const char* text;
        double x;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        size_t objects;
    };
    const Case cases[] = {
        {"a block nested once",
         {{"if {$im_in != {}} {", 108},
          {"set brush [gd create 8 8];", 113},
          {"eval [concat gd copy $brush]", 113},
          {"gd brush $im_out $brush", 113},
          {"}", 108}},
         3},
        {"nested twice", {{"typedef struct {", 108}, {"union {", 112}, {"double x;", 116}, {"double y;", 116}}, 3},
        {"the first line of three further in", {{"char* text;", 113}, {"} xdot_text;", 108}, {"typedef", 108}}, 2},
        {"0.14 of the size is one edge", {{"one", 108}, {"two", 109.4}, {"three", 108}}, 1},
        // Line numbers set flush right in old-style digits of other widths.
        {"0.22 of the size apart",
         {{"9 one", 110.2}, {"10 two", 108}, {"11 three", 108}, {"12 four", 110.2}, {"13 five", 108}},
         4},
        {"the lines after an indented first line, 0.2 of the size apart",
         {{"first", 113}, {"a", 108}, {"b", 110}, {"c", 108}},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> records;
        for (size_t k = 0; k < c.lines.size(); ++k)
            records.push_back(line(c.lines[k].text, c.lines[k].x, 100 + 12 * double(k),
                                   5 * double(std::string(c.lines[k].text).size()), 10));
        const ImportDictList out = paragraphs(records);
        EXPECT_EQ(out.size(), c.objects);
        size_t k = 0;
        for (const ImportDict& o : out) {
            // A line of its own keeps the record it came as, with no alignment.
            const std::string* align = importDictString(o, "textAlign");
            EXPECT_TRUE(!align || *align == "left");
            const std::string* text = importDictString(o, "text");
            ASSERT_TRUE(text);
            std::istringstream texts(*text);
            for (std::string text; std::getline(texts, text); ++k) {
                ASSERT_LT(k, c.lines.size());
                EXPECT_EQ(text, c.lines[k].text);
                const double moved = *importDictNumber(o, "x") - c.lines[k].x;
                EXPECT_LE(std::abs(moved), 0.15 * 10 + 1e-9) << text;
                if (c.objects > 1) {
                    EXPECT_NEAR(moved, 0, 1e-9) << text;
                }
            }
        }
        EXPECT_EQ(k, c.lines.size());
    }
}

// Lines of large type set left whose starts differ by a few points (a type
// specimen's rows of 60 pt letters, each started where its first letter's
// side bearing puts it): within 0.15 of the size, they were all drawn at the
// earliest start, up to 4.7 points from their own. Starts more than a point
// and a half apart keep their places at any size; closer ones still share
// one paragraph.
TEST(EmitPDFTextAnnotations, LargeLinesKeepStartsAFewPointsApart) {
    const struct {
        const char* name;
        double size;
        std::vector<double> starts;
        size_t objects;
    } cases[] = {
        {"60 pt rows, starts up to 4.7 apart", 60, {71.83, 69.41, 72.44, 73.36, 74.08, 70.93}, 5},
        {"a 24 pt heading, its second line 3 points in", 24, {72, 75}, 2},
        {"a 24 pt heading, starts a point apart", 24, {72, 73, 72}, 1},
        {"10 pt lines, starts 1.4 apart", 10, {108, 109.4, 108}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> records;
        for (size_t k = 0; k < c.starts.size(); ++k)
            records.push_back(line("ABCDEF" + std::to_string(k), c.starts[k], 100 + 1.33 * c.size * double(k),
                                   6 * c.size, c.size));
        const ImportDictList out = paragraphs(records);
        EXPECT_EQ(out.size(), c.objects);
        size_t k = 0;
        for (const ImportDict& o : out) {
            const std::string* text = importDictString(o, "text");
            ASSERT_TRUE(text);
            std::istringstream texts(*text);
            for (std::string text; std::getline(texts, text); ++k) {
                ASSERT_LT(k, c.starts.size());
                EXPECT_EQ(text, "ABCDEF" + std::to_string(k));
                EXPECT_LE(std::abs(*importDictNumber(o, "x") - c.starts[k]), 1.5 + 1e-9) << text;
            }
        }
        EXPECT_EQ(k, c.starts.size());
    }
}

// A listing's lines after line numbers set flush right in digits of other
// widths: the space after each number is sized to reach the code's column
// from the line's own start. Moved to another line's start, the whole line
// and its code move with it, however little: such lines share an edge only
// within a fiftieth of the size, lines whose spaces are their own still
// within 0.15 of it.
TEST(EmitPDFTextAnnotations, LinesWithSizedSpacesKeepTheirOwnStarts) {
    const struct {
        const char* name;
        const char* extra;
        std::vector<double> starts;
        size_t objects;
    } cases[] = {
        {"sized spaces, starts 0.09 of the size apart", R"(,"spacesSized":true)", {139.2, 140.1, 139.2, 140.0}, 4},
        {"words placed, starts 0.08 of the size apart", R"(,"wordsPlaced":true)", {139.2, 140.0, 140.0}, 2},
        {"sized spaces, starts a hundredth apart", R"(,"spacesSized":true)", {139.2, 139.3, 139.2}, 1},
        {"spaces of their own, starts 0.09 apart", "", {139.2, 140.1, 139.2, 140.0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> records;
        for (size_t k = 0; k < c.starts.size(); ++k)
            records.push_back(
                line(std::to_string(1600 + k) + " Decl", c.starts[k], 100 + 11 * double(k), 60, 10, c.extra));
        const ImportDictList out = paragraphs(records);
        ASSERT_EQ(out.size(), c.objects);
        if (c.objects == 1) continue;
        size_t k = 0;
        for (const ImportDict& o : out) {
            const std::string* text = importDictString(o, "text");
            ASSERT_TRUE(text);
            std::istringstream texts(*text);
            for (std::string text; std::getline(texts, text); ++k) {
                ASSERT_LT(k, c.starts.size());
                EXPECT_NEAR(*importDictNumber(o, "x"), c.starts[k], 0.2 + 1e-9) << text;
            }
        }
        EXPECT_EQ(k, c.starts.size());
    }
}

// Two lines whose right ends or centres lie closer than half the size, the
// edge test's reach, but further apart than the alignment's tolerance: set
// right or centred as one paragraph, each line moved by the difference.
// cdt(3) sets "dtopen()" in a line of text and "below." at the end of the
// line under it, their right ends 4.9 points apart: "dtopen()" was drawn 4.9
// points right of its place, over the word after it. Such lines keep their
// own places; edges within the tolerance still make one paragraph.
TEST(EmitPDFTextAnnotations, LinesWhoseAlignedEdgesLieApartKeepTheirPlaces) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        size_t objects;
        const char* align;  // of the paragraph, when there is one
    } cases[] = {
        {"right ends 4.9 apart",
         {line("dtopen()", 205.0861, 511.31, 48, 10), line("below.", 231.9393, 523.31, 26.04, 10)}, 2, nullptr},
        {"centres 4 apart", {line("A wide line", 100, 100, 60, 10), line("B", 124, 112, 20, 10)}, 2, nullptr},
        {"right ends 1 apart", {line("A wide line", 100, 100, 60, 10), line("B", 141, 112, 20, 10)}, 1, "right"},
        {"centres 1 apart", {line("A wide line", 100, 100, 60, 10), line("B", 121, 112, 20, 10)}, 1, "center"},
        // The layout centres each line on the middle of the whole block, not
        // on its own: a line whose centre lies more than 0.15 of the size
        // off that middle keeps its place.
        {"centres 2 apart", {line("A wide line", 100, 100, 60, 10), line("B", 122, 112, 20, 10)}, 2, nullptr},
        {"title 2.5 right of a full rule's middle",
         {line("~~~~~~~~", 54, 82.8, 390, 10), line("Lesson 1.1: moving", 179, 92.8, 145, 10)}, 2, nullptr},
        {"two centred lines under a full rule, 2.5 right of its middle",
         {line("~~~~~~~~", 54, 82.8, 390, 10), line("Lesson 1.1: moving", 179, 92.8, 145, 10),
          line("the cursor", 189, 102.8, 125, 10)},
         3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportDictList out = paragraphs(c.lines);
        ASSERT_EQ(out.size(), c.objects);
        if (c.align) {
            EXPECT_EQ(*importDictString(out[0], "textAlign"), c.align);
            continue;
        }
        for (size_t k = 0; k < out.size(); ++k)
            EXPECT_NEAR(*importDictNumber(out[k], "x"), *importDictNumber(obj(c.lines[k]), "x"), 1e-9) << k;
    }
}

TEST(EmitPDFTextAnnotations, MixedStylesAndIrregularPitch) {
    ImportDictList out = paragraphs({line("A", 10, 100, 50, 12, R"(,"bold":true)"), line("B", 10, 114, 50)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*importDictString(out[0], "html"),
              "<span style=\"color:#000000\"><b>A</b></span><br><span style=\"color:#000000\">B</span>");
    EXPECT_TRUE(importDictBoolIs(out[0], "bold", false));

    out = paragraphs({line("A", 10, 100, 50, 15), line("B", 10, 114, 50, 15), line("C", 10, 134, 50, 15)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(writeJSON(*out[0].find("paraLineSpacing")), R"([{},{"mode":"pt","value":14},{"mode":"pt","value":20}])");
    EXPECT_FALSE(out[0].contains("lineSpacingMode"));

    // Other records pass through in place; absorbed lines leave.
    out = paragraphs({R"({"type":"rect"})", line("A", 10, 100, 50), R"({"type":"image"})", line("B", 10, 114, 50)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(*importDictString(out[1], "text"), "A\nB");
}

// The paragraph grouping as a plain scan over every sorted line, for lines
// with x, baselineY, w and size; the texts of what comes out, in order.
Texts plainParagraphs(const std::vector<std::array<double, 4>>& lines) {
    const size_t n = lines.size();
    std::vector<size_t> sorted(n);
    for (size_t k = 0; k < n; ++k) sorted[k] = k;
    std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
        return lines[a][1] != lines[b][1] ? lines[a][1] < lines[b][1] : lines[a][0] < lines[b][0];
    });
    const auto left = [&](size_t k) { return lines[k][0]; };
    const auto right = [&](size_t k) { return lines[k][0] + std::max(lines[k][2], 2.0); };
    const auto centre = [&](size_t k) { return (left(k) + right(k)) / 2; };
    std::vector<bool> absorbed(n, false), taken(n, false);
    std::vector<std::vector<size_t>> members(n);
    for (size_t h : sorted) {
        if (absorbed[h] || taken[h]) continue;
        taken[h] = true;
        std::vector<size_t> m = {h};
        size_t last = h;
        for (size_t f : sorted) {
            if (f == h || absorbed[f] || taken[f]) continue;
            const double dy = lines[f][1] - lines[last][1], ls = lines[last][3];
            if (dy < 0) continue;
            if (dy > 1.4 * ls) break;
            if (dy < 0.9 * ls) continue;
            const double mm = std::max(lines[f][3], ls);
            if (std::abs(ls - lines[f][3]) <= 0.12 * mm &&
                (std::abs(left(f) - left(h)) <= 0.5 * mm || std::abs(right(f) - right(h)) <= 0.5 * mm ||
                 std::abs(centre(f) - centre(h)) <= 0.5 * mm)) {
                absorbed[f] = true;
                m.push_back(f);
                last = f;
            }
        }
        if (m.size() >= 2) members[h] = m;
    }
    Texts out;
    for (size_t k = 0; k < n; ++k) {
        if (absorbed[k]) continue;
        if (members[k].empty()) {
            out.push_back(std::to_string(k));
            continue;
        }
        std::vector<double> l, r, c;
        for (size_t m : members[k]) {
            l.push_back(left(m));
            r.push_back(right(m));
            c.push_back(centre(m));
        }
        const auto spread = [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
        };
        if (std::min({spread(l), spread(r), spread(c)}) > 0.5 * lines[k][3]) {
            for (size_t m : members[k]) out.push_back(std::to_string(m));
            continue;
        }
        // A first line indented from the others' common left edge stands alone.
        const std::vector<double> restLefts(l.begin() + 1, l.end());
        const double t = 0.25 * lines[k][3];
        const double restLeft = *std::min_element(restLefts.begin(), restLefts.end());
        const double indent = std::max(0.2, 0.02 * lines[k][3]);
        const bool indented = spread(restLefts) <= t && (l.front() > restLeft + indent ||
                                                         (restLefts.size() >= 2 && l.front() < restLeft - indent));
        // Lines set right or centred whose aligned edges lie further apart
        // than the tolerance stand alone.
        double jl = spread(l), jr = spread(r), jc = spread(c);
        if (members[k].size() >= 3) {
            jl = spread(restLefts);
            jr = spread(std::vector<double>(r.begin() + 1, r.end()));
            jc = spread(std::vector<double>(c.begin() + 1, c.end()));
        }
        const bool right = !(jl > jc + t && jr >= jc) && jr < jc && jl > jr + t;
        const bool centred = jl > jc + t && jr >= jc;
        // So do centred lines when one's centre lies more than 0.15 of the
        // size off the middle of the whole block.
        const double middle =
            (*std::min_element(l.begin(), l.end()) + *std::max_element(r.begin(), r.end())) / 2;
        const bool offCentre =
            centred && std::any_of(c.begin(), c.end(), [&](double x) { return std::abs(x - middle) > 0.15 * lines[k][3]; });
        if (!indented && ((right && jr > t) || (centred && (jc > t || offCentre)))) {
            for (size_t m : members[k]) out.push_back(std::to_string(m));
            continue;
        }
        std::string joined;
        for (size_t m : members[k]) {
            if (indented && m == members[k].front()) {
                out.push_back(std::to_string(m));
                continue;
            }
            joined += (joined.empty() ? "" : "\n") + std::to_string(m);
        }
        out.push_back(joined);
    }
    return out;
}

TEST(EmitPDFTextAnnotations, ScanFromTheHeadAgreesWithThePlainScan) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> xs(0, 6), rows(0, 60), widths(10, 80), sizes(9, 13);
    for (int trial = 0; trial < 10; ++trial) {
        std::vector<std::array<double, 4>> lines;
        std::vector<std::string> records;
        for (int k = 0; k < 200; ++k) {
            const std::array<double, 4> l = {xs(rng) * 20.0, rows(rng) * 7.0, double(widths(rng)), double(sizes(rng))};
            lines.push_back(l);
            records.push_back(line(std::to_string(k), l[0], l[1], l[2], l[3]));
        }
        EXPECT_EQ(texts(paragraphs(records)), plainParagraphs(lines)) << trial;
    }
}

TEST(PdfColumnBreaks, IndexAgreesWithThePlainCount) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> col(0, 12), row(0, 40), size(6, 14);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<PDFTextCellInfo> groups;
        for (int k = 0; k < 300; ++k)
            groups.push_back({col(rng) * 7.0 + (k % 3) * 0.5, row(rng) * 6.0, double(size(rng))});
        const std::vector<bool> fast = pdfColumnBreaks(groups);
        for (size_t k = 0; k < groups.size(); ++k)
            ASSERT_EQ(fast[k], pdfColumnRowCount(groups[k], groups) >= 2) << trial << " " << k;
    }
}

}  // namespace
