// ctest-labels: flowjo
// Finding many byte patterns in one pass: every occurrence, overlapping ones
// included, as a plain search of each pattern would find them.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "VeziDova/import/flowjo/MultiPatternSearch.h"

namespace {

using Match = std::pair<size_t, size_t>;  // pattern, start

std::set<Match> plainSearch(const std::vector<std::string>& patterns, const std::string& text) {
    std::set<Match> found;
    for (size_t k = 0; k < patterns.size(); ++k) {
        if (patterns[k].empty()) continue;
        for (size_t at = text.find(patterns[k]); at != std::string::npos; at = text.find(patterns[k], at + 1))
            found.emplace(k, at);
    }
    return found;
}

std::set<Match> search(const std::vector<std::string>& patterns, const std::string& text) {
    std::set<Match> found;
    MultiPatternSearch(patterns).forEachMatch(text, [&](size_t k, size_t start) {
        found.emplace(k, start);
        return true;
    });
    return found;
}

TEST(MultiPatternSearch, FindsWhatAPlainSearchOfEachPatternFinds) {
    const struct {
        std::vector<std::string> patterns;
        std::string text;
    } cases[] = {
        {{"he", "she", "his", "hers"}, "ushershishe"},
        {{"aa", "aaa", "a"}, "aaaaa"},
        {{"abc", "abc", ""}, "xabcabc"},     // a repeated pattern is reported for each index
        {{"\r", "x\r"}, std::string("ax\rb\r\0x\r", 9)},
        {{"only"}, "no match here"},
        {{}, "text"},
    };
    for (const auto& c : cases) EXPECT_EQ(search(c.patterns, c.text), plainSearch(c.patterns, c.text)) << c.text;

    std::mt19937 rng(99);
    for (int n = 0; n < 300; ++n) {
        std::vector<std::string> patterns(1 + rng() % 6);
        for (std::string& p : patterns)
            for (size_t k = 0, len = 1 + rng() % 4; k < len; ++k) p += static_cast<char>('a' + rng() % 3);
        std::string text;
        for (size_t k = 0, len = rng() % 60; k < len; ++k) text += static_cast<char>('a' + rng() % 4);
        EXPECT_EQ(search(patterns, text), plainSearch(patterns, text)) << text;
    }
}

TEST(MultiPatternSearch, StopsWhenAskedTo) {
    int seen = 0;
    MultiPatternSearch({"a"}).forEachMatch("aaaaaa", [&](size_t, size_t) { return ++seen < 3; });
    EXPECT_EQ(seen, 3);
}

}  // namespace
