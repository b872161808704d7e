/*
 * Builds a smaller TrueType file that holds the outlines of the chosen glyphs, together with the
 * metrics needed to place them. subset turns loca into byte offsets, follows composite glyphs
 * until no new component turns up, copies the kept outlines, then writes the directory and the
 * padded tables. Glyph ids do not change: a dropped glyph becomes an empty range, which is why
 * maxp, hhea and hmtx can be copied as they are. A failed check returns nullopt, never a partial
 * file. The whole-file checksum is written last because it covers all the other bytes.
 */
#include "VeziDova/export/TrueTypeSubsetter.h"

#include <algorithm>
#include <memory>

#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/export/PNGEncoder.h"

namespace TrueTypeSubsetter {
namespace {

constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
// Short loca entries store half the offset in 16 bits, so the largest offset they can express is
// 65535 * 2 = 131070.
constexpr uint64_t kShortLocaMax = 0xFFFF * 2;
constexpr uint64_t kLongLocaMax = 0xFFFFFFFF;

// TrueType numbers are big-endian. There is no bounds check here or in s16 and u32, so callers
// must have checked the table's size first.
uint16_t u16(const std::vector<uint8_t>& t, size_t at) {
    return static_cast<uint16_t>((t[at] << 8) | t[at + 1]);
}

int16_t s16(const std::vector<uint8_t>& t, size_t at) {
    return static_cast<int16_t>(u16(t, at));
}

uint32_t u32(const std::vector<uint8_t>& t, size_t at) {
    return (uint32_t{t[at]} << 24) | (uint32_t{t[at + 1]} << 16) | (uint32_t{t[at + 2]} << 8) | t[at + 3];
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Overwrites four bytes in place, so they must already exist in the buffer.
void store32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

const std::vector<uint8_t>* find(const Tables& tables, const char* tag) {
    auto it = tables.find(tag);
    return it == tables.end() ? nullptr : &it->second;
}

// The component glyph ids a composite glyph refers to; none for simple,
// empty or damaged glyphs.
std::vector<uint16_t> components(const std::vector<uint8_t>& glyf,
                                 const std::vector<uint64_t>& loc, uint32_t g) {
    std::vector<uint16_t> out;
    // loc has one entry more than there are glyphs, and the end of glyph g is entry g + 1. A
    // component id past the last glyph stops here.
    if (uint64_t{g} + 1 >= loc.size()) return out;
    const uint64_t start = loc[g];
    const uint64_t end = loc[g + 1];
    // The first 10 bytes are the glyph header, so this must pass before the contour count is read.
    if (end < start || end - start < 10 || end > glyf.size()) return out;
    // A negative contour count marks a composite glyph; zero or more means a simple one without
    // components.
    if (s16(glyf, start) >= 0) return out;
    const uint64_t len = end - start;
    uint64_t pos = 10;
    while (pos + 4 <= len) {
        uint16_t flags = u16(glyf, start + pos);
        out.push_back(u16(glyf, start + pos + 2));
        pos += 4;
        // The record's length depends on its flags. With flags 0x29, the 4 bytes of flags and
        // glyph id are followed by 4 bytes of arguments (0x1) and a 2-byte scale (0x8), and 0x20
        // announces another record 10 bytes further on.
        pos += (flags & 0x1) ? 4 : 2;
        if (flags & 0x8) {
            pos += 2;
        } else if (flags & 0x40) {
            pos += 4;
        } else if (flags & 0x80) {
            pos += 8;
        }
        if (!(flags & 0x20)) break;
    }
    return out;
}

}  // namespace

// Adds the data as big-endian 32-bit words, wrapping on overflow.
uint32_t tableChecksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        sum += (uint32_t{data[i]} << 24) | (uint32_t{data[i + 1]} << 16) |
               (uint32_t{data[i + 2]} << 8) | data[i + 3];
    }
    // Leftover bytes count as a word filled up with zeros: 00 00 00 01 02 gives 1 + 0x02000000 =
    // 0x02000001. The sum therefore matches that of the zero-padded table in the file.
    if (i < size) {
        uint8_t tail[4] = {0, 0, 0, 0};
        std::copy(data + i, data + size, tail);
        sum += (uint32_t{tail[0]} << 24) | (uint32_t{tail[1]} << 16) | (uint32_t{tail[2]} << 8) | tail[3];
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
    // These sizes cover the highest fixed offsets read below: 50 in head, 4 in maxp and 34 in
    // hhea, each a two-byte field.
    if (head->size() < 52 || maxp->size() < 6 || hhea->size() < 36) return std::nullopt;

    const uint32_t n = u16(*maxp, 4);
    const bool longLoca = u16(*head, 50) != 0;
    const uint16_t numberOfHMetrics = u16(*hhea, 34);

    // Glyph locations.
    const uint64_t entryBytes = longLoca ? 4 : 2;
    if (loca->size() < (uint64_t{n} + 1) * entryBytes) return std::nullopt;
    std::vector<uint64_t> loc(n + 1);
    for (uint32_t i = 0; i <= n; ++i) {
        loc[i] = longLoca ? u32(*loca, 4 * size_t{i}) : 2 * uint64_t{u16(*loca, 2 * size_t{i})};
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
        // Skipping glyphs already kept ends the walk even when composites refer to each other in a
        // circle. keep spans all 16-bit ids, so a component id beyond n is a valid index, though
        // the copy loop never reaches it.
        if (keep[g]) continue;
        keep[g] = true;
        for (uint16_t c : components(*glyf, loc, g)) {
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
        // The extra 1 leaves room for the padding byte that may follow.
        if (newGlyf.size() + len + 1 > sizeCap) return std::nullopt;
        newGlyf.insert(newGlyf.end(), glyf->begin() + static_cast<ptrdiff_t>(loc[i]),
                       glyf->begin() + static_cast<ptrdiff_t>(loc[i + 1]));
        // Even lengths keep each offset divisible by two, so halving it for a short loca loses
        // nothing.
        if (newGlyf.size() % 2) newGlyf.push_back(0);
    }
    newLoc[n] = newGlyf.size();

    std::vector<uint8_t> newLoca;
    newLoca.reserve((n + 1) * entryBytes);
    for (uint64_t l : newLoc) {
        if (longLoca) {
            PNGEncoder::appendUInt32BE(newLoca, static_cast<uint32_t>(l));
        } else {
            put16(newLoca, static_cast<uint16_t>(l / 2));
        }
    }

    std::vector<uint8_t> newHead = *head;
    // The checksum field must be zero while the sums of head and of the whole file are taken; it
    // is filled in at the end.
    store32(newHead, 8, 0);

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
    // Finds the largest power of two not above the table count for the directory's search fields.
    // Nine tables give power 8 and log2 3, so the fields written are 128, 3 and 144 - 128 = 16.
    uint16_t power = 1, log2 = 0;
    while (power * 2 <= numTables) {
        power *= 2;
        ++log2;
    }
    uint64_t fileSize = 12 + 16 * uint64_t{numTables};
    for (const auto& [tag, data] : out) {
        if (data.size() > kLongLocaMax) return std::nullopt;
        // Rounds up to a multiple of four, so a 5-byte table takes 8 bytes.
        fileSize += (data.size() + 3) & ~uint64_t{3};
    }
    if (fileSize > kLongLocaMax) return std::nullopt;

    std::vector<uint8_t> file;
    file.reserve(static_cast<size_t>(fileSize));
    PNGEncoder::appendUInt32BE(file, sfntVersion);
    put16(file, numTables);
    put16(file, static_cast<uint16_t>(16 * power));
    put16(file, log2);
    put16(file, static_cast<uint16_t>(16 * numTables - 16 * power));

    uint64_t offset = 12 + 16 * uint64_t{numTables};
    size_t headOffset = 0;
    // This loop and the one that writes the data must visit the tables in the same order and pad
    // alike, or the offsets recorded here point at the wrong bytes.
    for (const auto& [tag, data] : out) {
        std::vector<uint8_t> tagBytes = utf8Bytes(tag);
        tagBytes.resize(4, ' ');
        file.insert(file.end(), tagBytes.begin(), tagBytes.begin() + 4);
        PNGEncoder::appendUInt32BE(file, tableChecksum(data.data(), data.size()));
        PNGEncoder::appendUInt32BE(file, static_cast<uint32_t>(offset));
        // The directory holds the unpadded length, although the next offset moves on by the padded
        // one.
        PNGEncoder::appendUInt32BE(file, static_cast<uint32_t>(data.size()));
        if (tag == "head") headOffset = static_cast<size_t>(offset);
        offset += (data.size() + 3) & ~uint64_t{3};
    }
    for (const auto& [tag, data] : out) {
        file.insert(file.end(), data.begin(), data.end());
        file.resize((file.size() + 3) & ~size_t{3}, 0);
    }
    // Subtracting the sum from the magic value makes the finished file add up to exactly that
    // value, as the field was zero when summed.
    store32(file, headOffset + 8, kChecksumMagic - tableChecksum(file.data(), file.size()));

    Result result;
    result.fontData = std::move(file);
    result.unitsPerEm = u16(*head, 18);
    result.ascentEm = s16(*hhea, 4);
    result.descentEm = s16(*hhea, 6);
    // The function holds its own shared copy of hmtx, so it stays usable after the source tables
    // are gone.
    auto metrics = std::make_shared<const std::vector<uint8_t>>(*hmtx);
    result.advanceWidth = [metrics, numberOfHMetrics](uint16_t g) -> double {
        if (numberOfHMetrics == 0) return 0;
        // Glyphs past the last full metric share its advance: with 3 metrics, glyph 10 uses entry
        // 2, at byte 8.
        size_t k = std::min<size_t>(g, numberOfHMetrics - 1);
        // A table too short for the entry gives a width of 0 instead of a read past its end.
        if (metrics->size() < 4 * k + 2) return 0;
        return u16(*metrics, 4 * k);
    };
    return result;
}

}  // namespace TrueTypeSubsetter
