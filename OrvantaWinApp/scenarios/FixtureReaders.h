#pragma once
// Readers with which scenarios check what the program wrote, independent of
// its own importers: one stored entry of a ZIP package (the PPTX export), and
// the numbers of a line of exported text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ZipEntryLocation {
    uint64_t localHeaderOffset = 0;
    uint64_t uncompressedSize = 0;
    uint16_t method = 0;  // 0: stored
};

// The entry's central directory record, found from the end record (searched
// within the last 65,557 bytes); nothing for any malformation.
std::optional<ZipEntryLocation> findZipEntry(std::span<const uint8_t> archive, std::string_view name);
// The 32-bit little-endian number at pos, or 0 when pos + 4 passes limit.
uint32_t readUInt32LEAt(uint64_t pos, uint64_t limit, std::span<const uint8_t> bytes);
std::optional<uint64_t> zipEntrySize(std::span<const uint8_t> archive, std::string_view name);
// The data of a stored (uncompressed) entry; nothing for a compressed one,
// a local header that is not there, or data that runs past the end.
std::optional<std::vector<uint8_t>> zipEntryBytes(std::span<const uint8_t> archive, std::string_view name);

// The numbers among the blank-separated pieces of a text, square brackets at
// either end of a piece stripped first; pieces that are not numbers dropped.
std::vector<double> numbersInBracketedText(std::string_view text);
// The same without stripping brackets.
std::vector<double> numbersInText(std::string_view text);
