// ctest-labels: plot
#include "VeziDova/model/FjChanDef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "VeziDova/model/FjBiexTable.h"
#include "VeziDova/model/FjBiexTableCache.h"

namespace {

// NaN compares unequal to everything, itself included, so tests that expect it ask std::isnan or
// EXPECT_NE.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

JSONObject object(std::initializer_list<std::pair<const char*, JSONValue>> members) {
    JSONObject o;
    for (const auto& [k, v] : members) o.set(k, v);
    return o;
}

// Returns the keys in the object's own iteration order, unsorted, so comparing with a literal list
// also pins the order in which the writers emit their fields.
std::vector<std::string> keys(const JSONObject& o) {
    std::vector<std::string> out;
    for (const auto& [k, v] : o) out.push_back(k);
    return out;
}

// --- reading ---

TEST(FjChanDef, MapWithoutKindGivesLinearDefaultsButNoDecodedDefinition) {
    // init accepts a map without a kind and fills the gaps: kind "linear", range 0 to 1048576.
    // decode is the strict entry point and gives nothing for the same map.
    const JSONObject map = object({{"minRange", 5.0}});
    const FjChanDef def = FjChanDef::init(map);
    EXPECT_EQ(def.kind, "linear");
    EXPECT_EQ(def.minRange, 5);
    EXPECT_EQ(def.maxRange, 1048576);
    // These tests ask for presence, not value: an optional holding 0.0 would count as set and fail
    // here.
    EXPECT_FALSE(def.offset || def.decades || def.pos || def.neg || def.width || def.length);

    EXPECT_FALSE(FjChanDef::decode(&map));
    EXPECT_FALSE(FjChanDef::decode(nullptr));
    // A kind that is a number is treated like a missing one; decode does not turn 3 into text.
    const JSONObject numericKind = object({{"kind", 3.0}});
    EXPECT_FALSE(FjChanDef::decode(&numericKind));
}

// The FlowJo import's maps count only numbers as numeric; the workspace file
// is read leniently, as every analysis entry is.
TEST(FjChanDef, MapAndJSONReadNumbersDifferently) {
    // Each row holds one raw value for "decades" and what each of the two readers must make of it.
    // Text "4.5", for example, is absent through init but 4.5 through fromJSONValue, while NaN and
    // "inf" are absent through both.
    struct Case {
        const char* what;
        JSONValue decades;
        std::optional<double> fromMap;
        std::optional<double> fromJSON;
    } cases[] = {
        {"integer", JSONValue(3), 3.0, 3.0},
        {"fraction", JSONValue(2.5), 2.5, 2.5},
        {"decimal text", JSONValue("4.5"), std::nullopt, 4.5},
        {"not a number", JSONValue("four"), std::nullopt, std::nullopt},
        {"true", JSONValue(true), std::nullopt, 1.0},
        {"false", JSONValue(false), std::nullopt, 0.0},
        {"null", JSONValue(), std::nullopt, std::nullopt},
        {"array", JSONValue(JSONValue::Array{JSONValue(1)}), std::nullopt, std::nullopt},
        {"NaN", JSONValue(kNaN), std::nullopt, std::nullopt},
        {"infinite text", JSONValue("inf"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The kind has to be text here, or fromJSONValue would give no definition at all and the
        // decades could not be compared.
        const JSONObject map = object({{"kind", "log"}, {"decades", c.decades}});
        EXPECT_EQ(FjChanDef::init(map).decades, c.fromMap) << c.what;
        const auto def = FjChanDef::fromJSONValue(JSONValue(map));
        ASSERT_TRUE(def) << c.what;
        EXPECT_EQ(def->decades, c.fromJSON) << c.what;
    }
}

TEST(FjChanDef, ReadsEveryField) {
    // The map also carries a key that no field matches. The readers must ignore it, so the results
    // still equal a definition built without it.
    const JSONObject map = object({{"kind", "biex"}, {"minRange", -10.0}, {"maxRange", 262144.0}, {"offset", 1.0},
                                   {"decades", 5.0}, {"pos", 4.5}, {"neg", 0.5}, {"width", -100.0},
                                   {"length", 256.0}, {"unknown", "kept nowhere"}});
    // Designated initializers must follow the declaration order of the fields. That order is also
    // the positional order for code that fills the struct without names.
    const FjChanDef expected{.kind = "biex", .minRange = -10, .maxRange = 262144, .offset = 1.0, .decades = 5.0,
                             .pos = 4.5, .neg = 0.5, .width = -100.0, .length = 256.0};
    EXPECT_EQ(FjChanDef::init(map), expected);
    EXPECT_EQ(FjChanDef::decode(&map), expected);
    EXPECT_EQ(FjChanDef::fromJSONValue(JSONValue(map)), expected);
}

TEST(FjChanDef, FromJSONValueNeedsAnObjectWithAStringKind) {
    EXPECT_FALSE(FjChanDef::fromJSONValue(JSONValue(object({{"kind", 1.0}}))));
    EXPECT_FALSE(FjChanDef::fromJSONValue(JSONValue(object({{"maxRange", 1.0}}))));
    EXPECT_FALSE(FjChanDef::fromJSONValue(JSONValue("biex")));
    EXPECT_FALSE(FjChanDef::fromJSONValue(JSONValue()));
    // The kind keeps its spelling, a missing minRange becomes 0, and the text "12" is read as the
    // number 12 because this reader is the lenient one.
    const auto def = FjChanDef::fromJSONValue(JSONValue(object({{"kind", "Log"}, {"maxRange", "12"}})));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->kind, "Log");
    EXPECT_EQ(def->minRange, 0);
    EXPECT_EQ(def->maxRange, 12);
}

// --- writing ---

TEST(FjChanDef, WritesOnlyPresentOptionalFields) {
    const FjChanDef plain{.kind = "linear", .minRange = 0, .maxRange = 1024};
    // Both writers must give the same three keys in the same order; an absent optional field adds
    // no key, not even one with a null value.
    for (const JSONObject& o : {plain.jsonObject(), plain.dictionary()}) {
        EXPECT_EQ(keys(o), (std::vector<std::string>{"kind", "minRange", "maxRange"}));
        EXPECT_EQ(*o.find("kind"), JSONValue("linear"));
        EXPECT_EQ(*o.find("maxRange"), JSONValue(1024.0));
    }
    FjChanDef withNeg = plain;
    withNeg.neg = 0.25;
    EXPECT_EQ(keys(withNeg.jsonObject()), (std::vector<std::string>{"kind", "minRange", "maxRange", "neg"}));
    EXPECT_EQ(*withNeg.dictionary().find("neg"), JSONValue(0.25));

    const FjChanDef full{.kind = "biex", .minRange = 1, .maxRange = 2, .offset = 3.0, .decades = 4.0,
                         .pos = 5.0, .neg = 6.0, .width = -7.0, .length = 8.0};
    EXPECT_EQ(keys(full.jsonObject()), (std::vector<std::string>{"kind", "minRange", "maxRange", "offset", "decades",
                                                                 "pos", "neg", "width", "length"}));
    for (const auto& [k, v] : full.jsonObject()) EXPECT_FALSE(v.isNull()) << k;
    // Each writer is paired with the reader for its form. The map side works with the strict init
    // because dictionary writes numbers as numbers, not as text.
    EXPECT_EQ(FjChanDef::fromJSONValue(JSONValue(full.jsonObject())), full);
    EXPECT_EQ(FjChanDef::init(full.dictionary()), full);
}

// An absent offset differs from a present one, and kinds differ by letter case. Since values
// follow IEEE rules, a definition holding NaN is not even equal to itself.
TEST(FjChanDef, EqualityComparesPresenceAndIEEEValues) {
    const FjChanDef a{.kind = "log", .maxRange = 10, .offset = 1.0};
    FjChanDef b = a;
    EXPECT_EQ(a, b);
    b.offset.reset();
    EXPECT_NE(a, b);
    b = a;
    b.kind = "Log";
    EXPECT_NE(a, b);
    FjChanDef nan = a;
    nan.decades = kNaN;
    EXPECT_NE(nan, nan);
}

// --- mapping to channels ---

TEST(FjChanDef, LinearAndLogMappings) {
    // Linear cases follow (v - min) / (max - min), so 250 in 0 to 1000 gives 0.25; an empty range
    // counts as width 1, so 7 over 5 to 5 gives 2. Log cases follow (log10(v) - log10(offset)) /
    // decades, so 1000 with offset 10 and 4 decades gives (3 - 1) / 4 = 0.5. Zero decades act as
    // 1e-6, infinite ones as 6, and kinds other than exactly "log" or "biex" map linearly.
    struct Case {
        const char* what;
        FjChanDef def;
        double v;
        double expected;  // for S = 1
    } cases[] = {
        {"linear empty range", {.kind = "linear", .minRange = 5, .maxRange = 5}, 7, 2},
        {"linear", {.kind = "linear", .maxRange = 1000}, 250, 0.25},
        {"unknown kind", {.kind = "arcsinh", .maxRange = 1000}, 500, 0.5},
        {"kind differs in case", {.kind = "LOG", .maxRange = 100, .offset = 1.0, .decades = 2.0}, 10, 0.1},
        {"log", {.kind = "log", .offset = 10.0, .decades = 4.0}, 1000, 0.5},
        {"log offset below 1", {.kind = "log", .offset = 0.5}, 1e6, 1},  // lo 1, 6 decades
        {"log at offset", {.kind = "log", .offset = 0.5}, 1, 0},
        {"log below offset", {.kind = "log", .offset = 0.5}, -50, 0},
        {"log infinite offset", {.kind = "log", .offset = kInf}, 1e6, 1},
        {"log tiny decades", {.kind = "log", .offset = 1.0, .decades = 0.0}, 10, 1e6},
        {"log infinite decades", {.kind = "log", .offset = 1.0, .decades = kInf}, 1e3, 0.5},
        {"linear infinite max", {.kind = "linear", .maxRange = kInf}, 524288, 0.5},
    };
    for (const auto& c : cases) {
        // The second scale shows that the result grows in proportion to S: 0.25 at S = 1 must
        // become 64 at S = 256.
        for (double s : {1.0, 256.0}) {
            const double want = c.expected * s;
            // The tolerance is absolute up to 1 and relative above it, since the tiny-decades case
            // reaches 2.56e8 at S = 256, where a fixed 1e-9 would be finer than a double can
            // resolve.
            EXPECT_NEAR(FjChanDef::fromAxisTransform(c.def, s)(c.v), want, 1e-9 * std::max(1.0, std::fabs(want)))
                << c.what;
        }
    }
    // NaN passes through as NaN. It must not be caught by the clamp that sends values below the
    // log offset to 0.
    EXPECT_TRUE(std::isnan(FjChanDef::fromAxisTransform({.kind = "log"}, 256)(kNaN)));
    EXPECT_TRUE(std::isnan(FjChanDef::fromAxisTransform({.kind = "linear"}, 256)(kNaN)));
}

TEST(FjChanDef, BiexMapsThroughTheSharedTable) {
    const auto& cache = FjBiexTableCache::shared();
    // The cache is shared by the whole process, so it is emptied before entries are counted;
    // tables left by another test would spoil the expected sizes.
    cache->clear();
    const FjChanDef def{.kind = "biex", .maxRange = 262144, .pos = 4.5, .neg = 0.0, .width = -100.0, .length = 256.0};
    const auto f = FjChanDef::fromAxisTransform(def, 256);
    EXPECT_EQ(cache->size(), 1u);
    // Asking for the same five parameters must find the table that fromAxisTransform just built,
    // so the cache still holds one.
    const auto table = FjBiexTable::cachedTable(256, 262144, 4.5, 0, -100);
    EXPECT_EQ(cache->size(), 1u);
    const int64_t z = FjBiexTable::construction({256, 262144, 4.5, 0, -100}).zeroChannel;
    EXPECT_DOUBLE_EQ(f(0), static_cast<double>(z));
    // The definition has 256 channels and S is 256, so table positions come out unscaled: the
    // first entry maps to 0 and the last to 256.
    EXPECT_DOUBLE_EQ(f(table.x->back()), 256);
    EXPECT_DOUBLE_EQ(f((*table.x)[0]), 0);

    // Absent parameters take 256 channels, 4.5, 0 and -100: the same table.
    const auto g = FjChanDef::fromAxisTransform({.kind = "biex", .maxRange = 262144}, 256);
    EXPECT_EQ(cache->size(), 1u);
    EXPECT_DOUBLE_EQ(g(12345), f(12345));
    cache->clear();
}

TEST(FjChanDef, BiexSharesTablesWithPlotAxesOfTheSameParameters) {
    const auto& cache = FjBiexTableCache::shared();
    cache->clear();
    // This table is built first, as a plot axis would do it, and the definition must then pick it
    // up instead of adding its own.
    const auto first = FjBiexTable::cachedTable(4096, 262144, 4.5, 0, -1000);
    const FjChanDef def{.kind = "biex", .maxRange = 262144, .pos = 4.5, .neg = 0.0, .width = -1000.0, .length = 4096.0};
    const auto f = FjChanDef::fromAxisTransform(def, 4096);
    EXPECT_EQ(cache->size(), 1u);
    // The raw pointers are compared, which proves shared storage; a rebuilt table with equal
    // numbers would fail.
    EXPECT_EQ(FjBiexTable::cachedTable(4096, 262144, 4.5, 0, -1000).x.get(), first.x.get());
    EXPECT_DOUBLE_EQ(f(1000), first.forward(1000));
    cache->clear();
}

// Definitions arrive from FlowJo and workspace files; a table built from
// unusable values used to be all NaN.
TEST(FjChanDef, BiexUnusableParametersFallBackToTheScaleDefaults) {
    // Spells out the defaults that unusable values fall back to. The range is left at its own
    // default, 1048576, which the three bad-top cases must reach as well.
    const FjChanDef reference{.kind = "biex", .pos = 4.5, .neg = 0.0, .width = -100.0, .length = 256.0};
    const auto expected = FjChanDef::fromAxisTransform(reference, 256);
    // Starts from a bare biex definition and lets the caller spoil one field, so that a failing
    // case points at a single bad value.
    auto with = [](auto change) {
        FjChanDef d{.kind = "biex"};
        change(d);
        return d;
    };
    struct Case {
        const char* what;
        FjChanDef def;
    } cases[] = {
        {"positive width", with([](FjChanDef& d) { d.width = 10; })},
        {"NaN width", with([](FjChanDef& d) { d.width = kNaN; })},
        {"zero pos", with([](FjChanDef& d) { d.pos = 0; })},
        {"negative pos", with([](FjChanDef& d) { d.pos = -2; })},
        {"huge pos", with([](FjChanDef& d) { d.pos = 1e5; })},
        {"infinite neg", with([](FjChanDef& d) { d.neg = kInf; })},
        {"length 1", with([](FjChanDef& d) { d.length = 1; })},
        {"length 0", with([](FjChanDef& d) { d.length = 0; })},
        {"negative length", with([](FjChanDef& d) { d.length = -256; })},
        {"NaN length", with([](FjChanDef& d) { d.length = kNaN; })},
        {"zero top", with([](FjChanDef& d) { d.maxRange = 0; })},
        {"negative top", with([](FjChanDef& d) { d.maxRange = -1; })},
        {"NaN top", with([](FjChanDef& d) { d.maxRange = kNaN; })},
    };
    for (const auto& c : cases) {
        const auto f = FjChanDef::fromAxisTransform(c.def, 256);
        // The probes run from far below zero to the default top, covering the negative side, the
        // region around zero and the upper end.
        for (double v : {-1e5, -10.0, 0.0, 10.0, 1e4, 1048576.0}) {
            const double ch = f(v);
            ASSERT_TRUE(std::isfinite(ch)) << c.what << " at " << v;
            EXPECT_DOUBLE_EQ(ch, expected(v)) << c.what << " at " << v;
        }
    }
}

TEST(FjChanDef, BiexHugeLengthIsCappedNotBuilt) {
    const auto& cache = FjBiexTableCache::shared();
    cache->clear();
    const FjChanDef def{.kind = "biex", .maxRange = 262144, .length = 1e15};
    const auto f = FjChanDef::fromAxisTransform(def, 256);
    EXPECT_TRUE(std::isfinite(f(100)));
    // A table holds one more entry than it has channels, as its edges run from 0 to the channel
    // count, hence the + 1. Without the cap a length of 1e15 would ask for more memory than any
    // machine has.
    EXPECT_LE(cache->entryCount(), FjBiexTable::kMaxChannels + 1);
    cache->clear();
}

// --- ellipse raster ---

TEST(FjEllipseRaster, UnitCircleAtTheOrigin) {
    // The raster starts 3 below the centre and has 8 rows, so row y sits at index y + 3. Index 3
    // is y = 0 and spans -1 to 1; indexes 2 and 4 span only 0. An empty row is stored as lo 1, hi
    // 0, so that no x can satisfy both bounds.
    const auto r = FjEllipseRaster::make(0, 0, 1, 1, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rowY0, -3);
    EXPECT_EQ(r->colX0, -3);
    const std::vector<int64_t> lo = {1, 1, 0, -1, 0, 1, 1, 1};
    const std::vector<int64_t> hi = {0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(r->rowLo, lo);
    EXPECT_EQ(r->rowHi, hi);
    EXPECT_EQ(r->colLo, lo);
    EXPECT_EQ(r->colHi, hi);

    struct Point {
        int64_t x, y;
        bool inside;
    } points[] = {{0, 0, true},  {-1, 0, true}, {1, 0, true},   {0, 1, true},  {0, -1, true},
                  {1, 1, false}, {2, 0, false}, {-1, -1, false}, {0, 5, false}, {INT64_MIN, INT64_MAX, false}};
    // The last point uses the extreme 64-bit values, whose row and column lie far outside the
    // stored ones and must simply count as outside.
    for (const auto& p : points) EXPECT_EQ(r->contains(p.x, p.y), p.inside) << p.x << "," << p.y;
}

TEST(FjEllipseRaster, RotatedEllipseCoversItsLongAxis) {
    // rx lies along the angle: at 90 degrees the long axis is vertical.
    const auto r = FjEllipseRaster::make(100, 50, 10, 2, std::numbers::pi / 2);
    ASSERT_TRUE(r);
    // With the long radius of 10 turned upright, 9 above or below the centre is inside, while 9 to
    // the side is well past the short radius of 2.
    EXPECT_TRUE(r->contains(100, 59));
    EXPECT_TRUE(r->contains(100, 41));
    EXPECT_FALSE(r->contains(109, 50));
    EXPECT_TRUE(r->contains(101, 50));
    // The row count comes from the larger radius plus a margin of 2: ceil(2 * (10 + 2)) + 2 = 26.
    EXPECT_EQ(r->rowLo.size(), static_cast<size_t>(std::ceil(2 * 12.0) + 2));
}

TEST(FjEllipseRaster, NoRasterForUnusableInput) {
    struct Case {
        const char* what;
        double cx, cy, rx, ry, angle;
    } cases[] = {
        {"zero radius", 0, 0, 0, 1, 0},
        {"negative radius", 0, 0, 1, -1, 0},
        {"NaN centre", kNaN, 0, 1, 1, 0},
        {"infinite centre", 0, kInf, 1, 1, 0},
        {"NaN radius", 0, 0, kNaN, 1, 0},
        {"infinite radius", 0, 0, 1, kInf, 0},
        {"NaN angle", 0, 0, 1, 1, kNaN},
        {"infinite angle", 0, 0, 1, 1, kInf},
        {"radius at the limit", 0, 0, 999998, 1, 0},
        {"centre beyond 64 bits", 1e19, 0, 1, 1, 0},
        {"rows run past 64 bits", 0, 9223372036854774784.0, 1, 2000, 0},
    };
    // The last case has a centre that fits 64 bits, but only 1023 below their maximum, so a radius
    // of 2000 pushes the rows over the end.
    for (const auto& c : cases) EXPECT_FALSE(FjEllipseRaster::make(c.cx, c.cy, c.rx, c.ry, c.angle)) << c.what;
    // The radius limit lies between this value and the refused 999998, which reaches 1000000 once
    // the margin of 2 is added.
    EXPECT_TRUE(FjEllipseRaster::make(0, 0, 999997.5, 1, 0));
}

}  // namespace
