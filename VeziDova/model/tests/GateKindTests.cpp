/*
 * Checks that gate kinds and their texts convert both ways through toString and
 * gateKindFromString, and that three predicates sort the kinds into families. A text that matches
 * no kind exactly maps to GateKind::other, while the record keeps the text it was given.
 */
#include "VeziDova/model/GateKind.h"

#include <gtest/gtest.h>

#include <string>

#include "VeziDova/model/GateObj.h"

namespace {

TEST(GateKind, EveryKindReadsBackFromItsText) {
    const GateKind kinds[] = {GateKind::rect,    GateKind::quad,  GateKind::poly,    GateKind::freehand,
                              GateKind::ellipse, GateKind::range, GateKind::bisector};
    for (GateKind kind : kinds) {
        ASSERT_FALSE(toString(kind).empty());
        EXPECT_EQ(gateKindFromString(toString(kind)), kind) << toString(kind);
    }
    // GateKind::other has no text of its own, which is why the loop insists on a non-empty text
    // for the named kinds.
    EXPECT_EQ(toString(GateKind::other), "");
}

TEST(GateKind, OtherTextsAreNoKindButStayInTheRecord) {
    for (const char* text : {"", "Rect", "rect ", "polygon", "none", "blob"}) {
        EXPECT_EQ(gateKindFromString(text), GateKind::other) << text;
        GateObj gate;
        gate.type = text;
        EXPECT_EQ(gate.kind(), GateKind::other) << text;
        EXPECT_EQ(gate.type, text);
    }
}

TEST(GateKind, Families) {
    struct Case {
        GateKind kind;
        bool box, polygon, oneChannel;
    };
    // Ellipse and other belong to no family; each remaining kind belongs to exactly one.
    const Case cases[] = {
        {GateKind::rect, true, false, false},     {GateKind::quad, true, false, false},
        {GateKind::poly, false, true, false},     {GateKind::freehand, false, true, false},
        {GateKind::ellipse, false, false, false}, {GateKind::range, false, false, true},
        {GateKind::bisector, false, false, true}, {GateKind::other, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isBoxKind(c.kind), c.box) << toString(c.kind);
        EXPECT_EQ(isPolygonKind(c.kind), c.polygon) << toString(c.kind);
        EXPECT_EQ(isOneChannelKind(c.kind), c.oneChannel) << toString(c.kind);
    }
}

}  // namespace
