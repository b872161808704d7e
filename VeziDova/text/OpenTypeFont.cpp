/*
 * Reads tables out of an sfnt font held in memory and writes new fonts from a set of tables. Table
 * lookups go through findTable, which checks a table's range against the file before anything is
 * viewed or copied from it. For a rename, a new name table is built, replaceTables sets it beside
 * the font's remaining tables, and assembleViews sorts, checksums and copies them all. Tables
 * travel as non-owning views until that one copy, so the source bytes must stay alive and
 * unchanged during the call. No state is kept between calls, and a build that fails returns an
 * empty optional.
 */
#include "VeziDova/text/OpenTypeFont.h"

#include <algorithm>

#include "VeziDova/text/TrueTypeSubsetter.h"
#include "base/Bytes.h"
#include "base/Utf.h"

namespace EmbeddedFontImport {
namespace {

// The 32-bit words of a finished file add up to this, modulo 2^32, once the adjustment in `head`
// is filled in.
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr uint64_t kMaxUInt32 = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 12;
constexpr size_t kRecordSize = 16;
// Keeps the table count within the low byte of its 16-bit field, which is where looksLikeSfnt
// takes the count from.
constexpr size_t kMaxTables = 255;

// Reads four bytes without looking at the size of b, so the caller must have checked that they
// exist.
bool isVersionTag(std::span<const uint8_t> b) {
    static constexpr uint8_t kVersions[4][4] = {
        {0x00, 0x01, 0x00, 0x00}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 'y', 'p', '1'}};
    for (const auto& v : kVersions) {
        if (std::equal(v, v + 4, b.begin())) return true;
    }
    return false;
}

// Where the first directory record with this tag puts its table; nothing when
// the tag is absent or the table runs past the file.
struct TableRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};

std::optional<TableRange> findTable(std::span<const uint8_t> font, std::string_view tag) {
    if (font.size() < kHeaderSize || tag.size() != 4) return std::nullopt;
    const uint64_t numTables = base::read<uint16_t>(font, 4).value_or(0);
    for (uint64_t i = 0; i < numTables; ++i) {
        const uint64_t rec = kHeaderSize + kRecordSize * i;
        // The count may promise more records than the file holds; the search then ends at the last
        // complete one.
        if (rec + kRecordSize > font.size()) break;
        if (!std::equal(tag.begin(), tag.end(), font.begin() + static_cast<ptrdiff_t>(rec),
                        [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; })) {
            continue;
        }
        const uint64_t offset = readUInt32BE(font, rec + 8);
        const uint64_t length = readUInt32BE(font, rec + 12);
        // Both values come from 32-bit fields and are added in 64 bits, so the sum cannot wrap and
        // slip past this test. A bad range ends the search: a later record with the same tag is
        // not tried.
        if (offset + length > font.size()) return std::nullopt;
        return TableRange{offset, length};
    }
    return std::nullopt;
}

// The Unicode scalars of UTF-8 text; broken sequences read as U+FFFD.
std::u32string scalars(std::string_view text) {
    std::u16string units = base::utf8ToUtf16(text);
    std::u32string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The second unit is skipped so that it is not output again.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(u);
    }
    return out;
}

}  // namespace

// A read that yields no value becomes 0, so callers that must tell this from a stored zero check
// the bounds first.
uint32_t readUInt32BE(std::span<const uint8_t> b, size_t at) { return base::read<uint32_t>(b, at).value_or(0); }

void appendUInt16BE(std::vector<uint8_t>& out, int64_t value) {
    base::append<uint16_t>(out, static_cast<uint64_t>(value));
}

void appendUInt32BE(std::vector<uint8_t>& out, uint32_t value) { base::append<uint32_t>(out, value); }

std::vector<uint8_t> uint32BEBytes(uint32_t value) {
    std::vector<uint8_t> out;
    appendUInt32BE(out, value);
    return out;
}

// Gives one byte per scalar, not per UTF-8 byte, and keeps only the low eight bits: U+00E9 becomes
// E9, and U+0141 becomes 41.
std::vector<uint8_t> byteString(std::string_view text) {
    std::vector<uint8_t> out;
    for (char32_t c : scalars(text)) out.push_back(static_cast<uint8_t>(c & 0xFF));
    return out;
}

bool looksLikeSfnt(std::span<const uint8_t> font) {
    if (font.size() < kHeaderSize) return false;
    if (!isVersionTag(font.first(4))) return false;
    // Accepts 1 to 255 tables, so the low byte alone is the count below. Ten tables need at least
    // 12 + 16 * 10 = 172 bytes.
    if (font[4] != 0 || font[5] == 0) return false;
    return font.size() >= kHeaderSize + kRecordSize * uint64_t{font[5]};
}

// Returns an owned copy. A table of length zero gives an empty vector, which differs from the
// empty optional of a failed lookup.
std::optional<std::vector<uint8_t>> tableData(std::span<const uint8_t> font, std::string_view tag) {
    auto range = findTable(font, tag);
    if (!range) return std::nullopt;
    auto first = font.begin() + static_cast<ptrdiff_t>(range->offset);
    return std::vector<uint8_t>(first, first + static_cast<ptrdiff_t>(range->length));
}

// Tags come back in directory order with duplicates kept. Unlike findTable, this refuses a
// directory that is cut short instead of using the part that is there.
std::optional<std::vector<std::string>> tableTags(std::span<const uint8_t> font) {
    if (font.size() < kHeaderSize) return std::nullopt;
    const uint64_t numTables = base::read<uint16_t>(font, 4).value_or(0);
    if (numTables == 0 || font.size() < kHeaderSize + kRecordSize * numTables) return std::nullopt;
    std::vector<std::string> tags;
    tags.reserve(numTables);
    for (uint64_t i = 0; i < numTables; ++i) {
        const size_t rec = kHeaderSize + kRecordSize * i;
        std::string tag;
        for (size_t k = 0; k < 4; ++k) {
            if (font[rec + k] >= 0x80) return std::nullopt;
            tag.push_back(static_cast<char>(font[rec + k]));
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

std::optional<uint16_t> maxpGlyphCount(std::span<const uint8_t> font) {
    auto range = findTable(font, "maxp");
    // The glyph count is the two bytes after the four-byte version, hence the minimum of six.
    if (!range || range->length < 6) return std::nullopt;
    return base::read<uint16_t>(font, range->offset + 4);
}

// Follows a composite glyph made of a single component to that component, one level deep. An empty
// outline gives nothing, while tables that are missing or too short to decide give the glyph
// itself back.
std::optional<uint16_t> drawnGlyphOf(std::span<const uint8_t> font, uint16_t glyph) {
    const auto head = tableData(font, "head"), loca = tableData(font, "loca"), glyf = tableData(font, "glyf");
    if (!head || head->size() < 54 || !loca || !glyf) return glyph;
    const auto u16 = [](const std::vector<uint8_t>& t, size_t at) { return uint16_t(t[at] << 8 | t[at + 1]); };
    const bool longOffsets = u16(*head, 50) == 1;
    const size_t entry = longOffsets ? 4 : 2;
    // A glyph's extent needs its own `loca` entry and the next one. Glyph 5 with short offsets
    // therefore needs (5 + 2) * 2 = 14 bytes.
    if ((size_t(glyph) + 2) * entry > loca->size()) return glyph;
    const auto offset = [&](size_t g) {
        // Short entries store half the byte offset, so a stored 100 means byte 200 of `glyf`.
        return longOffsets ? size_t(u16(*loca, g * 4)) << 16 | u16(*loca, g * 4 + 2) : size_t(u16(*loca, g * 2)) * 2;
    };
    const size_t at = offset(glyph), end = offset(size_t(glyph) + 1);
    if (end <= at) return std::nullopt;
    // The 14 bytes are the ten-byte glyph header, whose first field is negative for a composite,
    // then the first component's flags and glyph index. The range must be checked before any of
    // them is read.
    if (end < at + 14 || end > glyf->size() || int16_t(u16(*glyf, at)) >= 0) return glyph;
    // MORE_COMPONENTS: a composite of several draws itself.
    return u16(*glyf, at + 10) & 0x0020 ? glyph : u16(*glyf, at + 12);
}

uint32_t tableChecksum(std::span<const uint8_t> bytes) {
    return TrueTypeSubsetter::tableChecksum(bytes.data(), bytes.size());
}

namespace {

// A table to be written: its tag and bytes, which stay where they are until
// they are copied into the file.
struct TableView {
    std::string_view tag;
    std::span<const uint8_t> data;
};

// Takes the views by value because it sorts them and redirects `head`; the bytes they point to are
// never written.
std::optional<std::vector<uint8_t>> assembleViews(std::span<const uint8_t> version, std::vector<TableView> sorted) {
    if (version.size() != 4 || sorted.empty() || sorted.size() > kMaxTables) return std::nullopt;
    // std::string_view orders by unsigned bytes, which is the directory's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TableView& a, const TableView& b) { return a.tag < b.tag; });

    const auto numTables = static_cast<uint16_t>(sorted.size());
    uint16_t power = 1, log2 = 0;
    // Finds the largest power of two not above the count, for the directory's binary search
    // fields. Ten tables give power 8 and log2 3, so the fields written below are 128, 3 and 160 -
    // 128 = 32.
    while (power * 2 <= numTables) {
        power *= 2;
        ++log2;
    }

    // Offsets are 32-bit, so the whole layout is checked before anything is copied.
    const uint64_t dataStart = kHeaderSize + kRecordSize * uint64_t{numTables};
    uint64_t fileSize = dataStart;
    for (const TableView& t : sorted) {
        if (t.tag.size() != 4 || t.data.size() > kMaxUInt32) return std::nullopt;
        if (fileSize > kMaxUInt32) return std::nullopt;  // this table's offset
        // Each table takes up a multiple of four bytes, so 5 bytes of data advance the offset by
        // 8.
        fileSize += (uint64_t{t.data.size()} + 3) & ~uint64_t{3};
    }

    std::vector<uint8_t> file;
    file.reserve(static_cast<size_t>(fileSize));
    file.insert(file.end(), version.begin(), version.end());
    appendUInt16BE(file, numTables);
    appendUInt16BE(file, 16 * power);
    appendUInt16BE(file, log2);
    appendUInt16BE(file, 16 * numTables - 16 * power);

    // A `head` table is checksummed and written with its adjustment cleared.
    std::vector<std::vector<uint8_t>> clearedHeads;
    for (const TableView& t : sorted) {
        if (t.tag == "head" && t.data.size() >= 12) {
            clearedHeads.emplace_back(t.data.begin(), t.data.end());
            base::store<uint32_t>(clearedHeads.back(), 8, 0);
        }
    }
    size_t nextCleared = 0;
    // Views are redirected only after clearedHeads has stopped growing. The test and order match
    // the loop above, so each table meets its own cleared copy, and the copies must live until the
    // data is written.
    for (TableView& t : sorted)
        if (t.tag == "head" && t.data.size() >= 12) t.data = clearedHeads[nextCleared++];

    std::optional<size_t> headAt;
    std::optional<size_t> headLength;
    uint64_t offset = dataStart;
    // The file's sum is that of its directory and of its (zero-padded)
    // tables, so the tables are summed once.
    uint32_t tablesSum = 0;
    for (const TableView& t : sorted) {
        if (t.tag == "head") {
            headAt = static_cast<size_t>(offset);
            headLength = t.data.size();
        }
        file.insert(file.end(), t.tag.begin(), t.tag.end());
        const uint32_t checksum = tableChecksum(t.data);
        tablesSum += checksum;
        appendUInt32BE(file, checksum);
        appendUInt32BE(file, static_cast<uint32_t>(offset));
        appendUInt32BE(file, static_cast<uint32_t>(t.data.size()));
        // Must advance exactly as the padding in the copy loop does, or the recorded offsets would
        // miss their tables.
        offset += (uint64_t{t.data.size()} + 3) & ~uint64_t{3};
    }
    // At this point the file holds only the header and directory. Their length, 12 + 16 * n, is a
    // multiple of four, so this sum and the tables' word sums can simply be added.
    const uint32_t directorySum = tableChecksum(file);
    for (const TableView& t : sorted) {
        file.insert(file.end(), t.data.begin(), t.data.end());
        file.resize((file.size() + 3) & ~size_t{3}, 0);
    }

    if (headAt && *headLength >= 12) {
        // Unsigned subtraction wraps modulo 2^32, as the checksum requires. The sums were taken
        // with this field at zero, so storing the difference brings the file's total to the magic
        // value.
        base::store<uint32_t>(file, *headAt + 8, kChecksumMagic - (directorySum + tablesSum));
    }
    return file;
}

}  // namespace

// Checks the count before reserving; tag lengths and data sizes are checked in assembleViews. The
// views borrow from `tables`, while the returned file owns its bytes.
std::optional<std::vector<uint8_t>> assembleSfnt(std::span<const uint8_t> version, const SfntTableList& tables) {
    if (tables.empty() || tables.size() > kMaxTables) return std::nullopt;
    std::vector<TableView> views;
    views.reserve(tables.size());
    for (const SfntTable& t : tables) views.push_back({t.tag, t.data});
    return assembleViews(version, std::move(views));
}

// Stores each of the five names twice, once in Macintosh bytes and once in UTF-16, giving ten
// records whose strings are appended to a shared storage area.
std::optional<std::vector<uint8_t>> buildNameTable(std::string_view name) {
    struct Record {
        uint16_t platformID, encodingID, languageID, nameID, length, offset;
    };
    const std::string_view regular = "Regular";
    const std::pair<uint16_t, std::string_view> names[] = {{1, name}, {2, regular}, {3, name}, {4, name}, {6, name}};

    std::vector<Record> records;
    std::vector<uint8_t> storage;
    records.reserve(2 * std::size(names));
    storage.reserve(3 * (4 * name.size() + regular.size()));
    auto add = [&](uint16_t platform, uint16_t encoding, uint16_t language, uint16_t nameID,
                   const std::vector<uint8_t>& bytes) {
        // Lengths and offsets are 16-bit, so the storage may not pass 65535 bytes. An ASCII name
        // of n characters needs 3 * (4n + 7) bytes, so 5459 characters fit and 5460 fail.
        if (storage.size() + bytes.size() > 0xFFFF) return false;
        records.push_back({platform, encoding, language, nameID, static_cast<uint16_t>(bytes.size()),
                           static_cast<uint16_t>(storage.size())});
        storage.insert(storage.end(), bytes.begin(), bytes.end());
        return true;
    };
    // Imported faces are named in ASCII: their Macintosh bytes are the text
    // itself and their UTF-16 each byte after a zero.
    const auto ascii = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    for (const auto& [nameID, text] : names) {
        std::vector<uint8_t> utf16;
        std::vector<uint8_t> mac;
        if (ascii(text)) {
            mac.assign(text.begin(), text.end());
            utf16.reserve(2 * text.size());
            for (const char c : text) {
                utf16.push_back(0);
                utf16.push_back(static_cast<uint8_t>(c));
            }
        } else {
            for (char16_t u : base::utf8ToUtf16(text)) appendUInt16BE(utf16, u);
            mac = byteString(text);
        }
        if (!add(1, 0, 0, nameID, mac)) return std::nullopt;
        if (!add(3, 1, 0x0409, nameID, utf16)) return std::nullopt;
    }

    std::vector<uint8_t> table;
    table.reserve(6 + 12 * records.size() + storage.size());
    appendUInt16BE(table, 0);
    appendUInt16BE(table, static_cast<int64_t>(records.size()));
    // String storage starts right after the six-byte header and the records, at 6 + 12 * 10 = 126.
    // Record offsets count from there, not from the start of the table.
    appendUInt16BE(table, 6 + 12 * static_cast<int64_t>(records.size()));
    for (const Record& r : records) {
        for (uint16_t v : {r.platformID, r.encodingID, r.languageID, r.nameID, r.length, r.offset}) {
            appendUInt16BE(table, v);
        }
    }
    table.insert(table.end(), storage.begin(), storage.end());
    return table;
}

// Drops each table whose tag is among the replacements and then appends all replacements, so one
// with a new tag is simply added. A single carried table that runs past the file fails the whole
// call.
std::optional<std::vector<uint8_t>> replaceTables(std::span<const uint8_t> font, const SfntTableList& replacements) {
    if (font.size() < 4) return std::nullopt;
    auto tags = tableTags(font);
    if (!tags) return std::nullopt;
    auto replaced = [&](const std::string& tag) {
        return std::any_of(replacements.begin(), replacements.end(), [&](const SfntTable& t) { return t.tag == tag; });
    };

    // Look every table up before copying any: a hostile directory can point
    // hundreds of records at the same bytes, and tables that together claim
    // more than twice the file can only be overlapping ones.
    std::vector<std::pair<std::string, TableRange>> carried;
    uint64_t claimed = 0;
    for (const auto& tag : *tags) {
        if (replaced(tag)) continue;
        // Looks up by tag, so two records with the same tag both resolve to the first one's bytes,
        // and those bytes count twice in `claimed`.
        auto range = findTable(font, tag);
        if (!range) return std::nullopt;
        claimed += range->length;
        carried.emplace_back(tag, *range);
        if (carried.size() + replacements.size() > kMaxTables || claimed > 2 * uint64_t{font.size()})
            return std::nullopt;
    }

    // The carried tables are copied once, from the font into the new file.
    std::vector<TableView> views;
    views.reserve(carried.size() + replacements.size());
    // The tag must be bound by reference: the view points into the string held by `carried`, and a
    // copy would be gone after each pass. `carried` must not change from here on.
    for (const auto& [tag, range] : carried)
        views.push_back({tag, font.subspan(static_cast<size_t>(range.offset), static_cast<size_t>(range.length))});
    for (const SfntTable& t : replacements) views.push_back({t.tag, t.data});
    if (views.empty() || views.size() > kMaxTables) return std::nullopt;
    return assembleViews(font.first(4), std::move(views));
}

// Keeps the version tag and all tables but `name`, and the directory and checksums are written
// afresh. Fails when the name is too long for its table or the font's directory cannot be carried
// over.
std::optional<std::vector<uint8_t>> renameFont(std::span<const uint8_t> font, std::string_view newName) {
    auto name = buildNameTable(newName);
    if (!name) return std::nullopt;
    return replaceTables(font, {SfntTable{"name", std::move(*name)}});
}

}  // namespace EmbeddedFontImport
