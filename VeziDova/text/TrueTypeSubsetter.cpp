/*
 * Rebuilds a font file from its source tables. The loca entries are widened to byte offsets, a
 * worklist extends the requested glyphs by the parts of their composites, and the kept outlines
 * are packed into a new glyf with a loca to match. Glyph count and ids stay as they were, which is
 * why maxp, hhea and hmtx can be copied unchanged. The directory, checksums and padding are
 * written around the tables, and the checksum of the whole file comes last because it covers
 * everything else.
 */
#include "VeziDova/text/TrueTypeSubsetter.h"

#include <algorithm>
#include <memory>

#include "base/Bytes.h"

namespace TrueTypeSubsetter {
namespace {

constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
// A short loca entry holds half the byte offset in 16 bits, so 131070 is the furthest offset it
// can reach.
constexpr uint64_t kShortLocaMax = 0xFFFF * 2;
constexpr uint64_t kLongLocaMax = 0xFFFFFFFF;

const std::vector<uint8_t>* find(const Tables& tables, const char* tag) {
    auto it = tables.find(tag);
    return it == tables.end() ? nullptr : &it->second;
}

// The component glyph ids a composite glyph refers to; none for simple,
// empty or damaged glyphs.
std::vector<uint16_t> components(const std::vector<uint8_t>& glyf,
                                 const std::vector<uint64_t>& loc, uint32_t g) {
    std::vector<uint16_t> out;
    // The end of glyph g is loc[g + 1]. A composite may name an id at or past the glyph count,
    // which has no end and gives an empty list.
    if (uint64_t{g} + 1 >= loc.size()) return out;
    const uint64_t start = loc[g];
    const uint64_t end = loc[g + 1];
    if (end < start || end - start < 10 || end > glyf.size()) return out;
    // A negative contour count is what marks a composite.
    if (base::read<int16_t>(glyf, start).value_or(0) >= 0) return out;
    const uint64_t len = end - start;
    uint64_t pos = 10;
    while (pos + 4 <= len) {
        const uint16_t flags = base::read<uint16_t>(glyf, start + pos).value_or(0);
        out.push_back(base::read<uint16_t>(glyf, start + pos + 2).value_or(0));
        pos += 4;
        // Bit 0 makes the two arguments words instead of bytes; 0x8, 0x40 and 0x80 announce one,
        // two or four scale values of two bytes. A first record with flags 0x21 covers bytes 10 to
        // 17, so the next is read at 18.
        pos += (flags & 0x1) ? 4 : 2;
        if (flags & 0x8) {
            pos += 2;
        } else if (flags & 0x40) {
            pos += 4;
        } else if (flags & 0x80) {
            pos += 8;
        }
        // 0x20 says that another component record follows.
        if (!(flags & 0x20)) break;
    }
    return out;
}

}  // namespace

uint32_t tableChecksum(const uint8_t* data, size_t size) {
    // A plain loop over whole words: a renamed system face sums a megabyte,
    // and a checked reader per word cost several times the sum itself.
    const auto word = [](const uint8_t* w) {
        return uint32_t{w[0]} << 24 | uint32_t{w[1]} << 16 | uint32_t{w[2]} << 8 | uint32_t{w[3]};
    };
    uint32_t sum = 0;
    const size_t whole = size - size % 4;
    size_t i = 0;
    // Four words a turn in two sums, which the additions modulo 2^32 allow.
    uint32_t other = 0;
    for (; i + 16 <= whole; i += 16) {
        sum += word(data + i) + word(data + i + 4);
        other += word(data + i + 8) + word(data + i + 12);
    }
    sum += other;
    for (; i < whole; i += 4) sum += word(data + i);
    if (whole < size) {
        uint8_t tail[4] = {0, 0, 0, 0};
        std::copy(data + whole, data + size, tail);
        sum += word(tail);
    }
    return sum;
}

std::optional<Result> subset(const Tables& tables, uint32_t sfntVersion,
                             const std::set<uint16_t>& glyphs) {
    const auto* head = find(tables, "head");
    const auto* hhea = find(tables, "hhea");
    const auto* maxp = find(tables, "maxp");
    const auto* hmtx = find(tables, "hmtx");
    const auto* loca = find(tables, "loca");
    const auto* glyf = find(tables, "glyf");
    if (!head || !hhea || !maxp || !hmtx || !loca || !glyf) return std::nullopt;
    if (head->size() < 52 || maxp->size() < 6 || hhea->size() < 36) return std::nullopt;

    // The sizes are checked above, so these reads cannot fall short.
    const uint32_t n = base::read<uint16_t>(*maxp, 4).value_or(0);
    const bool longLoca = base::read<uint16_t>(*head, 50).value_or(0) != 0;
    const uint16_t numberOfHMetrics = base::read<uint16_t>(*hhea, 34).value_or(0);

    // Glyph locations.
    const uint64_t entryBytes = longLoca ? 4 : 2;
    // There is one entry more than there are glyphs: the last one ends the final glyph.
    if (loca->size() < (uint64_t{n} + 1) * entryBytes) return std::nullopt;
    std::vector<uint64_t> loc(n + 1);
    for (uint32_t i = 0; i <= n; ++i) {
        loc[i] = longLoca ? base::read<uint32_t>(*loca, 4 * uint64_t{i}).value_or(0)
                          : 2 * uint64_t{base::read<uint16_t>(*loca, 2 * uint64_t{i}).value_or(0)};
    }

    // The requested glyphs, glyph 0, and everything their composites use.
    std::vector<bool> keep(65536, false);
    std::vector<uint16_t> work;
    work.push_back(0);
    for (uint16_t g : glyphs) {
        if (g < n) work.push_back(g);
    }
    while (!work.empty()) {
        uint16_t g = work.back();
        work.pop_back();
        // A glyph can be queued more than once before it is reached. Testing here also ends the
        // walk when composites refer to each other in a circle.
        if (keep[g]) continue;
        keep[g] = true;
        for (uint16_t c : components(*glyf, loc, g)) {
            // Component ids are not compared with n: `keep` has a slot for each 16-bit id, and
            // `components` finds nothing for one past the end.
            if (!keep[c]) work.push_back(c);
        }
    }

    // New glyph data. Glyph ranges of a sound font do not overlap, so anything
    // beyond twice the source (plus padding) means ranges that do, and is
    // refused instead of copying the same bytes over and over.
    const uint64_t formatMax = longLoca ? kLongLocaMax : kShortLocaMax;
    const uint64_t sizeCap = std::min<uint64_t>(formatMax, 2 * uint64_t{glyf->size()} + 2 * (uint64_t{n} + 1));
    std::vector<uint8_t> newGlyf;
    std::vector<uint64_t> newLoc(n + 1);
    for (uint32_t i = 0; i < n; ++i) {
        newLoc[i] = newGlyf.size();
        // A skipped glyph adds no bytes, so its start equals the next glyph's start, which is how
        // loca expresses an empty glyph.
        if (!keep[i] || loc[i] >= loc[i + 1] || loc[i + 1] > glyf->size()) continue;
        uint64_t len = loc[i + 1] - loc[i];
        // The extra one leaves room for the padding byte below.
        if (newGlyf.size() + len + 1 > sizeCap) return std::nullopt;
        newGlyf.insert(newGlyf.end(), glyf->begin() + static_cast<ptrdiff_t>(loc[i]),
                       glyf->begin() + static_cast<ptrdiff_t>(loc[i + 1]));
        // Even lengths let the short loca store half of each offset without loss.
        if (newGlyf.size() % 2) newGlyf.push_back(0);
    }
    newLoc[n] = newGlyf.size();

    std::vector<uint8_t> newLoca;
    newLoca.reserve((n + 1) * entryBytes);
    for (uint64_t l : newLoc) {
        if (longLoca) {
            base::append<uint32_t>(newLoca, l);
        } else {
            base::append<uint16_t>(newLoca, l / 2);
        }
    }

    std::vector<uint8_t> newHead = *head;
    // The adjustment field has to be zero while the checksums of the table and the file are taken;
    // its value is stored at the very end.
    base::store<uint32_t>(newHead, 8, 0);

    Tables out;
    out["head"] = std::move(newHead);
    out["hhea"] = *hhea;
    out["maxp"] = *maxp;
    out["hmtx"] = *hmtx;
    out["loca"] = std::move(newLoca);
    out["glyf"] = std::move(newGlyf);
    for (const char* tag : {"cvt ", "fpgm", "prep"}) {
        if (const auto* t = find(tables, tag)) out[tag] = *t;
    }

    // Table directory and layout; every offset and length must fit 32 bits.
    const auto numTables = static_cast<uint16_t>(out.size());
    // The search fields of the directory: nine tables give power 8 and log2 3, hence 128, 3 and
    // 144 - 128 = 16.
    uint16_t power = 1, log2 = 0;
    while (power * 2 <= numTables) {
        power *= 2;
        ++log2;
    }
    uint64_t fileSize = 12 + 16 * uint64_t{numTables};
    for (const auto& [tag, data] : out) {
        if (data.size() > kLongLocaMax) return std::nullopt;
        fileSize += (data.size() + 3) & ~uint64_t{3};
    }
    if (fileSize > kLongLocaMax) return std::nullopt;

    std::vector<uint8_t> file;
    file.reserve(static_cast<size_t>(fileSize));
    base::append<uint32_t>(file, sfntVersion);
    base::append<uint16_t>(file, numTables);
    base::append<uint16_t>(file, 16 * power);
    base::append<uint16_t>(file, log2);
    base::append<uint16_t>(file, 16 * numTables - 16 * power);

    uint64_t offset = 12 + 16 * uint64_t{numTables};
    size_t headOffset = 0;
    // The map runs through the tags in ascending order, which the directory requires. The data
    // loop below uses the same order and padding, so the offsets counted here hold.
    for (const auto& [tag, data] : out) {
        std::vector<uint8_t> tagBytes = base::bytesOf(tag);
        tagBytes.resize(4, ' ');
        file.insert(file.end(), tagBytes.begin(), tagBytes.begin() + 4);
        base::append<uint32_t>(file, tableChecksum(data.data(), data.size()));
        base::append<uint32_t>(file, offset);
        base::append<uint32_t>(file, data.size());
        if (tag == "head") headOffset = static_cast<size_t>(offset);
        offset += (data.size() + 3) & ~uint64_t{3};
    }
    for (const auto& [tag, data] : out) {
        file.insert(file.end(), data.begin(), data.end());
        file.resize((file.size() + 3) & ~size_t{3}, 0);
    }
    // Unsigned subtraction wraps, so the finished file sums to the magic number modulo 2^32.
    base::store<uint32_t>(file, headOffset + 8, kChecksumMagic - tableChecksum(file.data(), file.size()));

    Result result;
    result.fontData = std::move(file);
    result.unitsPerEm = base::read<uint16_t>(*head, 18).value_or(0);
    result.ascentEm = base::read<int16_t>(*hhea, 4).value_or(0);
    result.descentEm = base::read<int16_t>(*hhea, 6).value_or(0);
    // The function owns its copy of the metrics through the shared pointer, so a Result can
    // outlive `tables`.
    auto metrics = std::make_shared<const std::vector<uint8_t>>(*hmtx);
    result.advanceWidth = [metrics, numberOfHMetrics](uint16_t g) -> double {
        if (numberOfHMetrics == 0) return 0;
        // With three long metrics, glyph 7 reads entry 2. An entry is four bytes, the advance
        // first.
        const uint64_t k = std::min<uint64_t>(g, numberOfHMetrics - 1);
        return base::read<uint16_t>(*metrics, 4 * k).value_or(0);
    };
    return result;
}

}  // namespace TrueTypeSubsetter
