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

// The n bytes at p as an unsigned number; the caller has checked that they exist.
constexpr uint64_t loadUnsigned(const uint8_t* p, size_t n, ByteOrder order) {
    uint64_t v = 0;
    if (order == ByteOrder::big) {
        for (size_t k = 0; k < n; ++k) v = (v << 8) | p[k];
    } else {
        for (size_t k = n; k-- > 0;) v = (v << 8) | p[k];
    }
    return v;
}

constexpr void putUnsigned(uint8_t* p, size_t n, uint64_t v, ByteOrder order) {
    for (size_t k = 0; k < n; ++k) {
        const size_t shift = order == ByteOrder::big ? 8 * (n - 1 - k) : 8 * k;
        p[k] = static_cast<uint8_t>(v >> shift);
    }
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
    const uint64_t v = loadUnsigned(bytes.data() + at, N, order);
    if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(signExtend<N>(v));
    } else {
        return static_cast<T>(v);
    }
}

inline void appendUnsigned(std::vector<uint8_t>& out, uint64_t v, size_t n, ByteOrder order) {
    uint8_t b[8];
    putUnsigned(b, n, v, order);
    out.insert(out.end(), b, b + n);
}

inline bool storeUnsigned(std::span<uint8_t> bytes, uint64_t at, uint64_t v, size_t n, ByteOrder order) {
    if (!fits(bytes.size(), at, n)) return false;
    putUnsigned(bytes.data() + at, n, v, order);
    return true;
}

}  // namespace detail

// The value whose bytes start at `at`, for any integer type of 1, 2, 4 or 8
// bytes (read<uint16_t>, read<int32_t>, ...); nothing when the bytes do not
// all lie in the array (offsets come from files, so the test cannot overflow).
template <typename T>
    requires std::is_integral_v<T>
constexpr std::optional<T> read(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<T, sizeof(T)>(b, at, o);
}

// Three bytes as an unsigned or a sign-extended value.
inline std::optional<uint32_t> readU24(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<uint32_t, 3>(b, at, o);
}
inline std::optional<int32_t> readI24(std::span<const uint8_t> b, uint64_t at, ByteOrder o = ByteOrder::big) {
    return detail::readAt<int32_t, 3>(b, at, o);
}

// An unsigned number of 1 to 8 bytes whose width the data gives (CFF offsets);
// nothing for another width or bytes that do not all lie in the array.
inline std::optional<uint64_t> readUnsigned(std::span<const uint8_t> b, uint64_t at, size_t width,
                                            ByteOrder o = ByteOrder::big) {
    if (width < 1 || width > 8 || !detail::fits(b.size(), at, width)) return std::nullopt;
    return detail::loadUnsigned(b.data() + at, width, o);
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
        const uint64_t v = detail::loadUnsigned(bytes_.data() + pos_, N, order_);
        pos_ += N;
        return v;
    }

    std::span<const uint8_t> bytes_;
    ByteOrder order_;
    uint64_t pos_ = 0;
    bool ok_ = true;
};

// Appends the low bytes of the value in the width of T, which is always given
// (append<uint16_t>(out, v)); a negative value in two's complement, so
// append<int16_t>(out, -200) writes FF 38.
template <typename T>
    requires std::is_integral_v<T>
void append(std::vector<uint8_t>& out, uint64_t v, ByteOrder o = ByteOrder::big) {
    detail::appendUnsigned(out, v, sizeof(T), o);
}

// The low three bytes.
inline void appendU24(std::vector<uint8_t>& out, uint64_t v, ByteOrder o = ByteOrder::big) {
    detail::appendUnsigned(out, v, 3, o);
}

// The low `width` bytes (1 to 8; other widths append nothing).
inline void appendUnsigned(std::vector<uint8_t>& out, uint64_t v, size_t width, ByteOrder o = ByteOrder::big) {
    if (width >= 1 && width <= 8) detail::appendUnsigned(out, v, width, o);
}

// Overwrites the bytes at `at` with the value in the width of T; false, and
// nothing written, when they do not all lie in the array.
template <typename T>
    requires std::is_integral_v<T>
bool store(std::span<uint8_t> bytes, uint64_t at, uint64_t v, ByteOrder o = ByteOrder::big) {
    return detail::storeUnsigned(bytes, at, v, sizeof(T), o);
}

// Bytes a parser holds in a string (file contents read as text), as the
// readers here take them.
inline std::span<const uint8_t> byteSpan(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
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
