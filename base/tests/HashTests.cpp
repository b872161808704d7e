// ctest-labels: model
#include "base/Hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Hash, PublishedFnv1a64CheckValues) {
    const std::pair<const char*, uint64_t> cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    // Each text goes through the string_view and the byte span overload, which must agree. The
    // empty text leaves the start value of the hash unchanged.
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(base::fnv1a64(std::string_view(text)), value) << text;
        std::vector<uint8_t> bytes(text, text + std::char_traits<char>::length(text));
        EXPECT_EQ(base::fnv1a64(std::span<const uint8_t>(bytes)), value) << text;
    }
}

TEST(Hash, IncrementalMatchesOneShotForEverySplit) {
    const std::string text = "Orvanta \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 \x00\xFF bytes";
    const uint64_t whole = base::fnv1a64(text);
    // The cut runs up to and including text.size(), so an empty first part and an empty second
    // part are both tried. The two parts go through different overloads, which must continue the
    // same state.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        base::Fnv1a64 h;
        h.update(std::string_view(text).substr(0, cut));
        h.update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()) + cut, text.size() - cut));
        EXPECT_EQ(h.value(), whole) << cut;
    }
    base::Fnv1a64 bytewise;
    for (char c : text) bytewise.updateByte(static_cast<uint8_t>(c));
    EXPECT_EQ(bytewise.value(), whole);
}

TEST(Hash, IntegersAreFedLittleEndian) {
    base::Fnv1a64 a;
    // The lowest byte goes first, so the value ending in 01 is fed as 1, 2, up to 8, whatever the
    // byte order of the machine.
    a.updateU64(0x0807060504030201ull);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(a.value(), base::fnv1a64(std::span<const uint8_t>(bytes)));
}

}  // namespace
