/*
 * Checks that five graph kinds turn into text and back, and that unknown text gives other while a
 * missing text gives pseudo.
 */
#include "VeziDova/model/GraphKind.h"

#include <gtest/gtest.h>

namespace {

TEST(GraphKind, TextsBothWaysAndTheItemDefault) {
    const GraphKind kinds[] = {GraphKind::pseudo, GraphKind::dot, GraphKind::contour, GraphKind::density,
                               GraphKind::hist};
    for (GraphKind kind : kinds) {
        EXPECT_EQ(graphKindFromString(toString(kind)), kind) << toString(kind);
        EXPECT_EQ(graphKindOf(std::string(toString(kind))), kind);
    }
    // Matching is exact, so "Dot" is not dot, and empty text is unknown, not missing.
    for (const char* text : {"", "Dot", "histogram", "pseudocolor"}) {
        EXPECT_EQ(graphKindFromString(text), GraphKind::other) << text;
        EXPECT_EQ(graphKindOf(std::string(text)), GraphKind::other) << text;
    }
    EXPECT_EQ(graphKindOf(std::nullopt), GraphKind::pseudo) << "an item without a graph type shows pseudo-colour";
    EXPECT_EQ(toString(GraphKind::other), "");
}

}  // namespace
