// ctest-labels: pdfimport text
// Word spaces a TJ array sets as moves next to punctuation: a line of a
// small page per case, each read as pdftotext reads it.

#include <gtest/gtest.h>

#include <filesystem>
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
    std::string widths;
    for (char32_t c = 32; c <= 126; ++c) {
        const auto advance = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c));
        ASSERT_TRUE(advance);
        widths += " " + std::to_string(*advance);
    }
    std::string content;
    double y = 760;
    for (const auto& c : cases) {
        content += "BT /F1 10 Tf 56 " + std::to_string(y) + " Td " + c.array + " TJ ET\n";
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
    b.stream(7, " /Length1 " + std::to_string(dejaVu->program.size()), dejaVu->program);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);

    testsupport::ScratchDir dir("word-spaces");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.path() / "source.pdf";
    ASSERT_TRUE(base::writeFileAtomically(source, b.bytes()));
    const auto read = testsupport::runOnPath("pdftotext", {"-enc", "UTF-8", source.string(), "-"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    std::vector<std::string> byPoppler;
    std::istringstream lines(read.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "\f") byPoppler.push_back(line);

    const std::vector<std::string> ours = importedTexts(b.bytes());
    ASSERT_EQ(byPoppler.size(), std::size(cases)) << read.out;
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

}  // namespace
