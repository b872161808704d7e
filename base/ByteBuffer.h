#pragma once
// A heap array of bytes of fixed size for large pixel stores that start out
// zero and are mostly never written (a glyph atlas holds a few hundred
// glyphs in 4 MB). Its zeros come from calloc, which takes fresh pages from
// the system without writing them, so the parts nobody draws into cost
// neither a page fault nor a pass of memset, and freeing them is as cheap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace base {

class ByteBuffer {
public:
    ByteBuffer() = default;

    // Throws std::bad_alloc when the memory cannot be had.
    static ByteBuffer zeroed(size_t size) {
        ByteBuffer b;
        if (size == 0) return b;
        b.bytes_.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
        if (!b.bytes_) throw std::bad_alloc();
        b.size_ = size;
        return b;
    }

    static ByteBuffer copyOf(std::span<const uint8_t> bytes) {
        ByteBuffer b;
        if (bytes.empty()) return b;
        b.bytes_.reset(static_cast<uint8_t*>(std::malloc(bytes.size())));
        if (!b.bytes_) throw std::bad_alloc();
        std::memcpy(b.bytes_.get(), bytes.data(), bytes.size());
        b.size_ = bytes.size();
        return b;
    }

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t& operator[](size_t i) { return bytes_.get()[i]; }
    const uint8_t& operator[](size_t i) const { return bytes_.get()[i]; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    std::span<const uint8_t> span() const { return {data(), size_}; }
    std::vector<uint8_t> toVector() const { return {begin(), end()}; }

private:
    struct Free {
        void operator()(uint8_t* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
};

}  // namespace base
