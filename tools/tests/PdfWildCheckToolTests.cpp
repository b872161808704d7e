// ctest-labels: pdfimport pdf-wild
// ctest-tools: orv-convert pdfimport
// The corpus check (tools/pdf-wild-check.py) on a fixed set of real files
// of many writers, pages 1 to 3: LibreOffice forms (one filled by MuPDF),
// MuPDF's annotations and text clipping, a Ghostscript Type 3 font of bitmap
// and of drawn glyphs, cairo, pdfTeX with leader dots and a Type 3 font,
// Acrobat Distiller's CID TrueType fonts, ReportLab, groff through
// Ghostscript, XeTeX in Japanese, and scans in CCITT G4 (tiff2pdf) and
// JPEG 2000 (img2pdf). No page may come out blank beside
// poppler's rendering without a warning saying why, and the words of the
// imported text hold pdftotext's words at the figures pinned here.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> corpus() {
    const fs::path c = unpackedCache();
    return {
        c / "made/libreoffice/form.pdf",
        c / "made/mupdf/annotations.pdf",
        c / "made/mupdf/filled-form.pdf",
        c / "made/mupdf/text-clip.pdf",
        c / "made/ghostscript/bitmap-font.pdf",
        c / "made/cairo/libreoffice-base.pdf",
        c / "made/tiff2pdf/g4-scan.pdf",
        c / "made/img2pdf/jpx-scan.pdf",
        c / "usr/share/cups/data/form_english.pdf",
        c / "usr/share/cups/data/default-testpage.pdf",
        c / "usr/share/R/doc/manual/R-intro.pdf",
        c / "usr/share/doc/gnuplot/gnuplot.pdf",
        c / "usr/share/doc/fonts-sil-scheherazade/documentation/Scheherazade-features.pdf",
        c / "usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf",
        c / "usr/share/doc/graphviz/pdf/dot.1.pdf",
        c / "usr/share/doc/debian-refcard/refcard-ja-a4.pdf",
    };
}

double number(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v && v->ifNumber() ? *v->ifNumber() : -1;
}

TEST(PdfWildCheckTool, NoSilentBlankPageAndTheWordsPdftotextReads) {
    for (const char* program : {"python3", "pdftoppm", "pdftotext", "pdfinfo", "mutool"}) ORV_REQUIRE_PROGRAM(program);
    std::vector<std::string> args{ORV_SOURCE_DIR "/tools/pdf-wild-check.py", "--build", ORV_BIN_DIR "/..", "--quiet",
                                  "--jobs", "4"};
    for (const fs::path& f : corpus()) {
        ORV_REQUIRE(fs::exists(f), f.string() + " is missing (tools/testdata-pdf.sh makes and unpacks it)");
        args.push_back(f.string());
    }
    const testsupport::ScratchDir scratch;
    const fs::path json = scratch.path() / "pages.json";
    args.insert(args.begin() + 1, {"--json", json.string()});
    const testsupport::RunResult r = testsupport::run(*testsupport::findProgram("python3"), args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::printf("%s", r.out.c_str());
    const std::optional<std::string> text = base::readFile(json);
    ASSERT_TRUE(text);
    const JSONValue all = parseJSON(*text);
    const JSONObject* summary = all.ifObject() ? all.ifObject()->find("summary")->ifObject() : nullptr;
    ASSERT_TRUE(summary);
    EXPECT_EQ(number(*summary, "files"), 16);
    EXPECT_EQ(number(*summary, "pages"), 27);
    EXPECT_EQ(number(*summary, "errors"), 0);
    EXPECT_EQ(number(*summary, "silentBlankPages"), 0) << r.out;
    // Measured 0.997 and 0.953 over 18 pages of at least 20 words.
    EXPECT_GE(number(*summary, "recallMedian"), 0.99) << r.out;
    EXPECT_GE(number(*summary, "recallP10"), 0.94) << r.out;
}

}  // namespace
