// ctest-labels: pdfimport rtl
// Lines of Hebrew as an office writer sets them, drawn where the page sets
// their letters: the letters in one string from their left end, a full stop
// after them (before them in reading) in a string of its own set a little
// back, the widths rounded to whole thousandths.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/Bidi.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "testsupport/PNGFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

constexpr double kLeft = 56.9, kSize = 12;

struct HebrewLine {
    const char* name;
    std::u32string reading;  // in reading order; the page draws it the other way round
    double baseline;         // on the page, from its bottom
    double stopBack;         // how far back the full stop after the letters is set; none when negative
    double spaceMove;        // what the page moves on after each space, thousandths of the size
    double kernMove = 0;     // what it moves on between two letters
};

const HebrewLine kLines[] = {
    {"a stop set back",
     U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D5\u05D1\u05E8\u05DB\u05D4 "
     U"\u05DC\u05DB\u05D5\u05DC\u05DD \u05D4\u05D9\u05D5\u05DD",
     700, 0.15, 0},
    {"a stop set on",
     U"\u05D0\u05D9\u05DF \u05DC\u05D4\u05EA\u05E7\u05D9\u05DF \u05D0\u05EA \u05D4\u05D7\u05D1\u05D9\u05DC\u05D4", 660,
     -0.2, 0},
    {"letters alone",
     U"\u05E9\u05DD \u05D7\u05D1\u05D9\u05DC\u05D4 \u05DC\u05D4\u05E1\u05E8\u05D4 \u05E0\u05D3\u05E8\u05E9 "
     U"\u05D1\u05D6\u05DE\u05DF \u05D4\u05E4\u05E2\u05D5\u05DC\u05D4",
     620, NAN, 0},
    // Spaces stretched to justify the line: the layout draws it narrower
    // than the page, from the right end, where its reading starts.
    {"justified",
     U"\u05D1\u05E8\u05D5\u05DB\u05D9\u05DD \u05D4\u05D1\u05D0\u05D9\u05DD \u05DC\u05D1\u05D9\u05EA "
     U"\u05D4\u05E1\u05E4\u05E8",
     580, NAN, 400},
    // Letters set a thousandth closer than their widths, as a presentation
    // writer kerns them: the layout draws the line a quarter point wider
    // than the page, which its two ends share.
    {"kerned",
     U"מחרוזת מספק את החבילה "
     U"נדרשת",
     540, NAN, 0, -1},
};

// Where a line's letters and its stop are set on the page, and where the
// layout draws them.
struct Places {
    double lettersFrom = NAN, lettersTo = NAN, stopFrom = NAN;
};

std::string hex4(unsigned v) {
    char out[8];
    std::snprintf(out, sizeof out, "%04X", v);
    return out;
}

// What a page shows of a face: each character's width in thousandths, its
// ToUnicode entry and its /W entry, gathered once per character.
struct ShownCharacters {
    std::map<char32_t, int> advance;
    std::string chars, widths = "/W [";
    bool add(const SystemFace& face, char32_t c) {
        if (advance.count(c)) return true;
        const std::optional<int> w = thousandthsOf(face.program, face.glyphs.at(c));
        if (!w) return false;
        advance[c] = *w;
        chars += "<" + face.code(c) + "> <" + hex4(unsigned(c)) + ">\n";
        widths += " " + std::to_string(face.glyphs.at(c)) + " [" + std::to_string(*w) + "]";
        return true;
    }
    std::string cmap() const {
        return "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(advance.size()) +
               " beginbfchar\n" + chars + "endbfchar\n";
    }
    std::string widthArray() const { return widths + " ]"; }
};

// The ToUnicode entries, the /W entry and the advances in thousandths of the
// glyphs of `letterOf` in `program` (the face's outlines with its cmap left
// out), each glyph read as its letter; nothing, with the failure said, when a
// glyph or its width is missing.
struct LetterGlyphs {
    std::string cmap, widths = "/W [";
    std::map<char32_t, double> advance;
};

std::optional<LetterGlyphs> letterGlyphs(const SystemFace& face, const std::string& program,
                                         const std::map<char32_t, char32_t>& letterOf) {
    LetterGlyphs out;
    std::string chars;
    for (const auto& [glyph, letter] : letterOf) {
        if (!face.glyphs.count(glyph)) {
            ADD_FAILURE() << "no glyph for U+" << hex4(unsigned(glyph));
            return std::nullopt;
        }
        const std::optional<int> w = thousandthsOf(program, face.glyphs.at(glyph));
        if (!w) {
            ADD_FAILURE() << "no width for U+" << hex4(unsigned(glyph));
            return std::nullopt;
        }
        out.advance[glyph] = *w;
        chars += "<" + face.code(glyph) + "> <" + hex4(unsigned(letter)) + ">\n";
        out.widths += " " + std::to_string(face.glyphs.at(glyph)) + " [" + std::to_string(*w) + "]";
    }
    out.cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(letterOf.size()) +
               " beginbfchar\n" + chars + "endbfchar\n";
    return out;
}

// The glyphs the first page of `pdf` draws, left to right, a glyph copy
// counting as the glyph it draws; every run must be drawn in a face of the
// page's that reaches its characters (said as failures otherwise).
// `skipped`: characters the page reads that draw nothing (the space between
// words a writer moved apart).
std::optional<PageRunGlyphs> runGlyphsOfPage(const std::string& pdf,
                                             const std::function<bool(char32_t)>& skipped = {}) {
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    if (!doc) {
        ADD_FAILURE() << "the page does not open";
        return std::nullopt;
    }
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    if (!page) {
        ADD_FAILURE() << "the page does not convert";
        return std::nullopt;
    }
    PageRunGlyphs read = pageRunGlyphs(*page, true, skipped);
    EXPECT_EQ(read.notEmbedded, "") << "text drawn in no face of the page's";
    EXPECT_EQ(read.missing, "") << "characters the page's face does not reach";
    return read;
}

bool isSpace(char32_t c) { return c == U' '; }

// The page: each line's letters as the writer draws them, left to right, in
// one string (spaces moved on by `spaceMove`), then the stop in a string of
// its own. `set`: where each line's letters and stop are set, x from the
// page's left.
std::optional<std::string> hebrewLinesPDF(const SystemFace& face, std::vector<Places>& set) {
    ShownCharacters shown;
    for (const HebrewLine& line : kLines)
        for (const char32_t c : line.reading + U".")
            if (!shown.add(face, c)) return std::nullopt;
    const std::string cmap = shown.cmap(), widths = shown.widthArray();
    std::map<char32_t, int>& advance = shown.advance;
    std::string contents;
    set.clear();
    for (const HebrewLine& line : kLines) {
        const std::u32string seen(line.reading.rbegin(), line.reading.rend());
        std::string array = "[<";
        double pen = 0;  // thousandths of the size
        for (size_t i = 0; i < seen.size(); ++i) {
            const char32_t c = seen[i];
            array += face.code(c);
            pen += advance[c];
            const double move = c == U' '                                    ? line.spaceMove
                                : i + 1 < seen.size() && seen[i + 1] != U' ' ? line.kernMove
                                                                             : 0;
            if (move != 0) {
                array += "> " + std::to_string(-move) + " <";
                pen += move;
            }
        }
        array += ">]";
        Places p;
        p.lettersFrom = kLeft;
        p.lettersTo = kLeft + pen * kSize / 1000;
        contents += "BT " + std::to_string(kLeft) + " " + std::to_string(line.baseline) + " Td /F1 " +
                    std::to_string(kSize) + " Tf " + array + " TJ ET\n";
        if (std::isfinite(line.stopBack)) {
            p.stopFrom = p.lettersTo - line.stopBack;
            contents += "BT " + std::to_string(p.stopFrom) + " " + std::to_string(line.baseline) + " Td /F1 " +
                        std::to_string(kSize) + " Tf " + face.shown(U".") + " Tj ET\n";
        }
        set.push_back(p);
    }
    return dejaVuPagePDF(face.program, cmap, contents, widths);
}

// Where the layout draws the letters (the text but the stop) and the stop
// of the object that holds the line at `baseline`, x on the page.
std::optional<Places> drawnPlaces(const OrvPDFPageResult& page, double baseline) {
    registerPageFaces(page);
    for (const Annotation& a : page.annots) {
        if (a.type != "text" || !a.text || !a.x || !a.baselineY || std::abs(*a.baselineY - (792 - baseline)) > 1)
            continue;
        // The page's objects are placed in design pixels, 4/3 of a point:
        // the box is that much wider than its width in points, the text
        // keeps its size in points.
        TextLayout::Model model = TextLayout::makeTextLayoutModel(a);
        model.w *= TextLayout::pxPerPt;
        const TextLayout::Result laid = TextLayout::layoutCore(model);
        const std::string& text = *a.text;
        const size_t stop = text.find('.');
        const size_t from = stop == 0 ? 1 : 0, to = stop == std::string::npos || stop == 0 ? text.size() : stop;
        const auto letters = TextLayout::logicalRangeExtents(laid, 0, int64_t(from), int64_t(to));
        if (letters.empty()) return std::nullopt;
        Places p;
        p.lettersFrom = *a.x + letters.front().first * TextLayout::ptPerPx;
        p.lettersTo = *a.x + letters.back().second * TextLayout::ptPerPx;
        if (stop != std::string::npos) {
            const auto s = TextLayout::logicalRangeExtents(laid, 0, int64_t(stop), int64_t(stop + 1));
            if (!s.empty()) p.stopFrom = *a.x + s.front().first * TextLayout::ptPerPx;
        }
        return p;
    }
    return std::nullopt;
}

// Before, the layout drew each line from its box's right end, the PDF's end
// of the line: the rounded widths and the stop's tenth of a point moved
// every letter to its left, 0.05 to 0.2 pt off its place, and at 72 dpi a
// page of such lines kept 0.86 of poppler's ink against MuPDF's 0.94. The
// letters of a line must start where the page starts them and the stop
// stand near its place; a line kerned inside its words is drawn from its
// middle; a justified line keeps both its ends, its spaces drawn as wide as
// the page sets them.
TEST(PDFRightToLeftPlaces, LettersOfAnOfficeWritersHebrewLinesStandWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    std::vector<Places> set;
    const std::optional<std::string> pdf = hebrewLinesPDF(*dejaVu, set);
    ASSERT_TRUE(pdf);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    for (size_t k = 0; k < std::size(kLines); ++k) {
        const HebrewLine& line = kLines[k];
        SCOPED_TRACE(line.name);
        const std::optional<Places> drawn = drawnPlaces(*page, line.baseline);
        ASSERT_TRUE(drawn);
        if (line.spaceMove > 0) {
            EXPECT_NEAR(drawn->lettersTo, set[k].lettersTo, 0.1);
            EXPECT_NEAR(drawn->lettersFrom, set[k].lettersFrom, 0.1);
            continue;
        }
        if (line.kernMove != 0) {
            const double wider = (drawn->lettersTo - drawn->lettersFrom) - (set[k].lettersTo - set[k].lettersFrom);
            EXPECT_GT(wider, 0.2);
            EXPECT_NEAR(drawn->lettersFrom, set[k].lettersFrom - wider / 2, 0.03);
            EXPECT_NEAR(drawn->lettersTo, set[k].lettersTo + wider / 2, 0.03);
            continue;
        }
        EXPECT_NEAR(drawn->lettersFrom, set[k].lettersFrom, 0.03);
        EXPECT_NEAR(drawn->lettersTo, set[k].lettersTo, 0.1);
        if (std::isfinite(line.stopBack)) {
            EXPECT_NEAR(drawn->stopFrom, set[k].stopFrom, 0.25);
        }
    }
}

// A line that mixes Latin into Hebrew as a shaping writer sets it: the
// Hebrew letters in one font, the spaces, brackets, commas and Latin letters
// in another, a run of each font shown as it is reached along the line, the
// right-to-left runs glyph after glyph from their right ends, each glyph
// moved back to the left of the one before. A space and the bracket or comma
// beside it come as one string. The spaces stand further apart than the
// face's.
struct MixedLine {
    const char* name;
    std::u32string reading;  // the line in reading order
    // The pieces of the line from left to right, as they are seen, each
    // shown as one array: in the Hebrew font ('h'), the other ('l') or a
    // third over a copy of the program ('c'), a glyph to a string, from its
    // right end ('<') or from its left, or all in one string ('='); '+': in
    // one array with the piece after it.
    std::vector<std::pair<std::u32string, std::string>> pieces;
    double baseline;
    double kernMove = 0;  // what the page moves on between two letters of a Hebrew piece
};

constexpr double kSpaceMove = 300;  // thousandths of the size, past the space's own width

const MixedLine kMixedLines[] = {
    {"a bracketed word in the middle",
     U"שלום רב לכם (name) עולם",
     {{U"םלוע", "h<"},
      {U" (", "l<"},
      {U"name", "l"},
      {U") ", "l<"},
      {U"םכל", "h<"},
      {U" ", "l"},
      {U"בר", "h<"},
      {U" ", "l"},
      {U"םולש", "h<"}},
     700},
    {"a comma, then a word at the end",
     U"סוג חיפוש דרוש, למשל name",
     {{U"name", "l"},
      {U" ", "l"},
      {U"לשמל", "h<"},
      {U" ,", "l<"},
      {U"שורד", "h<"},
      {U" ", "l"},
      {U"שופיח", "h<"},
      {U" ", "l"},
      {U"גוס", "h<"}},
     660},
    {"quotes around two words",
     U"מחרוזת 'מספק את' של חבילה",
     {{U"הליבח", "h<"},
      {U" ", "l"},
      {U"לש", "h<"},
      {U" '", "l<"},
      {U"תא", "h<"},
      {U" ", "l"},
      {U"קפסמ", "h<"},
      {U"' ", "l<"},
      {U"תזורחמ", "h<"}},
     620},
    // A space and the bracket before it, shown from the space on, then in
    // the same array the Latin word after them, from its left end.
    {"a bracket and a space, then a word in one array",
     U"נדרש מאגר name (הסרה)",
     {{U"(", "l"},
      {U"הרסה", "h<"},
      {U") ", "l<+"},
      {U"name", "l"},
      {U" ", "l"},
      {U"רגאמ", "h<"},
      {U" ", "l"},
      {U"שרדנ", "h<"}},
     580},
    // Letters set closer than their widths, as a shaper kerns them: the
    // layout draws each word that much wider.
    {"words kerned inside",
     U"תודה רבה לכולם היום",
     {{U"םויה", "h<"}, {U" ", "l"}, {U"םלוכל", "h<"}, {U" ", "l"}, {U"הבר", "h<"}, {U" ", "l"}, {U"הדות", "h<"}},
     540,
     -60},
    // The comma, in a third font with a program of its own, ends a word
    // kerned inside: the layout draws the word wider and the comma as its
    // face draws it.
    {"a comma after a word kerned inside",
     U"סוג חיפוש דרוש, למשל הספר",
     {{U"רפסה", "h<"},
      {U" ", "l"},
      {U"לשמל", "h<"},
      {U" ,", "c<"},
      {U"שורד", "h<"},
      {U" ", "l"},
      {U"שופיח", "h<"},
      {U" ", "l"},
      {U"גוס", "h<"}},
     500,
     -60},
};

// The fonts of a mixed line's page, all DejaVu Sans by glyph codes over the
// whole program: /F1 for its Hebrew letters, /F2 for the rest, /F3 for the
// rest in a face of its own (the program padded, as another subset's).
std::string mixedLinesPDF(const std::string& program, const std::string& cmap, const std::string& widths,
                          const std::string& contents) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const int64_t file = b.next(), toUnicode = b.next(), hebrew = b.next(), latin = b.next();
    const int64_t otherFile = b.next(), other = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    b.object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    b.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                       ref(hebrew) + " /F2 " + ref(latin) + " /F3 " + ref(other) + " >> >> /Contents " + ref(stream) +
                       " >>");
    b.stream(stream, "", contents);
    b.stream(file, " /Length1 " + std::to_string(program.size()), program);
    b.stream(toUnicode, "", cmap);
    b.object(hebrew, dejaVuIdentityFont(ref(toUnicode), ref(file), widths));
    b.object(latin, dejaVuIdentityFont(ref(toUnicode), ref(file), widths));
    const std::string padded = program + std::string(4, '\0');
    b.stream(otherFile, " /Length1 " + std::to_string(padded.size()), padded);
    b.object(other, dejaVuIdentityFont(ref(toUnicode), ref(otherFile), widths));
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

std::string utf8Of(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) base::appendUtf8(out, c);
    return out;
}

// Where the page sets a word of a line: from the left end of its first glyph
// to the end of its last, x from the page's left.
struct WordPlace {
    std::u32string word;  // in reading order
    double from, to;
    double kern;  // what the page moves on inside it beyond its glyphs' widths
};

// The page of `lines`, and for each line where it sets each word.
std::optional<std::string> mixedLinesPage(const SystemFace& face, std::span<const MixedLine> lines,
                                          std::vector<std::vector<WordPlace>>& set) {
    ShownCharacters shown;
    for (const MixedLine& line : lines)
        for (const auto& [piece, how] : line.pieces)
            for (const char32_t c : piece)
                if (!shown.add(face, c)) return std::nullopt;
    const std::string cmap = shown.cmap(), widths = shown.widthArray();
    std::map<char32_t, int>& advance = shown.advance;
    const auto points = [](double thousandths) { return thousandths * kSize / 1000; };
    std::string contents;
    set.clear();
    for (const MixedLine& line : lines) {
        // Every glyph's left end, in thousandths of the size from kLeft.
        std::u32string seen;
        std::vector<double> at;
        double pen = 0;
        for (const auto& [piece, how] : line.pieces)
            for (size_t k = 0; k < piece.size(); ++k) {
                const char32_t c = piece[k];
                seen.push_back(c);
                at.push_back(pen);
                pen += advance[c] + (c == U' ' ? kSpaceMove : 0);
                if (how[0] == 'h' && k + 1 < piece.size()) pen += line.kernMove;
            }
        size_t first = 0;
        std::vector<size_t> order;  // the glyphs of the array being written, as it shows them
        for (const auto& [piece, how] : line.pieces) {
            const bool backwards = how.find('<') != std::string::npos;
            const std::string font = how[0] == 'h' ? "/F1" : how[0] == 'c' ? "/F3" : "/F2";
            for (size_t k = 0; k < piece.size(); ++k) order.push_back(first + (backwards ? piece.size() - 1 - k : k));
            first += piece.size();
            if (how.find('+') != std::string::npos) continue;
            std::string array = "[";
            // A piece shown as one string ('=') has its glyphs in it, one
            // after the other; other pieces a glyph to a string.
            const bool oneString = how.find('=') != std::string::npos;
            if (oneString) array += face.shown(piece);
            for (size_t k = 0; k < order.size() && !oneString; ++k) {
                const size_t g = order[k];
                array += face.shown(std::u32string(1, seen[g]));
                if (k + 1 < order.size()) {
                    const double move = at[order[k + 1]] - (at[g] + advance[seen[g]]);
                    if (move != 0) array += " " + std::to_string(-move) + " ";
                }
            }
            array += "]";
            contents += "BT 1 0 0 1 " + std::to_string(kLeft + points(at[order[0]])) + " " +
                        std::to_string(line.baseline) + " Tm " + font + " " + std::to_string(kSize) + " Tf " + array +
                        " TJ ET\n";
            order.clear();
        }
        std::vector<WordPlace> words;
        for (size_t start = 0; start <= line.reading.size();) {
            const size_t end = std::min(line.reading.find(U' ', start), line.reading.size());
            std::u32string word = line.reading.substr(start, end - start);
            while (!word.empty() && std::u32string_view(U"(),'").find(word.front()) != std::u32string_view::npos)
                word.erase(0, 1);
            while (!word.empty() && std::u32string_view(U"(),'").find(word.back()) != std::u32string_view::npos)
                word.pop_back();
            const bool hebrew = !word.empty() && word[0] >= 0x590 && word[0] < 0x600;
            const std::u32string drawn = hebrew ? std::u32string(word.rbegin(), word.rend()) : word;
            const size_t g = seen.find(drawn);
            if (g == std::u32string::npos) return std::nullopt;
            const size_t last = g + drawn.size() - 1;
            words.push_back({word, kLeft + points(at[g]), kLeft + points(at[last] + advance[seen[last]]),
                             hebrew ? points(line.kernMove * double(drawn.size() - 1)) : 0});
            start = end + 1;
        }
        set.push_back(std::move(words));
    }
    return mixedLinesPDF(face.program, cmap, widths, contents);
}

// Each line of `lines` imported from their page: one object that reads the
// line in reading order, each word within half a point of where the page
// sets it (its middle within a quarter).
void expectWordsWhereThePageSetsThem(std::span<const MixedLine> lines) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    std::vector<std::vector<WordPlace>> set;
    const std::optional<std::string> pdf = mixedLinesPage(*dejaVu, lines, set);
    ASSERT_TRUE(pdf);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    registerPageFaces(*page);
    for (size_t k = 0; k < lines.size(); ++k) {
        const MixedLine& line = lines[k];
        SCOPED_TRACE(line.name);
        const Annotation* object = nullptr;
        for (const Annotation& a : page->annots)
            if (a.type == "text" && a.text && a.x && a.baselineY && std::abs(*a.baselineY - (792 - line.baseline)) < 1)
                object = &a;
        ASSERT_NE(object, nullptr);
        const std::string reading = utf8Of(line.reading);
        EXPECT_EQ(*object->text, reading);
        TextLayout::Model model = TextLayout::makeTextLayoutModel(*object);
        model.w *= TextLayout::pxPerPt;
        const TextLayout::Result laid = TextLayout::layoutCore(model);
        for (const WordPlace& word : set[k]) {
            const std::string utf8 = utf8Of(word.word);
            SCOPED_TRACE(utf8);
            const size_t at = object->text->find(utf8);
            ASSERT_NE(at, std::string::npos);
            const auto extents = TextLayout::logicalRangeExtents(laid, 0, int64_t(at), int64_t(at + utf8.size()));
            ASSERT_FALSE(extents.empty());
            double from = INFINITY, to = -INFINITY;
            for (const auto& [a, b] : extents) from = std::min(from, a), to = std::max(to, b);
            // A word drawn wider or narrower than the page sets it (its
            // kerning) shares the difference between its two ends.
            EXPECT_NEAR(*object->x + (from + to) / 2 * TextLayout::ptPerPx, (word.from + word.to) / 2, 0.25);
            EXPECT_NEAR(*object->x + from * TextLayout::ptPerPx, word.from + word.kern / 2, 0.5);
            EXPECT_NEAR(*object->x + to * TextLayout::ptPerPx, word.to - word.kern / 2, 0.5);
        }
    }
}

// Before, a line whose space came in one string with a bracket, a comma or
// a quote beside it was drawn from its box's right end at the face's spaces,
// which the page sets further apart: each word stood further right than the
// one on its right, the leftmost ones more than 10 pt. An array that showed
// the space and the bracket from the right and went on with a Latin word
// kept them in the order it showed them, the space before the bracket and
// both before the word. Each word must stand within half a point of
// where the page sets it, and the line read in reading order; a word
// kerned inside, which the layout draws wider, had the whole difference at
// its left end and must have its middle where the page sets it. A word
// with a comma of the other font after it was taken as wide as the page
// sets it, and the space beside it took up all the layout's kerning: the
// words to its left stood a point off.
TEST(PDFRightToLeftPlaces, WordsOfAShapedLineThatMixesInLatinStandWhereThePageSetsThem) {
    expectWordsWhereThePageSetsThem(kMixedLines);
}

// Latin names set in boxes between the words of a line, each name a string
// of its own, and the word after it (before it in reading) shown in a
// string of its own that starts with a no-break space, as xdvipdfmx sets
// a manual's code points: the page gives that space no width of a space of
// its own. Before, the line's words were then not placed one by one: drawn
// at the face's spaces from the line's right end, each word stood further
// right than the page sets it, the leftmost ones several points off.
const MixedLine kLinesOfBoxedNames[] = {
    {"a letter after each of two names",
     U"ג name ב next שלום עולם",
     {{U"םלוע", "h<"},
      {U" ", "l"},
      {U"םולש", "h<"},
      {U" ", "l"},
      {U"next", "l"},
      {U"\u00A0ב", "h="},
      {U" ", "l"},
      {U"name", "l"},
      {U"\u00A0ג", "h="}},
     700},
    {"a word after a name in the middle",
     U"שלום רב name עולם",
     {{U"םלוע", "h<"},
      {U" ", "l"},
      {U"name", "l"},
      {U"\u00A0בר", "h="},
      {U" ", "l"},
      {U"םולש", "h<"}},
     660},
};

TEST(PDFRightToLeftPlaces, WordsOfALineWithBoxedNamesStandWhereThePageSetsThem) {
    expectWordsWhereThePageSetsThem(kLinesOfBoxedNames);
}

// A paragraph of Hebrew justified as a writer justifies it: every line but
// the last filled from the left margin to the right one by moves that widen
// its spaces, each line one array of glyphs seen from the left. One writer
// moves on after each space glyph (a browser engine's PDF), another on both
// sides of it, a little different from space to space (an office writer's).
// The layout draws a line that reads from right to left from its box's right
// end; with the face's spaces between its words, every justified line was
// drawn that much narrower than the page sets it, its words further right
// the further left they stand, and the drawing shared 0.37 of its ink with
// either reader's. Each word must stand where the page sets it, as both
// readers draw it, and the text read in reading order.
struct JustifiedStyle {
    const char* name;
    double before, after;  // how the extra room of a space is shared: before and after the space glyph
    double wobble;         // thousandths of the size the room differs by from one space to the next
};

const JustifiedStyle kJustifiedStyles[] = {
    {"moved on after each space", 0, 1, 0},
    {"moved on both sides of each space", 0.55, 0.45, 9},
};

// The words of the paragraph, in reading order.
const std::u32string kParagraphWords[] = {
    U"שלום",  U"עולם",  U"וברכה",  U"לכולם",  U"היום",   U"אין",    U"להתקין", U"את",   U"החבילה", U"שם",
    U"חבילה", U"להסרה", U"נדרש",   U"בזמן",   U"הפעולה", U"ברוכים", U"הבאים",  U"לבית", U"הספר",   U"מחרוזת",
    U"מספק",  U"את",    U"החבילה", U"נדרשת",  U"תודה",   U"רבה",    U"לכולם",  U"היום", U"אין",    U"שם",
    U"חבילה", U"נדרש",  U"בזמן",   U"הפעולה", U"ברוכים", U"הבאים",  U"לבית",   U"הספר",
};

constexpr double kJustifyLeft = 72, kJustifyRight = 400, kJustifyTop = 760, kJustifyPitch = 16;

// An A4 page of `contents` in one font: the face's program, embedded as is,
// with its ToUnicode map `cmap` and its /W entry `widths`.
std::string oneFacePagePDF(const SystemFace& face, const std::string& contents, const std::string& cmap,
                           const std::string& widths) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const int64_t file = b.next(), toUnicode = b.next(), font = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    writeOneFontPage(b, catalog, pages, page, font, stream, "0 0 595 842");
    b.stream(stream, "", contents);
    b.stream(file, " /Length1 " + std::to_string(face.program.size()), face.program);
    b.stream(toUnicode, "", cmap);
    b.object(font, dejaVuIdentityFont(ref(toUnicode), ref(file), widths));
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// The page of one style, on an A4 sheet, and the lines it sets in reading
// order.
std::optional<std::string> justifiedParagraphPDF(const SystemFace& face, const JustifiedStyle& style,
                                                 std::vector<std::string>& lines) {
    ShownCharacters shown;
    std::u32string all = U" ";
    for (const std::u32string& w : kParagraphWords) all += w;
    for (const char32_t c : all)
        if (!shown.add(face, c)) return std::nullopt;
    const std::string cmap = shown.cmap(), widths = shown.widthArray();
    std::map<char32_t, int>& advance = shown.advance;
    const auto width = [&](const std::u32string& w) {
        double t = 0;
        for (const char32_t c : w) t += advance[c];
        return t;
    };
    const double room = (kJustifyRight - kJustifyLeft) * 1000 / kSize;  // thousandths of the size
    // The words of each line, filled up to the margin.
    std::vector<std::vector<std::u32string>> filled(1);
    double used = 0;
    for (const std::u32string& w : kParagraphWords) {
        const double more = (filled.back().empty() ? 0 : advance[U' ']) + width(w);
        if (!filled.back().empty() && used + more > room) {
            filled.emplace_back();
            used = 0;
        }
        used += filled.back().empty() ? width(w) : more;
        filled.back().push_back(w);
    }
    std::string contents;
    lines.clear();
    for (size_t n = 0; n < filled.size(); ++n) {
        const std::vector<std::u32string>& words = filled[n];
        const bool last = n + 1 == filled.size();
        double natural = 0;
        for (size_t k = 0; k < words.size(); ++k) natural += width(words[k]) + (k > 0 ? advance[U' '] : 0);
        const size_t gaps = words.size() - 1;
        const double extra = last || gaps == 0 ? 0 : (room - natural) / double(gaps);
        std::u32string reading;
        for (size_t k = 0; k < words.size(); ++k) reading += (k > 0 ? U" " : U"") + words[k];
        lines.push_back(utf8Of(reading));
        // Seen from the left: the last word first, each word's letters the
        // other way round.
        std::string array = "[";
        double wobbled = 0;
        for (size_t k = words.size(); k-- > 0;) {
            array += face.shown(std::u32string(words[k].rbegin(), words[k].rend()));
            if (k == 0) break;
            // The room of this space, wobbling about the even share and
            // summing to the line's.
            const double sign = (k % 2 == 0) ? 1 : -1;
            double share = extra + (extra > 0 ? sign * style.wobble : 0);
            if (k == 1 && extra > 0) share = extra * double(gaps) - wobbled;
            wobbled += share;
            if (style.before * share != 0) array += " " + std::to_string(-style.before * share) + " ";
            array += face.shown(U" ");
            if (style.after * share != 0) array += " " + std::to_string(-style.after * share) + " ";
        }
        array += "]";
        const double x = last ? kJustifyRight - natural * kSize / 1000 : kJustifyLeft;
        contents += "BT 1 0 0 1 " + std::to_string(x) + " " + std::to_string(kJustifyTop - double(n) * kJustifyPitch) +
                    " Tm /F1 " + std::to_string(kSize) + " Tf " + array + " TJ ET\n";
    }
    if (lines.size() < 4) return std::nullopt;
    return oneFacePagePDF(face, contents, cmap, widths);
}

// The share of the ink two pictures at 144 dpi have in common, from their
// top-left corners, at 72 dpi as the sweep judges pages: blocks of 2 x 2
// pixels whose mean grey is below 200.
double inkIoU(const testsupport::RgbPicture& a, const testsupport::RgbPicture& m) {
    const auto ink = [](const testsupport::RgbPicture& pic, int64_t x, int64_t y) {
        int sum = 0;
        for (int64_t dy = 0; dy < 2; ++dy)
            for (int64_t dx = 0; dx < 2; ++dx) {
                const uint8_t* p = &pic.rgb[size_t(((y + dy) * pic.width + x + dx) * 3)];
                sum += p[0] + p[1] + p[2];
            }
        return sum < 200 * 3 * 4;
    };
    size_t both = 0, either = 0;
    for (int64_t y = 0; y + 1 < std::min(a.height, m.height); y += 2)
        for (int64_t x = 0; x + 1 < std::min(a.width, m.width); x += 2) {
            const bool inkA = ink(a, x, y), inkM = ink(m, x, y);
            both += inkA && inkM;
            either += inkA || inkM;
        }
    return either > 500 ? double(both) / double(either) : 0;
}

TEST(PDFRightToLeftPlaces, WordsOfJustifiedHebrewLinesStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    for (const JustifiedStyle& style : kJustifiedStyles) {
        SCOPED_TRACE(style.name);
        std::vector<std::string> lines;
        const std::optional<std::string> pdf = justifiedParagraphPDF(*dejaVu, style, lines);
        ASSERT_TRUE(pdf);

        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*pdf));
        ASSERT_TRUE(doc);
        const auto imported = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(imported);
        std::string read;
        for (const Annotation& a : imported->annots)
            if (a.text) read += *a.text + "\n";
        for (const std::string& line : lines) EXPECT_NE(read.find(line), std::string::npos) << line << "\nin\n" << read;

        testsupport::ScratchDir dir("justified-hebrew");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.path() / "source.pdf", ours = dir.path() / "ours.png",
                       mupdf = dir.path() / "mupdf.png", poppler = dir.path() / "poppler";
        ASSERT_TRUE(base::writeFileAtomically(source, *pdf));
        // The PNG export draws the page at its sheet's corner at 144 dpi.
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const auto drawnByMupdf =
            testsupport::runOnPath("mutool", {"draw", "-q", "-r", "144", "-o", mupdf.string(), source.string(), "1"});
        ASSERT_EQ(drawnByMupdf.exitCode, 0) << drawnByMupdf.err;
        const auto drawnByPoppler =
            testsupport::runOnPath("pdftoppm", {"-r", "144", "-png", "-singlefile", source.string(), poppler.string()});
        ASSERT_EQ(drawnByPoppler.exitCode, 0) << drawnByPoppler.err;
        const auto a = testsupport::readPNGOverWhite(ours), m = testsupport::readPNGOverWhite(mupdf),
                   p = testsupport::readPNGOverWhite(fs::path(poppler.string() + ".png"));
        ASSERT_TRUE(a && m && p);
        // The PNG export draws the glyphs a little heavier than either
        // reader: the two readers share 0.94 of their ink, ours shares 0.80
        // with each where every word is in place, and shared 0.37 before.
        EXPECT_GT(inkIoU(*a, *m), 0.7);
        EXPECT_GT(inkIoU(*a, *p), 0.7);
    }
}

// DejaVu Sans draws shadda with kasra as one glyph, which its cmap does not
// reach and its GSUB forms from the two marks. A writer that gives a glyph
// its run's text gives that glyph none ("<>"), or leaves it out of its map;
// the glyph read as a private-use stand-in, in the text kept and exported.
// It reads as its two marks now, over the letter the page draws them on,
// and is still drawn with its own glyph, as both readers draw it.
TEST(PDFRightToLeftPlaces, MarksThatOneGlyphDrawsTogetherReadAsThoseMarks) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    constexpr uint16_t kShaddaKasra = 6022;  // DejaVu Sans 2.37's glyph of the two marks
    const uint16_t kasra = dejaVu->glyphs.at(0x0650), shadda = dejaVu->glyphs.at(0x0651);
    // Left to right as the page draws them: "جديدة" and "عيِّنه" (sample, new),
    // each from its end, the marks after the noon set back over the yeh.
    const std::u32string jadida = U"\uFE93\uFEAA\uFEF3\uFEAA\uFE9F", heh = U"\uFEEA\uFEE8", rest = U"\uFEF4\uFECB";
    ShownCharacters shown;
    for (const char32_t c : jadida + heh + rest + U" ") ASSERT_TRUE(shown.add(*dejaVu, c));
    const std::optional<int> marksWidth = thousandthsOf(dejaVu->program, kShaddaKasra);
    ASSERT_TRUE(marksWidth);
    const std::string widths = shown.widthArray().substr(0, shown.widthArray().size() - 1) +
                               std::to_string(kShaddaKasra) + " [" + std::to_string(*marksWidth) + "] ]";
    const std::string marks = "<" + hex4(kShaddaKasra) + ">";
    const std::string contents = "BT 1 0 0 1 72 700 Tm /F1 24 Tf [" + dejaVu->shown(jadida) + dejaVu->shown(U" ") +
                                 dejaVu->shown(heh) + " 106.5 " + marks + " -106 " + dejaVu->shown(rest) + "] TJ ET";
    // Stored in letters, which the layout joins into the forms drawn.
    const std::string word = "\u0639\u064A\u0650\u0651\u0646\u0647", swapped = "\u0639\u064A\u0651\u0650\u0646\u0647";
    const struct {
        const char* what;
        std::string cmap;
    } cases[] = {
        // WeasyPrint's way: the run's text on the glyph drawn first, none on the others.
        {"a map of runs",
         [&] {
             std::string m = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 beginbfchar\n<" +
                             dejaVu->code(jadida[0]) +
                             "> <0639064A06500651064606470020062C062F064A062F0629>\nendbfchar\n";
             std::set<std::string> others;
             for (const char32_t c : jadida.substr(1) + heh + rest + U" ") others.insert(dejaVu->code(c));
             others.erase(dejaVu->code(jadida[0]));
             others.insert(hex4(kShaddaKasra));
             m += std::to_string(others.size()) + " beginbfchar\n";
             for (const std::string& c : others) m += "<" + c + "> <>\n";
             return m + "endbfchar\n";
         }()},
        // A map of the glyphs that leaves the glyph of the marks out.
        {"a map without the glyph", shown.cmap()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = dejaVuPagePDF(dejaVu->program, c.cmap, contents, widths);
        testsupport::ScratchDir dir("shadda-kasra");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.path() / "source.pdf", ours = dir.path() / "ours.png",
                       poppler = dir.path() / "poppler";
        ASSERT_TRUE(base::writeFileAtomically(source, pdf));

        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto imported = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(imported);
        const PageRunGlyphs runs = pageRunGlyphs(
            *imported, true, {}, [&](uint16_t g) { return g == kShaddaKasra || g == kasra || g == shadda; });
        // The two marks in the order the font's rule names them.
        EXPECT_TRUE(runs.text.find(word) != std::string::npos || runs.text.find(swapped) != std::string::npos)
            << runs.text;
        for (size_t i = 0; i < runs.text.size();) {
            const char32_t ch = base::decodeUtf8(runs.text, i);
            EXPECT_FALSE(ch >= 0xE000 && ch <= 0xF8FF) << int(ch);
            EXPECT_LT(ch, char32_t(0xF0000)) << int(ch);
        }
        // Drawn with the glyph of the two marks, not with a glyph of each.
        EXPECT_EQ(runs.drawn, std::vector<uint16_t>{kShaddaKasra});

        // Drawn as pdftoppm draws the page.
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const auto drawnByPoppler =
            testsupport::runOnPath("pdftoppm", {"-r", "144", "-png", "-singlefile", source.string(), poppler.string()});
        ASSERT_EQ(drawnByPoppler.exitCode, 0) << drawnByPoppler.err;
        const auto a = testsupport::readPNGOverWhite(ours),
                   p = testsupport::readPNGOverWhite(fs::path(poppler.string() + ".png"));
        ASSERT_TRUE(a && p);
        EXPECT_GT(inkIoU(*a, *p), 0.7);
    }
}

// Lines that read from right to left with Latin words and digits in them,
// as pango shapes them and cairo writes them. cairo shows the Latin words of
// a line in one font and its Hebrew or Arabic words in another, each run of
// letters from its reading start, and moves within one array from a Latin
// word past the words of the other direction to the space, bracket or quote
// that follows them in reading, and back. Before, those pieces kept the
// order they were shown in: the bracket after its space ("Linux ELF (
// מכווץ", every Latin word two points off), a quote and a space drawn over
// the Arabic word between two Latin ones, the digits parted from their line
// ("يجب أن تكون أو", ".4", "3"). A line with more Latin letters than Arabic
// ones, laid out again, was turned round: the layout took the direction of
// its first letter, Arabic, and drew the Latin name at the left end where
// the page sets it at the right. pdftotext must read our export line by
// line as it reads the page, every word of Latin letters or digits where
// the page sets it, and each line be one text object of its words.
struct MixedReadingLine {
    const char* name;
    const char* text;  // in reading order, as pango is given it
};

const MixedReadingLine kMixedReadingLines[] = {
    {"a bracket after a Latin name", "קובץ מסוג Linux ELF (מכווץ ע״י xz) נשמר"},
    {"quoted Latin words either side of an Arabic one", "عنصر 'requires' أو 'recommends' يتطلب قيمة"},
    {"digits", "يجب أن تكون 3 أو 4."},
    {"more Latin letters than Arabic ones", "accessible-table-caption-object عوضا عنها."},
};

// A reader's lines of a page, without white space and the direction marks
// pdftotext puts around runs of the other direction.
std::vector<std::string> readerLines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    const auto flush = [&] {
        if (!line.empty()) out.push_back(line);
        line.clear();
    };
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t c = base::decodeUtf8(text, i);
        if (c == U'\n' || c == U'\f')
            flush();
        else if (c != U' ' && c != U'\t' && !(c >= 0x202A && c <= 0x202E) && c != 0x200E && c != 0x200F)
            line += text.substr(at, i - at);
    }
    flush();
    return out;
}

// pdftotext's words of a page (-bbox) that hold a letter or a digit and no
// right-to-left letter, each with its box's left and right ends and top.
struct ReadWord {
    std::string text;
    double from = 0, to = 0, y = 0;
};

std::vector<ReadWord> leftToRightWords(const std::string& html) {
    std::vector<ReadWord> out;
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        const size_t close = html.find('>', at), end = html.find("</word>", at);
        if (close == std::string::npos || end == std::string::npos) break;
        const std::string tag = html.substr(at, close - at);
        const auto number = [&](const std::string& key) {
            const size_t k = tag.find(key + "=\"");
            return k == std::string::npos ? NAN : std::strtod(tag.c_str() + k + key.size() + 2, nullptr);
        };
        std::string text = html.substr(close + 1, end - close - 1);
        for (const auto& [entity, c] :
             {std::pair{"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
            for (size_t k = text.find(entity); k != std::string::npos; k = text.find(entity, k + 1))
                text.replace(k, std::string_view(entity).size(), c);
        ReadWord w{std::move(text), number("xMin"), number("xMax"), number("yMin")};
        if (!base::bidi::hasRightToLeft(w.text) && std::any_of(w.text.begin(), w.text.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c));
            }))
            out.push_back(std::move(w));
    }
    return out;
}

// The words of a line with the brackets, quotes and stops at their ends left out.
std::multiset<std::string> bareWords(const std::string& text) {
    std::multiset<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find_first_of(" \n", from);
        if (end == std::string::npos) end = text.size();
        std::string w = text.substr(from, end - from);
        const std::string_view edge = "()'.,\"";
        while (!w.empty() && edge.find(w.front()) != std::string_view::npos) w.erase(0, 1);
        while (!w.empty() && edge.find(w.back()) != std::string_view::npos) w.pop_back();
        if (!w.empty()) out.insert(w);
        from = end + 1;
    }
    return out;
}

TEST(PDFRightToLeftPlaces, LatinWordsAndDigitsInLinesWrittenByCairoStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("pango-view");
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    testsupport::ScratchDir dir("cairo-mixed-directions");
    ASSERT_TRUE(dir.ok());
    std::string lines;
    for (const MixedReadingLine& line : kMixedReadingLines) lines += std::string(line.text) + "\n";
    const fs::path text = dir.path() / "lines.txt", source = dir.path() / "source.pdf", ours = dir.path() / "ours.pdf";
    ASSERT_TRUE(base::writeFileAtomically(text, lines));
    // Every line a paragraph that reads from right to left, as the lines of
    // a wrapped paragraph of such text are.
    const auto made =
        testsupport::runOnPath("pango-view", {"--no-display", "--output=" + source.string(), "--font=DejaVu Sans 11",
                                              "--margin=40", "--rtl", "--no-auto-dir", text.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;

    std::map<std::string, std::string> read, boxes;
    for (const fs::path& pdf : {source, ours}) {
        const auto plain = testsupport::runOnPath("pdftotext", {pdf.string(), "-"});
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        read[pdf.string()] = plain.out;
        const auto boxed = testsupport::runOnPath("pdftotext", {"-bbox", pdf.string(), "-"});
        ASSERT_EQ(boxed.exitCode, 0) << boxed.err;
        boxes[pdf.string()] = boxed.out;
    }
    const std::vector<std::string> sourceLines = readerLines(read[source.string()]),
                                   ourLines = readerLines(read[ours.string()]);
    ASSERT_EQ(sourceLines.size(), std::size(kMixedReadingLines)) << read[source.string()];
    ASSERT_EQ(ourLines.size(), sourceLines.size()) << read[ours.string()];
    for (size_t k = 0; k < sourceLines.size(); ++k) {
        SCOPED_TRACE(kMixedReadingLines[k].name);
        EXPECT_EQ(ourLines[k], sourceLines[k]);
    }
    // Our export puts the page at the top-left corner of its sheet, at its
    // own size. The two read a bracket or quote beside a word into it or
    // apart from it as its glyph stands apart: each word's end is compared
    // where neither reading has one there.
    const auto bare = [](std::string w) {
        const auto mark = [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-'; };
        const bool before = !w.empty() && mark(w.front()), after = !w.empty() && mark(w.back());
        while (!w.empty() && mark(w.front())) w.erase(0, 1);
        while (!w.empty() && mark(w.back())) w.pop_back();
        return std::tuple{w, before, after};
    };
    const std::vector<ReadWord> sourceWords = leftToRightWords(boxes[source.string()]);
    std::vector<ReadWord> ourWords = leftToRightWords(boxes[ours.string()]);
    size_t ends = 0;
    for (const ReadWord& w : sourceWords) {
        SCOPED_TRACE(w.text);
        const auto [word, before, after] = bare(w.text);
        const auto off = [&](const ReadWord& o) {
            return std::get<0>(bare(o.text)) == word ? std::abs(o.from - w.from) + std::abs(o.y - w.y) : INFINITY;
        };
        const auto found = std::min_element(ourWords.begin(), ourWords.end(),
                                            [&](const ReadWord& a, const ReadWord& b) { return off(a) < off(b); });
        ASSERT_TRUE(found != ourWords.end() && std::isfinite(off(*found))) << boxes[ours.string()];
        const auto [ourWord, ourBefore, ourAfter] = bare(found->text);
        EXPECT_NEAR(found->y, w.y, 1.0);
        if (!before && !ourBefore) {
            EXPECT_NEAR(found->from, w.from, 1.0);
            ++ends;
        }
        if (!after && !ourAfter) {
            EXPECT_NEAR(found->to, w.to, 1.0);
            ++ends;
        }
        ourWords.erase(found);
    }
    EXPECT_GE(ends, 6u);

    // Each line one text object of its words.
    const std::optional<std::string> bytes = base::readFile(source);
    ASSERT_TRUE(bytes);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    std::vector<const Annotation*> objects;
    for (const Annotation& a : page->annots)
        if (a.type == "text" && a.text && a.baselineY) objects.push_back(&a);
    std::sort(objects.begin(), objects.end(),
              [](const Annotation* a, const Annotation* b) { return *a->baselineY < *b->baselineY; });
    ASSERT_EQ(objects.size(), std::size(kMixedReadingLines));
    for (size_t k = 0; k < objects.size(); ++k) {
        SCOPED_TRACE(kMixedReadingLines[k].name);
        EXPECT_EQ(bareWords(*objects[k]->text), bareWords(kMixedReadingLines[k].text)) << *objects[k]->text;
    }
}

}  // namespace

namespace {

// Paragraphs that read from left to right though most of their letters are
// Hebrew, as pango lays them out from the first strong letter: a number and
// Latin words, then Hebrew. Read from right to left, as most of their
// letters would have it, the number could only be laid out again after the
// Latin words, whose run it joins ("Edgy Eft" 6.10); read from left to
// right, every word was drawn at the face's spaces from the line's left end,
// and on a justified line, whose spaces the page stretches, the words drifted
// up to 33 pt from their places. Every character MuPDF reads from our
// export must stand within 1.5 pt of where it reads it on the page (a word
// the page sets a little apart from its stop is drawn with its middle in
// place, its ends a point off), and pdftotext read each line as it reads
// the page's.
struct LeftToRightParagraph {
    const char* name;
    const char* text;
};

const LeftToRightParagraph kLeftToRightParagraphs[] = {
    {"a number before Latin words, one line", "5.04 \"Hoary Hedgehog\" מאפייני מספר מרובים לפקודה"},
    {"a number before Latin words, justified over two lines",
     "6.10 \"Edgy Eft\" תאריך תוקף חשבון של תבנית גיליון נתונים עבור כל המשתמשים במערכת הזאת והקבצים שלהם, נשמר "
     "לאחר כל שינוי."},
};

// A character MuPDF reads from a page, white space left out: its text, the
// left end of its box and its baseline.
struct BoxedChar {
    std::string c;
    double x = 0, y = 0;
};

std::optional<std::vector<BoxedChar>> mupdfBoxedChars(const fs::path& pdf) {
    const auto r = testsupport::runOnPath("mutool", {"draw", "-F", "stext", "-o", "-", pdf.string(), "1"});
    if (r.exitCode != 0) return std::nullopt;
    std::vector<BoxedChar> out;
    for (size_t at = r.out.find("<char "); at != std::string::npos; at = r.out.find("<char ", at + 1)) {
        const size_t end = r.out.find("/>", at);
        if (end == std::string::npos) break;
        const std::string tag = r.out.substr(at, end - at);
        const auto value = [&](const std::string& key) {
            const size_t k = tag.find(" " + key + "=\"");
            if (k == std::string::npos) return std::string();
            const size_t from = k + key.size() + 3;
            return tag.substr(from, tag.find('"', from) - from);
        };
        std::string c = value("c");
        if (c.size() > 3 && c.starts_with("&#x")) {
            std::string utf8;
            base::appendUtf8(utf8, char32_t(std::strtoul(c.c_str() + 3, nullptr, 16)));
            c = utf8;
        } else {
            for (const auto& [entity, plain] :
                 {std::pair{"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
                if (c == entity) c = plain;
        }
        const std::string quad = value("quad");
        if (c.empty() || c == " " || quad.empty()) continue;
        out.push_back({c, std::strtod(quad.c_str(), nullptr), std::strtod(value("y").c_str(), nullptr)});
    }
    return out;
}

// How far the characters MuPDF reads from our export stand from where it
// reads them on the page, in points (our export puts the page at the
// top-left corner of its sheet, at its own size). Each character of a line
// is paired with the same character of our line in the order they stand
// from the left; `off` counts those more than 1.5 pt from their places.
struct CharPlaces {
    std::string error;  // why the characters could not be paired
    size_t lines = 0, paired = 0, off = 0;
    std::string worst;
    double worstOff = 0;
};

CharPlaces charPlaces(const fs::path& source, const fs::path& ours) {
    CharPlaces out;
    const auto theirs = mupdfBoxedChars(source), mine = mupdfBoxedChars(ours);
    if (!theirs || !mine) {
        out.error = "mutool read no characters";
        return out;
    }
    // The page's baselines; a character of either page stands on the one
    // nearest its own.
    std::vector<double> baselines;
    for (const BoxedChar& c : *theirs)
        if (std::none_of(baselines.begin(), baselines.end(), [&](double y) { return std::abs(y - c.y) < 2; }))
            baselines.push_back(c.y);
    out.lines = baselines.size();
    using Key = std::pair<size_t, std::string>;  // baseline, character
    const auto byLine = [&](const std::vector<BoxedChar>& chars) {
        std::map<Key, std::vector<double>> lines;
        for (const BoxedChar& c : chars) {
            const auto nearest = std::min_element(baselines.begin(), baselines.end(), [&](double a, double b) {
                return std::abs(a - c.y) < std::abs(b - c.y);
            });
            lines[{size_t(nearest - baselines.begin()), c.c}].push_back(c.x);
        }
        for (auto& [key, xs] : lines) std::sort(xs.begin(), xs.end());
        return lines;
    };
    const auto sourceChars = byLine(*theirs), ourChars = byLine(*mine);
    for (const auto& [key, xs] : sourceChars) {
        const auto found = ourChars.find(key);
        if (found == ourChars.end() || found->second.size() != xs.size()) {
            out.error = key.second + " on line " + std::to_string(key.first + 1) + " is drawn " +
                        std::to_string(found == ourChars.end() ? 0 : found->second.size()) + " times, not " +
                        std::to_string(xs.size());
            return out;
        }
        for (size_t k = 0; k < xs.size(); ++k) {
            ++out.paired;
            const double d = found->second[k] - xs[k];
            if (std::abs(d) > 1.5) ++out.off;
            if (std::abs(d) > std::abs(out.worstOff))
                out.worstOff = d,
                out.worst = key.second + " at " + std::to_string(xs[k]) + " on line " + std::to_string(key.first + 1);
        }
    }
    return out;
}

}  // namespace

TEST(PDFRightToLeftPlaces, WordsOfLinesThatReadLeftToRightAmongHebrewStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("pango-view");
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    testsupport::ScratchDir dir("left-to-right-among-hebrew");
    ASSERT_TRUE(dir.ok());
    std::string paragraphs;
    for (const LeftToRightParagraph& p : kLeftToRightParagraphs) paragraphs += std::string(p.text) + "\n";
    const fs::path text = dir.path() / "paragraphs.txt", source = dir.path() / "source.pdf",
                   ours = dir.path() / "ours.pdf";
    ASSERT_TRUE(base::writeFileAtomically(text, paragraphs));
    const auto made =
        testsupport::runOnPath("pango-view", {"--no-display", "--output=" + source.string(), "--font=DejaVu Sans 11",
                                              "--margin=40", "--width=330", "--justify", text.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Our export puts the page at the top-left corner of its sheet, at its
    // own size.
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;

    std::map<std::string, std::vector<std::string>> read;
    for (const fs::path& pdf : {source, ours}) {
        const auto plain = testsupport::runOnPath("pdftotext", {pdf.string(), "-"});
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        read[pdf.string()] = readerLines(plain.out);
    }
    const std::vector<std::string>&sourceLines = read[source.string()], &ourLines = read[ours.string()];
    ASSERT_EQ(sourceLines.size(), 3u);
    ASSERT_EQ(ourLines.size(), sourceLines.size());
    for (size_t k = 0; k < sourceLines.size(); ++k) EXPECT_EQ(ourLines[k], sourceLines[k]) << "line " << k + 1;

    // Each character of a line is paired with the same character of our
    // line in the order they stand from the left.
    const CharPlaces places = charPlaces(source, ours);
    ASSERT_TRUE(places.error.empty()) << places.error;
    EXPECT_EQ(places.lines, 3u);
    EXPECT_GT(places.paired, 120u);
    EXPECT_EQ(places.off, 0u) << "of " << places.paired << ", the worst " << places.worst << " by " << places.worstOff
                              << " pt";
}

namespace {

// Long lines of Hebrew that a writer justifies by little, as WeasyPrint
// does: each line starts at the left margin and every space of it is set
// 12.4 thousandths of the size wider than the face's, half before the space
// glyph and half after it, which on a line of sixteen spaces at 12 pt adds
// up to 2.4 pt, under half a percent of the line. The lines set, in
// reading order.
std::optional<std::string> slightlyJustifiedLinesPDF(const SystemFace& face, std::vector<std::string>& lines) {
    ShownCharacters shown;
    std::u32string all = U" ";
    for (const std::u32string& w : kParagraphWords) all += w;
    for (const char32_t c : all)
        if (!shown.add(face, c)) return std::nullopt;
    const std::string cmap = shown.cmap(), widths = shown.widthArray();
    std::map<char32_t, int>& advance = shown.advance;
    const auto width = [&](const std::u32string& w) {
        double t = 0;
        for (const char32_t c : w) t += advance[c];
        return t;
    };
    constexpr double left = 62, room = 470, stretch = 12.4;  // points; thousandths of the size
    std::vector<std::vector<std::u32string>> filled(1);
    double used = 0;
    for (const std::u32string& w : kParagraphWords) {
        const double more = (filled.back().empty() ? 0 : advance[U' '] + stretch) + width(w);
        if (!filled.back().empty() && (used + more) * kSize / 1000 > room) {
            filled.emplace_back();
            used = 0;
        }
        used += filled.back().empty() ? width(w) : more;
        filled.back().push_back(w);
    }
    std::string contents;
    lines.clear();
    for (size_t n = 0; n < filled.size(); ++n) {
        const std::vector<std::u32string>& words = filled[n];
        if (words.size() < 2) continue;
        std::u32string reading;
        for (size_t k = 0; k < words.size(); ++k) reading += (k > 0 ? U" " : U"") + words[k];
        lines.push_back(utf8Of(reading));
        // Seen from the left: the last word first, each word's letters the
        // other way round.
        std::string array = "[";
        for (size_t k = words.size(); k-- > 0;) {
            array += face.shown(std::u32string(words[k].rbegin(), words[k].rend()));
            if (k == 0) break;
            array +=
                " " + std::to_string(-stretch / 2) + " " + face.shown(U" ") + " " + std::to_string(-stretch / 2) + " ";
        }
        array += "]";
        contents += "BT 1 0 0 1 " + std::to_string(left) + " " + std::to_string(760 - double(n) * 18) + " Tm /F1 " +
                    std::to_string(kSize) + " Tf " + array + " TJ ET\n";
    }
    if (lines.size() < 2) return std::nullopt;
    return oneFacePagePDF(face, contents, cmap, widths);
}

}  // namespace

// Such spaces were taken for the face's own, as rounding of the widths
// would leave them: the line was drawn at the face's spaces from where its
// letters mostly start, and its words drifted from there, up to 2.4 pt at
// the right end (WeasyPrint's Hebrew page 2: 17 letters of one line 1.5 to
// 2.2 pt off). Every character must stand within 1.5 pt of its place.
TEST(PDFRightToLeftPlaces, WordsOfLongHebrewLinesJustifiedByLittleStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    std::vector<std::string> lines;
    const std::optional<std::string> pdf = slightlyJustifiedLinesPDF(*dejaVu, lines);
    ASSERT_TRUE(pdf);
    testsupport::ScratchDir dir("slightly-justified-hebrew");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.path() / "source.pdf", ours = dir.path() / "ours.pdf";
    ASSERT_TRUE(base::writeFileAtomically(source, *pdf));
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const CharPlaces places = charPlaces(source, ours);
    ASSERT_TRUE(places.error.empty()) << places.error;
    EXPECT_EQ(places.lines, lines.size());
    EXPECT_GT(places.paired, 150u);
    EXPECT_EQ(places.off, 0u) << "of " << places.paired << ", the worst " << places.worst << " by " << places.worstOff
                              << " pt";
}

// cairo shows each Arabic word as a text array of its glyphs in reading
// order, each moved back to the left of the one before, and every array but
// a line's first starts with a move. The word's first glyph was taken for a
// word of its own, drawn in its form alone: the face was given the initial
// teh of "تم" for the isolated form, and the isolated teh after the alef of
// "القنوات،" was drawn in it, 6.4 pt narrower, its comma 6.8 pt off (as on
// cairo's Arabic page). Every character must stand within 1.5 pt of its
// place.
TEST(PDFRightToLeftPlaces, LettersOfArabicWordsCairoShowsInReadingOrderAreDrawnInTheirForms) {
    ORV_REQUIRE_PROGRAM("pango-view");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    testsupport::ScratchDir dir("cairo-arabic-forms");
    ASSERT_TRUE(dir.ok());
    // A word that starts with a letter after the line's first word, then the
    // letter alone after a letter that does not join on: teh after alef,
    // noon after waw, beh after alef.
    const char* const lines[] = {"قد تم حفظ القنوات، ثم نقلها", "ثم نقل الملف بدون تأخير", "من بعد كل باب مفتوح"};
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\n";
    const fs::path written = dir.path() / "lines.txt", source = dir.path() / "source.pdf",
                   ours = dir.path() / "ours.pdf";
    ASSERT_TRUE(base::writeFileAtomically(written, text));
    const auto made =
        testsupport::runOnPath("pango-view", {"--no-display", "--output=" + source.string(), "--font=DejaVu Sans 11",
                                              "--margin=40", "--rtl", "--no-auto-dir", written.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const CharPlaces places = charPlaces(source, ours);
    ASSERT_TRUE(places.error.empty()) << places.error;
    EXPECT_EQ(places.lines, std::size(lines));
    EXPECT_GT(places.paired, 50u);
    EXPECT_EQ(places.off, 0u) << "of " << places.paired << ", the worst " << places.worst << " by " << places.worstOff
                              << " pt";
}

// The program as a subsetter leaves it: the glyphs the page does not draw
// keep their places and their `cmap` entries but have no outline and no
// advance. Nothing when the tables do not read.
std::optional<std::string> withGlyphsEmptied(std::string font, const std::set<uint16_t>& emptied) {
    const auto u16 = [&](size_t at) { return size_t(uint8_t(font[at]) << 8 | uint8_t(font[at + 1])); };
    const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    const auto put16 = [&](size_t at, size_t v) {
        font[at] = char(v >> 8 & 0xFF);
        font[at + 1] = char(v & 0xFF);
    };
    std::map<std::string, size_t> tables;
    for (size_t k = 0, n = u16(4); k < n && 12 + 16 * k + 16 <= font.size(); ++k)
        tables[font.substr(12 + 16 * k, 4)] = u32(12 + 16 * k + 8);
    for (const char* tag : {"head", "hhea", "hmtx", "loca", "maxp"})
        if (!tables.count(tag)) return std::nullopt;
    const bool longOffsets = u16(tables["head"] + 50) == 1;
    const size_t glyphs = u16(tables["maxp"] + 4), metrics = u16(tables["hhea"] + 34);
    // From the last, so that each glyph emptied ends where the next one starts.
    for (auto it = emptied.rbegin(); it != emptied.rend(); ++it) {
        const uint16_t g = *it;
        if (size_t(g) + 1 >= glyphs || size_t(g) >= metrics) return std::nullopt;
        const size_t loca = tables["loca"];
        if (longOffsets) {
            for (size_t b = 0; b < 4; ++b) font[loca + 4 * g + b] = font[loca + 4 * (g + 1) + b];
        } else {
            put16(loca + 2 * g, u16(loca + 2 * (g + 1)));
        }
        put16(tables["hmtx"] + 4 * g, 0);
    }
    return font;
}

// The text objects placed on a baseline whose text holds `needle`.
std::vector<const Annotation*> textsHolding(const SharedList<Annotation>& annots, const std::string& needle) {
    std::vector<const Annotation*> found;
    for (const Annotation& a : annots)
        if (a.type == "text" && a.text && a.baselineX && a.text->find(needle) != std::string::npos) found.push_back(&a);
    return found;
}

// The ink of our export of a made page against poppler's drawing of it,
// and MuPDF's against poppler's.
void expectDrawnAsReadersDrawIt(const std::string& pdf, const std::string& name) {
    testsupport::ScratchDir dir(name);
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.path() / "source.pdf", ours = dir.path() / "ours.pdf";
    ASSERT_TRUE(base::writeFileAtomically(source, pdf));
    std::string why;
    const auto judged = testsupport::inkOfOurExport(source, ours, dir.path(), &why);
    ASSERT_TRUE(judged) << why;
    const testsupport::InkBesideReaders& ink = *judged;
    EXPECT_GT(ink.inked, 500u);
    EXPECT_GT(ink.mupdf, 0.75);
    EXPECT_GE(ink.ours, ink.mupdf - 0.05) << "ours " << ink.ours << ", MuPDF " << ink.mupdf;
}

// A writer that shapes Arabic itself may draw lam-alef as two glyphs, the
// lam and an alef set over it, and subset the face, keeping its whole
// `cmap`: the ligature's own glyph stays mapped but draws nothing and has
// no advance, and the page's widths leave it out (so it stands at the
// default width). The line is drawn with its lam-alef as the page draws
// it, not as an empty em.
TEST(PDFRightToLeftPlaces, ALamAlefAPageDrawsAsTwoGlyphsIsNotDrawnWithTheEmptyLigatureItsSubsetMaps) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::vector<std::u16string> lines = {u"لا يمكن استعادة معلومات التصديق", u"قفل الرمز لا يعمل",
                                               u"صلاحيات المستخدم لا تكفي الآن", u"لا بيانات خاصة بالوحدات"};
    // Each line's glyphs from its left end: the forms the line is drawn in,
    // a lam-alef as its lam and its alef.
    std::set<uint16_t> ligatures;
    for (const char32_t c : {U'\uFEF5', U'\uFEF6', U'\uFEF7', U'\uFEF8', U'\uFEF9', U'\uFEFA', U'\uFEFB', U'\uFEFC'})
        ligatures.insert(dejaVu->glyphs.at(c));
    const std::optional<std::string> program = withGlyphsEmptied(dejaVu->program, ligatures);
    ASSERT_TRUE(program);
    // The final form of each alef a lam-alef joins.
    const std::map<char16_t, char32_t> finalAlef = {
        {u'\u0622', U'\uFE82'}, {u'\u0623', U'\uFE84'}, {u'\u0625', U'\uFE88'}, {u'\u0627', U'\uFE8E'}};
    std::map<uint16_t, char32_t> letterOf;
    // Each line's glyphs from its left end, and for the alef of a lam-alef
    // the ligature whose width the page sets the pair at, moving its lam
    // back over it.
    std::vector<std::vector<std::pair<uint16_t, int>>> drawn;
    for (const std::u16string& line : lines) {
        const std::u16string forms = base::bidi::shapeArabic(line);
        std::vector<std::pair<uint16_t, int>> glyphs;  // in reading order
        for (size_t i = 0; i < forms.size(); ++i) {
            const char32_t form = forms[i];
            if (form == base::bidi::kLigatureFiller) continue;
            if (form >= 0xFEF5 && form <= 0xFEFC) {
                ASSERT_LT(i + 1, line.size());
                ASSERT_TRUE(finalAlef.count(line[i + 1]));
                const bool joined = form % 2 == 0;  // the final forms follow a letter that joins them
                glyphs.emplace_back(dejaVu->glyphs.at(joined ? U'\uFEE0' : U'\uFEDF'), 0);
                letterOf[glyphs.back().first] = U'\u0644';
                glyphs.emplace_back(dejaVu->glyphs.at(finalAlef.at(line[i + 1])), dejaVu->glyphs.at(form));
                letterOf[glyphs.back().first] = line[i + 1];
                continue;
            }
            glyphs.emplace_back(dejaVu->glyphs.at(form), 0);
            letterOf[glyphs.back().first] =
                form == u' ' ? U' ' : char32_t(base::bidi::presentationFormLetters(form)[0]);
        }
        drawn.emplace_back(glyphs.rbegin(), glyphs.rend());
    }
    std::string chars, widths = "/W [";
    std::map<uint16_t, int> advance;
    for (const auto& [glyph, letter] : letterOf) {
        const std::optional<int> w = thousandthsOf(*program, glyph);
        ASSERT_TRUE(w);
        advance[glyph] = *w;
        chars += "<" + hex4(glyph) + "> <" + hex4(unsigned(letter)) + ">\n";
        widths += " " + std::to_string(glyph) + " [" + std::to_string(*w) + "]";
    }
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                             std::to_string(letterOf.size()) + " beginbfchar\n" + chars + "endbfchar\n";
    std::string contents;
    double baseline = 700;
    for (const auto& glyphs : drawn) {
        std::string array = "[<";
        for (size_t k = 0; k < glyphs.size(); ++k) {
            const auto [glyph, ligature] = glyphs[k];
            array += hex4(glyph);
            if (ligature == 0 || k + 1 >= glyphs.size()) continue;
            const std::optional<int> width = thousandthsOf(dejaVu->program, uint16_t(ligature));
            ASSERT_TRUE(width);
            array += "> " + std::to_string(advance[glyph] + advance[glyphs[k + 1].first] - *width) + " <";
        }
        array += ">]";
        contents += "BT 72 " + std::to_string(baseline) + " Td /F1 16 Tf " + array + " TJ ET\n";
        baseline -= 30;
    }
    expectDrawnAsReadersDrawIt(dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox), "lam-alef-emptied");
}

// A writer that shapes Arabic itself and subsets the face without its
// `cmap` (a word processor printing through a distiller) draws a lam-alef
// as two glyphs, the alef's final form and then the lam's, and its
// ToUnicode map gives each glyph its bare letter. The layout joins lam and
// alef into the ligature, which the face then lacks: it was drawn in a
// system face, in another design than the page's (Harmattan's lam-alefs in
// DejaVu Sans). Each line must be drawn in the page's face alone, its
// ligature with the alef and the lam the page drew, as poppler draws them.
TEST(PDFRightToLeftPlaces, ALamAlefAPageDrawsAsTwoGlyphsOfASubsetWithoutCmapIsDrawnWithThem) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    // Each word's glyphs from its left end: salam, kalam, la, li'anna.
    const std::vector<std::u32string> words = {U"\uFEE1\uFE8E\uFEE0\uFEB3", U"\uFEE1\uFE8E\uFEE0\uFEDB",
                                               U"\uFE8E\uFEDF", U"\uFEE5\uFE84\uFEDF"};
    const std::map<char32_t, char32_t> letterOf = {
        {U'\uFEE1', U'\u0645'}, {U'\uFE8E', U'\u0627'}, {U'\uFEE0', U'\u0644'}, {U'\uFEB3', U'\u0633'},
        {U'\uFEDB', U'\u0643'}, {U'\uFEDF', U'\u0644'}, {U'\uFE84', U'\u0623'}, {U'\uFEE5', U'\u0646'}};
    const std::optional<LetterGlyphs> glyphs = letterGlyphs(*dejaVu, *program, letterOf);
    ASSERT_TRUE(glyphs);
    const std::string &cmap = glyphs->cmap, &widths = glyphs->widths;
    std::string contents;
    double baseline = 700;
    for (const std::u32string& word : words) {
        contents += "BT 300 " + std::to_string(baseline) + " Td /F1 24 Tf " + dejaVu->shown(word) + " Tj ET\n";
        baseline -= 40;
    }
    const std::string pdf = dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox);
    const std::optional<PageRunGlyphs> glyphsRead = runGlyphsOfPage(pdf);
    ASSERT_TRUE(glyphsRead);
    const PageRunGlyphs& read = *glyphsRead;
    // Salam, kalam: three glyphs each, the initial seen and kaf the page's;
    // la: one; li'anna: two.
    ASSERT_EQ(read.drawn.size(), 9u);
    EXPECT_EQ(read.drawn[2], dejaVu->glyphs.at(U'\uFEB3'));
    EXPECT_EQ(read.drawn[5], dejaVu->glyphs.at(U'\uFEDB'));
    EXPECT_EQ(read.drawn[1], read.drawn[4]) << "two lam-alefs of one form";
    expectDrawnAsReadersDrawIt(pdf, "lam-alef-without-cmap");
}

// A writer that shapes Arabic itself and subsets the face without its
// `cmap` may show a whole line in one text array, each word a string of its
// own set apart from the one before by a move, with no glyph for the space
// between them. The letters of the two words were gathered as one word and
// given forms joined across the space: the last letter of the word read
// first took the medial form, so its final form was never given the glyph
// the page drew and the layout drew it in a system face. Each word must be
// drawn with the page's own glyphs, as poppler draws it.
TEST(PDFRightToLeftPlaces, ArabicWordsOneArraySetsApartByMovesAreDrawnInTheirOwnForms) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    // "kataba min", each word's glyphs from its left end, the left word first.
    const std::u32string left = U"\uFEE6\uFEE3", right = U"\uFE90\uFE98\uFEDB";
    const std::map<char32_t, char32_t> letterOf = {{U'\uFEE6', U'\u0646'}, {U'\uFEE3', U'\u0645'},
                                                   {U'\uFE90', U'\u0628'}, {U'\uFE98', U'\u062A'},
                                                   {U'\uFEDB', U'\u0643'}};
    const std::optional<LetterGlyphs> glyphs = letterGlyphs(*dejaVu, *program, letterOf);
    ASSERT_TRUE(glyphs);
    const std::string &cmap = glyphs->cmap, &widths = glyphs->widths;
    // Set apart by a word space and by a narrow one.
    std::string contents;
    double baseline = 700;
    for (const char* move : {"-300", "-150"}) {
        contents += "BT 200 " + std::to_string(baseline) + " Td /F1 24 Tf [" + dejaVu->shown(left) + " " + move +
                    " " + dejaVu->shown(right) + "] TJ ET\n";
        baseline -= 40;
    }
    const std::string pdf = dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox);
    // The space the text reads between the words is drawn as nothing.
    const std::optional<PageRunGlyphs> glyphsRead = runGlyphsOfPage(pdf, isSpace);
    ASSERT_TRUE(glyphsRead);
    const PageRunGlyphs& read = *glyphsRead;
    std::vector<uint16_t> shown;
    for (int line = 0; line < 2; ++line)
        for (const char32_t c : left + right) shown.push_back(uint16_t(dejaVu->glyphs.at(c)));
    EXPECT_EQ(read.drawn, shown) << "the glyphs the page draws, left to right";
    expectDrawnAsReadersDrawIt(pdf, "arabic-words-set-apart");
}

// A page of lines "bab kataba" in a face without its own character map,
// each word a string of its own in one text array, every line's left word
// drawn with another glyph the map gives the initial beh: the glyphs the
// page draws, left to right, and the face's program.
struct FormsOfEveryLine {
    std::string pdf;
    std::vector<uint16_t> shown;
    std::string program;
};

std::optional<FormsOfEveryLine> formsOfEveryLinePDF(const SystemFace& dejaVu) {
    const std::optional<std::string> program = withCmapLeftOut(dejaVu.program);
    if (!program) return std::nullopt;
    // The initial forms standing in for the initial beh, the plain one first.
    const std::u32string initials = U"\uFE91\uFEE3\uFE9F\uFEA3\uFEB3\uFEB7\uFEBB\uFEC3\uFECB\uFED3\uFED7";
    std::map<char32_t, char32_t> letterOf = {{U'\uFE90', U'\u0628'}, {U'\uFE98', U'\u062A'}, {U'\uFEDB', U'\u0643'}};
    for (const char32_t form : initials) letterOf.emplace(form, U'\u0628');
    const std::optional<LetterGlyphs> glyphs = letterGlyphs(dejaVu, *program, letterOf);
    if (!glyphs) return std::nullopt;
    const std::string &cmap = glyphs->cmap, &widths = glyphs->widths;
    // "bab kataba" on every line, each word's glyphs from its left end.
    const std::u32string right = U"\uFE90\uFE98\uFEDB";
    std::string contents;
    std::vector<uint16_t> shown;
    double baseline = 780;
    for (const char32_t initial : initials) {
        const std::u32string left = {U'\uFE90', initial};
        contents += "BT 200 " + std::to_string(baseline) + " Td /F1 24 Tf [" + dejaVu.shown(left) + " -300 " +
                    dejaVu.shown(right) + "] TJ ET\n";
        baseline -= 40;
        for (const char32_t c : left + right) shown.push_back(uint16_t(dejaVu.glyphs.at(c)));
    }
    return FormsOfEveryLine{dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox), shown, *program};
}

// A face that draws one form of a letter with several glyphs, each chosen
// by the letters around it (a naskh face's initial beh over a jeem, a meem,
// a seen...), and a writer that sets each word of a line as a string of
// its own in one text array: the line's object is drawn in a copy of the
// face that reaches the glyphs every string of the array drew, not only
// the last one's, and so is every line of a page that draws the form
// another way. Here the first line draws the initial beh with its plain
// glyph, and each line after it with another glyph the map gives beh to,
// in its left word. Before, the left words were drawn with the plain glyph
// (their forms were noted for no object), and past the eighth line every
// line was drawn in the face alone.
TEST(PDFRightToLeftPlaces, FormsEveryWordOfAnArrayDrewWithGlyphsOfTheirOwnAreDrawnSo) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<FormsOfEveryLine> made = formsOfEveryLinePDF(*dejaVu);
    ASSERT_TRUE(made);
    const std::optional<PageRunGlyphs> glyphsRead = runGlyphsOfPage(made->pdf, isSpace);
    ASSERT_TRUE(glyphsRead);
    const PageRunGlyphs& read = *glyphsRead;
    EXPECT_EQ(read.drawn, made->shown) << "the glyphs the page draws, left to right";
    expectDrawnAsReadersDrawIt(made->pdf, "arabic-forms-of-every-word");
}

// Such a face picks the glyph of one form by the letters around it within
// a line too, and the writer shows the whole line in one text array: here
// each line draws the initial beh with one glyph in one word and another
// in the next. A copy of the face reaches one glyph for the form, so the
// line's object drew it as the face does, and one of its words showed the
// other word's beh. Each word must be drawn with the glyphs the page drew
// it with, and the line read in its words' order. A damma inside a word is
// set back over its letter and the array moves on past it again, as such a
// writer places a mark: that move is no space between words.
TEST(PDFRightToLeftPlaces, FormsTheWordsOfOneLineDrawWithDifferentGlyphsAreDrawnSo) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    // The map gives beh to its own forms and to the glyphs standing in for
    // its initial one, teh to its medial form.
    const std::map<char32_t, char32_t> letterOf = {{U'\uFE90', U'\u0628'}, {U'\uFE91', U'\u0628'},
                                                   {U'\uFEE3', U'\u0628'}, {U'\uFEA3', U'\u0628'},
                                                   {U'\uFE98', U'\u062A'}, {U'\u064F', U'\u064F'}};
    const std::optional<LetterGlyphs> glyphs = letterGlyphs(*dejaVu, *program, letterOf);
    ASSERT_TRUE(glyphs);
    // Each line's words, each from its left end, the left word first: the
    // initial beh drawn with the glyph the line gives it in that word; a
    // damma is set back over the letter before it.
    const std::vector<std::vector<std::u32string>> lines = {
        {U"\uFE90\uFEE3", U"\uFE90\uFE91"},
        {U"\uFE90\uFE98\uFE91", U"\uFE90\uFEE3"},
        {U"\uFE90\uFEA3", U"\uFE90\uFE98\uFEE3", U"\uFE90\uFEA3"},
        {U"\uFE90\uFEE3", U"\uFE90\uFE98\u064F\uFE91", U"\uFE90\u064F\uFEA3"},
    };
    std::string contents;
    std::vector<uint16_t> shown;
    std::vector<std::string> reading;
    double baseline = 700;
    for (const auto& line : lines) {
        contents += "BT 200 " + std::to_string(baseline) + " Td /F1 24 Tf [";
        std::u32string read;
        for (size_t w = 0; w < line.size(); ++w) {
            contents += w > 0 ? " -300 " : "";
            const size_t mark = line[w].find(U'\u064F');
            if (mark == std::u32string::npos)
                contents += dejaVu->shown(line[w]);
            else
                contents += dejaVu->shown(line[w].substr(0, mark)) + " 220 " + dejaVu->shown(line[w].substr(mark, 1)) +
                            " -220 " + dejaVu->shown(line[w].substr(mark + 1));
            for (const char32_t c : line[w]) shown.push_back(uint16_t(dejaVu->glyphs.at(c)));
            std::u32string letters;
            for (auto c = line[w].rbegin(); c != line[w].rend(); ++c) letters += letterOf.at(*c);
            read = letters + (read.empty() ? U"" : U" ") + read;
        }
        contents += "] TJ ET\n";
        std::string utf8;
        for (const char32_t c : read) base::appendUtf8(utf8, c);
        reading.push_back(utf8);
        baseline -= 40;
    }
    const std::string pdf = dejaVuPagePDF(*program, glyphs->cmap, contents, glyphs->widths + " ]", kA4MediaBox);
    const std::optional<PageRunGlyphs> glyphsRead = runGlyphsOfPage(pdf, isSpace);
    ASSERT_TRUE(glyphsRead);
    const PageRunGlyphs& read = *glyphsRead;
    EXPECT_EQ(read.drawn, shown) << "the glyphs the page draws, left to right";
    for (const std::string& line : reading)
        EXPECT_NE(read.text.find(line), std::string::npos) << "the line read in its words' order: " << line
                                                           << " in " << read.text;
    expectDrawnAsReadersDrawIt(pdf, "arabic-forms-of-the-words-of-a-line");
}

// Each line of such a page is drawn in a copy of the face of its own, and
// the page is stored with its faces: a copy that held every outline of the
// face made the page a whole face per line (ten of DejaVu Sans here, seven
// megabytes; a page of a naskh book, forty). A copy holds the outlines of
// the glyphs its line draws, under their numbers in the face, and draws
// each character of the line with the glyph the page drew.
TEST(PDFRightToLeftPlaces, CopiesOfAFaceForItsLinesHoldTheOutlinesOfTheirLinesAlone) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<FormsOfEveryLine> made = formsOfEveryLinePDF(*dejaVu);
    ASSERT_TRUE(made);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(made->pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    const PageRunGlyphs read = pageRunGlyphs(*page, true, isSpace);
    EXPECT_EQ(read.missing, "") << "characters the page's face does not reach";
    EXPECT_EQ(read.drawn, made->shown) << "the glyphs the page draws, left to right";
    // The first line draws the plain glyph, in the face; the others each in
    // a copy.
    std::set<std::string> drawnIn;
    for (const Annotation& a : page->annots)
        if (a.type == "text" && a.embeddedFontId) drawnIn.insert(*a.embeddedFontId);
    ASSERT_GE(drawnIn.size(), 11u) << "the lines are drawn in copies of their own";
    std::string sizes;
    size_t small = 0;
    for (const std::string& id : drawnIn) {
        const auto face = page->embeddedFonts.find(id);
        ASSERT_NE(face, page->embeddedFonts.end()) << id;
        sizes += std::to_string(face->second.size()) + " ";
        small += face->second.size() < made->program.size() / 2;
    }
    EXPECT_GE(small, drawnIn.size() - 1) << "bytes of the faces the lines are drawn in: " << sizes << "of "
                                          << made->program.size();
}

// A writer that shapes Arabic itself may give text to a few of a word's
// glyphs only (its ToUnicode map leaves out the forms it made itself), and
// subset the face without its `cmap`: the other glyphs are read as stand-ins
// for glyphs without text. They stand among the word's letters and read in
// their direction. Taken as left-to-right characters, they outnumbered the
// letters, the line was read left to right in the order the page draws it,
// and the layout joined each letter to the one on its other side: the forms
// the page drew were asked for the other way round (an initial beh for a
// final one). Each letter must be asked for in the form the page draws,
// and the page drawn as poppler draws it.
TEST(PDFRightToLeftPlaces, GlyphsWithoutTextAmongTheLettersOfArabicWordsReadInTheirDirection) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    // Each word's glyphs from its left end: a final beh or noon, three
    // medial forms without text, an initial lam or kaf.
    const std::vector<std::u32string> words = {U"\uFE90\uFEE4\uFEEC\uFEB4\uFEDF", U"\uFEE6\uFEB4\uFEE4\uFEEC\uFEDB",
                                               U"\uFE90\uFEEC\uFEB4\uFEE4\uFEDB", U"\uFEE6\uFEE4\uFEB4\uFEEC\uFEDF"};
    const std::map<char32_t, char32_t> letterOf = {
        {U'\uFE90', U'\u0628'}, {U'\uFEE6', U'\u0646'}, {U'\uFEDF', U'\u0644'}, {U'\uFEDB', U'\u0643'}};
    const std::set<char32_t> withoutText = {U'\uFEE4', U'\uFEEC', U'\uFEB4'};
    std::string chars, widths = "/W [";
    const auto width = [&](char32_t form) {
        const std::optional<int> w = thousandthsOf(*program, dejaVu->glyphs.at(form));
        widths += " " + std::to_string(dejaVu->glyphs.at(form)) + " [" + std::to_string(w.value_or(0)) + "]";
        return w.has_value();
    };
    for (const auto& [form, letter] : letterOf) {
        ASSERT_TRUE(dejaVu->glyphs.count(form));
        ASSERT_TRUE(width(form));
        chars += "<" + dejaVu->code(form) + "> <" + hex4(unsigned(letter)) + ">\n";
    }
    for (const char32_t form : withoutText) {
        ASSERT_TRUE(dejaVu->glyphs.count(form));
        ASSERT_TRUE(width(form));
    }
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                             std::to_string(letterOf.size()) + " beginbfchar\n" + chars + "endbfchar\n";
    std::string contents;
    double baseline = 700;
    for (const std::u32string& word : words) {
        contents += "BT 300 " + std::to_string(baseline) + " Td /F1 36 Tf " + dejaVu->shown(word) + " Tj ET\n";
        baseline -= 60;
    }
    const std::string pdf = dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    // The layout asks for each letter in the form the page draws it in.
    std::multiset<char32_t> asked, pageDrew;
    for (const Annotation& a : page->annots) {
        if (a.type != "text" || !a.text) continue;
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal)
            for (size_t i = 0; i < run.text.size();) {
                const char32_t c = base::decodeUtf8(run.text, i);
                if (!EmbeddedFontImport::isGlyphWithoutText(c) && c != U' ') asked.insert(c);
            }
    }
    for (const std::u32string& word : words) pageDrew.insert({word.front(), word.back()});
    EXPECT_EQ(asked, pageDrew);
    expectDrawnAsReadersDrawIt(pdf, "glyphs-without-text-among-arabic-letters");
}

// A word processor printing through a distiller sets some Arabic words
// with a tatweel drawn before their last letter, under a character spacing
// that takes nearly all of the tatweel's width, and takes the spacing back
// after each of the word's other glyphs by a move of the text array; the
// face is subset without its `cmap`. The tatweel was drawn at its width in
// the face, a stroke out of the word's end that the page hides under its
// last letter, and the word narrowed to fit. It must be drawn at the
// advance the page sets it at, its width and the spacing, and the page
// drawn as poppler draws it.
TEST(PDFRightToLeftPlaces, ATatweelAPageSetsNarrowByACharacterSpacingItTakesBackAfterTheOtherGlyphsIsDrawnSo) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    // Each word's glyphs from its left end, the tatweel first: kataba,
    // bayt, nabat, each with a tatweel after its last letter.
    const char32_t tatweel = U'\u0640';
    const std::vector<std::u32string> words = {U"\u0640\uFE92\uFE98\uFEDB", U"\u0640\uFE98\uFEF4\uFE91",
                                               U"\u0640\uFE92\uFE8C\uFEE7"};
    const std::map<char32_t, char32_t> letterOf = {{tatweel, tatweel},        {U'\uFE92', U'\u0628'},
                                                   {U'\uFE98', U'\u062A'}, {U'\uFEDB', U'\u0643'},
                                                   {U'\uFEF4', U'\u064A'}, {U'\uFE91', U'\u0628'},
                                                   {U'\uFE8C', U'\u0626'}, {U'\uFEE7', U'\u0646'}};
    const std::optional<LetterGlyphs> glyphs = letterGlyphs(*dejaVu, *program, letterOf);
    ASSERT_TRUE(glyphs);
    const std::string &cmap = glyphs->cmap, &widths = glyphs->widths;
    const std::optional<int> tatweelWidth = thousandthsOf(*program, dejaVu->glyphs.at(tatweel));
    ASSERT_TRUE(tatweelWidth);
    ASSERT_GT(*tatweelWidth, 100);
    // The spacing leaves the tatweel 8 thousandths of the size.
    const int spacing = 8 - *tatweelWidth;
    std::string contents;
    double baseline = 700;
    for (const std::u32string& word : words) {
        contents += "BT /F1 1 Tf 30 0 0 30 300 " + std::to_string(baseline) + " Tm " + std::to_string(spacing / 1000.0) +
                    " Tc [" + dejaVu->shown(word.substr(0, 2));
        for (size_t k = 2; k < word.size(); ++k) contents += std::to_string(spacing) + dejaVu->shown(word.substr(k, 1));
        contents += "] TJ ET\n";
        baseline -= 50;
    }
    const std::string pdf = dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    // Every face a run of the words is drawn in sets the tatweel at the page's advance.
    size_t runs = 0;
    for (const Annotation& a : page->annots) {
        if (a.type != "text" || !a.text || a.text->find("\u0640") == std::string::npos) continue;
        for (const TextLayout::Run& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a)).runsLocal) {
            if (TextLayout::storedText(run).find("\u0640") == std::string::npos) continue;
            ASSERT_TRUE(run.embeddedFontId) << "a tatweel drawn in no face of the page's";
            const auto face = page->embeddedFonts.find(*run.embeddedFontId);
            ASSERT_NE(face, page->embeddedFonts.end());
            const std::span<const uint8_t> bytes = face->second;
            const auto glyphs = EmbeddedFontImport::unicodeGlyphs(bytes);
            ASSERT_TRUE(glyphs && glyphs->count(tatweel));
            const std::optional<int> advance =
                thousandthsOf(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), glyphs->at(tatweel));
            ASSERT_TRUE(advance);
            EXPECT_NEAR(*advance, 8, 1) << "the face's own " << *tatweelWidth;
            ++runs;
        }
    }
    EXPECT_EQ(runs, words.size());
    expectDrawnAsReadersDrawIt(pdf, "narrowed-tatweel");
}

// A writer that places every glyph by itself (a print-to-PDF driver) sets
// an Arabic end of ayah, with its number inside, an eighth of the size
// below the baseline of the words either side of it, on lines whose glyphs
// it shows from the left: one sign between two words, one at the line's
// right end, one at its left end (where its reading ends), shown first.
// Joined to its line, the sign was drawn on the line's baseline, above
// where the page sets it. It must stand where the page
// sets it, the words on their baseline, and the page drawn as poppler
// draws it.
TEST(PDFRightToLeftPlaces, AnEndOfAyahSetBelowTheBaselineOfItsLineStandsWhereThePageSetsIt) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    // The sign is drawn with a large circle, its number inside it on the right.
    const char32_t sign = U'\u25CB', one = U'\u0661';
    const std::map<char32_t, char32_t> letterOf = {{U'\uFEA9', U'\u062F'}, {U'\uFEAD', U'\u0631'},
                                                   {U'\uFEED', U'\u0648'}, {U'\uFE8D', U'\u0627'},
                                                   {U' ', U' '},             {sign, U'\u06DD'},
                                                   {one, one}};
    std::optional<LetterGlyphs> glyphs = letterGlyphs(*dejaVu, *program, letterOf);
    ASSERT_TRUE(glyphs);
    const std::string& cmap = glyphs->cmap;
    const std::string& widths = glyphs->widths;
    std::map<char32_t, double>& advance = glyphs->advance;
    constexpr double kSize = 24, kSignDrop = 0.13 * kSize, kNumberDrop = 0.16 * kSize;
    // Each line from its left end: "ورد ۝١ دار", "ورد دار ۝١", then
    // "۝ ورد دار", a sign with no number in it, shown before the words.
    const std::vector<std::pair<std::u32string, bool>> lines = {
        {U"\uFEA9\uFEAD\uFEED \u25CB \uFEAD\uFE8D\uFEA9", true},
        {U"\uFEA9\uFEAD\uFEED \uFEAD\uFE8D\uFEA9 \u25CB", true},
        {U"\u25CB \uFEA9\uFEAD\uFEED \uFEAD\uFE8D\uFEA9", false}};
    std::string contents;
    std::vector<double> signBaselines;  // from the page's top
    double baseline = 700;
    for (const auto& [line, numbered] : lines) {
        double x = 100;
        const auto show = [&](char32_t glyph, double gx, double gy) {
            contents += "BT /F1 " + std::to_string(kSize) + " Tf 1 0 0 1 " + std::to_string(gx) + " " +
                        std::to_string(gy) + " Tm [" + dejaVu->shown(std::u32string(1, glyph)) + "] TJ ET\n";
        };
        for (const char32_t glyph : line) {
            if (glyph == sign) {
                show(sign, x, baseline - kSignDrop);
                if (numbered)
                    show(one, x + (advance[sign] - advance[one] - 100) / 1000 * kSize, baseline - kNumberDrop);
                signBaselines.push_back(841.89 - (baseline - kSignDrop));
            } else {
                show(glyph, x, baseline);
            }
            x += advance[glyph] / 1000 * kSize;
        }
        baseline -= 60;
    }
    const std::string pdf = dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    std::vector<double> seen;
    size_t words = 0;
    for (const Annotation& a : page->annots) {
        if (a.type != "text" || !a.text || !a.baselineY) continue;
        // From the page's top.
        const double y = *a.baselineY;
        if (a.text->find("\u06DD") != std::string::npos) {
            seen.push_back(y);
            EXPECT_EQ(a.text->find("\u062F"), std::string::npos) << "a sign joined to the words beside it";
        } else if (a.text->find("\u062F") != std::string::npos) {
            ++words;
            const double fromLine = std::fmod(y - (841.89 - 700), 60);
            EXPECT_LT(std::min(fromLine, 60 - fromLine), 0.5) << *a.text << " off its line's baseline";
        }
    }
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), signBaselines.size());
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_NEAR(seen[k], signBaselines[k], 0.5);
    EXPECT_GE(words, 3u);
    expectDrawnAsReadersDrawIt(pdf, "ayah-sign-set-below");
}

// A writer that places every glyph by itself shows an end of ayah and then
// its number in one array, the number moved back into the sign by most of
// the sign's advance. Taken as kerning of one word, the number was drawn
// after the sign, beside it. It must stand inside the sign where the page
// sets it, a run of its own, the page drawn as poppler draws it: for one
// digit or two, and for a sign and digits the map leaves unread.
TEST(PDFRightToLeftPlaces, TheNumberAnArraySetsBackIntoItsEndOfAyahStandsInsideIt) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    // The sign is drawn with a large circle.
    const char32_t sign = U'\u25EF';
    struct Case {
        const char* name;
        std::u32string number;
        double back;  // how far the number is moved back, in thousandths of the size
        bool read;    // whether the map reads the sign and the digits
    };
    const Case cases[] = {
        {"one digit", U"\u0661", 800, true},
        {"two digits", U"\u0661\u0662", 950, true},
        {"two digits left unread", U"\u0661\u0662", 950, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<char32_t, char32_t> letterOf = {
            {U'\uFEA9', U'\u062F'}, {U'\uFEAD', U'\u0631'}, {U'\uFEED', U'\u0648'}};
        if (c.read) {
            letterOf[sign] = U'\u06DD';
            for (const char32_t d : c.number) letterOf[d] = d;
        }
        std::string chars, widths = "/W [";
        std::map<char32_t, double> advance;
        std::u32string glyphs = c.number + sign;
        for (const auto& [glyph, letter] : letterOf)
            chars += "<" + dejaVu->code(glyph) + "> <" + hex4(unsigned(letter)) + ">\n";
        for (const char32_t glyph : U"\uFEA9\uFEAD\uFEED" + glyphs) {
            ASSERT_TRUE(dejaVu->glyphs.count(glyph));
            const std::optional<int> w = thousandthsOf(*program, dejaVu->glyphs.at(glyph));
            ASSERT_TRUE(w);
            if (advance.emplace(glyph, *w).second)
                widths += " " + std::to_string(dejaVu->glyphs.at(glyph)) + " [" + std::to_string(*w) + "]";
        }
        const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                                 std::to_string(letterOf.size()) + " beginbfchar\n" + chars + "endbfchar\n";
        constexpr double kSize = 36, kBaseline = 700;
        // "ورد" from its left end, glyph by glyph, then the sign and its number.
        std::string contents;
        double x = 100;
        for (const char32_t glyph : std::u32string(U"\uFEA9\uFEAD\uFEED")) {
            contents += "BT /F1 " + std::to_string(kSize) + " Tf 1 0 0 1 " + std::to_string(x) + " " +
                        std::to_string(kBaseline) + " Tm [" + dejaVu->shown(std::u32string(1, glyph)) + "] TJ ET\n";
            x += advance[glyph] / 1000 * kSize;
        }
        x += 0.3 * kSize;
        contents += "BT /F1 " + std::to_string(kSize) + " Tf 1 0 0 1 " + std::to_string(x) + " " +
                    std::to_string(kBaseline) + " Tm [" + dejaVu->shown(std::u32string(1, sign)) + " " +
                    std::to_string(c.back) + " " + dejaVu->shown(c.number) + "] TJ ET\n";
        const double numberAt = x + (advance[sign] - c.back) / 1000 * kSize;
        const std::string pdf = dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox);
        const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        // The number reads as its digits, or as the glyphs' stand-ins.
        std::string number, signText;
        for (const char32_t d : c.number) base::appendUtf8(number, c.read ? d : 0x100000 + dejaVu->glyphs.at(d));
        base::appendUtf8(signText, c.read ? U'\u06DD' : 0x100000 + dejaVu->glyphs.at(sign));
        const auto found = textsHolding(page->annots, number);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->text->find(signText), std::string::npos) << "the number joined to its sign";
        EXPECT_NEAR(*found[0]->baselineX, numberAt, 0.5);
        expectDrawnAsReadersDrawIt(pdf, "ayah-number-set-back");
    }
}

// A writer that shapes Arabic itself and gives no text to the forms it made
// places each word by itself and shows no space between them: a face's
// narrow word space, a fifth of an em, less the glyphs' overhang. Between
// two glyphs without text that gap read as no space, as it does between
// signs, and the words ran on into one, drawn narrower than the page sets
// them and spread over the line. Each gap must read as a space, and the
// page be drawn as poppler draws it.
TEST(PDFRightToLeftPlaces, ANarrowWordSpaceBetweenGlyphsWithoutTextIsASpace) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    // Each word's glyphs from its left end, none of them given text; a word
    // the map reads ("ورد") on a line below them.
    const std::vector<std::u32string> words = {U"\uFE90\uFEE4\uFEDF", U"\uFEE6\uFEB4\uFEDB", U"\uFEAA\uFEEC\uFE97",
                                               U"\uFEE6\uFEE4\uFEDF", U"\uFE90\uFEB4\uFEDB"};
    const std::u32string read = U"\uFEA9\uFEAD\uFEED";
    const std::map<char32_t, char32_t> letterOf = {
        {U'\uFEA9', U'\u062F'}, {U'\uFEAD', U'\u0631'}, {U'\uFEED', U'\u0648'}};
    std::string widths = "/W [", chars;
    for (const auto& [form, letter] : letterOf)
        chars += "<" + dejaVu->code(form) + "> <" + hex4(unsigned(letter)) + ">\n";
    std::map<char32_t, double> advance;
    for (const std::u32string& word : {words[0], words[1], words[2], words[3], words[4], read})
        for (const char32_t form : word) {
            ASSERT_TRUE(dejaVu->glyphs.count(form));
            const std::optional<int> w = thousandthsOf(*program, dejaVu->glyphs.at(form));
            ASSERT_TRUE(w);
            if (advance.emplace(form, *w).second)
                widths += " " + std::to_string(dejaVu->glyphs.at(form)) + " [" + std::to_string(*w) + "]";
        }
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                             std::to_string(letterOf.size()) + " beginbfchar\n" + chars + "endbfchar\n";
    constexpr double kSize = 36, kSpace = 0.19 * kSize;
    std::string contents = "BT /F1 36 Tf 1 0 0 1 100 640 Tm " + dejaVu->shown(read) + " Tj ET\n";
    double x = 100;
    for (const std::u32string& word : words) {
        contents += "BT /F1 " + std::to_string(kSize) + " Tf 1 0 0 1 " + std::to_string(x) + " 700 Tm " +
                    dejaVu->shown(word) + " Tj ET\n";
        for (const char32_t form : word) x += advance[form] / 1000 * kSize;
        x += kSpace;
    }
    const std::string pdf = dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    std::string text;
    for (const Annotation& a : page->annots)
        if (a.type == "text" && a.text && a.text->find("\u0631") == std::string::npos)
            text += (text.empty() ? "" : " ") + *a.text;
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), std::ptrdiff_t(words.size() - 1)) << text;
    expectDrawnAsReadersDrawIt(pdf, "narrow-space-between-glyphs-without-text");
}

// A writer that shapes Arabic itself may draw a letter with a hamza as the
// bare letter and the hamza set over it, neither given text, and show each
// of them with a blank: the letter's after it, the hamza's before it. The
// hamza, seen after the blank of its letter's run, was read as the mark of
// the letter beyond that blank and drawn over it. It must be drawn where
// the page sets it, an object of its own, and the page as poppler draws it.
TEST(PDFRightToLeftPlaces, AHamzaWithoutTextShownAfterABlankIsDrawnOverItsLetter) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    const char32_t alef = U'\uFE8D', hamza = U'\u0654', blank = U'\u200A';
    const std::map<char32_t, char32_t> letterOf = {
        {U'\uFEA9', U'\u062F'}, {U'\uFEAD', U'\u0631'}, {U'\uFEED', U'\u0648'}};
    std::string chars, widths = "/W [";
    std::map<char32_t, double> advance;
    for (const char32_t glyph : {U'\uFEA9', U'\uFEAD', U'\uFEED', blank, alef, hamza}) {
        ASSERT_TRUE(dejaVu->glyphs.count(glyph));
        const std::optional<int> w = thousandthsOf(*program, dejaVu->glyphs.at(glyph));
        ASSERT_TRUE(w);
        advance[glyph] = *w;
        widths += " " + std::to_string(dejaVu->glyphs.at(glyph)) + " [" + std::to_string(*w) + "]";
        if (letterOf.count(glyph))
            chars += "<" + dejaVu->code(glyph) + "> <" + hex4(unsigned(letterOf.at(glyph))) + ">\n";
    }
    ASSERT_EQ(advance[hamza], 0);
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                             std::to_string(letterOf.size()) + " beginbfchar\n" + chars + "endbfchar\n";
    constexpr double kSize = 36;
    const auto at = [&](double x, const std::string& shown) {
        return "BT /F1 " + std::to_string(kSize) + " Tf 1 0 0 1 " + std::to_string(x) + " 700 Tm [" + shown +
               "] TJ ET\n";
    };
    // From the left: "ورد", the alef with its blank, the hamza with its
    // blank set back over the alef (shown first), "ورد" again. The blanks
    // are narrow (a tenth of an em), and the map reads neither: each reads
    // as a space for its glyph of no ink.
    std::string contents;
    double x = 100;
    for (const char32_t glyph : std::u32string(U"\uFEA9\uFEAD\uFEED")) {
        contents += at(x, dejaVu->shown(std::u32string(1, glyph)));
        x += advance[glyph] / 1000 * kSize;
    }
    x += 0.3 * kSize;
    const double alefAt = x, hamzaAt = alefAt + 0.5 * advance[alef] / 1000 * kSize;
    const std::string narrow = dejaVu->shown(std::u32string(1, blank));
    contents +=
        at(hamzaAt - (advance[blank] + 90) / 1000 * kSize, narrow + " -90 " + dejaVu->shown(std::u32string(1, hamza)));
    contents += at(alefAt, dejaVu->shown(std::u32string(1, alef)) + " -125 " + narrow);
    x = alefAt + (advance[alef] + 125 + advance[blank]) / 1000 * kSize;
    for (const char32_t glyph : std::u32string(U"\uFEA9\uFEAD\uFEED")) {
        contents += at(x, dejaVu->shown(std::u32string(1, glyph)));
        x += advance[glyph] / 1000 * kSize;
    }
    const std::string pdf = dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    std::string standIn;
    base::appendUtf8(standIn, 0x100000 + dejaVu->glyphs.at(hamza));
    const auto found = textsHolding(page->annots, standIn);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(*found[0]->text, standIn) << "the hamza joined to the letters beside it";
    EXPECT_NEAR(*found[0]->baselineX, hamzaAt, 0.5);
    expectDrawnAsReadersDrawIt(pdf, "hamza-without-text-after-a-blank");
}

// A writer that sets its own words (LuaTeX) moves over each space and draws
// none, and its subset empties the space glyph, which the page's widths
// then leave out: the face's space stands at the default width, an em. The
// words of its Arabic lines are drawn where the page sets them, at gaps
// narrower than a quarter of that em.
TEST(PDFRightToLeftPlaces, WordsOfArabicLinesWhoseSubsetEmptiesTheSpaceStandWhereThePageSetsThem) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::vector<std::u16string> lines = {
        u"يمكن استعادة معلومات التصديق من ملف الحساب", u"قفل الرمز يعمل بعد إعادة بدء الجهاز",
        u"صلاحيات المستخدم محفوظة في ملف النظام", u"بيانات الوحدات محفوظة في ملف واحد"};
    const uint16_t space = dejaVu->glyphs.at(U' ');
    const std::optional<std::string> program = withGlyphsEmptied(dejaVu->program, {space});
    ASSERT_TRUE(program);
    // How far the page moves on at each space: a fifth of the size, as
    // LuaTeX's word spaces in a Naskh face.
    constexpr int kGap = 200;
    std::map<uint16_t, std::u16string> lettersOf;
    std::vector<std::vector<uint16_t>> drawn;  // each line's glyphs from its left end, 0 for a space
    for (const std::u16string& line : lines) {
        const std::u16string forms = base::bidi::shapeArabic(line);
        std::vector<uint16_t> glyphs;  // in reading order
        for (const char16_t form : forms) {
            if (form == base::bidi::kLigatureFiller) continue;
            if (form == u' ') {
                glyphs.push_back(0);
                continue;
            }
            ASSERT_TRUE(dejaVu->glyphs.count(form)) << int(form);
            glyphs.push_back(dejaVu->glyphs.at(form));
            lettersOf[glyphs.back()] = base::bidi::presentationFormLetters(form);
        }
        drawn.emplace_back(glyphs.rbegin(), glyphs.rend());
    }
    std::string chars, widths = "/W [";
    for (const auto& [glyph, letters] : lettersOf) {
        const std::optional<int> w = thousandthsOf(*program, glyph);
        ASSERT_TRUE(w);
        chars += "<" + hex4(glyph) + "> <";
        for (const char16_t letter : letters) chars += hex4(letter);
        chars += ">\n";
        widths += " " + std::to_string(glyph) + " [" + std::to_string(*w) + "]";
    }
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                             std::to_string(lettersOf.size()) + " beginbfchar\n" + chars + "endbfchar\n";
    std::string contents;
    double baseline = 700;
    for (const auto& glyphs : drawn) {
        std::string array = "[<";
        for (const uint16_t glyph : glyphs) array += glyph == 0 ? "> -" + std::to_string(kGap) + " <" : hex4(glyph);
        array += ">]";
        contents += "BT 40 " + std::to_string(baseline) + " Td /F1 14 Tf " + array + " TJ ET\n";
        baseline -= 30;
    }
    expectDrawnAsReadersDrawIt(dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox),
                               "arabic-space-emptied");
}

// A writer that places every glyph by itself (a print-to-PDF driver) sets a
// row of Arabic letters a word space apart, each letter in a text object of
// its own, every space a tenth of a point wider or narrower than the face's
// (within what the face's own space is left for). The layout draws the row
// from its right end, space after space; each space a little off, the row
// drifted from its place letter by letter, its left end three points off.
// Every letter must stand where the page sets it, and the page be drawn as
// poppler draws it.
TEST(PDFRightToLeftPlaces, LettersSetASpaceApartOneByOneStandWhereThePageSetsThemAlongTheRow) {
    ORV_REQUIRE_PROGRAM("pdftoppm");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const std::optional<std::string> program = withCmapLeftOut(dejaVu->program);
    ASSERT_TRUE(program);
    const std::map<char32_t, char32_t> letterOf = {
        {U'\uFEA9', U'\u062F'}, {U'\uFEAD', U'\u0631'}, {U'\uFEED', U'\u0648'}, {U'\uFE8D', U'\u0627'}, {U' ', U' '}};
    std::optional<LetterGlyphs> glyphs = letterGlyphs(*dejaVu, *program, letterOf);
    ASSERT_TRUE(glyphs);
    const std::string& cmap = glyphs->cmap;
    const std::string& widths = glyphs->widths;
    std::map<char32_t, double>& advance = glyphs->advance;
    constexpr double kSize = 12, kLeftEnd = 60;
    constexpr size_t kLetters = 32;
    const std::u32string cycle = U"\uFEA9\uFEAD\uFEED\uFE8D";
    struct Row {
        const char* name;
        double baseline;  // on the page, from its bottom
        double spaceOff;  // how much wider than the face's space the page sets each space, points
    };
    const Row rows[] = {{"spaces a little wider", 700, 0.1}, {"spaces a little narrower", 650, -0.1}};
    std::string contents;
    std::vector<std::vector<double>> setAt;  // each row's letters from its left end, x on the page
    for (const Row& row : rows) {
        double x = kLeftEnd;
        setAt.emplace_back();
        for (size_t k = 0; k < kLetters; ++k) {
            const char32_t glyph = cycle[k % cycle.size()];
            contents += "BT /F1 " + std::to_string(kSize) + " Tf 1 0 0 1 " + std::to_string(x) + " " +
                        std::to_string(row.baseline) + " Tm [" + dejaVu->shown(std::u32string(1, glyph)) + "] TJ ET\n";
            setAt.back().push_back(x);
            x += (advance[glyph] + advance[U' ']) / 1000 * kSize + row.spaceOff;
        }
    }
    const std::string pdf = dejaVuPagePDF(*program, cmap, contents, widths + " ]", kA4MediaBox);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    registerPageFaces(*page);
    for (size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].name);
        const Annotation* row = nullptr;
        for (const Annotation& a : page->annots)
            if (a.type == "text" && a.text && a.x && a.baselineY &&
                std::abs(*a.baselineY - (841.89 - rows[r].baseline)) < 1)
                row = &a;
        ASSERT_NE(row, nullptr);
        // The row in reading order: a letter (two bytes), a space, and so on.
        const std::string& text = *row->text;
        ASSERT_EQ(text.size(), 3 * kLetters - 1) << text;
        TextLayout::Model model = TextLayout::makeTextLayoutModel(*row);
        model.w *= TextLayout::pxPerPt;
        const TextLayout::Result laid = TextLayout::layoutCore(model);
        double worst = 0;
        for (size_t j = 0; j < kLetters; ++j) {
            const auto extents = TextLayout::logicalRangeExtents(laid, 0, int64_t(3 * j), int64_t(3 * j + 2));
            ASSERT_FALSE(extents.empty());
            const double drawn = *row->x + extents.front().first * TextLayout::ptPerPx;
            const double set = setAt[r][kLetters - 1 - j];
            worst = std::max(worst, std::abs(drawn - set));
        }
        EXPECT_LT(worst, 0.2) << "a letter drawn that far from where the page sets it";
    }
    expectDrawnAsReadersDrawIt(pdf, "letters-a-space-apart");
}
