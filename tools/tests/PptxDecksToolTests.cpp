// ctest-labels: tools pptx pptx-wild
// ctest-tools: orv-convert
// Decks others wrote (unpacked and converted by tools/testdata-pptx.sh),
// through the program and back out: tools/pptx-recall.py finds at least 97 %
// of the words of the slides' own text in the PDF the program exports, and a
// deck the program exports breaks its lines in LibreOffice where the
// program's own pages break them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/codecs/ZipWriter.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

fs::path deckCache() { return testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata"); }

// The lines of a PDF's text as pdftotext lays them out, runs of blanks made
// one and empty lines left out.
std::vector<std::string> textLines(const fs::path& pdf) {
    const testsupport::RunResult r = testsupport::run("/usr/bin/pdftotext", {"-layout", pdf.string(), "-"});
    std::vector<std::string> lines;
    std::string line;
    bool blank = false;
    for (const char c : r.out + "\n") {
        if (c == '\n') {
            if (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            line.clear();
            blank = false;
        } else if (c == ' ' || c == '\f') {
            blank = !line.empty();
        } else {
            if (blank) line += ' ';
            blank = false;
            line += c;
        }
    }
    return lines;
}

TEST(PptxDecksTool, ExportedPagesHoldTheSlidesWords) {
    ORV_REQUIRE_PROGRAM("python3");
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path cache = deckCache();
    const std::vector<fs::path> decks = {
        cache / "usr/lib/R/site-library/officer/doc_examples/example.pptx",
        cache / "pandoc-reference-deflated.pptx",
        cache / "libreoffice/backgrounds-tables-charts.pptx",
        cache / "libreoffice/wrapped-text.pptx",
        cache / "libreoffice/masters-pictures-charts.pptx",
    };
    std::vector<std::string> args = {fs::path(ORV_SOURCE_DIR) / "tools/pptx-recall.py", "--orv-convert",
                                     testsupport::toolPath("orv-convert").string(), "--min", "0.97"};
    for (const fs::path& deck : decks) {
        ORV_REQUIRE(fs::exists(deck), deck.string() + " is missing (run tools/testdata-pptx.sh)");
        args.push_back(deck.string());
    }
    const testsupport::RunResult r = testsupport::run("/usr/bin/python3", args);
    EXPECT_EQ(r.exitCode, 0) << r.both();
    EXPECT_NE(r.out.find("total: "), std::string::npos) << r.both();
    // Every deck is read, and each on its own keeps its words too.
    for (const fs::path& deck : decks) {
        const size_t line = r.out.find(deck.filename().string() + ": ");
        ASSERT_NE(line, std::string::npos) << deck << "\n" << r.out;
        const size_t at = r.out.find("recall ", line);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_GE(std::stod(r.out.substr(at + 7, 6)), 0.97) << deck << "\n" << r.out;
    }
}

TEST(PptxDecksTool, ExportedTextBreaksInLibreOfficeWhereTheProgramBreaksIt) {
    ORV_REQUIRE_PROGRAM("soffice");
    ORV_REQUIRE_PROGRAM("pdftotext");
    const fs::path deck = deckCache() / "libreoffice/wrapped-text.pptx";
    ORV_REQUIRE(fs::exists(deck), deck.string() + " is missing (run tools/testdata-pptx.sh)");
    testsupport::ScratchDir scratch("pptx-wrap");
    const fs::path ours = scratch.path() / "ours.pdf", back = scratch.path() / "back.pptx";
    for (const fs::path& out : {ours, back}) {
        const testsupport::RunResult r = testsupport::run(testsupport::toolPath("orv-convert"), {deck.string(), out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.both();
    }
    const testsupport::RunResult lo = testsupport::run(
        "/usr/bin/soffice", {"--headless", "-env:UserInstallation=file://" + (scratch.path() / "profile").string(),
                             "--convert-to", "pdf", "--outdir", scratch.path().string(), back.string()});
    ASSERT_EQ(lo.exitCode, 0) << lo.both();
    const std::vector<std::string> programLines = textLines(ours);
    ASSERT_GE(programLines.size(), 3u);
    // Two narrow boxes side by side: the same words on every line.
    EXPECT_EQ(textLines(scratch.path() / "back.pdf"), programLines);
}

TEST(PptxDecksTool, ShowsAndMacroDecksImportAndTellWhatTheirSlidesLeaveOut) {
    // Two slides of text, the second with a metafile picture of the old kind
    // the import does not draw; saved under the extension of a macro deck.
    const std::string ns =
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    const std::string text =
        "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"t\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off "
        "x=\"0\" y=\"0\"/><a:ext cx=\"2540000\" cy=\"635000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p><a:r>"
        "<a:t>Hello</a:t></a:r></a:p></p:txBody></p:sp>";
    const std::string picture =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip "
        "r:embed=\"rId1\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" "
        "cy=\"635000\"/></a:xfrm></p:spPr></p:pic>";
    auto slide = [&](const std::string& tree) {
        return "<p:sld " + ns + "><p:cSld><p:spTree>" + tree + "</p:spTree></p:cSld></p:sld>";
    };
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    ZipWriter zip;
    auto add = [&](const std::string& name, const std::string& bytes) {
        zip.addFile(name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    add("ppt/slides/slide1.xml", slide(text));
    add("ppt/slides/slide2.xml", slide(text + picture));
    add("ppt/slides/_rels/slide2.xml.rels",
        rels + "<Relationship Id=\"rId1\" Type=\"x/image\" Target=\"../media/a.wmf\"/></Relationships>");
    add("ppt/media/a.wmf", "WMF");
    const std::vector<uint8_t> bytes = zip.finish();
    testsupport::ScratchDir scratch("pptx-report");
    for (const char* ext : {"pptm", "ppsx", "potx"}) {
        const fs::path deck = scratch.path() / (std::string("deck.") + ext);
        ASSERT_TRUE(base::writeFileAtomically(deck, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                     bytes.size())));
        const testsupport::RunResult r = testsupport::run(
            testsupport::toolPath("orv-convert"), {deck.string(), (scratch.path() / "out.pdf").string(), "--layout",
                                                   "all", "-v"});
        EXPECT_EQ(r.exitCode, 0) << ext << "\n" << r.both();
        EXPECT_NE(r.out.find("2 layouts"), std::string::npos) << ext << "\n" << r.both();
        // The full entry on the diagnostic output, naming the slide.
        EXPECT_NE(r.err.find("IMPORT-REPORT: deck." + std::string(ext) + " slide 2: pictureNotDrawn image/x-wmf x1"),
                  std::string::npos)
            << ext << "\n" << r.both();
    }
}

}  // namespace
