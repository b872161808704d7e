// The recent-files update rule.
// ctest-labels: layoutops

#include "VeziDova/layout/RecentFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

// Checks that adding a path puts it first, removes its earlier occurrences and keeps at most 15
// entries, with the other paths in their old order.
List numbered(int n) {
    List out;
    for (int i = 0; i < n; ++i) out.push_back("/w/" + std::to_string(i) + ".orv");
    return out;
}

TEST(RecentFilesTest, Adding) {
    struct Case {
        List list;
        std::string path;
        List want;
    };
    List full = numbered(15);
    // A full list keeps its length: the new path goes in front and the oldest entry, at the back,
    // drops off.
    List fullWant = full;
    fullWant.insert(fullWant.begin(), "/new.orv");
    fullWant.pop_back();
    List tooLong = numbered(20);
    // A list already over the limit is cut to 15 as well, not just by one.
    List tooLongWant = tooLong;
    tooLongWant.insert(tooLongWant.begin(), "/new.orv");
    tooLongWant.resize(15);
    const Case cases[] = {
        {{}, "/a.orv", {"/a.orv"}},
        {{"/a", "/b", "/c"}, "/a", {"/a", "/b", "/c"}},
        {{"/a", "/b", "/c"}, "/c", {"/c", "/a", "/b"}},
        {{"/a", "/c", "/b", "/c"}, "/c", {"/c", "/a", "/b"}},
        {{"/A.orv"}, "/a.orv", {"/a.orv", "/A.orv"}},  // case matters
        {full, "/new.orv", fullWant},
        {tooLong, "/new.orv", tooLongWant},
    };
    for (const Case& c : cases) EXPECT_EQ(RecentFiles::adding(c.list, c.path), c.want) << c.path;
}

}  // namespace
