/*
 * Picks the usable program among a PDF font's streams and returns it as a complete sfnt file with
 * its glyph count and content id. extractFont gives a TrueType or OpenType stream a new name
 * table, while bare CFF goes through wrapCFF; extractType1Font joins that second path once its
 * program is converted. wrapCFF reads the glyph count, FontMatrix and FontBBox from the Top DICT
 * and passes them to builders that write each table byte by byte. The functions share no state.
 * Each route hashes the bytes it was given, not the finished file, because the face name written
 * into the file contains that hash.
 */
#include "VeziDova/text/EmbeddedFontExtraction.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <variant>

#include "VeziDova/text/CFFStructures.h"
#include "VeziDova/text/Type1Program.h"
#include "base/Hash.h"
#include "base/Hex.h"

namespace EmbeddedFontImport {
namespace {

// The em used when ownUnitsPerEm finds no other; that function returns nothing for this value too,
// so both cases end in the same default.
constexpr uint16_t kUnitsPerEm = 1000;

std::string faceNameFor(const std::string& contentId) { return "QV" + contentId; }

void appendZeros(std::vector<uint8_t>& out, size_t count) { out.insert(out.end(), count, 0); }

// The value of a DICT operand; nothing for a real number that does not read.
std::optional<double> operandValue(const CFFSubsetter::DictOperand& operand) {
    // Integer operands end here; what follows decodes only the packed form of real numbers.
    if (const auto n = operand.intValue()) return double(*n);
    const auto* real = std::get_if<CFFSubsetter::RealNumber>(&operand.value);
    if (!real) return std::nullopt;
    std::string text;
    // A real is stored as two nibbles per byte, high one first, closed by nibble F. The bytes 0A
    // 00 1F read as 0, point, 0, 0, 1, end: "0.001".
    for (const uint8_t b : real->bytes)
        for (const int nibble : {b >> 4, b & 0xF}) {
            if (nibble <= 9)
                text += char('0' + nibble);
            else if (nibble == 0xA)
                text += '.';
            else if (nibble == 0xB)
                text += 'E';
            else if (nibble == 0xC)
                text += "E-";
            else if (nibble == 0xE)
                text += '-';
            else if (nibble == 0xF)
                goto read;
            else
                return std::nullopt;
        }
// The jump is needed because a break would leave only the loop over the two nibbles. A number
// whose bytes run out before an F also arrives here and is parsed as far as it goes.
read:
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number: an empty string, a second decimal point or an exponent
    // out of range gives nothing instead of a partly read value.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The units per em of a program whose FontMatrix scales its outlines by a
// whole share of the em other than a thousandth (1/256 from a converter of
// TrueType outlines, 1/2048): readers of the wrapped program size its glyphs
// by the head's units, and at a thousand drew those a quarter as large.
std::optional<uint16_t> ownUnitsPerEm(std::span<const uint8_t> cff) {
    const auto top = CFFSubsetter::readTopDict(cff);
    if (!top) return std::nullopt;
    for (const auto& e : top->entries) {
        // 1207 is the two-byte operator 12 7, FontMatrix. An entry without exactly six operands is
        // passed over, and the first complete one decides the result.
        if (e.op != 1207 || e.operands.size() != 6) continue;
        std::array<double, 4> m{};
        // Only the four scaling and skewing terms are read; the two translation operands do not
        // affect the em.
        for (size_t k = 0; k < 4; ++k) {
            const auto v = operandValue(e.operands[k]);
            if (!v) return std::nullopt;
            m[k] = *v;
        }
        // Accepts only an upright, evenly scaled matrix, since a single units-per-em value cannot
        // express skew or different x and y scales. Requiring m[0] above zero also protects the
        // division below.
        if (m[1] != 0 || m[2] != 0 || !(m[0] > 0) || std::fabs(m[0] - m[3]) > 1e-9 * m[0]) return std::nullopt;
        const double units = std::round(1 / m[0]);
        // The rounded em must reproduce the scale to one part in ten thousand. 0.000488281 gives
        // about 2048.0003, so 2048 passes; 0.0015 gives 667, whose product 1.0005 is too far from
        // 1, so the default em stays.
        if (units < 16 || units > 16384 || units == kUnitsPerEm || std::fabs(units * m[0] - 1) > 1e-4)
            return std::nullopt;
        return uint16_t(units);
    }
    return std::nullopt;
}

}  // namespace

std::string makeContentId(std::span<const uint8_t> bytes) {
    std::string id;
    base::appendHex(id, base::fnv1a64(bytes), 16, base::HexCase::lower);
    return id;
}

// Reads the count from the INDEX at the offset held by the first CharStrings entry. A count of
// zero is returned as it is; wrapCFF turns it away.
std::optional<int> cffGlyphCount(std::span<const uint8_t> cff) {
    const auto top = CFFSubsetter::readTopDict(cff);
    if (!top) return std::nullopt;
    const std::vector<CFFSubsetter::DictEntry>* dict = &top->entries;
    for (const auto& e : *dict) {
        if (e.op != CFFSubsetter::Op::charStrings) continue;
        if (e.operands.empty()) return std::nullopt;
        auto at = e.operands.front().intValue();
        if (!at) return std::nullopt;
        auto charStrings = CFFSubsetter::scanIndex(cff, *at);
        if (!charStrings) return std::nullopt;
        return static_cast<int>(charStrings->count);
    }
    return std::nullopt;
}

std::optional<GlyphBox> cffFontBBox(std::span<const uint8_t> cff) {
    const auto top = CFFSubsetter::readTopDict(cff);
    if (!top) return std::nullopt;
    const std::vector<CFFSubsetter::DictEntry>* dict = &top->entries;
    std::optional<GlyphBox> out;
    for (const auto& e : *dict) {
        // The loop runs on after a match, so a later FontBBox replaces an earlier one, and a later
        // unusable one discards the result altogether.
        if (e.op != 5 || e.operands.size() != 4) continue;
        std::array<int32_t, 4> v{};
        bool whole = true;
        for (size_t k = 0; k < 4; ++k) {
            const auto n = e.operands[k].intValue();
            // The range check makes the narrowing to int16_t below exact. A failed operand is
            // stored as 0, but `whole` stays false, so that 0 is not returned as part of a box.
            whole = whole && n && *n >= -32768 && *n <= 32767;
            v[k] = n.value_or(0);
        }
        // Both comparisons are strict, so the common placeholder 0 0 0 0 counts as no box.
        if (!whole || !(v[0] < v[2] && v[1] < v[3])) return std::nullopt;
        out = GlyphBox{int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3])};
    }
    return out;
}

std::vector<uint8_t> buildHeadTable(uint16_t unitsPerEm) {
    // Signed and wider than the parameter, so that sums and negative values are formed before
    // being cut to 16 bits.
    const int32_t u = unitsPerEm;
    std::vector<uint8_t> t;
    appendUInt32BE(t, 0x00010000);  // version
    appendUInt32BE(t, 0);           // fontRevision
    appendUInt32BE(t, 0);           // checkSumAdjustment, set when the file is assembled
    appendUInt32BE(t, 0x5F0F3CF5);  // magicNumber
    appendUInt16BE(t, 0);           // flags
    appendUInt16BE(t, u);
    appendZeros(t, 16);  // created, modified
    // The generic box: xMin, yMin, xMax, yMax. It starts at byte 36, where wrapCFF writes a
    // program's own box over it, so a field added or resized above would break that patch.
    appendUInt16BE(t, -200);
    appendUInt16BE(t, -300);
    appendUInt16BE(t, u + 200);
    appendUInt16BE(t, u);
    appendUInt16BE(t, 0);  // macStyle
    appendUInt16BE(t, 8);  // lowestRecPPEM
    appendUInt16BE(t, 2);  // fontDirectionHint
    appendUInt16BE(t, 0);  // indexToLocFormat
    appendUInt16BE(t, 0);  // glyphDataFormat
    return t;
}

std::vector<uint8_t> buildHheaTable(uint16_t unitsPerEm) {
    const int32_t u = unitsPerEm;
    std::vector<uint8_t> t;
    appendUInt32BE(t, 0x00010000);
    appendUInt16BE(t, u);         // ascender
    // Negative because it lies below the baseline: -250 at 1000 units, -64 at 256.
    appendUInt16BE(t, -(u / 4));  // descender
    appendUInt16BE(t, 0);         // lineGap
    appendUInt16BE(t, u);         // advanceWidthMax
    appendUInt16BE(t, 0);         // minLeftSideBearing
    appendUInt16BE(t, 0);         // minRightSideBearing
    appendUInt16BE(t, u);         // xMaxExtent
    appendUInt16BE(t, 1);         // caretSlopeRise
    appendUInt16BE(t, 0);         // caretSlopeRun
    appendUInt16BE(t, 0);         // caretOffset
    appendZeros(t, 8);            // reserved
    appendUInt16BE(t, 0);         // metricDataFormat
    // Must agree with the single long entry wrapCFF writes to hmtx; code that writes more entries
    // has to update this count with them.
    appendUInt16BE(t, 1);         // numberOfHMetrics
    return t;
}

std::vector<uint8_t> buildOS2Table(uint16_t unitsPerEm) {
    const int32_t u = unitsPerEm;
    std::vector<uint8_t> t;
    appendUInt16BE(t, 0);    // version
    appendUInt16BE(t, 500);  // xAvgCharWidth
    appendUInt16BE(t, 400);  // usWeightClass
    appendUInt16BE(t, 5);    // usWidthClass
    appendUInt16BE(t, 0);    // fsType
    // Ten fields run from here to the family class: subscript width, height, x and y offset, the
    // same four for superscript, then strikeout thickness and position. At 1000 units the last two
    // are 50 and 333.
    appendUInt16BE(t, u / 2);
    appendUInt16BE(t, u / 2);
    appendUInt16BE(t, 0);
    appendUInt16BE(t, 0);
    appendUInt16BE(t, u / 2);
    appendUInt16BE(t, u / 2);
    appendUInt16BE(t, 0);
    appendUInt16BE(t, u);  // ySuperscriptYOffset
    appendUInt16BE(t, u / 20);
    appendUInt16BE(t, u / 3);
    appendUInt16BE(t, 0);  // sFamilyClass
    appendZeros(t, 10);    // panose
    appendZeros(t, 16);    // ulUnicodeRange1 to 4
    t.insert(t.end(), {'N', 'O', 'N', 'E'});
    appendUInt16BE(t, 0x0040);  // fsSelection: regular
    // First and last character index: the printable ASCII range, written whatever the program
    // contains.
    appendUInt16BE(t, 0x0020);
    appendUInt16BE(t, 0x007E);
    appendUInt16BE(t, u);         // sTypoAscender
    appendUInt16BE(t, -(u / 4));  // sTypoDescender
    appendUInt16BE(t, 0);         // sTypoLineGap
    appendUInt16BE(t, u);         // usWinAscent
    // Stored as a positive distance, unlike sTypoDescender: 250 against -250 at 1000 units.
    appendUInt16BE(t, u / 4);     // usWinDescent
    return t;
}

std::vector<uint8_t> buildMaxpTable(uint16_t glyphCount) {
    std::vector<uint8_t> t;
    // Version 0.5, the six-byte form for CFF outlines, which has none of the TrueType limits.
    appendUInt32BE(t, 0x00005000);
    appendUInt16BE(t, glyphCount);
    return t;
}

std::vector<uint8_t> buildPostTable() {
    std::vector<uint8_t> t;
    // Version 3.0 declares that the table holds no glyph names; the remaining 28 header bytes are
    // zero.
    appendUInt32BE(t, 0x00030000);
    appendZeros(t, 28);
    return t;
}

std::vector<uint8_t> buildCmapTable() {
    std::vector<uint8_t> t;
    appendUInt16BE(t, 0);  // version
    appendUInt16BE(t, 1);  // numTables
    appendUInt16BE(t, 1);  // Macintosh
    appendUInt16BE(t, 0);  // Roman
    // Offset of the subtable: the 4-byte header plus one 8-byte encoding record. The length 262
    // below is likewise 6 bytes of subtable header plus 256 codes.
    appendUInt32BE(t, 12);
    appendUInt16BE(t, 0);    // format
    appendUInt16BE(t, 262);  // length
    appendUInt16BE(t, 0);    // language
    appendZeros(t, 256);     // every code to glyph 0
    return t;
}

std::optional<std::vector<uint8_t>> wrapCFF(std::span<const uint8_t> cff, std::string_view faceName) {
    auto n = cffGlyphCount(cff);
    // An empty program cannot supply glyph 0, and a count above 0xFFFF would be truncated by the
    // cast for maxp below.
    if (!n || *n == 0 || *n > 0xFFFF) return std::nullopt;
    auto name = buildNameTable(faceName);
    if (!name) return std::nullopt;

    const uint16_t units = ownUnitsPerEm(cff).value_or(kUnitsPerEm);
    // One advance and a zero side bearing stand for the whole font, since readers repeat the last
    // advance for later glyphs. withTextGlyphs replaces this with an entry per glyph when the PDF
    // gives widths.
    std::vector<uint8_t> hmtx;
    appendUInt16BE(hmtx, units);
    appendUInt16BE(hmtx, 0);

    // The head's box is the program's own FontBBox: a reader that places
    // and sizes its glyphs' pictures by its face's box (poppler) then draws
    // them as it draws the program the PDF embeds, where the generic box
    // put every glyph of a tighter program up to a pixel off its place. A
    // program that gives no box (a Type 1 program made CFF) keeps the
    // generic one.
    std::vector<uint8_t> head = buildHeadTable(units);
    if (const auto box = cffFontBBox(cff)) {
        size_t at = 36;
        for (const int16_t v : {box->xMin, box->yMin, box->xMax, box->yMax}) {
            // The value becomes unsigned before it is split, so -200 is stored as FF 38.
            head[at++] = static_cast<uint8_t>(uint16_t(v) >> 8);
            head[at++] = static_cast<uint8_t>(uint16_t(v) & 0xFF);
        }
    }
    SfntTableList tables;
    tables.push_back({"CFF ", std::vector<uint8_t>(cff.begin(), cff.end())});
    tables.push_back({"head", std::move(head)});
    tables.push_back({"hhea", buildHheaTable(units)});
    tables.push_back({"hmtx", std::move(hmtx)});
    tables.push_back({"maxp", buildMaxpTable(static_cast<uint16_t>(*n))});
    tables.push_back({"name", std::move(*name)});
    tables.push_back({"OS/2", buildOS2Table(units)});
    tables.push_back({"cmap", buildCmapTable()});
    tables.push_back({"post", buildPostTable()});
    // The sfnt signature for CFF outlines; TrueType outlines use a different one.
    static constexpr uint8_t kOTTO[4] = {'O', 'T', 'T', 'O'};
    return assembleSfnt(kOTTO, tables);
}

std::optional<Extracted> extractFont(std::optional<std::span<const uint8_t>> fontFile2,
                                     std::optional<std::span<const uint8_t>> fontFile3,
                                     std::optional<std::string_view> fontFile3Subtype) {
    // A TrueType stream that looks like a font decides the matter, even when
    // it then fails: FontFile3 describes the same font and is not tried.
    if (fontFile2 && looksLikeSfnt(*fontFile2)) {
        auto n = maxpGlyphCount(*fontFile2);
        if (!n) return std::nullopt;
        std::string id = makeContentId(*fontFile2);
        auto font = renameFont(*fontFile2, faceNameFor(id));
        if (!font) return std::nullopt;
        return Extracted{std::move(*font), SourceKind::fontFile2, *n, std::move(id)};
    }
    // Reached when FontFile2 is absent or does not look like an sfnt, so a stream of unknown form
    // does not block FontFile3. Without a subtype, the form of FontFile3 is not guessed.
    if (!fontFile3 || !fontFile3Subtype) return std::nullopt;

    if (*fontFile3Subtype == "OpenType") {
        if (!looksLikeSfnt(*fontFile3)) return std::nullopt;
        auto n = maxpGlyphCount(*fontFile3);
        if (!n) return std::nullopt;
        std::string id = makeContentId(*fontFile3);
        auto font = renameFont(*fontFile3, faceNameFor(id));
        if (!font) return std::nullopt;
        return Extracted{std::move(*font), SourceKind::openType, *n, std::move(id)};
    }
    if (*fontFile3Subtype == "Type1C" || *fontFile3Subtype == "CIDFontType0C") {
        std::string id = makeContentId(*fontFile3);
        auto font = wrapCFF(*fontFile3, faceNameFor(id));
        if (!font) return std::nullopt;
        // The count is read back from the finished file, so numGlyphs matches the maxp that later
        // steps rely on.
        auto n = maxpGlyphCount(*font);
        if (!n) return std::nullopt;
        return Extracted{std::move(*font), SourceKind::wrappedCFF, *n, std::move(id)};
    }
    return std::nullopt;
}

std::optional<Extracted> extractType1Font(std::span<const uint8_t> fontFile) {
    // The converted program exists only to be wrapped; the result is marked wrappedCFF, so later
    // steps handle it like any other CFF face.
    auto cff = Type1Program::toCFF(fontFile);
    if (!cff) return std::nullopt;
    std::string id = makeContentId(fontFile);
    auto font = wrapCFF(*cff, faceNameFor(id));
    if (!font) return std::nullopt;
    auto n = maxpGlyphCount(*font);
    if (!n) return std::nullopt;
    return Extracted{std::move(*font), SourceKind::wrappedCFF, *n, std::move(id)};
}

std::map<std::string, std::vector<uint8_t>> fontDataByContentId(std::span<const Extracted> fonts) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& f : fonts) out.try_emplace(f.contentId, f.data);
    return out;
}

base::SharedBytes sharedBytesOf(const std::shared_ptr<const Extracted>& font) {
    if (!font) return {};
    // Uses shared_ptr's aliasing constructor: the pointer leads to the data member but shares
    // ownership of the whole Extracted, so the bytes outlive the caller's own pointer without a
    // copy.
    return base::SharedBytes(std::shared_ptr<const std::vector<uint8_t>>(font, &font->data));
}

std::map<std::string, base::SharedBytes> sharedFontDataByContentId(
    std::span<const std::shared_ptr<const Extracted>> fonts) {
    std::map<std::string, base::SharedBytes> out;
    for (const auto& f : fonts)
        if (f) out.try_emplace(f->contentId, sharedBytesOf(f));
    return out;
}

}  // namespace EmbeddedFontImport
