// Hangul and Devanagari text of real PDF files (Debian's reference cards in
// Korean and Hindi) placed on a layout and written out as PDF: poppler's
// pdftotext finds the card's letters (and its Korean words) again, and
// pdffonts lists no font of the export that is not embedded. Once as the cards come, and once with every
// text object's embedded face taken away (as text from a PDF that embeds no
// font for it): then the system face fontconfig finds for the script is the
// one embedded. Arabic written by WeasyPrint comes back with each vowel mark
// after its letter and drawn where the original draws it, over the letter.
// ctest-labels: export import
// ctest-tools: orv-convert
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/tests/PDFRealFiles.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;

const fs::path kTool = testsupport::toolPath("orv-convert");

// Letters and words of one script (words: maximal runs of its letters and
// marks) that the export's text shares with the original's, as multisets;
// prints "letters common words common".
constexpr const char* kScriptRecall = R"PY(
import collections, re, subprocess, sys
ranges = {"hangul": "\uac00-\ud7a3", "devanagari": "\u0900-\u097f"}
def text(pdf):
    return subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
a, b = text(sys.argv[1]), text(sys.argv[2])
for rx in ("[" + ranges[sys.argv[3]] + "]", "[" + ranges[sys.argv[3]] + "]+"):
    x, y = collections.Counter(re.findall(rx, a)), collections.Counter(re.findall(rx, b))
    print(sum(x.values()), sum((x & y).values()), end=" ")
)PY";

// Takes every text object's embedded face away.
constexpr const char* kStripFaces = R"PY(
import json, sys
def strip(v):
    if isinstance(v, dict):
        v.pop("embeddedFontId", None)
        for x in v.values(): strip(x)
    elif isinstance(v, list):
        for x in v: strip(x)
w = json.load(open(sys.argv[1], encoding="utf-8"))
strip(w)
json.dump(w, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
)PY";

struct Card {
    const char* language;
    const char* script;
};

void PrintTo(const Card& card, std::ostream* os) { *os << card.language; }

class ImportedScriptsPdf : public testsupport::ToolTestFixture, public testing::WithParamInterface<Card> {
protected:
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* program : {"pdftotext", "pdffonts", "qpdf", "python3"}) ORV_REQUIRE_PROGRAM(program);
        card = unpackedCache() / "usr/share/doc/debian-refcard" /
               (std::string("refcard-") + GetParam().language + "-a4.pdf");
        ORV_REQUIRE(fs::exists(card), card.string() + " is missing (tools/testdata-pdf.sh unpacks debian-refcard)");
        ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
    }

    static RunResult tool(const std::string& program, const std::vector<std::string>& args) {
        const auto found = testsupport::findProgram(program);
        if (!found) return RunResult{};
        return testsupport::run(*found, args);
    }

    // Into a workspace, or every layout into one PDF.
    void convert(const fs::path& in, const fs::path& out) {
        std::vector<std::string> args{in.string(), out.string()};
        if (out.extension() == ".pdf") args.insert(args.end(), {"--layout", "all"});
        const RunResult r = testsupport::run(kTool, args);
        ASSERT_EQ(r.exitCode, 0) << r.both();
    }

    // Every font pdffonts lists is embedded; at least one is listed.
    static void expectEveryFontEmbedded(const fs::path& pdf) {
        const RunResult r = tool("pdffonts", {pdf.string()});
        ASSERT_EQ(r.exitCode, 0) << r.both();
        std::istringstream lines(r.out);
        std::string line;
        int fonts = 0;
        for (int n = 0; std::getline(lines, line); ++n) {
            if (n < 2 || line.empty()) continue;  // the heading and its rule
            ++fonts;
            // name, type words, encoding, then emb sub uni and the object id.
            std::istringstream cols(line);
            std::vector<std::string> c;
            for (std::string w; cols >> w;) c.push_back(w);
            ASSERT_GE(c.size(), 6u) << line;
            EXPECT_EQ(c[c.size() - 5], "yes") << "not embedded: " << line;
        }
        EXPECT_GT(fonts, 0) << r.out;
    }

    struct Recall {
        double letters = 0;
        double words = 0;
    };
    // The shares of the card's letters and words of its script that the
    // export keeps.
    Recall recall(const fs::path& exported) {
        const RunResult r = tool("python3", {"-c", kScriptRecall, card.string(), exported.string(), GetParam().script});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        std::istringstream in(r.out);
        double letters = 0, commonLetters = 0, words = 0, commonWords = 0;
        in >> letters >> commonLetters >> words >> commonWords;
        EXPECT_GT(words, 100) << "the card has fewer words of its script than expected: " << r.out;
        if (letters <= 0 || words <= 0) return {};
        return {commonLetters / letters, commonWords / words};
    }

    void expectTextSurvives(const fs::path& exported) {
        const RunResult check = tool("qpdf", {"--check", exported.string()});
        EXPECT_EQ(check.exitCode, 0) << check.both();
        expectEveryFontEmbedded(exported);
        const Recall r = recall(exported);
        EXPECT_GE(r.letters, 0.99) << exported;
        // Korean words are cut by spaces the card draws; where Devanagari
        // words part is the import's matter, so only Hangul words count.
        if (std::string(GetParam().script) == "hangul") {
            EXPECT_GE(r.words, 0.95) << exported;
        }
    }

    fs::path card;
};

TEST_P(ImportedScriptsPdf, TheScriptComesBackAndEveryFontIsEmbedded) {
    const fs::path out = dir / "card.pdf";
    convert(card, out);
    if (HasFatalFailure()) return;
    expectTextSurvives(out);
}

TEST_P(ImportedScriptsPdf, WithoutEmbeddedFacesTheSystemFaceForTheScriptIsEmbedded) {
    const fs::path orv = dir / "card.orv", stripped = dir / "stripped.orv", out = dir / "stripped.pdf";
    convert(card, orv);
    if (HasFatalFailure()) return;
    const RunResult strip = tool("python3", {"-c", kStripFaces, orv.string(), stripped.string()});
    ASSERT_EQ(strip.exitCode, 0) << strip.both();
    convert(stripped, out);
    if (HasFatalFailure()) return;
    expectTextSurvives(out);
}

// The glyphs an exported page draws, as mutool traces them: for every mark
// fatha (U+064E), the character drawn next and how far right of the mark it
// starts, in ems; then the page's text as pdftotext reads it.
constexpr const char* kFathaPlaces = R"PY(
import re, subprocess, sys
trace = subprocess.run(["mutool", "trace", sys.argv[1], "1"], capture_output=True, text=True).stdout
spans = re.findall(r'<span [^>]*trm="([-0-9. ]+)"[^>]*>(.*?)</span>', trace, re.S)
for trm, body in spans:
    size = float(trm.split()[0])
    glyphs = re.findall(r'<g unicode="([^"]*)"[^>]* x="([-0-9.]+)"', body)
    for k, (u, x) in enumerate(glyphs):
        if u == "\u064e":
            nxt = glyphs[k + 1] if k + 1 < len(glyphs) else ("", "nan")
            print("fatha", hex(ord(nxt[0])) if nxt[0] else "none", "%.4f" % ((float(nxt[1]) - float(x)) / size))
print(subprocess.run(["pdftotext", sys.argv[1], "-"], capture_output=True, text=True).stdout)
)PY";

class ImportedArabicPdf : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* program : {"pdftotext", "mutool", "python3"}) ORV_REQUIRE_PROGRAM(program);
        ORV_REQUIRE(fs::exists(page), page.string() + " is missing (tools/testdata-pdf.sh makes it with weasyprint)");
        ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
    }
    const fs::path page = unpackedCache() / "made/weasyprint/arabic.pdf";
};

// The page's one vowel mark, the fatha on the first letter of "habibi": the
// original draws it just before its letter (pdftotext reads the word with
// the mark after the letter). The export draws it at the letter's origin,
// before the letter, in the page's own face and in the system's.
TEST_F(ImportedArabicPdf, VowelMarksComeBackAfterTheirLettersAndOverThem) {
    const fs::path orv = dir / "page.orv", stripped = dir / "stripped.orv";
    const RunResult saved = testsupport::run(kTool, {page.string(), orv.string()});
    ASSERT_EQ(saved.exitCode, 0) << saved.both();
    const RunResult strip = testsupport::run(*testsupport::findProgram("python3"), {"-c", kStripFaces, orv.string(), stripped.string()});
    ASSERT_EQ(strip.exitCode, 0) << strip.both();
    const std::string habibi = "\u062D\u064E\u0628\u064A\u0628\u064A";
    for (const fs::path& in : {page, stripped}) {
        SCOPED_TRACE(in.filename().string());
        const fs::path out = dir / (in.stem().string() + "-out.pdf");
        const RunResult r = testsupport::run(kTool, {in.string(), out.string(), "--layout", "all"});
        ASSERT_EQ(r.exitCode, 0) << r.both();
        const RunResult places = testsupport::run(*testsupport::findProgram("python3"), {"-c", kFathaPlaces, out.string()});
        ASSERT_EQ(places.exitCode, 0) << places.both();
        std::istringstream lines(places.out);
        int marks = 0;
        for (std::string line; std::getline(lines, line) && line.starts_with("fatha ");) {
            ++marks;
            std::istringstream cols(line.substr(6));
            std::string next;
            double offset = 0;
            cols >> next >> offset;
            // Drawn before hah, from the same origin.
            EXPECT_EQ(next, "0x62d") << places.out;
            EXPECT_LT(std::abs(offset), 0.01) << places.out;
        }
        EXPECT_EQ(marks, 1) << places.out;
        EXPECT_NE(places.out.find(habibi), std::string::npos) << places.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, ImportedScriptsPdf,
                         testing::Values(Card{"ko", "hangul"}, Card{"hi", "devanagari"}),
                         [](const testing::TestParamInfo<Card>& info) { return std::string(info.param.language); });

}  // namespace
