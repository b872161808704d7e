#include "VeziDova/text/AnnotFontResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/FakeFonts.h"

namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

class AnnotFontResolverTest : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::FakeFontCalls> calls = std::make_shared<testsupport::FakeFontCalls>();
    AnnotFontResolver resolver{testsupport::fakeFontFunctions(calls)};
};

TEST_F(AnnotFontResolverTest, Keys) {
    EXPECT_EQ(AnnotFontResolver::styleKey(2, true, false), 10);
    EXPECT_EQ(AnnotFontResolver::styleKey(0, false, true), 1);
    EXPECT_EQ(AnnotFontResolver::styleKey(5, false, false), 4);  // only the family's low two bits
    EXPECT_EQ(AnnotFontResolver::pxKey(12.0), 192);
    EXPECT_EQ(AnnotFontResolver::pxKey(12.03), 192);
    EXPECT_EQ(AnnotFontResolver::pxKey(12.04), 193);
    EXPECT_EQ(AnnotFontResolver::pxKey(-0.03125), -1);  // halves away from zero
    EXPECT_FALSE(AnnotFontResolver::pxKey(std::nan("")));
    EXPECT_FALSE(AnnotFontResolver::pxKey(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(AnnotFontResolver::pxKey(1e300));
}

TEST_F(AnnotFontResolverTest, AdvancesAreCachedPerSize) {
    EXPECT_EQ(resolver.advance(0, false, false, 'a', 12.0), 6.0);
    EXPECT_EQ(resolver.advance(0, false, false, 'a', 12.0), 6.0);
    EXPECT_EQ(calls->advance, 1);
    EXPECT_EQ(resolver.advance(0, false, false, 'a', 12.03), 12.03 * 0.5);  // its own advance, not 12's
    EXPECT_EQ(calls->advance, 2);
    resolver.advance(0, true, false, 'a', 12.0);
    EXPECT_EQ(calls->advance, 3);
}

// A font layer whose system advances tell the styles apart and whose
// embedded faces scale with the size (as the real one does), lacking 'X'.
NativeFontFunctions styledLinearFonts() {
    NativeFontFunctions f = testsupport::fakeFontFunctions();
    f.charAdvance = [](int32_t family, bool bold, bool italic, char32_t, double px) {
        return px * (0.5 + (bold ? 0.125 : 0) + (italic ? 0.0625 : 0) + 0.03125 * family);
    };
    f.faceCharAdvance = [](const std::u16string&, char32_t c, double px) { return c == 'X' ? -1.0 : px * 0.6; };
    return f;
}

// Sizes closer together than a sixteenth of a pixel, measured in either
// order, each get their own advance: what a page measures does not depend on
// what was measured before it.
TEST(AnnotFontResolverSizeTest, NearSizesMeasuredInEitherOrder) {
    const double sizes[] = {12.0, 12.03, 9.9626, 9.9652};
    for (const bool reversed : {false, true}) {
        AnnotFontResolver resolver{styledLinearFonts()};
        resolver.registerEmbeddedFont("f1", bytes("FONTdata"));
        for (int k = 0; k < 4; ++k) {
            const double px = sizes[reversed ? 3 - k : k];
            EXPECT_EQ(resolver.advance(0, false, false, 'a', px), px * 0.5) << px << " reversed " << reversed;
            EXPECT_EQ(resolver.textWidth("aa", 2, true, false, px), 2 * (px * (0.5 + 0.125 + 0.0625)))
                << px << " reversed " << reversed;
            EXPECT_EQ(resolver.embeddedAdvance("f1", 0, false, false, 'a', px), px * 0.6) << px << " reversed " << reversed;
            std::vector<double> adv;
            resolver.embeddedAdvances("aX", "f1", 0, false, false, px, adv);
            EXPECT_EQ(adv, (std::vector<double>{px * 0.6, px * 0.5})) << px << " reversed " << reversed;
        }
    }
}

// A face asked once per character for what its advances are at every size
// (so many ems, or none: it lacks 'X' and 'é') answers each size as the font
// layer does at that size: the same as without that answer, whichever size
// or character comes first, an accented letter drawn from its parts and
// sizes below 0 included. A character whose advance must be asked size by
// size ('r', measured at the rounded size) is asked at each.
TEST(AnnotFontResolverSizeTest, FaceEmsAreAskedOncePerCharacter) {
    const auto ems = [](char32_t c) { return c == U'W' ? 0.9443359375 : 0.1 * static_cast<double>(c % 7 + 1); };
    const auto faceAdvance = [ems](const std::u16string&, char32_t c, double px) {
        if (c == U'X' || c == U'\u00E9') return -1.0;
        if (c == U'r') return std::round(px) * 0.375;
        return px * ems(c);
    };
    NativeFontFunctions withoutEms = styledLinearFonts();
    withoutEms.faceCharAdvance = faceAdvance;
    NativeFontFunctions withEms = withoutEms;
    auto emCalls = std::make_shared<std::map<char32_t, int>>();
    auto sizeCalls = std::make_shared<std::map<char32_t, int>>();
    withEms.faceCharEm = [emCalls, ems](const std::u16string& face, char32_t c) -> std::optional<double> {
        EXPECT_EQ(face, u"QVf1");
        ++(*emCalls)[c];
        if (c == U'X' || c == U'\u00E9') return -1.0;
        if (c == U'r') return std::nullopt;
        return ems(c);
    };
    withEms.faceCharAdvance = [sizeCalls, faceAdvance](const std::u16string& face, char32_t c, double px) {
        ++(*sizeCalls)[c];
        return faceAdvance(face, c, px);
    };
    for (const bool reversed : {false, true}) {
        AnnotFontResolver plain{withoutEms}, remembering{withEms};
        for (AnnotFontResolver* r : {&plain, &remembering}) r->registerEmbeddedFont("f1", bytes("FONTdata"));
        emCalls->clear();
        sizeCalls->clear();
        const double sizes[] = {9.9626, 13.0, -12.5, 13.1, 7.5, 41.2562};
        for (int k = 0; k < 6; ++k) {
            const double px = sizes[reversed ? 5 - k : k];
            SCOPED_TRACE(testing::Message() << px << (reversed ? " reversed" : ""));
            for (const std::string_view text : {"War", "X\u00E9rW", "aWa r\u00E9"}) {
                std::vector<double> want, got;
                plain.embeddedAdvances(text, "f1", 0, false, false, px, want);
                remembering.embeddedAdvances(text, "f1", 0, false, false, px, got);
                EXPECT_EQ(got, want) << text;
            }
        }
        EXPECT_EQ(remembering.embeddedAdvance("f1", 0, false, false, U'W', 20), 20 * 0.9443359375);
        EXPECT_EQ(remembering.embeddedAdvance("f1", 0, false, false, U'\u00E9', 20), 20 * ems(U'e'));
        for (const char32_t c : {U'W', U'a', U'r', U'X', U'\u00E9', U'e'}) EXPECT_EQ((*emCalls)[c], 1) << uint32_t(c);
        for (const char32_t c : {U'W', U'a', U'X', U'\u00E9', U'e'}) EXPECT_EQ((*sizeCalls)[c], 0) << uint32_t(c);
        EXPECT_GE((*sizeCalls)[U'r'], 6);  // at each size, at -12.5 once more by its accent parts
    }
}

// The same for the vertical metrics: ascent and descent (system and
// embedded) and the underline of sizes a hair apart are each their own size's,
// whichever size a page asks for first.
TEST(AnnotFontResolverSizeTest, NearSizesGetTheirOwnVerticalMetricsInEitherOrder) {
    const double sizes[] = {28.0, 28.03, 9.9626, 9.9652};
    for (const bool reversed : {false, true}) {
        AnnotFontResolver resolver{testsupport::fakeFontFunctions()};
        resolver.registerEmbeddedFont("f1", bytes("FONTdata"));
        for (int k = 0; k < 4; ++k) {
            const double px = sizes[reversed ? 3 - k : k];
            SCOPED_TRACE(testing::Message() << px << (reversed ? " reversed" : ""));
            EXPECT_EQ(resolver.ascentDescent(0, true, false, px), (AscentDescent{px * 0.75, px * 0.25}));
            // The fake has no outline metrics: half the descent, px / 14, each at least 1.
            EXPECT_EQ(resolver.underlineMetrics(0, true, false, px),
                      (UnderlineMetrics{std::max(px * 0.25 * 0.5, 1.0), std::max(px / 14.0, 1.0)}));
            EXPECT_EQ(resolver.embeddedAscentDescent("f1", px), (AscentDescent{px * 0.9, px * 0.3}));
        }
        // Asked again, each size is answered from the cache, still its own.
        for (const double px : sizes) {
            EXPECT_EQ(resolver.ascentDescent(0, true, false, px), (AscentDescent{px * 0.75, px * 0.25})) << px;
            EXPECT_EQ(resolver.embeddedAscentDescent("f1", px), (AscentDescent{px * 0.9, px * 0.3})) << px;
        }
    }
}

// A character the embedded face lacks is set in the family and style each
// request names; one request's fallback answer is not another's.
TEST(AnnotFontResolverSizeTest, FallbacksOfDifferentStylesStayApart) {
    const struct {
        int family;
        bool bold, italic;
        double want;
    } requests[] = {
        {0, false, false, 16 * 0.5},
        {0, true, false, 16 * 0.625},
        {0, false, true, 16 * 0.5625},
        {2, false, false, 16 * 0.5625},
        {1, true, true, 16 * (0.5 + 0.125 + 0.0625 + 0.03125)},
    };
    for (size_t first = 0; first < std::size(requests); ++first) {
        AnnotFontResolver resolver{styledLinearFonts()};
        resolver.registerEmbeddedFont("f1", bytes("FONTdata"));
        // Whichever asks first, every request gets its own style's advance.
        for (size_t k = 0; k < std::size(requests); ++k) {
            const auto& r = requests[(first + k) % std::size(requests)];
            EXPECT_EQ(resolver.embeddedAdvance("f1", r.family, r.bold, r.italic, 'X', 16), r.want)
                << "first " << first << " family " << r.family << " bold " << r.bold << " italic " << r.italic;
            EXPECT_EQ(resolver.embeddedTextWidth("aX", "f1", r.family, r.bold, r.italic, 16), 16 * 0.6 + r.want);
        }
    }
}

TEST_F(AnnotFontResolverTest, TextWidthSumsScalars) {
    EXPECT_EQ(resolver.textWidth("", 0, false, false, 16), 0);
    EXPECT_EQ(calls->advance, 0);
    EXPECT_EQ(resolver.textWidth("ab\u3042", 0, false, false, 16), 8 + 8 + 16);
    EXPECT_EQ(resolver.textWidth("ba", 0, false, false, 16), 16);
    EXPECT_EQ(calls->advance, 3);
    std::vector<double> adv;
    resolver.advances("a\U0001F600", 0, false, false, 16, adv);
    EXPECT_EQ(adv, (std::vector<double>{8, 8}));
    // Ill-formed bytes measure as U+FFFD, one each.
    EXPECT_EQ(resolver.textWidth("\xff\xfe", 0, false, false, 16), 16);
}

TEST_F(AnnotFontResolverTest, NonFiniteSizesMeasureNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(resolver.textWidth("abc", 0, false, false, inf), 0);
    EXPECT_EQ(resolver.advance(0, false, false, 'a', std::nan("")), 0);
    EXPECT_EQ(resolver.ascentDescent(0, false, false, inf), (AscentDescent{0, 0}));
    EXPECT_EQ(resolver.underlineMetrics(0, false, false, inf), (UnderlineMetrics{1, 1}));
    EXPECT_FALSE(resolver.embeddedAscentDescent("id", inf));
    EXPECT_EQ(calls->advance + calls->textMetrics + calls->outline, 0);
}

TEST_F(AnnotFontResolverTest, UnderlineFallbacks) {
    // The fake has no outline metrics: offset half the descent, thickness px/14, each at least 1.
    EXPECT_EQ(resolver.underlineMetrics(0, false, false, 7), (UnderlineMetrics{1, 1}));
    EXPECT_EQ(resolver.underlineMetrics(0, false, false, 28), (UnderlineMetrics{3.5, 2}));
    EXPECT_EQ(resolver.underlineMetrics(0, false, false, 28), (UnderlineMetrics{3.5, 2}));
    EXPECT_EQ(calls->outline, 2);

    NativeFontFunctions f = testsupport::fakeFontFunctions();
    f.outlineMetrics = [](int32_t, bool, bool, double) { return UnderlineMetrics{2, 1.5}; };
    AnnotFontResolver withData(f);
    EXPECT_EQ(withData.underlineMetrics(0, false, false, 28), (UnderlineMetrics{2, 1.5}));
}

TEST_F(AnnotFontResolverTest, AscentDescentStoredWithoutFallback) {
    NativeFontFunctions f = testsupport::fakeFontFunctions();
    f.textMetrics = [](int32_t, bool, bool, double) { return AscentDescent{0, 0}; };
    AnnotFontResolver zero(f);
    EXPECT_EQ(zero.ascentDescent(0, false, false, 20), (AscentDescent{0, 0}));
    EXPECT_EQ(resolver.ascentDescent(0, false, false, 20), (AscentDescent{15, 5}));
}

TEST_F(AnnotFontResolverTest, EmbeddedFonts) {
    EXPECT_FALSE(resolver.hasEmbeddedFont("abc"));
    EXPECT_FALSE(resolver.embeddedFaceName("abc"));
    // Unregistered: the system family's widths, and a remembered "none" for metrics.
    EXPECT_EQ(resolver.embeddedTextWidth("ab", "abc", 0, false, false, 16), 16);
    EXPECT_FALSE(resolver.embeddedAscentDescent("abc", 16));
    EXPECT_FALSE(resolver.embeddedAscentDescent("abc", 16.01));
    EXPECT_EQ(calls->faceMetrics, 0);

    resolver.registerEmbeddedFont("bad", bytes("JUNK"));
    EXPECT_FALSE(resolver.hasEmbeddedFont("bad"));
    resolver.registerEmbeddedFont("bad", bytes("JUNK"));
    EXPECT_EQ(calls->addMemory, 2);  // a rejected font is tried again

    resolver.registerEmbeddedFont("f1", bytes("FONTdata"));
    resolver.registerEmbeddedFont("f1", bytes("FONTother"));
    EXPECT_EQ(calls->addMemory, 3);
    EXPECT_EQ(resolver.embeddedFaceName("f1"), "QVf1");
    // Face advances are whole pixels: round(16) × 0.6 → 9; 'X' is missing and falls back (8).
    EXPECT_EQ(resolver.embeddedTextWidth("aX", "f1", 0, false, false, 16), 9 + 8);
    EXPECT_EQ(resolver.embeddedAdvance("f1", 0, false, false, 'X', 16), 8);
    EXPECT_EQ(resolver.embeddedAscentDescent("f1", 16), (AscentDescent{16 * 0.9, 16 * 0.3}));
    EXPECT_EQ(resolver.embeddedTextWidth("", "f1", 0, false, false, 16), 0);
}

// A space missing from a face of letters of many widths, asked for in the
// typewriter family (a proportional face in text otherwise set in a
// monospaced one), is as wide as the proportional family's space; a
// monospaced face's is as wide as its letters, whichever family asks.
TEST(AnnotFontResolverSizeTest, MissingSpacesOfProportionalFaces) {
    NativeFontFunctions f = styledLinearFonts();
    f.faceCharAdvance = [](const std::u16string& face, char32_t c, double px) {
        if (c == U' ' || c == U'\u00A0' || c == U'\U0010FFFD' || c >= 0x3000) return -1.0;
        return face == u"QVserif" && (c == U'i' || c == U'l' || c == U'f' || c == U't') ? px * 0.3 : px * 0.6;
    };
    for (const bool serifFirst : {false, true}) {
        AnnotFontResolver resolver{f};
        resolver.registerEmbeddedFont("serif", bytes("FONTdata"));
        resolver.registerEmbeddedFont("mono", bytes("FONTdata"));
        if (serifFirst) {
            EXPECT_EQ(resolver.embeddedAdvance("serif", 0, false, false, U' ', 16), 16 * 0.5);
        }
        EXPECT_EQ(resolver.embeddedAdvance("serif", 2, false, false, U' ', 16), 16 * 0.5);
        EXPECT_EQ(resolver.embeddedAdvance("serif", 2, true, false, U'\u00A0', 16), 16 * 0.625);
        EXPECT_EQ(resolver.embeddedAdvance("serif", 0, false, false, U' ', 16), 16 * 0.5);
        EXPECT_EQ(resolver.embeddedAdvance("mono", 2, false, false, U' ', 16), 16 * 0.6);
        EXPECT_EQ(resolver.embeddedAdvance("mono", 0, false, false, U' ', 16), 16 * 0.6);
        // Other characters the face lacks keep the family asked for.
        EXPECT_EQ(resolver.embeddedAdvance("serif", 2, false, false, U'\u3042', 16), 16 * (0.5 + 2 * 0.03125));
        // Text of an unknown face is set in the family asked for.
        EXPECT_EQ(resolver.embeddedAdvance("unknown", 2, false, false, U' ', 16), 16 * (0.5 + 2 * 0.03125));
    }
}

// A face without a space: a monospaced one sets its spaces as wide as its
// letters; any other, and a face with a space, keep what they had.
TEST(AnnotFontResolverSpaceTest, FacesWithoutASpace) {
    NativeFontFunctions f = testsupport::fakeFontFunctions();
    f.faceCharAdvance = [](const std::u16string& face, char32_t c, double px) {
        const bool mono = face == u"QVmono" || face == u"QVideographic";
        if (c == U'\U0010FFFD' && face != u"QVfallback") return -1.0;
        if (c >= 0x3000 && c <= 0xD7FF) return face == u"QVideographic" ? px : -1.0;
        if (c == U' ' && face != u"QVspaced") return -1.0;
        if (face == u"QVfew" && c != U'i' && c != U'l') return -1.0;  // no wide letter
        // A face that answers for letters it lacks as for any other character.
        if (face == u"QVfallback") return px * 0.55;
        return mono || c != U'i' ? px * 0.525 : px * 0.25;
    };
    AnnotFontResolver resolver{f};
    for (const char* id : {"mono", "proportional", "spaced", "few", "fallback", "ideographic"}) resolver.registerEmbeddedFont(id, bytes("FONTdata"));
    const struct {
        const char* face;
        char32_t c;
        double want;
    } cases[] = {
        {"mono", U' ', 20 * 0.525},
        {"mono", U'\u00A0', 20 * 0.525},
        {"proportional", U' ', 10},  // the system face's space
        {"spaced", U' ', 20 * 0.525},
        {"few", U' ', 10},           // narrow letters alone say nothing of the wide ones
        {"fallback", U' ', 10},      // its letters measure as a missing one does
        {"ideographic", U' ', 10},   // half-width letters beside ideographs
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(resolver.embeddedAdvance(c.face, 0, false, false, c.c, 20), c.want) << c.face;
    EXPECT_DOUBLE_EQ(resolver.embeddedTextWidth("m i", "mono", 0, false, false, 20), 3 * 20 * 0.525);
}

TEST_F(AnnotFontResolverTest, CachesAreBounded) {
    for (int i = 0; i < 40; ++i) resolver.advance(0, false, false, 'a', 1 + i / 16.0);
    EXPECT_EQ(resolver.cachedAdvanceCount(), 40u);
    // Many sizes of many characters never hold more than the limit.
    std::string text;
    for (int c = 0; c < 4096; ++c) {
        const char32_t cp = 0x4E00 + c;
        text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    for (int size = 0; size < 300; ++size) resolver.textWidth(text, 0, false, false, 8 + size / 16.0);
    EXPECT_LE(resolver.cachedAdvanceCount(), AnnotFontResolver::maxAdvanceEntries);
    EXPECT_EQ(resolver.textWidth("\u4E00", 0, false, false, 8), 8);
}

// Whether a font is registered is the answer of the resolver asked, however
// often the thread asked it or another resolver about the same content id,
// and a font registered after it was asked about is there from then on.
TEST_F(AnnotFontResolverTest, AFontRegisteredInOneResolverIsNotInAnother) {
    AnnotFontResolver other{testsupport::fakeFontFunctions(calls)};
    resolver.registerEmbeddedFont("f1", bytes("FONTdata"));
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(resolver.hasEmbeddedFont("f1")) << k;
        EXPECT_FALSE(other.hasEmbeddedFont("f1")) << k;
        EXPECT_FALSE(resolver.hasEmbeddedFont("f2")) << k;
        EXPECT_FALSE(other.hasEmbeddedFont("f2")) << k;
        EXPECT_FALSE(other.embeddedFaceName("f1")) << k;
        EXPECT_EQ(resolver.embeddedFaceName("f1"), "QVf1") << k;
    }
    other.registerEmbeddedFont("f2", bytes("FONTdata"));
    EXPECT_TRUE(other.hasEmbeddedFont("f2"));
    EXPECT_FALSE(resolver.hasEmbeddedFont("f2"));
    EXPECT_FALSE(other.hasEmbeddedFont("f1"));
    EXPECT_TRUE(resolver.hasEmbeddedFont("f1"));
}

TEST_F(AnnotFontResolverTest, EmbeddedFontsStayApartWhenTheirNumberingStartsOver) {
    resolver.registerEmbeddedFont("f1", bytes("FONTdata"));
    // Face advances are round(16) × 0.6 → 9; unregistered ids fall back to 8.
    EXPECT_EQ(resolver.embeddedTextWidth("a", "f1", 0, false, false, 16), 9);
    // More content ids than the cache tells apart: numbering starts over.
    for (size_t i = 0; i < AnnotFontResolver::maxEmbeddedFonts + 10; ++i) {
        ASSERT_EQ(resolver.embeddedTextWidth("a", "other" + std::to_string(i), 0, false, false, 16), 8) << i;
    }
    EXPECT_EQ(resolver.embeddedTextWidth("a", "f1", 0, false, false, 16), 9);
    EXPECT_EQ(resolver.embeddedTextWidth("a", "other0", 0, false, false, 16), 8);
    EXPECT_EQ(resolver.embeddedAdvance("f1", 0, false, false, 'a', 16), 9);
    EXPECT_LE(resolver.cachedAdvanceCount(), 2 * (AnnotFontResolver::maxEmbeddedFonts + 10));
}

TEST_F(AnnotFontResolverTest, ConcurrentMeasuring) {
    std::vector<std::thread> threads;
    std::vector<double> widths(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            double sum = 0;
            for (int round = 0; round < 200; ++round) sum += resolver.textWidth("concurrent text \u3042", t % 3, t & 1, false, 10 + round % 7);
            widths[t] = sum;
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 1; t < 8; ++t) EXPECT_EQ(widths[t], widths[0]);
}

TEST_F(AnnotFontResolverTest, ConcurrentEmbeddedMeasuringWhileNumberingStartsOver) {
    resolver.registerEmbeddedFont("f1", bytes("FONTdata"));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3000; ++round) {
                if (t % 2 == 0) {
                    // Face advance 9 for 'a'; 'X' is missing from the face and falls back to 8.
                    if (resolver.embeddedTextWidth("aXa", "f1", 0, false, false, 16) != 26) ++wrong;
                } else {
                    const std::string id = "t" + std::to_string(t) + "-" + std::to_string(round);
                    if (resolver.embeddedTextWidth("aa", id, 0, false, false, 16) != 16) ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

TEST(AnnotFontResolverSharedTest, SharedInstanceCanBeReplaced) {
    AnnotFontResolver::resetForTesting(testsupport::fakeFontFunctions());
    auto a = AnnotFontResolver::shared();
    EXPECT_EQ(a, AnnotFontResolver::shared());
    EXPECT_EQ(a->textWidth("a", 0, false, false, 16), 8);
    AnnotFontResolver::resetForTesting(testsupport::fakeFontFunctions());
    EXPECT_NE(a, AnnotFontResolver::shared());
    AnnotFontResolver::resetForTesting();
}

// The advances of a text in an embedded face are measured with the lock let
// go whenever the font layer is asked, the system family's advance of a
// character the face lacks as well. Meanwhile other threads measure in other
// faces, and past maxEmbeddedFonts of them the numbering of faces (the keys
// of the advance cache) starts over: what follows in the text is still
// measured in its own face, not in whichever face took its number.
TEST(AnnotFontResolverNumberingTest, TextAfterALackedCharacterKeepsItsFaceWhenTheNumberingStartsOver) {
    AnnotFontResolver* measuring = nullptr;
    bool others = false;
    NativeFontFunctions f = testsupport::fakeFontFunctions();
    f.faceCharAdvance = [](const std::u16string& face, char32_t c, double px) {
        if (face == u"QVpage") return c == 'X' ? -1.0 : px * 0.6;
        return px * 0.9;
    };
    // While the lock is let go for the system family's 'X', as many other
    // faces as the numbering holds and one more are measured (as the pages
    // converted at the same time would).
    f.charAdvance = [&](int32_t, bool, bool, char32_t, double px) {
        if (measuring && !others) {
            others = true;
            for (size_t k = 0; k <= AnnotFontResolver::maxEmbeddedFonts; ++k)
                measuring->embeddedTextWidth("a", "other" + std::to_string(k), 0, false, false, px);
        }
        return px * 0.5;
    };
    AnnotFontResolver resolver{f};
    resolver.registerEmbeddedFont("page", bytes("FONTpage"));
    for (size_t k = 0; k <= AnnotFontResolver::maxEmbeddedFonts; ++k)
        resolver.registerEmbeddedFont("other" + std::to_string(k), bytes("FONTother" + std::to_string(k)));
    EXPECT_DOUBLE_EQ(resolver.embeddedTextWidth("a", "page", 0, false, false, 10), 6);
    measuring = &resolver;
    std::vector<double> advances;
    resolver.embeddedAdvances("Xa", "page", 0, false, false, 10, advances);
    ASSERT_TRUE(others);
    ASSERT_EQ(advances.size(), 2u);
    EXPECT_DOUBLE_EQ(advances[0], 5);  // the system family's 'X'
    EXPECT_DOUBLE_EQ(advances[1], 6) << "the 'a' was measured in another face";
    EXPECT_DOUBLE_EQ(resolver.embeddedTextWidth("Xa", "page", 0, false, false, 10), 11);
}

}  // namespace
