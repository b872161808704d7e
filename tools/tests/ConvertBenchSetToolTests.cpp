// ctest-labels: pdfimport
// The pages the conversion benchmark adds to its set (tools/convert-bench-set.py)
// are of the kinds they are named for, as poppler and qpdf read them: TeX
// math in Type1C fonts with a built-in encoding and no ToUnicode, Writer's
// bold runs and links, white space inside a ToUnicode's hex
// strings, WeasyPrint's empty destinations, a form left to the reader under
// NeedAppearances, and content streams that lost operands. Files already
// made are kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPython = "/usr/bin/python3";

std::string output(std::string_view program, const std::vector<std::string>& args) {
    const testsupport::RunResult r = testsupport::runOnPath(program, args);
    return r.out + r.err;
}

// The file as qpdf writes it with its streams uncompressed.
std::string uncompressed(const fs::path& pdf, const fs::path& scratch) {
    const fs::path out = scratch / (pdf.stem().string() + ".qdf");
    testsupport::runOnPath("qpdf", {"--qdf", "--object-streams=disable", pdf.string(), out.string()});
    return base::readFile(out).value_or("");
}

TEST(ConvertBenchSetTool, PagesOfEachKindAsPopplerAndQpdfReadThem) {
    for (const char* program : {"qpdf", "fix-qdf", "soffice", "pdffonts", "pdftotext", "pdfinfo", "pdftoppm"})
        ORV_REQUIRE_PROGRAM(program);
    // The script's own interpreter, which tools/setup.sh gives fontTools; a
    // missing module fails the run below with its name.
    ORV_REQUIRE(fs::exists(kPython), "/usr/bin/python3 is not installed");
    const testsupport::ScratchDir scratch;
    const fs::path dir = scratch.path() / "set";
    const testsupport::RunResult r = testsupport::run(kPython, {ORV_SOURCE_DIR "/tools/convert-bench-set.py", dir.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> names{"tex-math-cff", "office-links", "quartz-tounicode",
                                         "weasy-arabic", "needappearances", "damaged"};
    std::string listed;
    for (const std::string& name : names) listed += (dir / (name + ".pdf")).string() + "\n";
    EXPECT_EQ(r.out, listed);

    const fs::path tex = dir / "tex-math-cff.pdf";
    const std::string texFonts = output("pdffonts", {tex.string()});
    EXPECT_NE(texFonts.find("CMSY10                        Type 1C           Builtin          yes yes no"),
              std::string::npos)
        << texFonts;
    // Poppler reads the symbols by the glyph names of the program's encoding.
    const std::string texText = output("pdftotext", {tex.string(), "-"});
    for (const char* symbol : {"∀", "∃", "∪", "∩", "≤"}) EXPECT_NE(texText.find(symbol), std::string::npos) << symbol;

    const fs::path office = dir / "office-links.pdf";
    const std::string officeInfo = output("pdfinfo", {office.string()});
    EXPECT_NE(officeInfo.find("LibreOffice"), std::string::npos) << officeInfo;
    // Three pages at least, for the benchmark's pages 1 to 3.
    EXPECT_TRUE(std::regex_search(officeInfo, std::regex(R"(\nPages: +([3-9]|[1-9][0-9]+)\n)"))) << officeInfo;
    const std::string officeFonts = output("pdffonts", {office.string()});
    EXPECT_NE(officeFonts.find("LiberationSerif-Bold"), std::string::npos) << officeFonts;
    EXPECT_NE(uncompressed(office, scratch.path()).find("/URI (https://example.org/"), std::string::npos);

    const fs::path quartz = dir / "quartz-tounicode.pdf";
    EXPECT_NE(uncompressed(quartz, scratch.path()).find(">< 0020 00a0 >"), std::string::npos);
    EXPECT_NE(output("pdftotext", {quartz.string(), "-"}).find("quick"), std::string::npos);

    const fs::path weasy = dir / "weasy-arabic.pdf";
    const std::string weasyText = uncompressed(weasy, scratch.path());
    // The word's text on its first glyph, none on the others.
    EXPECT_NE(weasyText.find("> <062d0628064a0628064a>"), std::string::npos);
    EXPECT_NE(weasyText.find("> <>"), std::string::npos);

    const fs::path form = dir / "needappearances.pdf";
    const std::string formText = uncompressed(form, scratch.path());
    EXPECT_NE(formText.find("/NeedAppearances true"), std::string::npos);
    EXPECT_NE(formText.find("/Subtype /Widget"), std::string::npos);
    EXPECT_EQ(formText.find("/AP"), std::string::npos);

    // Poppler names the operators that lost their operands.
    const fs::path damaged = dir / "damaged.pdf";
    const std::string damagedRun = output("pdftoppm", {"-r", "10", "-f", "1", "-l", "1", damaged.string(),
                                                       (scratch.path() / "damaged").string()});
    EXPECT_NE(damagedRun.find("args to"), std::string::npos) << damagedRun;

    // A second run keeps every file as it is.
    const auto written = fs::last_write_time(tex);
    const testsupport::RunResult again =
        testsupport::run(kPython, {ORV_SOURCE_DIR "/tools/convert-bench-set.py", dir.string()});
    EXPECT_EQ(again.out, listed);
    EXPECT_EQ(fs::last_write_time(tex), written);
}

}  // namespace
