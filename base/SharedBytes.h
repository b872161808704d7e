#pragma once
// Bytes that never change once made, held by every owner through one shared
// buffer: a font file goes from the page that brought it to the document,
// the text measurer and the font layer, each of which keeps it for as long
// as the process runs, so copies share the buffer instead of the bytes.
// Reads like a const vector of bytes (data, size, iteration, span); two of
// them are equal when their bytes are.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace base {

class SharedBytes {
public:
    using Buffer = std::vector<uint8_t>;
    using value_type = uint8_t;
    using const_iterator = const uint8_t*;
    using iterator = const uint8_t*;

    SharedBytes() = default;
    // Takes the vector's bytes (moved, not copied, when given a temporary;
    // explicit, so that no copy is made unasked).
    explicit SharedBytes(Buffer bytes) : buffer_(std::make_shared<const Buffer>(std::move(bytes))) {}
    SharedBytes(std::initializer_list<uint8_t> bytes) : SharedBytes(Buffer(bytes)) {}
    // Shares a buffer someone else holds (null reads as no bytes).
    explicit SharedBytes(std::shared_ptr<const Buffer> buffer) : buffer_(std::move(buffer)) {}

    const uint8_t* data() const { return buffer_ ? buffer_->data() : nullptr; }
    size_t size() const { return buffer_ ? buffer_->size() : 0; }
    bool empty() const { return size() == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    uint8_t operator[](size_t k) const { return data()[k]; }
    std::span<const uint8_t> span() const { return {data(), size()}; }
    operator std::span<const uint8_t>() const { return span(); }  // NOLINT(google-explicit-constructor)
    // The bytes as the vector they are held in, for code that reads vectors.
    const Buffer& vector() const { return buffer_ ? *buffer_ : empty_(); }
    operator const Buffer&() const { return vector(); }  // NOLINT(google-explicit-constructor)

    // The buffer itself, for an owner that keeps it (null when empty-made).
    const std::shared_ptr<const Buffer>& buffer() const { return buffer_; }

    friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
        return a.buffer_ == b.buffer_ || std::ranges::equal(a.span(), b.span());
    }
    friend bool operator==(const SharedBytes& a, const Buffer& b) { return std::ranges::equal(a.span(), b); }

private:
    static const Buffer& empty_() {
        static const Buffer none;
        return none;
    }
    std::shared_ptr<const Buffer> buffer_;
};

}  // namespace base
