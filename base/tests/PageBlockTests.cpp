// Blocks mapped on their own: sizes rounded to huge pages, aligned, zero
// until written, advised onto huge pages where the system has them.

#include "base/PageBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kHuge = base::PageBlock::kHugePageBytes;

// The VmFlags of the mapping that starts at `start`, from /proc/self/smaps.
std::string vmFlagsOf(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    const auto wanted = reinterpret_cast<uintptr_t>(start);
    while (std::getline(smaps, line)) {
        uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = lo <= wanted && wanted < hi;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

TEST(PageBlock, SizesAreWholeAlignedHugePages) {
    struct Case {
        size_t request;
        size_t size;  // 0: no block
    } cases[] = {
        {0, 0}, {1, kHuge}, {kHuge, kHuge}, {kHuge + 1, 2 * kHuge}, {SIZE_MAX, 0}, {SIZE_MAX - kHuge, 0},
    };
    for (const Case& c : cases) {
        const base::PageBlock b = base::PageBlock::map(c.request);
        EXPECT_EQ(b.size(), c.size) << c.request;
        EXPECT_EQ(static_cast<bool>(b), c.size != 0) << c.request;
        if (!b) continue;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % kHuge, 0u) << c.request;
    }
}

TEST(PageBlock, ReadsZeroAndKeepsWhatIsWrittenAcrossAMove) {
    base::PageBlock a = base::PageBlock::map(3 * kHuge);
    ASSERT_TRUE(a);
    for (size_t i = 0; i < a.size(); i += 4096) EXPECT_EQ(a.data()[i], std::byte{0}) << i;
    a.data()[0] = std::byte{7};
    a.data()[a.size() - 1] = std::byte{9};
    std::byte* data = a.data();

    base::PageBlock b = std::move(a);
    EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): a moved-from block is empty
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(b.data()[0], std::byte{7});
    EXPECT_EQ(b.data()[b.size() - 1], std::byte{9});

    base::PageBlock c = base::PageBlock::map(1);
    c = std::move(b);
    EXPECT_EQ(c.data(), data);
    EXPECT_EQ(c.size(), 3 * kHuge);
}

TEST(PageBlock, AskedOntoHugePagesWhereTheSystemOffersThem) {
    const base::PageBlock b = base::PageBlock::map(4 * kHuge);
    ASSERT_TRUE(b);
    const std::string flags = vmFlagsOf(b.data());
    ASSERT_FALSE(flags.empty()) << "no mapping found for the block in /proc/self/smaps";
    // The advice is taken whenever the kernel has transparent huge pages at
    // all, whether or not any are free now ("hg" in the mapping's flags).
    const bool offered = std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled");
    EXPECT_EQ(flags.find(" hg") != std::string::npos, offered) << flags;
}

// Buffers allocated elsewhere are advised only on the whole huge pages inside
// them; their bytes stay as they were.
TEST(PageBlock, AdviceForOtherBuffersCoversTheirWholeHugePagesOnly) {
    std::vector<uint8_t> large(5 * kHuge + 100, 0x5A);
    std::vector<uint8_t> small(kHuge - 1, 0x3C);
    base::adviseHugePages(large.data(), large.size());
    base::adviseHugePages(small.data(), small.size());
    base::adviseHugePages(nullptr, 0);
    const bool offered = std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled");
    const auto start = reinterpret_cast<uintptr_t>(large.data());
    const uintptr_t inner = (start + kHuge - 1) & ~uintptr_t{kHuge - 1};
    const std::string innerFlags = vmFlagsOf(reinterpret_cast<const void*>(inner));
    ASSERT_FALSE(innerFlags.empty()) << "no mapping found for the buffer in /proc/self/smaps";
    EXPECT_EQ(innerFlags.find(" hg") != std::string::npos, offered) << innerFlags;
    if (inner != start) {
        EXPECT_EQ(vmFlagsOf(large.data()).find(" hg"), std::string::npos);
    }
    EXPECT_EQ(vmFlagsOf(small.data()).find(" hg"), std::string::npos);
    EXPECT_TRUE(std::all_of(large.begin(), large.end(), [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0x3C; }));
}

}  // namespace
