// ctest-labels: pdfimport rtl
// ctest-tools: orv-convert
// Brackets of a right-to-left line that mixes in Latin, drawn as a shaping
// writer draws them: each with the glyph of its mirror image, the page's
// glyphs in the order they are seen. One writer's ToUnicode map gives such a
// glyph the character it shows, another the bracket's own character (the
// glyph of "(" read as ")"). Either way the text reads as written, and the
// layout, which mirrors the brackets of a right-to-left run itself, draws
// the glyph the page drew in each place.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// A one-line page drawing `seen` left to right in DejaVu Sans, the
// ToUnicode map giving each glyph its own character, or with the brackets
// turned (the bracket drawn with the glyph), and the widths of its glyphs.
std::optional<std::string> bracketPage(const SystemFace& dejaVu, const std::vector<std::u32string>& lines,
                                       bool givesOwnCharacter) {
    const std::map<char32_t, char32_t> turned{{U'(', U')'}, {U')', U'('}, {U'[', U']'}, {U']', U'['}};
    std::map<char32_t, std::string> entries;  // by glyph's character: "<code> <text>"
    std::string widths;
    for (const std::u32string& line : lines)
        for (const char32_t c : line) {
            if (entries.count(c)) continue;
            if (!dejaVu.glyphs.count(c)) return std::nullopt;
            const auto t = turned.find(c);
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unsigned(givesOwnCharacter && t != turned.end() ? t->second : c));
            entries[c] = "<" + dejaVu.code(c) + "> <" + hex + ">\n";
            const auto advance = thousandthsOf(dejaVu.program, dejaVu.glyphs.at(c));
            if (!advance) return std::nullopt;
            widths += std::to_string(dejaVu.glyphs.at(c)) + " [" + std::to_string(*advance) + "] ";
        }
    std::string cmap =
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::to_string(entries.size()) + " beginbfchar\n";
    for (const auto& [c, entry] : entries) cmap += entry;
    cmap += "endbfchar\n";
    std::string contents = "BT /F1 20 Tf 72 700 Td";
    for (size_t k = 0; k < lines.size(); ++k) contents += (k ? " 0 -40 Td " : " ") + dejaVu.shown(lines[k]) + " Tj";
    contents += " ET";
    return dejaVuPagePDF(dejaVu.program, cmap, contents, "/W [" + widths + "]");
}

}  // namespace

TEST(PDFMirroredBrackets, BracketsReadAsWrittenAndDrawAsThePageDrawsThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    // Two lines as they are seen, left to right, the closing bracket first,
    // drawn with the glyph of the opening one: "שלום רב (abc)" and
    // "שלום רב [abc]".
    const std::u32string lines[] = {U"(abc) \u05D1\u05E8 \u05DD\u05D5\u05DC\u05E9",
                                    U"[abc] \u05D1\u05E8 \u05DD\u05D5\u05DC\u05E9"};
    const std::u32string seen = lines[0] + lines[1];
    const char* const reads = "\u05E9\u05DC\u05D5\u05DD \u05E8\u05D1 (abc)\u05E9\u05DC\u05D5\u05DD \u05E8\u05D1 [abc]";
    const std::map<char32_t, char32_t> turned{{U'(', U')'}, {U')', U'('}, {U'[', U']'}, {U']', U'['}};
    const struct {
        const char* name;
        bool givesOwnCharacter;  // the map gives a bracket's glyph the bracket drawn with it, not the one it shows
    } writers[] = {
        {"the map gives the character each glyph shows", false},
        {"the map gives the bracket drawn with each glyph", true},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        std::map<char32_t, std::string> entries;  // by glyph code: "<code> <text>"
        std::string widths;
        for (const char32_t c : seen) {
            if (entries.count(c)) continue;
            ASSERT_TRUE(dejaVu->glyphs.count(c)) << "DejaVu Sans lacks U+" << std::hex << unsigned(c);
            const auto t = turned.find(c);
            const char32_t text = w.givesOwnCharacter && t != turned.end() ? t->second : c;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unsigned(text));
            entries[c] = "<" + dejaVu->code(c) + "> <" + hex + ">\n";
            const auto advance = thousandthsOf(dejaVu->program, dejaVu->glyphs.at(c));
            ASSERT_TRUE(advance);
            widths += std::to_string(dejaVu->glyphs.at(c)) + " [" + std::to_string(*advance) + "] ";
        }
        std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                           std::to_string(entries.size()) + " beginbfchar\n";
        for (const auto& [c, entry] : entries) cmap += entry;
        cmap += "endbfchar\n";
        const std::string contents =
            "BT /F1 20 Tf 72 700 Td " + dejaVu->shown(lines[0]) + " Tj 0 -40 Td " + dejaVu->shown(lines[1]) + " Tj ET";
        auto doc = OrvPDFDocument::openImported(
            PDFBytes::copyOf(dejaVuPagePDF(dejaVu->program, cmap, contents, "/W [" + widths + "]")));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        const PageRunGlyphs read = pageRunGlyphs(*page, false, [](char32_t c) { return c == U' '; });
        ASSERT_TRUE(read.notEmbedded.empty()) << "runs in no embedded face: " << read.notEmbedded;
        const std::string& text = read.text;
        const std::vector<uint16_t>& drawn = read.drawn;  // left to right, spaces left out
        const std::string& missing = read.missing;
        EXPECT_EQ(text, reads);
        std::vector<uint16_t> wanted;
        for (const char32_t c : seen)
            if (c != U' ') wanted.push_back(dejaVu->glyphs.at(c));
        EXPECT_EQ(drawn, wanted);
        EXPECT_TRUE(missing.empty()) << missing;
    }
}

// A font whose codes stand for other characters than their glyphs show (a
// program's letters sent to brackets by a shifted map): its brackets are
// read as the map gives them, however their glyphs lean. Before, the glyph
// of F given ")" read as "(", its stem leaning left.
TEST(PDFMirroredBrackets, CodesOfOtherGlyphsReadAsTheMapGivesThem) {
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const struct {
        const char* name;
        std::u32string glyphs;  // the characters whose glyphs are shown
        const char* map;        // what the ToUnicode map gives each, UTF-16BE hex
        const char* reads;
    } cases[] = {
        {"F read as a closing and E as an opening bracket", U"FE", "00290028", ")("},
        {"F and L read as square brackets", U"FL", "005D005B", "]["},
        {"brackets read as brackets", U"()", "00280029", "()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cmap = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n2 beginbfchar\n";
        for (size_t k = 0; k < 2; ++k)
            cmap += "<" + dejaVu->code(c.glyphs[k]) + "> <" + std::string(c.map + 4 * k, 4) + ">\n";
        cmap += "endbfchar\n";
        auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(
            dejaVuPagePDF(dejaVu->program, cmap, "BT /F1 20 Tf 72 700 Td " + dejaVu->shown(c.glyphs) + " Tj ET")));
        ASSERT_TRUE(doc);
        const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
        ASSERT_TRUE(page);
        std::string text;
        for (const Annotation& a : page->annots)
            if (a.type == "text" && a.text) text += *a.text;
        EXPECT_EQ(text, c.reads);
    }
}

// The export draws such a line in the same glyphs, left to right, and its
// text layer gives each bracket the character the line holds there, as the
// source's map does: pdftotext reads the export as it reads the source.
// Before, the layer gave each bracket the mirror image the run drew it as,
// and the export read ")(abc" where the source reads "()abc".
TEST(PDFMirroredBrackets, TheExportsTextReadsTheBracketsAsTheSourcesDoes) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE(fs::exists(kDejaVuSans), kDejaVuSans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<SystemFace> dejaVu = readSystemFace(kDejaVuSans);
    ASSERT_TRUE(dejaVu);
    const auto pdf = bracketPage(*dejaVu, {U"(abc) \u05D1\u05E8 \u05DD\u05D5\u05DC\u05E9"}, true);
    ASSERT_TRUE(pdf);
    testsupport::ScratchDir dir("mirrored-brackets");
    ASSERT_TRUE(dir.ok());
    const fs::path source = dir.path() / "source.pdf", ours = dir.path() / "ours.pdf";
    ASSERT_TRUE(base::writeFileAtomically(source, *pdf));
    const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    std::vector<std::string> texts;
    for (const fs::path& file : {source, ours}) {
        const auto read = testsupport::runOnPath("pdftotext", {file.string(), "-"});
        ASSERT_EQ(read.exitCode, 0);
        std::string kept;  // the brackets and letters, without white space and direction marks
        for (size_t i = 0; i < read.out.size();) {
            const size_t at = i;
            const char32_t c = base::decodeUtf8(read.out, i);
            if (c > U' ' && (c < 0x200E || (c > 0x200F && (c < 0x202A || c > 0x202E))))
                kept.append(read.out, at, i - at);
        }
        texts.push_back(kept);
    }
    ASSERT_NE(texts[0].find("abc"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], texts[0]);
}
