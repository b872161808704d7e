// Which installed files serve the three family slots, and the size rules the
// metric functions share.
// ctest-labels: text

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "native/FontFaces.h"

namespace {

constexpr const char* kLib = "/usr/share/fonts/truetype/liberation2/";
constexpr const char* kIpa = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

struct SlotCase {
    int slot;
    bool bold;
    bool italic;
    std::string file;
    std::string family;
    bool syntheticBold;
    bool syntheticItalic;
};

TEST(FontSlots, EachSlotAndStyleResolvesToItsSubstituteFile) {
    const std::string lib = kLib;
    const SlotCase cases[] = {
        {0, false, false, lib + "LiberationSans-Regular.ttf", "Liberation Sans", false, false},
        {0, true, false, lib + "LiberationSans-Bold.ttf", "Liberation Sans", false, false},
        {0, false, true, lib + "LiberationSans-Italic.ttf", "Liberation Sans", false, false},
        {0, true, true, lib + "LiberationSans-BoldItalic.ttf", "Liberation Sans", false, false},
        {2, false, false, lib + "LiberationMono-Regular.ttf", "Liberation Mono", false, false},
        {2, true, false, lib + "LiberationMono-Bold.ttf", "Liberation Mono", false, false},
        {2, false, true, lib + "LiberationMono-Italic.ttf", "Liberation Mono", false, false},
        {2, true, true, lib + "LiberationMono-BoldItalic.ttf", "Liberation Mono", false, false},
        // fontconfig by itself answers "Yu Gothic UI" with a face that has no
        // Japanese; the slot must end up on IPAPGothic, which has no bold or
        // italic cut of its own.
        {1, false, false, kIpa, "IPAPGothic", false, false},
        {1, true, false, kIpa, "IPAPGothic", true, false},
        {1, false, true, kIpa, "IPAPGothic", false, true},
        {1, true, true, kIpa, "IPAPGothic", true, true},
    };
    FontFaceStore store;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FontSlots::windowsFamily(c.slot)) + (c.bold ? " bold" : "") +
                     (c.italic ? " italic" : ""));
        const auto r = store.resolveSlot(c.slot, c.bold, c.italic);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->file, c.file);
        EXPECT_EQ(r->index, 0);
        EXPECT_EQ(r->family, c.family);
        EXPECT_TRUE(r->verified);
        EXPECT_EQ(r->syntheticBold, c.syntheticBold);
        EXPECT_EQ(r->syntheticItalic, c.syntheticItalic);
        EXPECT_NE(store.slotFace(c.slot, c.bold, c.italic), nullptr);
    }
    // Styles that share a file share one open face.
    EXPECT_EQ(store.openSlotFaceCount(), 9u);
}

TEST(FontSlots, FamilyIndicesOutsideTheRangeActAsTheNearestSlot) {
    EXPECT_EQ(FontSlots::clamp(-3), 0);
    EXPECT_EQ(FontSlots::clamp(std::numeric_limits<int32_t>::min()), 0);
    EXPECT_EQ(FontSlots::clamp(1), 1);
    EXPECT_EQ(FontSlots::clamp(7), 2);
    EXPECT_EQ(FontSlots::clamp(std::numeric_limits<int32_t>::max()), 2);
    EXPECT_EQ(FontSlots::windowsFamily(0), "Arial");
    EXPECT_EQ(FontSlots::windowsFamily(1), "Yu Gothic UI");
    EXPECT_EQ(FontSlots::windowsFamily(2), "Courier New");
}

TEST(FontSizes, RoundedPixelSize) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double size;
        std::optional<int32_t> px;
    } cases[] = {
        {0.3, 1},   {10.5, 11},  {10.49, 10}, {16.0, 16},  {0.0, 1},
        {-5.0, 1},  {2147483646.0, 2147483646},
        {2147483647.0, 2147483647},  // 2147483647.5 truncates to INT32_MAX
        {2147483648.0, std::nullopt},
        {1e300, std::nullopt}, {-1e300, std::nullopt}, {inf, std::nullopt}, {-inf, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(roundedPixelSize(c.size), c.px);
    }
}

TEST(FontSizes, DesignUnitsRoundHalfAwayFromZero) {
    EXPECT_EQ(scaleDesignUnits(1366, 2048, 2048), 1366);
    EXPECT_EQ(scaleDesignUnits(1229, 16, 2048), 10);     // 9.6
    EXPECT_EQ(scaleDesignUnits(1024, 1, 2048), 1);       // 0.5 exactly
    EXPECT_EQ(scaleDesignUnits(-1024, 1, 2048), -1);
    EXPECT_EQ(scaleDesignUnits(-67, 16, 2048), -1);      // -0.52
    EXPECT_EQ(scaleDesignUnits(500, 2048, 1000), 1024);  // other em sizes scale to the 2048 em
    EXPECT_EQ(scaleDesignUnits(65535, 2147483647, 16), 8795958800384LL);
    EXPECT_EQ(scaleDesignUnits(100, 10, 0), 0);
}


// Reading the configuration ahead on its own thread changes nothing the
// store answers: slots, the supplement and the fallback faces for
// characters the slots lack are those of a store that read it on first use.
TEST(FontSlots, ConfigurationReadAheadResolvesAsReadOnFirstUse) {
    FontFaceStore ahead;
    ahead.prepareFontconfig();
    ahead.prepareFontconfig();  // a second call starts nothing more
    FontFaceStore onUse;
    for (int slot = 0; slot < FontSlots::kSlotCount; ++slot) {
        for (const int style : {0, 1, 2, 3}) {
            const bool bold = style & 2, italic = style & 1;
            SCOPED_TRACE(std::to_string(slot) + "/" + std::to_string(style));
            const auto a = ahead.resolveSlot(slot, bold, italic);
            ASSERT_TRUE(a.has_value());
            EXPECT_EQ(a, onUse.resolveSlot(slot, bold, italic));
        }
    }
    EXPECT_EQ(ahead.resolveSupplement(false, false), onUse.resolveSupplement(false, false));
    // Hangul, Devanagari and an emoji come from fallback faces.
    for (const uint32_t cp : {0xD55Cu, 0x0915u, 0x1F600u}) {
        const GlyphSource a = ahead.glyphSource(0, false, false, cp);
        const GlyphSource b = onUse.glyphSource(0, false, false, cp);
        EXPECT_EQ(a.family, b.family) << cp;
        EXPECT_EQ(a.glyph, b.glyph) << cp;
        EXPECT_EQ(ahead.fallbackFile(a.family), onUse.fallbackFile(b.family)) << cp;
    }
}

// A store dropped while its configuration is still being read, or before it
// was ever used, waits for the reading and lets the configuration go.
TEST(FontSlots, StoreDroppedWhileReadingAhead) {
    for (int i = 0; i < 3; ++i) {
        FontFaceStore store;
        store.prepareFontconfig();
    }
    FontFaceStore used;
    used.prepareFontconfig();
    EXPECT_TRUE(used.resolveSlot(0, false, false).has_value());
}

// The store's own configuration leaves out what FcInitLoadConfigAndFonts
// reads only to describe the available configuration files; every answer a
// match or a sort gives must stay fontconfig's own.
std::string unparsed(FcPattern* p) {
    if (!p) return "(none)";
    FcChar8* text = FcNameUnparse(p);
    std::string s = text ? reinterpret_cast<const char*>(text) : "(unprintable)";
    FcStrFree(text);
    return s;
}

std::vector<std::string> strings(FcStrList* list) {
    std::vector<std::string> out;
    if (!list) return out;
    while (FcChar8* s = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
    return out;
}

size_t ruleSetsListed(FcConfig* config) {
    FcConfigFileInfoIter it;
    FcConfigFileInfoIterInit(config, &it);
    size_t n = 0;
    do {
        FcChar8* name = nullptr;
        if (FcConfigFileInfoIterGet(config, &it, &name, nullptr, nullptr) && name) ++n;
        FcStrFree(name);
    } while (FcConfigFileInfoIterNext(config, &it));
    return n;
}

TEST(FontSlots, OwnConfigurationMatchesAsFontconfigsDefault) {
    FcConfig* ours = static_cast<FcConfig*>(FontSlots::loadConfiguration());
    FcConfig* reference = FcInitLoadConfigAndFonts();
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(reference, nullptr);
    // What is left out: the template files, listed by the reference only.
    EXPECT_LT(ruleSetsListed(ours), ruleSetsListed(reference));

    EXPECT_EQ(strings(FcConfigGetConfigFiles(ours)), strings(FcConfigGetConfigFiles(reference)));
    EXPECT_EQ(strings(FcConfigGetFontDirs(ours)), strings(FcConfigGetFontDirs(reference)));
    EXPECT_EQ(strings(FcConfigGetCacheDirs(ours)), strings(FcConfigGetCacheDirs(reference)));
    FcFontSet* oursFonts = FcConfigGetFonts(ours, FcSetSystem);
    FcFontSet* referenceFonts = FcConfigGetFonts(reference, FcSetSystem);
    ASSERT_NE(oursFonts, nullptr);
    ASSERT_NE(referenceFonts, nullptr);
    ASSERT_GT(referenceFonts->nfont, 0);
    EXPECT_EQ(oursFonts->nfont, referenceFonts->nfont);

    // The slots' substitutes, the names documents and the program ask for,
    // generic names, and one nobody has.
    const char* families[] = {"Liberation Sans", "IPAPGothic", "Liberation Mono", "DejaVu Sans", "Arial",
                              "Yu Gothic UI", "Courier New", "MS Gothic", "Meiryo", "Times New Roman",
                              "Helvetica", "Symbol", "sans-serif", "serif", "monospace", "No Such Family"};
    const char* langs[] = {nullptr, "ja", "ar"};
    for (const char* family : families) {
        for (const char* lang : langs) {
            for (int style = 0; style < 4; ++style) {
                SCOPED_TRACE(std::string(family) + " lang " + (lang ? lang : "-") + " style " + std::to_string(style));
                std::string substituted[2], matched[2];
                std::vector<std::string> sorted[2];
                FcConfig* configs[2] = {ours, reference};
                for (int c = 0; c < 2; ++c) {
                    FcPattern* pat = FcPatternCreate();
                    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
                    FcPatternAddInteger(pat, FC_WEIGHT, (style & 2) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
                    FcPatternAddInteger(pat, FC_SLANT, (style & 1) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
                    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
                    if (lang) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
                    FcConfigSubstitute(configs[c], pat, FcMatchPattern);
                    FcDefaultSubstitute(pat);
                    substituted[c] = unparsed(pat);
                    FcResult result = FcResultNoMatch;
                    FcPattern* match = FcFontMatch(configs[c], pat, &result);
                    matched[c] = unparsed(match);
                    if (match) FcPatternDestroy(match);
                    if (FcFontSet* set = FcFontSort(configs[c], pat, FcFalse, nullptr, &result)) {
                        for (int i = 0; i < set->nfont; ++i) {
                            FcChar8* file = nullptr;
                            int index = 0;
                            FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
                            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
                            sorted[c].push_back(std::string(file ? reinterpret_cast<const char*>(file) : "") + ":" +
                                                std::to_string(index));
                        }
                        FcFontSetDestroy(set);
                    }
                    FcPatternDestroy(pat);
                }
                EXPECT_EQ(substituted[0], substituted[1]);
                EXPECT_EQ(matched[0], matched[1]);
                ASSERT_FALSE(sorted[1].empty());
                EXPECT_EQ(sorted[0], sorted[1]);
            }
        }
    }
    FcConfigDestroy(ours);
    FcConfigDestroy(reference);
}

}  // namespace
