// ctest-labels: pdfimport text
// Word spaces a TJ array sets as moves next to punctuation: a line of a
// small page per case, each read as pdftotext reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFTextAssembly.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// The page's text objects, one string each, top to bottom as imported.
std::vector<std::string> importedTexts(const std::string& bytes) {
    std::vector<std::string> out;
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(bytes));
    if (!doc) return out;
    const std::optional<OrvPDFPageDictionary> page = doc->convertPage(0, 0, 0, {});
    const JSONValue* annots = page ? page->entries.find("annots") : nullptr;
    if (!annots || !annots->ifArray()) return out;
    for (const JSONValue& a : *annots->ifArray()) {
        const JSONObject* o = a.ifObject();
        const JSONValue* type = o ? o->find("type") : nullptr;
        const JSONValue* text = o ? o->find("text") : nullptr;
        if (type && type->ifString() && *type->ifString() == "text" && text && text->ifString())
            out.push_back(*text->ifString());
    }
    return out;
}

// The lines pdftotext reads on a page, blank ones left out; nothing when
// the page could not be written or read.
std::optional<std::vector<std::string>> popplerLines(const std::string& bytes, const char* scratch) {
    testsupport::ScratchDir dir(scratch);
    if (!dir.ok()) return std::nullopt;
    const fs::path source = dir.path() / "source.pdf";
    if (!base::writeFileAtomically(source, bytes)) return std::nullopt;
    const auto read = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", source.string(), "-"});
    if (read.exitCode != 0) return std::nullopt;
    std::vector<std::string> out;
    std::istringstream lines(read.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "\f") out.push_back(line);
    return out;
}

// A page of lines of text operators at 10 pt, 30 pt apart from the top, in
// DejaVu Sans embedded as a simple TrueType font of the given encoding.
std::string dejaVuLinesPage(const SystemFace& dejaVu, const std::vector<std::string>& lines,
                            const std::string& encoding = "/WinAnsiEncoding") {
    std::string widths;
    for (char32_t c = 32; c <= 126; ++c)
        widths += " " + std::to_string(thousandthsOf(dejaVu.program, dejaVu.glyphs.at(c)).value_or(0));
    std::string content;
    double y = 760;
    for (const std::string& line : lines) {
        content += "BT /F1 10 Tf 56 " + std::to_string(y) + " Td " + line + " ET\n";
        y -= 30;
    }
    testsupport::PDFFixtureBuilder b;
    writeOneFontPage(b, 1, 2, 3, 4, 5);
    b.object(4, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /Encoding " + encoding +
                    " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R >>");
    b.stream(5, "", content);
    b.object(6,
             "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
             "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
    b.stream(7, " /Length1 " + std::to_string(dejaVu.program.size()), dejaVu.program);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// The words pdftotext reads on a page, and those of the page's imported
// text objects, each sorted; false when pdftotext could not read it.
bool readWords(const testsupport::ScratchDir& dir, const std::string& bytes, std::vector<std::string>& byPoppler,
               std::vector<std::string>& ours);

// The words of a text, split at white space, sorted.
std::vector<std::string> sortedWords(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    std::sort(out.begin(), out.end());
    return out;
}

// Each case is one line of a TJ array at 10 pt in DejaVu Sans, embedded as
// a simple TrueType font, and the text it reads as. A move of a third of an
// em before a colon that follows another colon (a command typed after
// "type:") is a word space: before, a closing mark after any character
// leaned on it across any gap, and the line read "Type::q!". A closing mark
// after a letter still leans on it, and a kern of a few hundredths of an em
// is no space after a sign.
TEST(PDFWordSpaces, AMoveAsWideAsASpaceBetweenTwoSignsIsOne) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const struct {
        const char* array;
        const char* text;
    } cases[] = {
        {"[(Type:) -341 (:) 2 (q!) -340 (<ENTER>)]", "Type: :q! <ENTER>"},
        {"[(NOTE:) -341 (:) 2 (q!)]", "NOTE: :q!"},
        {"[(ok!) -333 (?) -333 (yes)]", "ok! ? yes"},
        {"[(Type:) -40 (:) (q!)]", "Type::q!"},
        {"[(see) -40 (:) -333 (help)]", "see: help"},
    };
    std::vector<std::string> shown;
    for (const auto& c : cases) shown.push_back(std::string(c.array) + " TJ");
    const std::string bytes = dejaVuLinesPage(*dejaVu, shown);

    const std::optional<std::vector<std::string>> read = popplerLines(bytes, "word-spaces");
    ASSERT_TRUE(read) << "pdftotext could not read the page";
    const std::vector<std::string>& byPoppler = *read;

    const std::vector<std::string> ours = importedTexts(bytes);
    ASSERT_EQ(byPoppler.size(), std::size(cases));
    ASSERT_EQ(ours.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].array);
        EXPECT_EQ(byPoppler[k], cases[k].text) << "pdftotext reads the case otherwise";
        EXPECT_EQ(ours[k], cases[k].text);
    }
}

// LuaTeX sets Arabic lines in a Naskh face whose word space is a sixth of
// an em (1.87 pt at 10.9 pt), and a Latin word quoted with straight marks in
// such a line ('requires') stands that far from the Arabic words either
// side; pdftotext reads a space there. The gap was taken for a space only
// from a fifth of an em on beside the quotation mark, and the line read as
// one word from the first Arabic word to the last. Beside a Latin letter,
// and where the gap is a kern, nothing changes.
TEST(PDFWordSpaces, AStraightQuoteANarrowSpaceFromARightToLeftWordIsSetApart) {
    const double size = 10.909;
    const struct {
        const char *left, *right;
        double gap;  // points
        bool space;
    } cases[] = {
        {"'", "عنصر", 1.87, true}, {"أو", "'", 1.86, true},    {"'", "שלום", 1.5, true},       {"أو", "\"", 1.5, true},
        {"أو", "'", 0.6, false},   {"don", "'t", 1.87, false}, {"'", "requires", 1.87, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right + " at " + std::to_string(c.gap));
        EXPECT_EQ(pdfRunsSeparatedBySpace(c.left, c.right, c.gap, size, false), c.space);
    }
}

// A row of dots continues the text before it when that text ends with a
// period, its last character read as a reading from its start reads it: a
// broken sequence of bytes before the period leaves it the last, a stray
// continuation byte after it reads as a character of its own.
TEST(PDFWordSpaces, ARowOfDotsContinuesTextThatEndsWithAPeriodAsItsBytesRead) {
    const struct {
        std::string left;
        bool dots;
    } cases[] = {
        {"Contents.", true},     {"\u00c9t\u00e9.", true}, {"\u2026.", true},    {"a\xE2\x82.", true},
        {"\x80\x80\x80.", true}, {"a.\x80", false},        {".\xE2\x82", false}, {"..\u20ac", false},
        {"\xF0\x9F\x98.", true}, {".\xF0\x9F\x98", false}, {"\x80\x80", false},  {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        EXPECT_EQ(pdfLeaderDots(c.left, ".", 2, 10), c.dots);
    }
}

// A listing whose line numbers are set in a small proportional face and
// its code in a typewriter face the PDF does not mark as fixed-pitch: a line
// that starts with a closing brace has it a third of an em after its
// number. The brace leaned on the number across any gap, and the line read
// "349}" (the brace drawn at the number's end, 2.7 pt early), where
// pdftotext reads "349 }". Where the face changes, a fifth of an em is a
// space before a closing mark too; a kern's width is none.
TEST(PDFWordSpaces, AClosingBraceInAnotherFaceAWordSpaceAfterALineNumberStandsApart) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    ORV_REQUIRE(fs::exists(mono), mono.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> sans = readSystemFace(kDejaVuSans), code = readSystemFace(mono);
    ASSERT_TRUE(sans && code);
    const auto widthsOf = [](const SystemFace& face) {
        std::string widths;
        for (char32_t c = 32; c <= 126; ++c)
            widths += " " + std::to_string(thousandthsOf(face.program, face.glyphs.at(c)).value_or(0));
        return widths;
    };
    const struct {
        const char* before;  // in DejaVu Sans
        double size;         // of `before`
        double gap;          // points from its end to the brace (at 9 pt)
        const char* text;
    } cases[] = {{"349", 7, 2.7, "349 }"}, {"350", 7, 2.0, "350 }"}, {"351", 9, 0.3, "351}"}};
    // Each line in one text object, as TeX sets it: the number, then the
    // code moved on from its start.
    std::string content = "BT 56 760 Td\n";
    for (const auto& c : cases) {
        // Three digits of DejaVu Sans advance 636 thousandths each.
        const double on = 3 * 0.636 * c.size + c.gap;
        content += "/F1 " + std::to_string(c.size) + " Tf (" + c.before + ") Tj /F2 9 Tf " + std::to_string(on) +
                   " 0 Td (}) Tj " + std::to_string(-on) + " -30 Td\n";
    }
    content += "ET\n";
    const auto fontDescriptor = [](const std::string& name, int flags, int file) {
        return "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) +
               " /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 "
               "/StemV 80 /FontFile2 " +
               std::to_string(file) + " 0 R >>";
    };
    testsupport::PDFFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 8 0 R "
                ">> >> /Contents 5 0 R >>");
    b.object(4, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /Encoding /WinAnsiEncoding "
                "/FirstChar 32 /LastChar 126 /Widths [" + widthsOf(*sans) + "] /FontDescriptor 6 0 R >>");
    b.stream(5, "", content);
    b.object(6, fontDescriptor("ABCDEF+DejaVuSans", 32, 7));
    b.stream(7, " /Length1 " + std::to_string(sans->program.size()), sans->program);
    // Named as TeX names its typewriter face, and not flagged fixed-pitch.
    b.object(8, "<< /Type /Font /Subtype /TrueType /BaseFont /GHIJKL+CMTT9 /Encoding /WinAnsiEncoding "
                "/FirstChar 32 /LastChar 126 /Widths [" + widthsOf(*code) + "] /FontDescriptor 9 0 R >>");
    b.object(9, fontDescriptor("GHIJKL+CMTT9", 32, 10));
    b.stream(10, " /Length1 " + std::to_string(code->program.size()), code->program);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const std::string bytes = b.bytes();

    const std::optional<std::vector<std::string>> read = popplerLines(bytes, "brace-after-number");
    ASSERT_TRUE(read) << "pdftotext could not read the page";
    const std::vector<std::string>& byPoppler = *read;
    const std::vector<std::string> ours = importedTexts(bytes);
    ASSERT_EQ(byPoppler.size(), std::size(cases));
    std::string all;
    for (const std::string& t : ours) all += "[" + t + "]";
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].text);
        EXPECT_EQ(byPoppler[k], cases[k].text) << "pdftotext reads the case otherwise";
        EXPECT_NE(std::find(ours.begin(), ours.end(), cases[k].text), ours.end()) << all;
    }
}

bool readWords(const testsupport::ScratchDir& dir, const std::string& bytes, std::vector<std::string>& byPoppler,
               std::vector<std::string>& ours) {
    const fs::path source = dir.path() / "source.pdf";
    if (!base::writeFileAtomically(source, bytes)) return false;
    const auto read = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", source.string(), "-"});
    if (read.exitCode != 0) return false;
    byPoppler = sortedWords(read.out);
    std::string text;
    for (const std::string& t : importedTexts(bytes)) text += t + "\n";
    ours = sortedWords(text);
    return true;
}

// Table cells a writer sets in one TJ array, the next column's entry moved
// back over the end of a word too wide for its own column, and kerning that
// moves a word's letters back a little. Each case is a page of its own,
// read as pdftotext reads it: a word moved back two thirds of an em into
// the one before it is a word of its own (before, the two read as one,
// "GNU/Linuxppc64le"), while a fifth of an em or less stays kerning, and
// TeX's accent, set back half an em over the letter after it, stays on it.
TEST(PDFWordSpaces, AWordMovedBackOverTheOneBeforeItIsAWordOfItsOwn) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const struct {
        const char* array;
        const char* words;
        // pdftotext's reading where it keeps a sign the import composes.
        const char* byPoppler = nullptr;
    } cases[] = {
        {"[(GNU/Linux) 637 (ppc64le)]", "GNU/Linux ppc64le"},
        {"[(Total) 700 (x86) -300 (only)]", "Total only x86"},
        {"[(Linux) 520 (arm64) -1400 (kernel)]", "Linux arm64 kernel"},
        {"[(Wo) 80 (rd)]", "Word"},
        {"[(ab) 200 (cd)]", "abcd"},
        // The Differences name the circumflex (U+02C6) and e acute.
        {"[(J) 27 (`r^) 490 (ome)]", "J\u00e9r\u00f4me", "J\u00e9r\u02c6ome"},
    };
    testsupport::ScratchDir dir("word-overlaps");
    ASSERT_TRUE(dir.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.array);
        const std::string bytes = dejaVuLinesPage(*dejaVu, {std::string(c.array) + " TJ"},
                                                  "<< /BaseEncoding /WinAnsiEncoding /Differences [94 /circumflex "
                                                  "96 /eacute] >>");
        std::vector<std::string> byPoppler, ours;
        ASSERT_TRUE(readWords(dir, bytes, byPoppler, ours));
        EXPECT_EQ(byPoppler, sortedWords(c.byPoppler ? c.byPoppler : c.words)) << "pdftotext reads the case otherwise";
        EXPECT_EQ(ours, sortedWords(c.words));
    }
}

// A mathematical sign set a little less than TeX's medium space (two ninths
// of an em) from its operands, as Ghostscript leaves it, in one array and
// as runs of their own: pdftotext and MuPDF read the sign as a word of its
// own, and so does the import (before, "(a+b)", the gap was taken for
// kerning below a fifth of an em). Kerning of a twentieth of an em stays.
// (pdftotext reads a line whose glyphs are all set equally far apart as
// letter-spaced, so each case has letters set close as well.)
TEST(PDFWordSpaces, AMathematicalSignSetOffFromItsOperandsIsAWordOfItsOwn) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const struct {
        const char* line;
        const char* words;
    } cases[] = {
        {"[(\\(a) -190 (+) -190 (b\\))] TJ", "(a + b)"}, {"[(xy)] TJ [-180 (<)] TJ [-180 (yz)] TJ", "xy < yz"},
        {"[(\\(a) -170 (=) -170 (b\\))] TJ", "(a = b)"}, {"[(\\(a) -50 (+) -50 (b\\))] TJ", "(a+b)"},
        {"[(\\(f) -20 (|) -20 (x\\))] TJ", "(f|x)"},
    };
    testsupport::ScratchDir dir("math-signs");
    ASSERT_TRUE(dir.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> byPoppler, ours;
        ASSERT_TRUE(readWords(dir, dejaVuLinesPage(*dejaVu, {c.line}), byPoppler, ours));
        EXPECT_EQ(byPoppler, sortedWords(c.words)) << "pdftotext reads the case otherwise";
        EXPECT_EQ(ours, sortedWords(c.words));
    }
}

// TeX sets a listing in its typewriter face, whose widths are all one but
// whose descriptor does not flag it fixed-pitch, and leaves a blank column
// as a move of a whole advance in the line's TJ array. Beside a bracket that
// move was taken for kerning (an opening bracket leans on the word after it
// across up to half an em, a closing one on any digit before it), and
// "IF( V1( 1 ).GE.V2( 1 ) )" read "IF(V1(1).GE.V2(1) )"; pdftotext reads
// every such column as a space. A kern of a tenth of an em stays none.
TEST(PDFWordSpaces, AColumnLeftBlankInATypewriterFaceNotFlaggedFixedPitchIsASpace) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    ORV_REQUIRE(fs::exists(mono), mono.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> code = readSystemFace(mono);
    ASSERT_TRUE(code);
    // Every glyph advances 525 thousandths of an em, as in TeX's face: less
    // than the 55 hundredths a bracket leans across.
    const std::string column = "525";
    std::string widths;
    for (char32_t c = 32; c <= 126; ++c) widths += " " + column;
    const auto blank = [&](std::initializer_list<const char*> pieces) {
        std::string array = "[";
        for (const char* piece : pieces) array += (array.size() > 1 ? " -" + column + " (" : "(") + piece + ")";
        return array + "] TJ";
    };
    const struct {
        std::string line;
        const char* text;
    } cases[] = {
        {blank({"IF\\(", "V1\\(", "1", "\\).GE.V2\\(", "1", "\\)", "\\)", "THEN"}), "IF( V1( 1 ).GE.V2( 1 ) ) THEN"},
        {blank({"V1\\(", "2", "\\)", "=", "V2\\(", "2", "\\)"}), "V1( 2 ) = V2( 2 )"},
        {"[(IF\\() -100 (V1\\() -60 (1\\))] TJ", "IF(V1(1)"},
    };
    std::string content;
    double y = 760;
    for (const auto& c : cases) {
        content += "BT /F1 10 Tf 56 " + std::to_string(y) + " Td " + c.line + " ET\n";
        y -= 30;
    }
    testsupport::PDFFixtureBuilder b;
    writeOneFontPage(b, 1, 2, 3, 4, 5);
    // Named as TeX names its typewriter face, and flagged only nonsymbolic.
    b.object(4, "<< /Type /Font /Subtype /TrueType /BaseFont /GHIJKL+CMTT10 /Encoding /WinAnsiEncoding "
                "/FirstChar 32 /LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R >>");
    b.stream(5, "", content);
    b.object(6, "<< /Type /FontDescriptor /FontName /GHIJKL+CMTT10 /Flags 32 /FontBBox [-558 -375 718 1042] "
                "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 730 /StemV 80 /FontFile2 7 0 R >>");
    b.stream(7, " /Length1 " + std::to_string(code->program.size()), code->program);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const std::string bytes = b.bytes();

    testsupport::ScratchDir dir("typewriter-columns");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.path() / "source.pdf";
    ASSERT_TRUE(base::writeFileAtomically(source, bytes));
    const auto read = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", source.string(), "-"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    std::vector<std::string> byPoppler;
    std::istringstream lines(read.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "\f") byPoppler.push_back(line);
    const std::vector<std::string> ours = importedTexts(bytes);
    ASSERT_EQ(byPoppler.size(), std::size(cases)) << read.out;
    ASSERT_EQ(ours.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].line);
        EXPECT_EQ(byPoppler[k], cases[k].text) << "pdftotext reads the case otherwise";
        EXPECT_EQ(ours[k], cases[k].text);
    }
}

}  // namespace
