/*
 * Reads a CID-keyed CFF program into a FontStructure and writes it back with new charstrings,
 * charset, FDSelect or Top DICT values. Both the subsetting and the glyph-appending paths go
 * through readStructure and then writtenProgram, differing only in the pieces they hand over.
 * Writing takes two passes: offsets are first set to zero to measure the DICTs, then filled in,
 * and the result is dropped if a measured length changed. Most of the structure consists of views
 * into the caller's buffer, so that buffer must outlive the work. Failure at any step travels up
 * as an empty optional.
 */
#include "VeziDova/text/CIDCFFSubsetter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>

#include "base/Bytes.h"

namespace CFFSubsetter {
namespace {

constexpr uint8_t kEndChar = 14;
constexpr int32_t kStandardStrings = 391;  // SIDs below this name the standard strings

// Needs from <= to <= data.size(), since subspan does not check its bounds. The result is a view,
// not a copy.
std::span<const uint8_t> slice(std::span<const uint8_t> data, uint64_t from, uint64_t to) {
    return data.subspan(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

// An offset or length as a DICT operand; the format's integers are 32-bit.
std::optional<DictOperand> operandOf(uint64_t v) {
    if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return DictOperand::integer(static_cast<int32_t>(v));
}

// The last entry of an operator: a later entry replaces an earlier one.
const DictEntry* lastEntry(const std::vector<DictEntry>& dict, int op) {
    // The pointer leads into `dict` and goes stale once entries are added to or removed from that
    // vector.
    const DictEntry* found = nullptr;
    for (const auto& e : dict) {
        if (e.op == op) found = &e;
    }
    return found;
}

// Takes null so that it can be chained onto lastEntry: a missing operator, an empty entry and a
// non-integer first operand all come out as nothing.
std::optional<int32_t> firstIntOperand(const DictEntry* e) {
    if (!e || e->operands.empty()) return std::nullopt;
    return e->operands.front().intValue();
}

// Rewrites every entry of the operator, so a repeated one cannot keep an old value. It adds
// nothing when the operator is absent; callers that need the entry must make sure it exists first.
void setOperands(std::vector<DictEntry>& dict, int op, const std::vector<DictOperand>& operands) {
    for (auto& e : dict) {
        if (e.op == op) e.operands = operands;
    }
}

// An accented character built by endchar from two other glyphs (the seac form:
// four numbers, optionally after a width, then endchar as the only operator).
// Its components would have to be kept as well, which this subset does not do.
bool isAccentedComposite(const std::vector<uint8_t>& cs) {
    // Steps over numbers without decoding them, because only their count matters. The bytes 139
    // 139 139 139 14 are four one-byte numbers and a final endchar, so they count as a composite;
    // with three numbers they would not.
    size_t numbers = 0;
    size_t i = 0;
    while (i < cs.size()) {
        const uint8_t b = cs[i];
        size_t len = 0;
        if (b == 255) {
            len = 5;
        } else if (b == 28) {
            len = 3;
        } else if (b >= 32 && b <= 246) {
            len = 1;
        } else if (b >= 247) {
            len = 2;
        } else {
            // The first operator settles the answer. An ordinary outline meets a move, hint or
            // other operator here and is passed as not composite.
            return b == kEndChar && i + 1 == cs.size() && numbers >= 4;
        }
        // Compared by subtraction so that a number cut off by the end of the charstring is caught
        // before i moves past it.
        if (len > cs.size() - i) return false;
        i += len;
        ++numbers;
    }
    return false;
}

// The spans view the caller's CFF bytes, while strings, charstrings and DICT entries are owned
// copies that callers may move out. The charset is not held here, since both writing paths build a
// new one.
struct FontStructure {
    uint8_t hdrSize = 0;
    std::span<const uint8_t> header;
    std::span<const uint8_t> nameIndex;
    std::vector<DictEntry> topDict;
    std::vector<std::vector<uint8_t>> strings;
    std::span<const uint8_t> globalSubrIndex;
    std::vector<std::vector<uint8_t>> charStrings;
    std::span<const uint8_t> fdSelect;
    std::vector<FDInfo> fds;
};

// `privateBytes` is a running total across all Font DICTs of one program, kept by readStructure,
// so this must be called with the same variable for each of them.
std::optional<FDInfo> readFontDict(std::span<const uint8_t> cff, const std::vector<uint8_t>& fontDict,
                                   uint64_t& privateBytes) {
    FDInfo fd;
    auto entries = parseDict(fontDict);
    if (!entries || entries->empty()) return std::nullopt;
    fd.fontDictEntries = std::move(*entries);

    const DictEntry* priv = nullptr;
    for (const auto& e : fd.fontDictEntries) {
        if (e.op != Op::privateDict) continue;
        // Every Private entry must be well formed, even one that a later entry replaces; the last
        // one is then used.
        if (e.operands.size() != 2 || !e.operands[0].isInt() || !e.operands[1].isInt()) return std::nullopt;
        priv = &e;
    }
    if (!priv) return std::nullopt;
    // Widened to 64 bits before they are added, so two values near the 32-bit limit cannot wrap
    // round and slip under the size check.
    const int64_t size = *priv->operands[0].intValue();
    const int64_t offset = *priv->operands[1].intValue();
    if (size < 0 || offset < 0 || static_cast<uint64_t>(offset + size) > cff.size()) return std::nullopt;
    auto privateDict = parseDict(slice(cff, offset, offset + size));
    if (!privateDict) return std::nullopt;
    fd.privateDictEntries = std::move(*privateDict);
    privateBytes += static_cast<uint64_t>(size);

    const DictEntry* subrs = nullptr;
    for (const auto& e : fd.privateDictEntries) {
        if (e.op != Op::subrs) continue;
        if (!firstIntOperand(&e)) return std::nullopt;
        subrs = &e;
    }
    if (subrs) {
        // The Subrs operand counts from the start of the Private DICT, not of the program: a
        // Private DICT at 1000 with Subrs 40 has its subroutines at 1040.
        const int64_t start = offset + *firstIntOperand(subrs);
        if (start < 0 || static_cast<uint64_t>(start) >= cff.size()) return std::nullopt;
        auto ext = scanIndex(cff, start);
        if (!ext) return std::nullopt;
        // Font DICTs may share a Private DICT; a hostile font could have
        // thousands share one large subroutine set. Refuse before copying it
        // once per Font DICT.
        privateBytes += ext->end - static_cast<uint64_t>(start);
        // With a 100000-byte program and a 90000-byte subroutine set shared by all Font DICTs, the
        // totals run to 90000, 180000 and 270000 (plus the DICTs themselves), so the third is
        // refused at the limit of 200000.
        if (privateBytes > 2 * uint64_t{cff.size()}) return std::nullopt;
        auto bytes = slice(cff, static_cast<uint64_t>(start), ext->end);
        fd.localSubrsBytes = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    // Checked again for Font DICTs without subroutines, whose Private DICT bytes count towards the
    // same total.
    if (privateBytes > 2 * uint64_t{cff.size()}) return std::nullopt;
    return fd;
}

// The first five parts have no offsets of their own: each begins where the one before it ends, so
// they must be read in this order. The rest is found through the Top DICT.
std::optional<FontStructure> readStructure(std::span<const uint8_t> cff) {
    FontStructure f;
    // The third byte gives the header's length. It is taken from the program and not assumed to be
    // 4, and must leave something after it for the Name INDEX.
    if (cff.size() < 4 || cff[2] >= cff.size()) return std::nullopt;
    f.hdrSize = cff[2];
    f.header = cff.first(f.hdrSize);

    auto names = scanIndex(cff, f.hdrSize);
    if (!names) return std::nullopt;
    f.nameIndex = slice(cff, f.hdrSize, names->end);
    auto top = readIndex(cff, static_cast<int64_t>(names->end));
    // Exactly one Top DICT is accepted, because writeTopDictIndex writes back a single one.
    if (!top || top->items.size() != 1) return std::nullopt;
    auto strings = readIndex(cff, static_cast<int64_t>(top->end));
    if (!strings) return std::nullopt;
    f.strings = std::move(strings->items);
    auto globalSubrs = scanIndex(cff, static_cast<int64_t>(strings->end));
    if (!globalSubrs) return std::nullopt;
    f.globalSubrIndex = slice(cff, strings->end, globalSubrs->end);
    auto topDict = parseDict(top->items.front());
    if (!topDict) return std::nullopt;
    f.topDict = std::move(*topDict);

    // ROS marks a program as CID-keyed. The charset entry has to be there because setOperands only
    // changes existing entries; without it the new charset would be written but never pointed to.
    if (!lastEntry(f.topDict, Op::ros) || !lastEntry(f.topDict, Op::charset)) return std::nullopt;
    // A Top DICT Encoding or Private DICT belongs to fonts that are not CID-keyed.
    if (lastEntry(f.topDict, Op::encoding) || lastEntry(f.topDict, Op::privateDict)) return std::nullopt;
    auto charStringsAt = firstIntOperand(lastEntry(f.topDict, Op::charStrings));
    auto fdArrayAt = firstIntOperand(lastEntry(f.topDict, Op::fdArray));
    auto fdSelectAt = firstIntOperand(lastEntry(f.topDict, Op::fdSelect));
    if (!charStringsAt || !fdArrayAt || !fdSelectAt) return std::nullopt;

    auto charStrings = readIndex(cff, *charStringsAt);
    if (!charStrings || charStrings->items.empty()) return std::nullopt;
    f.charStrings = std::move(charStrings->items);
    // The charstring count is the glyph count. FDSelect carries no length of its own, so its
    // extent can only be worked out once this is known.
    const auto numGlyphs = static_cast<uint32_t>(f.charStrings.size());

    auto fdSelectLen = fdSelectLength(cff, *fdSelectAt, numGlyphs);
    if (!fdSelectLen) return std::nullopt;
    f.fdSelect = slice(cff, static_cast<uint64_t>(*fdSelectAt), static_cast<uint64_t>(*fdSelectAt) + *fdSelectLen);

    auto fdArray = readIndex(cff, *fdArrayAt);
    if (!fdArray || fdArray->items.empty()) return std::nullopt;
    uint64_t privateBytes = 0;
    for (const auto& item : fdArray->items) {
        auto fd = readFontDict(cff, item, privateBytes);
        if (!fd) return std::nullopt;
        f.fds.push_back(std::move(*fd));
    }
    return f;
}

// A Font DICT's Private DICT, rewritten so its local subroutines follow it
// directly, and the bytes written after the Font DICTs for it.
struct PrivateBlob {
    std::vector<DictEntry> fontDict;
    std::vector<uint8_t> bytes;
    uint64_t privateSize = 0;
};

// Gives the Private DICT and its subroutines as one run of bytes. As the subroutines come straight
// after the DICT, the Subrs operand equals the DICT's own written length: a DICT of 60 bytes gets
// Subrs 60. This holds only as long as writeDict gives an integer operand the same length whatever
// its value.
std::optional<PrivateBlob> privateBlob(const FDInfo& fd) {
    PrivateBlob blob;
    std::vector<DictEntry> priv = fd.privateDictEntries;
    if (lastEntry(priv, Op::subrs)) {
        // The Subrs operand is measured in its final one-operand form: an entry
        // that came with extra operands would otherwise shrink after its
        // length was taken, and point the font at the wrong bytes.
        setOperands(priv, Op::subrs, {DictOperand::integer(0)});
        auto measured = writeDict(priv);
        if (!measured) return std::nullopt;
        auto length = operandOf(measured->size());
        if (!length) return std::nullopt;
        setOperands(priv, Op::subrs, {*length});
    }
    auto encoded = writeDict(priv);
    if (!encoded) return std::nullopt;
    blob.privateSize = encoded->size();
    blob.bytes = std::move(*encoded);
    // Present only when the Private DICT had a Subrs entry, so the bytes and the operand pointing
    // at them come and go together.
    if (fd.localSubrsBytes) blob.bytes.insert(blob.bytes.end(), fd.localSubrsBytes->begin(), fd.localSubrsBytes->end());

    auto size = operandOf(blob.privateSize);
    if (!size) return std::nullopt;
    blob.fontDict = fd.fontDictEntries;
    // The size is final, but the offset stays 0 until writtenProgram knows where this blob lands.
    setOperands(blob.fontDict, Op::privateDict, {*size, DictOperand::integer(0)});
    return blob;
}

// Called twice by writtenProgram, first with zero offsets to learn the length and then with the
// real ones.
std::optional<std::vector<uint8_t>> writeFDArray(const std::vector<PrivateBlob>& blobs) {
    std::vector<std::vector<uint8_t>> dicts;
    dicts.reserve(blobs.size());
    for (const auto& b : blobs) {
        auto d = writeDict(b.fontDict);
        if (!d) return std::nullopt;
        dicts.push_back(std::move(*d));
    }
    return writeIndex(dicts);
}

// `dictLength` receives the length of the DICT alone, without the INDEX around it, and is left as
// it was when the DICT cannot be written.
std::optional<std::vector<uint8_t>> writeTopDictIndex(const std::vector<DictEntry>& topDict, uint64_t& dictLength) {
    auto dict = writeDict(topDict);
    if (!dict) return std::nullopt;
    dictLength = dict->size();
    return writeIndex({std::move(*dict)});
}

// The program laid out from `font`'s header, Name INDEX, global
// subroutines and Font DICTs with the Top DICT, strings, charset, FDSelect
// and charstrings given, every offset among them set; nothing when one does
// not fit.
std::optional<std::vector<uint8_t>> writtenProgram(const FontStructure& font, std::vector<DictEntry> topDict,
                                                   const std::vector<std::vector<uint8_t>>& strings,
                                                   std::span<const uint8_t> charset, std::span<const uint8_t> fdSelect,
                                                   const std::vector<std::vector<uint8_t>>& charStrings) {
    auto charStringsIndex = writeIndex(charStrings);
    if (!charStringsIndex) return std::nullopt;
    std::vector<PrivateBlob> blobs;
    blobs.reserve(font.fds.size());
    for (const auto& fd : font.fds) {
        auto blob = privateBlob(fd);
        if (!blob) return std::nullopt;
        blobs.push_back(std::move(*blob));
    }
    auto fdArrayIndex = writeFDArray(blobs);
    if (!fdArrayIndex) return std::nullopt;
    const uint64_t fdArrayLength = fdArrayIndex->size();
    auto stringIndex = writeIndex(strings);
    if (!stringIndex) return std::nullopt;

    // Brings the four offsets into the one-operand form they will have at the end, so that the
    // length measured next can match the final one. readStructure has made sure that all four
    // entries exist.
    for (int op : {Op::charset, Op::charStrings, Op::fdArray, Op::fdSelect}) {
        setOperands(topDict, op, {DictOperand::integer(0)});
    }
    uint64_t topDictLength = 0;
    auto topIndex = writeTopDictIndex(topDict, topDictLength);
    if (!topIndex) return std::nullopt;
    const uint64_t topIndexLength = topIndex->size();

    // Positions follow the order in which the pieces are written below. With a header of 4 bytes,
    // a Name INDEX of 20, a Top DICT INDEX of 60, strings of 30 and global subroutines of 6, the
    // charset starts at 120; a charset of 5 bytes then puts FDSelect at 125.
    const uint64_t charsetAt =
        font.header.size() + font.nameIndex.size() + topIndexLength + stringIndex->size() + font.globalSubrIndex.size();
    const uint64_t fdSelectAt = charsetAt + charset.size();
    const uint64_t charStringsAt = fdSelectAt + fdSelect.size();
    const uint64_t fdArrayAt = charStringsAt + charStringsIndex->size();
    // Starts as the end of the FDArray and serves as the position of the next Private DICT while
    // the loop runs. After the loop it is the length of the whole program.
    uint64_t expectedLength = fdArrayAt + fdArrayLength;
    for (auto& blob : blobs) {
        auto size = operandOf(blob.privateSize);
        auto offset = operandOf(expectedLength);
        if (!size || !offset) return std::nullopt;
        setOperands(blob.fontDict, Op::privateDict, {*size, *offset});
        expectedLength += blob.bytes.size();
    }

    // The real offsets are now in the Font DICTs. A different length would shift the Private DICTs
    // that those very offsets point to, so it ends the attempt.
    fdArrayIndex = writeFDArray(blobs);
    if (!fdArrayIndex || fdArrayIndex->size() != fdArrayLength) return std::nullopt;
    const std::pair<int, uint64_t> offsets[] = {{Op::charset, charsetAt},
                                                {Op::charStrings, charStringsAt},
                                                {Op::fdArray, fdArrayAt},
                                                {Op::fdSelect, fdSelectAt}};
    for (const auto& [op, at] : offsets) {
        auto operand = operandOf(at);
        if (!operand) return std::nullopt;
        setOperands(topDict, op, {*operand});
    }
    uint64_t secondTopDictLength = 0;
    topIndex = writeTopDictIndex(topDict, secondTopDictLength);
    // The positions after the Top DICT were summed from the first pass; if either length moved,
    // they would all be off.
    if (!topIndex || secondTopDictLength != topDictLength || topIndex->size() != topIndexLength) return std::nullopt;

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(expectedLength));
    // This order has to stay in step with the sums above; a piece added or moved here needs the
    // same change there.
    for (std::span<const uint8_t> piece :
         {font.header, font.nameIndex, std::span<const uint8_t>(*topIndex), std::span<const uint8_t>(*stringIndex),
          font.globalSubrIndex, charset, fdSelect, std::span<const uint8_t>(*charStringsIndex),
          std::span<const uint8_t>(*fdArrayIndex)}) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    // Same order as in the loop that handed out the offsets.
    for (const auto& blob : blobs) out.insert(out.end(), blob.bytes.begin(), blob.bytes.end());
    if (out.size() != expectedLength) return std::nullopt;
    return out;
}

// The CID of each glyph by the program's charset (glyph 0 is CID 0);
// nothing when it does not read or leaves glyphs out.
std::optional<std::vector<uint32_t>> glyphCIDs(std::span<const uint8_t> cff, int64_t at, uint32_t numGlyphs) {
    // Offsets 0, 1 and 2 name predefined charsets and hold no data in the program. A missing
    // operand arrives here as 0 and is refused with them.
    if (at <= 2 || static_cast<uint64_t>(at) >= cff.size()) return std::nullopt;
    std::vector<uint32_t> out{0};
    uint64_t p = static_cast<uint64_t>(at);
    const uint8_t format = cff[p++];
    while (out.size() < numGlyphs) {
        const auto first = base::read<uint16_t>(cff, p);
        if (!first) return std::nullopt;
        if (format == 0) {
            out.push_back(*first);
            p += 2;
            continue;
        }
        if (format != 1 && format != 2) return std::nullopt;
        const auto left =
            format == 1 ? std::optional<uint16_t>(base::read<uint8_t>(cff, p + 2)) : base::read<uint16_t>(cff, p + 2);
        if (!left) return std::nullopt;
        // A range covers one glyph more than its count of glyphs left: first 10 with 2 left gives
        // CIDs 10, 11 and 12. A last range that runs past the glyph count is cut short. The sums
        // are kept in 32 bits, so a CID beyond 65535 stays visible to withGlyphsAppended, which
        // refuses it.
        for (uint32_t k = 0; k <= *left && out.size() < numGlyphs; ++k) out.push_back(*first + k);
        p += format == 1 ? 3 : 4;
    }
    return out;
}

// The Font DICT of each glyph by the program's FDSelect.
std::optional<std::vector<uint8_t>> glyphFDs(std::span<const uint8_t> fdSelect, uint32_t numGlyphs) {
    if (fdSelect.empty()) return std::nullopt;
    // Format 0 holds one byte per glyph after the format byte.
    if (fdSelect[0] == 0) {
        if (fdSelect.size() < uint64_t{numGlyphs} + 1) return std::nullopt;
        return std::vector<uint8_t>(fdSelect.begin() + 1, fdSelect.begin() + 1 + numGlyphs);
    }
    if (fdSelect[0] != 3) return std::nullopt;
    const auto ranges = base::read<uint16_t>(fdSelect, 1);
    if (!ranges) return std::nullopt;
    std::vector<uint8_t> out(numGlyphs, 0);
    // Format 3 ranges are three bytes each, and a range ends where the next one's first glyph
    // begins, or at the closing sentinel. With ranges (0, FD 1) and (5, FD 0) and sentinel 8,
    // glyphs 0 to 4 get 1 and glyphs 5 to 7 get 0. Glyphs that no range covers keep 0.
    for (uint32_t r = 0; r < *ranges; ++r) {
        const auto first = base::read<uint16_t>(fdSelect, 3 + 3 * uint64_t{r});
        const auto fd = base::read<uint8_t>(fdSelect, 5 + 3 * uint64_t{r});
        const auto next = base::read<uint16_t>(fdSelect, 6 + 3 * uint64_t{r});
        if (!first || !fd || !next || *next < *first) return std::nullopt;
        for (uint32_t g = *first; g < *next && g < numGlyphs; ++g) out[g] = *fd;
    }
    return out;
}

}  // namespace

std::optional<Result> subsetFont(const Tables& tables, const std::set<uint16_t>& glyphs) {
    auto find = [&](const char* tag) -> const std::vector<uint8_t>* {
        auto it = tables.find(tag);
        return it == tables.end() ? nullptr : &it->second;
    };
    const auto* cff = find("CFF ");
    const auto* head = find("head");
    const auto* hhea = find("hhea");
    const auto* hmtx = find("hmtx");
    if (!cff || !head || !hhea || !hmtx) return std::nullopt;
    // The furthest fields read end at byte 20 of "head" (18 + 2) and byte 36 of "hhea" (34 + 2).
    if (head->size() < 20 || hhea->size() < 36) return std::nullopt;
    // The sizes are checked above, so these reads cannot fall short.
    const int unitsPerEm = base::read<uint16_t>(*head, 18).value_or(0);
    if (unitsPerEm == 0) return std::nullopt;
    const int16_t ascender = base::read<int16_t>(*hhea, 4).value_or(0);
    const int16_t descender = base::read<int16_t>(*hhea, 6).value_or(0);
    const uint16_t numberOfHMetrics = base::read<uint16_t>(*hhea, 34).value_or(0);
    // The "hmtx" bytes are copied into the by-value parameter, so the result does not depend on
    // `tables` staying alive.
    return buildCIDKeyedSubset(*cff, glyphs, unitsPerEm, ascender, descender, numberOfHMetrics, *hmtx);
}

std::optional<Result> buildCIDKeyedSubset(std::span<const uint8_t> cff, const std::set<uint16_t>& glyphs,
                                          int unitsPerEm, double ascender, double descender,
                                          int numberOfHMetrics, std::vector<uint8_t> hmtx) {
    auto font = readStructure(cff);
    if (!font) return std::nullopt;
    const auto numGlyphs = static_cast<uint32_t>(font->charStrings.size());

    // Glyph 0 is kept whether asked for or not, and it exists because readStructure refuses a
    // program without charstrings. Requested ids past the last glyph are ignored.
    std::vector<bool> keep(numGlyphs, false);
    keep[0] = true;
    for (uint16_t g : glyphs) {
        if (g < numGlyphs) keep[g] = true;
    }
    // One kept composite refuses the whole subset, as its components might be among the emptied
    // glyphs. Glyphs that are dropped need no such test.
    for (uint32_t g = 0; g < numGlyphs; ++g) {
        if (keep[g] && isAccentedComposite(font->charStrings[g])) return std::nullopt;
    }

    std::vector<std::vector<uint8_t>> newCharStrings;
    newCharStrings.reserve(numGlyphs);
    // Dropped glyphs still take a slot, so ids do not shift and the FDSelect can be reused as it
    // is. The kept charstrings are moved out and must not be read from `font` afterwards.
    for (uint32_t g = 0; g < numGlyphs; ++g) {
        if (keep[g]) {
            newCharStrings.push_back(std::move(font->charStrings[g]));
        } else {
            newCharStrings.push_back({kEndChar});
        }
    }
    // Format 2, one range: glyph g is CID g.
    std::vector<uint8_t> charset = {2};
    // Ten glyphs give first CID 1 with 8 left, which is CIDs 1 to 9. With glyph 0 alone there is
    // no range, and numGlyphs - 2 would wrap below zero.
    if (numGlyphs > 1) {
        base::append<uint16_t>(charset, 1);              // first CID
        base::append<uint16_t>(charset, numGlyphs - 2);  // glyphs left in the range
    }

    const auto nStrings = static_cast<int32_t>(font->strings.size());
    std::vector<std::vector<uint8_t>> strings = std::move(font->strings);
    // Added at the end so that the existing strings keep their SIDs and other Top DICT entries
    // still find theirs.
    for (std::string_view s : {"Adobe", "Identity"}) strings.emplace_back(s.begin(), s.end());

    std::vector<DictEntry> topDict = font->topDict;
    // Custom strings are numbered from 391 on. With 5 strings already there, "Adobe" becomes SID
    // 396 and "Identity" SID 397; the last operand is the supplement.
    setOperands(topDict, Op::ros,
                {DictOperand::integer(kStandardStrings + nStrings), DictOperand::integer(kStandardStrings + nStrings + 1),
                 DictOperand::integer(0)});
    setOperands(topDict, Op::cidCount, {DictOperand::integer(static_cast<int32_t>(numGlyphs))});
    auto out = writtenProgram(*font, std::move(topDict), strings, charset, font->fdSelect, newCharStrings);
    if (!out) return std::nullopt;

    Result result;
    result.fontData = std::move(*out);
    result.unitsPerEm = unitsPerEm;
    result.ascentEm = ascender;
    result.descentEm = descender;
    auto metrics = std::make_shared<const std::vector<uint8_t>>(std::move(hmtx));
    // The table is held through a shared pointer, so copies of the function share one "hmtx" and
    // may outlive this call.
    result.advanceWidth = [metrics, numberOfHMetrics](uint16_t g) -> double {
        const int64_t last = int64_t{numberOfHMetrics} - 1;
        // A long metric takes 4 bytes and begins with the advance. With 3 metrics, glyph 10 uses
        // the last one, index 2, at byte 8. A table too short for that position gives width 0.
        const uint64_t i = last < 0 ? 0 : 4 * static_cast<uint64_t>(std::min<int64_t>(g, last));
        return base::read<uint16_t>(*metrics, i).value_or(0);
    };
    return result;
}

std::optional<std::vector<uint8_t>> withGlyphsAppended(std::span<const uint8_t> cff,
                                                       const std::vector<AppendedGlyph>& added) {
    if (added.empty()) return std::nullopt;
    auto font = readStructure(cff);
    if (!font) return std::nullopt;
    const auto numGlyphs = static_cast<uint32_t>(font->charStrings.size());
    const size_t count = added.size();
    // Keeps glyph ids within 16 bits. The check on the largest CID below does the same for CIDs,
    // so the casts to uint16_t further down lose nothing.
    if (uint64_t{numGlyphs} + count > 0xFFFF) return std::nullopt;
    const auto cids = glyphCIDs(cff, firstIntOperand(lastEntry(font->topDict, Op::charset)).value_or(0), numGlyphs);
    const auto fds = glyphFDs(font->fdSelect, numGlyphs);
    if (!cids || !fds) return std::nullopt;
    const uint32_t largest = *std::max_element(cids->begin(), cids->end());
    if (uint64_t{largest} + count > 0xFFFF) return std::nullopt;
    // The Font DICT is checked against the program's own FDArray, because its number goes straight
    // into the new FDSelect.
    for (const AppendedGlyph& g : added)
        if (g.charString.empty() || g.fontDict >= font->fds.size()) return std::nullopt;

    std::vector<std::vector<uint8_t>> charStrings = std::move(font->charStrings);
    for (const AppendedGlyph& g : added) charStrings.push_back(g.charString);
    // Format 0: the CID of each glyph after the first, the new ones after
    // the largest in use, each in the Font DICT it names.
    std::vector<uint8_t> charset{0};
    // Glyph 0 is left out, as the format implies it. Glyphs with CIDs 0, 5 and 9 plus two new ones
    // give the entries 5, 9, 10 and 11.
    for (size_t g = 1; g < cids->size(); ++g) base::append<uint16_t>(charset, uint16_t(cids->at(g)));
    for (size_t k = 1; k <= count; ++k) base::append<uint16_t>(charset, uint16_t(largest + k));
    // Written as format 0 whichever format was read, so a new glyph just adds one byte.
    std::vector<uint8_t> fdSelect{0};
    fdSelect.insert(fdSelect.end(), fds->begin(), fds->end());
    for (const AppendedGlyph& g : added) fdSelect.push_back(g.fontDict);

    std::vector<DictEntry> topDict = font->topDict;
    // The count must be one more than the highest CID: a largest CID of 9 with two glyphs added
    // needs at least 12. It never shrinks, and a missing entry counts as 8720.
    const int64_t cidCount = std::max<int64_t>(firstIntOperand(lastEntry(topDict, Op::cidCount)).value_or(8720),
                                               int64_t{largest} + int64_t(count) + 1);
    // setOperands cannot create an entry, hence the separate branch for a Top DICT without one.
    if (lastEntry(topDict, Op::cidCount))
        setOperands(topDict, Op::cidCount, {DictOperand::integer(static_cast<int32_t>(cidCount))});
    else
        topDict.push_back({Op::cidCount, {DictOperand::integer(static_cast<int32_t>(cidCount))}});
    return writtenProgram(*font, std::move(topDict), font->strings, charset, fdSelect, charStrings);
}

std::optional<std::vector<uint8_t>> withEmptyGlyphsAppended(std::span<const uint8_t> cff, size_t count) {
    // The upper limit is tested before the vector is built, so an absurd count allocates nothing.
    if (count == 0 || count > 0xFFFF) return std::nullopt;
    // Font DICT 0 exists in any program that readStructure accepts.
    return withGlyphsAppended(cff, std::vector<AppendedGlyph>(count, AppendedGlyph{{kEndChar}, 0}));
}

// Reads the whole structure and not just the FDSelect, so a fault elsewhere in the program also
// gives nothing.
std::optional<std::vector<uint8_t>> fontDictsOfGlyphs(std::span<const uint8_t> cff) {
    const auto font = readStructure(cff);
    if (!font) return std::nullopt;
    return glyphFDs(font->fdSelect, static_cast<uint32_t>(font->charStrings.size()));
}

}  // namespace CFFSubsetter
