#pragma once
// An open-addressing hash table from a small plain key to an advance width,
// for the metric caches: one array, linear probing, no allocation per entry.
// `Traits` supplies `static uint64_t hash(const Key&)` and
// `static Key empty()`, a key that is never stored and marks free slots.
// The table never removes single entries; its owner bounds it by clearing.

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Key, typename Traits>
class AdvanceHash {
public:
    const double* find(const Key& key) const {
        if (slots_.empty() || key == Traits::empty()) return nullptr;
        size_t i = static_cast<size_t>(Traits::hash(key)) & mask_;
        while (true) {
            const Slot& s = slots_[i];
            if (s.key == key) return &s.value;
            if (s.key == Traits::empty()) return nullptr;
            i = (i + 1) & mask_;
        }
    }

    // Inserts or replaces; true when the key was not present.
    bool store(const Key& key, double value) {
        if (key == Traits::empty()) return false;
        // At most three quarters full, so probe sequences stay short.
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        size_t i = static_cast<size_t>(Traits::hash(key)) & mask_;
        while (true) {
            Slot& s = slots_[i];
            if (s.key == key) {
                s.value = value;
                return false;
            }
            if (s.key == Traits::empty()) {
                s.key = key;
                s.value = value;
                ++count_;
                return true;
            }
            i = (i + 1) & mask_;
        }
    }

    size_t size() const { return count_; }

    // Empties the table and gives its memory back.
    void clear() {
        std::vector<Slot>().swap(slots_);
        mask_ = 0;
        count_ = 0;
    }

private:
    struct Slot {
        Key key = Traits::empty();
        double value = 0;
    };

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        const size_t capacity = old.empty() ? 16 : old.size() * 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        for (const Slot& s : old) {
            if (s.key == Traits::empty()) continue;
            size_t i = static_cast<size_t>(Traits::hash(s.key)) & mask_;
            while (!(slots_[i].key == Traits::empty())) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

// A 64-bit finaliser: spreads keys that differ in few bits (neighbouring code
// points, sizes a bucket apart) over the whole table.
inline uint64_t advanceHashMix(uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdull;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ull;
    v ^= v >> 33;
    return v;
}
