// ctest-labels: fcs-trust fcs
// A population without events has a count (0) and percentages (0), but no
// median, mean, geometric mean, SD, CV or mode: those are nothing, and the
// table, its CSV and the plot's lines show "-" where a 0 would read as a
// measured value.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/gating/MetalStats.h"
#include "VeziDova/fcs/tests/FCSTestSupport.h"

namespace {

using MetalStats::Kind;
using StatsTable::Request;

TEST(EmptyPopulationStats, ValueStatisticsAreNothingCountsStayZero) {
    // Ten events 0 … 9; "Empty" holds none of them, "Neg" only values ≤ 0.
    auto column = std::make_shared<const base::FloatColumn>(base::FloatColumn{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    auto negative = std::make_shared<const base::FloatColumn>(base::FloatColumn{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4});
    const ColumnSource fetch = [&](int64_t c) -> EventColumn { return c == 0 ? column : negative; };
    GateDescTable gates;
    gates.emplace("Empty", fcstest::bandGate("Empty", std::nullopt, 0, 100, 200));
    gates.emplace("Neg", fcstest::bandGate("Neg", std::nullopt, 1, -10, 0));
    const std::vector<Request> requests = {{"Empty", 0}, {"Neg", 1}};

    const std::map<Kind, std::vector<std::optional<double>>> want = {
        {Kind::count, {0, 6}},
        {Kind::pctParent, {0, 60}},
        {Kind::pctTotal, {0, 60}},
        {Kind::median, {std::nullopt, -2.5}},
        {Kind::mean, {std::nullopt, -2.5}},
        {Kind::geomean, {std::nullopt, std::nullopt}},  // no positive value
        {Kind::sd, {std::nullopt, std::sqrt(3.5)}},
        {Kind::cv, {std::nullopt, std::sqrt(3.5) * 100 / -2.5}},
        {Kind::mode, {std::nullopt, -5 + 5 * (0.5 / 256)}},
    };
    for (const auto& [kind, values] : want) {
        SCOPED_TRACE(std::string(MetalStats::toString(kind)));
        const auto got = MetalStats::computeBatch(10, gates, requests, kind, fetch, false);
        ASSERT_EQ(got.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            ASSERT_EQ(got[i].has_value(), values[i].has_value()) << i;
            if (got[i]) {
                EXPECT_NEAR(*got[i], *values[i], 1e-9) << i;
            }
        }
    }
}

}  // namespace
