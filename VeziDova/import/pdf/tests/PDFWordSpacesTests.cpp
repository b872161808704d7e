// ctest-labels: pdfimport text
// Word spaces a TJ array sets as moves next to punctuation: a line of a
// small page per case, each read as pdftotext reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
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

// A page of one TJ array a line at 10 pt, 30 pt apart from the top, in
// DejaVu Sans embedded as a simple TrueType font.
std::string dejaVuLinesPage(const SystemFace& dejaVu, const std::vector<std::string>& arrays) {
    std::string widths;
    for (char32_t c = 32; c <= 126; ++c)
        widths += " " + std::to_string(thousandthsOf(dejaVu.program, dejaVu.glyphs.at(c)).value_or(0));
    std::string content;
    double y = 760;
    for (const std::string& array : arrays) {
        content += "BT /F1 10 Tf 56 " + std::to_string(y) + " Td " + array + " TJ ET\n";
        y -= 30;
    }
    testsupport::PDFFixtureBuilder b;
    writeOneFontPage(b, 1, 2, 3, 4, 5);
    b.object(4,
             "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /Encoding /WinAnsiEncoding "
             "/FirstChar 32 /LastChar 126 /Widths [" +
                 widths + "] /FontDescriptor 6 0 R >>");
    b.stream(5, "", content);
    b.object(6,
             "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
             "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
    b.stream(7, " /Length1 " + std::to_string(dejaVu.program.size()), dejaVu.program);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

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
    std::vector<std::string> arrays;
    for (const auto& c : cases) arrays.push_back(c.array);
    const std::string bytes = dejaVuLinesPage(*dejaVu, arrays);

    testsupport::ScratchDir dir("word-spaces");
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
        SCOPED_TRACE(cases[k].array);
        EXPECT_EQ(byPoppler[k], cases[k].text) << "pdftotext reads the case otherwise";
        EXPECT_EQ(ours[k], cases[k].text);
    }
}

// Table cells a writer sets in one TJ array, the next column's entry moved
// back over the end of a word too wide for its own column, and kerning that
// moves a word's letters back a little. Each case is a page of its own,
// read as pdftotext reads it: a word moved back two thirds of an em into
// the one before it is a word of its own (before, the two read as one,
// "GNU/Linuxppc64le"), while a fifth of an em or less stays kerning.
TEST(PDFWordSpaces, AWordMovedBackOverTheOneBeforeItIsAWordOfItsOwn) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const struct {
        const char* array;
        const char* words;
    } cases[] = {
        {"[(GNU/Linux) 637 (ppc64le)]", "GNU/Linux ppc64le"},
        {"[(Total) 700 (x86) -300 (only)]", "Total only x86"},
        {"[(Linux) 520 (arm64) -1400 (kernel)]", "Linux arm64 kernel"},
        {"[(Wo) 80 (rd)]", "Word"},
        {"[(ab) 200 (cd)]", "abcd"},
    };
    testsupport::ScratchDir dir("word-overlaps");
    ASSERT_TRUE(dir.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.array);
        const std::string bytes = dejaVuLinesPage(*dejaVu, {c.array});
        const fs::path source = dir.path() / "source.pdf";
        ASSERT_TRUE(base::writeFileAtomically(source, bytes));
        const auto read = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", source.string(), "-"});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(sortedWords(read.out), sortedWords(c.words)) << "pdftotext reads the case otherwise";
        std::string ours;
        for (const std::string& t : importedTexts(bytes)) ours += t + "\n";
        EXPECT_EQ(sortedWords(ours), sortedWords(c.words)) << ours;
    }
}

}  // namespace
