// ctest-labels: booleans
// Print scale as a percentage from either stored form.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "VeziDova/geometry/PaperSpec.h"

namespace {

TEST(PaperSpec, PrintScalePercent) {
    const struct {
        std::optional<double> stored;
        double percent;
    } cases[] = {
        {std::nullopt, 100}, {100, 100}, {150, 150}, {1000, 500}, {7, 10},
        // Factors of 5 or less.
        {1, 100}, {2, 50}, {0.5, 200}, {1.6, 63}, {3, 33}, {5, 20},
        {0, 500}, {-2, 500}, {0.1, 500}, {std::nan(""), 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaperSpec::printScalePercent(c.stored), c.percent) << (c.stored ? *c.stored : -999);
    }
}

}  // namespace
