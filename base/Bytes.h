#pragma once
// Fixed-width integers in byte arrays, in either byte order: checked reads
// at an offset, a cursor that reads one value after the other, and appends.
// Font tables, ICC profiles, CFF data and the like come from files, so no
// read here ever touches a byte outside its array: a read that does not fit
// says so (an empty optional, or a cursor that is no longer ok()) and gives 0.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace base {

enum class ByteOrder { big, little };

namespace detail {

// The N bytes at p as an unsigned number; the caller has checked that they exist.
template <size_t N>
constexpr uint64_t loadUnsigned(const uint8_t* p, ByteOrder order) {
    uint64_t v = 0;
    if (order == ByteOrder::big) {
        for (size_t k = 0; k < N; ++k) v = (v << 8) | p[k];
    } else {
        for (size_t k = N; k-- > 0;) v = (v << 8) | p[k];
    }
    return v;
}

// The low N bytes of an unsigned number read as two's complement.
template <size_t N>
constexpr int64_t signExtend(uint64_t v) {
    if constexpr (N == 8) {
        return static_cast<int64_t>(v);
    } else {
        const uint64_t sign = uint64_t{1} << (8 * N - 1);
        return static_cast<int64_t>(v ^ sign) - static_cast<int64_t>(sign);
    }
}

constexpr bool fits(size_t size, uint64_t at, uint64_t count) { return at <= size && count <= size - at; }

template <typename T, size_t N>
constexpr std::optional<T> readAt(std::span<const uint8_t> bytes, uint64_t at, ByteOrder order) {
    if (!fits(bytes.size(), at, N)) return std::nullopt;
    const uint64_t v = loadUnsigned<N>(bytes.data() + at, order);
    if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(signExtend<N>(v));
    } else {
        return static_cast<T>(v);
    }
}

template <size_t N>
void appendUnsigned(std::vector<uint8_t>& out, uint64_t v, ByteOrder order) {
    uint8_t b[N];
    for (size_t k = 0; k < N; ++k) {
        const size_t shift = order == ByteOrder::big ? 8 * (N - 1 - k) : 8 * k;
        b[k] = static_cast<uint8_t>(v >> shift);
    }
    out.insert(out.end(), b, b + N);
}

template <size_t N>
bool storeUnsigned(std::span<uint8_t> bytes, uint64_t at, uint64_t v, ByteOrder order) {
    if (!fits(bytes.size(), at, N)) return false;
    for (size_t k = 0; k < N; ++k) {
        const size_t shift = order == ByteOrder::big ? 8 * (N - 1 - k) : 8 * k;
        bytes[at + k] = static_cast<uint8_t>(v >> shift);
    }
    return true;
}

}  // namespace detail

// The value whose bytes start at `at`; nothing when they do not all lie in
// the array (offsets come from files, so the test cannot overflow). The
// 24-bit forms give the three bytes as an unsigned or sign-extended value.
inline std::optional<uint8_t> readU8(std::span<const uint8_t> b, uint64_t at) {
    return detail::readAt<uint8_t, 1>(b, at, ByteOrder::big);
}
inline std::optional<int8_t> readI8(std::span<const uint8_t> b, uint64_t at) {
    return detail::readAt<int8_t, 1>(b, at, ByteOrder::big);
}
inline std::optional<uint16_t> readU16(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<uint16_t, 2>(b, at, o);
}
inline std::optional<int16_t> readI16(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<int16_t, 2>(b, at, o);
}
inline std::optional<uint32_t> readU24(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<uint32_t, 3>(b, at, o);
}
inline std::optional<int32_t> readI24(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<int32_t, 3>(b, at, o);
}
inline std::optional<uint32_t> readU32(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<uint32_t, 4>(b, at, o);
}
inline std::optional<int32_t> readI32(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<int32_t, 4>(b, at, o);
}
inline std::optional<uint64_t> readU64(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<uint64_t, 8>(b, at, o);
}
inline std::optional<int64_t> readI64(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<int64_t, 8>(b, at, o);
}

// Reads values one after the other. A read that runs past the end gives 0,
// moves the cursor to the end and leaves the reader failed for good, so a
// parser can read a whole record and check ok() once.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes, ByteOrder order = ByteOrder::big)
        : bytes_(bytes), order_(order) {}

    uint64_t size() const { return bytes_.size(); }
    uint64_t position() const { return pos_; }
    uint64_t remaining() const { return bytes_.size() - pos_; }
    bool ok() const { return ok_; }

    // Moves to an absolute position; a position past the end fails the reader.
    bool seek(uint64_t position) {
        if (position > bytes_.size()) return fail();
        pos_ = position;
        return true;
    }
    bool skip(uint64_t count) { return count <= remaining() ? seek(pos_ + count) : fail(); }

    uint8_t u8() { return static_cast<uint8_t>(next<1>()); }
    uint16_t u16() { return static_cast<uint16_t>(next<2>()); }
    uint32_t u24() { return static_cast<uint32_t>(next<3>()); }
    uint32_t u32() { return static_cast<uint32_t>(next<4>()); }
    uint64_t u64() { return next<8>(); }
    int8_t i8() { return static_cast<int8_t>(detail::signExtend<1>(next<1>())); }
    int16_t i16() { return static_cast<int16_t>(detail::signExtend<2>(next<2>())); }
    int32_t i24() { return static_cast<int32_t>(detail::signExtend<3>(next<3>())); }
    int32_t i32() { return static_cast<int32_t>(detail::signExtend<4>(next<4>())); }
    int64_t i64() { return detail::signExtend<8>(next<8>()); }

    // The next count bytes, or an empty span (and a failed reader) when fewer remain.
    std::span<const uint8_t> take(uint64_t count) {
        if (count > remaining()) {
            fail();
            return {};
        }
        const auto out = bytes_.subspan(static_cast<size_t>(pos_), static_cast<size_t>(count));
        pos_ += count;
        return out;
    }

private:
    bool fail() {
        ok_ = false;
        pos_ = bytes_.size();
        return false;
    }

    template <size_t N>
    uint64_t next() {
        if (remaining() < N) {
            fail();
            return 0;
        }
        const uint64_t v = detail::loadUnsigned<N>(bytes_.data() + pos_, order_);
        pos_ += N;
        return v;
    }

    std::span<const uint8_t> bytes_;
    ByteOrder order_;
    uint64_t pos_ = 0;
    bool ok_ = true;
};

// Appends the low 16, 24, 32 or 64 bits of the value (a negative value in two's
// complement: appendU16(out, -200) writes FF 38).
inline void appendU8(std::vector<uint8_t>& out, uint64_t v) { out.push_back(static_cast<uint8_t>(v)); }
inline void appendU16(std::vector<uint8_t>& out, uint64_t v, ByteOrder o = ByteOrder::big) {
    detail::appendUnsigned<2>(out, v, o);
}
inline void appendU24(std::vector<uint8_t>& out, uint64_t v, ByteOrder o = ByteOrder::big) {
    detail::appendUnsigned<3>(out, v, o);
}
inline void appendU32(std::vector<uint8_t>& out, uint64_t v, ByteOrder o = ByteOrder::big) {
    detail::appendUnsigned<4>(out, v, o);
}
inline void appendU64(std::vector<uint8_t>& out, uint64_t v, ByteOrder o = ByteOrder::big) {
    detail::appendUnsigned<8>(out, v, o);
}

// Overwrites the bytes at `at` with the low bits of the value; false, and
// nothing written, when they do not all lie in the array.
inline bool storeU16(std::span<uint8_t> bytes, uint64_t at, uint64_t v, ByteOrder o = ByteOrder::big) {
    return detail::storeUnsigned<2>(bytes, at, v, o);
}
inline bool storeU32(std::span<uint8_t> bytes, uint64_t at, uint64_t v, ByteOrder o = ByteOrder::big) {
    return detail::storeUnsigned<4>(bytes, at, v, o);
}

// The bytes of a text, without terminator (text in this program is UTF-8, so
// these are its encoding).
inline std::vector<uint8_t> bytesOf(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A copy of `count` bytes from `offset`; nothing when the range does not lie
// inside the array.
inline std::optional<std::vector<uint8_t>> copyRange(std::span<const uint8_t> bytes, uint64_t offset,
                                                     uint64_t count) {
    if (!detail::fits(bytes.size(), offset, count)) return std::nullopt;
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(count));
}

}  // namespace base
