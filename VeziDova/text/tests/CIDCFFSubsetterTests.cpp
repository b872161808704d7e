// ctest-labels: writers
#include <gtest/gtest.h>

#include "VeziDova/text/CIDCFFSubsetter.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/tests/FontFileTestSupport.h"
#include "testsupport/ScratchDir.h"

using namespace CFFSubsetter;
using fonttest::be16;
using fonttest::Bytes;

namespace {

DictOperand I(int32_t v) { return DictOperand::integer(v); }

// A CID-keyed CFF font put together piece by piece, so each test can break
// exactly one thing.
struct FontDictSpec {
    std::vector<DictEntry> privateEntries = {{6, {I(-10), I(10), I(500), I(10)}}};  // BlueValues
    // When set, even to an empty list, buildFont adds a Subrs entry (19) to the Private DICT and
    // writes this INDEX directly behind it.
    std::optional<std::vector<Bytes>> subrs;
    std::vector<DictOperand> subrsOperandsExtra;  // after the offset
    std::vector<DictEntry> fontDictEntries = {{1238, {I(391)}}};  // FontName
    // False leaves the Private entry (18) out of the Font DICT; the Private data itself is still
    // written to the font.
    bool hasPrivate = true;
    std::vector<DictOperand> privateOperandsOverride;  // replaces [size, offset] when not empty
};

// The defaults describe a small font of three glyphs and one Font DICT that the subsetter accepts.
// A test changes the fields it is about and passes the result to buildFont, so a refusal can be
// traced to that change.
struct FontSpec {
    // Each glyph has its own bytes, ending in endchar (0x0E), so a mixed-up or replaced glyph
    // shows in a comparison.
    std::vector<Bytes> charStrings = {{0x8B, 0x0E}, {0x8C, 0x0E}, {0x8D, 0x0E}};
    std::vector<std::string> strings = {"FixtureFD"};
    std::vector<Bytes> globalSubrs = {{0x0B}};
    std::vector<FontDictSpec> fds = {FontDictSpec{}};
    std::vector<uint8_t> fdOfGlyph;  // empty: every glyph in Font DICT 0
    // 0 writes one byte per glyph. Any other value is used as the format byte in front of the
    // range layout, which is how the refusal test gets a font claiming format 4.
    int fdSelectFormat = 3;
    // Each flag adds or leaves out one Top DICT entry. encoding and topPrivate start as false
    // because the subsetter refuses fonts that have those entries.
    bool ros = true, charset = true, cidCount = true, encoding = false, topPrivate = false;
    std::vector<DictEntry> extraTop = {{0, {I(392)}}, {5, {I(-50), I(-200), I(1000), I(900)}}};  // version, FontBBox
    // Above 1, the same DICT is repeated in the Top DICT INDEX, with all copies pointing at the
    // same data.
    int topDictCopies = 1;
    bool realCharStringsOffset = false;
};

// Unwraps without a check, so callers must pass something writeIndex can write: at most 65535
// items.
Bytes index(const std::vector<Bytes>& items) { return *writeIndex(items); }
Bytes dict(const std::vector<DictEntry>& entries) { return *writeDict(entries); }

// Builds the input table and also serves as the expected output, since the subsetter is to carry
// the glyph-to-Font-DICT mapping over unchanged.
Bytes fdSelectBytes(const FontSpec& s) {
    const size_t n = s.charStrings.size();
    auto fdOf = [&](size_t g) { return s.fdOfGlyph.empty() ? uint8_t{0} : s.fdOfGlyph[g]; };
    Bytes out = {static_cast<uint8_t>(s.fdSelectFormat)};
    if (s.fdSelectFormat == 0) {
        for (size_t g = 0; g < n; ++g) out.push_back(fdOf(g));
        return out;
    }
    std::vector<std::pair<uint16_t, uint8_t>> ranges;
    for (size_t g = 0; g < n; ++g) {
        // A new range starts at the first glyph and wherever the Font DICT changes. For {0, 1, 0,
        // 1} that makes four ranges; with all glyphs in Font DICT 0 there is one, starting at
        // glyph 0.
        if (ranges.empty() || ranges.back().second != fdOf(g)) ranges.push_back({static_cast<uint16_t>(g), fdOf(g)});
    }
    fonttest::push16(out, static_cast<uint32_t>(ranges.size()));
    for (auto [first, fd] : ranges) {
        fonttest::push16(out, first);
        out.push_back(fd);
    }
    // The closing sentinel is the glyph count. fdSelectLength refuses the table when the two
    // differ.
    fonttest::push16(out, static_cast<uint32_t>(n));
    return out;
}

// Lays out header, Name, Top DICT, String and Global Subr INDEXes, then charset, FDSelect,
// CharStrings, FDArray, and last each Private DICT with its local subroutines. The Top and Font
// DICTs hold absolute offsets into that layout, so all sizes must be known before the final DICTs
// are written.
Bytes buildFont(const FontSpec& s) {
    Bytes header = {1, 0, 4, 4};
    Bytes names = index({{'F', 'x'}});
    std::vector<Bytes> stringItems;
    for (const auto& str : s.strings) stringItems.emplace_back(str.begin(), str.end());
    Bytes strings = index(stringItems);
    Bytes gsubrs = index(s.globalSubrs);
    // Format 2 with a single range starting at CID 1. The last two bytes say how many CIDs follow
    // the first, so three glyphs give 1: CIDs 1 and 2, with glyph 0 implied.
    Bytes charset = {2, 0, 1, 0, static_cast<uint8_t>(s.charStrings.size() - 2)};
    Bytes fdSelect = fdSelectBytes(s);
    Bytes charStrings = index(s.charStrings);

    // Two passes: every integer is 5 bytes, so placeholder offsets keep lengths.
    auto topEntries = [&](uint32_t charsetAt, uint32_t fdSelectAt, uint32_t charStringsAt, uint32_t fdArrayAt) {
        std::vector<DictEntry> top;
        if (s.ros) top.push_back({1230, {I(391), I(391), I(0)}});
        // Goes between the entries for 1230 and 1234. The test that checks the order of the
        // output's Top DICT relies on this sequence.
        top.insert(top.end(), s.extraTop.begin(), s.extraTop.end());
        if (s.cidCount) top.push_back({1234, {I(static_cast<int32_t>(s.charStrings.size()))}});
        if (s.charset) top.push_back({15, {I(static_cast<int32_t>(charsetAt))}});
        if (s.encoding) top.push_back({16, {I(0)}});
        if (s.topPrivate) top.push_back({18, {I(0), I(0)}});
        top.push_back({1237, {I(static_cast<int32_t>(fdSelectAt))}});
        if (s.realCharStringsOffset) {
            // A well-formed real, so the DICT still parses and the refusal has to come from the
            // operand's type. It is shorter than an integer, but both passes write it, so the
            // lengths still agree.
            top.push_back({17, {DictOperand::real({0x1F})}});
        } else {
            top.push_back({17, {I(static_cast<int32_t>(charStringsAt))}});
        }
        top.push_back({1236, {I(static_cast<int32_t>(fdArrayAt))}});
        return top;
    };
    // Returns the FDArray INDEX and appends one blob per Font DICT to blobs. firstAt is the
    // absolute position of the first blob; it changes the offsets written but not the size of the
    // result, so a call with 0 is enough to measure it.
    auto privates = [&](uint32_t firstAt, std::vector<Bytes>& blobs) {
        std::vector<Bytes> fontDicts;
        uint32_t at = firstAt;
        for (const auto& fd : s.fds) {
            std::vector<DictEntry> priv = fd.privateEntries;
            if (fd.subrs) {
                std::vector<DictOperand> ops = {I(0)};
                ops.insert(ops.end(), fd.subrsOperandsExtra.begin(), fd.subrsOperandsExtra.end());
                priv.push_back({19, ops});
                // The Subrs offset counts from the start of the Private DICT, and the INDEX
                // follows the DICT directly, so the offset equals the DICT's own length. Writing
                // the real value over the 0 keeps that length: the default entries take 19 bytes
                // and Subrs 6, giving 25 both times.
                const auto len = static_cast<int32_t>(dict(priv).size());
                priv.back().operands[0] = I(len);
            }
            Bytes blob = dict(priv);
            // Taken before the subroutines are appended, because the size in the Font DICT covers
            // the Private DICT alone.
            const auto privSize = static_cast<int32_t>(blob.size());
            if (fd.subrs) {
                Bytes subrs = index(*fd.subrs);
                blob.insert(blob.end(), subrs.begin(), subrs.end());
            }
            std::vector<DictEntry> fontDict = fd.fontDictEntries;
            if (fd.hasPrivate) {
                std::vector<DictOperand> ops = {I(privSize), I(static_cast<int32_t>(at))};
                if (!fd.privateOperandsOverride.empty()) ops = fd.privateOperandsOverride;
                fontDict.push_back({18, ops});
            }
            fontDicts.push_back(dict(fontDict));
            // The blob includes any local subroutines, so the next Private DICT starts after them.
            at += static_cast<uint32_t>(blob.size());
            blobs.push_back(std::move(blob));
        }
        return index(fontDicts);
    };

    // First pass: the zero offsets are there to give the Top DICT INDEX its final size, from which
    // the positions below are added up.
    std::vector<Bytes> topItems(static_cast<size_t>(s.topDictCopies), dict(topEntries(0, 0, 0, 0)));
    const uint32_t charsetAt =
        static_cast<uint32_t>(header.size() + names.size() + index(topItems).size() + strings.size() + gsubrs.size());
    const uint32_t fdSelectAt = charsetAt + static_cast<uint32_t>(charset.size());
    const uint32_t charStringsAt = fdSelectAt + static_cast<uint32_t>(fdSelect.size());
    const uint32_t fdArrayAt = charStringsAt + static_cast<uint32_t>(charStrings.size());
    std::vector<Bytes> scratch;
    // The blobs of this measuring call are thrown away; the call below, with the true position,
    // fills the ones that are written.
    const uint32_t blobsAt = fdArrayAt + static_cast<uint32_t>(privates(0, scratch).size());
    std::vector<Bytes> blobs;
    Bytes fdArray = privates(blobsAt, blobs);
    topItems.assign(topItems.size(), dict(topEntries(charsetAt, fdSelectAt, charStringsAt, fdArrayAt)));

    Bytes f;
    for (const Bytes* piece : {&header, &names}) f.insert(f.end(), piece->begin(), piece->end());
    Bytes topIndex = index(topItems);
    // This order must match the sums above. Moving a piece here without changing them would leave
    // the DICT offsets pointing at the wrong data.
    for (const Bytes* piece : {&topIndex, &strings, &gsubrs, &charset, &fdSelect, &charStrings, &fdArray}) {
        f.insert(f.end(), piece->begin(), piece->end());
    }
    for (const auto& b : blobs) f.insert(f.end(), b.begin(), b.end());
    return f;
}

// Runs the subsetter with fixed metrics for tests that look at the font data. The hmtx bytes are
// two long metrics with advances 500 and 600.
std::optional<Result> subset(const Bytes& cff, const std::set<uint16_t>& glyphs) {
    Bytes hmtx = {0x01, 0xF4, 0, 0, 0x02, 0x58, 0, 0};
    return buildCIDKeyedSubset(cff, glyphs, 1000, 880, -120, 2, hmtx);
}

// The output read back piece by piece, each piece required to start where the
// layout puts it.
struct Parsed {
    Bytes header;
    Bytes nameIndex;
    std::vector<DictEntry> top;
    std::vector<Bytes> strings;
    Bytes globalSubrIndex;
    Bytes charset;
    Bytes fdSelect;
    std::vector<Bytes> charStrings;
    struct FD {
        std::vector<DictEntry> fontDict;
        std::vector<DictEntry> privateDict;
        // Unset when the Private DICT has no Subrs entry, which differs from an entry that leads
        // to an empty INDEX.
        std::optional<std::vector<Bytes>> subrs;
    };
    std::vector<FD> fds;
};

// Gives the first match, or null. The pointer refers into d, so it must not outlive the vector.
const DictEntry* find(const std::vector<DictEntry>& d, int op) {
    for (const auto& e : d) {
        if (e.op == op) return &e;
    }
    return nullptr;
}

int32_t intOf(const std::vector<DictEntry>& d, int op, size_t k = 0) {
    const DictEntry* e = find(d, op);
    if (!e || e->operands.size() <= k || !e->operands[k].isInt()) {
        // A non-fatal failure: the test is marked failed but the caller carries on with -1.
        ADD_FAILURE() << "no integer operand " << k << " for operator " << op;
        return -1;
    }
    return *e->operands[k].intValue();
}

// The bounds are not checked here; from <= to <= b.size() is up to the caller.
Bytes slice(const Bytes& b, uint64_t from, uint64_t to) {
    return Bytes(b.begin() + static_cast<ptrdiff_t>(from), b.begin() + static_cast<ptrdiff_t>(to));
}

// Besides filling p, this requires the pieces to follow one another without gaps or overlap up to
// the last byte. It returns void because ASSERT macros need that, and they leave just this
// function, so callers check HasFatalFailure() before they use p.
void parseOutput(const Bytes& f, Parsed& p) {
    ASSERT_GE(f.size(), 4u);
    const uint8_t hdr = f[2];
    p.header = slice(f, 0, hdr);
    auto names = readIndex(f, hdr);
    ASSERT_TRUE(names);
    p.nameIndex = slice(f, hdr, names->end);
    auto top = readIndex(f, static_cast<int64_t>(names->end));
    ASSERT_TRUE(top);
    ASSERT_EQ(top->items.size(), 1u);
    auto topDict = parseDict(top->items[0]);
    ASSERT_TRUE(topDict);
    p.top = *topDict;
    auto strings = readIndex(f, static_cast<int64_t>(top->end));
    ASSERT_TRUE(strings);
    p.strings = strings->items;
    auto gsubrs = readIndex(f, static_cast<int64_t>(strings->end));
    ASSERT_TRUE(gsubrs);
    p.globalSubrIndex = slice(f, strings->end, gsubrs->end);

    const auto charsetAt = static_cast<uint64_t>(intOf(p.top, 15));
    const auto fdSelectAt = static_cast<uint64_t>(intOf(p.top, 1237));
    const auto charStringsAt = static_cast<uint64_t>(intOf(p.top, 17));
    const auto fdArrayAt = static_cast<uint64_t>(intOf(p.top, 1236));
    ASSERT_EQ(charsetAt, gsubrs->end);
    ASSERT_LE(fdSelectAt, f.size());
    p.charset = slice(f, charsetAt, fdSelectAt);
    auto charStrings = readIndex(f, static_cast<int64_t>(charStringsAt));
    ASSERT_TRUE(charStrings);
    p.charStrings = charStrings->items;
    // FDSelect comes before CharStrings in the font but is measured after it, because its length
    // depends on the glyph count.
    auto fdSelectLen = fdSelectLength(f, static_cast<int64_t>(fdSelectAt), static_cast<uint32_t>(p.charStrings.size()));
    ASSERT_TRUE(fdSelectLen);
    ASSERT_EQ(fdSelectAt + *fdSelectLen, charStringsAt);
    p.fdSelect = slice(f, fdSelectAt, charStringsAt);
    ASSERT_EQ(charStrings->end, fdArrayAt);
    auto fdArray = readIndex(f, static_cast<int64_t>(fdArrayAt));
    ASSERT_TRUE(fdArray);
    // Runs along the end of what has been accounted for: first the end of the FDArray, then the
    // end of each Private DICT or, where there is one, of its local subroutine INDEX.
    uint64_t expectedAt = fdArray->end;
    for (const auto& item : fdArray->items) {
        Parsed::FD fd;
        auto fontDict = parseDict(item);
        ASSERT_TRUE(fontDict);
        fd.fontDict = *fontDict;
        const auto size = static_cast<uint64_t>(intOf(fd.fontDict, 18, 0));
        const auto at = static_cast<uint64_t>(intOf(fd.fontDict, 18, 1));
        ASSERT_EQ(at, expectedAt) << "Private DICTs follow the FDArray in order";
        ASSERT_LE(at + size, f.size());
        auto priv = parseDict(slice(f, at, at + size));
        ASSERT_TRUE(priv);
        fd.privateDict = *priv;
        expectedAt = at + size;
        if (find(fd.privateDict, 19)) {
            ASSERT_EQ(intOf(fd.privateDict, 19), static_cast<int32_t>(size)) << "local subrs follow their Private DICT";
            auto subrs = readIndex(f, static_cast<int64_t>(at + size));
            ASSERT_TRUE(subrs);
            fd.subrs = subrs->items;
            expectedAt = subrs->end;
        }
        p.fds.push_back(std::move(fd));
    }
    // Catches leftover bytes as well as data that no Font DICT points to.
    ASSERT_EQ(expectedAt, f.size()) << "nothing follows the last Private DICT";
}

}  // namespace

// The subset keeps the glyph count, so glyph ids stay valid. A glyph that was not asked for is
// replaced by a lone endchar, and glyph 0 is kept even when the request is empty.
TEST(CIDCFFSubsetter, KeepsRequestedGlyphsAndGlyphZero) {
    FontSpec spec;
    spec.charStrings = {{0x8B, 0x8B, 0x15, 0x0E}, {0x8C, 0x8C, 0x15, 0x0E}, {0x8D, 0x8D, 0x15, 0x0E}, {0x8E, 0x0E}};
    const Bytes cff = buildFont(spec);
    ASSERT_TRUE(isCIDKeyed(cff));

    struct Case {
        std::set<uint16_t> request;
        std::vector<bool> kept;
    };
    // In the last case the font has glyphs 0 to 3, so 4 and 65535 do not exist; they are ignored
    // rather than making the call fail.
    for (const Case& c : {Case{{}, {true, false, false, false}}, Case{{2}, {true, false, true, false}},
                          Case{{1, 3, 4, 65535}, {true, true, false, true}}}) {
        auto r = subset(cff, c.request);
        ASSERT_TRUE(r);
        Parsed p;
        parseOutput(r->fontData, p);
        if (HasFatalFailure()) return;
        ASSERT_EQ(p.charStrings.size(), 4u);
        for (size_t g = 0; g < 4; ++g) {
            EXPECT_EQ(p.charStrings[g], c.kept[g] ? spec.charStrings[g] : Bytes{0x0E}) << g;
        }
    }
}

// The subset's negative numbers (FontBBox, blue zones) read back in
// FreeType as written. Written in the five-byte form, FreeType took them
// without their sign: the FontBBox [-50 -200 1000 900] read as reaching
// 32768 units down, and poppler, which sizes a face's glyphs by that box,
// then set every glyph of the face on whole pixels, up to a pixel early.
TEST(CIDCFFSubsetter, NegativeNumbersReadBackInFreeTypeAsWritten) {
    ORV_REQUIRE(fonttest::haveFreeType(), "python3 with FreeType (ctypes) is not available");
    const Bytes cff = buildFont(FontSpec{});
    auto r = subset(cff, {1, 2});
    ASSERT_TRUE(r);
    testsupport::ScratchDir dir("cid-subset-bbox");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.write("subset.cff", r->fontData);
    // FT_FaceRec: five FT_Longs, two names, an int and a pointer, an int and
    // a pointer, FT_Generic (two pointers), then the FT_BBox.
    const char* script = R"PY(
import ctypes, ctypes.util, sys
ft = ctypes.CDLL(ctypes.util.find_library("freetype") or "libfreetype.so.6")
lib = ctypes.c_void_p()
assert ft.FT_Init_FreeType(ctypes.byref(lib)) == 0
class BBox(ctypes.Structure):
    _fields_ = [(n, ctypes.c_long) for n in ("xMin", "yMin", "xMax", "yMax")]
class Face(ctypes.Structure):
    _fields_ = [("longs", ctypes.c_long * 5), ("family", ctypes.c_char_p), ("style", ctypes.c_char_p),
                ("nfs", ctypes.c_int), ("sizes", ctypes.c_void_p), ("ncm", ctypes.c_int), ("cms", ctypes.c_void_p),
                ("generic", ctypes.c_void_p * 2), ("bbox", BBox)]
data = open(sys.argv[1], "rb").read()
buf = ctypes.create_string_buffer(data, len(data))
face = ctypes.c_void_p()
assert ft.FT_New_Memory_Face(lib, buf, ctypes.c_long(len(data)), ctypes.c_long(0), ctypes.byref(face)) == 0
b = ctypes.cast(face, ctypes.POINTER(Face)).contents.bbox
print(b.xMin, b.yMin, b.xMax, b.yMax)
)PY";
    const auto run = fonttest::runPython(dir, "bbox.py", script, {path});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The four numbers are the FontBBox from FontSpec::extraTop. Two of them are negative, so a
    // lost sign would show here.
    EXPECT_EQ(run.output, "-50 -200 1000 900\n");
}

TEST(CIDCFFSubsetter, RewritesRegistryCharsetAndOffsetsOnly) {
    FontSpec spec;
    // With ten strings the new ones cannot be confused with old ids. Custom strings are numbered
    // from 391, so these take 391 to 400, and the two appended by the subsetter become 401 and
    // 402.
    spec.strings = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"};
    const Bytes cff = buildFont(spec);
    auto r = subset(cff, {1});
    ASSERT_TRUE(r);
    Parsed p;
    parseOutput(r->fontData, p);
    if (HasFatalFailure()) return;

    // The header, names and global subroutines are compared as raw bytes, which also covers the
    // way they are encoded.
    EXPECT_EQ(p.header, Bytes({1, 0, 4, 4}));
    EXPECT_EQ(p.nameIndex, index({{'F', 'x'}}));
    ASSERT_EQ(p.strings.size(), 12u);
    EXPECT_EQ(p.strings[10], writertest::bytes("Adobe"));
    EXPECT_EQ(p.strings[11], writertest::bytes("Identity"));
    ASSERT_TRUE(find(p.top, 1230));
    EXPECT_EQ(find(p.top, 1230)->operands, (std::vector<DictOperand>{I(401), I(402), I(0)}));
    EXPECT_EQ(intOf(p.top, 1234), 3);
    EXPECT_EQ(p.charset, Bytes({2, 0, 1, 0, 1}));
    EXPECT_EQ(p.globalSubrIndex, index(spec.globalSubrs));

    // Every other Top DICT entry keeps its operands (string ids included) and order.
    std::vector<int> order;
    for (const auto& e : p.top) order.push_back(e.op);
    EXPECT_EQ(order, (std::vector<int>{1230, 0, 5, 1234, 15, 1237, 17, 1236}));
    EXPECT_EQ(find(p.top, 0)->operands, spec.extraTop[0].operands);
    EXPECT_EQ(find(p.top, 5)->operands, spec.extraTop[1].operands);

    ASSERT_EQ(p.fds.size(), 1u);
    // String id 391 still means "s0", because the new strings go behind the existing ones and move
    // none of them.
    EXPECT_EQ(find(p.fds[0].fontDict, 1238)->operands, (std::vector<DictOperand>{I(391)}));
    EXPECT_EQ(p.fds[0].privateDict, spec.fds[0].privateEntries);
    EXPECT_FALSE(p.fds[0].subrs);
}

// The output's charset is one format 2 range from CID 1 to the last glyph. 300 glyphs leave 298
// after the first CID, stored as 1 * 256 + 42; a font with just glyph 0 needs no range, so the
// format byte stands alone.
TEST(CIDCFFSubsetter, CharsetCoversEveryGlyph) {
    struct Case {
        size_t glyphs;
        Bytes charset;
    };
    for (const Case& c : {Case{1, {2}}, Case{2, {2, 0, 1, 0, 0}}, Case{3, {2, 0, 1, 0, 1}}, Case{300, {2, 0, 1, 1, 42}}}) {
        FontSpec spec;
        spec.charStrings.assign(c.glyphs, Bytes{0x0E});
        Bytes cff = buildFont(spec);
        // Nothing is requested, yet charset and CIDCount still cover all glyphs, as the emptied
        // ones keep their places.
        auto r = subset(cff, {});
        ASSERT_TRUE(r) << c.glyphs;
        Parsed p;
        parseOutput(r->fontData, p);
        if (HasFatalFailure()) return;
        EXPECT_EQ(p.charset, c.charset) << c.glyphs;
        EXPECT_EQ(intOf(p.top, 1234), static_cast<int32_t>(c.glyphs));
    }
}

TEST(CIDCFFSubsetter, LocalSubroutinesFollowTheirPrivateDicts) {
    FontSpec spec;
    spec.charStrings = {{0x0E}, {0x8B, 0x0A, 0x0E}, {0x0E}, {0x8B, 0x0A, 0x0E}};
    // Alternating values give the range format four ranges. The third Font DICT has no glyphs and
    // no subroutines, and must still come through in its place.
    spec.fdOfGlyph = {0, 1, 0, 1};
    spec.fds = {FontDictSpec{}, FontDictSpec{}, FontDictSpec{}};
    spec.fds[0].subrs = std::vector<Bytes>{{0x8B, 0x0B}};
    // The contents and number of subroutines differ from the first Font DICT's, so attaching a set
    // to the wrong Private DICT would show. Both sets must survive although glyph 1 alone is
    // requested.
    spec.fds[1].subrs = std::vector<Bytes>{{0x8C, 0x0B}, {0x8D, 0x0B}};
    spec.fds[1].privateEntries.push_back({1209, {DictOperand::real({0x0A, 0x5F})}});  // BlueScale
    for (int format : {0, 3}) {
        spec.fdSelectFormat = format;
        const Bytes cff = buildFont(spec);
        auto r = subset(cff, {1});
        ASSERT_TRUE(r) << format;
        Parsed p;
        parseOutput(r->fontData, p);
        if (HasFatalFailure()) return;
        // The mapping keeps its bytes, and so the format it was read in, rather than being turned
        // into one fixed format.
        EXPECT_EQ(p.fdSelect, fdSelectBytes(spec));
        ASSERT_EQ(p.fds.size(), 3u);
        EXPECT_EQ(p.fds[0].subrs, spec.fds[0].subrs);
        EXPECT_EQ(p.fds[1].subrs, spec.fds[1].subrs);
        EXPECT_FALSE(p.fds[2].subrs);
        EXPECT_EQ(*find(p.fds[1].privateDict, 1209), spec.fds[1].privateEntries.back());
    }
}

// A Subrs entry with a stray second operand: its offset is measured in the
// one-operand form it is written in, so the local subroutines are still found.
TEST(CIDCFFSubsetter, SubrsOffsetIgnoresStrayOperands) {
    FontSpec spec;
    spec.fds[0].subrs = std::vector<Bytes>{{0x8B, 0x0B}, {0x8C, 0x0B}};
    // The stray operand makes the input's Private DICT five bytes longer, so its Subrs offset is
    // 30. The output has one operand and must say 25; parseOutput checks that this equals the new
    // DICT size.
    spec.fds[0].subrsOperandsExtra = {I(7)};
    const Bytes cff = buildFont(spec);
    auto r = subset(cff, {1});
    ASSERT_TRUE(r);
    Parsed p;
    parseOutput(r->fontData, p);
    if (HasFatalFailure()) return;
    ASSERT_EQ(p.fds.size(), 1u);
    EXPECT_EQ(find(p.fds[0].privateDict, 19)->operands.size(), 1u);
    EXPECT_EQ(p.fds[0].subrs, spec.fds[0].subrs);
}

// An endchar with four numbers before it draws an accented character out of two others named by
// character code. A subset may have emptied those two, so a kept glyph of this form makes the
// whole font refused.
TEST(CIDCFFSubsetter, AccentedCompositesAmongKeptGlyphsAreRefused) {
    struct Case {
        const char* what;
        Bytes charString;
        bool refused;
    };
    // Numbers of different lengths must be counted, not bytes. In the "long numbers" row, 1C takes
    // three bytes and FF five, which with two single bytes makes four numbers. In the last row 1C
    // swallows the 0E, so no endchar is left.
    const Case cases[] = {
        {"seac form", {0x8B, 0x8B, 0xC1, 0xC2, 0x0E}, true},
        {"seac form after a width", {0xF8, 0x10, 0x8B, 0x8B, 0xC1, 0xC2, 0x0E}, true},
        {"seac form with long numbers", {0x1C, 0, 1, 0xFF, 0, 0, 0, 0, 0x8B, 0x8B, 0x0E}, true},
        {"three numbers", {0x8B, 0xC1, 0xC2, 0x0E}, false},
        {"endchar not last", {0x8B, 0x8B, 0xC1, 0xC2, 0x0E, 0x0E}, false},
        {"other operator first", {0x8B, 0x8B, 0xC1, 0xC2, 0x15, 0x0E}, false},
        {"number running past the end", {0x8B, 0x8B, 0xC1, 0xC2, 0x1C, 0x0E}, false},
    };
    for (const auto& c : cases) {
        FontSpec spec;
        spec.charStrings[1] = c.charString;
        const Bytes cff = buildFont(spec);
        EXPECT_EQ(!subset(cff, {1}).has_value(), c.refused) << c.what;
        // Glyph 1 is emptied here, so its old contents no longer refer to other glyphs.
        EXPECT_TRUE(subset(cff, {2})) << c.what << ": not kept, so it does not matter";
    }
}

// A font of an unsupported kind or with inconsistent data gives an empty result, never a partial
// font. Each change is applied to a fresh default font.
TEST(CIDCFFSubsetter, RefusesFontsItCannotSubset) {
    struct Case {
        const char* what;
        std::function<void(FontSpec&)> change;
    };
    const Case cases[] = {
        {"name-keyed (no ROS)", [](FontSpec& s) { s.ros = false; }},
        {"no charset", [](FontSpec& s) { s.charset = false; }},
        {"an Encoding", [](FontSpec& s) { s.encoding = true; }},
        {"a Private DICT in the Top DICT", [](FontSpec& s) { s.topPrivate = true; }},
        {"two Top DICTs", [](FontSpec& s) { s.topDictCopies = 2; }},
        {"a real CharStrings offset", [](FontSpec& s) { s.realCharStringsOffset = true; }},
        {"no charstrings", [](FontSpec& s) { s.charStrings.clear(); }},
        {"no Font DICTs", [](FontSpec& s) { s.fds.clear(); }},
        {"a Font DICT without Private", [](FontSpec& s) { s.fds[0].hasPrivate = false; }},
        {"Private with one operand", [](FontSpec& s) { s.fds[0].privateOperandsOverride = {I(5)}; }},
        {"Private with a negative size", [](FontSpec& s) { s.fds[0].privateOperandsOverride = {I(-1), I(10)}; }},
        {"Private past the data", [](FontSpec& s) { s.fds[0].privateOperandsOverride = {I(100), I(100000)}; }},
        {"Private with a real operand",
         [](FontSpec& s) { s.fds[0].privateOperandsOverride = {DictOperand::real({0x1F}), I(10)}; }},
        {"FDSelect format 4", [](FontSpec& s) { s.fdSelectFormat = 4; }},
    };
    for (const auto& c : cases) {
        FontSpec spec;
        c.change(spec);
        if (spec.charStrings.empty()) {
            // buildFont needs glyphs for its charset; write an empty CharStrings INDEX by hand.
            FontSpec one;
            Bytes cff = buildFont(one);
            auto names = readIndex(cff, 4);
            auto top = readIndex(cff, static_cast<int64_t>(names->end));
            const int32_t at = intOf(*parseDict(top->items[0]), 17);
            // Zeroes the INDEX's two-byte count, which makes it an empty INDEX whatever bytes come
            // after it. No other piece moves, so the remaining offsets stay right.
            cff[static_cast<size_t>(at)] = 0;
            cff[static_cast<size_t>(at) + 1] = 0;
            EXPECT_FALSE(subset(cff, {})) << c.what;
            continue;
        }
        EXPECT_FALSE(subset(buildFont(spec), {1})) << c.what;
    }

    const Bytes good = buildFont(FontSpec{});
    // Shows that the unchanged font is accepted, so the refusals below come from the damage done
    // to it.
    ASSERT_TRUE(subset(good, {1}));
    EXPECT_FALSE(subset(Bytes(good.begin(), good.begin() + 3), {}));
    // The cuts fall in the leading INDEXes, in the middle, and one byte before the end, where the
    // last Private DICT loses its final byte.
    for (size_t cut : {size_t{10}, good.size() / 2, good.size() - 1}) {
        EXPECT_FALSE(subset(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)), {1})) << cut;
    }
    // An FDSelect whose sentinel disagrees with the glyph count.
    Bytes sentinel = good;
    auto names = readIndex(good, 4);
    auto top = readIndex(good, static_cast<int64_t>(names->end));
    const auto fdSelectAt = static_cast<size_t>(intOf(*parseDict(top->items[0]), 1237));
    const size_t len = *fdSelectLength(good, static_cast<int64_t>(fdSelectAt), 3);
    // The table's last byte is the low byte of the sentinel. It turns from 3 to 4 while the font
    // still has three glyphs.
    sentinel[fdSelectAt + len - 1] = 4;
    EXPECT_FALSE(subset(sentinel, {1}));

    // Local subroutines that cannot be read.
    FontSpec badSubrs;
    badSubrs.fds[0].subrs = std::vector<Bytes>{{0x0B}};
    badSubrs.fds[0].subrsOperandsExtra = {};
    Bytes withSubrs = buildFont(badSubrs);
    ASSERT_TRUE(subset(withSubrs, {1}));
    // The font ends with the subroutine INDEX 00 01 01 01 02 0B. Counting back over the one data
    // byte and the two offsets reaches the offSize, the fourth byte from the end, and 7 is above
    // the largest allowed value of 4.
    withSubrs[withSubrs.size() - 1 - 1 - 2] = 7;  // the INDEX's offSize
    EXPECT_FALSE(subset(withSubrs, {1}));
}

// Hundreds of Font DICTs sharing one Private DICT with a large subroutine set
// would multiply it in the output; such a font is refused.
TEST(CIDCFFSubsetter, SharedPrivateDataIsNotMultiplied) {
    FontSpec spec;
    spec.fds.assign(500, FontDictSpec{});
    // About 20,000 bytes of subroutines, in the first Font DICT alone. Written once for each of
    // 500 Font DICTs they would grow to about 10 million.
    spec.fds[0].subrs = std::vector<Bytes>(200, Bytes(100, 0x8B));
    Bytes cff = buildFont(spec);
    // As built, with the large set used once, the font is accepted; the number of Font DICTs is
    // not what gets it refused.
    ASSERT_TRUE(subset(cff, {}));

    // Point every Font DICT at the first one's Private DICT. Integers are
    // written in five bytes, so each Font DICT keeps its length.
    auto names = readIndex(cff, 4);
    auto top = readIndex(cff, static_cast<int64_t>(names->end));
    auto fdArray = scanIndex(cff, intOf(*parseDict(top->items[0]), 1236));
    ASSERT_TRUE(fdArray);
    // Position of item i in cff. There is one more offset than there are items, so itemAt(i + 1)
    // also gives the end of the last one.
    auto itemAt = [&](size_t i) { return static_cast<size_t>(fdArray->dataBase + fdArray->offsets[i]); };
    auto first = *parseDict(Bytes(cff.begin() + static_cast<ptrdiff_t>(itemAt(0)),
                                  cff.begin() + static_cast<ptrdiff_t>(itemAt(1))));
    // Copies size and offset together, so that the other Font DICTs point at the same bytes as the
    // first.
    const DictEntry sharedPrivate = *find(first, 18);
    for (size_t i = 1; i < fdArray->count; ++i) {
        auto entries = *parseDict(Bytes(cff.begin() + static_cast<ptrdiff_t>(itemAt(i)),
                                        cff.begin() + static_cast<ptrdiff_t>(itemAt(i + 1))));
        for (auto& e : entries) {
            if (e.op == 18) e = sharedPrivate;
        }
        Bytes rewritten = dict(entries);
        // The new bytes are written over the old ones in place; a different length would damage
        // the neighbouring Font DICT or leave old bytes behind.
        ASSERT_EQ(rewritten.size(), itemAt(i + 1) - itemAt(i));
        std::copy(rewritten.begin(), rewritten.end(), cff.begin() + static_cast<ptrdiff_t>(itemAt(i)));
    }
    EXPECT_FALSE(subset(cff, {}));
}

TEST(CIDCFFSubsetter, AdvanceWidthFromHmtx) {
    const Bytes cff = buildFont(FontSpec{});
    // Two long metrics with advances 500 and 600. The last four bytes lie beyond them and must not
    // be read as another advance.
    const Bytes hmtx = {0x01, 0xF4, 0, 0, 0x02, 0x58, 0, 0, 0, 5, 0, 6};
    auto r = buildCIDKeyedSubset(cff, {}, 2048, 1900, -500, 2, hmtx);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->unitsPerEm, 2048);
    EXPECT_EQ(r->ascentEm, 1900);
    EXPECT_EQ(r->descentEm, -500);
    EXPECT_EQ(r->advanceWidth(0), 500);
    // Glyphs after the last long metric share its advance, and the id is not held against the
    // glyph count: 7 and 65535 also give 600.
    for (uint16_t g : {1, 7, 65535}) EXPECT_EQ(r->advanceWidth(g), 600) << g;

    EXPECT_EQ(buildCIDKeyedSubset(cff, {}, 1000, 0, 0, 0, hmtx)->advanceWidth(9), 500) << "no long metrics: the first";
    // Three metrics are announced, but glyph 1's advance needs bytes 4 and 5 and the table ends
    // after byte 4, so the width is 0. The next line adds that byte and gets 7.
    EXPECT_EQ(buildCIDKeyedSubset(cff, {}, 1000, 0, 0, 3, {0, 1, 0, 0, 0})->advanceWidth(1), 0) << "hmtx too short";
    EXPECT_EQ(buildCIDKeyedSubset(cff, {}, 1000, 0, 0, 3, {0, 1, 0, 0, 0, 7})->advanceWidth(1), 7);
}

// subsetFont takes the numbers from the raw tables and then has to give the same font data as
// buildCIDKeyedSubset.
TEST(CIDCFFSubsetter, SubsetFontReadsTheMetricTables) {
    Tables tables;
    tables["CFF "] = buildFont(FontSpec{});
    tables["head"] = Bytes(54, 0);
    tables["head"][18] = 0x04;  // 1024
    tables["hhea"] = Bytes(36, 0);
    tables["hhea"][4] = 0x03;  // ascender 800
    tables["hhea"][5] = 0x20;
    tables["hhea"][6] = 0xFF;  // descender -200
    tables["hhea"][7] = 0x38;
    // Low byte of the number of long metrics, at bytes 34 and 35. With a single metric of 300,
    // glyph 2 gets 300 too.
    tables["hhea"][35] = 1;
    tables["hmtx"] = {0x01, 0x2C, 0, 0};
    auto r = subsetFont(tables, {1, 2});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->unitsPerEm, 1024);
    EXPECT_EQ(r->ascentEm, 800);
    EXPECT_EQ(r->descentEm, -200);
    EXPECT_EQ(r->advanceWidth(2), 300);
    // subset() passes other metrics (1000, 880, -120) and the bytes still match, so the metrics
    // end up in the result's fields and not in the font data.
    EXPECT_EQ(r->fontData, subset(tables["CFF "], {1, 2})->fontData);

    for (const char* tag : {"CFF ", "head", "hhea", "hmtx"}) {
        Tables t = tables;
        t.erase(tag);
        EXPECT_FALSE(subsetFont(t, {})) << tag;
    }
    Tables t = tables;
    // Keeps the first byte of unitsPerEm, at 18, and cuts off the second.
    t["head"].resize(19);
    EXPECT_FALSE(subsetFont(t, {}));
    t = tables;
    // The low byte is 0 already, so clearing the high byte turns 1024 into 0.
    t["head"][18] = 0;
    EXPECT_FALSE(subsetFont(t, {})) << "unitsPerEm 0";
    t = tables;
    // One byte short of holding the whole metric count.
    t["hhea"].resize(35);
    EXPECT_FALSE(subsetFont(t, {}));
}

// CID-keyed fonts made by fontTools, subset by us, read back by fontTools
// (every kept glyph draws as before, the others are empty) and by FreeType.
TEST(CIDCFFSubsetter, FontToolsFontsSubsetAndReadBack) {
    REQUIRE_FONTTOOLS();
    REQUIRE_FREETYPE();
    const auto& fonts = fonttest::fixtureFonts();
    ASSERT_EQ(fonts.size(), 4u);
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string script = R"PY(
import io, sys
from fontTools.ttLib import TTFont
from fontTools.cffLib import CFFFontSet
from fontTools.pens.recordingPen import RecordingPen
src = TTFont(sys.argv[1])
cff = CFFFontSet()
cff.decompile(io.BytesIO(open(sys.argv[2], "rb").read()), None)
kept = set(int(g) for g in sys.argv[3].split(","))
top = cff.topDictIndex[0]
stop = src["CFF "].cff.topDictIndex[0]
assert top.ROS == ("Adobe", "Identity", 0), top.ROS
assert top.CIDCount == 12
assert top.FullName == "Fixture CID" and top.Notice == "fixture notice"
order = src.getGlyphOrder()
assert len(top.CharStrings) == len(order)
assert top.charset == [".notdef"] + ["cid%05d" % i for i in range(1, len(order))], top.charset
assert list(top.FDSelect.gidArray) == list(stop.FDSelect.gidArray)
assert [fd.FontName for fd in top.FDArray] == [fd.FontName for fd in stop.FDArray]
for fd, sfd in zip(top.FDArray, stop.FDArray):
    assert fd.Private.BlueValues == sfd.Private.BlueValues
gs = src.getGlyphSet()
for gid, name in enumerate(order):
    cs = top.CharStrings[top.charset[gid]]
    pen = RecordingPen()
    cs.draw(pen)
    if gid in kept:
        ref = RecordingPen()
        gs[name].draw(ref)
        assert pen.value == ref.value, (gid, pen.value, ref.value)
        assert pen.value, gid
    else:
        cs.decompile()
        assert cs.program == ["endchar"], (gid, cs.program)
        assert pen.value == [], gid
print("ok")
)PY";
    for (const char* name : {"cid3.otf", "cid0.otf"}) {
        const Bytes& font = fonts.at(name);
        CFFSubsetter::Tables tables;
        for (const char* tag : {"CFF ", "head", "hhea", "hmtx"}) tables[tag] = *EmbeddedFontImport::tableData(font, tag);
        // The fonts have 12 glyphs, so 300 is ignored. Glyph 0 is added without being asked for,
        // which is why the list given to the script below starts with 0.
        auto r = subsetFont(tables, {1, 4, 7, 11, 300});
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->unitsPerEm, 1000);
        EXPECT_EQ(r->ascentEm, 880);
        EXPECT_EQ(r->descentEm, -120);
        EXPECT_EQ(r->advanceWidth(0), 500);
        EXPECT_EQ(r->advanceWidth(7), 570);
        EXPECT_TRUE(isCIDKeyed(r->fontData));

        std::string srcPath = dir.write("source.otf", font);
        std::string outPath = dir.write("subset.cff", r->fontData);
        auto check = fonttest::runPython(dir, "check.py", script, {srcPath, outPath, "0,1,4,7,11"});
        EXPECT_EQ(check.exitCode, 0) << name << "\n" << check.output;

        auto face = fonttest::freeTypeLoad(dir, "subset.cff", r->fontData);
        ASSERT_TRUE(face.opened) << name << "\n" << face.raw;
        // All 12 glyphs remain and must load, the emptied ones included.
        EXPECT_EQ(face.glyphs, 12) << name;
        EXPECT_EQ(face.bad, 0) << name;
    }

    const Bytes& seac = fonts.at("seac.otf");
    CFFSubsetter::Tables tables;
    for (const char* tag : {"CFF ", "head", "hhea", "hmtx"}) tables[tag] = *EmbeddedFontImport::tableData(seac, tag);
    EXPECT_FALSE(subsetFont(tables, {5})) << "glyph 5 is an accented composite";
    // The neighbours of the composite can be subset, since glyph 5 itself is emptied.
    EXPECT_TRUE(subsetFont(tables, {4, 6}));

    const Bytes& named = fonts.at("named.otf");
    // Replaces the CFF table alone; the metric tables are still those of seac.otf, which were good
    // enough for the accepted call above.
    tables["CFF "] = *EmbeddedFontImport::tableData(named, "CFF ");
    EXPECT_FALSE(subsetFont(tables, {1})) << "name-keyed";
}
