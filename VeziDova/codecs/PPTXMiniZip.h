#pragma once
// The read-only ZIP reader of the PowerPoint import: the archive is indexed
// once from its central directory, and the bytes of an entry are handed out
// by name. Only what PowerPoint packages use is supported: stored and
// deflated entries, sizes from the central directory, no ZIP64, no
// encryption, no data descriptors.
//
// A package is hostile input. Every entry is capped by the size its directory
// record declares and by a limit of its own, and all the bytes one reader
// hands out, counted every time an entry is decoded (entries whose data
// overlap count once each), by a budget for the whole import: a few
// kilobytes of crafted deflate data cannot make the program allocate
// gigabytes. An entry past a cap is unreadable, like a damaged one. A decoded
// entry is kept, so asking for it again neither decodes nor counts it again.
//
// One thread at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PPTXZipLimits {
    // The largest entry that is decoded at all.
    uint64_t maxEntryBytes = uint64_t{256} << 20;
    // All the bytes decoded through one reader.
    uint64_t maxTotalBytes = uint64_t{1} << 30;
};

class PPTXMiniZip {
public:
    struct Entry {
        uint16_t method = 0;
        uint64_t comp = 0;
        uint64_t uncomp = 0;
        uint64_t localOffset = 0;
    };
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    // Nothing when no end-of-central-directory record lies in the last
    // 65,558 bytes or no entry could be indexed.
    static std::optional<PPTXMiniZip> init(std::vector<uint8_t> data, PPTXZipLimits limits = {});

    // The uncompressed bytes of the entry; nothing when it is absent, damaged,
    // of another method than stored or deflated, larger than it declares or
    // past a cap.
    Bytes entryData(std::string_view name);

    const std::map<std::string, Entry, std::less<>>& entries() const { return entries_; }
    // Bytes decoded so far, for the budget.
    uint64_t decodedBytes() const { return decoded_; }

    // Little-endian reads that give 0 when a byte would lie past the end.
    static uint32_t readUInt32LE(std::span<const uint8_t> data, uint64_t offset);
    static uint16_t readUInt16LE(std::span<const uint8_t> data, uint64_t offset);

    // The lower-cased text after the last dot of a part name's last path
    // component (a media part's type); empty when it has none.
    static std::string mediaExtension(std::string_view name);

private:
    std::shared_ptr<const std::vector<uint8_t>> data_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::map<std::string, Bytes, std::less<>> decodedEntries_;
    PPTXZipLimits limits_;
    uint64_t decoded_ = 0;
};
