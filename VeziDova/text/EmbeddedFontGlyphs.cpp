#include "VeziDova/text/EmbeddedFontGlyphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VeziDova/text/CFFStructures.h"
#include "VeziDova/text/CIDCFFSubsetter.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/PostScriptNames.h"
#include "base/Bytes.h"
#include "base/Hash.h"
#include "base/Hex.h"

namespace EmbeddedFontImport {
namespace {

std::optional<uint16_t> u16At(std::span<const uint8_t> b, uint64_t at) { return base::read<uint16_t>(b, at); }

// The first Top DICT of a CFF program; nothing when it cannot be read.
std::optional<std::vector<CFFSubsetter::DictEntry>> topDict(std::span<const uint8_t> cff) {
    auto top = CFFSubsetter::readTopDict(cff);
    if (!top) return std::nullopt;
    return std::move(top->entries);
}

std::optional<int32_t> intOperand(const std::vector<CFFSubsetter::DictEntry>& dict, int op) {
    std::optional<int32_t> v;
    for (const auto& e : dict)
        if (e.op == op && !e.operands.empty()) v = e.operands.front().intValue();
    return v;
}

// Glyph of a character in segment i of a format-4 subtable with segs segments.
std::optional<uint16_t> format4Glyph(std::span<const uint8_t> sub, uint64_t segs, uint64_t i, uint32_t code) {
    const uint64_t starts = 16 + 2 * segs, deltas = starts + 2 * segs, ranges = deltas + 2 * segs;
    const auto start = u16At(sub, starts + 2 * i), delta = u16At(sub, deltas + 2 * i), range = u16At(sub, ranges + 2 * i);
    if (!start || !delta || !range || code < *start) return std::nullopt;
    if (*range == 0) return static_cast<uint16_t>((code + *delta) & 0xFFFF);
    const auto g = u16At(sub, ranges + 2 * i + *range + 2 * uint64_t{code - *start});
    if (!g || *g == 0) return std::nullopt;
    return static_cast<uint16_t>((*g + *delta) & 0xFFFF);
}

// Glyph id of a character code in one `cmap` subtable of format 0, 4 or 6.
std::optional<uint16_t> lookupSubtable(std::span<const uint8_t> sub, uint32_t code) {
    const auto format = u16At(sub, 0);
    if (!format) return std::nullopt;
    if (*format == 0) {
        if (code > 0xFF || sub.size() < 6 + 256) return std::nullopt;
        return sub[6 + code];
    }
    if (*format == 6) {
        const auto first = u16At(sub, 6), count = u16At(sub, 8);
        if (!first || !count || code < *first || code >= uint32_t{*first} + *count) return std::nullopt;
        return u16At(sub, 10 + 2 * uint64_t{code - *first});
    }
    if (*format != 4 || code > 0xFFFF) return std::nullopt;
    const auto segX2 = u16At(sub, 6);
    if (!segX2 || *segX2 == 0 || *segX2 % 2 != 0) return std::nullopt;
    const uint64_t segs = *segX2 / 2;
    for (uint64_t i = 0; i < segs; ++i) {
        const auto end = u16At(sub, 14 + 2 * i);
        if (!end) return std::nullopt;
        if (code <= *end) return format4Glyph(sub, segs, i, code);
    }
    return std::nullopt;
}

// The subtable of a `cmap` for one platform and encoding.
std::optional<std::span<const uint8_t>> cmapSubtable(std::span<const uint8_t> cmap, uint16_t platform,
                                                     uint16_t encoding) {
    const auto count = u16At(cmap, 2);
    if (!count) return std::nullopt;
    for (uint64_t i = 0; i < *count; ++i) {
        const uint64_t rec = 4 + 8 * i;
        const auto p = u16At(cmap, rec), e = u16At(cmap, rec + 2);
        const auto off = base::read<uint32_t>(cmap, rec + 4);
        if (!p || !e || !off) return std::nullopt;
        if (*p != platform || *e != encoding || *off >= cmap.size()) continue;
        return cmap.subspan(*off);
    }
    return std::nullopt;
}

// Where collectUnicode puts what it finds: into a map, which takes the first
// glyph a character is given; or onto a list in ascending order, which stops
// taking characters (and says so) at the first that does not come after the
// last, so that a list it kept whole is the map's pairs in the map's order.
struct UnicodeMap {
    std::map<char32_t, uint16_t>& glyphs;
    size_t size() const { return glyphs.size(); }
    // Tables list their characters in ascending order, so each is put at the
    // end of the map: a whole face's map is built without a search for each.
    void add(char32_t c, uint16_t g) { glyphs.try_emplace(glyphs.end(), c, g); }
};
struct AscendingUnicodeList {
    std::vector<std::pair<char32_t, uint16_t>>& glyphs;
    bool ascending = true;
    size_t size() const { return glyphs.size(); }
    void add(char32_t c, uint16_t g) {
        if (!ascending) return;
        if (!glyphs.empty() && c <= glyphs.back().first) {
            ascending = false;
            return;
        }
        glyphs.emplace_back(c, g);
    }
};

// Every character of a format-4 or format-12 subtable, at most `cap` of them.
template <class Out>
bool collectUnicode(std::span<const uint8_t> sub, size_t cap, Out& out) {
    const auto format = u16At(sub, 0);
    if (!format) return false;
    if (*format == 12) {
        const auto groups = base::read<uint32_t>(sub, 12);
        if (!groups || uint64_t{*groups} * 12 + 16 > sub.size()) return false;
        uint64_t work = 0;
        for (uint64_t i = 0; i < *groups; ++i) {
            const uint64_t at = 16 + 12 * i;
            const uint32_t first = base::read<uint32_t>(sub, at).value_or(1);
            const uint32_t last = base::read<uint32_t>(sub, at + 4).value_or(0);
            const uint32_t glyph = base::read<uint32_t>(sub, at + 8).value_or(0);
            if (last < first || last > 0x10FFFF) continue;
            for (uint64_t c = first; c <= last; ++c) {
                if (++work > 4 * uint64_t{cap}) return true;
                const uint64_t g = glyph + (c - first);
                if (g > 0xFFFF || out.size() >= cap) break;
                if (g != 0) out.add(static_cast<char32_t>(c), static_cast<uint16_t>(g));
            }
        }
        return true;
    }
    if (*format != 4) return false;
    const auto segX2 = u16At(sub, 6);
    if (!segX2 || *segX2 == 0) return false;
    const uint64_t segs = *segX2 / 2;
    uint64_t work = 0;
    for (uint64_t i = 0; i < segs; ++i) {
        const auto start = u16At(sub, 16 + 2 * segs + 2 * i), end = u16At(sub, 14 + 2 * i);
        if (!start || !end) return false;
        // A hostile table's segments may overlap and repeat: the walk is
        // bounded as a whole, not only by the characters it finds.
        for (uint32_t c = *start; c <= *end && c != 0xFFFF && out.size() < cap; ++c) {
            if (++work > 4 * uint64_t{cap}) return true;
            // A subset's segment keeps the codes between the glyphs it kept:
            // a code without a glyph is passed over, not the end of the segment.
            const auto g = format4Glyph(sub, segs, i, c);
            if (g && *g != 0) out.add(c, *g);
        }
    }
    return true;
}

// The Unicode subtable unicodeGlyphs reads, by the order of preference.
template <class Collect>
auto firstUnicodeSubtable(std::span<const uint8_t> font, Collect collect) -> decltype(collect({})) {
    auto cmap = tableData(font, "cmap");
    if (!cmap) return std::nullopt;
    const std::span<const uint8_t> table(*cmap);
    constexpr std::pair<uint16_t, uint16_t> kUnicode[] = {{3, 10}, {0, 4}, {3, 1}, {0, 3}};
    for (const auto& [platform, encoding] : kUnicode) {
        auto sub = cmapSubtable(table, platform, encoding);
        if (!sub) continue;
        if (auto glyphs = collect(*sub)) return glyphs;
    }
    return std::nullopt;
}

// Code → glyph through the standard encoding's glyph names.
std::optional<std::map<uint32_t, uint16_t>> standardEncodingGlyphs(std::span<const uint8_t> cff) {
    auto names = cffGlyphNames(cff);
    if (!names) return std::nullopt;
    // Each name of the standard encoding → its codes, looked up once per
    // glyph rather than each code's name among the glyphs.
    static const std::unordered_map<std::string_view, std::vector<uint8_t>> kCodesByName = [] {
        std::unordered_map<std::string_view, std::vector<uint8_t>> m;
        for (uint32_t code = 0; code <= 0xFF; ++code)
            if (const auto name = PostScriptNames::standardEncodingName(code)) m[*name].push_back(uint8_t(code));
        return m;
    }();
    // The first glyph of a name takes its codes.
    std::map<uint32_t, uint16_t> out;
    for (size_t g = 1; g < names->size() && g <= 0xFFFF; ++g) {
        const std::string& name = (*names)[g];
        if (name.empty()) continue;
        const auto it = kCodesByName.find(name);
        if (it == kCodesByName.end()) continue;
        for (const uint8_t code : it->second) out.try_emplace(code, static_cast<uint16_t>(g));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// The SID of every glyph after .notdef, from a name-keyed program's charset;
// nothing for the expert charsets or a charset that names too few glyphs.
std::optional<std::vector<uint16_t>> cffCharsetSIDs(std::span<const uint8_t> cff, int64_t charsetAt, uint32_t n) {
    std::vector<uint16_t> sids;
    if (charsetAt == 0) {
        if (n > 229) return std::nullopt;
        for (uint32_t g = 1; g < n; ++g) sids.push_back(static_cast<uint16_t>(g));
        return sids;
    }
    if (charsetAt <= 2) return std::nullopt;
    base::ByteReader r(cff);
    if (!r.seek(static_cast<uint64_t>(charsetAt))) return std::nullopt;
    const uint8_t format = r.u8();
    if (format == 0) {
        while (sids.size() + 1 < n && r.ok()) {
            const uint16_t sid = r.u16();
            if (r.ok()) sids.push_back(sid);
        }
    } else if (format == 1 || format == 2) {
        while (sids.size() + 1 < n && r.ok()) {
            const uint32_t first = r.u16();
            const uint32_t left = format == 1 ? r.u8() : r.u16();
            if (!r.ok()) break;
            for (uint32_t k = 0; k <= left && sids.size() + 1 < n; ++k) sids.push_back(static_cast<uint16_t>(first + k));
        }
    } else {
        return std::nullopt;
    }
    if (sids.size() + 1 != n) return std::nullopt;
    return sids;
}

// The byte length of a custom CFF encoding, supplements included.
std::optional<uint64_t> cffEncodingLength(std::span<const uint8_t> cff, int64_t at) {
    base::ByteReader r(cff);
    if (!r.seek(static_cast<uint64_t>(at))) return std::nullopt;
    const uint8_t format = r.u8();
    const uint8_t count = r.u8();
    uint64_t length = 2 + ((format & 0x7F) == 0 ? uint64_t(count) : (format & 0x7F) == 1 ? 2 * uint64_t(count) : 0);
    if ((format & 0x7F) > 1 || !r.ok()) return std::nullopt;
    if (format & 0x80) {
        if (!r.seek(static_cast<uint64_t>(at) + length)) return std::nullopt;
        const uint8_t supplements = r.u8();
        if (!r.ok()) return std::nullopt;
        length += 1 + 3 * uint64_t(supplements);
    }
    if (uint64_t(at) + length > cff.size()) return std::nullopt;
    return length;
}


}  // namespace

namespace {

// The charstrings of the glyphs, each written anew with its outline's x
// times `scale` (subroutines called spelled out, hints left out): nothing
// when one of them cannot be followed (an accent built by endchar).
std::optional<std::map<uint16_t, std::vector<uint8_t>>> horizontallyScaledCharStrings(
    std::span<const uint8_t> cff, const std::set<uint16_t>& glyphs, double scale);

// A name-keyed CFF program taken apart for rebuiltCFF: read once, it is put
// together again for each copy of a face without reading the program anew.
struct CFFParts {
    std::span<const uint8_t> cff;
    uint64_t head = 0;  // the header and the Name INDEX
    uint64_t topEnd = 0, stringsEnd = 0, globalSubrsEnd = 0;
    std::vector<CFFSubsetter::DictEntry> dict;
    std::vector<std::vector<uint8_t>> charStrings;
    std::vector<uint16_t> sids;
    int64_t encodingAt = 0;
    std::span<const uint8_t> encoding;
    // Each Private DICT the Top DICT names, with the local subroutines after
    // it as one block (their offset counts from the DICT).
    struct Private {
        std::vector<CFFSubsetter::DictEntry> entries;
        std::span<const uint8_t> block;
    };
    std::vector<Private> privates;
};

// The parts of a name-keyed program; nothing for CID-keyed programs and
// programs that cannot be taken apart. `cff` must outlive them.
std::optional<CFFParts> cffParts(std::span<const uint8_t> cff) {
    if (cff.size() < 4 || cff[2] >= cff.size() || CFFSubsetter::isCIDKeyed(cff)) return std::nullopt;
    CFFParts p;
    p.cff = cff;
    const auto names = CFFSubsetter::scanIndex(cff, cff[2]);
    if (!names) return std::nullopt;
    p.head = names->end;
    const auto top = CFFSubsetter::readIndex(cff, static_cast<int64_t>(names->end));
    if (!top || top->items.size() != 1) return std::nullopt;
    auto dict = CFFSubsetter::parseDict(top->items.front());
    if (!dict) return std::nullopt;
    p.topEnd = top->end;
    const auto strings = CFFSubsetter::scanIndex(cff, static_cast<int64_t>(top->end));
    if (!strings) return std::nullopt;
    p.stringsEnd = strings->end;
    const auto globalSubrs = CFFSubsetter::scanIndex(cff, static_cast<int64_t>(strings->end));
    if (!globalSubrs) return std::nullopt;
    p.globalSubrsEnd = globalSubrs->end;
    const auto charStringsAt = intOperand(*dict, CFFSubsetter::Op::charStrings);
    if (!charStringsAt) return std::nullopt;
    auto charStrings = CFFSubsetter::readIndex(cff, *charStringsAt);
    if (!charStrings || charStrings->items.empty()) return std::nullopt;
    const auto n = static_cast<uint32_t>(charStrings->items.size());
    auto sids = cffCharsetSIDs(cff, intOperand(*dict, CFFSubsetter::Op::charset).value_or(0), n);
    if (!sids) return std::nullopt;
    p.sids = std::move(*sids);
    p.encodingAt = intOperand(*dict, CFFSubsetter::Op::encoding).value_or(0);
    if (p.encodingAt > 1) {
        const auto length = cffEncodingLength(cff, p.encodingAt);
        if (!length) return std::nullopt;
        p.encoding = cff.subspan(size_t(p.encodingAt), size_t(*length));
    }
    for (const auto& e : *dict) {
        if (e.op != CFFSubsetter::Op::privateDict) continue;
        if (e.operands.size() != 2 || !e.operands[0].intValue() || !e.operands[1].intValue()) return std::nullopt;
        const int64_t size = *e.operands[0].intValue(), at = *e.operands[1].intValue();
        if (size < 0 || at < 0 || uint64_t(at) + uint64_t(size) > cff.size()) return std::nullopt;
        uint64_t end = uint64_t(at) + uint64_t(size);
        auto priv = CFFSubsetter::parseDict(cff.subspan(size_t(at), size_t(size)));
        if (!priv) return std::nullopt;
        if (const auto subrs = intOperand(*priv, CFFSubsetter::Op::subrs)) {
            if (*subrs < size) return std::nullopt;
            const auto local = CFFSubsetter::scanIndex(cff, at + *subrs);
            if (!local) return std::nullopt;
            end = std::max(end, local->end);
        }
        p.privates.push_back({std::move(*priv), cff.subspan(size_t(at), size_t(end - uint64_t(at)))});
    }
    p.dict = std::move(*dict);
    p.charStrings = std::move(charStrings->items);
    return p;
}

// The name-keyed CFF program rebuilt with `copies` copies of its .notdef
// glyph (with `added`, of that charstring), then the charstrings of
// `appended`, after its last one and, with
// `keep`, every glyph but .notdef and those kept drawing nothing, and the
// glyphs of `replaced` drawn by the charstrings given; nothing for programs
// that cannot be put together again.
std::optional<std::vector<uint8_t>> rebuiltCFF(const CFFParts& parts, size_t copies, const std::set<uint16_t>* keep,
                                               const std::map<uint16_t, std::vector<uint8_t>>* replaced = nullptr,
                                               const std::vector<uint8_t>* added = nullptr,
                                               const std::vector<std::vector<uint8_t>>* appended = nullptr) {
    const std::span<const uint8_t> cff = parts.cff;
    const std::vector<CFFSubsetter::DictEntry>& dict = parts.dict;
    const size_t more = appended ? appended->size() : 0;
    if (parts.charStrings.size() + copies + more > 0xFFFF) return std::nullopt;
    const size_t n = parts.charStrings.size();
    std::vector<uint16_t> sids = parts.sids;
    sids.insert(sids.end(), copies + more, 0);  // the copies are named .notdef too, so no name finds them

    // Charstrings written anew for every glyph that draws call no
    // subroutine: the program goes without them.
    bool withoutSubroutines = replaced != nullptr && replaced->count(0);
    if (withoutSubroutines)
        for (size_t g = 1; g < n; ++g)
            withoutSubroutines =
                withoutSubroutines && (replaced->count(uint16_t(g)) || (keep && !keep->count(uint16_t(g))));
    std::vector<uint8_t> ownPrivate;
    std::span<const uint8_t> privateBlock;
    for (const CFFParts::Private& priv : parts.privates) {
        privateBlock = priv.block;
        if (withoutSubroutines) {
            std::vector<CFFSubsetter::DictEntry> entries;
            for (const auto& p : priv.entries)
                if (p.op != CFFSubsetter::Op::subrs) entries.push_back(p);
            auto written = CFFSubsetter::writeDict(entries);
            if (!written) return std::nullopt;
            ownPrivate = std::move(*written);
            privateBlock = ownPrivate;
        }
    }
    // The String INDEX and the global subroutines (an empty INDEX without them).
    std::vector<uint8_t> stringsAndGlobal(
        cff.begin() + std::ptrdiff_t(parts.topEnd),
        cff.begin() + std::ptrdiff_t(withoutSubroutines ? parts.stringsEnd : parts.globalSubrsEnd));
    if (withoutSubroutines) stringsAndGlobal.insert(stringsAndGlobal.end(), {0, 0});

    std::vector<std::span<const uint8_t>> charStrings(parts.charStrings.begin(), parts.charStrings.end());
    // endchar alone: a glyph of no outline at the program's default width.
    static const std::vector<uint8_t> endchar{14};
    if (keep)
        for (size_t g = 1; g < n; ++g)
            if (!keep->count(uint16_t(g))) charStrings[g] = endchar;
    if (replaced)
        for (const auto& [g, code] : *replaced)
            if (g < n) charStrings[g] = code;
    const std::span<const uint8_t> copied = added ? std::span<const uint8_t>(*added) : charStrings.front();
    charStrings.insert(charStrings.end(), copies, copied);
    if (appended)
        for (const auto& code : *appended) charStrings.emplace_back(code);
    std::vector<uint8_t> charset{0};
    for (const uint16_t sid : sids) base::append<uint16_t>(charset, sid);
    const auto charStringIndex = CFFSubsetter::writeIndexOfViews(charStrings);
    if (!charStringIndex) return std::nullopt;

    // Offsets into the new program: the Top DICT's length does not depend on
    // them (its integers are written in five bytes).
    const auto topWith = [&](int64_t charsetOff, int64_t encodingOff, int64_t charStringsOff, int64_t privateOff) {
        std::vector<CFFSubsetter::DictEntry> entries;
        bool charsetSet = false;
        for (const auto& e : dict) {
            CFFSubsetter::DictEntry out = e;
            using CFFSubsetter::DictOperand;
            if (e.op == CFFSubsetter::Op::charset) {
                out.operands = {DictOperand::integer(int32_t(charsetOff))};
                charsetSet = true;
            } else if (e.op == CFFSubsetter::Op::encoding && parts.encodingAt > 1) {
                out.operands = {DictOperand::integer(int32_t(encodingOff))};
            } else if (e.op == CFFSubsetter::Op::charStrings) {
                out.operands = {DictOperand::integer(int32_t(charStringsOff))};
            } else if (e.op == CFFSubsetter::Op::privateDict) {
                const int64_t size = withoutSubroutines ? int64_t(ownPrivate.size())
                                     : privateBlock.size()  ? e.operands[0].intValue().value_or(0)
                                                            : 0;
                out.operands = {DictOperand::integer(int32_t(size)), DictOperand::integer(int32_t(privateOff))};
            }
            entries.push_back(std::move(out));
        }
        if (!charsetSet)
            entries.push_back({CFFSubsetter::Op::charset, {CFFSubsetter::DictOperand::integer(int32_t(charsetOff))}});
        std::optional<std::vector<uint8_t>> index;
        if (auto bytes = CFFSubsetter::writeDict(entries)) index = CFFSubsetter::writeIndex({std::move(*bytes)});
        return index;
    };
    const auto draft = topWith(0, 0, 0, 0);
    if (!draft) return std::nullopt;
    const uint64_t head = parts.head;
    const uint64_t charsetOff = head + draft->size() + stringsAndGlobal.size();
    const uint64_t encodingOff = charsetOff + charset.size();
    const uint64_t charStringsOff = encodingOff + parts.encoding.size();
    const uint64_t privateOff = charStringsOff + charStringIndex->size();
    if (privateOff + privateBlock.size() > uint64_t(std::numeric_limits<int32_t>::max())) return std::nullopt;
    const auto topIndex = topWith(int64_t(charsetOff), int64_t(encodingOff), int64_t(charStringsOff), int64_t(privateOff));
    if (!topIndex || topIndex->size() != draft->size()) return std::nullopt;

    std::vector<uint8_t> out(cff.begin(), cff.begin() + std::ptrdiff_t(head));
    out.insert(out.end(), topIndex->begin(), topIndex->end());
    out.insert(out.end(), stringsAndGlobal.begin(), stringsAndGlobal.end());
    out.insert(out.end(), charset.begin(), charset.end());
    out.insert(out.end(), parts.encoding.begin(), parts.encoding.end());
    out.insert(out.end(), charStringIndex->begin(), charStringIndex->end());
    out.insert(out.end(), privateBlock.begin(), privateBlock.end());
    return out;
}

std::optional<std::vector<uint8_t>> rebuiltCFF(std::span<const uint8_t> cff, size_t copies,
                                               const std::set<uint16_t>* keep,
                                               const std::map<uint16_t, std::vector<uint8_t>>* replaced = nullptr,
                                               const std::vector<uint8_t>* added = nullptr,
                                               const std::vector<std::vector<uint8_t>>* appended = nullptr) {
    const auto parts = cffParts(cff);
    if (!parts) return std::nullopt;
    return rebuiltCFF(*parts, copies, keep, replaced, added, appended);
}

}  // namespace

std::optional<std::vector<uint8_t>> cffWithNotdefCopies(std::span<const uint8_t> cff, size_t copies) {
    if (copies == 0) return std::nullopt;
    return rebuiltCFF(cff, copies, nullptr);
}


std::optional<std::map<char32_t, uint16_t>> unicodeGlyphs(std::span<const uint8_t> font, size_t cap) {
    using Map = std::map<char32_t, uint16_t>;
    return firstUnicodeSubtable(font, [cap](std::span<const uint8_t> sub) -> std::optional<Map> {
        Map glyphs;
        UnicodeMap out{glyphs};
        if (!collectUnicode(sub, cap, out)) return std::nullopt;
        return glyphs;
    });
}

std::optional<std::vector<std::pair<char32_t, uint16_t>>> unicodeGlyphList(std::span<const uint8_t> font, size_t cap) {
    using List = std::vector<std::pair<char32_t, uint16_t>>;
    return firstUnicodeSubtable(font, [cap](std::span<const uint8_t> sub) -> std::optional<List> {
        List glyphs;
        AscendingUnicodeList out{glyphs};
        if (!collectUnicode(sub, cap, out)) return std::nullopt;
        if (out.ascending) return glyphs;
        // A table out of order (overlapping or repeated segments) is read as
        // the map reads it.
        std::map<char32_t, uint16_t> byScalar;
        UnicodeMap all{byScalar};
        collectUnicode(sub, cap, all);
        return List(byScalar.begin(), byScalar.end());
    });
}

std::optional<std::map<uint32_t, uint16_t>> cffGlyphsByCID(std::span<const uint8_t> cff) {
    auto dict = topDict(cff);
    if (!dict || !CFFSubsetter::isCIDKeyed(cff)) return std::nullopt;
    const auto charStringsAt = intOperand(*dict, CFFSubsetter::Op::charStrings);
    const auto charsetAt = intOperand(*dict, CFFSubsetter::Op::charset);
    if (!charStringsAt || !charsetAt || *charsetAt <= 2) return std::nullopt;
    auto charStrings = CFFSubsetter::scanIndex(cff, *charStringsAt);
    if (!charStrings || charStrings->count == 0) return std::nullopt;
    const uint32_t n = charStrings->count;

    std::map<uint32_t, uint16_t> out;
    base::ByteReader r(cff);
    if (!r.seek(static_cast<uint64_t>(*charsetAt))) return std::nullopt;
    const uint8_t format = r.u8();
    uint32_t gid = 1;  // glyph 0 is always CID 0
    if (format == 0) {
        for (; gid < n && r.ok(); ++gid) {
            const uint16_t cid = r.u16();
            if (r.ok()) out.try_emplace(cid, static_cast<uint16_t>(gid));
        }
    } else if (format == 1 || format == 2) {
        while (gid < n && r.ok()) {
            const uint32_t first = r.u16();
            const uint32_t left = format == 1 ? r.u8() : r.u16();
            if (!r.ok()) break;
            for (uint32_t k = 0; k <= left && gid < n; ++k, ++gid)
                out.try_emplace(first + k, static_cast<uint16_t>(gid));
        }
    } else {
        return std::nullopt;
    }
    if (!r.ok() && out.empty()) return std::nullopt;
    return out;
}

std::optional<std::vector<std::string>> cffGlyphNames(std::span<const uint8_t> cff) {
    if (cff.size() < 4 || cff[2] >= cff.size() || CFFSubsetter::isCIDKeyed(cff)) return std::nullopt;
    auto top = CFFSubsetter::readTopDict(cff);
    if (!top) return std::nullopt;
    const std::vector<CFFSubsetter::DictEntry>* dict = &top->entries;
    auto strings = CFFSubsetter::scanIndex(cff, static_cast<int64_t>(top->indexEnd));
    if (!strings) return std::nullopt;
    const auto charStringsAt = intOperand(*dict, CFFSubsetter::Op::charStrings);
    if (!charStringsAt) return std::nullopt;
    auto charStrings = CFFSubsetter::scanIndex(cff, *charStringsAt);
    if (!charStrings || charStrings->count == 0) return std::nullopt;
    const uint32_t n = charStrings->count;

    const auto nameOf = [&](uint32_t sid) -> std::string {
        if (auto standard = PostScriptNames::cffStandardString(sid)) return std::string(*standard);
        const uint32_t k = sid - PostScriptNames::kStandardStringCount;
        if (k >= strings->count) return {};
        const uint64_t from = strings->dataBase + strings->offsets[k], to = strings->dataBase + strings->offsets[k + 1];
        return std::string(cff.begin() + std::ptrdiff_t(from), cff.begin() + std::ptrdiff_t(to));
    };
    std::vector<std::string> out;
    out.reserve(n);
    out.emplace_back(".notdef");
    const auto charsetAt = intOperand(*dict, CFFSubsetter::Op::charset).value_or(0);
    if (charsetAt == 0) {
        // The ISOAdobe charset: glyph g is string g.
        for (uint32_t g = 1; g < n; ++g) out.push_back(nameOf(g <= 228 ? g : 0));
        return out;
    }
    if (charsetAt <= 2) return std::nullopt;  // the expert charsets
    base::ByteReader r(cff);
    if (!r.seek(static_cast<uint64_t>(charsetAt))) return std::nullopt;
    const uint8_t format = r.u8();
    if (format == 0) {
        while (out.size() < n && r.ok()) {
            const uint16_t sid = r.u16();
            if (r.ok()) out.push_back(nameOf(sid));
        }
    } else if (format == 1 || format == 2) {
        while (out.size() < n && r.ok()) {
            const uint32_t first = r.u16();
            const uint32_t left = format == 1 ? r.u8() : r.u16();
            if (!r.ok()) break;
            for (uint32_t k = 0; k <= left && out.size() < n; ++k) out.push_back(nameOf(first + k));
        }
    } else {
        return std::nullopt;
    }
    out.resize(n);  // glyphs a short charset leaves out have no name
    return out;
}

bool cffHasCustomEncoding(std::span<const uint8_t> cff) {
    const auto dict = topDict(cff);
    return dict && !CFFSubsetter::isCIDKeyed(cff) && intOperand(*dict, CFFSubsetter::Op::encoding).value_or(0) > 1;
}

bool cffUsesStandardEncoding(std::span<const uint8_t> cff) {
    const auto dict = topDict(cff);
    return dict && !CFFSubsetter::isCIDKeyed(cff) && intOperand(*dict, CFFSubsetter::Op::encoding).value_or(0) == 0;
}

std::optional<std::map<uint32_t, uint16_t>> cffGlyphsByCode(std::span<const uint8_t> cff) {
    auto dict = topDict(cff);
    if (!dict || CFFSubsetter::isCIDKeyed(cff)) return std::nullopt;
    const auto encodingAt = intOperand(*dict, CFFSubsetter::Op::encoding).value_or(0);
    if (encodingAt == 0) return standardEncodingGlyphs(cff);
    if (encodingAt == 1) return std::nullopt;  // the expert encoding: not used for text
    const auto charStringsAt = intOperand(*dict, CFFSubsetter::Op::charStrings);
    if (!charStringsAt) return std::nullopt;
    auto charStrings = CFFSubsetter::scanIndex(cff, *charStringsAt);
    if (!charStrings || charStrings->count == 0) return std::nullopt;
    const uint32_t n = charStrings->count;

    base::ByteReader r(cff);
    if (!r.seek(static_cast<uint64_t>(encodingAt))) return std::nullopt;
    const uint8_t format = r.u8() & 0x7F;  // the high bit marks supplements, which add nothing here
    std::map<uint32_t, uint16_t> out;
    uint32_t gid = 1;
    if (format == 0) {
        const uint8_t count = r.u8();
        for (uint32_t k = 0; k < count && gid < n && r.ok(); ++k, ++gid) {
            const uint8_t code = r.u8();
            if (r.ok()) out.try_emplace(code, static_cast<uint16_t>(gid));
        }
    } else if (format == 1) {
        const uint8_t ranges = r.u8();
        for (uint32_t k = 0; k < ranges && gid < n && r.ok(); ++k) {
            const uint32_t first = r.u8();
            const uint32_t left = r.u8();
            if (!r.ok()) break;
            for (uint32_t c = first; c <= first + left && c <= 0xFF && gid < n; ++c, ++gid)
                out.try_emplace(c, static_cast<uint16_t>(gid));
        }
    } else {
        return std::nullopt;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::map<uint32_t, uint16_t>> trueTypeGlyphsByCode(std::span<const uint8_t> font) {
    auto cmap = tableData(font, "cmap");
    if (!cmap) return std::nullopt;
    const std::span<const uint8_t> table(*cmap);
    std::map<uint32_t, uint16_t> out;
    if (auto symbol = cmapSubtable(table, 3, 0)) {
        for (uint32_t code = 0; code <= 0xFF; ++code) {
            auto g = lookupSubtable(*symbol, 0xF000 | code);
            if (!g || *g == 0) g = lookupSubtable(*symbol, code);
            if (g && *g != 0) out.emplace(code, *g);
        }
        return out;
    }
    if (auto roman = cmapSubtable(table, 1, 0)) {
        for (uint32_t code = 0; code <= 0xFF; ++code)
            if (auto g = lookupSubtable(*roman, code); g && *g != 0) out.emplace(code, *g);
        return out;
    }
    return std::nullopt;
}

bool hasWindowsSymbolCmap(std::span<const uint8_t> font) {
    const auto cmap = tableData(font, "cmap");
    return cmap && cmapSubtable(std::span<const uint8_t>(*cmap), 3, 0).has_value();
}

std::optional<int> weightClass(const Extracted& font) {
    if (font.kind == SourceKind::wrappedCFF) return std::nullopt;
    auto os2 = tableData(font.data, "OS/2");
    if (!os2) return std::nullopt;
    const auto w = u16At(*os2, 4);
    if (!w || *w < 1 || *w > 1000) return std::nullopt;
    return int{*w};
}

std::vector<uint8_t> buildUnicodeCmapTable(const std::map<char32_t, uint16_t>& glyphOfScalar) {
    struct Group {
        uint32_t first, last, glyph;
    };
    std::vector<Group> groups;
    for (const auto& [scalar, glyph] : glyphOfScalar) {
        if (!groups.empty()) {
            Group& g = groups.back();
            if (scalar == g.last + 1 && glyph == g.glyph + (g.last - g.first) + 1) {
                g.last = scalar;
                continue;
            }
        }
        groups.push_back({static_cast<uint32_t>(scalar), static_cast<uint32_t>(scalar), glyph});
    }
    std::vector<uint8_t> t;
    appendUInt16BE(t, 0);  // version
    appendUInt16BE(t, 2);  // two encoding records, one subtable
    for (int encoding : {1, 10}) {
        appendUInt16BE(t, 3);
        appendUInt16BE(t, encoding);
        appendUInt32BE(t, 20);
    }
    appendUInt16BE(t, 12);
    appendUInt16BE(t, 0);
    appendUInt32BE(t, static_cast<uint32_t>(16 + 12 * groups.size()));
    appendUInt32BE(t, 0);  // language
    appendUInt32BE(t, static_cast<uint32_t>(groups.size()));
    for (const Group& g : groups) {
        appendUInt32BE(t, g.first);
        appendUInt32BE(t, g.last);
        appendUInt32BE(t, g.glyph);
    }
    return t;
}

namespace {

// A program's horizontal metrics, one advance and side bearing per glyph
// (the short entries at the end of `hmtx` spelled out), with its `hhea`.
struct HorizontalMetrics {
    std::vector<uint16_t> advances, sideBearings;
    std::vector<uint8_t> hhea;
};

std::optional<HorizontalMetrics> readHorizontalMetrics(const Extracted& font) {
    auto hhea = tableData(font.data, "hhea");
    const auto hmtx = tableData(font.data, "hmtx");
    if (!hhea || hhea->size() < 36 || !hmtx || font.numGlyphs <= 0) return std::nullopt;
    const uint16_t longMetrics = static_cast<uint16_t>((*hhea)[34] << 8 | (*hhea)[35]);
    if (longMetrics == 0 || longMetrics > font.numGlyphs) return std::nullopt;
    const std::span<const uint8_t> table(*hmtx);
    HorizontalMetrics m;
    m.advances.resize(size_t(font.numGlyphs));
    m.sideBearings.resize(size_t(font.numGlyphs));
    for (int g = 0; g < font.numGlyphs; ++g) {
        const bool isLong = g < longMetrics;
        const uint64_t at = isLong ? uint64_t(g) * 4 : uint64_t(longMetrics) * 4 + uint64_t(g - longMetrics) * 2;
        const auto advance = u16At(table, isLong ? at : uint64_t(longMetrics - 1) * 4);
        const auto bearing = u16At(table, isLong ? at + 2 : at);
        // A subset whose table stops after its long entries (a printer
        // driver's) leaves the glyphs after them at the last advance, as
        // readers take it, their side bearings 0.
        if (!advance || (!bearing && isLong)) return std::nullopt;
        m.advances[size_t(g)] = *advance;
        m.sideBearings[size_t(g)] = bearing.value_or(0);
    }
    m.hhea = std::move(*hhea);
    return m;
}

// The `hmtx` of the metrics, every glyph given a long entry, and their `hhea`
// made to agree (widest advance, number of long entries).
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> writtenHorizontalMetrics(HorizontalMetrics m) {
    const size_t count = m.advances.size();
    std::vector<uint8_t> out;
    out.reserve(count * 4);
    uint16_t widest = 0;
    for (size_t g = 0; g < count; ++g) {
        widest = std::max(widest, m.advances[g]);
        appendUInt16BE(out, m.advances[g]);
        appendUInt16BE(out, m.sideBearings[g]);
    }
    m.hhea[10] = static_cast<uint8_t>(widest >> 8);  // advanceWidthMax
    m.hhea[11] = static_cast<uint8_t>(widest & 0xFF);
    m.hhea[34] = static_cast<uint8_t>(count >> 8);  // numberOfHMetrics
    m.hhea[35] = static_cast<uint8_t>(count & 0xFF);
    return {std::move(out), std::move(m.hhea)};
}

// The program with these tables in place of its own, under a name and a
// content id of their own (derived from the program's id and the tables, so
// one rebuild gives one face however often it is asked for).
// `only`: the file holds these tables alone, none of the program's others.
std::optional<Extracted> withReplacedTables(const Extracted& font, SfntTableList tables, int numGlyphs,
                                            bool only = false) {
    base::Fnv1a64 h;
    h.update(font.contentId);
    for (const auto& t : tables) {
        h.update(t.tag);
        h.update(std::span<const uint8_t>(t.data));
    }
    std::string id;
    base::appendHex(id, h.value(), 16, base::HexCase::lower);
    auto name = buildNameTable("QV" + id);
    if (!name) return std::nullopt;
    tables.push_back({"name", std::move(*name)});
    auto data = only ? (font.data.size() >= 4 ? assembleSfnt(std::span<const uint8_t>(font.data).first(4), tables)
                                              : std::nullopt)
                     : replaceTables(font.data, tables);
    if (!data) return std::nullopt;
    return Extracted{std::move(*data), font.kind, numGlyphs, std::move(id)};
}

std::optional<double> unitsPerEmOf(const Extracted& font) {
    const auto head = tableData(font.data, "head");
    const auto units = head ? u16At(std::span<const uint8_t>(*head), 18) : std::nullopt;
    if (!units || *units < 16) return std::nullopt;
    return double(*units);
}

// The `hmtx` and `hhea` of a program whose glyphs of the text include some
// that the program gives no advance and the PDF a positive width: a subset
// that kept the numbering of the full font and emptied the glyphs it left
// out (the space among them, its words then set by position alone) still
// shows them at the widths the PDF gives. Glyphs set at the font's default
// width take it too: a CID font whose W lists only some glyphs sets the
// rest at its DW, however wide the program draws them. Every other glyph
// keeps its own metrics. Nothing when no glyph needs it or the tables do
// not read.
std::optional<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> metricsWithPDFWidths(
    const Extracted& font, const std::map<char32_t, uint16_t>& usable, const TextGlyphs& glyphs) {
    auto metrics = readHorizontalMetrics(font);
    if (!metrics) return std::nullopt;
    const auto unitsPerEm = unitsPerEmOf(font);
    if (!unitsPerEm) return std::nullopt;
    bool changed = false;
    for (const auto& [scalar, glyph] : usable) {
        if (metrics->advances[glyph] != 0 && !glyphs.defaultWidthGlyphs.count(glyph)) continue;
        const auto it = glyphs.advanceOfGlyph.find(glyph);
        if (it == glyphs.advanceOfGlyph.end() || !std::isfinite(it->second) || !(it->second > 0)) continue;
        const double units = std::round(it->second / 1000 * *unitsPerEm);
        if (!(units >= 1 && units <= 0xFFFF) || units == metrics->advances[glyph]) continue;
        metrics->advances[glyph] = static_cast<uint16_t>(units);
        changed = true;
    }
    if (!changed) return std::nullopt;
    return writtenHorizontalMetrics(std::move(*metrics));
}

}  // namespace

std::optional<Extracted> withGlyphsInOrder(const Extracted& font) {
    if (font.kind != SourceKind::fontFile2) return std::nullopt;
    const auto head = tableData(font.data, "head"), maxp = tableData(font.data, "maxp");
    const auto loca = tableData(font.data, "loca"), glyf = tableData(font.data, "glyf");
    if (!head || head->size() < 54 || !maxp || maxp->size() < 6 || !loca || !glyf) return std::nullopt;
    const bool longOffsets = ((*head)[50] << 8 | (*head)[51]) == 1;
    const size_t n = size_t((*maxp)[4] << 8 | (*maxp)[5]);
    const std::span<const uint8_t> locaBytes(*loca);
    if (n == 0 || locaBytes.size() < (n + 1) * (longOffsets ? 4 : 2)) return std::nullopt;
    std::vector<uint64_t> offsets(n + 1);
    for (size_t g = 0; g <= n; ++g)
        offsets[g] = longOffsets ? readUInt32BE(locaBytes, 4 * g) : uint64_t(u16At(locaBytes, 2 * g).value_or(0)) * 2;
    if (std::is_sorted(offsets.begin(), offsets.end())) return std::nullopt;
    const uint64_t size = glyf->size();
    std::vector<uint64_t> starts(offsets.begin(), offsets.end());
    starts.push_back(size);
    std::sort(starts.begin(), starts.end());
    std::vector<uint8_t> ordered;
    std::vector<uint8_t> newLoca;
    newLoca.reserve(4 * (n + 1));
    const auto put32 = [&](uint64_t v) {
        for (int b = 3; b >= 0; --b) newLoca.push_back(uint8_t(v >> (8 * b) & 0xFF));
    };
    for (size_t g = 0; g < n; ++g) {
        put32(ordered.size());
        const uint64_t from = offsets[g];
        if (offsets[g + 1] == from || from >= size) continue;
        const auto after = std::upper_bound(starts.begin(), starts.end(), from);
        uint64_t to = after == starts.end() ? size : std::min<uint64_t>(*after, size);
        if (offsets[g + 1] > from) to = std::min(to, offsets[g + 1]);
        // Glyphs that share their data would make the table grow past any
        // program's: such a table is left as it is.
        if (ordered.size() + (to - from) > 2 * size) return std::nullopt;
        ordered.insert(ordered.end(), glyf->begin() + std::ptrdiff_t(from), glyf->begin() + std::ptrdiff_t(to));
        while (ordered.size() % 4) ordered.push_back(0);
    }
    put32(ordered.size());
    std::vector<uint8_t> newHead(head->begin(), head->end());
    newHead[50] = 0;
    newHead[51] = 1;
    SfntTableList tables;
    tables.push_back({"glyf", std::move(ordered)});
    tables.push_back({"loca", std::move(newLoca)});
    tables.push_back({"head", std::move(newHead)});
    return withReplacedTables(font, std::move(tables), font.numGlyphs);
}

std::optional<Extracted> withGlyphAdvances(const Extracted& font, const std::map<uint16_t, double>& advanceOfGlyph) {
    auto metrics = readHorizontalMetrics(font);
    const auto units = unitsPerEmOf(font);
    if (!metrics || !units) return std::nullopt;
    bool changed = false;
    for (const auto& [glyph, advance] : advanceOfGlyph) {
        if (glyph >= font.numGlyphs || !std::isfinite(advance) || !(advance > 0)) continue;
        const double set = std::round(advance / 1000 * *units);
        if (!(set >= 1 && set <= 0xFFFF) || set == metrics->advances[glyph]) continue;
        metrics->advances[glyph] = static_cast<uint16_t>(set);
        changed = true;
    }
    if (!changed) return std::nullopt;
    auto [hmtx, hhea] = writtenHorizontalMetrics(std::move(*metrics));
    SfntTableList tables;
    tables.push_back({"hmtx", std::move(hmtx)});
    tables.push_back({"hhea", std::move(hhea)});
    return withReplacedTables(font, std::move(tables), font.numGlyphs);
}

namespace {

// One face cut down by withOnlyCharStringsOfEach, from the tables read once.
std::optional<Extracted> charStringsCut(const Extracted& font, const GlyphCut& cut, std::span<const uint8_t> cff,
                                        const CFFParts* parts, const CFFSubsetter::Tables* cidTables,
                                        const std::map<char32_t, uint16_t>& all,
                                        const HorizontalMetrics& fontMetrics, double units,
                                        const std::vector<SfntTable>& carried) {
    // PostScript outlines are not leant here: a leaning cut is none.
    if (cut.slant != 0) return std::nullopt;
    std::map<char32_t, uint16_t> kept;
    std::set<uint16_t> glyphs;
    for (const char32_t c : cut.scalars)
        if (const auto it = all.find(c); it != all.end() && it->second != 0 && it->second < font.numGlyphs) {
            kept.emplace(c, it->second);
            glyphs.insert(it->second);
        }
    if (kept.empty()) return std::nullopt;
    const double horizontalScale = cut.horizontalScale;
    const bool cidKeyed = cidTables != nullptr;
    std::optional<std::map<uint16_t, std::vector<uint8_t>>> scaled;
    if (horizontalScale != 1 && cidKeyed) return std::nullopt;
    if (horizontalScale != 1) {
        if (!(horizontalScale > 0 && std::isfinite(horizontalScale))) return std::nullopt;
        std::set<uint16_t> drawn = glyphs;
        drawn.insert(0);  // .notdef too, so that no glyph calls a subroutine
        scaled = horizontallyScaledCharStrings(cff, drawn, horizontalScale);
        if (!scaled) return std::nullopt;
    }
    // A CID-keyed program keeps its glyphs' numbers, those not kept drawing
    // nothing.
    std::optional<std::vector<uint8_t>> program;
    if (cidKeyed) {
        if (auto subset = CFFSubsetter::subsetFont(*cidTables, glyphs)) program = std::move(subset->fontData);
    } else {
        program = rebuiltCFF(*parts, 0, &glyphs, scaled ? &*scaled : nullptr);
    }
    if (!program) return std::nullopt;
    HorizontalMetrics metrics = fontMetrics;
    if (scaled)
        for (const uint16_t g : glyphs)
            metrics.sideBearings[g] =
                uint16_t(int16_t(std::lround(double(int16_t(metrics.sideBearings[g])) * horizontalScale)));
    for (const auto& [glyph, advance] : cut.advanceOfGlyph) {
        if (glyph >= font.numGlyphs || !glyphs.count(glyph) || !std::isfinite(advance) || !(advance > 0)) continue;
        const double set = std::round(advance / 1000 * units);
        if (set >= 1 && set <= 0xFFFF) metrics.advances[glyph] = static_cast<uint16_t>(set);
    }
    auto [hmtx, hhea] = writtenHorizontalMetrics(std::move(metrics));
    SfntTableList tables;
    tables.push_back({"CFF ", std::move(*program)});
    tables.push_back({"cmap", buildUnicodeCmapTable(kept)});
    tables.push_back({"hmtx", std::move(hmtx)});
    tables.push_back({"hhea", std::move(hhea)});
    tables.insert(tables.end(), carried.begin(), carried.end());
    return withReplacedTables(font, std::move(tables), font.numGlyphs, true);
}

}  // namespace

std::vector<std::optional<Extracted>> withOnlyCharStringsOfEach(const Extracted& font,
                                                                const std::vector<GlyphCut>& cuts) {
    std::vector<std::optional<Extracted>> made(cuts.size());
    const auto cff = tableData(font.data, "CFF ");
    const auto all = cff ? unicodeGlyphs(font.data) : std::nullopt;
    if (!all) return made;
    // A CID-keyed program is cut by its own subsetter, not taken apart.
    const bool cidKeyed = CFFSubsetter::isCIDKeyed(*cff);
    const auto parts = cidKeyed ? std::nullopt : cffParts(*cff);
    const auto metrics = readHorizontalMetrics(font);
    const auto units = unitsPerEmOf(font);
    if ((!cidKeyed && !parts) || !metrics || !units) return made;
    // What draws and measures the glyphs comes along; what names them by
    // number for other glyphs (substitutions, positioning, kerning) does not.
    std::vector<SfntTable> carried;
    for (const char* tag : {"head", "maxp", "OS/2", "post"})
        if (auto bytes = tableData(font.data, tag))
            carried.push_back({tag, std::move(*bytes)});
        else if (std::string_view(tag) != "post")
            return made;
    // A CID-keyed program is cut from its tables read here once; its cuts
    // keep their glyphs' numbers, so the pairs the import kerned the face by
    // still name them.
    std::optional<CFFSubsetter::Tables> cidTables;
    if (cidKeyed) {
        cidTables.emplace();
        cidTables->emplace("CFF ", *cff);
        for (const char* tag : {"head", "hhea", "hmtx"})
            if (auto bytes = tableData(font.data, tag)) cidTables->emplace(tag, std::move(*bytes));
        if (!setPairKerning(font.data).empty())
            for (const char* tag : {"kern", kSetPairKerningTag})
                if (auto bytes = tableData(font.data, tag)) carried.push_back({tag, std::move(*bytes)});
    }
    for (size_t k = 0; k < cuts.size(); ++k)
        made[k] = charStringsCut(font, cuts[k], *cff, parts ? &*parts : nullptr, cidTables ? &*cidTables : nullptr,
                                 *all, *metrics, *units, carried);
    return made;
}

std::optional<Extracted> withOnlyCharStringsOf(const Extracted& font, const std::set<char32_t>& scalars,
                                               const std::map<uint16_t, double>& advanceOfGlyph,
                                               double horizontalScale) {
    auto made = withOnlyCharStringsOfEach(font, {{scalars, advanceOfGlyph, horizontalScale}});
    return std::move(made.front());
}

namespace {
// The advance a mark's copy moved back far keeps (thousandths of an em):
// more than the rounding of the few widths before it in its run.
constexpr double kSetBackHair = 2;

// The offsets of a TrueType program's glyphs in its `glyf` table, one more
// than it has glyphs; nothing when `loca` does not read or runs backwards
// or past the table.
std::optional<std::vector<uint32_t>> glyphOffsets(std::span<const uint8_t> loca, bool longOffsets, size_t n,
                                                  size_t glyfSize) {
    std::vector<uint32_t> offsets(n + 1);
    for (size_t g = 0; g <= n; ++g) {
        if (longOffsets) {
            if (loca.size() < 4 * (g + 1)) return std::nullopt;
            offsets[g] = readUInt32BE(loca, 4 * g);
        } else {
            const auto half = u16At(loca, 2 * uint64_t(g));
            if (!half) return std::nullopt;
            offsets[g] = uint32_t(*half) * 2;
        }
        if (offsets[g] > glyfSize || (g > 0 && offsets[g] < offsets[g - 1])) return std::nullopt;
    }
    return offsets;
}
}  // namespace

namespace {

// The face with the glyphs `copies` holds added after its last one: a copy of
// a glyph moved along the baseline (withShiftedGlyphCopies), or, for no
// glyph, a glyph that draws nothing and takes no room.
// A glyph to add: a copy of `glyph` moved by `shift` (thousandths of an em),
// or nothing drawn; at `advance` (the face's units) when one is given.
struct Addition {
    std::optional<uint16_t> glyph;
    double shift = 0;
    std::optional<uint16_t> advance;
    // Glyphs drawn beside `glyph`, each with where it starts from the left
    // end (the face's units; none where the one before it ends), for a
    // glyph of them all (withJoinedGlyphs), which ends where the last ends.
    std::vector<std::pair<uint16_t, std::optional<int>>> joined{};
};

// A wrapped CFF program's metrics, or the wrapper's placeholder: one
// advance for every glyph, with no side bearings after it.
std::optional<HorizontalMetrics> cffMetrics(const Extracted& font) {
    if (auto metrics = readHorizontalMetrics(font)) return metrics;
    auto hhea = tableData(font.data, "hhea");
    const auto hmtx = tableData(font.data, "hmtx");
    const auto advance = hmtx ? u16At(std::span<const uint8_t>(*hmtx), 0) : std::nullopt;
    if (!hhea || hhea->size() < 36 || !advance || font.numGlyphs <= 0) return std::nullopt;
    return HorizontalMetrics{std::vector<uint16_t>(size_t(font.numGlyphs), *advance),
                             std::vector<uint16_t>(size_t(font.numGlyphs), 0), std::move(*hhea)};
}

std::optional<Extracted> cffWithGlyphsAdded(const Extracted& font, const std::vector<Addition>& additions);

// A wrapped CFF program, name-keyed or CID-keyed, with glyphs added that
// draw nothing, each at its advance (none when not given): its charstrings
// are `endchar` alone, its metrics those of the wrapper. Where some
// addition copies a glyph, as cffWithGlyphsAdded adds them.
std::optional<Extracted> cffWithBlankGlyphsAdded(const Extracted& font, const std::vector<Addition>& blanks) {
    if (std::any_of(blanks.begin(), blanks.end(), [](const Addition& a) { return a.glyph.has_value(); }))
        return cffWithGlyphsAdded(font, blanks);
    const auto cff = tableData(font.data, "CFF ");
    if (!cff) return std::nullopt;
    auto metrics = cffMetrics(font);
    if (!metrics) return std::nullopt;
    const std::vector<uint8_t> endchar{14};
    auto grown = CFFSubsetter::isCIDKeyed(*cff) ? CFFSubsetter::withEmptyGlyphsAppended(*cff, blanks.size())
                                                : rebuiltCFF(*cff, blanks.size(), nullptr, nullptr, &endchar);
    if (!grown) return std::nullopt;
    for (const Addition& a : blanks) {
        metrics->advances.push_back(a.advance.value_or(0));
        metrics->sideBearings.push_back(0);
    }
    const int count = font.numGlyphs + int(blanks.size());
    auto [hmtx, hhea] = writtenHorizontalMetrics(std::move(*metrics));
    SfntTableList tables;
    tables.push_back({"CFF ", std::move(*grown)});
    tables.push_back({"maxp", buildMaxpTable(static_cast<uint16_t>(count))});
    tables.push_back({"hmtx", std::move(hmtx)});
    tables.push_back({"hhea", std::move(hhea)});
    return withReplacedTables(font, std::move(tables), count);
}

std::optional<Extracted> withGlyphsAdded(const Extracted& font, const std::vector<Addition>& copies,
                                         bool withoutAdvance) {
    if (copies.empty() || font.numGlyphs <= 0 || size_t(font.numGlyphs) + copies.size() > 0xFFFF) return std::nullopt;
    if (font.kind == SourceKind::wrappedCFF) return cffWithBlankGlyphsAdded(font, copies);
    const size_t n = size_t(font.numGlyphs);
    const auto units = unitsPerEmOf(font);
    auto head = tableData(font.data, "head");
    auto maxp = tableData(font.data, "maxp");
    const auto glyf = tableData(font.data, "glyf");
    const auto loca = tableData(font.data, "loca");
    auto metrics = readHorizontalMetrics(font);
    if (!units || !head || head->size() < 54 || !maxp || maxp->size() < 6 || !glyf || !loca || !metrics)
        return std::nullopt;
    const std::span<const uint8_t> locaBytes(*loca), glyfBytes(*glyf);
    const auto format = u16At(std::span<const uint8_t>(*head), 50);
    if (!format || *format > 1) return std::nullopt;
    const auto read = glyphOffsets(locaBytes, *format == 1, n, glyfBytes.size());
    if (!read) return std::nullopt;
    const std::vector<uint32_t>& offsets = *read;
    std::vector<uint8_t> grown(glyfBytes.begin(), glyfBytes.begin() + offsets[n]);
    std::vector<uint32_t> starts(offsets.begin(), offsets.end() - 1);
    const auto s16 = [&](uint32_t at) { return int16_t(*u16At(glyfBytes, at)); };
    size_t mostComponents = 1;
    // A composite outline of its box and its parts, each glyph moved on by
    // its offset in font units.
    const auto appendComposite = [&grown](int xMin, int yMin, int xMax, int yMax,
                                          const std::vector<std::pair<uint16_t, int>>& parts) {
        appendUInt16BE(grown, -1);
        appendUInt16BE(grown, xMin);
        appendUInt16BE(grown, yMin);
        appendUInt16BE(grown, xMax);
        appendUInt16BE(grown, yMax);
        for (size_t k = 0; k < parts.size(); ++k) {
            // Offsets in words, as x and y; more components follow but for the last.
            appendUInt16BE(grown, k + 1 < parts.size() ? 0x0023 : 0x0003);
            appendUInt16BE(grown, parts[k].first);
            appendUInt16BE(grown, parts[k].second);
            appendUInt16BE(grown, 0);
        }
    };
    for (const auto& [copied, shift, given, joined] : copies) {
        while (grown.size() % 4) grown.push_back(0);
        if (grown.size() > 0x7FFFFFFF) return std::nullopt;
        starts.push_back(uint32_t(grown.size()));
        if (!copied) {
            metrics->advances.push_back(given.value_or(0));
            metrics->sideBearings.push_back(0);
            continue;
        }
        const uint16_t glyph = *copied;
        if (glyph >= n || !std::isfinite(shift)) return std::nullopt;
        if (!joined.empty()) {
            // One composite of the glyphs side by side; an empty glyph adds
            // its advance and no component.
            std::vector<std::pair<uint16_t, int>> parts;
            int pen = 0, xMin = 0x7FFF, yMin = 0x7FFF, xMax = -0x8000, yMax = -0x8000;
            for (size_t k = 0; k <= joined.size(); ++k) {
                const uint16_t part = k == 0 ? glyph : joined[k - 1].first;
                if (part >= n) return std::nullopt;
                if (k > 0 && joined[k - 1].second) pen = *joined[k - 1].second;
                if (std::abs(pen) > 0x3FFF) return std::nullopt;
                const uint32_t at = offsets[part];
                if (offsets[part + 1] - at >= 10) {
                    xMin = std::min(xMin, s16(at + 2) + pen);
                    yMin = std::min<int>(yMin, s16(at + 4));
                    xMax = std::max(xMax, s16(at + 6) + pen);
                    yMax = std::max<int>(yMax, s16(at + 8));
                    parts.emplace_back(part, pen);
                }
                pen += metrics->advances[part];
            }
            if (pen < 0 || pen > 0x7FFF) return std::nullopt;
            uint16_t bearing = 0;
            if (!parts.empty()) {
                if (xMin < -0x8000 || xMax > 0x7FFF) return std::nullopt;
                appendComposite(xMin, yMin, xMax, yMax, parts);
                bearing = uint16_t(int16_t(xMin));
                mostComponents = std::max(mostComponents, parts.size());
            }
            metrics->advances.push_back(uint16_t(pen));
            metrics->sideBearings.push_back(bearing);
            continue;
        }
        const double dx = std::round(shift / 1000 * *units);
        const uint32_t at = offsets[glyph];
        uint16_t bearing = 0;
        if (offsets[glyph + 1] - at >= 10 && std::fabs(dx) <= 0x3FFF) {
            const int xMin = s16(at + 2) + int(dx), yMin = s16(at + 4), xMax = s16(at + 6) + int(dx),
                      yMax = s16(at + 8);
            if (xMin < -0x8000 || xMax > 0x7FFF) return std::nullopt;
            appendComposite(xMin, yMin, xMax, yMax, {{glyph, int(dx)}});
            bearing = uint16_t(int16_t(xMin));
        }
        // Without an advance of its own, a copy moved back by up to one and
        // a half times its advance leaves the pen where the glyph drawn so
        // ends: its advance less the move, never less than none. One moved
        // back further (a dot set back under its consonant, past the signs
        // there) leaves it where the letter ends, but for a hair: a reader
        // of the text that orders characters by where they start, each
        // placed by widths rounded to thousandths, finds it before what
        // follows from there. One moved forwards takes none.
        const uint16_t own = metrics->advances[glyph];
        uint16_t advance = own;
        if (withoutAdvance && -dx <= 1.5 * own) {
            advance = dx < 0 ? uint16_t(std::max(double(own) + dx, 0.0)) : 0;
        } else if (withoutAdvance) {
            advance = uint16_t(std::min<double>(own, std::ceil(kSetBackHair / 1000 * *units)));
        }
        metrics->advances.push_back(given.value_or(advance));
        metrics->sideBearings.push_back(bearing);
    }
    while (grown.size() % 4) grown.push_back(0);
    starts.push_back(uint32_t(grown.size()));
    std::vector<uint8_t> grownLoca;
    grownLoca.reserve(starts.size() * 4);
    for (const uint32_t start : starts) appendUInt32BE(grownLoca, start);
    (*head)[50] = 0;
    (*head)[51] = 1;  // long offsets
    const size_t count = n + copies.size();
    (*maxp)[4] = uint8_t(count >> 8);
    (*maxp)[5] = uint8_t(count & 0xFF);
    if (maxp->size() >= 32 && readUInt32BE(std::span<const uint8_t>(*maxp), 0) == 0x00010000) {
        // Each copy is a composite of one glyph, one level deep; a joined
        // glyph one of several.
        for (const size_t at : {size_t(28), size_t(30)})
            if ((*maxp)[at] == 0 && (*maxp)[at + 1] == 0) (*maxp)[at + 1] = 1;
        if (const size_t elements = size_t((*maxp)[28]) << 8 | (*maxp)[29]; elements < mostComponents) {
            (*maxp)[28] = uint8_t(mostComponents >> 8);
            (*maxp)[29] = uint8_t(mostComponents & 0xFF);
        }
    }
    auto [hmtx, hhea] = writtenHorizontalMetrics(std::move(*metrics));
    SfntTableList tables;
    tables.push_back({"glyf", std::move(grown)});
    tables.push_back({"loca", std::move(grownLoca)});
    tables.push_back({"head", std::move(*head)});
    tables.push_back({"maxp", std::move(*maxp)});
    tables.push_back({"hmtx", std::move(hmtx)});
    tables.push_back({"hhea", std::move(hhea)});
    return withReplacedTables(font, std::move(tables), int(count));
}

}  // namespace

std::optional<Extracted> withShiftedGlyphCopies(const Extracted& font,
                                                const std::vector<std::pair<uint16_t, double>>& copies,
                                                bool withoutAdvance) {
    std::vector<Addition> added;
    for (const auto& [glyph, shift] : copies) added.push_back({glyph, shift, std::nullopt});
    return withGlyphsAdded(font, added, withoutAdvance);
}

std::optional<Extracted> withBlankGlyphs(const Extracted& font, size_t count) {
    if (count == 0) return std::nullopt;
    return withGlyphsAdded(font, std::vector<Addition>(count, {std::nullopt, 0, std::nullopt}), true);
}

std::optional<Extracted> withGlyphsAt(const Extracted& font, const std::vector<PlacedGlyph>& glyphs) {
    const auto units = unitsPerEmOf(font);
    if (!units) return std::nullopt;
    std::vector<Addition> added;
    for (const PlacedGlyph& g : glyphs) added.push_back({g.glyph, g.shift * 1000 / *units, g.advance});
    return withGlyphsAdded(font, added, false);
}

std::optional<Extracted> withJoinedGlyphs(const Extracted& font,
                                          const std::vector<std::vector<std::pair<uint16_t, double>>>& joined) {
    const auto units = unitsPerEmOf(font);
    if (!units || font.kind == SourceKind::wrappedCFF) return std::nullopt;
    std::vector<Addition> added;
    for (const auto& glyphs : joined) {
        if (glyphs.size() < 2) return std::nullopt;
        Addition a{glyphs.front().first, 0, std::nullopt};
        for (size_t k = 1; k < glyphs.size(); ++k) {
            const double at = glyphs[k].second;
            if (std::isfinite(at) && std::fabs(at) > 4000) return std::nullopt;
            a.joined.emplace_back(glyphs[k].first, std::isfinite(at) ? std::optional<int>(int(std::lround(at / 1000 * *units)))
                                                                     : std::nullopt);
        }
        added.push_back(std::move(a));
    }
    return withGlyphsAdded(font, added, false);
}

std::optional<GlyphAdvanceUnits> glyphAdvanceUnits(const Extracted& font) {
    const auto units = unitsPerEmOf(font);
    auto metrics = readHorizontalMetrics(font);
    if (!units || !metrics || !(*units >= 1) || *units > 0xFFFF) return std::nullopt;
    return GlyphAdvanceUnits{uint16_t(*units), std::move(metrics->advances)};
}

namespace {

// The flags of a composite glyph's component records.
constexpr uint16_t kComponentWords = 0x0001, kComponentXYValues = 0x0002, kComponentScale = 0x0008,
                   kComponentMore = 0x0020, kComponentXYScale = 0x0040, kComponentTwoByTwo = 0x0080,
                   kComponentInstructions = 0x0100;

// One component record of a composite glyph's outline: where it starts (its
// flags, then its glyph index, offsets and transform) and its flags.
struct GlyphComponent {
    uint64_t at = 0;
    uint16_t flags = 0;
};

// Calls f(component) for each component of a composite glyph's outline whose
// record lies within it; false when the components run past it.
template <typename F>
bool forEachComponent(std::span<const uint8_t> outline, F&& f) {
    uint64_t at = 10;
    for (int k = 0; k < 0xFFFF; ++k) {
        const auto flags = u16At(outline, at);
        if (!flags || !u16At(outline, at + 2)) return false;
        const uint64_t end = at + 4 + ((*flags & kComponentWords) ? 4 : 2) +
                             ((*flags & kComponentScale)       ? 2
                              : (*flags & kComponentXYScale)   ? 4
                              : (*flags & kComponentTwoByTwo) ? 8
                                                               : 0);
        if (end > outline.size()) return false;
        f(GlyphComponent{at, *flags});
        at = end;
        if (!(*flags & kComponentMore)) return true;
    }
    return false;
}

}  // namespace

namespace {

// A simple glyph's outline with every x coordinate (and its box's) times
// `scale`, plus `slant` times the point's y, rounded to whole units, and
// its instructions left out: hints written for the glyph's own stems would
// pull the narrowed or leaning ones back. Nothing when the outline does not
// read or a coordinate leaves the range.
std::optional<std::vector<uint8_t>> horizontallyScaledSimpleGlyph(std::span<const uint8_t> outline, double scale,
                                                                  double slant) {
    const auto contours = u16At(outline, 0);
    if (!contours || int16_t(*contours) < 0) return std::nullopt;
    const size_t n = *contours;
    if (n == 0) return std::vector<uint8_t>(outline.begin(), outline.end());
    uint64_t at = 10;
    std::vector<uint16_t> ends(n);
    for (size_t k = 0; k < n; ++k, at += 2) {
        const auto e = u16At(outline, at);
        if (!e || (k > 0 && *e < ends[k - 1])) return std::nullopt;
        ends[k] = *e;
    }
    const size_t points = size_t(ends.back()) + 1;
    const auto instructions = u16At(outline, at);
    if (!instructions) return std::nullopt;
    at += 2 + *instructions;
    std::vector<uint8_t> flags;
    flags.reserve(points);
    while (flags.size() < points) {
        if (at >= outline.size()) return std::nullopt;
        const uint8_t f = outline[size_t(at++)];
        flags.push_back(f);
        if (f & 0x08) {
            if (at >= outline.size()) return std::nullopt;
            for (uint8_t r = outline[size_t(at++)]; r > 0 && flags.size() < points; --r) flags.push_back(f);
        }
    }
    std::vector<int32_t> xs(points), ys(points);
    const auto coordinates = [&](std::vector<int32_t>& out, uint8_t shortBit, uint8_t sameBit) {
        int32_t v = 0;
        for (size_t p = 0; p < points; ++p) {
            const uint8_t f = flags[p];
            if (f & shortBit) {
                if (at >= outline.size()) return false;
                const int32_t d = outline[size_t(at++)];
                v += (f & sameBit) ? d : -d;
            } else if (!(f & sameBit)) {
                const auto d = u16At(outline, at);
                if (!d) return false;
                at += 2;
                v += int16_t(*d);
            }
            out[p] = v;
        }
        return true;
    };
    if (!coordinates(xs, 0x02, 0x10) || !coordinates(ys, 0x04, 0x20)) return std::nullopt;
    for (size_t p = 0; p < points; ++p) {
        const double scaled = std::round(double(xs[p]) * scale + double(ys[p]) * slant);
        if (!(std::fabs(scaled) <= 32767)) return std::nullopt;
        xs[p] = int32_t(scaled);
    }
    const auto [xMin, xMax] = std::minmax_element(xs.begin(), xs.end());
    const auto [yMin, yMax] = std::minmax_element(ys.begin(), ys.end());
    std::vector<uint8_t> out;
    out.reserve(outline.size());
    appendUInt16BE(out, uint16_t(n));
    appendUInt16BE(out, *xMin);
    appendUInt16BE(out, *yMin);
    appendUInt16BE(out, *xMax);
    appendUInt16BE(out, *yMax);
    for (const uint16_t e : ends) appendUInt16BE(out, e);
    appendUInt16BE(out, 0);
    // Each point's flag says how its two moves are written; runs of one
    // flag are written once with their length.
    std::vector<uint8_t> pointFlags(points), xBytes, yBytes;
    int32_t px = 0, py = 0;
    const auto encode = [](int32_t d, uint8_t shortBit, uint8_t sameBit, std::vector<uint8_t>& bytes) -> uint8_t {
        if (d == 0) return sameBit;
        if (d > -256 && d < 256) {
            bytes.push_back(uint8_t(d < 0 ? -d : d));
            return uint8_t(shortBit | (d > 0 ? sameBit : 0));
        }
        appendUInt16BE(bytes, d);
        return 0;
    };
    for (size_t p = 0; p < points; ++p) {
        pointFlags[p] = uint8_t((flags[p] & 0x01) | encode(xs[p] - px, 0x02, 0x10, xBytes) |
                                encode(ys[p] - py, 0x04, 0x20, yBytes));
        px = xs[p];
        py = ys[p];
    }
    for (size_t p = 0; p < points;) {
        size_t run = 1;
        while (p + run < points && run < 256 && pointFlags[p + run] == pointFlags[p]) ++run;
        if (run > 1) {
            out.push_back(uint8_t(pointFlags[p] | 0x08));
            out.push_back(uint8_t(run - 1));
        } else {
            out.push_back(pointFlags[p]);
        }
        p += run;
    }
    out.insert(out.end(), xBytes.begin(), xBytes.end());
    out.insert(out.end(), yBytes.begin(), yBytes.end());
    return out;
}

// A composite glyph with its components' offsets and its box's x times
// `scale`, plus `slant` times their y (the components' own outlines are
// scaled and leant where they stand), and its instructions left out.
// Nothing for components placed by matching points or turned by a
// two-by-two transform, for a leaning one scaled unevenly, and for what
// does not read.
std::optional<std::vector<uint8_t>> horizontallyScaledCompositeGlyph(std::span<const uint8_t> outline, double scale,
                                                                     double slant) {
    if (outline.size() < 10) return std::nullopt;
    const auto scaled = [&](int32_t v, int32_t y) -> std::optional<int32_t> {
        const double s = std::round(double(v) * scale + double(y) * slant);
        if (!(std::fabs(s) <= 32767)) return std::nullopt;
        return int32_t(s);
    };
    std::vector<uint8_t> out(outline.begin(), outline.begin() + 10);
    // The box leans out to its top corner on one side, its bottom on the other.
    const int32_t yMin = int16_t(*u16At(outline, 4)), yMax = int16_t(*u16At(outline, 8));
    const auto xMin = scaled(int16_t(*u16At(outline, 2)), slant < 0 ? yMax : yMin),
               xMax = scaled(int16_t(*u16At(outline, 6)), slant < 0 ? yMin : yMax);
    if (!xMin || !xMax) return std::nullopt;
    out[2] = uint8_t(uint16_t(int16_t(*xMin)) >> 8);
    out[3] = uint8_t(uint16_t(int16_t(*xMin)) & 0xFF);
    out[6] = uint8_t(uint16_t(int16_t(*xMax)) >> 8);
    out[7] = uint8_t(uint16_t(int16_t(*xMax)) & 0xFF);
    bool held = true;
    const bool read = forEachComponent(outline, [&](const GlyphComponent& c) {
        if (!held) return;
        if (!(c.flags & kComponentXYValues) || (c.flags & kComponentTwoByTwo) ||
            (slant != 0 && (c.flags & kComponentXYScale))) {
            held = false;
            return;
        }
        uint64_t at = c.at + 4;
        int32_t dx = 0, dy = 0;
        if (c.flags & kComponentWords) {
            dx = int16_t(*u16At(outline, at));
            dy = int16_t(*u16At(outline, at + 2));
            at += 4;
        } else {
            dx = int8_t(outline[size_t(at)]);
            dy = int8_t(outline[size_t(at + 1)]);
            at += 2;
        }
        const size_t transform = (c.flags & kComponentScale) ? 2 : (c.flags & kComponentXYScale) ? 4 : 0;
        const auto x = scaled(dx, dy);
        if (!x) {
            held = false;
            return;
        }
        appendUInt16BE(out, uint16_t((c.flags | kComponentWords) & ~kComponentInstructions));
        appendUInt16BE(out, *u16At(outline, c.at + 2));
        appendUInt16BE(out, *x);
        appendUInt16BE(out, dy);
        out.insert(out.end(), outline.begin() + std::ptrdiff_t(at), outline.begin() + std::ptrdiff_t(at + transform));
    });
    if (!read || !held) return std::nullopt;
    return out;
}

}  // namespace

namespace {

// One face cut down by withOnlyGlyphsOfEach, from the tables read once.
template <typename OutlineOf>
std::optional<Extracted> cutDown(const Extracted& font, const GlyphCut& cut, size_t n, double units,
                                 const std::vector<uint8_t>& headTable, const std::vector<uint8_t>& maxpTable,
                                 const HorizontalMetrics& metrics, const std::map<char32_t, uint16_t>& cmap,
                                 const OutlineOf& outlineOf, const std::optional<std::vector<uint8_t>>& post,
                                 const std::vector<SfntTable>& carried) {
    if (cut.scalars.empty()) return std::nullopt;
    // The glyphs kept, in their new order: .notdef, those the characters
    // reach, then the glyphs composites among them are made of.
    std::vector<uint16_t> kept{0};
    std::map<uint16_t, uint16_t> newOf{{0, 0}};
    std::map<char32_t, uint16_t> glyphOfScalar;
    const auto keep = [&](uint16_t g) {
        const auto [at, fresh] = newOf.emplace(g, uint16_t(kept.size()));
        if (fresh) kept.push_back(g);
        return at->second;
    };
    for (const char32_t c : cut.scalars) {
        const auto it = cmap.find(c);
        if (it == cmap.end() || it->second == 0 || it->second >= n) continue;
        glyphOfScalar.emplace(c, keep(it->second));
    }
    if (glyphOfScalar.empty()) return std::nullopt;
    for (size_t k = 0; k < kept.size(); ++k) {
        const auto outline = outlineOf(kept[k]);
        const auto contours = u16At(outline, 0);
        if (!contours || int16_t(*contours) >= 0) continue;
        bool fits = true;
        const bool read = forEachComponent(outline, [&](const GlyphComponent& c) {
            const uint16_t g = *u16At(outline, c.at + 2);
            if (g < n)
                keep(g);
            else
                fits = false;
        });
        if (!read || !fits) return std::nullopt;
    }
    // The kept outlines one after another, the composites pointed at the
    // glyphs' new numbers.
    std::vector<uint8_t> outlines;
    std::vector<uint8_t> offsetsOut;
    HorizontalMetrics out;
    const bool scaled = cut.horizontalScale != 1 || cut.slant != 0;
    if (scaled && !(cut.horizontalScale > 0 && std::isfinite(cut.horizontalScale) && std::isfinite(cut.slant)))
        return std::nullopt;
    for (const uint16_t g : kept) {
        appendUInt32BE(offsetsOut, uint32_t(outlines.size()));
        std::span<const uint8_t> outline = outlineOf(g);
        const auto contours = u16At(outline, 0);
        std::optional<std::vector<uint8_t>> rewritten;
        if (scaled && contours) {
            rewritten = int16_t(*contours) < 0
                            ? horizontallyScaledCompositeGlyph(outline, cut.horizontalScale, cut.slant)
                            : horizontallyScaledSimpleGlyph(outline, cut.horizontalScale, cut.slant);
            if (!rewritten) return std::nullopt;
            outline = *rewritten;
        }
        const size_t start = outlines.size();
        outlines.insert(outlines.end(), outline.begin(), outline.end());
        if (contours && int16_t(*contours) < 0)
            forEachComponent(outline, [&](const GlyphComponent& c) {
                const uint16_t renumbered = newOf.at(*u16At(outline, c.at + 2));
                outlines[start + c.at + 2] = uint8_t(renumbered >> 8);
                outlines[start + c.at + 3] = uint8_t(renumbered & 0xFF);
            });
        while (outlines.size() % 4) outlines.push_back(0);
        if (outlines.size() > 0x7FFFFFFF) return std::nullopt;
        uint16_t advance = metrics.advances[g];
        if (const auto a = cut.advanceOfGlyph.find(g); a != cut.advanceOfGlyph.end() && std::isfinite(a->second)) {
            const double set = std::round(a->second / 1000 * units);
            if (set >= 0 && set <= 0xFFFF) advance = uint16_t(set);
        }
        out.advances.push_back(advance);
        // The left side bearing is where the outline's box starts.
        uint16_t bearing = metrics.sideBearings[g];
        if (scaled) bearing = outline.size() >= 10 ? *u16At(outline, 2) : uint16_t(0);
        out.sideBearings.push_back(bearing);
    }
    appendUInt32BE(offsetsOut, uint32_t(outlines.size()));
    out.hhea = metrics.hhea;
    std::vector<uint8_t> head = headTable, maxp = maxpTable;
    head[50] = 0;
    head[51] = 1;  // long offsets
    maxp[4] = uint8_t(kept.size() >> 8);
    maxp[5] = uint8_t(kept.size() & 0xFF);
    // Glyph names go with the glyphs' old numbers: the copy names none.
    std::vector<uint8_t> names = buildPostTable();
    if (post && post->size() >= 32) std::copy(post->begin() + 4, post->begin() + 32, names.begin() + 4);
    auto [hmtx, hhea] = writtenHorizontalMetrics(std::move(out));
    SfntTableList tables;
    tables.push_back({"glyf", std::move(outlines)});
    tables.push_back({"loca", std::move(offsetsOut)});
    tables.push_back({"head", std::move(head)});
    tables.push_back({"maxp", std::move(maxp)});
    tables.push_back({"hmtx", std::move(hmtx)});
    tables.push_back({"hhea", std::move(hhea)});
    tables.push_back({"cmap", buildUnicodeCmapTable(glyphOfScalar)});
    tables.push_back({"post", std::move(names)});
    // Tables that say nothing of single glyphs come along; those that do
    // (kerning, substitutions, vertical metrics) name the old numbers.
    // The hinting programs speak of the unscaled stems: a scaled copy
    // goes without them, as its glyphs do.
    for (const SfntTable& t : carried)
        if (!scaled || (t.tag != "cvt " && t.tag != "fpgm" && t.tag != "prep")) tables.push_back(t);
    return withReplacedTables(font, std::move(tables), int(kept.size()), true);
}

}  // namespace

std::vector<std::optional<Extracted>> withOnlyGlyphsOfEach(const Extracted& font, const std::vector<GlyphCut>& cuts) {
    std::vector<std::optional<Extracted>> made(cuts.size());
    if (font.kind == SourceKind::wrappedCFF || font.numGlyphs <= 0) return made;
    const size_t n = size_t(font.numGlyphs);
    const auto units = unitsPerEmOf(font);
    auto head = tableData(font.data, "head");
    auto maxp = tableData(font.data, "maxp");
    const auto glyf = tableData(font.data, "glyf");
    const auto loca = tableData(font.data, "loca");
    auto metrics = readHorizontalMetrics(font);
    const auto cmap = unicodeGlyphs(font.data);
    if (!units || !head || head->size() < 54 || !maxp || maxp->size() < 6 || !glyf || !loca || !metrics || !cmap)
        return made;
    const std::span<const uint8_t> glyfBytes(*glyf);
    const auto format = u16At(std::span<const uint8_t>(*head), 50);
    if (!format || *format > 1) return made;
    const auto offsets = glyphOffsets(*loca, *format == 1, n, glyfBytes.size());
    if (!offsets) return made;
    const auto outlineOf = [&](uint16_t g) {
        return glyfBytes.subspan((*offsets)[g], (*offsets)[g + 1] - (*offsets)[g]);
    };
    const auto post = tableData(font.data, "post");
    std::vector<SfntTable> carried;
    for (const char* tag : {"OS/2", "cvt ", "fpgm", "prep", "gasp"})
        if (auto t = tableData(font.data, tag)) carried.push_back({tag, std::move(*t)});
    for (size_t cut = 0; cut < cuts.size(); ++cut) {
        if (auto one = cutDown(font, cuts[cut], n, *units, *head, *maxp, *metrics, *cmap, outlineOf, post, carried))
            made[cut] = std::move(*one);
    }
    return made;
}

std::optional<Extracted> withOnlyGlyphsOf(const Extracted& font, const std::set<char32_t>& scalars,
                                          const std::map<uint16_t, double>& advanceOfGlyph) {
    auto made = withOnlyGlyphsOfEach(font, {{scalars, advanceOfGlyph}});
    return std::move(made.front());
}

std::optional<Extracted> withOnlyOutlinesOf(const Extracted& font, const std::set<char32_t>& scalars) {
    const auto cmap = unicodeGlyphs(font.data);
    if (!cmap || font.numGlyphs <= 0) return std::nullopt;
    std::map<char32_t, uint16_t> kept;
    for (const char32_t c : scalars)
        if (const auto it = cmap->find(c); it != cmap->end() && it->second != 0 && it->second < font.numGlyphs)
            kept.emplace(c, it->second);
    if (kept.empty()) return std::nullopt;
    const auto kerning = setPairKerning(font.data);
    if (tableData(font.data, "CFF ")) {
        // The PostScript cut keeps its glyphs' numbers but not the pairs.
        auto cut = withOnlyCharStringsOf(font, scalars, {});
        if (cut && !kerning.empty() && setPairKerning(cut->data).empty()) {
            std::map<std::pair<uint16_t, uint16_t>, double> pairs;
            for (const auto& [pair, em] : kerning) pairs.emplace(pair, em * 1000);
            cut = withPairKerning(*cut, pairs);
        }
        return cut;
    }
    const size_t n = size_t(font.numGlyphs);
    auto head = tableData(font.data, "head");
    const auto glyf = tableData(font.data, "glyf");
    const auto loca = tableData(font.data, "loca");
    auto metrics = readHorizontalMetrics(font);
    if (!head || head->size() < 54 || !glyf || !loca || !metrics) return std::nullopt;
    const std::span<const uint8_t> glyfBytes(*glyf);
    const auto format = u16At(std::span<const uint8_t>(*head), 50);
    if (!format || *format > 1) return std::nullopt;
    const auto offsets = glyphOffsets(*loca, *format == 1, n, glyfBytes.size());
    if (!offsets) return std::nullopt;
    const auto outlineOf = [&](uint16_t g) {
        return glyfBytes.subspan((*offsets)[g], (*offsets)[g + 1] - (*offsets)[g]);
    };
    // The glyphs the characters reach, .notdef, and those composites among
    // them are made of.
    std::set<uint16_t> held{0};
    std::vector<uint16_t> pending;
    for (const auto& [c, g] : kept)
        if (held.insert(g).second) pending.push_back(g);
    while (!pending.empty()) {
        const uint16_t g = pending.back();
        pending.pop_back();
        const auto outline = outlineOf(g);
        const auto contours = u16At(outline, 0);
        if (!contours || int16_t(*contours) >= 0) continue;
        bool fits = true;
        const bool read = forEachComponent(outline, [&](const GlyphComponent& c) {
            const uint16_t part = *u16At(outline, c.at + 2);
            if (part >= n)
                fits = false;
            else if (held.insert(part).second)
                pending.push_back(part);
        });
        if (!read || !fits) return std::nullopt;
    }
    std::vector<uint8_t> outlines;
    std::vector<uint32_t> starts;
    starts.reserve(n + 1);
    for (size_t g = 0; g < n; ++g) {
        starts.push_back(uint32_t(outlines.size()));
        if (!held.count(uint16_t(g))) continue;
        const auto outline = outlineOf(uint16_t(g));
        outlines.insert(outlines.end(), outline.begin(), outline.end());
        while (outlines.size() % 4) outlines.push_back(0);
        if (outlines.size() > 0x7FFFFFFF) return std::nullopt;
    }
    starts.push_back(uint32_t(outlines.size()));
    const bool longOffsets = outlines.size() > 0x1FFFE;
    std::vector<uint8_t> offsetsOut;
    for (const uint32_t at : starts) {
        if (longOffsets)
            appendUInt32BE(offsetsOut, at);
        else
            appendUInt16BE(offsetsOut, uint16_t(at / 2));
    }
    (*head)[50] = 0;
    (*head)[51] = longOffsets ? 1 : 0;
    // Long metrics up to the last glyph kept; those after it draw nothing
    // and keep a side bearing alone.
    const size_t longCount = size_t(*held.rbegin()) + 1;
    std::vector<uint8_t> hmtx;
    uint16_t widest = 0;
    for (size_t g = 0; g < n; ++g) {
        if (g < longCount) {
            widest = std::max(widest, metrics->advances[g]);
            appendUInt16BE(hmtx, metrics->advances[g]);
        }
        appendUInt16BE(hmtx, g < longCount ? metrics->sideBearings[g] : uint16_t(0));
    }
    std::vector<uint8_t> hhea = metrics->hhea;
    hhea[10] = uint8_t(widest >> 8);
    hhea[11] = uint8_t(widest & 0xFF);
    hhea[34] = uint8_t(longCount >> 8);
    hhea[35] = uint8_t(longCount & 0xFF);
    SfntTableList tables;
    tables.push_back({"glyf", std::move(outlines)});
    tables.push_back({"loca", std::move(offsetsOut)});
    tables.push_back({"head", std::move(*head)});
    tables.push_back({"hmtx", std::move(hmtx)});
    tables.push_back({"hhea", std::move(hhea)});
    tables.push_back({"cmap", buildUnicodeCmapTable(kept)});
    // Glyph names draw nothing: the cut names none.
    std::vector<uint8_t> names = buildPostTable();
    if (const auto post = tableData(font.data, "post"); post && post->size() >= 32)
        std::copy(post->begin() + 4, post->begin() + 32, names.begin() + 4);
    tables.push_back({"post", std::move(names)});
    return withReplacedTables(font, std::move(tables), font.numGlyphs);
}

namespace {

// Pairs one format-0 subtable holds: its length is a 16-bit count of bytes.
constexpr size_t kMostKernPairs = (0xFFFF - 20) / 6;

}  // namespace

std::optional<Extracted> withPairKerning(const Extracted& font,
                                         const std::map<std::pair<uint16_t, uint16_t>, double>& kernOfPair) {
    const auto units = unitsPerEmOf(font);
    if (!units) return std::nullopt;
    std::vector<std::tuple<uint16_t, uint16_t, int16_t>> pairs;
    for (const auto& [pair, kern] : kernOfPair) {
        if (pair.first >= font.numGlyphs || pair.second >= font.numGlyphs || !std::isfinite(kern)) continue;
        const double set = std::round(kern / 1000 * *units);
        if (set == 0 || std::fabs(set) > 0x7FFF) continue;
        pairs.emplace_back(pair.first, pair.second, static_cast<int16_t>(set));
        if (pairs.size() == kMostKernPairs) break;
    }
    if (pairs.empty()) return std::nullopt;
    // The map's order is the table's: by left glyph, then right.
    std::vector<uint8_t> kern;
    const size_t n = pairs.size();
    uint16_t searchRange = 1, entrySelector = 0;
    while (size_t{searchRange} * 2 <= n) searchRange = static_cast<uint16_t>(searchRange * 2), ++entrySelector;
    appendUInt16BE(kern, 0);  // version
    appendUInt16BE(kern, 1);  // subtables
    appendUInt16BE(kern, 0);  // subtable version
    appendUInt16BE(kern, static_cast<int64_t>(14 + 6 * n));
    appendUInt16BE(kern, 0x0001);  // horizontal, format 0
    appendUInt16BE(kern, static_cast<int64_t>(n));
    appendUInt16BE(kern, searchRange * 6);
    appendUInt16BE(kern, entrySelector);
    appendUInt16BE(kern, static_cast<int64_t>(n - searchRange) * 6);
    for (const auto& [left, right, value] : pairs) {
        appendUInt16BE(kern, left);
        appendUInt16BE(kern, right);
        appendUInt16BE(kern, value);
    }
    std::vector<uint8_t> marker;
    appendUInt16BE(marker, 1);  // version
    appendUInt16BE(marker, 0);
    const uint32_t sum = tableChecksum(kern);
    appendUInt16BE(marker, sum >> 16);
    appendUInt16BE(marker, sum & 0xFFFF);
    SfntTableList tables;
    tables.push_back({"kern", std::move(kern)});
    tables.push_back({kSetPairKerningTag, std::move(marker)});
    return withReplacedTables(font, std::move(tables), font.numGlyphs);
}

std::map<std::pair<uint16_t, uint16_t>, double> setPairKerning(std::span<const uint8_t> font) {
    const auto marker = tableData(font, kSetPairKerningTag);
    if (!marker || marker->size() != 8) return {};
    const std::span<const uint8_t> m(*marker);
    const auto version = u16At(m, 0), high = u16At(m, 4), low = u16At(m, 6);
    const auto kern = tableData(font, "kern");
    if (!version || *version != 1 || !high || !low || !kern) return {};
    if (tableChecksum(*kern) != (uint32_t{*high} << 16 | *low)) return {};
    return glyphPairKerning(font);
}

std::map<std::pair<uint16_t, uint16_t>, double> glyphPairKerning(std::span<const uint8_t> font) {
    std::map<std::pair<uint16_t, uint16_t>, double> out;
    const auto table = tableData(font, "kern");
    const auto head = tableData(font, "head");
    const auto units = head ? u16At(std::span<const uint8_t>(*head), 18) : std::nullopt;
    if (!table || !units || *units < 16) return out;
    const std::span<const uint8_t> k(*table);
    const auto version = u16At(k, 0), count = u16At(k, 2);
    if (!version || *version != 0 || !count) return out;
    uint64_t at = 4;
    for (uint16_t t = 0; t < *count; ++t) {
        const auto length = u16At(k, at + 2), coverage = u16At(k, at + 4);
        if (!length || !coverage || *length < 14) break;
        // Horizontal kerning values of format 0; minimum, cross-stream and
        // override subtables are not kerning to add.
        if ((*coverage & 0xFF0F) == 0x0001) {
            const auto pairs = u16At(k, at + 6);
            for (uint64_t i = 0; pairs && i < *pairs && 14 + 6 * (i + 1) <= *length; ++i) {
                const uint64_t p = at + 14 + 6 * i;
                const auto left = u16At(k, p), right = u16At(k, p + 2), value = u16At(k, p + 4);
                if (!left || !right || !value) break;
                const double v = double(static_cast<int16_t>(*value)) / *units;
                if (v != 0) out[{*left, *right}] += v;
            }
        }
        at += *length;
    }
    return out;
}

namespace {

// The bias a Type 2 charstring adds to a subroutine number, by the count of
// subroutines in the INDEX.
int32_t subrBias(uint32_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// The operands of a Type 2 charstring, at most 96 (a bound the walk checks
// before each push): held in place, as a glyph is walked for every glyph of
// a program.
class CharStringOperands {
public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void push_back(double v) { values_[count_++] = v; }
    void eraseFirst() {
        std::copy(values_.begin() + 1, values_.begin() + count_, values_.begin());
        --count_;
    }
    double back() const { return values_[count_ - 1]; }
    void pop_back() { --count_; }
    void clear() { count_ = 0; }
    double operator[](size_t k) const { return values_[k]; }

private:
    std::array<double, 96> values_;
    size_t count_ = 0;
};

// One step of a charstring's outline, at points of the glyph (not moves):
// a move or a line to (p[0], p[1]), or a curve through (p[0], p[1]) and
// (p[2], p[3]) to (p[4], p[5]).
struct CharStringStep {
    enum Kind { move, line, curve } kind;
    std::array<double, 6> p;
};

// Walks one Type 2 charstring (and the subroutines it calls) for the box of
// the points its outline passes through, control points included: its
// control box. False for what it cannot follow (an accent built by endchar,
// arithmetic, a subroutine out of range, too deep a call).
class CharStringBox {
public:
    CharStringBox(std::span<const uint8_t> cff, const CFFSubsetter::IndexExtent& global,
                       const std::optional<CFFSubsetter::IndexExtent>& local)
        : cff_(cff), global_(global), local_(local) {}

    bool run(std::span<const uint8_t> code, int depth = 0) {
        if (depth > 10) return false;
        size_t i = 0;
        while (i < code.size()) {
            const uint8_t b = code[i++];
            if (b >= 32 || b == 28) {
                if (!number(code, i, b)) return false;
                continue;
            }
            if (b == 11) return true;  // return
            if (!op(code, i, b, depth)) return false;
            if (done_) return true;
        }
        return true;
    }

    std::optional<std::array<double, 4>> box() const {
        if (!drawn_) return std::nullopt;
        return std::array<double, 4>{xMin_, yMin_, xMax_, yMax_};
    }

    // Where given, every move, line and curve the walk follows, in the
    // program's units from the glyph's origin.
    void recordInto(std::vector<CharStringStep>* path) { path_ = path; }

private:
    bool number(std::span<const uint8_t> code, size_t& i, uint8_t b) {
        double v = 0;
        if (b <= 246 && b >= 32) {
            v = int(b) - 139;
        } else if (b <= 250 && b >= 247) {
            if (i >= code.size()) return false;
            v = (int(b) - 247) * 256 + code[i++] + 108;
        } else if (b <= 254 && b >= 251) {
            if (i >= code.size()) return false;
            v = -(int(b) - 251) * 256 - code[i++] - 108;
        } else if (b == 28) {
            if (i + 2 > code.size()) return false;
            v = int16_t(uint16_t(code[i] << 8 | code[i + 1]));
            i += 2;
        } else {  // 255: 16.16 fixed
            if (i + 4 > code.size()) return false;
            v = double(int32_t(uint32_t(code[i]) << 24 | uint32_t(code[i + 1]) << 16 | uint32_t(code[i + 2]) << 8 |
                               code[i + 3])) /
                65536.0;
            i += 4;
        }
        if (stack_.size() >= 96) return false;
        stack_.push_back(v);
        return true;
    }

    // The width a charstring may give before its first operator that
    // clears the stack, when the count of operands says one is there.
    void dropWidth(bool present) {
        if (!widthSeen_ && present && !stack_.empty()) stack_.eraseFirst();
        widthSeen_ = true;
    }

    void extend(double px, double py) {
        xMin_ = std::min(xMin_, px);
        yMin_ = std::min(yMin_, py);
        xMax_ = std::max(xMax_, px);
        yMax_ = std::max(yMax_, py);
    }
    void point(double px, double py) {
        if (!open_) {
            extend(x_, y_);  // the contour's start, drawn from
            open_ = true;
        }
        x_ = px;
        y_ = py;
        extend(px, py);
        drawn_ = true;
    }
    void line(double dx, double dy) {
        if (path_) path_->push_back({CharStringStep::line, {x_ + dx, y_ + dy, 0, 0, 0, 0}});
        point(x_ + dx, y_ + dy);
    }
    void curve(double a, double b, double c, double d, double e, double f) {
        const double x1 = x_ + a, y1 = y_ + b, x2 = x1 + c, y2 = y1 + d;
        if (path_) path_->push_back({CharStringStep::curve, {x1, y1, x2, y2, x2 + e, y2 + f}});
        point(x1, y1);
        point(x2, y2);
        point(x2 + e, y2 + f);
    }
    void moveTo(double dx, double dy) {
        x_ += dx;
        y_ += dy;
        open_ = false;
        if (path_) path_->push_back({CharStringStep::move, {x_, y_, 0, 0, 0, 0}});
    }

    bool call(const CFFSubsetter::IndexExtent* subrs, int depth) {
        if (!subrs || stack_.empty()) return false;
        const int64_t k = int64_t(stack_.back()) + subrBias(subrs->count);
        stack_.pop_back();
        if (k < 0 || uint64_t(k) >= subrs->count) return false;
        const uint64_t from = subrs->dataBase + subrs->offsets[size_t(k)];
        const uint64_t to = subrs->dataBase + subrs->offsets[size_t(k) + 1];
        if (to < from || to > cff_.size()) return false;
        return run(cff_.subspan(size_t(from), size_t(to - from)), depth + 1);
    }

    bool op(std::span<const uint8_t> code, size_t& i, uint8_t b, int depth) {
        CharStringOperands& s = stack_;
        switch (b) {
            case 1: case 3: case 18: case 23:  // hstem vstem hstemhm vstemhm
                dropWidth(s.size() % 2 == 1);
                stems_ += s.size() / 2;
                s.clear();
                return true;
            case 19: case 20: {  // hintmask cntrmask
                dropWidth(s.size() % 2 == 1);
                stems_ += s.size() / 2;
                s.clear();
                i += (stems_ + 7) / 8;
                return i <= code.size();
            }
            case 21:
                dropWidth(s.size() > 2);
                if (s.size() < 2) return false;
                moveTo(s[0], s[1]);
                s.clear();
                return true;
            case 22: case 4:
                dropWidth(s.size() > 1);
                if (s.empty()) return false;
                moveTo(b == 22 ? s[0] : 0, b == 22 ? 0 : s[0]);
                s.clear();
                return true;
            case 5:
                for (size_t k = 0; k + 1 < s.size(); k += 2) line(s[k], s[k + 1]);
                s.clear();
                return true;
            case 6: case 7:
                for (size_t k = 0; k < s.size(); ++k) {
                    const bool horizontal = (k % 2 == 0) == (b == 6);
                    line(horizontal ? s[k] : 0, horizontal ? 0 : s[k]);
                }
                s.clear();
                return true;
            case 8:
                for (size_t k = 0; k + 5 < s.size(); k += 6) curve(s[k], s[k + 1], s[k + 2], s[k + 3], s[k + 4], s[k + 5]);
                s.clear();
                return true;
            case 24: {  // rcurveline
                if (s.size() < 8) return false;
                size_t k = 0;
                for (; k + 6 <= s.size() - 2; k += 6) curve(s[k], s[k + 1], s[k + 2], s[k + 3], s[k + 4], s[k + 5]);
                line(s[k], s[k + 1]);
                s.clear();
                return true;
            }
            case 25: {  // rlinecurve
                if (s.size() < 8) return false;
                size_t k = 0;
                for (; k + 2 <= s.size() - 6; k += 2) line(s[k], s[k + 1]);
                curve(s[k], s[k + 1], s[k + 2], s[k + 3], s[k + 4], s[k + 5]);
                s.clear();
                return true;
            }
            case 26: case 27: {  // vvcurveto hhcurveto
                size_t k = 0;
                double first = 0;
                if (s.size() % 4 == 1) first = s[k++];
                for (; k + 3 < s.size(); k += 4) {
                    if (b == 27) curve(s[k], first, s[k + 1], s[k + 2], s[k + 3], 0);
                    else curve(first, s[k], s[k + 1], s[k + 2], 0, s[k + 3]);
                    first = 0;
                }
                s.clear();
                return true;
            }
            case 30: case 31: {  // vhcurveto hvcurveto
                bool horizontal = b == 31;
                size_t k = 0;
                while (k + 3 < s.size()) {
                    const double last = k + 5 == s.size() ? s[k + 4] : 0;
                    if (horizontal) curve(s[k], 0, s[k + 1], s[k + 2], last, s[k + 3]);
                    else curve(0, s[k], s[k + 1], s[k + 2], s[k + 3], last);
                    horizontal = !horizontal;
                    k += 4;
                }
                s.clear();
                return true;
            }
            case 10: return call(local_ ? &*local_ : nullptr, depth);
            case 29: return call(&global_, depth);
            case 14:  // endchar; four operands more build an accented glyph
                dropWidth(s.size() == 1 || s.size() == 5);
                if (s.size() >= 4) return false;
                s.clear();
                done_ = true;
                return true;
            case 12: {
                if (i >= code.size()) return false;
                const uint8_t e = code[i++];
                if (e == 35 && s.size() >= 12) {  // flex
                    curve(s[0], s[1], s[2], s[3], s[4], s[5]);
                    curve(s[6], s[7], s[8], s[9], s[10], s[11]);
                } else if (e == 34 && s.size() >= 7) {  // hflex
                    curve(s[0], 0, s[1], s[2], s[3], 0);
                    curve(s[4], 0, s[5], -s[2], s[6], 0);
                } else if (e == 36 && s.size() >= 9) {  // hflex1
                    const double y0 = y_;
                    curve(s[0], s[1], s[2], s[3], s[4], 0);
                    curve(s[5], 0, s[6], s[7], s[8], y0 - (y_ + s[7]));
                } else if (e == 37 && s.size() >= 11) {  // flex1
                    const double x0 = x_, y0 = y_;
                    double dx = 0, dy = 0;
                    for (size_t k = 0; k < 10; k += 2) dx += s[k], dy += s[k + 1];
                    curve(s[0], s[1], s[2], s[3], s[4], s[5]);
                    const bool alongX = std::fabs(dx) > std::fabs(dy);
                    const double ex = alongX ? s[10] : x0 - (x_ + s[6] + s[8]);
                    const double ey = alongX ? y0 - (y_ + s[7] + s[9]) : s[10];
                    curve(s[6], s[7], s[8], s[9], ex, ey);
                } else {
                    return false;
                }
                s.clear();
                return true;
            }
            default: return false;
        }
    }

    std::span<const uint8_t> cff_;
    const CFFSubsetter::IndexExtent& global_;
    const std::optional<CFFSubsetter::IndexExtent>& local_;
    CharStringOperands stack_;
    std::vector<CharStringStep>* path_ = nullptr;
    size_t stems_ = 0;
    bool widthSeen_ = false, open_ = false, drawn_ = false, done_ = false;
    double x_ = 0, y_ = 0, xMin_ = INFINITY, yMin_ = INFINITY, xMax_ = -INFINITY, yMax_ = -INFINITY;
};

}  // namespace

namespace {

// The charstrings of a CFF program that is not CID-keyed, with the
// subroutines they call; nothing for a program that does not read or that
// gives a FontMatrix of its own (outlines in other units than thousandths
// of the em would need the matrix carried over to the side bearings too).
struct CharStringProgram {
    CFFSubsetter::IndexExtent global, charStrings;
    std::optional<CFFSubsetter::IndexExtent> local;

    std::optional<std::span<const uint8_t>> charString(std::span<const uint8_t> cff, uint32_t g) const {
        if (g >= charStrings.count) return std::nullopt;
        const uint64_t from = charStrings.dataBase + charStrings.offsets[g];
        const uint64_t to = charStrings.dataBase + charStrings.offsets[g + 1];
        if (to < from || to > cff.size()) return std::nullopt;
        return cff.subspan(size_t(from), size_t(to - from));
    }
};

// The local Subrs of the Private DICT a Top or Font DICT points at: none
// when it has none; nothing when they do not read.
std::optional<std::optional<CFFSubsetter::IndexExtent>> localSubrsOf(std::span<const uint8_t> cff,
                                                                     const std::vector<CFFSubsetter::DictEntry>& dict) {
    std::optional<CFFSubsetter::IndexExtent> local;
    for (const auto& e : dict) {
        if (e.op != CFFSubsetter::Op::privateDict || e.operands.size() < 2) continue;
        const auto sized = e.operands[0].intValue(), placed = e.operands[1].intValue();
        if (!sized || !placed) return std::nullopt;
        const int64_t size = *sized, at = *placed;
        if (size < 0 || at < 0 || uint64_t(at) + uint64_t(size) > cff.size()) return std::nullopt;
        auto priv = CFFSubsetter::parseDict(cff.subspan(size_t(at), size_t(size)));
        if (!priv) return std::nullopt;
        if (const auto subrs = intOperand(*priv, CFFSubsetter::Op::subrs)) {
            local = CFFSubsetter::scanIndex(cff, at + *subrs);
            if (!local) return std::nullopt;
        }
    }
    return local;
}

std::optional<CharStringProgram> readCharStringProgram(std::span<const uint8_t> cff) {
    if (cff.size() < 4 || cff[2] >= cff.size() || CFFSubsetter::isCIDKeyed(cff)) return std::nullopt;
    auto top = CFFSubsetter::readTopDict(cff);
    if (!top) return std::nullopt;
    const std::vector<CFFSubsetter::DictEntry>* dict = &top->entries;
    auto strings = CFFSubsetter::scanIndex(cff, static_cast<int64_t>(top->indexEnd));
    if (!strings) return std::nullopt;
    auto global = CFFSubsetter::scanIndex(cff, static_cast<int64_t>(strings->end));
    if (!global) return std::nullopt;
    for (const auto& e : *dict)
        if (e.op == 1207) return std::nullopt;
    const auto charStringsAt = intOperand(*dict, CFFSubsetter::Op::charStrings);
    if (!charStringsAt) return std::nullopt;
    auto charStrings = CFFSubsetter::scanIndex(cff, *charStringsAt);
    if (!charStrings || charStrings->count == 0) return std::nullopt;
    auto local = localSubrsOf(cff, *dict);
    if (!local) return std::nullopt;
    return CharStringProgram{std::move(*global), std::move(*charStrings), std::move(*local)};
}

// The same for the glyphs a CID-keyed program draws in its Font DICT `fd`:
// their local Subrs are that DICT's.
std::optional<CharStringProgram> readCIDCharStringProgram(std::span<const uint8_t> cff, uint8_t fd) {
    if (cff.size() < 4 || cff[2] >= cff.size() || !CFFSubsetter::isCIDKeyed(cff)) return std::nullopt;
    auto top = CFFSubsetter::readTopDict(cff);
    if (!top) return std::nullopt;
    auto strings = CFFSubsetter::scanIndex(cff, static_cast<int64_t>(top->indexEnd));
    if (!strings) return std::nullopt;
    auto global = CFFSubsetter::scanIndex(cff, static_cast<int64_t>(strings->end));
    if (!global) return std::nullopt;
    for (const auto& e : top->entries)
        if (e.op == 1207) return std::nullopt;
    const auto charStringsAt = intOperand(top->entries, CFFSubsetter::Op::charStrings);
    const auto fdArrayAt = intOperand(top->entries, CFFSubsetter::Op::fdArray);
    if (!charStringsAt || !fdArrayAt) return std::nullopt;
    auto charStrings = CFFSubsetter::scanIndex(cff, *charStringsAt);
    const auto fdArray = CFFSubsetter::scanIndex(cff, *fdArrayAt);
    if (!charStrings || charStrings->count == 0 || !fdArray || fd >= fdArray->count) return std::nullopt;
    const uint64_t from = fdArray->dataBase + fdArray->offsets[fd], to = fdArray->dataBase + fdArray->offsets[fd + 1];
    if (to < from || to > cff.size()) return std::nullopt;
    const auto fontDict = CFFSubsetter::parseDict(cff.subspan(size_t(from), size_t(to - from)));
    if (!fontDict) return std::nullopt;
    auto local = localSubrsOf(cff, *fontDict);
    if (!local) return std::nullopt;
    return CharStringProgram{std::move(*global), std::move(*charStrings), std::move(*local)};
}

// A Type 2 charstring number: an integer in the shortest form.
void appendCharStringInteger(std::vector<uint8_t>& out, int32_t v) {
    if (v >= -107 && v <= 107) {
        out.push_back(uint8_t(v + 139));
    } else if (v >= 108 && v <= 1131) {
        out.push_back(uint8_t(247 + (v - 108) / 256));
        out.push_back(uint8_t((v - 108) % 256));
    } else if (v <= -108 && v >= -1131) {
        out.push_back(uint8_t(251 + (-v - 108) / 256));
        out.push_back(uint8_t((-v - 108) % 256));
    } else {
        out.push_back(28);
        out.push_back(uint8_t(uint16_t(int16_t(v)) >> 8));
        out.push_back(uint8_t(uint16_t(int16_t(v)) & 0xFF));
    }
}

// The outline written as a charstring of moves, lines and curves alone,
// every x times `scale`, each point rounded to whole units; no width (the
// program's default) and no hints. Nothing when a point leaves the range.
std::optional<std::vector<uint8_t>> writtenCharString(const std::vector<CharStringStep>& path, double scale,
                                                      double moved = 0) {
    std::vector<uint8_t> out;
    int32_t x = 0, y = 0;
    std::vector<int32_t> args;
    int op = 0;
    const auto flush = [&] {
        for (const int32_t a : args) appendCharStringInteger(out, a);
        if (op) out.push_back(uint8_t(op));
        args.clear();
        op = 0;
    };
    for (const CharStringStep& step : path) {
        const int points = step.kind == CharStringStep::curve ? 3 : 1;
        const int kind = step.kind == CharStringStep::move ? 21 : step.kind == CharStringStep::line ? 5 : 8;
        // A move stands alone; lines and curves run on while the operands fit.
        if (op != kind || kind == 21 || args.size() + size_t(2 * points) > 48) flush();
        op = kind;
        for (int k = 0; k < points; ++k) {
            const double px = std::round(step.p[size_t(2 * k)] * scale + moved);
            const double py = std::round(step.p[size_t(2 * k + 1)]);
            if (!(std::fabs(px) <= 32000 && std::fabs(py) <= 32000)) return std::nullopt;
            args.push_back(int32_t(px) - x);
            args.push_back(int32_t(py) - y);
            x = int32_t(px);
            y = int32_t(py);
        }
    }
    flush();
    out.push_back(14);  // endchar
    return out;
}

}  // namespace

namespace {

// The lean of one simple glyph of a `glyf` table (trueTypeInkLeans), its
// record at [at, end). Points are taken as the corners of a polygon, control
// points included: they lie close enough to the curves for the side the
// ink leans to.
std::optional<double> glyphInkLean(const std::vector<uint8_t>& glyf, size_t at, size_t end) {
    // A glyph of more points than this is no bracket.
    constexpr size_t kMostPoints = 4096;
    if (end <= at || end > glyf.size() || end - at < 10) return std::nullopt;
    const uint8_t* p = glyf.data() + at;
    const size_t n = end - at;
    const auto s16 = [&](size_t k) { return int16_t(uint16_t(p[k] << 8 | p[k + 1])); };
    const int contours = s16(0);
    const int xMin = s16(2), xMax = s16(6);
    if (contours <= 0 || xMax <= xMin) return std::nullopt;
    size_t pos = 10;
    if (pos + 2 * size_t(contours) + 2 > n) return std::nullopt;
    std::vector<size_t> ends(static_cast<size_t>(contours));
    for (size_t c = 0; c < ends.size(); ++c) {
        ends[c] = uint16_t(s16(pos));
        pos += 2;
        if (c > 0 && ends[c] < ends[c - 1]) return std::nullopt;
    }
    const size_t points = ends.back() + 1;
    if (points > kMostPoints) return std::nullopt;
    pos += 2 + size_t(uint16_t(s16(pos)));
    std::vector<uint8_t> flags;
    flags.reserve(points);
    while (flags.size() < points) {
        if (pos >= n) return std::nullopt;
        const uint8_t f = p[pos++];
        flags.push_back(f);
        if ((f & 8) == 0) continue;
        if (pos >= n) return std::nullopt;
        const size_t repeat = p[pos++];
        if (flags.size() + repeat > points) return std::nullopt;
        flags.insert(flags.end(), repeat, f);
    }
    // x, then y: a short value (flag bit 1, 2) signed by bit 4, 5; else the
    // same as before (bit 4, 5 set) or a 16-bit move.
    std::vector<double> xs(points), ys(points);
    for (int axis = 0; axis < 2; ++axis) {
        const uint8_t shortBit = axis == 0 ? 2 : 4, sameBit = axis == 0 ? 16 : 32;
        std::vector<double>& out = axis == 0 ? xs : ys;
        int64_t v = 0;
        for (size_t k = 0; k < points; ++k) {
            const uint8_t f = flags[k];
            if (f & shortBit) {
                if (pos >= n) return std::nullopt;
                v += (f & sameBit) ? int64_t(p[pos]) : -int64_t(p[pos]);
                ++pos;
            } else if ((f & sameBit) == 0) {
                if (pos + 2 > n) return std::nullopt;
                v += s16(pos);
                pos += 2;
            }
            out[k] = double(v);
        }
    }
    double area = 0, moment = 0;
    size_t start = 0;
    for (const size_t last : ends) {
        for (size_t k = start; k <= last; ++k) {
            const size_t next = k == last ? start : k + 1;
            const double cross = xs[k] * ys[next] - xs[next] * ys[k];
            area += cross;
            moment += (xs[k] + xs[next]) * cross;
        }
        start = last + 1;
    }
    const double width = double(xMax - xMin);
    if (!(std::fabs(area) > 0.01 * width) || !std::isfinite(moment)) return std::nullopt;
    const double centroid = moment / (3 * area);
    const double lean = (centroid - (xMin + xMax) / 2.0) / width;
    if (!std::isfinite(lean)) return std::nullopt;
    return lean;
}

}  // namespace

std::map<uint16_t, double> trueTypeInkLeans(std::span<const uint8_t> font, const std::set<uint16_t>& glyphs) {
    std::map<uint16_t, double> out;
    if (glyphs.empty()) return out;
    const auto head = tableData(font, "head"), loca = tableData(font, "loca"), glyf = tableData(font, "glyf");
    if (!head || head->size() < 54 || !loca || !glyf) return out;
    const bool longOffsets = ((*head)[50] << 8 | (*head)[51]) == 1;
    const size_t entry = longOffsets ? 4 : 2;
    const auto offset = [&](size_t g) {
        const uint8_t* e = loca->data() + g * entry;
        return longOffsets ? size_t(e[0]) << 24 | size_t(e[1]) << 16 | size_t(e[2]) << 8 | e[3]
                           : (size_t(e[0]) << 8 | e[1]) * 2;
    };
    for (const uint16_t g : glyphs) {
        if ((size_t(g) + 2) * entry > loca->size()) continue;
        if (const auto lean = glyphInkLean(*glyf, offset(g), offset(size_t(g) + 1))) out.emplace(g, *lean);
    }
    return out;
}

std::optional<std::vector<std::optional<GlyphBox>>> cffGlyphBoxes(std::span<const uint8_t> cff) {
    const auto program = readCharStringProgram(cff);
    if (!program) return std::nullopt;
    const CFFSubsetter::IndexExtent* charStrings = &program->charStrings;
    const CFFSubsetter::IndexExtent* global = &program->global;
    const std::optional<CFFSubsetter::IndexExtent>& local = program->local;
    std::vector<std::optional<GlyphBox>> out;
    out.reserve(charStrings->count);
    for (uint32_t g = 0; g < charStrings->count; ++g) {
        const uint64_t from = charStrings->dataBase + charStrings->offsets[g];
        const uint64_t to = charStrings->dataBase + charStrings->offsets[g + 1];
        std::optional<GlyphBox> box;
        if (to >= from && to <= cff.size()) {
            CharStringBox walk(cff, *global, local);
            if (walk.run(cff.subspan(size_t(from), size_t(to - from))))
                if (const auto b = walk.box();
                    b && std::all_of(b->begin(), b->end(), [](double v) { return std::fabs(v) < 32767; }))
                    box = GlyphBox{static_cast<int16_t>(std::floor((*b)[0])), static_cast<int16_t>(std::floor((*b)[1])),
                                   static_cast<int16_t>(std::ceil((*b)[2])), static_cast<int16_t>(std::ceil((*b)[3]))};
        }
        out.push_back(box);
    }
    return out;
}

namespace {

std::optional<std::map<uint16_t, std::vector<uint8_t>>> horizontallyScaledCharStrings(
    std::span<const uint8_t> cff, const std::set<uint16_t>& glyphs, double scale) {
    const auto program = readCharStringProgram(cff);
    if (!program) return std::nullopt;
    std::map<uint16_t, std::vector<uint8_t>> out;
    std::vector<CharStringStep> path;
    for (const uint16_t g : glyphs) {
        const auto code = program->charString(cff, g);
        if (!code) return std::nullopt;
        path.clear();
        CharStringBox walk(cff, program->global, program->local);
        walk.recordInto(&path);
        if (!walk.run(*code)) return std::nullopt;
        auto written = writtenCharString(path, scale);
        if (!written) return std::nullopt;
        out.emplace(g, std::move(*written));
    }
    return out;
}

}  // namespace

std::optional<Extracted> withTextGlyphs(const Extracted& font, const TextGlyphs& glyphs) {
    const auto drawable = [](char32_t scalar) {
        return scalar >= 0x20 && scalar <= 0x10FFFF && !(scalar >= 0xD800 && scalar <= 0xDFFF);
    };
    std::map<char32_t, uint16_t> usable;
    for (const auto& [scalar, glyph] : glyphs.glyphOfScalar)
        if (drawable(scalar) && glyph != 0 && glyph < font.numGlyphs) usable.emplace(scalar, glyph);
    if (usable.empty() || font.data.size() < 4) return std::nullopt;

    SfntTableList tables;
    // Characters the PDF draws with .notdef reach copies of it at the end of
    // the program: a character map cannot name glyph 0, which readers take
    // for a character the face lacks.
    int numGlyphs = font.numGlyphs;
    std::map<uint16_t, double> advances = glyphs.advanceOfGlyph;
    std::vector<std::pair<char32_t, double>> notdef;
    for (const auto& [scalar, advance] : glyphs.notdefAdvanceOfScalar)
        if (drawable(scalar) && !usable.count(scalar)) notdef.emplace_back(scalar, advance);
    if (font.kind == SourceKind::wrappedCFF && !notdef.empty() && numGlyphs + notdef.size() <= 0xFFFF)
        if (const auto cff = tableData(font.data, "CFF "))
            if (auto grown = cffWithNotdefCopies(*cff, notdef.size())) {
                for (const auto& [scalar, advance] : notdef) {
                    const auto copy = static_cast<uint16_t>(numGlyphs++);
                    usable.emplace(scalar, copy);
                    if (advance > 0) advances[copy] = advance;
                }
                tables.push_back({"CFF ", std::move(*grown)});
                tables.push_back({"maxp", buildMaxpTable(static_cast<uint16_t>(numGlyphs))});
            }
    // A TrueType program draws them with composites of its .notdef glyph,
    // added after its last one, one for each advance given: the characters
    // set at one advance share their copy.
    if (font.kind != SourceKind::wrappedCFF && !notdef.empty() && numGlyphs + notdef.size() <= 0xFFFF)
        if (const auto units = unitsPerEmOf(font)) {
            std::vector<Addition> copies;
            std::map<std::optional<uint16_t>, uint16_t> copyOfAdvance;
            TextGlyphs rest = glyphs;
            rest.notdefAdvanceOfScalar.clear();
            for (const auto& [scalar, advance] : notdef) {
                const double inUnits = std::round(advance / 1000 * *units);
                const std::optional<uint16_t> width =
                    inUnits >= 1 && inUnits <= 0xFFFF ? std::optional(uint16_t(inUnits)) : std::nullopt;
                auto [at, added] = copyOfAdvance.try_emplace(width, uint16_t(numGlyphs + int(copies.size())));
                if (added) copies.push_back({uint16_t{0}, 0, width});
                const uint16_t copy = at->second;
                rest.glyphOfScalar[scalar] = copy;
                rest.advanceOfGlyph.erase(copy);
                rest.defaultWidthGlyphs.erase(copy);
            }
            if (auto grown = withGlyphsAdded(font, copies, false)) return withTextGlyphs(*grown, rest);
        }
    tables.push_back({"cmap", buildUnicodeCmapTable(usable)});
    if (font.kind == SourceKind::wrappedCFF && !advances.empty()) {
        // One metric per glyph, so every glyph keeps the width the PDF set it
        // with; glyphs the PDF gave no width keep their own (the wrapper's
        // placeholder em, or none for a glyph added to draw nothing).
        // The widths are thousandths of the em; the program's units may be others.
        const auto own = readHorizontalMetrics(font);
        const double em = unitsPerEmOf(font).value_or(1000.0);
        HorizontalMetrics metrics;
        for (int g = 0; g < numGlyphs; ++g) {
            const auto it = advances.find(static_cast<uint16_t>(g));
            double w = it != advances.end()                      ? it->second * em / 1000
                       : own && size_t(g) < own->advances.size() ? double(own->advances[size_t(g)])
                                                                 : em;
            if (!std::isfinite(w) || w < 0 || w > 0xFFFF) w = em;
            metrics.advances.push_back(static_cast<uint16_t>(std::lround(w)));
        }
        // Each glyph's side bearing is its outline's left edge: a reader of
        // the face that places a CFF outline by its side bearing (FreeType)
        // would otherwise draw every glyph that far left of its origin.
        metrics.sideBearings.assign(metrics.advances.size(), 0);
        std::optional<std::vector<uint8_t>> grownCFF;
        for (const auto& t : tables)
            if (t.tag == "CFF ") grownCFF = t.data;
        if (!grownCFF) grownCFF = tableData(font.data, "CFF ");
        if (grownCFF)
            if (const auto boxes = cffGlyphBoxes(*grownCFF))
                for (size_t g = 0; g < boxes->size() && g < metrics.sideBearings.size(); ++g)
                    if ((*boxes)[g]) metrics.sideBearings[g] = static_cast<uint16_t>((*boxes)[g]->xMin);
        auto hhea = tableData(font.data, "hhea");
        if (!hhea || hhea->size() < 36) return std::nullopt;
        metrics.hhea = std::move(*hhea);
        auto [hmtx, written] = writtenHorizontalMetrics(std::move(metrics));
        tables.push_back({"hmtx", std::move(hmtx)});
        tables.push_back({"hhea", std::move(written)});
    } else if (font.kind != SourceKind::wrappedCFF) {
        if (auto metrics = metricsWithPDFWidths(font, usable, glyphs)) {
            tables.push_back({"hmtx", std::move(metrics->first)});
            tables.push_back({"hhea", std::move(metrics->second)});
        }
    }

    return withReplacedTables(font, std::move(tables), numGlyphs);
}

namespace {

// A wrapped CFF program, name-keyed or CID-keyed, with glyphs added after
// its last one: a copy of a glyph's outline written anew moved on by its
// shift (thousandths of the em), at the advance given or the glyph's own
// moved on as far, in the Font DICT the glyph is drawn in; or a glyph that
// draws nothing (`endchar` alone) at the advance given. Nothing for a
// program with a matrix of its own (its outlines not in thousandths of the
// em, as the wrapper's metrics are), an outline that cannot be followed,
// or a glyph joined from others.
std::optional<Extracted> cffWithGlyphsAdded(const Extracted& font, const std::vector<Addition>& additions) {
    const auto cff = tableData(font.data, "CFF ");
    const auto units = unitsPerEmOf(font);
    auto metrics = cffMetrics(font);
    const size_t n = size_t(std::max(font.numGlyphs, 0));
    if (!cff || !units || *units != 1000 || !metrics || metrics->advances.size() != n || n == 0 ||
        n + additions.size() > 0xFFFF)
        return std::nullopt;
    // A CID-keyed program draws each glyph in a Font DICT of its own, with
    // that DICT's subroutines; its copy is drawn in the same one.
    const bool cid = CFFSubsetter::isCIDKeyed(*cff);
    std::optional<std::vector<uint8_t>> dicts;
    if (cid && !(dicts = CFFSubsetter::fontDictsOfGlyphs(*cff), dicts && dicts->size() == n)) return std::nullopt;
    std::map<uint8_t, std::optional<CharStringProgram>> programs;
    std::vector<CFFSubsetter::AppendedGlyph> appended;
    for (const Addition& a : additions) {
        if (!a.joined.empty()) return std::nullopt;
        if (!a.glyph) {
            appended.push_back({{14}, 0});
            metrics->advances.push_back(a.advance.value_or(0));
            metrics->sideBearings.push_back(0);
            continue;
        }
        const uint16_t glyph = *a.glyph;
        if (glyph >= n || !std::isfinite(a.shift) || std::fabs(a.shift) > 0x3FFF) return std::nullopt;
        const uint8_t fontDict = cid ? (*dicts)[glyph] : 0;
        auto [at, fresh] = programs.try_emplace(fontDict);
        if (fresh) at->second = cid ? readCIDCharStringProgram(*cff, fontDict) : readCharStringProgram(*cff);
        const std::optional<CharStringProgram>& program = at->second;
        const auto code = program ? program->charString(*cff, glyph) : std::nullopt;
        if (!code) return std::nullopt;
        const double dx = std::round(a.shift / 1000 * *units);
        std::vector<CharStringStep> path;
        CharStringBox walk(*cff, program->global, program->local);
        walk.recordInto(&path);
        if (!walk.run(*code)) return std::nullopt;
        auto written = writtenCharString(path, 1, dx);
        if (!written) return std::nullopt;
        appended.push_back({std::move(*written), fontDict});
        metrics->advances.push_back(a.advance.value_or(uint16_t(std::clamp<double>(metrics->advances[glyph] + dx, 0, 0xFFFF))));
        metrics->sideBearings.push_back(
            uint16_t(int16_t(std::clamp<double>(double(int16_t(metrics->sideBearings[glyph])) + dx, -0x8000, 0x7FFF))));
    }
    std::optional<std::vector<uint8_t>> rebuilt;
    if (cid) {
        rebuilt = CFFSubsetter::withGlyphsAppended(*cff, appended);
    } else {
        std::vector<std::vector<uint8_t>> codes;
        for (auto& g : appended) codes.push_back(std::move(g.charString));
        rebuilt = rebuiltCFF(*cff, 0, nullptr, nullptr, nullptr, &codes);
    }
    if (!rebuilt) return std::nullopt;
    const int count = int(n + additions.size());
    auto [hmtx, hhea] = writtenHorizontalMetrics(std::move(*metrics));
    SfntTableList tables;
    tables.push_back({"CFF ", std::move(*rebuilt)});
    tables.push_back({"maxp", buildMaxpTable(static_cast<uint16_t>(count))});
    tables.push_back({"hmtx", std::move(hmtx)});
    tables.push_back({"hhea", std::move(hhea)});
    return withReplacedTables(font, std::move(tables), count);
}

}  // namespace

std::optional<Extracted> withScalarMovedOn(const Extracted& font, char32_t scalar, double shift) {
    if (!std::isfinite(shift) || !(shift > 0) || shift > 1000 || font.numGlyphs <= 0 || font.numGlyphs >= 0xFFFF)
        return std::nullopt;
    auto glyphs = unicodeGlyphs(font.data);
    const auto units = unitsPerEmOf(font);
    if (!glyphs || !units) return std::nullopt;
    const auto reached = glyphs->find(scalar);
    if (reached == glyphs->end() || reached->second == 0 || reached->second >= font.numGlyphs) return std::nullopt;
    const uint16_t glyph = reached->second;
    const auto copy = static_cast<uint16_t>(font.numGlyphs);
    const double dx = std::round(shift / 1000 * *units);
    if (!(dx >= 1)) return std::nullopt;
    std::optional<Extracted> grown;
    if (font.kind != SourceKind::wrappedCFF) {
        // A TrueType outline: the copy is a composite of the glyph, moved on.
        const auto advances = glyphAdvanceUnits(font);
        if (!advances || advances->advances.size() != size_t(font.numGlyphs) || dx > 0x3FFF) return std::nullopt;
        const double advance = double(advances->advances[glyph]) + dx;
        if (advance > 0xFFFF) return std::nullopt;
        grown = withGlyphsAt(font, {PlacedGlyph{glyph, int(dx), uint16_t(advance)}});
    } else {
        grown = cffWithGlyphsAdded(font, {Addition{glyph, shift, std::nullopt}});
    }
    if (!grown || grown->numGlyphs != copy + 1) return std::nullopt;
    (*glyphs)[scalar] = copy;
    SfntTableList tables;
    tables.push_back({"cmap", buildUnicodeCmapTable(*glyphs)});
    auto out = withReplacedTables(*grown, std::move(tables), grown->numGlyphs);
    // The pairs the glyph is kerned in, the copy is kerned in too: the glyph
    // after it (a specimen's letters tracked apart, which its pairs carry)
    // stands as far from the copy as from the glyph.
    if (out)
        if (const auto pairs = setPairKerning(font.data); !pairs.empty()) {
            std::map<std::pair<uint16_t, uint16_t>, double> kerned;
            for (const auto& [pair, em] : pairs) {
                kerned.emplace(pair, em * 1000);
                if (pair.first == glyph) kerned.emplace(std::pair(copy, pair.second), em * 1000);
            }
            if (kerned.size() > pairs.size())
                if (auto withCopy = withPairKerning(*out, kerned)) out = std::move(withCopy);
        }
    return out;
}

}  // namespace EmbeddedFontImport
