// The writers-demo tool end to end: its three files pass the independent
// checkers (qpdf, pdffonts, pdftotext, pngcheck, unzip), the embedded font
// file inside the PDF loads in FreeType and fontTools with every glyph of the
// installed face and outlines for exactly the glyphs drawn, and a folder it
// cannot write into is refused without a crash.
// ctest-labels: export writers
// ctest-tools: writers-demo
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/codecs/tests/WriterTestSupport.h"
#include "VeziDova/text/FontEmbedSource.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "native/QVNative.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runShell;
using testsupport::shellQuoted;

const std::string kDemo = testsupport::toolPath("writers-demo").string();
// These two lines are the ones set in the embedded font. The glyph test expects outlines for
// exactly their characters, so they must match what the tool draws. The text test spells both out
// again.
const std::u32string kJapanese = U"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8";
const std::u32string kLatin = U"IPAPGothic subset: Orvanta ABC 123";

// A macro and not a function, so that the ASSERT returns from the test or SetUp that uses it. The
// do-while makes it a single statement.
#define REQUIRE_DEMO()                                                                              \
    do {                                                                                            \
        ASSERT_TRUE(fs::exists(kDemo)) << kDemo << " is missing: build the writers-demo target first"; \
    } while (0)

#define REQUIRE_TOOL(name) ORV_REQUIRE_PROGRAM(name)

// The tool runs once for the whole suite and the tests only read what it left. A test that needs a
// file of its own puts it in the scratch folder beside out_, because one test counts the entries
// of out_.
class WritersDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::ScratchDir;
        out_ = (dir_->path() / "out").string();
        // The tool refuses a folder that does not exist, so this must come before the run.
        fs::create_directory(out_);
        // The result is only stored here. Each test checks the exit code first, so that a failed
        // run is reported with its output.
        demo_ = new testsupport::ShellRun(runShell(shellQuoted(kDemo) + " " + shellQuoted(out_)));
    }
    static void TearDownTestSuite() {
        delete demo_;
        delete dir_;
    }
    // A fatal failure in SetUp keeps the test body from running, so a tool that was not built is
    // named as the cause.
    void SetUp() override { REQUIRE_DEMO(); }

    static std::string file(const char* name) { return (fs::path(out_) / name).string(); }

    // Static, because GoogleTest builds a new fixture object for each test while the run is
    // shared.
    static testsupport::ScratchDir* dir_;
    static std::string out_;
    static testsupport::ShellRun* demo_;
};

testsupport::ScratchDir* WritersDemoTest::dir_ = nullptr;
std::string WritersDemoTest::out_;
testsupport::ShellRun* WritersDemoTest::demo_ = nullptr;

TEST_F(WritersDemoTest, WritesAndNamesThreeFiles) {
    ASSERT_EQ(demo_->exitCode, 0) << demo_->output;
    for (const char* name : {"writers-demo.pdf", "writers-demo.png", "writers-demo.zip"}) {
        EXPECT_TRUE(fs::is_regular_file(file(name))) << name;
        // The tool must report the full path of each file, not just its name.
        EXPECT_NE(demo_->output.find("wrote " + file(name)), std::string::npos) << demo_->output;
    }
    // Nothing else is left behind (no probe or temporary files).
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out_)) ++entries;
    EXPECT_EQ(entries, 3u);
}

TEST_F(WritersDemoTest, PdfPassesQpdfAndCarriesBothKindsOfFont) {
    ASSERT_EQ(demo_->exitCode, 0) << demo_->output;
    REQUIRE_TOOL("qpdf");
    const auto check = runShell("qpdf --check " + shellQuoted(file("writers-demo.pdf")));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // The message is checked as well as the exit code, so the streams are known to have been
    // decoded too.
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;

    REQUIRE_TOOL("pdffonts");
    const auto fonts = runShell("pdffonts " + shellQuoted(file("writers-demo.pdf")));
    ASSERT_EQ(fonts.exitCode, 0) << fonts.output;
    // The space behind each name keeps "Helvetica" from matching the line of "Helvetica-Bold".
    for (const char* base : {"Helvetica ", "Helvetica-Bold ", "Times-Roman ", "Courier "}) {
        // The three "no" columns of pdffonts say that the font is not embedded, is not a subset
        // and has no ToUnicode map, as expected of a standard font.
        const std::regex line(std::string("(^|\\n)") + base + " *Type 1 +WinAnsi +no +no +no ");
        EXPECT_TRUE(std::regex_search(fonts.output, line)) << base << "\n" << fonts.output;
    }
    // One composite font: an embedded subset named after its face, with a ToUnicode map.
    const std::regex embedded(R"((^|\n)[A-Z]{6}\+IPAPGothic +CID TrueType +Identity-H +yes +yes +yes )");
    // Six capitals and a plus sign before the name are the PDF convention for a subset font.
    EXPECT_TRUE(std::regex_search(fonts.output, embedded)) << fonts.output;

    REQUIRE_TOOL("pdftotext");
    const auto text = runShell("pdftotext -q " + shellQuoted(file("writers-demo.pdf")) + " -");
    // The accents, curly quotes, dash, euro sign and Japanese text come back only if the character
    // codes map to the right Unicode values, which a correct picture alone would not show.
    for (const char* expected : {"Orvanta writers demo", "caf\u00e9, na\u00efve, \u201cquotes\u201d \u2014 5 \u20ac",
                                 "Times-Roman: The quick brown fox", "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8",
                                 "IPAPGothic subset: Orvanta ABC 123"}) {
        EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
    }
}

// Takes the subset, the source font and the wanted glyph ids. "outlined" lists each glyph of the
// subset that has contours, "expected" the wanted glyphs that have contours in the source. Both
// lists ascend and have no duplicates, so they can be compared as text. Blank glyphs such as the
// space drop out of both, and a composite glyph, whose contour count is negative, counts as
// outlined.
constexpr const char* kGlyphScript = R"PY(
import sys
from fontTools.ttLib import TTFont
sub = TTFont(sys.argv[1])
src = TTFont(sys.argv[2])
def nonempty(f, g):
    glyph = f["glyf"][f.getGlyphName(g)]
    return getattr(glyph, "numberOfContours", 0) != 0
print("glyphs %d %d" % (sub["maxp"].numGlyphs, src["maxp"].numGlyphs))
print("outlined " + " ".join(str(g) for g in range(sub["maxp"].numGlyphs) if nonempty(sub, g)))
wanted = [int(a) for a in sys.argv[3:]]
print("expected " + " ".join(str(g) for g in sorted(set(wanted)) if nonempty(src, g)))
)PY";

TEST_F(WritersDemoTest, EmbeddedFontFileIsTheSubsetOfTheCjkFace) {
    ASSERT_EQ(demo_->exitCode, 0) << demo_->output;
    REQUIRE_TOOL("qpdf");
    REQUIRE_FONTTOOLS();
    REQUIRE_FREETYPE();

    // The font file's object, read from the (uncompressed) file, is taken out
    // by qpdf, not by us.
    const auto pdf = fonttest::readFile(file("writers-demo.pdf"));
    ASSERT_TRUE(pdf);
    // The match below keeps iterators into this string, so it must live as long as m is used.
    const std::string pdfText(pdf->begin(), pdf->end());
    std::smatch m;
    // The first group is the object number of the font stream. The pattern takes only references
    // with generation 0.
    ASSERT_TRUE(std::regex_search(pdfText, m, std::regex(R"(/FontFile2 (\d+) 0 R)")));
    const std::string fontPath = (dir_->path() / "font.ttf").string();
    // qpdf undoes the stream's filters and the shell saves the raw font, so this does not depend
    // on the project's own PDF code.
    const auto extract = runShell("qpdf --show-object=" + m[1].str() + " --filtered-stream-data " +
                             shellQuoted(file("writers-demo.pdf")) + " > " + shellQuoted(fontPath));
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    const auto font = fonttest::readFile(fontPath);
    ASSERT_TRUE(font && !font->empty());

    // The installed face the font layer serves for the CJK slot.
    const uint32_t size = qvFontGetData(1, 0, 0, 0, nullptr, 0);
    // The call with no buffer asks for the size only. The error value is not zero either, so both
    // have to be ruled out before the buffer is allocated.
    ASSERT_TRUE(size > 0 && size != QV_FONT_DATA_ERROR) << "the CJK slot's font is not installed";
    std::vector<uint8_t> installed(size);
    // The second call fills the buffer and must report the same size, or the copy would be
    // incomplete.
    ASSERT_EQ(qvFontGetData(1, 0, 0, 0, installed.data(), static_cast<int32_t>(size)), size);
    const std::string installedPath = dir_->write("installed.ttf", installed);

    // Glyph 0 and every glyph of the two embedded lines.
    std::vector<std::string> args{fontPath, installedPath, "0"};
    for (const auto* text : {&kJapanese, &kLatin}) {
        for (char32_t c : *text) {
            // Uses slot 1, as the font data call above does, so the glyph ids belong to the
            // installed file. Characters that occur twice are passed twice, and the script removes
            // the duplicates.
            auto g = AnnotFontEmbedding::resolveGlyph(1, false, false, c);
            ASSERT_TRUE(g);
            args.push_back(std::to_string(g->glyphId));
        }
    }
    const auto r = fonttest::runPython(*dir_, "glyphs.py", kGlyphScript, args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream in(r.output);
    std::string word, outlined, expected;
    // The starting values differ, so the comparison below fails if the script prints no "glyphs"
    // line.
    int subsetGlyphs = -1, sourceGlyphs = -2;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        ls >> word;
        if (word == "glyphs") ls >> subsetGlyphs >> sourceGlyphs;
        // "outlined" and "expected" both have 8 letters, so both cuts leave the same leading space
        // and the lists stay comparable.
        if (word == "outlined") outlined = line.substr(8);
        if (word == "expected") expected = line.substr(8);
    }
    // The subset keeps the number of glyphs of the full face, so glyph ids mean the same in both.
    // The glyphs that are not drawn are merely empty.
    EXPECT_EQ(subsetGlyphs, sourceGlyphs);
    EXPECT_GT(sourceGlyphs, 1000);
    // Without this, two empty lists would count as equal.
    EXPECT_FALSE(expected.empty());
    // Equality works both ways: no drawn glyph has lost its outline and no other glyph has kept
    // one.
    EXPECT_EQ(outlined, expected);

    // FreeType reads the font as well, since fontTools alone would not show that a renderer can
    // load it.
    const auto face = fonttest::freeTypeLoad(*dir_, "embedded.ttf", *font);
    ASSERT_TRUE(face.opened) << face.raw;
    EXPECT_EQ(face.glyphs, sourceGlyphs);
    EXPECT_EQ(face.bad, 0);
}

TEST_F(WritersDemoTest, PngAndZipPassTheirCheckers) {
    ASSERT_EQ(demo_->exitCode, 0) << demo_->output;
    REQUIRE_TOOL("pngcheck");
    const auto png = runShell("pngcheck " + shellQuoted(file("writers-demo.png")));
    EXPECT_EQ(png.exitCode, 0) << png.output;
    EXPECT_NE(png.output.find("256x64"), std::string::npos) << png.output;

    REQUIRE_TOOL("unzip");
    const auto zip = runShell("unzip -t " + shellQuoted(file("writers-demo.zip")));
    EXPECT_EQ(zip.exitCode, 0) << zip.output;
    for (const char* name : {"readme.txt", "gradient.png", "demo.pdf"}) {
        // unzip pads the names to line up its columns, so any number of spaces may stand before
        // OK.
        EXPECT_TRUE(std::regex_search(zip.output, std::regex(std::string("testing: ") + name + " +OK")))
            << name << "\n" << zip.output;
    }
    // The PDF inside is the one beside it.
    const std::string inner = (dir_->path() / "inner.pdf").string();
    // With -p, unzip writes only the file's contents, so the redirected copy can be compared byte
    // for byte.
    ASSERT_EQ(runShell("unzip -p " + shellQuoted(file("writers-demo.zip")) + " demo.pdf > " + shellQuoted(inner)).exitCode, 0);
    EXPECT_EQ(fonttest::readFile(inner), fonttest::readFile(file("writers-demo.pdf")));
}

// Not part of the fixture above, because these runs must not touch the shared output folder.
TEST(WritersDemoRefusalTest, RefusesFoldersItCannotWrite) {
    REQUIRE_DEMO();
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const fs::path base = dir.path();
    dir.write("a-file.txt", "x");
    const fs::path readOnly = base / "read-only";
    fs::create_directory(readOnly);
    // The owner may still list and enter the folder but cannot create files in it.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);

    struct Case {
        std::string what;
        // Goes into the command line as it stands, so each case does its own quoting. An empty
        // string passes no argument, while two single quotes pass one empty argument.
        std::string args;
        std::string message;
        bool skip = false;
    };
    const std::vector<Case> cases{
        {"missing folder", shellQuoted((base / "missing").string()), "does not exist"},
        {"a file, not a folder", shellQuoted((base / "a-file.txt").string()), "not a folder"},
        {"a folder no one may create files in", "/proc", "cannot write into"},
        // The permission bits do not stop root.
        {"a read-only folder", shellQuoted(readOnly.string()), "cannot write into", ::geteuid() == 0},
        {"no argument", "", "usage: writers-demo OUTDIR"},
        {"an empty argument", "''", "usage: writers-demo OUTDIR"},
        {"two arguments", shellQuoted(base.string()) + " " + shellQuoted(base.string()), "usage: writers-demo OUTDIR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.skip) continue;
        const auto r = runShell(shellQuoted(kDemo) + " " + c.args);
        // Bad arguments end with 2, a folder it cannot write into with 1.
        EXPECT_EQ(r.exitCode, c.message.rfind("usage:", 0) == 0 ? 2 : 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // A refused run must not claim to have written any file.
        EXPECT_EQ(r.output.find("wrote "), std::string::npos) << r.output;
    }
    fs::permissions(readOnly, fs::perms::owner_all);
    // The case with two arguments names this writable folder twice, so a PDF here would mean that
    // the tool wrote before it checked its arguments.
    EXPECT_FALSE(fs::exists(base / "writers-demo.pdf"));
    EXPECT_TRUE(fs::is_empty(readOnly));
}

}  // namespace
