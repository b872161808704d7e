// ctest-labels: pdfimport rtl
// Lines of Hebrew as an office writer sets them, drawn where the page sets
// their letters: the letters in one string from their left end, a full stop
// after them (before them in reading) in a string of its own set a little
// back, the widths rounded to whole thousandths.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/Utf.h"
#include "testsupport/StrictTests.h"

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

// The page: each line's letters as the writer draws them, left to right, in
// one string (spaces moved on by `spaceMove`), then the stop in a string of
// its own. `set`: where each line's letters and stop are set, x from the
// page's left.
std::optional<std::string> hebrewLinesPDF(const SystemFace& face, std::vector<Places>& set) {
    std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::string chars, widths = "/W [";
    std::map<char32_t, int> advance;
    for (const HebrewLine& line : kLines)
        for (const char32_t c : line.reading + U".")
            if (!advance.count(c)) {
                const std::optional<int> w = thousandthsOf(face.program, face.glyphs.at(c));
                if (!w) return std::nullopt;
                advance[c] = *w;
                chars += "<" + face.code(c) + "> <" + hex4(unsigned(c)) + ">\n";
                widths += " " + std::to_string(face.glyphs.at(c)) + " [" + std::to_string(*w) + "]";
            }
    cmap += std::to_string(advance.size()) + " beginbfchar\n" + chars + "endbfchar\n";
    widths += " ]";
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
    const auto resolver = AnnotFontResolver::shared();
    for (const auto& [id, bytes] : page.embeddedFonts)
        resolver->registerEmbeddedFont(id, std::span<const uint8_t>(bytes));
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
// middle; a justified line, which the layout draws narrower, keeps its
// right end.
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
            EXPECT_NEAR(drawn->lettersTo, set[k].lettersTo, 0.03);
            EXPECT_GT(drawn->lettersFrom, set[k].lettersFrom + 3);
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
    // shown as one string: in the Hebrew font ('h') or the other ('l'),
    // from its right end ('<') or from its left; '+': in one array with the
    // piece after it.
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
};

// The fonts of a mixed line's page, both DejaVu Sans by glyph codes over the
// whole program: /F1 for its Hebrew letters, /F2 for the rest.
std::string mixedLinesPDF(const std::string& program, const std::string& cmap, const std::string& widths,
                          const std::string& contents) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next();
    const int64_t file = b.next(), toUnicode = b.next(), hebrew = b.next(), latin = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    b.object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    b.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                       ref(hebrew) + " /F2 " + ref(latin) + " >> >> /Contents " + ref(stream) + " >>");
    b.stream(stream, "", contents);
    b.stream(file, " /Length1 " + std::to_string(program.size()), program);
    b.stream(toUnicode, "", cmap);
    b.object(hebrew, dejaVuIdentityFont(ref(toUnicode), ref(file), widths));
    b.object(latin, dejaVuIdentityFont(ref(toUnicode), ref(file), widths));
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

// The page of kMixedLines, and for each line where it sets each word.
std::optional<std::string> mixedLinesPage(const SystemFace& face, std::vector<std::vector<WordPlace>>& set) {
    std::map<char32_t, int> advance;
    std::string chars, widths = "/W [";
    for (const MixedLine& line : kMixedLines)
        for (const char32_t c : line.reading)
            if (!advance.count(c)) {
                const std::optional<int> w = thousandthsOf(face.program, face.glyphs.at(c));
                if (!w) return std::nullopt;
                advance[c] = *w;
                chars += "<" + face.code(c) + "> <" + hex4(unsigned(c)) + ">\n";
                widths += " " + std::to_string(face.glyphs.at(c)) + " [" + std::to_string(*w) + "]";
            }
    widths += " ]";
    const std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                             std::to_string(advance.size()) + " beginbfchar\n" + chars + "endbfchar\n";
    const auto points = [](double thousandths) { return thousandths * kSize / 1000; };
    std::string contents;
    set.clear();
    for (const MixedLine& line : kMixedLines) {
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
            const std::string font = how[0] == 'h' ? "/F1" : "/F2";
            for (size_t k = 0; k < piece.size(); ++k) order.push_back(first + (backwards ? piece.size() - 1 - k : k));
            first += piece.size();
            if (how.find('+') != std::string::npos) continue;
            std::string array = "[";
            for (size_t k = 0; k < order.size(); ++k) {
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

// Before, a line whose space came in one string with a bracket, a comma or
// a quote beside it was drawn from its box's right end at the face's spaces,
// which the page sets further apart: each word stood further right than the
// one on its right, the leftmost ones more than 10 pt. An array that showed
// the space and the bracket from the right and went on with a Latin word
// kept them in the order it showed them, the space before the bracket and
// both before the word. Each word must stand within half a point of
// where the page sets it, and the line read in reading order; a word
// kerned inside, which the layout draws wider, had the whole difference at
// its left end and must have its middle where the page sets it.
TEST(PDFRightToLeftPlaces, WordsOfAShapedLineThatMixesInLatinStandWhereThePageSetsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    std::vector<std::vector<WordPlace>> set;
    const std::optional<std::string> pdf = mixedLinesPage(*dejaVu, set);
    ASSERT_TRUE(pdf);
    const auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*pdf));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    const auto resolver = AnnotFontResolver::shared();
    for (const auto& [id, bytes] : page->embeddedFonts)
        resolver->registerEmbeddedFont(id, std::span<const uint8_t>(bytes));
    for (size_t k = 0; k < std::size(kMixedLines); ++k) {
        const MixedLine& line = kMixedLines[k];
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

}  // namespace
