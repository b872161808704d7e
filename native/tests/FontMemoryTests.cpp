// Fonts registered from memory (embedded fonts), the bounds on what the font
// layer keeps, and measuring from many threads at once.
// ctest-labels: text

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "native/FontFaces.h"
#include "native/QVNative.h"

namespace {

const char* const kMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kSansBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int32_t addMemory(const std::vector<uint8_t>& bytes) {
    return qvFontAddMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Every test starts on a store of its own, so registrations don't leak
// between tests and first-use resolution runs again.
class FontStoreTest : public testing::Test {
protected:
    void SetUp() override { install(std::make_shared<FontFaceStore>()); }
    void TearDown() override { FontFaceStore::setSharedForTesting(nullptr); }
    void install(std::shared_ptr<FontFaceStore> s) {
        store = s;
        FontFaceStore::setSharedForTesting(std::move(s));
    }
    std::shared_ptr<FontFaceStore> store;
};

using EmbeddedFont = FontStoreTest;

TEST_F(EmbeddedFont, BytesRegisteredFromMemoryMeasureByFaceName) {
    auto bytes = readFile(kMono);
    ASSERT_EQ(bytes.size(), 319508u);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 'A', 16.0), -1.0);  // nothing installed yet

    ASSERT_EQ(addMemory(bytes), 1);
    // The layer keeps its own copy: the caller's buffer may go.
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    bytes.clear();
    bytes.shrink_to_fit();

    // Whole pixels of the rounded size: 1229 × 16 / 2048 = 9.6 → 10.
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 'A', 16.0), 10.0);
    EXPECT_EQ(qvFaceCharAdvance(u"LIBERATION mono", 'A', 16.0), 10.0);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 'A', 10.49), 6.0);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 0x6F22, 16.0), -1.0);   // glyph missing
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 0x1F600, 16.0), -1.0);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 'A', std::nan("")), -1.0);

    double a = -1, d = -1;
    EXPECT_EQ(qvFaceTextMetrics(u"Liberation Mono", 16.0, &a, &d), 1);
    EXPECT_EQ(a, 13.0);
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(qvFaceTextMetrics(u"Liberation Mono", std::numeric_limits<double>::infinity(), &a, &d), 0);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(d, 0.0);

    // Only the registered face is known by name; the slots are not affected.
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Sans", 'A', 16.0), -1.0);
    EXPECT_EQ(qvFontCharAdvance(0, 0, 0, 'A', 16.0), 10.671875);
}

// A glyph's outline is read from the face once and then given from what the
// face kept, the same numbers each time; the kept outlines have a bound.
TEST_F(EmbeddedFont, GlyphOutlinesAreKeptAndAgree) {
    ASSERT_EQ(addMemory(readFile(kMono)), 1);
    const std::shared_ptr<const FontFace> face = store->namedFace(u"Liberation Mono");
    ASSERT_TRUE(face);
    const uint32_t glyph = face->glyphIndex('A');
    ASSERT_NE(glyph, 0u);
    EXPECT_FALSE(face->keptOutline(glyph));

    double advance = 0;
    const int32_t needed = qvFaceGlyphOutline(u"Liberation Mono", 'A', nullptr, 0, &advance);
    ASSERT_GT(needed, 0);
    const std::shared_ptr<const std::vector<double>> kept = face->keptOutline(glyph);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), size_t(needed));
    EXPECT_EQ((*kept)[0], QV_OUTLINE_MOVE);
    for (int round = 0; round < 2; ++round) {
        std::vector<double> out(static_cast<size_t>(needed) + 3, -7.0);
        double again = 0;
        EXPECT_EQ(qvFaceGlyphOutline(u"Liberation Mono", 'A', out.data(), int32_t(out.size()), &again), needed);
        EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + needed), *kept);
        EXPECT_EQ(out[size_t(needed)], -7.0);
        EXPECT_EQ(again, advance);
    }
    EXPECT_EQ(qvFaceGlyphOutline(u"Liberation Mono", 0x6F22, nullptr, 0, &advance), -1);  // glyph missing

    // An outline beyond the bound is given back but not kept.
    const uint32_t other = face->glyphIndex('B');
    const auto huge = face->keepOutline(other, std::vector<double>(size_t{1} << 22, 1.0));
    EXPECT_EQ(huge->size(), size_t{1} << 22);
    EXPECT_FALSE(face->keptOutline(other));
}

// Text is measured in a face by its glyphs' advances alone: the same
// advance the outline reader gives, without reading or keeping an outline.
TEST_F(EmbeddedFont, GlyphAdvancesAreTheOutlinesAdvancesWithoutTheOutlines) {
    ASSERT_EQ(addMemory(readFile(kSans)), 1);
    const std::shared_ptr<const FontFace> face = store->namedFace(u"Liberation Sans");
    ASSERT_TRUE(face);
    for (const char32_t c : {U'A', U'i', U' ', U'\u00E9'}) {
        SCOPED_TRACE(int(c));
        double advance = -1;
        EXPECT_EQ(qvFaceGlyphAdvance(u"Liberation Sans", c, &advance), 0);
        EXPECT_FALSE(face->keptOutline(face->glyphIndex(c)));
        double outlined = -1;
        ASSERT_GE(qvFaceGlyphOutline(u"Liberation Sans", c, nullptr, 0, &outlined), 0);
        EXPECT_EQ(advance, outlined);
        EXPECT_GT(advance, 0.0);
    }
    double advance = -1;
    EXPECT_EQ(qvFaceGlyphAdvance(u"Liberation Sans", 0x6F22, &advance), -1);  // glyph missing
    EXPECT_EQ(advance, 0.0);
    EXPECT_EQ(qvFaceGlyphAdvance(u"Liberation Serif", 'A', &advance), -1);  // face not registered
    EXPECT_EQ(qvFaceGlyphAdvance(nullptr, 'A', &advance), -1);
}

// Names find their face whatever the ASCII case and whichever name was asked
// for last; a character's glyph and advance are the face's own.
TEST_F(EmbeddedFont, NamesFindTheirFaceInAnyOrder) {
    ASSERT_EQ(addMemory(readFile(kMono)), 1);
    ASSERT_EQ(addMemory(readFile(kSans)), 1);
    const auto mono = store->namedFace(u"Liberation Mono");
    const auto sans = store->namedFace(u"Liberation Sans");
    ASSERT_TRUE(mono);
    ASSERT_TRUE(sans);
    EXPECT_NE(mono, sans);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(store->namedFace(u"liberation SANS"), sans);
        EXPECT_EQ(store->namedFace(u"Liberation Sans"), sans);
        EXPECT_EQ(store->namedFace(u"LIBERATION MONO"), mono);
        EXPECT_FALSE(store->namedFace(u"Liberation Serif"));
        EXPECT_EQ(store->namedFace(u"Liberation Mono"), mono);
    }
    for (const char32_t c : {U'A', U'g', U' ', U'\u6F22'}) {
        for (int round = 0; round < 2; ++round) {
            const FontFace::CharacterGlyph g = sans->characterGlyph(uint32_t(c));
            EXPECT_EQ(g.glyph, sans->glyphIndex(uint32_t(c)));
            EXPECT_EQ(g.advanceUnits, g.glyph == 0 ? 0 : sans->advanceUnits(g.glyph));
        }
    }
    EXPECT_EQ(sans->characterGlyph('A').advanceUnits, 1366);
    EXPECT_EQ(mono->characterGlyph('A').advanceUnits, 1229);
}

TEST_F(EmbeddedFont, UnknownAndNullFaceNames) {
    ASSERT_EQ(addMemory(readFile(kMono)), 1);
    double a = -1, d = -1;
    for (const char16_t* name : {u"QV0123456789abcdef", u"", u"Liberation Mon", u"Liberation Mono "}) {
        EXPECT_EQ(qvFaceCharAdvance(name, 'A', 16.0), -1.0);
        EXPECT_EQ(qvFaceTextMetrics(name, 16.0, &a, &d), 0);
        EXPECT_EQ(a, 0.0);
        EXPECT_EQ(d, 0.0);
    }
    EXPECT_EQ(qvFaceCharAdvance(nullptr, 'A', 16.0), -1.0);
    EXPECT_EQ(qvFaceTextMetrics(nullptr, 16.0, &a, &d), 0);
    // A name that never ends within any sensible length is not read on.
    std::u16string longName(5000, u'Q');
    EXPECT_EQ(qvFaceCharAdvance(longName.c_str(), 'A', 16.0), -1.0);
}

TEST_F(EmbeddedFont, RejectedBytesRegisterNothing) {
    const auto sans = readFile(kSans);
    ASSERT_FALSE(sans.empty());
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    // An sfnt header that promises tables far beyond the bytes given.
    std::vector<uint8_t> headerOnly(sans.begin(), sans.begin() + 300);

    EXPECT_EQ(qvFontAddMemory(nullptr, 100), 0);
    EXPECT_EQ(qvFontAddMemory(sans.data(), 0), 0);
    EXPECT_EQ(qvFontAddMemory(sans.data(), -5), 0);
    EXPECT_EQ(addMemory(garbage), 0);
    EXPECT_EQ(addMemory(headerOnly), 0);
    EXPECT_EQ(store->memoryFaceCount(), 0u);
    EXPECT_EQ(store->memoryBytes(), 0u);
}

TEST_F(EmbeddedFont, DamagedFontsNeverCrashTheMeasuringFunctions) {
    const auto sans = readFile(kSans);
    ASSERT_FALSE(sans.empty());
    // Cut the file at several places and flip bytes inside the table
    // directory and the tables; whatever FreeType accepts must measure safely.
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t cut : {size_t{12}, size_t{1000}, sans.size() / 2, sans.size() - 1}) {
        damaged.emplace_back(sans.begin(), sans.begin() + cut);
    }
    for (size_t at : {size_t{4}, size_t{20}, size_t{200}, sans.size() / 3, sans.size() - 100}) {
        auto v = sans;
        for (size_t i = at; i < at + 16 && i < v.size(); ++i) v[i] ^= 0xA5;
        damaged.push_back(std::move(v));
    }
    for (const auto& v : damaged) {
        (void)addMemory(v);
    }
    // Whatever registered answers for every name it carries.
    EXPECT_LE(store->memoryFaceCount(), damaged.size());
    for (uint32_t cp : {uint32_t{'A'}, uint32_t{0}, uint32_t{0x10FFFF}, uint32_t{0xFFFFFFFF}}) {
        (void)qvFaceCharAdvance(u"Liberation Sans", cp, 16.0);
        double a, d;
        (void)qvFaceTextMetrics(u"Liberation Sans", 16.0, &a, &d);
    }
}

TEST_F(EmbeddedFont, TheSameBytesRegisterOnce) {
    const auto mono = readFile(kMono);
    EXPECT_EQ(addMemory(mono), 1);
    EXPECT_EQ(addMemory(mono), 1);
    EXPECT_EQ(store->memoryFaceCount(), 1u);
    EXPECT_EQ(store->memoryBytes(), mono.size());
}

// Bytes handed over in place are read where they are: a face taken holds
// them (its owner is let go once, when the store goes), and bytes the store
// does not keep are let go at once.
TEST_F(FontStoreTest, BytesRegisteredInPlaceAreReadWhereTheyAreAndLetGoOnce) {
    const auto mono = readFile(kMono);
    const auto sans = readFile(kSans);
    ASSERT_FALSE(mono.empty());
    ASSERT_FALSE(sans.empty());
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);

    struct Owner {
        std::vector<uint8_t> bytes;
        int released = 0;
    };
    const auto release = [](void* owner) { ++static_cast<Owner*>(owner)->released; };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t added;       // what the call answers
        int releasedAtOnce;  // 1 when the store keeps nothing of them
    };
    std::vector<Case> cases = {
        {"a font", mono, 1, 0},
        {"the same bytes again, elsewhere", mono, 1, 1},
        {"bytes FreeType cannot read", garbage, 0, 1},
        {"past the bytes the store copies, read in place all the same", sans, 1, 0},
    };
    FontFaceStore::Limits limits;
    limits.maxMemoryBytes = mono.size() + 1;
    install(std::make_shared<FontFaceStore>(limits));
    std::vector<std::unique_ptr<Owner>> owners;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owners.push_back(std::make_unique<Owner>(Owner{c.bytes}));
        Owner& o = *owners.back();
        EXPECT_EQ(qvFontAddMemoryInPlace(o.bytes.data(), static_cast<int32_t>(o.bytes.size()), &o, release), c.added);
        EXPECT_EQ(o.released, c.releasedAtOnce);
    }
    EXPECT_EQ(store->memoryFaceCount(), 2u);
    EXPECT_EQ(store->memoryBytes(), mono.size() + sans.size());
    EXPECT_EQ(store->copiedMemoryBytes(), 0u);

    // The faces measure from their owners' bytes.
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 'A', 16.0), 10.0);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Sans", 'A', 16.0), 11.0);
    // An owner handed nothing, or no release, is answered as qvFontAddMemory.
    Owner none;
    EXPECT_EQ(qvFontAddMemoryInPlace(nullptr, 10, &none, release), 0);
    EXPECT_EQ(none.released, 1);
    const auto sansBold = readFile(kSansBold);
    ASSERT_FALSE(sansBold.empty());
    EXPECT_EQ(qvFontAddMemoryInPlace(sansBold.data(), static_cast<int32_t>(sansBold.size()), nullptr, nullptr), 0);

    // The store gone, the owners it kept are let go, once each.
    store.reset();
    FontFaceStore::setSharedForTesting(nullptr);
    for (size_t k = 0; k < owners.size(); ++k) EXPECT_EQ(owners[k]->released, 1) << cases[k].what;
}

// The bound on registered bytes is on the bytes the store copies: bytes read
// in place stay where their owner holds them whether the store takes them or
// not, so they are taken however many there are, and do not use up the room
// left for copies.
TEST_F(FontStoreTest, OnlyTheBytesTheStoreCopiesCountAgainstItsBound) {
    const auto mono = readFile(kMono);
    const auto sans = readFile(kSans);
    const auto sansBold = readFile(kSansBold);
    const auto serif = readFile(kSerif);
    ASSERT_FALSE(mono.empty() || sans.empty() || sansBold.empty() || serif.empty());
    ASSERT_GT(sans.size(), mono.size());
    FontFaceStore::Limits limits;
    limits.maxMemoryBytes = mono.size() + 1;
    install(std::make_shared<FontFaceStore>(limits));

    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        bool inPlace;
        int32_t added;
    };
    const Case cases[] = {
        {"in place, larger than the bound", &sans, true, 1},
        {"in place, past the bound with the one before", &sansBold, true, 1},
        {"a copy within the bound", &mono, false, 1},
        {"a copy past it", &serif, false, 0},
    };
    const auto release = [](void* owner) { delete static_cast<std::vector<uint8_t>*>(owner); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inPlace) {
            auto* owner = new std::vector<uint8_t>(*c.bytes);
            EXPECT_EQ(qvFontAddMemoryInPlace(owner->data(), static_cast<int32_t>(owner->size()), owner, release),
                      c.added);
        } else {
            EXPECT_EQ(addMemory(*c.bytes), c.added);
        }
    }
    EXPECT_EQ(store->memoryFaceCount(), 3u);
    EXPECT_EQ(store->copiedMemoryBytes(), mono.size());
    EXPECT_EQ(store->memoryBytes(), sans.size() + sansBold.size() + mono.size());
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Sans", 'A', 16.0), 11.0);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 'A', 16.0), 10.0);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Serif", 'A', 16.0), -1.0);
}

TEST_F(FontStoreTest, RegisteredFontsAreCappedInBytesAndOpenFacesInNumber) {
    const auto mono = readFile(kMono);
    const auto sans = readFile(kSans);
    const auto sansBold = readFile(kSansBold);

    FontFaceStore::Limits oneOpen;
    oneOpen.maxOpenMemoryFaces = 1;
    install(std::make_shared<FontFaceStore>(oneOpen));
    EXPECT_EQ(addMemory(mono), 1);
    EXPECT_EQ(addMemory(sans), 1);
    EXPECT_EQ(addMemory(sansBold), 1);  // past the open ones, still taken
    EXPECT_EQ(addMemory(sans), 1);      // already there, costs nothing
    EXPECT_EQ(store->memoryFaceCount(), 3u);
    EXPECT_EQ(store->memoryBytes(), mono.size() + sans.size() + sansBold.size());
    EXPECT_EQ(store->openMemoryFaceCount(), 1u);
    // Each face in turn is opened again from its bytes, and the other closed.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 'A', 16.0), 10.0);  // 1229 × 16 / 2048
        EXPECT_EQ(qvFaceCharAdvance(u"Liberation Sans", 'A', 16.0), 11.0);  // 1366 × 16 / 2048
        EXPECT_EQ(store->openMemoryFaceCount(), 1u);
    }

    FontFaceStore::Limits byBytes;
    byBytes.maxMemoryBytes = mono.size() + 1;
    install(std::make_shared<FontFaceStore>(byBytes));
    EXPECT_EQ(addMemory(mono), 1);
    EXPECT_EQ(addMemory(sans), 0);
    EXPECT_EQ(store->memoryBytes(), mono.size());
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Sans", 'A', 16.0), -1.0);
}

// A font collection ('ttcf') of the given fonts: each font's table directory
// copied after the header, its tables' offsets moved to where it now sits.
std::vector<uint8_t> collectionOf(const std::vector<std::vector<uint8_t>>& fonts) {
    const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
    };
    const auto get32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    std::vector<uint8_t> out = {'t', 't', 'c', 'f', 0, 1, 0, 0};
    out.resize(12 + 4 * fonts.size());
    put32(out, 8, uint32_t(fonts.size()));
    for (size_t f = 0; f < fonts.size(); ++f) {
        out.resize((out.size() + 3) & ~size_t{3});
        const size_t base = out.size();
        put32(out, 12 + 4 * f, uint32_t(base));
        out.insert(out.end(), fonts[f].begin(), fonts[f].end());
        const size_t tables = size_t(fonts[f][4]) << 8 | fonts[f][5];
        for (size_t t = 0; t < tables; ++t) {
            const size_t at = base + 12 + 16 * t + 8;
            put32(out, at, get32(out, at) + uint32_t(base));
        }
    }
    return out;
}

// Every face of a collection is registered (up to the bound per file), each
// under its own name and measuring as the face alone does.
TEST_F(FontStoreTest, EveryFaceOfACollectionIsRegistered) {
    const auto ttc = collectionOf({readFile(kMono), readFile(kSans), readFile(kSansBold)});
    EXPECT_EQ(store->addMemoryFont(ttc.data(), ttc.size()), 3);
    EXPECT_EQ(store->memoryFaceCount(), 3u);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 'A', 16.0), 10.0);  // 1229 × 16 / 2048
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Sans", 'A', 16.0), 11.0);  // 1366 × 16 / 2048
    const auto sans = store->namedFace(u"Liberation Sans");
    ASSERT_TRUE(sans);
    EXPECT_FALSE(sans->isBold());  // the first face of the name, not the bold one after it

    FontFaceStore::Limits onePerFile;
    onePerFile.maxFacesPerFile = 1;
    install(std::make_shared<FontFaceStore>(onePerFile));
    EXPECT_EQ(store->addMemoryFont(ttc.data(), ttc.size()), 1);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Mono", 'A', 16.0), 10.0);
    EXPECT_EQ(qvFaceCharAdvance(u"Liberation Sans", 'A', 16.0), -1.0);

    FontFaceStore::Limits none;
    none.maxFacesPerFile = 0;
    install(std::make_shared<FontFaceStore>(none));
    EXPECT_EQ(store->addMemoryFont(ttc.data(), ttc.size()), 0);
    EXPECT_EQ(store->memoryFaceCount(), 0u);
}

// The files besides the slots' that measuring may open: the cuts of the
// supplementary family fontconfig gives for the four styles (none when the
// family is missing) and the faces the fallback found.
size_t supplementFiles(FontFaceStore& store) {
    std::set<std::string> files;
    for (int style = 0; style < 4; ++style) {
        const auto r = store.resolveSupplement((style & 2) != 0, (style & 1) != 0);
        if (r && r->verified) files.insert(r->file);
    }
    for (size_t i = 0; i < store.fallbackFaceCount(); ++i) {
        const auto r = store.fallbackFile(QV_FONT_FALLBACK_FAMILY_BASE + static_cast<int32_t>(i));
        if (r) files.insert(r->file);
    }
    return files.size();
}

TEST_F(FontStoreTest, MeasuringManySizesAndCharactersOpensOnlyTheSlotFiles) {
    double sum = 0;
    for (int i = 0; i < 3000; ++i) {
        const double size = 0.25 + i * 0.37;
        const uint32_t cp = 0x20 + static_cast<uint32_t>(i * 97) % 0x2FFE0;
        for (int32_t fam = -1; fam <= 3; ++fam) {
            for (int32_t style = 0; style < 4; ++style) {
                sum += qvFontCharAdvance(fam, style & 2, style & 1, cp, size);
                double a, d;
                qvFontTextMetrics(fam, style & 2, style & 1, size, &a, &d);
                sum += a + d;
            }
        }
    }
    EXPECT_GT(sum, 0.0);
    // Four Liberation Sans cuts, four Liberation Mono cuts, one IPAPGothic,
    // and the supplementary family and fallback faces for what none of them
    // has; never a face per size or character.
    EXPECT_LE(store->fallbackFaceCount(), 64u);
    EXPECT_EQ(store->openSlotFaceCount(), 9u + supplementFiles(*store));
    EXPECT_EQ(store->memoryFaceCount(), 0u);
}

// One pass of everything a caller may ask, as numbers that can be compared.
std::vector<double> measureEverything(const std::vector<uint8_t>& embedded) {
    std::vector<double> out;
    out.push_back(addMemory(embedded));
    const uint32_t cps[] = {'A', 'g', ' ', 0x3042, 0x6F22, 0x20BF, 0x2000B, 0x1F600, 0xFFFD};
    for (int32_t fam = -1; fam <= 3; ++fam) {
        for (int32_t style = 0; style < 4; ++style) {
            const int32_t bold = style & 2, italic = style & 1;
            for (uint32_t cp : cps) {
                out.push_back(qvFontCharAdvance(fam, bold, italic, cp, 13.7));
                int32_t present = -1;
                out.push_back(qvFontCharWidth2048(fam, bold, italic, cp, &present));
                out.push_back(present);
                int32_t used = -1;
                uint16_t glyph = 0;
                out.push_back(qvFontGlyphIndex(fam, bold, italic, cp, &used, &glyph));
                // Fallback families are numbered in the order the store
                // found them, which racing threads may change; their files
                // are what must agree.
                if (used >= QV_FONT_FALLBACK_FAMILY_BASE) {
                    const auto file = FontFaceStore::shared()->fallbackFile(used);
                    out.push_back(file ? static_cast<double>(std::hash<std::string>{}(file->file) & 0xFFFFFFFF) : -1);
                } else {
                    out.push_back(used);
                }
                out.push_back(glyph);
            }
            double a = 0, d = 0, off = 0, th = 0;
            qvFontTextMetrics(fam, bold, italic, 21.0, &a, &d);
            qvFontOutlineMetrics(fam, bold, italic, 55.0, &off, &th);
            out.insert(out.end(), {a, d, off, th});
            out.push_back(qvFontGetData(fam, bold, italic, qvFontTableTag('h', 'm', 't', 'x'), nullptr, 0));
        }
    }
    for (uint32_t cp : cps) out.push_back(qvFaceCharAdvance(u"Liberation Mono", cp, 17.0));
    double a = 0, d = 0;
    out.push_back(qvFaceTextMetrics(u"liberation mono", 17.0, &a, &d));
    out.insert(out.end(), {a, d});
    return out;
}

TEST_F(FontStoreTest, EightThreadsMeasuringAtOnceAgreeWithOne) {
    const auto mono = readFile(kMono);
    const auto reference = measureEverything(mono);
    ASSERT_GT(reference.size(), 1000u);

    // A fresh store, so first-use resolution, face opening and registration
    // all race too.
    install(std::make_shared<FontFaceStore>());
    constexpr int kThreads = 8;
    std::vector<std::vector<double>> results(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < 3; ++round) results[t] = measureEverything(mono);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(results[t], reference);
    }
    EXPECT_EQ(store->memoryFaceCount(), 1u);
    EXPECT_EQ(store->openSlotFaceCount(), 9u + supplementFiles(*store));
}

}  // namespace
