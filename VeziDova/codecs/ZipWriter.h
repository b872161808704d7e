#pragma once
// A ZIP archive built from named files: stored entries, a fixed date
// (1 January 1980), no extra fields, no data descriptors, no ZIP64. Files
// keep the order they were added in; names are neither sorted nor checked for
// repeats. The archive is built in memory, or handed to an output piece by
// piece as each file is added, keeping only the directory.
//
// The plain format holds at most 65535 entries, names of at most 65535 bytes,
// and sizes and offsets below 4 GiB. A file that would break one of these is
// refused with ZipWriterError when it is added, and the writer stays as it
// was, so an archive is never written with wrapped-around fields.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/LocalizedError.h"

enum class ZipLimitProblem { none, nameTooLong, tooManyEntries, archiveTooLarge };

class ZipWriterError : public base::LocalizedError {
public:
    ZipWriterError(ZipLimitProblem problem, const std::string& message)
        : base::LocalizedError(message), problem(problem) {}
    ZipLimitProblem problem;
};

struct ZipLimits {
    uint64_t maxEntries = 65535;
    uint64_t maxNameBytes = 65535;
    // The whole archive, end record included. Below 4 GiB every size and
    // offset field holds its value, and none can be 0xFFFFFFFF, which readers
    // take as a pointer to ZIP64 records.
    uint64_t maxArchiveBytes = 0xFFFFFFFF;
};

class ZipWriter {
public:
    static constexpr uint64_t kLocalHeaderBytes = 30;
    static constexpr uint64_t kCentralHeaderBytes = 46;
    static constexpr uint64_t kEndRecordBytes = 22;

    // Takes the archive's bytes in the order they are written.
    using Output = std::function<void(std::span<const uint8_t> bytes)>;

    // Limits can only be tightened (tests use small ones); looser values are
    // clamped to the format's.
    explicit ZipWriter(ZipLimits limits = {});
    // A writer that hands each file to output as it is added.
    explicit ZipWriter(Output output, ZipLimits limits = {});

    // Appends one stored file. Throws ZipWriterError when the archive could not
    // hold it; throws std::logic_error after finish().
    void addFile(std::string_view name, std::span<const uint8_t> data);

    // Appends the central directory and end record and hands over the archive
    // (empty for a writer with an output, which has had all of it). Call once;
    // the writer accepts nothing afterwards.
    std::vector<uint8_t> finish();

    // Whether one more file fits: entryCount files written so far, their local
    // headers and data taking localBytes and their directory records
    // directoryBytes.
    static ZipLimitProblem checkAdd(const ZipLimits& limits, uint64_t entryCount,
                                    uint64_t localBytes, uint64_t directoryBytes,
                                    uint64_t nameBytes, uint64_t dataBytes);

private:
    struct Entry {
        std::string name;
        uint32_t size = 0;
        uint32_t crc = 0;
        uint32_t localHeaderOffset = 0;
    };

    // Hands out_ to the output, if there is one.
    void drain();

    ZipLimits limits_;
    std::vector<Entry> entries_;
    uint64_t directoryBytes_ = 0;
    std::vector<uint8_t> out_;
    Output output_;
    uint64_t drained_ = 0;  // bytes handed to the output
    bool finished_ = false;
};
