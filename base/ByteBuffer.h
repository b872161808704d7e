#pragma once
// A heap array of bytes of fixed size for large pixel stores that start out
// zero and are mostly never written (a glyph atlas holds a few hundred
// glyphs in 4 MB). A large one is mapped from the system itself, whose fresh
// pages read as zeros without being written, so the parts nobody draws into
// cost neither a page fault nor a pass of memset, and freeing them is as
// cheap. (calloc does the same only while the allocator maps large blocks
// itself; a process that keeps large blocks in its heap would have it clear
// memory used before, page by page.) Small ones come from calloc.

#include <sys/mman.h>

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
        if (size >= kMappedFrom) {
            void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            b.bytes_ = std::unique_ptr<uint8_t[], Free>(static_cast<uint8_t*>(p), Free{size});
        } else {
            b.bytes_.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
            if (!b.bytes_) throw std::bad_alloc();
        }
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
    static constexpr size_t kMappedFrom = size_t{256} << 10;

    struct Free {
        Free() noexcept : mapped(0) {}
        explicit Free(size_t length) noexcept : mapped(length) {}
        size_t mapped;  // the length of a mapping; 0 for a heap block
        void operator()(uint8_t* p) const noexcept {
            if (mapped != 0) {
                ::munmap(p, mapped);
            } else {
                std::free(p);
            }
        }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
};

}  // namespace base
