// Text recognition on images drawn with the font layer's rasteriser: Latin
// and Japanese lines, line rectangles against the drawn ink, transparent
// backgrounds, blank images, refused arguments, the language list, the data
// folder search and one engine per thread.
// ctest-labels: render

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Utf.h"
#include "native/GlyphRaster.h"
#include "native/QVNative.h"
#include "native/QVOcr.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

namespace {

// The folder search is expected to return exactly this text when the prefix lacks a language. The
// checks compare whole strings, so a trailing slash here would fail them.
const char* const kDebianData = "/usr/share/tesseract-ocr/5/tessdata";

// Bounds start inverted, so the first ink pixel sets all four sides through min and max. Ink in
// columns 3 to 7 gives left 3 and right 8, a width of right - left = 5. Text that leaves no ink
// keeps the inverted box.
struct Box {
    int left = std::numeric_limits<int>::max();
    int top = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();  // exclusive
    int bottom = std::numeric_limits<int>::min();
};

// An RGBA canvas, white and opaque unless asked otherwise, onto which text is
// drawn in black with the rasteriser's coverage.
class Canvas {
public:
    // Four bytes per pixel, rows packed without padding. The cast comes first so that the whole
    // product is computed in size_t rather than int.
    Canvas(int w, int h, bool transparent = false) : w_(w), h_(h), px_(size_t(w) * h * 4) {
        for (size_t i = 0; i < px_.size(); i += 4) {
            if (transparent) {
                // Alpha 0 matters beyond the look of the canvas: paint() reads it to decide
                // whether ink goes into the colour or the alpha.
                px_[i] = px_[i + 1] = px_[i + 2] = px_[i + 3] = 0;
            } else {
                px_[i] = px_[i + 1] = px_[i + 2] = px_[i + 3] = 255;
            }
        }
    }

    // Draws UTF-8 text with its baseline at y, pen starting at x, in the
    // "Arial" slot (characters it lacks come from "Yu Gothic UI"). Returns the
    // bounds of the ink.
    Box draw(const std::string& text, int x, int baseline, int px) {
        Box ink;
        std::unique_ptr<QVGlyphBaker, void (*)(QVGlyphBaker*)> baker(qvGlyphBakerCreate(), qvGlyphBakerDestroy);
        // One buffer serves all the glyphs of the call, each overwriting the one before, so a
        // glyph has to be painted before the next is rasterised.
        std::vector<uint8_t> buf(1 << 20);
        float pen = float(x);
        // The loop goes by UTF-16 unit, so a character beyond U+FFFF would reach the rasteriser as
        // two separate halves. The strings drawn in these tests have none.
        for (char16_t unit : base::utf8ToUtf16(text)) {
            int32_t gw = 0, gh = 0;
            float ox = 0, oy = 0, adv = 0;
            // Status 0 leaves a bitmap to paint and a negative one fails the test. A positive one
            // paints nothing, but the pen still moves on by adv.
            const int32_t status = qvGlyphBakerRasterize(baker.get(), unit, px, 0, buf.data(),
                                                         int32_t(buf.size()), &gw, &gh, &ox, &oy, &adv);
            EXPECT_GE(status, 0) << "glyph " << int(unit);
            if (status == 0) {
                // Rows in buf lie pitch bytes apart, which need not equal gw, so a pixel is found
                // at r * pitch + c.
                const int64_t pitch = GlyphRaster::glyphPitch(gw);
                // The pen stays fractional and only the glyph's position is rounded, so rounding
                // errors do not add up along the line.
                const int left = int(std::lround(pen + ox));
                // oy counts upwards from the baseline while canvas rows count downwards, hence the
                // subtraction: baseline 44 with oy 23 puts the top row at 21.
                const int top = baseline - int(std::lround(oy));
                for (int r = 0; r < gh; ++r) {
                    for (int c = 0; c < gw; ++c) {
                        const uint8_t level = buf[size_t(r * pitch + c)];
                        // Empty pixels of the bitmap must not widen the ink box, which the tests
                        // compare with the recognised rectangle.
                        if (level == 0) continue;
                        const int X = left + c, Y = top + r;
                        // Pixels off the canvas are dropped before the box is updated, so the
                        // returned bounds cover only ink that is really in the image.
                        if (X < 0 || Y < 0 || X >= w_ || Y >= h_) continue;
                        paint(X, Y, GlyphRaster::atlasCoverage(level));
                        ink.left = std::min(ink.left, X), ink.top = std::min(ink.top, Y);
                        ink.right = std::max(ink.right, X + 1), ink.bottom = std::max(ink.bottom, Y + 1);
                    }
                }
            }
            pen += adv;
        }
        return ink;
    }

    const uint8_t* data() const { return px_.data(); }
    uint32_t width() const { return uint32_t(w_); }
    uint32_t height() const { return uint32_t(h_); }

private:
    // Black ink of this coverage: darkens an opaque pixel, or on a
    // transparent one becomes black with the coverage as its alpha.
    void paint(int x, int y, uint8_t coverage) {
        uint8_t* p = &px_[(size_t(y) * w_ + x) * 4];
        // Overlapping glyphs do not add up; the darker one wins. Coverage 200 on white gives 55,
        // and a later 100 keeps min(55, 155) = 55. Alpha is left at 255. A transparent pixel that
        // has reached full coverage also lands here, and stays black because its colour is already
        // 0.
        if (p[3] == 255) {
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min<int>(p[c], 255 - coverage));
        } else {
            p[0] = p[1] = p[2] = 0;
            p[3] = std::max(p[3], coverage);
        }
    }

    int w_, h_;
    std::vector<uint8_t> px_;
};

// A copy of one returned line that owns its text, so it stays valid after the library's array is
// freed. The position is the top left corner, in image pixels.
struct Line {
    std::string text;
    double x, y, w, h;
};

// The initial -1 is neither the 1 of success nor the 0 of refusal, so a result that was never
// filled in fails the status checks.
struct Result {
    int32_t status = -1;
    std::vector<Line> lines;
};

// Wraps the C call: checks its outputs, copies the lines and frees the array. Since count starts
// at -1, a call that leaves both outputs alone fails the check below, and the copying loop runs
// zero times.
Result recognize(const uint8_t* rgba, uint32_t w, uint32_t h) {
    Result r;
    QVOcrLine* lines = nullptr;
    int32_t count = -1;
    r.status = qvOcrRecognize(rgba, w, h, &lines, &count);
    EXPECT_EQ(count == 0, lines == nullptr);
    for (int32_t i = 0; i < count; ++i) r.lines.push_back({lines[i].text, lines[i].x, lines[i].y, lines[i].w, lines[i].h});
    // Freed only after the loop has copied each text into a std::string.
    qvOcrFreeLines(lines, count);
    return r;
}

// The lines, for failure messages.
std::string describe(const Result& r) {
    std::ostringstream out;
    for (const Line& l : r.lines) out << '"' << l.text << "\" at " << l.x << "," << l.y << " " << l.w << "x" << l.h << "\n";
    return out.str();
}

Result recognize(const Canvas& c) { return recognize(c.data(), c.width(), c.height()); }

// Splits at any run of whitespace, so comparing the result checks the words without depending on
// the spacing between them.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The line's rectangle holds the ink, give or take a few pixels, and reaches
// at most `outward` pixels beyond it.
void expectEncloses(const Line& line, const Box& ink, double outward = 4) {
    // Only the outward slack can be changed by the caller. With ink.left at 14 and the default of
    // 4, line.x may lie from 10 to 18; with outward 12 it may lie from 2 to 18.
    constexpr double kInward = 4;
    EXPECT_LE(line.x, ink.left + kInward);
    EXPECT_LE(line.y, ink.top + kInward);
    EXPECT_GE(line.x + line.w, ink.right - kInward);
    EXPECT_GE(line.y + line.h, ink.bottom - kInward);
    EXPECT_GE(line.x, ink.left - outward);
    EXPECT_GE(line.y, ink.top - outward);
    EXPECT_LE(line.x + line.w, ink.right + outward);
    EXPECT_LE(line.y + line.h, ink.bottom + outward);
}

// Sets the locale variables for one test and puts them back afterwards.
class LanguageEnvironment {
public:
    // All four variables are cleared first, so that only the given language has a say; null leaves
    // them all unset. They belong to the whole process, so an instance has to be created before a
    // test starts threads and must outlive them.
    explicit LanguageEnvironment(const char* language) {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // The value is copied at once, because the pointer from getenv may not survive the
            // changes to the environment that follow.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        if (language) setenv("LANGUAGE", language, 1);
    }
    // A variable that was unset is removed again rather than set to an empty string, which
    // programs can tell apart.
    ~LanguageEnvironment() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // One entry per name, in the order of kNames; nullopt means the variable was not set.
    std::vector<std::optional<std::string>> saved_;
};

// ---------------------------------------------------------------------------
// Recognition

TEST(TextRecognition, ReadsALatinLineWithEitherLanguageFirst) {
    Canvas canvas(360, 64);
    const Box ink = canvas.draw("Hello World 123", 12, 44, 32);
    // Both passes read the same canvas on the same thread, so the language preference changes
    // between two calls.
    for (const char* language : {"en_US", "ja_JP"}) {
        SCOPED_TRACE(language);
        LanguageEnvironment env(language);
        const Result r = recognize(canvas);
        ASSERT_EQ(r.status, 1);
        ASSERT_EQ(r.lines.size(), 1u) << describe(r);
        EXPECT_EQ(words(r.lines[0].text), (std::vector<std::string>{"Hello", "World", "123"}));
        EXPECT_EQ(r.lines[0].text, "Hello World 123");
        expectEncloses(r.lines[0], ink);
    }
}

// Japanese first or second, the line reads without the spaces the engine
// puts between ideographs when English leads.
TEST(TextRecognition, ReadsAJapaneseLineWithoutSpacesBetweenCharacters) {
    for (const char* language : {"ja_JP", "en_US"}) {
        for (int px : {24, 30, 40}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(px) + " px");
            LanguageEnvironment env(language);
            // At 24 px the canvas is 120 x 48, the pen starts at 24 and the baseline is at 36.
            // Three characters one em wide end at 96, leaving an em free on either side.
            Canvas canvas(px * 5, px * 2);
            const Box ink = canvas.draw("日本語", px, px * 3 / 2, px);
            const Result r = recognize(canvas);
            ASSERT_EQ(r.status, 1);
            ASSERT_EQ(r.lines.size(), 1u) << describe(r);
            EXPECT_EQ(r.lines[0].text, "日本語");
            // The engine's boxes for ideographs run loose by up to about
            // a third of the em below the glyphs.
            expectEncloses(r.lines[0], ink, px / 2.0);
        }
    }
}

TEST(TextRecognition, TwoLinesComeInReadingOrderEachEnclosingItsWords) {
    LanguageEnvironment env("en_US");
    Canvas canvas(320, 120);
    const Box first = canvas.draw("Quick brown fox", 12, 40, 28);
    const Box second = canvas.draw("Lazy dog 42", 12, 96, 28);
    const Result r = recognize(canvas);
    ASSERT_EQ(r.status, 1);
    // An ASSERT, because the checks below index both lines and must not run on a shorter list.
    ASSERT_EQ(r.lines.size(), 2u) << describe(r);
    EXPECT_EQ(words(r.lines[0].text), (std::vector<std::string>{"Quick", "brown", "fox"}));
    EXPECT_EQ(words(r.lines[1].text), (std::vector<std::string>{"Lazy", "dog", "42"}));
    expectEncloses(r.lines[0], first);
    expectEncloses(r.lines[1], second);
}

// Text on a transparent background is stored as transparent black with the
// ink in the alpha; read without the alpha the image would be all black.
TEST(TextRecognition, TransparentPixelsCountAsWhite) {
    LanguageEnvironment env("en_US");
    Canvas canvas(360, 64, /*transparent=*/true);
    const Box ink = canvas.draw("Hello World 123", 12, 44, 32);
    const Result r = recognize(canvas);
    ASSERT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 1u) << describe(r);
    EXPECT_EQ(words(r.lines[0].text), (std::vector<std::string>{"Hello", "World", "123"}));
    expectEncloses(r.lines[0], ink);
}

// A blank image is a success, status 1 with no lines, which callers can tell from a refusal with
// status 0.
TEST(TextRecognition, ImagesWithoutTextSucceedWithNoLines) {
    LanguageEnvironment env("en_US");
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        Canvas canvas(120, 40, transparent);
        // Junk values that are never dereferenced; they show that the call itself writes null and
        // 0.
        QVOcrLine* lines = reinterpret_cast<QVOcrLine*>(uintptr_t{1});
        int32_t count = 7;
        EXPECT_EQ(qvOcrRecognize(canvas.data(), canvas.width(), canvas.height(), &lines, &count), 1);
        EXPECT_EQ(lines, nullptr);
        EXPECT_EQ(count, 0);
    }
}

TEST(TextRecognition, TwoThreadsRecogniseAtOnce) {
    LanguageEnvironment env("en_US");
    Canvas latin(360, 64);
    latin.draw("Hello World 123", 12, 44, 32);
    Canvas other(320, 64);
    other.draw("Lazy dog 42", 12, 44, 28);

    // Each thread reads twice, so the second call reuses the thread's engine.
    Result results[2][2];
    // Each thread writes only its own row of results and only reads its canvas, so no lock is
    // needed. The results are read after both joins.
    std::thread a([&] { for (auto& r : results[0]) r = recognize(latin); });
    std::thread b([&] { for (auto& r : results[1]) r = recognize(other); });
    a.join();
    b.join();
    // The ASSERTs come after the joins: returning early with a thread still joinable would end the
    // whole program.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(results[0][round].status, 1);
        ASSERT_EQ(results[1][round].status, 1);
        ASSERT_EQ(results[0][round].lines.size(), 1u);
        ASSERT_EQ(results[1][round].lines.size(), 1u);
        EXPECT_EQ(results[0][round].lines[0].text, "Hello World 123");
        EXPECT_EQ(words(results[1][round].lines[0].text), (std::vector<std::string>{"Lazy", "dog", "42"}));
    }
}

// ---------------------------------------------------------------------------
// Refusals

TEST(TextRecognition, RefusesBadArgumentsWithOutputsCleared) {
    // Enough for a 2 x 2 RGBA image. Most cases below claim far more pixels than that, so the
    // refusal has to come before any pixel is read.
    const std::vector<uint8_t> pixel(16, 255);
    const uint32_t kTooWide = uint32_t{1} << 31;
    struct Case {
        const char* name;
        const uint8_t* rgba;
        uint32_t w, h;
    } cases[] = {
        {"null image", nullptr, 2, 2},
        {"zero width", pixel.data(), 0, 2},
        {"zero height", pixel.data(), 2, 0},
        {"width 2^31", pixel.data(), kTooWide, 1},
        {"height 2^31", pixel.data(), 1, kTooWide},
        {"both UINT32_MAX", pixel.data(), UINT32_MAX, UINT32_MAX},
        {"width past the engine's range", pixel.data(), TextRecognition::kMaxSide + 1, 1},
        {"height past the engine's range", pixel.data(), 1, TextRecognition::kMaxSide + 1},
        {"too many pixels", pixel.data(), TextRecognition::kMaxSide, TextRecognition::kMaxSide},
    };
    // In the last case each side is within the limit, so only the pixel count can refuse it. With
    // both sides UINT32_MAX the byte count, near 2^66, does not fit in 64 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVOcrLine* lines = reinterpret_cast<QVOcrLine*>(uintptr_t{1});
        int32_t count = 9;
        EXPECT_EQ(qvOcrRecognize(c.rgba, c.w, c.h, &lines, &count), 0);
        EXPECT_EQ(lines, nullptr);
        EXPECT_EQ(count, 0);
    }
}

// The image is valid here, so the null output is the only ground for refusal.
TEST(TextRecognition, RefusesNullOutputsClearingTheOther) {
    const std::vector<uint8_t> pixel(16, 255);
    QVOcrLine* lines = reinterpret_cast<QVOcrLine*>(uintptr_t{1});
    int32_t count = 9;
    EXPECT_EQ(qvOcrRecognize(pixel.data(), 2, 2, &lines, nullptr), 0);
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(qvOcrRecognize(pixel.data(), 2, 2, nullptr, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(TextRecognition, FreeingNullDoesNothing) {
    qvOcrFreeLines(nullptr, 5);
    qvOcrFreeLines(nullptr, 0);
    qvOcrFreeLines(nullptr, -1);
}

// ---------------------------------------------------------------------------
// Languages and data

TEST(TextRecognitionLanguages, JapaneseFirstOnlyWhenTheInterfaceWouldBeJapanese) {
    const struct {
        std::vector<std::string> preferred;
        const char* expected;
    } cases[] = {
        {{}, "jpn+eng"},
        {{"ja-JP"}, "jpn+eng"},
        {{"ja", "en-US"}, "jpn+eng"},
        {{"en-US", "ja-JP"}, "eng+jpn"},
        {{"de-DE"}, "eng+jpn"},
        {{"en"}, "eng+jpn"},
    };
    // Only the first preference decides: Japanese in second place still gives eng+jpn, and so does
    // German. An empty list counts as Japanese.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(TextRecognition::languagesFor(c.preferred), c.expected);
    }
}

TEST(TextRecognitionLanguages, WordsJoinWithSpacesExceptBetweenJapaneseCharacters) {
    const struct {
        std::vector<std::string> words;
        const char* expected;
    } cases[] = {
        {{}, ""},
        {{"Hello", "World", "123"}, "Hello World 123"},
        {{"日本", "語"}, "日本語"},
        {{"ひら", "カタ", "漢字", "。"}, "ひらカタ漢字。"},
        {{"日本語", "OCR"}, "日本語 OCR"},
        {{"Windows", "版"}, "Windows 版"},
        {{"ＡＢ", "ｶﾅ"}, "ＡＢｶﾅ"},
        {{"a", "", "b"}, "a b"},
    };
    // Full-width Latin and half-width katakana join without a space, as kanji do. An empty word
    // adds no second space: "a", "", "b" gives "a b".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(TextRecognition::joinWords(c.words), c.expected);
    }
}

class TextRecognitionData : public testing::Test {
protected:
    // The search goes by file name, so one byte of content is enough for it, though not for an
    // engine to load.
    void touch(const std::filesystem::path& file) { scratch.write(file.lexically_relative(root), "x"); }
    testsupport::ScratchDir scratch{"ocr"};
    // Initialised from scratch, so it has to stay declared after it.
    const std::filesystem::path root = scratch.path();
};

TEST_F(TextRecognitionData, PrefixHoldingTheLanguagesWins) {
    touch(root / "eng.traineddata");
    touch(root / "jpn.traineddata");
    EXPECT_EQ(TextRecognition::dataDirectoryFor(root.c_str(), "eng+jpn"), root.string());
}

TEST_F(TextRecognitionData, PrefixTessdataSubfolderIsSearched) {
    touch(root / "tessdata" / "eng.traineddata");
    touch(root / "tessdata" / "jpn.traineddata");
    EXPECT_EQ(TextRecognition::dataDirectoryFor(root.c_str(), "jpn+eng"), (root / "tessdata").string());
}

TEST_F(TextRecognitionData, FallsBackToTheSystemFolder) {
    ORV_REQUIRE(std::filesystem::exists(std::filesystem::path(kDebianData) / "jpn.traineddata"),
                std::string(kDebianData) + "/jpn.traineddata is missing (tesseract-ocr-jpn)");
    // Empty, or holding only the second language: the system folder has both.
    touch(root / "eng.traineddata");
    // The prefix now holds English only. One folder must hold all the requested languages, so the
    // search moves on instead of returning a partial match.
    EXPECT_EQ(TextRecognition::dataDirectoryFor(root.c_str(), "jpn+eng"), kDebianData);
    EXPECT_EQ(TextRecognition::dataDirectoryFor(nullptr, "jpn+eng"), kDebianData);
    EXPECT_EQ(TextRecognition::dataDirectoryFor("", "eng+jpn"), kDebianData);
    EXPECT_EQ(TextRecognition::dataDirectoryFor((root / "missing").c_str(), "eng+jpn"), kDebianData);
}

// Data the engine cannot load: the call fails, and the thread's next call,
// with good data, starts an engine and succeeds.
TEST_F(TextRecognitionData, AnEngineThatCannotStartFailsTheCall) {
    // These files have the right names but no usable data, so the folder is chosen and the failure
    // comes from loading.
    touch(root / "eng.traineddata");
    touch(root / "jpn.traineddata");
    LanguageEnvironment env("en_US");
    Canvas canvas(360, 64);
    canvas.draw("Hello World 123", 12, 44, 32);
    const char* saved = std::getenv("TESSDATA_PREFIX");
    // Copied before setenv replaces the variable, since the pointer may not outlast that.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("TESSDATA_PREFIX", root.c_str(), 1);
    const Result broken = recognize(canvas);
    // Put back before the second call, which needs the real data, and before the ASSERTs, which
    // could leave the test early with the variable still changed.
    if (previous) setenv("TESSDATA_PREFIX", previous->c_str(), 1);
    else unsetenv("TESSDATA_PREFIX");
    EXPECT_EQ(broken.status, 0);
    EXPECT_TRUE(broken.lines.empty());

    const Result good = recognize(canvas);
    ASSERT_EQ(good.status, 1);
    ASSERT_EQ(good.lines.size(), 1u);
    EXPECT_EQ(good.lines[0].text, "Hello World 123");
}

TEST_F(TextRecognitionData, NoFolderForUnknownLanguages) {
    // The result is an empty string rather than some default folder, even though the prefix
    // exists. An empty language list gives the same.
    EXPECT_EQ(TextRecognition::dataDirectoryFor(root.c_str(), "zzz+qqq"), "");
    EXPECT_EQ(TextRecognition::dataDirectoryFor(root.c_str(), ""), "");
}

}  // namespace
