// ctest-labels: booleans
// Random UUID texts: their form, version and variant, and that they differ.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/Uuid.h"

namespace {

TEST(Uuid, FormVersionAndVariant) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string u = base::randomUuid();
        ASSERT_EQ(u.size(), 36u) << u;
        for (size_t k = 0; k < u.size(); ++k) {
            // The dashes part the text into groups of 8, 4, 4, 4 and 12 digits.
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(u[k], '-') << u;
            } else {
                EXPECT_NE(std::string("0123456789abcdef").find(u[k]), std::string::npos) << u;
            }
        }
        // The third group opens with the version, 4 for random UUIDs. The fourth opens with the
        // variant bits 10, which leaves 8, 9, a or b.
        EXPECT_EQ(u[14], '4') << u;
        EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
        seen.insert(u);
    }
    // The set drops duplicates, so a full count means no two were equal.
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
