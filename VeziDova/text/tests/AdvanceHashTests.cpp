/*
 * Checks an open hash table of advances against a `std::map` fed the same random stores, then its
 * edge cases. The traits passed in supply the hash and the key that marks an empty slot, so one
 * template runs with both a mixing and a colliding hash.
 */
#include "VeziDova/text/AdvanceHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

struct Key {
    uint32_t a = 0;
    uint32_t b = 0;
    bool operator==(const Key&) const = default;
};

// A deliberately poor hash, so that probe sequences collide and wrap.
struct CollidingTraits {
    static uint64_t hash(const Key& k) { return k.a % 4; }
    static Key empty() { return {UINT32_MAX, UINT32_MAX}; }
};

struct MixedTraits {
    // Both halves enter the mix, `a` on top: {1, 2} goes in as 0x100000002.
    static uint64_t hash(const Key& k) { return advanceHashMix((uint64_t{k.a} << 32) | k.b); }
    static Key empty() { return {UINT32_MAX, UINT32_MAX}; }
};

template <typename Traits>
void agreesWithAMap(size_t count) {
    AdvanceHash<Key, Traits> table;
    std::map<std::pair<uint32_t, uint32_t>, double> reference;
    std::mt19937 rng(3);
    for (size_t i = 0; i < count; ++i) {
        // At most 500 × 7 = 3500 distinct keys, so 5000 rounds must also replace values; none
        // equals the empty key.
        const Key k{static_cast<uint32_t>(rng() % 500), static_cast<uint32_t>(rng() % 7)};
        const double v = static_cast<double>(rng() % 1000) / 8;
        // Looked up before the map is written below, since `operator[]` inserts the key.
        const bool fresh = reference.find({k.a, k.b}) == reference.end();
        EXPECT_EQ(table.store(k, v), fresh);
        reference[{k.a, k.b}] = v;
        ASSERT_EQ(table.size(), reference.size());
    }
    // Runs past the stored ranges (500 and 7), so absent keys are looked up too.
    for (uint32_t a = 0; a < 520; ++a) {
        for (uint32_t b = 0; b < 8; ++b) {
            const auto it = reference.find({a, b});
            const double* found = table.find({a, b});
            if (it == reference.end()) {
                EXPECT_EQ(found, nullptr) << a << "," << b;
            } else {
                ASSERT_NE(found, nullptr) << a << "," << b;
                EXPECT_EQ(*found, it->second);
            }
        }
    }
}

TEST(AdvanceHashTest, AgreesWithAMapThroughGrowthAndReplacement) {
    agreesWithAMap<MixedTraits>(5000);
    agreesWithAMap<CollidingTraits>(600);
}

TEST(AdvanceHashTest, EmptyKeyIsNeverStoredAndClearEmpties) {
    AdvanceHash<Key, MixedTraits> table;
    EXPECT_EQ(table.find({1, 2}), nullptr);
    EXPECT_FALSE(table.store(MixedTraits::empty(), 1.0));
    EXPECT_EQ(table.find(MixedTraits::empty()), nullptr);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.store({1, 2}, 3.5));
    // False means replaced here, but refused for the empty key above.
    EXPECT_FALSE(table.store({1, 2}, 4.5));
    EXPECT_EQ(*table.find({1, 2}), 4.5);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find({1, 2}), nullptr);
    EXPECT_TRUE(table.store({1, 2}, 5.5));
    EXPECT_EQ(*table.find({1, 2}), 5.5);
}

}  // namespace
