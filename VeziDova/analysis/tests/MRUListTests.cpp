// ctest-labels: analysis
#include "VeziDova/analysis/MRUList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

void pushText(List& list, const std::string& entry, int64_t limit) {
    MRUList::push(entry, list, limit, [&](const std::string& e) { return e == entry; });
}

TEST(MRUList, NewestFirstWithoutRepeatsUpToTheLimit) {
    struct Case {
        List start;
        std::string pushed;
        int64_t limit;
        List expected;
    } cases[] = {
        {{}, "a", 3, {"a"}},
        {{"a", "b", "c"}, "c", 3, {"c", "a", "b"}},   // moves to the front, once
        {{"a", "b", "c"}, "d", 3, {"d", "a", "b"}},   // the oldest leaves a full list
        {{"a", "b", "c", "d"}, "e", 2, {"e", "a"}},   // a list longer than the limit is cut
        {{"a", "b"}, "c", 0, {}},
        {{"a", "b"}, "c", -1, {}},
    };
    for (const Case& c : cases) {
        List list = c.start;
        pushText(list, c.pushed, c.limit);
        EXPECT_EQ(list, c.expected) << c.pushed << " into " << testing::PrintToString(c.start);
    }
}

TEST(MRUList, TheCallersTestDecidesWhatCountsAsTheSameEntry) {
    // Recent files compare folders case-insensitively, say: every spelling goes.
    List list{"/A/x.orv", "/b/y.orv", "/a/X.ORV"};
    const std::string pushed = "/a/x.orv";
    MRUList::push(pushed, list, 10, [&](const std::string& e) {
        return e.size() == pushed.size() &&
               std::equal(e.begin(), e.end(), pushed.begin(), [](char p, char q) { return std::tolower(p) == std::tolower(q); });
    });
    EXPECT_EQ(list, (List{"/a/x.orv", "/b/y.orv"}));
}

}  // namespace
