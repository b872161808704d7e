#pragma once
// Reads a metafile's bytes back as records for tests: each record's type,
// offset and bytes, after checking that every size is at least 8, a multiple
// of 4 and inside the file. Fields are read little-endian at record offsets.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/EmfFormat.h"

namespace emf_test {

struct Record {
    uint32_t type = 0;
    size_t offset = 0;  // in the file
    std::string bytes;  // the whole record, type and size included

    uint32_t u32(size_t at) const {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
    uint16_t u16(size_t at) const {
        uint16_t v = 0;
        if (at + 2 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 2);
        return v;
    }
    float f32(size_t at) const {
        const uint32_t v = u32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    std::vector<int32_t> ints(size_t at, size_t count) const {
        std::vector<int32_t> out;
        for (size_t i = 0; i < count; ++i) out.push_back(i32(at + 4 * i));
        return out;
    }
};

// Nothing when a record's size is not a multiple of 4, below 8 or runs past
// the end.
inline std::optional<std::vector<Record>> walk(const std::string& file) {
    std::vector<Record> out;
    size_t at = 0;
    while (at < file.size()) {
        if (file.size() - at < 8) return std::nullopt;
        uint32_t type, size;
        std::memcpy(&type, file.data() + at, 4);
        std::memcpy(&size, file.data() + at + 4, 4);
        if (size < 8 || size % 4 != 0 || size > file.size() - at) return std::nullopt;
        out.push_back(Record{type, at, file.substr(at, size)});
        at += size;
    }
    return out;
}

inline std::vector<uint32_t> types(const std::vector<Record>& records) {
    std::vector<uint32_t> out;
    for (const Record& r : records) out.push_back(r.type);
    return out;
}

// The records between the header and EOF.
inline std::vector<Record> body(const std::vector<Record>& records) {
    if (records.size() < 2) return {};
    return std::vector<Record>(records.begin() + 1, records.end() - 1);
}

}  // namespace emf_test
