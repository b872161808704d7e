// ctest-labels: export
#include "VeziDova/text/ImportedFaceOutlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "native/QVNative.h"

namespace {

using Kind = ImportedFaceOutlines::Segment::Kind;
using Segment = ImportedFaceOutlines::Segment;

// Symbola's Milky Way (U+1F30C), a picture of thousands of points: its outline
// takes far more values than one read holds.
constexpr const char* kSymbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
constexpr char32_t kBusyScalar = U'\U0001F30C';

std::optional<std::string> registerBusyFace() {
    const std::optional<std::string> bytes = base::readFile(kSymbola);
    if (!bytes) return std::nullopt;
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(font);
    if (!glyphs || !glyphs->contains(kBusyScalar)) return std::nullopt;
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    if (!program) return std::nullopt;
    const auto face =
        EmbeddedFontImport::withTextGlyphs(*program, {{{kBusyScalar, glyphs->at(kBusyScalar)}}, {}, {}});
    if (!face) return std::nullopt;
    AnnotFontResolver::shared()->registerEmbeddedFont(face->contentId, face->data);
    if (!AnnotFontResolver::shared()->hasEmbeddedFont(face->contentId)) return std::nullopt;
    return face->contentId;
}

// Every contour starts with a move and is closed before the next one and at
// the end.
void expectClosedContours(const std::vector<Segment>& segments) {
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front().kind, Kind::move);
    EXPECT_EQ(segments.back().kind, Kind::close);
    for (size_t i = 1; i < segments.size(); ++i) {
        if (segments[i].kind == Kind::move) {
            EXPECT_EQ(segments[i - 1].kind, Kind::close) << i;
        }
    }
}

TEST(ImportedFaceOutlines, TextIsEachGlyphAtItsPenThroughThePlacement) {
    const std::optional<std::string> id = importedfacetest::registerHIFace();
    ASSERT_TRUE(id) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const auto h = ImportedFaceOutlines::glyph(*id, U'H');
    const auto i = ImportedFaceOutlines::glyph(*id, U'I');
    ASSERT_TRUE(h && i);
    expectClosedContours(h->segments);
    expectClosedContours(i->segments);
    ASSERT_GT(h->advanceEm, 0);

    // Placement: 100 right, y flipped about 50.
    const double size = 20;
    const auto outline = ImportedFaceOutlines::textOutline("HIH", *id, size, [](double& x, double& y) {
        x += 100;
        y = 50 - y;
    });
    ASSERT_TRUE(outline);
    std::vector<Segment> expected;
    double pen = 0;
    for (const auto* g : {&*h, &*i, &*h}) {
        for (Segment s : g->segments) {
            const auto map = [&](double& x, double& y) {
                x = 100 + pen + x * size;
                y = 50 - y * size;
            };
            if (s.kind == Kind::cubic) {
                map(s.x1, s.y1);
                map(s.x2, s.y2);
            }
            if (s.kind != Kind::close) map(s.x, s.y);
            expected.push_back(s);
        }
        pen += g->advanceEm * size;
    }
    EXPECT_EQ(*outline, expected);

    // A character the face lacks, or a face never registered, gives nothing.
    const auto keep = [](double&, double&) {};
    EXPECT_FALSE(ImportedFaceOutlines::textOutline("HXI", *id, size, keep));
    EXPECT_FALSE(ImportedFaceOutlines::glyph(*id, U'X'));
    EXPECT_FALSE(ImportedFaceOutlines::textOutline("H", "no-such-face", size, keep));
    EXPECT_FALSE(ImportedFaceOutlines::glyph("no-such-face", U'H'));
}

TEST(ImportedFaceOutlines, ALongOutlineComesOutWhole) {
    const std::optional<std::string> id = registerBusyFace();
    ASSERT_TRUE(id) << kSymbola << " is not installed or lacks U+1F30C (tools/setup.sh)";
    const std::optional<std::string> face = AnnotFontResolver::shared()->embeddedFaceName(*id);
    ASSERT_TRUE(face);
    const std::u16string name = base::utf8ToUtf16(*face);
    const int32_t values = qvFaceGlyphOutline(name.c_str(), kBusyScalar, nullptr, 0, nullptr);
    // The glyph must be longer than what the outline is first read into for
    // this test to reach the second read.
    ASSERT_GT(values, 4096);

    const auto g = ImportedFaceOutlines::glyph(*id, kBusyScalar);
    ASSERT_TRUE(g);
    expectClosedContours(g->segments);
    // Each segment but a close takes a command and at least two values.
    EXPECT_GT(g->segments.size(), static_cast<size_t>(values) / 7);
    for (const Segment& s : g->segments) {
        if (s.kind == Kind::close) continue;
        EXPECT_GE(s.x, -0.1);
        EXPECT_LE(s.x, 1.1);
        EXPECT_GE(s.y, -0.3);
        EXPECT_LE(s.y, 1.1);
    }
    EXPECT_GT(g->advanceEm, 0.5);

    std::string busy;
    base::appendUtf8(busy, kBusyScalar);
    const auto outline = ImportedFaceOutlines::textOutline(busy, *id, 1, [](double&, double&) {});
    ASSERT_TRUE(outline);
    EXPECT_EQ(*outline, g->segments);
}

constexpr const char* kGothic = "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf";

// The face's outline numbers for a scalar as the native layer reports them.
std::vector<double> rawOutline(const std::u16string& face, char32_t scalar) {
    double advance = 0;
    const int32_t needed = qvFaceGlyphOutline(face.c_str(), uint32_t(scalar), nullptr, 0, &advance);
    if (needed <= 0) return {};
    std::vector<double> v(static_cast<size_t>(needed));
    EXPECT_EQ(qvFaceGlyphOutline(face.c_str(), uint32_t(scalar), v.data(), needed, &advance), needed);
    return v;
}

// Kanji glyphs of some hundreds of numbers and a Latin one of a few dozen
// come out as the native layer reports them.
TEST(ImportedFaceOutlines, SmallAndLargeGlyphsArriveWhole) {
    const std::optional<std::string> bytes = base::readFile(kGothic);
    ASSERT_TRUE(bytes) << "missing " << kGothic;
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    // Kanji glyphs of the face under private-use scalars, with outlines of
    // up to some hundreds of numbers, and a Latin one of a few dozen.
    EmbeddedFontImport::TextGlyphs glyphs;
    for (uint16_t k = 0; k < 400; ++k) glyphs.glyphOfScalar[char32_t(0xE000 + k)] = uint16_t(1000 + 25 * k);
    glyphs.glyphOfScalar[U'A'] = 36;
    const auto face = EmbeddedFontImport::withTextGlyphs(*program, glyphs);
    ASSERT_TRUE(face);
    AnnotFontResolver::shared()->registerEmbeddedFont(face->contentId, face->data);
    const std::optional<std::string> name = AnnotFontResolver::shared()->embeddedFaceName(face->contentId);
    ASSERT_TRUE(name);
    const std::u16string wide = base::utf8ToUtf16(*name);

    size_t small = 0, large = 0, maxSize = 0;
    for (const auto& [scalar, gid] : glyphs.glyphOfScalar) {
        const std::vector<double> raw = rawOutline(wide, scalar);
        if (raw.empty()) continue;
        // Glyphs of more than 300 numbers and smaller ones are both tried.
        (raw.size() > 300 ? large : small) += 1;
        maxSize = std::max(maxSize, raw.size());
        // Every command of the raw outline is one segment, and each contour
        // is closed once.
        size_t commands = 0, moves = 0;
        for (size_t i = 0; i < raw.size();) {
            const double c = raw[i];
            ++commands;
            if (c == QV_OUTLINE_MOVE) ++moves;
            i += c == QV_OUTLINE_CUBIC ? 7 : c == QV_OUTLINE_QUAD ? 5 : 3;
        }
        const std::optional<ImportedFaceOutlines::Glyph> g = ImportedFaceOutlines::glyph(face->contentId, scalar);
        ASSERT_TRUE(g) << uint32_t(scalar);
        EXPECT_EQ(g->segments.size(), commands + moves) << uint32_t(scalar);
        ASSERT_FALSE(g->segments.empty());
        EXPECT_EQ(g->segments.back().kind, ImportedFaceOutlines::Segment::Kind::close);
        EXPECT_GT(g->advanceEm, 0);
    }
    EXPECT_GT(small, 0u);
    EXPECT_GT(large, 0u) << "no glyph of more than 300 numbers among those tried; largest " << maxSize;
}

}  // namespace

namespace {

// Glyphs taken from a memo give the same segments, bit for bit, as glyphs
// read afresh, at every size and for text asked for again and again, across
// two faces asked for in turn; a character the face lacks, or a face never
// registered, gives nothing and leaves the buffer empty, the memo included.
TEST(ImportedFaceOutlines, AMemoGivesTheSameOutlinesAsReadingTheFace) {
    const std::optional<std::string> hi = importedfacetest::registerHIFace();
    ASSERT_TRUE(hi) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const std::optional<std::string> busy = registerBusyFace();
    ASSERT_TRUE(busy) << kSymbola << " is not installed (tools/setup.sh)";
    std::string busyText;
    base::appendUtf8(busyText, kBusyScalar);
    ImportedFaceOutlines::GlyphMemo memo;
    std::vector<Segment> fresh, memoised;
    struct Case {
        std::string id, text;
        double size;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {*hi, "HIH", 20, true},        {*busy, busyText, 13.37, true}, {*hi, "IHHI", 7.25, true},
        {*hi, "HXI", 20, false},       {*busy, busyText + busyText, 0.5, true},
        {"no-such-face", "H", 20, false}, {*hi, "HIH", 20, true},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text + " at " + std::to_string(c.size));
            memoised.assign(3, Segment{});
            const bool a = ImportedFaceOutlines::textOutlineInto(c.text, c.id, c.size, fresh);
            const bool b = ImportedFaceOutlines::textOutlineInto(c.text, c.id, c.size, memoised, memo);
            EXPECT_EQ(a, c.drawn);
            EXPECT_EQ(b, c.drawn);
            EXPECT_EQ(memoised, fresh);
            if (!c.drawn) {
                EXPECT_TRUE(memoised.empty());
            }
        }
    }
    // A copy of the memo answers as the memo does.
    ImportedFaceOutlines::GlyphMemo copy = memo;
    ASSERT_TRUE(ImportedFaceOutlines::textOutlineInto("HIH", *hi, 20, memoised, copy));
    ASSERT_TRUE(ImportedFaceOutlines::textOutlineInto("HIH", *hi, 20, fresh));
    EXPECT_EQ(memoised, fresh);
}

}  // namespace
