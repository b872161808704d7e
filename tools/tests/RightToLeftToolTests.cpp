// Hebrew and Arabic text through the program's own exports (orv-convert), as
// a reader of those languages would check them: the PNG drawn as HarfBuzz's
// hb-view draws the same sentences in the same fonts and sizes; every word
// found by pdftotext in the PDF, in reading order; the SVG holding its
// runs as stored, which rsvg-convert lays out the same; the PowerPoint deck
// marking its right-to-left paragraphs, which LibreOffice shows in the same
// order; and a deck LibreOffice wrote from a presentation of Hebrew and
// Arabic paragraphs, imported and exported again.
// ctest-labels: rtl export import
// ctest-tools: orv-convert
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"
#include "tools/tests/PngPixels.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;

const fs::path kTool = testsupport::toolPath("orv-convert");

const std::string kHebrew = "שלום עולם, זהו מבחן";
const std::string kArabic = "مرحبا بالعالم هذا اختبار";
// Words with lam-alef, the ligature that stands for two letters.
const std::string kLamAlef = "سلام عليكم لا إله";
const std::string kMixed = "The word שלום means peace";

// The faces the font layer draws these scripts in: Hebrew is in the first
// family slot's face, Arabic in the supplementary face.
const char* const kHebrewFace = "Liberation Sans";
const char* const kArabicFace = "DejaVu Sans";

// PNG export draws 144 dpi: 36 pt text is 48 design pixels, 72 picture pixels.
constexpr double kSizePt = 36;
constexpr int kPicturePx = 72;

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The words of a reader's text: bidi controls (pdftotext writes them around
// neutral characters) dropped, punctuation at either end of a word cut off.
std::vector<std::string> readWords(const std::string& text) {
    std::string plain = text;
    for (const char* control : {"\u200E", "\u200F", "\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066",
                                "\u2067", "\u2068", "\u2069"})
        for (size_t at = plain.find(control); at != std::string::npos; at = plain.find(control))
            plain.replace(at, std::string_view(control).size(), " ");
    std::vector<std::string> out;
    for (std::string w : words(plain)) {
        for (bool cut = true; cut && !w.empty();) {
            cut = false;
            for (const std::string_view mark : {".", ",", "!", "?", "\u060C", "\u06D4"}) {
                if (w.ends_with(mark)) w.resize(w.size() - mark.size()), cut = true;
                if (w.starts_with(mark)) w.erase(0, mark.size()), cut = true;
            }
        }
        if (!w.empty()) out.push_back(w);
    }
    return out;
}

// Whether the sentence's words stand one after another in the text.
bool readsInOrder(const std::string& text, const std::string& sentence) {
    const std::vector<std::string> all = readWords(text), wanted = readWords(sentence);
    return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
}

// Whether the sentence's letters stand one after another in the text, however
// a reader cut them into words (pdftotext cuts the PDF cairo writes of
// Arabic after every letter that joins nothing on its left).
bool lettersInOrder(const std::string& text, const std::string& sentence) {
    std::string all, wanted;
    for (const std::string& w : readWords(text)) all += w;
    for (const std::string& w : readWords(sentence)) wanted += w;
    return contains(all, wanted);
}

// One text object per sentence, one below the other.
std::string workspace(const std::vector<std::string>& texts, double sizePt = kSizePt) {
    std::string annots;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) annots += ",";
        annots += "{\"id\":\"t" + std::to_string(i) + "\",\"type\":\"text\",\"x\":40,\"y\":" +
                  std::to_string(40 + 120 * i) + ",\"text\":\"" + texts[i] + "\",\"size\":" + std::to_string(sizePt) +
                  ",\"color\":\"#000000\",\"textAlign\":\"left\",\"autoWidth\":true}";
    }
    return "{\"version\":7,\"activeLayout\":0,\"layouts\":[{\"name\":\"RTL\",\"paper\":\"794x1123\",\"annots\":[" +
           annots + "]}]}";
}

// ----- Pictures as ink -------------------------------------------------------------------------------

struct Ink {
    int width = 0, height = 0;
    std::vector<bool> on;  // darker than half grey over white
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && on[y * width + x]; }
};

std::optional<Ink> readInk(const fs::path& png) {
    const std::optional<testpng::Rgba> image = testpng::readPng(png);
    if (!image) return std::nullopt;
    Ink ink{image->width, image->height, std::vector<bool>(static_cast<size_t>(image->width) * image->height)};
    for (size_t i = 0; i < ink.on.size(); ++i) {
        const uint8_t* p = &image->pixels[i * 4];
        const double a = p[3] / 255.0;
        const double grey = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) * a + 255 * (1 - a);
        ink.on[i] = grey < 128;
    }
    return ink;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
    bool empty() const { return x1 < x0; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

Box inkBox(const Ink& ink, Box within = {0, 0, 1 << 30, 1 << 30}) {
    Box b{1 << 30, 1 << 30, -1, -1};
    for (int y = std::max(within.y0, 0); y <= std::min(within.y1, ink.height - 1); ++y)
        for (int x = std::max(within.x0, 0); x <= std::min(within.x1, ink.width - 1); ++x)
            if (ink.at(x, y)) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
    return b;
}

// Ink within a pixel of (x, y).
bool inkNear(const Ink& ink, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (ink.at(x + dx, y + dy)) return true;
    return false;
}

// The share of the text box's pixels that differ between two drawings of
// it, their ink boxes laid onto each other (within a pixel either way, for
// rounding of the two renderers' origins). A pixel differs when it is ink in
// one drawing and the other has none within a pixel of it: the program
// rasterises glyphs at twice their size and HarfBuzz's cairo at their size,
// so their edges fall up to a pixel apart.
double inkDifference(const Ink& a, const Box& boxA, const Ink& b, const Box& boxB) {
    double best = 1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int ox = boxB.x0 - boxA.x0 + dx, oy = boxB.y0 - boxA.y0 + dy;
            const int w = std::max(boxA.width(), boxB.width()) + 2, h = std::max(boxA.height(), boxB.height()) + 2;
            long differing = 0;
            for (int y = -1; y < h - 1; ++y)
                for (int x = -1; x < w - 1; ++x) {
                    const int ax = boxA.x0 + x, ay = boxA.y0 + y;
                    const bool inA = a.at(ax, ay), inB = b.at(ax + ox, ay + oy);
                    if ((inA && !inkNear(b, ax + ox, ay + oy)) || (inB && !inkNear(a, ax, ay))) ++differing;
                }
            best = std::min(best, static_cast<double>(differing) / (static_cast<double>(w) * h));
        }
    return best;
}

// ----- The fixture -----------------------------------------------------------------------------------

class RightToLeftTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
        ::setenv("LANGUAGE", "ja_JP", 1);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    static RunResult check(const std::string& program, const std::vector<std::string>& args) {
        return testsupport::runOnPath(program, args);
    }

    // The file fontconfig gives for a family: the one the font layer opens.
    static std::string faceFile(const char* family) {
        return check("fc-match", {"-f", "%{file}", family}).out;
    }

    // Converts a workspace of the texts to `out` with the program's export.
    void convert(const std::vector<std::string>& texts, const std::string& out, double sizePt = kSizePt) {
        const std::string orv = path(fs::path(out).stem().string() + ".orv");
        write(orv, workspace(texts, sizePt));
        const RunResult r = testsupport::run(kTool, {orv, path(out)});
        ASSERT_EQ(r.exitCode, 0) << r.both();
    }

    // hb-view's drawing of the text in the face, kerning off: the program
    // measures text as the sum of its characters' advances.
    std::optional<Ink> harfBuzz(const std::string& text, const std::string& faceFile, const std::string& name,
                                const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--font-file=" + faceFile, "--font-size=" + std::to_string(kPicturePx),
                                         "--margin=0", "--features=-kern", "-O", "png", "-o", path(name)};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("--text=" + text);
        const RunResult r = check("hb-view", args);
        EXPECT_EQ(r.exitCode, 0) << r.both();
        return readInk(path(name));
    }

    // The text, one word after another from the right, each word as hb-view
    // draws it in `face`, the words a space of `spaceFace` apart: the
    // program draws letters in the face that has them and the space in its
    // first family's face.
    std::optional<Ink> harfBuzzWords(const std::string& text, const std::string& face, const std::string& spaceFace,
                                     const std::vector<std::string>& more = {}) {
        const RunResult shaped = check("hb-shape", {"--font-file=" + spaceFace, "--font-size=" +
                                                    std::to_string(kPicturePx), "--output-format=json", "--text= "});
        const size_t at = shaped.out.find("\"ax\":");
        if (shaped.exitCode != 0 || at == std::string::npos) return std::nullopt;
        const int space = std::atoi(shaped.out.c_str() + at + 5);
        std::vector<Ink> pieces;
        int total = 0, height = 0;
        const std::vector<std::string> list = words(text);
        for (size_t i = 0; i < list.size(); ++i) {
            std::optional<Ink> ink = harfBuzz(list[i], face, "word" + std::to_string(i) + ".png", more);
            if (!ink) return std::nullopt;
            total += ink->width + (i ? space : 0);
            height = std::max(height, ink->height);
            pieces.push_back(std::move(*ink));
        }
        Ink line{total, height, std::vector<bool>(static_cast<size_t>(total) * height)};
        int right = total;
        for (const Ink& piece : pieces) {
            const int left = right - piece.width;
            for (int y = 0; y < piece.height; ++y)
                for (int x = 0; x < piece.width; ++x)
                    if (piece.at(x, y)) line.on[static_cast<size_t>(y) * total + left + x] = true;
            right = left - space;
        }
        return line;
    }

    static void requireCheckers() {
        for (const char* program : {"hb-view", "hb-shape", "fc-match", "pdftotext", "rsvg-convert", "unzip"})
            ORV_REQUIRE_PROGRAM(program);
    }
};

// ----- PNG ---------------------------------------------------------------------------------------------

TEST_F(RightToLeftTool, SentencesAreDrawnInTheirOrderAndJoinedFormsAsHarfBuzzDrawsThem) {
    requireCheckers();
    const std::string hebrewFile = faceFile(kHebrewFace), arabicFile = faceFile(kArabicFace);
    ASSERT_TRUE(fs::exists(hebrewFile)) << hebrewFile;
    ASSERT_TRUE(fs::exists(arabicFile)) << arabicFile;

    convert({kHebrew}, "hebrew.png");
    convert({kArabic}, "arabic.png");
    const std::optional<Ink> hebrew = readInk(path("hebrew.png")), arabic = readInk(path("arabic.png"));
    ASSERT_TRUE(hebrew && arabic);

    struct Case {
        const char* what;
        const Ink& ours;
        std::optional<Ink> reference;
        std::optional<Ink> wrong;  // the way the text came out before: logical order, letters alone
    };
    const Case cases[] = {
        {"hebrew", *hebrew, harfBuzz(kHebrew, hebrewFile, "hb-hebrew.png"),
         harfBuzz(kHebrew, hebrewFile, "hb-hebrew-ltr.png", {"--direction=ltr"})},
        {"arabic", *arabic, harfBuzzWords(kArabic, arabicFile, hebrewFile),
         harfBuzzWords(kArabic, arabicFile, hebrewFile, {"--direction=ltr", "--features=-kern,-init,-medi,-fina"})},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.reference && c.wrong) << c.what;
        const Box ours = inkBox(c.ours), reference = inkBox(*c.reference), wrong = inkBox(*c.wrong);
        ASSERT_FALSE(ours.empty()) << c.what;
        // The same size of ink, within two pixels either way.
        EXPECT_NEAR(ours.width(), reference.width(), 2) << c.what;
        EXPECT_NEAR(ours.height(), reference.height(), 2) << c.what;
        EXPECT_LE(inkDifference(c.ours, ours, *c.reference, reference), 0.02) << c.what;
        // The comparison tells the old drawing apart.
        EXPECT_GT(inkDifference(c.ours, ours, *c.wrong, wrong), 0.1) << c.what;
    }
}

// ----- PDF ---------------------------------------------------------------------------------------------

TEST_F(RightToLeftTool, PdftotextFindsEveryWordOfThePdfInReadingOrder) {
    requireCheckers();
    // pdftotext reads a page in the direction most of its text has, so the
    // Latin sentence with a Hebrew word has a page of its own.
    const std::vector<std::vector<std::string>> pages = {{kHebrew, kArabic, kLamAlef}, {kMixed}};
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::string pdf = "rtl" + std::to_string(p) + ".pdf";
        convert(pages[p], pdf, 18);
        const RunResult text = check("pdftotext", {path(pdf), "-"});
        ASSERT_EQ(text.exitCode, 0) << text.both();
        for (const std::string& sentence : pages[p]) {
            for (const std::string& word : readWords(sentence))
                EXPECT_TRUE(contains(text.out, word)) << word << "\n" << text.out;
            EXPECT_TRUE(readsInOrder(text.out, sentence)) << sentence << "\n" << text.out;
        }
    }
}

// ----- SVG ---------------------------------------------------------------------------------------------

TEST_F(RightToLeftTool, TheSvgHoldsItsRunsAsStoredAndReadersLayThemOutTheSame) {
    requireCheckers();
    convert({kHebrew, kArabic}, "rtl.svg", 18);
    const std::string svg = base::readFile(dir / "rtl.svg").value_or("");
    // Logical order, unshaped, each right-to-left run marked so.
    EXPECT_TRUE(contains(svg, "direction=\"rtl\"")) << svg;
    EXPECT_TRUE(contains(svg, ">" + kHebrew + "</text>")) << svg;
    EXPECT_TRUE(contains(svg, ">" + kArabic + "</text>")) << svg;
    // rsvg-convert orders and joins the characters itself; pdftotext reads
    // its PDF back word for word.
    ASSERT_EQ(check("rsvg-convert", {"-f", "pdf", "-o", path("rsvg.pdf"), path("rtl.svg")}).exitCode, 0);
    const RunResult text = check("pdftotext", {path("rsvg.pdf"), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.both();
    EXPECT_TRUE(readsInOrder(text.out, kHebrew)) << text.out;
    EXPECT_TRUE(lettersInOrder(text.out, kArabic)) << text.out;

    // Drawn where the program draws it: the ink of each line ends at the
    // same right edge as in the PNG export.
    convert({kHebrew, kArabic}, "rtl.png", 18);
    ASSERT_EQ(check("rsvg-convert", {"-z", "1.5", "-o", path("rsvg.png"), path("rtl.svg")}).exitCode, 0);
    const std::optional<Ink> ours = readInk(path("rtl.png")), theirs = readInk(path("rsvg.png"));
    ASSERT_TRUE(ours && theirs);
    for (const int top : {0, 180}) {
        const Box band{0, top, 1 << 30, top + 179};
        const Box a = inkBox(*ours, band), b = inkBox(*theirs, band);
        ASSERT_FALSE(a.empty() || b.empty()) << top;
        EXPECT_NEAR(a.x1, b.x1, 3) << top;
        EXPECT_NEAR(a.width(), b.width(), 0.05 * a.width()) << top;
    }
}

// ----- PowerPoint --------------------------------------------------------------------------------------

// LibreOffice's reading of a deck, as the PDF it draws.
std::string officeText(const fs::path& dir, const fs::path& deck) {
    const RunResult r = testsupport::run(*testsupport::findProgram("soffice"),
                                         {"--headless", "-env:UserInstallation=file://" + (dir / "office").string(),
                                          "--convert-to", "pdf", "--outdir", (dir / "office-pdf").string(),
                                          deck.string()});
    if (r.exitCode != 0) return "";
    const fs::path pdf = dir / "office-pdf" / (deck.stem().string() + ".pdf");
    return testsupport::run(*testsupport::findProgram("pdftotext"), {pdf.string(), "-"}).out;
}

TEST_F(RightToLeftTool, ThePowerPointDeckMarksItsRightToLeftParagraphsAndLibreOfficeReadsThemInOrder) {
    requireCheckers();
    ORV_REQUIRE_PROGRAM("soffice");
    convert({kHebrew, kArabic, "Latin stays left to right"}, "rtl.pptx", 18);
    const RunResult slide = check("unzip", {"-p", path("rtl.pptx"), "ppt/slides/slide1.xml"});
    ASSERT_EQ(slide.exitCode, 0) << slide.both();
    // Stored text, paragraphs marked right to left and set from the right.
    EXPECT_TRUE(contains(slide.out, "<a:pPr algn=\"r\" rtl=\"1\">")) << slide.out;
    EXPECT_TRUE(contains(slide.out, "<a:t>" + kHebrew + "</a:t>")) << slide.out;
    EXPECT_TRUE(contains(slide.out, "<a:t>" + kArabic + "</a:t>")) << slide.out;
    EXPECT_TRUE(contains(slide.out, "<a:pPr algn=\"l\">")) << slide.out;

    const std::string office = officeText(dir, dir / "rtl.pptx");
    EXPECT_TRUE(readsInOrder(office, kHebrew)) << office;
    EXPECT_TRUE(readsInOrder(office, kArabic)) << office;
}

TEST_F(RightToLeftTool, ADeckLibreOfficeWroteComesInAndGoesOutRightToLeft) {
    requireCheckers();
    ORV_REQUIRE_PROGRAM("soffice");
    const fs::path deck =
        testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata") / "libreoffice/rtl-text.pptx";
    ORV_REQUIRE(fs::exists(deck), deck.string() + " is missing (tools/testdata-pptx.sh makes it)");
    const RunResult r = testsupport::run(kTool, {deck.string(), path("again.pptx")});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    const std::string before = officeText(dir, deck), after = officeText(dir, dir / "again.pptx");
    ASSERT_FALSE(before.empty());
    // Every paragraph of the deck reads as LibreOffice read the original.
    for (const std::string paragraph :
         {"שלום עולם, זהו מבחן.", "הטקסט נכתב מימין לשמאל.", "مرحبا بالعالم، هذا اختبار.",
          "النص العربي يكتب من اليمين."}) {
        EXPECT_TRUE(readsInOrder(before, paragraph)) << paragraph << "\n" << before;
        EXPECT_TRUE(readsInOrder(after, paragraph)) << paragraph << "\n" << after;
    }
    const RunResult slide = check("unzip", {"-p", path("again.pptx"), "ppt/slides/slide1.xml"});
    EXPECT_TRUE(contains(slide.out, "rtl=\"1\"")) << slide.out;
}

}  // namespace
