/*
 * Serialises an archive through one byte buffer, out_: addFile writes a local header and the data
 * and remembers an Entry, and finish turns the remembered entries into the central directory and
 * closes with the end record. With an output set, drain empties the buffer into it and drained_
 * counts what has left, so drained_ + out_.size() is the current archive offset in both modes.
 * addFile consults checkAdd before it changes any state, and the narrowing casts here rely on that
 * bound.
 */
#include "VeziDova/codecs/ZipWriter.h"

#include <algorithm>

#include "VeziDova/codecs/CRC32.h"
#include "base/Bytes.h"

namespace {

constexpr uint16_t kVersion = 20;
// Year since 1980 from bit 9, month from bit 5, day below: 0 << 9 | 1 << 5 | 1 = 0x21.
constexpr uint16_t kDosDate1980 = 0x0021;  // a fixed stamp keeps archives reproducible

// Every integer of the format is little-endian.
void put16(std::vector<uint8_t>& out, uint16_t v) { base::append<uint16_t>(out, v, base::ByteOrder::little); }
void put32(std::vector<uint8_t>& out, uint32_t v) { base::append<uint32_t>(out, v, base::ByteOrder::little); }

void putName(std::vector<uint8_t>& out, std::string_view name) {
    out.insert(out.end(), name.begin(), name.end());
}

// False on overflow, when sum holds the wrapped value and must not be used.
bool addChecked(uint64_t& sum, uint64_t v) {
    return !__builtin_add_overflow(sum, v, &sum);
}

}  // namespace

ZipWriter::ZipWriter(ZipLimits limits) : limits_(limits) {
    const ZipLimits format;
    limits_.maxEntries = std::min(limits_.maxEntries, format.maxEntries);
    limits_.maxNameBytes = std::min(limits_.maxNameBytes, format.maxNameBytes);
    limits_.maxArchiveBytes = std::min(limits_.maxArchiveBytes, format.maxArchiveBytes);
}

// Delegates so that the limits are clamped here too.
ZipWriter::ZipWriter(Output output, ZipLimits limits) : ZipWriter(limits) { output_ = std::move(output); }

// Moves bytes from out_.size() to drained_, so their sum, the archive offset, stays the same.
void ZipWriter::drain() {
    if (!output_ || out_.empty()) return;
    output_(out_);
    drained_ += out_.size();
    out_.clear();
}

ZipLimitProblem ZipWriter::checkAdd(const ZipLimits& limits, uint64_t entryCount,
                                    uint64_t localBytes, uint64_t directoryBytes,
                                    uint64_t nameBytes, uint64_t dataBytes) {
    if (nameBytes > limits.maxNameBytes) return ZipLimitProblem::nameTooLong;
    // entryCount excludes the new file: with a limit of 65535, a count of 65534 still passes and
    // 65535 is refused.
    if (entryCount >= limits.maxEntries) return ZipLimitProblem::tooManyEntries;
    // The archive as it would stand if this were the last file: every local
    // part, every directory record and the end record.
    uint64_t total = localBytes;
    // The name counts twice, in the local header and in the directory record. A first file with a
    // 5-byte name and 10 data bytes gives 30 + 5 + 10 + 0 + 46 + 5 + 22 = 118.
    bool fits = addChecked(total, kLocalHeaderBytes) && addChecked(total, nameBytes) &&
                addChecked(total, dataBytes) && addChecked(total, directoryBytes) &&
                addChecked(total, kCentralHeaderBytes) && addChecked(total, nameBytes) &&
                addChecked(total, kEndRecordBytes);
    if (!fits || total > limits.maxArchiveBytes) return ZipLimitProblem::archiveTooLarge;
    return ZipLimitProblem::none;
}

void ZipWriter::addFile(std::string_view name, std::span<const uint8_t> data) {
    if (finished_) throw std::logic_error("ZipWriter::addFile after finish");
    switch (checkAdd(limits_, entries_.size(), drained_ + out_.size(), directoryBytes_, name.size(), data.size())) {
    case ZipLimitProblem::none:
        break;
    case ZipLimitProblem::nameTooLong:
        throw ZipWriterError(ZipLimitProblem::nameTooLong, "ZIP entry name longer than 65535 bytes");
    case ZipLimitProblem::tooManyEntries:
        throw ZipWriterError(ZipLimitProblem::tooManyEntries, "ZIP archive would exceed 65535 entries");
    case ZipLimitProblem::archiveTooLarge:
        throw ZipWriterError(ZipLimitProblem::archiveTooLarge, "ZIP archive would reach 4 GiB");
    }

    // checkAdd has bounded every value below to the 32-bit fields.
    Entry entry;
    entry.name = std::string(name);
    entry.size = static_cast<uint32_t>(data.size());
    entry.crc = crc32(data);
    // Taken before the header is written, so it points at the signature.
    entry.localHeaderOffset = static_cast<uint32_t>(drained_ + out_.size());

    put32(out_, 0x04034B50);
    put16(out_, kVersion);
    put16(out_, 0);  // flags: bit 11 stays clear, as the program has always written names
    put16(out_, 0);  // stored
    put16(out_, 0);  // time 00:00:00
    put16(out_, kDosDate1980);
    put32(out_, entry.crc);
    // Compressed and uncompressed size are equal because the data is stored.
    put32(out_, entry.size);
    put32(out_, entry.size);
    put16(out_, static_cast<uint16_t>(name.size()));
    put16(out_, 0);
    putName(out_, name);
    // The data bypasses out_, so the buffered header has to be drained first to keep the archive's
    // byte order.
    if (output_) {
        // The data goes out as it is, without a copy.
        drain();
        output_(data);
        drained_ += data.size();
    } else {
        out_.insert(out_.end(), data.begin(), data.end());
    }

    // Must match what finish writes per entry, since the next checkAdd counts on it.
    directoryBytes_ += kCentralHeaderBytes + name.size();
    entries_.push_back(std::move(entry));
}

std::vector<uint8_t> ZipWriter::finish() {
    if (finished_) throw std::logic_error("ZipWriter::finish called twice");
    // Set before any output, so the writer stays closed even if the output throws.
    finished_ = true;
    const auto start = static_cast<uint32_t>(drained_ + out_.size());
    out_.reserve(out_.size() + directoryBytes_ + kEndRecordBytes);
    for (const Entry& e : entries_) {
        put32(out_, 0x02014B50);
        put16(out_, kVersion);  // made by: host 0, format version 2.0
        put16(out_, kVersion);
        put16(out_, 0);
        put16(out_, 0);
        put16(out_, 0);
        put16(out_, kDosDate1980);
        put32(out_, e.crc);
        put32(out_, e.size);
        put32(out_, e.size);
        put16(out_, static_cast<uint16_t>(e.name.size()));
        put16(out_, 0);  // extra
        put16(out_, 0);  // comment
        put16(out_, 0);  // disk
        put16(out_, 0);  // internal attributes
        put32(out_, 0);  // external attributes
        put32(out_, e.localHeaderOffset);
        putName(out_, e.name);
    }
    // Nothing drains inside the loop, so this is the records alone: 46 + 5 = 51 for one 5-byte
    // name.
    const auto size = static_cast<uint32_t>(drained_ + out_.size() - start);
    const auto count = static_cast<uint16_t>(entries_.size());
    put32(out_, 0x06054B50);
    put16(out_, 0);
    put16(out_, 0);
    // Entries on this disk, then in total; a single-disk archive has the same number in both.
    put16(out_, count);
    put16(out_, count);
    put32(out_, size);
    put32(out_, start);
    put16(out_, 0);
    drain();
    // out_ is a member, so a plain return would copy the archive.
    return std::move(out_);
}
